#pragma once
// TdnHIDEvent, the device arrival watcher: tells its owner when a HID device arrives or is
// removed and when the set of devices changes, from the HID backend's hotplug source. Every HID
// device counts, a keyboard as much as the mouse.
//
// After creation it raises OnDeviceChange once, as soon as the event loop runs, and OnDeviceArrival
// once, 1,500 ms later, whether or not a device is present, so that its owner looks for a mouse that
// was plugged in before the program started. All events run on the thread that created the watcher
// (its event loop) and pass the watcher as Sender. A handler that throws is reported and the watcher
// goes on working.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace kv {

namespace hid {
class HidBackend;
class HotplugMonitor;
} // namespace hid

using TNotifyEvent = std::function<void(QObject* Sender)>;

// The device-change codes and the broadcast's device type, with their Windows values.
inline constexpr std::uint32_t DBT_DEVNODES_CHANGED = 0x0007;
inline constexpr std::uint32_t DBT_DEVICEARRIVAL = 0x8000;
inline constexpr std::uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr std::uint32_t DBT_DEVTYP_DEVICEINTERFACE = 0x0005;

class TdnHIDEvent : public QObject {
    Q_OBJECT
public:
    // Watches the process's HID backend (hid::defaultBackend()).
    explicit TdnHIDEvent(QObject* AOwner = nullptr);
    // Watches the given backend, which must outlive the watcher.
    TdnHIDEvent(hid::HidBackend& backend, QObject* AOwner);
    // No event comes after destruction.
    ~TdnHIDEvent() override;

    TdnHIDEvent(const TdnHIDEvent&) = delete;
    TdnHIDEvent& operator=(const TdnHIDEvent&) = delete;

    TNotifyEvent OnDeviceArrival;
    TNotifyEvent OnDeviceRemove;
    TNotifyEvent OnDeviceChange;

    static constexpr int kStartTimerIntervalMs = 1500;

    // False when the hotplug source could not be set up: then no arrival or removal is reported (the
    // start arrival and the first change still come).
    bool isWatching() const;
    // The interface class watched, as GUID text (the HID interface class).
    const QString& UsbGuid() const { return FUsbGuid; }

protected:
    // One device notification: the change code and, for arrival and removal, the device type of the
    // broadcast. Raises the matching event; other codes and device types raise nothing. An exception
    // from a handler is caught and reported by the caller of this method.
    virtual void WMDeviceChange(std::uint32_t wParam, std::uint32_t deviceType);

private:
    QTimer* FTimerToStartMonitor = nullptr;
    QString FUsbGuid;
    std::unique_ptr<hid::HotplugMonitor> m_source;

    void setUp(hid::HidBackend& backend);
    // Runs WMDeviceChange; an exception from a handler is reported and goes no further.
    void deviceChange(std::uint32_t wParam, std::uint32_t deviceType);
    void raise(const TNotifyEvent& event);
    void guarded(const char* what, const std::function<void()>& fn);
};

} // namespace kv
