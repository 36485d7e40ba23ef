#include "platform/hid/hidraw/UdevHotplugMonitor.h"

#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>

#include <libudev.h>

#include <cerrno>
#include <cstring>

namespace kv::hid {

namespace {
// Events taken per wake-up; the rest wait for the next one, so a flood cannot hold the loop.
constexpr int kMaxEventsPerWake = 64;
} // namespace

UdevHotplugMonitor::UdevHotplugMonitor(const QString& udevControlPath, QObject* parent)
    : HotplugMonitor(parent) {
    setUp(udevControlPath);
}

UdevHotplugMonitor::~UdevHotplugMonitor() {
    tearDown();
}

void UdevHotplugMonitor::setUp(const QString& udevControlPath) {
    if (!QFileInfo::exists(udevControlPath)) {
        m_error = QStringLiteral("no udev daemon is running (%1 is missing): HID devices that are plugged "
                                 "in or removed are not announced")
                      .arg(udevControlPath);
        return;
    }
    m_udev = udev_new();
    if (m_udev == nullptr) {
        m_error = QStringLiteral("udev_new failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (m_monitor == nullptr) {
        m_error = QStringLiteral("cannot open the udev monitor: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        tearDown();
        return;
    }
    int rc = udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr);
    if (rc >= 0)
        rc = udev_monitor_enable_receiving(m_monitor);
    const int fd = rc >= 0 ? udev_monitor_get_fd(m_monitor) : -1;
    if (fd < 0) {
        m_error = QStringLiteral("cannot listen on the udev monitor: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(rc < 0 ? -rc : errno)));
        tearDown();
        return;
    }
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevHotplugMonitor::onReadable);
}

void UdevHotplugMonitor::tearDown() {
    delete m_notifier;
    m_notifier = nullptr;
    if (m_monitor != nullptr)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev != nullptr)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void UdevHotplugMonitor::onReadable() {
    // The monitor's socket is non-blocking: receive until it is empty (or the per-wake cap).
    // A receiver may delete this source from inside its slot: stop at once when that happens.
    const QPointer<UdevHotplugMonitor> self(this);
    for (int i = 0; i < kMaxEventsPerWake && m_monitor != nullptr; ++i) {
        udev_device* dev = udev_monitor_receive_device(m_monitor);
        if (dev == nullptr)
            break;
        // The device's strings live only as long as the device: take what is needed before the unref.
        const char* action = udev_device_get_action(dev);
        const bool added = action != nullptr && std::strcmp(action, "add") == 0;
        const bool removed = action != nullptr && std::strcmp(action, "remove") == 0;
        QString node;
        if (const char* devnode = udev_device_get_devnode(dev))
            node = QString::fromLocal8Bit(devnode);
        else if (const char* sysname = udev_device_get_sysname(dev))
            node = QStringLiteral("/dev/") + QString::fromLocal8Bit(sysname);
        udev_device_unref(dev);
        if (node.isEmpty())
            continue;
        if (added)
            Q_EMIT deviceArrived(node);
        else if (removed)
            Q_EMIT deviceRemoved(node);
        if (self.isNull())
            return;
        // "change", "bind" and the rest do not change which devices are present.
    }
}

} // namespace kv::hid
