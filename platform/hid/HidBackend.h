#pragma once
// One interface, two backends: hidraw (real devices) and virtual (the emulated mouse).
// The backend is chosen by the environment variable KV_HID_BACKEND ("hidraw", the default, or
// "virtual"), never by a configuration file.

#include "platform/hid/DeviceLock.h"
#include "platform/hid/HidTypes.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace kv::hid {

// An open handle on one collection. Not copyable; closes on destruction.
// The calls may be made from any one thread at a time; readInput/pollFd are used by reader threads.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    HidDevice() = default;
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    virtual const CollectionInfo& info() const = 0;

    // Sends a feature report: data[0] is the report ID, len counts it (the device receives len bytes).
    virtual Status setFeature(const std::uint8_t* data, std::size_t len) = 0;
    // Reads a feature report: on entry data[0] holds the report ID; on success the first len bytes of
    // data hold the report as the device returned it (report ID first). On failure data is unchanged.
    virtual Status getFeature(std::uint8_t* data, std::size_t len) = 0;
    // Writes an output report: data[0] is the report ID, len counts it.
    virtual Status writeOutput(const std::uint8_t* data, std::size_t len) = 0;

    // A file descriptor that becomes readable when an input report is waiting or the device is gone.
    virtual int pollFd() const = 0;
    // Non-blocking read of one input report (report ID first; for unnumbered devices a 0 is put in
    // front, as Windows does). Success with *got > 0; IoPending when nothing is waiting;
    // DeviceNotConnected when the device went away. Reports longer than cap are cut to cap.
    virtual Status readInput(std::uint8_t* buf, std::size_t cap, std::size_t* got) = 0;
};

// Device arrival and removal, raised on the thread that created the monitor (its event loop).
class HotplugMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HotplugMonitor() override = default;
    // False when the source could not be set up (no events will come); the reason is in lastError().
    virtual bool isActive() const = 0;
    virtual QString lastError() const = 0;

Q_SIGNALS:
    void deviceArrived(const QString& path);
    void deviceRemoved(const QString& path);
};

class HidBackend {
public:
    virtual ~HidBackend() = default;

    // Every top-level collection of every HID interface present now.
    virtual std::vector<CollectionInfo> enumerate() = 0;
    // Opens one collection by the path enumeration gave. On failure returns null and sets *st.
    virtual std::unique_ptr<HidDevice> open(const std::string& path, Status* st) = 0;
    // A new arrival/removal source; the caller owns it.
    virtual std::unique_ptr<HotplugMonitor> createHotplugMonitor(QObject* parent = nullptr) = 0;
    // Waits until the lock of the device whose file enumeration gave (CollectionInfo::deviceFile) is
    // ours, shared with every program and account that reaches the device (see DeviceLock). Null when
    // the backend has none (a device no other program reaches) or the lock cannot be taken: the caller
    // goes on without it.
    virtual std::unique_ptr<DeviceLock> lockDevice(const std::string& /*deviceFile*/) { return nullptr; }
};

// The two backends (each in its own folder beside this file).
std::unique_ptr<HidBackend> createHidrawBackend();
std::unique_ptr<HidBackend> createVirtualBackend();

// The process-wide backend chosen by KV_HID_BACKEND, created on first use.
HidBackend& defaultBackend();
// Tests may put their own backend in place (nullptr restores the default); the caller keeps ownership.
void setBackendOverride(HidBackend* backend);

} // namespace kv::hid
