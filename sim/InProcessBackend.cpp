/*
 * Runs emulated DeviceServers inside the process, listed under one mutex. Each enumerate or open
 * makes a socket pair, gives one end to the server through adopt and uses the other with the
 * virtual HID client code. enumerate asks every plugged device for its collections over a
 * short-lived connection; open resolves "inproc:<name>#<n>" to a device and hands its socket to
 * openOnSocket. plug and unplug post arrival or removal signals to every live hotplug monitor
 * created here.
 */
#include "sim/InProcessBackend.h"

#include "platform/hid/virtual/VirtualHidDevice.h"

#include <QMetaObject>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::sim {

namespace st = kv::hid::status;

namespace {

// The monitor watches nothing itself; announce raises its signals, so it is always active and
// never has an error.
class InProcessHotplugMonitor final : public hid::HotplugMonitor {
public:
    using hid::HotplugMonitor::HotplugMonitor;
    bool isActive() const override { return true; }
    QString lastError() const override { return {}; }
};

} // namespace

InProcessBackend::InProcessBackend() = default;
InProcessBackend::~InProcessBackend() = default;

std::string InProcessBackend::basePathOf(const DeviceServer& device) {
    return "inproc:" + device.identity().name;
}

DeviceServer& InProcessBackend::addDevice(const DeviceIdentity& identity, FirmwareModel::Layout layout) {
    std::lock_guard lock(m_mutex);
    // Names must be unique because paths derive from the name and open selects a device by its
    // base path.
    for (const auto& d : m_devices) {
        if (d->identity().name == identity.name)
            throw std::invalid_argument("two emulated devices named " + identity.name);
    }
    // unique_ptr keeps each DeviceServer at a fixed address as the vector grows, so returned
    // references and pointers used after the lock is released stay valid; devices are never
    // removed.
    m_devices.push_back(std::make_unique<DeviceServer>(identity, layout));
    return *m_devices.back();
}

DeviceServer& InProcessBackend::device(std::size_t index) {
    std::lock_guard lock(m_mutex);
    // at() throws std::out_of_range for an index that was never added.
    return *m_devices.at(index);
}

void InProcessBackend::announce(const std::string& path, bool arrived) {
    std::vector<QPointer<hid::HotplugMonitor>> monitors;
    {
        std::lock_guard lock(m_mutex);
        // Monitors already destroyed are pruned under the lock, then the list is copied so signals
        // are posted without holding the mutex.
        std::erase_if(m_monitors, [](const QPointer<hid::HotplugMonitor>& m) { return m.isNull(); });
        monitors = m_monitors;
    }
    const QString p = QString::fromStdString(path);
    for (const auto& m : monitors) {
        if (!m)
            continue;
        // Raised on the monitor's own thread, from its event loop.
        QMetaObject::invokeMethod(
            m.data(),
            [m, p, arrived] {
                // Checked again inside the queued call, because the monitor can be destroyed
                // between posting and running.
                if (!m)
                    return;
                if (arrived)
                    Q_EMIT m->deviceArrived(p);
                else
                    Q_EMIT m->deviceRemoved(p);
            },
            Qt::QueuedConnection);
    }
}

void InProcessBackend::unplug(std::size_t index) {
    DeviceServer& d = device(index);
    // The removal is announced only when unplug() returns true, so repeated unplugs do not
    // announce it twice.
    if (d.unplug())
        announce(basePathOf(d), false);
}

void InProcessBackend::plug(std::size_t index) {
    DeviceServer& d = device(index);
    if (d.plug())
        announce(basePathOf(d), true);
}

int InProcessBackend::connectTo(DeviceServer& device, hid::Status* st) {
    int sv[2];
    // SEQPACKET keeps message boundaries for the virtual HID protocol.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        *st = hid::statusFromErrno(errno);
        return -1;
    }
    // If the server will not adopt its end, the status tells an unplugged device (FileNotFound)
    // from a plugged one that refused (NotReady).
    if (!device.adopt(sv[0])) {
        ::close(sv[1]);
        *st = device.isPlugged() ? st::NotReady : st::FileNotFound;
        return -1;
    }
    ::fcntl(sv[1], F_SETFL, ::fcntl(sv[1], F_GETFL) | O_NONBLOCK);
    *st = st::Success;
    return sv[1];
}

std::vector<hid::CollectionInfo> InProcessBackend::enumerate() {
    // Pointers are collected under the lock and used after it is released, so no server is
    // contacted while the mutex is held.
    std::vector<DeviceServer*> devices;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& d : m_devices)
            devices.push_back(d.get());
    }
    std::vector<hid::CollectionInfo> all;
    for (DeviceServer* d : devices) {
        if (!d->isPlugged())
            continue;
        hid::Status s = st::Success;
        const int fd = connectTo(*d, &s);
        // Devices that cannot be reached or whose query fails are skipped, so the result holds
        // only collections that answered.
        if (fd < 0)
            continue;
        std::vector<hid::CollectionInfo> collections;
        s = hid::vhid::queryCollections(fd, basePathOf(*d), &collections);
        ::close(fd);
        if (s == st::Success) {
            for (auto& c : collections)
                all.push_back(std::move(c));
        }
    }
    return all;
}

std::unique_ptr<hid::HidDevice> InProcessBackend::open(const std::string& path, hid::Status* st) {
    std::string base;
    int index = 0;
    hid::Status s = st::FileNotFound;
    DeviceServer* found = nullptr;
    // Malformed paths and unknown names both end as FileNotFound.
    if (hid::vhid::splitCollectionPath(path, &base, &index)) {
        std::lock_guard lock(m_mutex);
        for (const auto& d : m_devices) {
            if (basePathOf(*d) == base)
                found = d.get();
        }
    }
    if (found == nullptr) {
        if (st)
            *st = s;
        return nullptr;
    }
    const int fd = connectTo(*found, &s);
    if (fd < 0) {
        if (st)
            *st = s;
        return nullptr;
    }
    return hid::vhid::openOnSocket(fd, base, index, st);
}

std::unique_ptr<hid::HotplugMonitor> InProcessBackend::createHotplugMonitor(QObject* parent) {
    // Kept only as a QPointer; the caller owns the monitor, and announce prunes it once it is
    // destroyed.
    auto m = std::make_unique<InProcessHotplugMonitor>(parent);
    std::lock_guard lock(m_mutex);
    m_monitors.emplace_back(m.get());
    return m;
}

} // namespace kv::sim
