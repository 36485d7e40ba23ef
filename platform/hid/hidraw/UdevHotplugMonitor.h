#pragma once
// Arrival and removal of hidraw nodes, from a libudev monitor read on a QSocketNotifier in the
// thread that created it. Each event names the device node ("/dev/hidraw3"); the collections of that
// node have paths that begin with it.
//
// udev's own monitor does not fail when no udev daemon runs: it just never reports anything. So the
// source checks for the daemon's control socket first and stays inactive, with a clear reason, when
// there is none.

#include "platform/hid/HidBackend.h"

#include <QString>

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace kv::hid {

class UdevHotplugMonitor : public HotplugMonitor {
    Q_OBJECT
public:
    explicit UdevHotplugMonitor(const QString& udevControlPath, QObject* parent = nullptr);
    ~UdevHotplugMonitor() override;

    bool isActive() const override { return m_notifier != nullptr; }
    QString lastError() const override { return m_error; }

private:
    void onReadable();
    void setUp(const QString& udevControlPath);
    void tearDown();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QString m_error;
};

} // namespace kv::hid
