/*
 * Supplies the non-Windows wiring for the filter-driver component. QtDriverTimer adapts a QTimer
 * to DriverTimer, and HidArrivalWatcher turns TdnHIDEvent arrivals and removals into plain
 * callbacks. nullDriverPorts fills each Windows port with a null object, adds the Qt timer factory
 * and a sleeping pause. linuxDriverPorts takes that set and adds the watcher factory.
 */
#include "core/windows/FilterDriverPorts.h"

#include "core/device/DeviceArrivalWatcher.h"

#include <QTimer>

#include <thread>
#include <utility>

namespace kv {

namespace {

class QtDriverTimer final : public DriverTimer {
public:
    // DriverTimer promises a repeating timer, so single-shot is switched off here.
    QtDriverTimer() { m_timer.setSingleShot(false); }
    void setInterval(std::chrono::milliseconds interval) override {
        // QTimer takes an int millisecond count, so the interval is narrowed to int.
        m_timer.setInterval(static_cast<int>(interval.count()));
    }
    std::chrono::milliseconds interval() const override {
        return std::chrono::milliseconds(m_timer.interval());
    }
    void setEnabled(bool enabled) override {
        if (enabled)
            m_timer.start();
        else
            m_timer.stop();
    }
    bool isEnabled() const override { return m_timer.isActive(); }
    void setOnTimer(std::function<void()> tick) override {
        // The previous handler is dropped first so each timeout runs at most one tick; an empty
        // tick leaves the timer with no handler.
        QObject::disconnect(m_connection);
        if (tick)
            m_connection = QObject::connect(&m_timer, &QTimer::timeout, std::move(tick));
    }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};

// The HID arrival watcher, handing its arrivals and removals to the driver component.
class HidArrivalWatcher final : public DriverDeviceWatcher {
public:
    HidArrivalWatcher(std::function<void()> onArrival, std::function<void()> onRemoval) {
        // The QObject sender passed by TdnHIDEvent is ignored; an empty callback makes the event
        // do nothing.
        m_watcher.OnDeviceArrival = [f = std::move(onArrival)](QObject*) {
            if (f)
                f();
        };
        m_watcher.OnDeviceRemove = [f = std::move(onRemoval)](QObject*) {
            if (f)
                f();
        };
    }
    QObject* eventSender() override { return &m_watcher; }

private:
    TdnHIDEvent m_watcher;
};

} // namespace

std::unique_ptr<DriverTimer> makeQtDriverTimer() {
    return std::make_unique<QtDriverTimer>();
}

TdnSTDCommandPorts nullDriverPorts() {
    TdnSTDCommandPorts ports;
    ports.System = std::make_shared<NullWindowsSystemInfo>();
    ports.Devices = std::make_shared<NullSetupDevices>();
    ports.Services = std::make_shared<NullServiceControl>();
    ports.Files = std::make_shared<NullDriverFiles>();
    ports.Programs = std::make_shared<NullProgramRunner>();
    ports.Control = std::make_shared<NullControlDevice>();
    ports.MakeTimer = &makeQtDriverTimer;
    // Blocks the calling thread for the whole duration.
    ports.Pause = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    return ports;
}

TdnSTDCommandPorts linuxDriverPorts() {
    TdnSTDCommandPorts ports = nullDriverPorts();
    // Only this wiring sets MakeWatcher; nullDriverPorts leaves it empty, which the component
    // treats as having no watcher.
    ports.MakeWatcher = [](std::function<void()> onArrival, std::function<void()> onRemoval) {
        return std::unique_ptr<DriverDeviceWatcher>(
            std::make_unique<HidArrivalWatcher>(std::move(onArrival), std::move(onRemoval)));
    };
    return ports;
}

} // namespace kv
