#pragma once
// The monitor's side of the mouse: it searches for the mouse 1500 ms after the last of a burst of
// arrivals (the arrival watcher also reports one arrival 1500 ms after it starts), stops the old
// readers before it starts new ones, takes the profile the mouse it finds is on, decodes every input report
// (ReportDecoder.h) and turns it into a message: WM_DEVICE_ACTION to the monitor itself (a queued call into
// TDeviceActionHandler, never taken from another program) or WM_CPI_LEVEL_CHANGED posted to the configuration
// window (without one, the monitor keeps the level as its profile's itself). Main thread only.

#include "monitor/MonitorPorts.h"
#include "monitor/MouseState.h"
#include "monitor/ReportDecoder.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace kv {
class TdnHIDData;
}

namespace kv::monitor {

class TDeviceActionHandler;

// The profile the mouse has active (its byte at 0x43); nullopt when no mouse answers.
std::optional<int> ReadMouseProfile(TdnHIDData& hid);
// The profile the mouse has active and the DPI level it keeps for it; each nullopt when the mouse
// does not answer.
TMouseState ReadMouseState(TdnHIDData& hid);

// Lets the main thread's queue run once (Application.ProcessMessages), then sleeps `pause`.
void ProcessMessageAndSleep(std::chrono::milliseconds pause);

class TMonitorDeviceInput : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kArrivalDebounce{1500};

    // hidData: the transport whose OnData this object takes over; actions: the handler of the
    // monitor's own WM_DEVICE_ACTION. Both must outlive this object.
    TMonitorDeviceInput(TdnHIDData& hidData, TDeviceActionHandler& actions, TMonitorPorts ports,
                        QObject* parent = nullptr);
    ~TMonitorDeviceInput() override;

    // The arrival watcher's OnDeviceArrival: (re)starts the debounce timer.
    void dnHIDEvent1DeviceArrival();
    // The debounce timer's tick: stops it and searches.
    void TimerDeviceArrialTimer();
    // Ends every reader, lets them go (ProcessMessageAndSleep50ms), then starts one reader for every
    // present collection of the mouse that passes the configured hardware-ID list. A mouse that is
    // plugged in but that the system does not let this user open is told to the user (TellUser), once
    // for each device file while the monitor runs.
    void SearchDevice();
    // OnData of the transport: the decoder.
    void dnHIDData1Data(const QString& ADeviceID, const QString& ADevicePath, std::uint8_t ReportID,
                        const std::uint8_t* Data, std::uint16_t Size);

    // Queues WM_DEVICE_ACTION for the monitor's own message queue.
    void PostDeviceAction(std::int64_t wParam, std::int64_t lParam);

    QTimer& TimerDeviceArrial() { return FTimerDeviceArrial; }
    // Tests shorten the pause after stopping the readers; the programs keep 50 ms.
    void setStopPause(std::chrono::milliseconds pause) { FStopPause = pause; }

signals:
    // After every search (diagnostics and tests).
    void deviceSearched();

protected:
    bool event(QEvent* e) override;

private:
    void ProcessMessageAndSleep50ms();
    void TellInaccessibleMouse();

    TdnHIDData& FHIDData;
    TDeviceActionHandler& FActions;
    TMonitorPorts FPorts;
    QTimer FTimerDeviceArrial;
    std::chrono::milliseconds FStopPause{50};
    QSet<QString> FToldInaccessible; // device files the user was told about
};

// The monitor's text for a mouse it may not open (%1 the refused devices), and how each refused
// device is named in it (%1 its device file, %2 and %3 its vendor and product number). Both are
// English originals, shown translated in the monitor's language.
inline constexpr char kMonitorMouseNotPermittedText[] =
    "Your mouse is plugged in, but this user may not open %1. Grant access with the udev rule of the "
    "README, then plug the mouse in again.";
inline constexpr char kMonitorMouseNotPermittedDeviceText[] = "%1 (vendor %2, product %3)";

} // namespace kv::monitor
