/*
 * Turns the HID transport's arrival notices and input reports into the monitor's actions. Each
 * arrival restarts a debounce timer. Its tick stops every reader, lets queued events run, searches
 * again, follows the profile of a mouse that answers, and warns once per unopenable device file.
 * Reports reach the decoder through the transport's OnData. Device actions are posted as a private
 * QEvent and handled later in event(). Level changes go to the configuration window or, without
 * one, to the action handler. The free helpers read the mouse's active profile and that profile's
 * level.
 */
#include "monitor/DeviceInput.h"

#include "core/HidUsage.h"
#include "core/ProgramMessages.h"
#include "core/device/DeviceProtocol.h"
#include "core/device/HidTransport.h"
#include "monitor/DeviceActionHandler.h"
#include "skin/lang/TranslateEngine.h"

#include <QCoreApplication>
#include <QEvent>

#include <thread>

namespace kv::monitor {

namespace {

// WM_DEVICE_ACTION as it travels through the monitor's own event queue.
class TDeviceActionEvent : public QEvent {
public:
    static QEvent::Type eventType() {
        // Registered on first use only. The function-local static gives every event, and every
        // check in event(), the same type.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    TDeviceActionEvent(std::int64_t w, std::int64_t l) : QEvent(eventType()), wParam(w), lParam(l) {}
    std::int64_t wParam;
    std::int64_t lParam;
};

} // namespace

TMonitorDeviceInput::TMonitorDeviceInput(TdnHIDData& hidData, TDeviceActionHandler& actions,
                                         TMonitorPorts ports, QObject* parent)
    : QObject(parent), FHIDData(hidData), FActions(actions), FPorts(std::move(ports)) {
    FTimerDeviceArrial.setInterval(kArrivalDebounce);
    FTimerDeviceArrial.setTimerType(Qt::PreciseTimer);
    connect(&FTimerDeviceArrial, &QTimer::timeout, this, &TMonitorDeviceInput::TimerDeviceArrialTimer);
    FHIDData.setFastOnData(false);
    // Every report the transport delivers now goes to dnHIDData1Data.
    FHIDData.OnData = [this](const QString& id, const QString& path, std::uint8_t reportId,
                             const std::uint8_t* data,
                             std::uint16_t size) { dnHIDData1Data(id, path, reportId, data, size); };
}

TMonitorDeviceInput::~TMonitorDeviceInput() {
    // Cleared so the transport, which must outlive this object, cannot call back into it after
    // destruction.
    FHIDData.OnData = nullptr;
}

void TMonitorDeviceInput::dnHIDEvent1DeviceArrival() {
    // Stopping and then starting restarts the full 1500 ms countdown. For example, arrivals at 0
    // and 1000 ms give one search at 2500 ms.
    FTimerDeviceArrial.stop();
    FTimerDeviceArrial.start();
}

void TMonitorDeviceInput::TimerDeviceArrialTimer() {
    FTimerDeviceArrial.stop();
    SearchDevice();
}

void TMonitorDeviceInput::SearchDevice() {
    // The old readers end and get one pass of the event queue plus FStopPause before any new
    // reader starts.
    FHIDData.HidStopRead();
    ProcessMessageAndSleep50ms();
    FHIDData.HidFindAndReadDevice(DeviceUsageAndPage, QStringLiteral("*"));
    // A mouse that is back may be on another profile than when it left: its buttons count.
    if (const TMouseState mouse = ReadMouseState(FHIDData); mouse.profile) {
        FActions.FollowMouse(mouse);
        // It may have been written elsewhere while the monitor did not see it.
        FActions.CompareWithTheMouse(FHIDData);
    }
    // Runs after every search, whether or not a mouse was found. Then deviceSearched tells
    // listeners.
    TellInaccessibleMouse();
    emit deviceSearched();
}

void TMonitorDeviceInput::TellInaccessibleMouse() {
    // While at least one reader runs, the transport's list of inaccessible devices is not looked
    // at.
    if (FHIDData.runningReaderCount() > 0)
        return; // the mouse is read all the same
    std::vector<TdnHIDInaccessibleDevice> untold;
    for (const TdnHIDInaccessibleDevice& device : FHIDData.InaccessibleDevices()) {
        // Each device file is told at most once per run, so a device refused again after
        // replugging stays silent. Files are marked as told even when no TellUser port exists.
        if (!FToldInaccessible.contains(device.DeviceFile)) {
            FToldInaccessible.insert(device.DeviceFile);
            untold.push_back(device);
        }
    }
    if (untold.empty() || !FPorts.TellUser)
        return;
    // In the monitor's language, as its menu is.
    FPorts.TellUser(InaccessibleDevicesText(
        TranslateText(QString::fromLatin1(kMonitorMouseNotPermittedText)),
        TranslateText(QString::fromLatin1(kMonitorMouseNotPermittedDeviceText)), untold));
}

std::optional<int> ReadMouseProfile(TdnHIDData& hid) {
    int profile = 0;
    // Any status other than kDeviceSuccess means no profile.
    if (ReadDeviceActiveProfile(hid, profile) != kDeviceSuccess)
        return std::nullopt;
    return profile;
}

TMouseState ReadMouseState(TdnHIDData& hid) {
    TMouseState state;
    state.profile = ReadMouseProfile(hid);
    // The level is read only for a known profile and kept only on success. Otherwise it stays
    // empty.
    int level = -1;
    if (state.profile && ReadProfileCPIIndex(hid, *state.profile, level) == kDeviceSuccess)
        state.level = level;
    return state;
}

void ProcessMessageAndSleep(std::chrono::milliseconds pause) {
    QCoreApplication::processEvents();
    // A zero or negative pause only runs the queue once.
    if (pause.count() > 0)
        std::this_thread::sleep_for(pause);
}

void TMonitorDeviceInput::ProcessMessageAndSleep50ms() {
    ProcessMessageAndSleep(FStopPause);
}

void TMonitorDeviceInput::dnHIDData1Data(const QString& ADeviceID, const QString& ADevicePath,
                                         std::uint8_t ReportID, const std::uint8_t* Data,
                                         std::uint16_t Size) {
    Q_UNUSED(ADeviceID);
    Q_UNUSED(ADevicePath);
    const TDeviceReportAction action = DecodeDeviceReport(ReportID, Data, Size);
    switch (action.kind) {
    case TDeviceReportAction::Kind::None:
        break;
    case TDeviceReportAction::Kind::PostDeviceAction:
        PostDeviceAction(action.wParam, action.lParam);
        break;
    case TDeviceReportAction::Kind::PostCpiLevelToConfig: {
        // With a configuration window, that window gets the level; if there is no PostMessage
        // port, nothing happens.
        const ipc::WindowHandle window = FPorts.FindConfigWindow ? FPorts.FindConfigWindow() : 0;
        if (window != 0 && FPorts.PostMessage) {
            FPorts.PostMessage(window, WM_CPI_LEVEL_CHANGED, action.wParam, 0);
        } else if (window == 0) {
            // Nobody else keeps it. A mouse that has not told its profile yet is asked now.
            if (!FActions.MouseProfileKnown())
                if (const TMouseState mouse = ReadMouseState(FHIDData); mouse.profile)
                    FActions.FollowMouse(mouse);
            FActions.MouseLevelPressed(static_cast<int>(action.wParam));
        }
        break;
    }
    }
}

void TMonitorDeviceInput::PostDeviceAction(std::int64_t wParam, std::int64_t lParam) {
    // Posted rather than called, so WMDeviceAction runs from the queue after this report's
    // callback has returned. Qt owns and deletes the event.
    QCoreApplication::postEvent(this, new TDeviceActionEvent(wParam, lParam));
}

bool TMonitorDeviceInput::event(QEvent* e) {
    if (e->type() == TDeviceActionEvent::eventType()) {
        const auto* action = static_cast<TDeviceActionEvent*>(e);
        // The event is consumed here; every other type goes to QObject.
        FActions.WMDeviceAction(action->wParam, action->lParam);
        return true;
    }
    return QObject::event(e);
}

} // namespace kv::monitor
