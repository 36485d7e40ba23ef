#include "core/device/DeviceArrivalWatcher.h"

#include "platform/hid/HidBackend.h"

#include <QDebug>
#include <QMetaObject>
#include <QTimer>

#include <exception>

namespace kv {

TdnHIDEvent::TdnHIDEvent(QObject* AOwner) : QObject(AOwner) {
    setUp(hid::defaultBackend());
}

TdnHIDEvent::TdnHIDEvent(hid::HidBackend& backend, QObject* AOwner) : QObject(AOwner) {
    setUp(backend);
}

TdnHIDEvent::~TdnHIDEvent() {
    // The source goes first, so that nothing it still has queued can reach the handlers.
    m_source.reset();
}

void TdnHIDEvent::setUp(hid::HidBackend& backend) {
    if (FUsbGuid.isEmpty())
        FUsbGuid = QStringLiteral("{4d1e55b2-f16f-11cf-88cb-001111000030}");

    m_source = backend.createHotplugMonitor(nullptr);
    if (m_source) {
        if (!m_source->isActive())
            qWarning().noquote() << "device watcher: no device notifications:" << m_source->lastError();
        // Every HID device counts; the path is not looked at.
        connect(m_source.get(), &hid::HotplugMonitor::deviceArrived, this, [this](const QString&) {
            deviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE);
            deviceChange(DBT_DEVNODES_CHANGED, 0);
        });
        connect(m_source.get(), &hid::HotplugMonitor::deviceRemoved, this, [this](const QString&) {
            deviceChange(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE);
            deviceChange(DBT_DEVNODES_CHANGED, 0);
        });
    }

    // The set of devices is announced as changed once, as soon as the event loop runs.
    QMetaObject::invokeMethod(
        this, [this] { deviceChange(DBT_DEVNODES_CHANGED, 0); }, Qt::QueuedConnection);

    FTimerToStartMonitor = new QTimer(this);
    FTimerToStartMonitor->setInterval(kStartTimerIntervalMs);
    FTimerToStartMonitor->setSingleShot(true);
    connect(FTimerToStartMonitor, &QTimer::timeout, this, [this] {
        FTimerToStartMonitor->stop(); // fires once; nothing starts it again
        guarded("OnDeviceArrival", [this] { raise(OnDeviceArrival); });
    });
    FTimerToStartMonitor->start();
}

bool TdnHIDEvent::isWatching() const {
    return m_source && m_source->isActive();
}

void TdnHIDEvent::WMDeviceChange(std::uint32_t wParam, std::uint32_t deviceType) {
    switch (wParam) {
    case DBT_DEVICEARRIVAL:
        if (deviceType == DBT_DEVTYP_DEVICEINTERFACE)
            raise(OnDeviceArrival);
        break;
    case DBT_DEVICEREMOVECOMPLETE:
        if (deviceType == DBT_DEVTYP_DEVICEINTERFACE)
            raise(OnDeviceRemove);
        break;
    case DBT_DEVNODES_CHANGED:
        raise(OnDeviceChange);
        break;
    default:
        break;
    }
}

void TdnHIDEvent::deviceChange(std::uint32_t wParam, std::uint32_t deviceType) {
    guarded("device notification", [&] { WMDeviceChange(wParam, deviceType); });
}

void TdnHIDEvent::raise(const TNotifyEvent& event) {
    if (!event)
        return;
    // A copy: the handler may reassign its own event while it runs.
    const TNotifyEvent handler = event;
    handler(this);
}

void TdnHIDEvent::guarded(const char* what, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        qWarning().noquote() << "device watcher:" << what << "handler failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "device watcher:" << what << "handler failed";
    }
}

} // namespace kv
