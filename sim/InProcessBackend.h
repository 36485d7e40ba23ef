#pragma once
// A HID backend whose devices are emulated inside the process: every enumeration and every open makes
// a socket pair, hands one end to the device's server and speaks the virtual HID protocol on the other,
// exactly as the virtual backend does with kvmouse-emu. For tests that want no process and no folder.

#include "platform/hid/HidBackend.h"
#include "sim/DeviceServer.h"

#include <QPointer>

#include <memory>
#include <mutex>
#include <vector>

namespace kv::sim {

class InProcessBackend final : public hid::HidBackend {
public:
    InProcessBackend();
    ~InProcessBackend() override;

    // Adds a plugged-in device (names must differ). Its collections' paths are "inproc:<name>#<n>".
    DeviceServer& addDevice(const DeviceIdentity& identity,
                            FirmwareModel::Layout layout = FirmwareModel::Layout::VendorOnly);
    DeviceServer& device(std::size_t index);

    // Unplug / plug a device; every hotplug monitor of this backend reports the removal / arrival.
    void unplug(std::size_t index);
    void plug(std::size_t index);

    std::vector<hid::CollectionInfo> enumerate() override;
    std::unique_ptr<hid::HidDevice> open(const std::string& path, hid::Status* st) override;
    std::unique_ptr<hid::HotplugMonitor> createHotplugMonitor(QObject* parent = nullptr) override;

    static std::string basePathOf(const DeviceServer& device);

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<DeviceServer>> m_devices;
    std::vector<QPointer<hid::HotplugMonitor>> m_monitors;

    int connectTo(DeviceServer& device, hid::Status* st);
    void announce(const std::string& path, bool arrived);
};

} // namespace kv::sim
