#pragma once
// What the filter-driver component (TdnSTDCommand) asks of the operating system, as small ports:
// the present devices of a setup class with their registry properties, the service control
// manager, the files of the driver package, running the package installer, the control device of
// the filter driver, a timer and a device arrival watcher (SetupDevicePort, ServiceControlPort with its
// ServiceManagerSession, DriverFilePort, ProgramRunPort, ControlDevicePort, DriverTimer and
// DriverDeviceWatcher, gathered in TdnSTDCommandPorts; the null ports NullSetupDevices ...).
//
// The Linux programs are wired with null ports for everything that only Windows has (no device is
// ever listed, no service, file or program is touched, the control device never opens), a Qt timer
// and the HID arrival watcher: the component then behaves as it does in the shipped configuration
// program, where nothing sets it to work. Tests put a simulated Windows system behind the same ports.

#include "core/windows/SyncEvent.h"
#include "core/windows/WindowsVersion.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

// Windows status codes the component uses.
constexpr std::uint32_t ERROR_SUCCESS_CODE = 0;
constexpr std::uint32_t ERROR_INVALID_HANDLE_CODE = 6;
constexpr std::uint32_t ERROR_NOT_READY_CODE = 21;
constexpr std::uint32_t ERROR_INVALID_PARAMETER_CODE = 87;
constexpr std::uint32_t ERROR_CALL_NOT_IMPLEMENTED_CODE = 120;
constexpr std::uint32_t ERROR_OPERATION_ABORTED_CODE = 995;
constexpr std::uint32_t ERROR_IO_PENDING_CODE = 997;
constexpr std::uint32_t ERROR_SERVICE_EXISTS_CODE = 1073;
constexpr std::uint32_t ERROR_DEVICE_NOT_CONNECTED_CODE = 1167;

// ---- Devices of a setup class (the device installation services) ----

enum class DeviceRegistryProperty { HardwareIds, UpperFilters, LowerFilters };
enum class DeviceStateChange { Disable, Enable }; // through the class installer, global scope

class SetupDevicePort {
public:
    virtual ~SetupDevicePort() = default;
    // Instance IDs of the present devices of the setup class named by its GUID text.
    virtual std::vector<QString> presentDevices(const QString& setupClassGuid) = 0;
    // A multi-string registry property of the device; empty when it has none.
    virtual QStringList multiStringProperty(const QString& device, DeviceRegistryProperty property) = 0;
    // Replaces a multi-string registry property (an empty list writes an empty multi-string).
    virtual bool setMultiStringProperty(const QString& device, DeviceRegistryProperty property,
                                        const QStringList& values) = 0;
    // The configuration manager reports a problem for the device node.
    virtual bool hasProblem(const QString& device) = 0;
    virtual bool changeState(const QString& device, DeviceStateChange change) = 0;
};

// ---- Service control manager ----

constexpr std::uint32_t SERVICE_KERNEL_DRIVER_TYPE = 1;
constexpr std::uint32_t SERVICE_DEMAND_START_TYPE = 3;
constexpr std::uint32_t SERVICE_ERROR_NORMAL_CONTROL = 1;

struct KernelServiceConfig {
    std::uint32_t ServiceType = SERVICE_KERNEL_DRIVER_TYPE;
    std::uint32_t StartType = SERVICE_DEMAND_START_TYPE;
    std::uint32_t ErrorControl = SERVICE_ERROR_NORMAL_CONTROL;
    QString BinaryPathName;
    QString DisplayName;
    bool operator==(const KernelServiceConfig&) const = default;
};

// The manager opened with full access; closed when the session goes.
class ServiceManagerSession {
public:
    virtual ~ServiceManagerSession() = default;
    // Opens the service; false when there is none (or it cannot be opened).
    virtual bool openService(const QString& name) = 0;
    // Changes the configuration of the service opened last.
    virtual bool changeServiceConfig(const QString& name, const KernelServiceConfig& config) = 0;
    // 0, or the Windows error (ERROR_SERVICE_EXISTS_CODE when it is there already).
    virtual std::uint32_t createService(const QString& name, const KernelServiceConfig& config) = 0;
    // Opens the service and deletes it.
    virtual bool deleteService(const QString& name) = 0;
};

class ServiceControlPort {
public:
    virtual ~ServiceControlPort() = default;
    // Null when the manager cannot be opened.
    virtual std::unique_ptr<ServiceManagerSession> openManager() = 0;
};

// ---- Files of the driver package ----

class DriverFilePort {
public:
    virtual ~DriverFilePort() = default;
    // The folder of the program, ending in a separator.
    virtual QString programFolder() const = 0;
    // The Windows folder, without a trailing separator.
    virtual QString windowsFolder() const = 0;
    virtual bool deleteFile(const QString& path) = 0;
    virtual bool copyFile(const QString& source, const QString& target) = 0;
};

// ---- Running the package installer ----

class ProgramRunPort {
public:
    virtual ~ProgramRunPort() = default;
    // Starts `program` hidden, in `workingFolder`, with `arguments` (each one argument, passed as
    // such: never through a shell) and waits until it ends. False when it could not be started.
    virtual bool runHiddenAndWait(const QString& program, const QStringList& arguments,
                                  const QString& workingFolder) = 0;
};

// ---- The filter driver's control device ----

using ControlDeviceHandle = std::int64_t;
constexpr ControlDeviceHandle InvalidControlDeviceHandle = -1;

// One overlapped request. The port sets hEvent when a pending request has ended.
struct TdnOverlapped {
    TdnSyncEvent* hEvent = nullptr;
    std::uint64_t Internal = 0; // the port's own tag of the request
};

struct TdnOverlappedResult {
    bool Succeeded = false;
    std::uint32_t BytesTransferred = 0;
    std::uint32_t LastError = 0; // the thread's last error after the query
};

class ControlDevicePort {
public:
    virtual ~ControlDevicePort() = default;
    // Opens the device for reading and writing, shared for reading and writing, existing only;
    // `overlapped` asks for asynchronous requests. InvalidControlDeviceHandle on failure.
    virtual ControlDeviceHandle open(const QString& path, bool overlapped) = 0;
    virtual void close(ControlDeviceHandle handle) = 0;
    // An I/O control request. Without `overlapped`: synchronous; 0 or the Windows error. With it:
    // 0 when it completed at once, ERROR_IO_PENDING_CODE when it runs on (the port sets
    // overlapped->hEvent when it ends and uses the buffers until then), otherwise the error.
    // `input` and `output` may be the same buffer.
    virtual std::uint32_t deviceIoControl(ControlDeviceHandle handle, std::uint32_t ioControlCode,
                                          const void* input, std::uint32_t inputLength, void* output,
                                          std::uint32_t outputLength, std::uint32_t& bytesReturned,
                                          TdnOverlapped* overlapped) = 0;
    // Cancels a pending request; when it returns, the request no longer uses its buffers.
    virtual void cancelIo(ControlDeviceHandle handle, TdnOverlapped& overlapped) = 0;
    // The result of an ended request, without waiting.
    virtual TdnOverlappedResult getOverlappedResult(ControlDeviceHandle handle,
                                                    TdnOverlapped& overlapped) = 0;
};

// ---- Timer and arrival watcher ----

// A repeating timer on the thread that created it.
class DriverTimer {
public:
    virtual ~DriverTimer() = default;
    virtual void setInterval(std::chrono::milliseconds interval) = 0;
    virtual std::chrono::milliseconds interval() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setOnTimer(std::function<void()> tick) = 0;
};
using DriverTimerFactory = std::function<std::unique_ptr<DriverTimer>()>;

// The component's own device arrival watcher; it calls the handlers it was made with on the thread
// that created it until it is destroyed.
class DriverDeviceWatcher {
public:
    virtual ~DriverDeviceWatcher() = default;
    // The object passed as Sender of the component's arrival and removal events.
    virtual QObject* eventSender() = 0;
};
using DriverDeviceWatcherFactory = std::function<std::unique_ptr<DriverDeviceWatcher>(
    std::function<void()> onArrival, std::function<void()> onRemoval)>;

// ---- The whole wiring ----

struct TdnSTDCommandPorts {
    std::shared_ptr<const WindowsSystemInfoPort> System;
    std::shared_ptr<SetupDevicePort> Devices;
    std::shared_ptr<ServiceControlPort> Services;
    std::shared_ptr<DriverFilePort> Files;
    std::shared_ptr<ProgramRunPort> Programs;
    std::shared_ptr<ControlDevicePort> Control;
    DriverTimerFactory MakeTimer;
    DriverDeviceWatcherFactory MakeWatcher; // may be empty: no watcher
    std::function<void(std::chrono::milliseconds)> Pause;
};

// Null ports: nothing is listed, opened, started or changed.
class NullSetupDevices final : public SetupDevicePort {
public:
    std::vector<QString> presentDevices(const QString&) override { return {}; }
    QStringList multiStringProperty(const QString&, DeviceRegistryProperty) override { return {}; }
    bool setMultiStringProperty(const QString&, DeviceRegistryProperty, const QStringList&) override {
        return false;
    }
    bool hasProblem(const QString&) override { return false; }
    bool changeState(const QString&, DeviceStateChange) override { return false; }
};

class NullServiceControl final : public ServiceControlPort {
public:
    std::unique_ptr<ServiceManagerSession> openManager() override { return nullptr; }
};

class NullDriverFiles final : public DriverFilePort {
public:
    QString programFolder() const override { return {}; }
    QString windowsFolder() const override { return {}; }
    bool deleteFile(const QString&) override { return false; }
    bool copyFile(const QString&, const QString&) override { return false; }
};

class NullProgramRunner final : public ProgramRunPort {
public:
    bool runHiddenAndWait(const QString&, const QStringList&, const QString&) override { return false; }
};

class NullControlDevice final : public ControlDevicePort {
public:
    ControlDeviceHandle open(const QString&, bool) override { return InvalidControlDeviceHandle; }
    void close(ControlDeviceHandle) override {}
    std::uint32_t deviceIoControl(ControlDeviceHandle, std::uint32_t, const void*, std::uint32_t, void*,
                                  std::uint32_t, std::uint32_t& bytesReturned, TdnOverlapped*) override {
        bytesReturned = 0;
        return ERROR_INVALID_HANDLE_CODE;
    }
    void cancelIo(ControlDeviceHandle, TdnOverlapped&) override {}
    TdnOverlappedResult getOverlappedResult(ControlDeviceHandle, TdnOverlapped&) override {
        return {false, 0, ERROR_INVALID_HANDLE_CODE};
    }
};

// A DriverTimer over QTimer.
std::unique_ptr<DriverTimer> makeQtDriverTimer();

// Every Windows port null, a Qt timer, no watcher, a real pause.
TdnSTDCommandPorts nullDriverPorts();
// The wiring of the Linux programs: nullDriverPorts() with the HID arrival watcher.
TdnSTDCommandPorts linuxDriverPorts();

} // namespace kv
