// APPLY and OK: the stores first, the desktop's mouse parameters on a worker, then (with the mouse
// present) the changed profiles, the macro area and the current profile, framed by command 6.
#include "cfg/ApplyUpload.h"

#include "cfg/ButtonAssign.h"
#include "cfg/DamagedImagesReport.h"
#include "cfg/DpiTab.h"
#include "cfg/KVApplication.h"
#include "cfg/MainWindow.h"
#include "cfg/MouseLink.h"
#include "cfg/MouseMissingMessage.h"
#include "cfg/controls/BitmapStateButton.h"
#include "core/WorkerThread.h"
#include "core/device/DeviceEncoders.h"
#include "core/device/DeviceProtocol.h"
#include "core/device/HidTransport.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/DataModule.h"
#include "core/settings/RecordStore.h"
#include "platform/mouse/MouseParameters.h"

#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace kv {

namespace {

constexpr int kProgressStep = 10;
constexpr int kProgressHold = 90; // the value at which the bar holds for a second
constexpr int kProgressEnd = 100;
constexpr int kShortTickMs = 100;
constexpr int kPollingRateTickMs = 200;
constexpr int kHoldTickMs = 1000;

// Disables APPLY and OK while the handler runs and enables them again when it ends, however it ends.
class EnableAgain {
public:
    explicit EnableAgain(std::initializer_list<QWidget*> buttons) : m_buttons(buttons) {
        for (QWidget* button : m_buttons)
            button->setEnabled(false);
    }
    ~EnableAgain() {
        for (QWidget* button : m_buttons)
            button->setEnabled(true);
    }
    EnableAgain(const EnableAgain&) = delete;
    EnableAgain& operator=(const EnableAgain&) = delete;

private:
    std::vector<QWidget*> m_buttons;
};

} // namespace

TApplyUpload::TApplyUpload(TKVCFGMAIN& form) : QObject(nullptr), F(form) {}

void TApplyUpload::Wire() {
    connect(F.BtnApply, &QAbstractButton::clicked, this, &TApplyUpload::BtnApplyClick);
    connect(F.BtnOK, &QAbstractButton::clicked, this, &TApplyUpload::BtnOKClick);
    connect(F.TimerProcess, &QTimer::timeout, this, &TApplyUpload::TimerProcessTimer);
    connect(F.Timer2, &QTimer::timeout, this, &TApplyUpload::Timer2Timer);
}

// ---------------------------------------------------------------------------------------------------
// The buttons

void TApplyUpload::BtnApplyClick() {
    const EnableAgain busy{F.BtnApply, F.BtnOK};
    try {
        ApplySettings();
    } catch (const EInOutError& e) {
        TKVApplication::HandleException(e.message());
    }
}

void TApplyUpload::BtnOKClick() {
    const EnableAgain busy{F.BtnApply, F.BtnOK};
    try {
        if (ApplySettings())
            F.Timer2->start();
    } catch (const EInOutError& e) {
        // The window stays open: nothing closes it after a failed save.
        TKVApplication::HandleException(e.message());
    }
}

// ---------------------------------------------------------------------------------------------------
// The sequence

bool TApplyUpload::ApplySettings() {
    if (FUploading)
        return false; // one upload at a time
    TMouseLink& link = F.MouseLink();
    // Whether the level the mouse keeps may become the profile's, judged before the saves below mark
    // the profile.
    const bool mouseLevelCounts = link.TakesTheMouseLevel(DM->currentIndex());
    // The macro buttons of every profile name the slots the macro area below gives their macros; a
    // button whose macro is gone or found no slot is disabled.
    F.ButtonAssign().RelinkEveryProfileInMemory();
    // Everything is saved first, whether or not the mouse is there. Every profile saved with edits is
    // kept marked from now on.
    DM->SaveBackToCurrentProfileInfo(); // the current profile is always uploaded
    DM->SaveCurrentProfileInfoToRegistry();
    DM->SaveCurrentProfileInfoToFile();
    DM->SaveBackAllProfileInfoToFile();
    DM->SaveBackAllProfileInfoToRegistry();
    DM->SaveBackToProfileGroupSettingInfo();
    DM->SaveProfileGroupSettingInfoToRegistry();
    F.FMacroSetClass->SaveMacroSetDB();
    SettingsChanged = false;
    // A damaged copy that a save wrote over was kept first: the user hears of it now.
    ReportDamagedImages(DM->Registry());

    // The desktop's mouse parameters, on a worker of their own; nobody waits for it.
    TdnThread::ThreadCallFunction(&TApplyUpload::SetSystemMouseParam, &MouseParamCopy,
                                  sizeof(MouseParamCopy));

    TdnHIDData& hid = *F.dnHIDData1;
    {
        auto request = std::make_unique<THIDDataParam>();
        request->UsageAndPage = DeviceUsageAndPage;
        if (!hid.IsDeviceExist(*request)) {
            UploadFailed();
            return false;
        }
    }
    FUploading = true;
    const auto uploaded = qScopeGuard([this] {
        FUploading = false;
        // What waited for the upload's end (a close) runs once this sequence is left.
        for (std::function<void()>& then : std::exchange(FAfterUpload, {}))
            QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
    });
    // The mice there now are the ones the upload must reach (one that goes away fails it); a mouse
    // that arrives meanwhile is followed afterwards.
    const TMouseLink::TUpload upload(link);
    // The button tables name macro slots: the macro area is marked before anything is written.
    DM->Backlog().MarkMacroAreaBeforeWrite();

    // Every write of the upload is checked.
    bool complete = true;
    const auto reached = [&complete](TDeviceStatus status) {
        complete = complete && status == kDeviceSuccess;
        return status == kDeviceSuccess;
    };
    bool framed = reached(SendDeviceCommand6(hid, 0)); // the upload begins

    F.TimerProcess->stop();
    F.TimerProcess->setInterval(PollingRateChanged ? kPollingRateTickMs : kShortTickMs);
    F.TimerProcess->start();
    F.ProgressBarTime->setVisible(true);

    TakeMouseLevel(mouseLevelCounts);

    // Every profile changed since the last upload that reached the mouse.
    QList<int> sent; // profiles whose blocks all reached the mouse
    auto profile = std::make_unique<TMouseProfileInfo>();
    for (int p = 0; p < kProfileCount; ++p) {
        if (!DM->IsProfileChanged(p))
            continue;
        DM->ReadProfileInfo(*profile, p);
        const bool blocks = UploadProfile(*profile, p);
        const bool rate = reached(
            WriteDeviceReportRate(hid, GetDeviceReportRateCode(*profile), DeviceReportRateAddress(p)));
        if (blocks && rate)
            sent.append(p);
        else
            complete = false;
        link.ProcessMessage();
    }
    profile.reset();

    // The macros the buttons play, only in the slots some button of some profile plays.
    bool slotsWritten = false;
    {
        auto area = std::make_unique<TDeviceMacroArea>();
        area->fill(0);
        auto macros = std::make_unique<TMACROKEYINFOLIST>();
        F.ButtonAssign().GetDeviceMacroKeyInfoList(*macros);
        BuildDeviceMacroData(*macros, *area);
        const QList<int> used = DM->GetAllProfilesMacroIndexList();
        for (int slot = 0; slot < kDeviceMacroSlotCount; ++slot)
            if (!used.contains(slot))
                SetDeviceMacroSlotCount(*area, slot, 0);
        slotsWritten = reached(WriteDeviceMacros(hid, *area, kDeviceMacroBaseAddress));
    }

    const bool active = reached(
        WriteDeviceByte(hid, static_cast<std::uint8_t>(DM->currentIndex()), kDeviceActiveProfileAddress));
    link.ProcessMessage();
    framed = reached(SendDeviceCommand6(hid, 1)) && framed; // the upload ends
    link.ProcessMessage();
    framed = reached(SendCommand1AndPause()) && framed;

    // Cleared after: without its frame the mouse may not have taken any of it, and every mark stays.
    if (framed) {
        for (const int p : sent)
            DM->SetProfileChanged(p, false);
        if (slotsWritten)
            DM->Backlog().SetMacroAreaChanged(false);
    }
    // The monitor hears of the profile the mouse is on only when everything reached it.
    link.UploadEnded(active && framed, complete);
    if (!complete) {
        // OK does not close the window; the stores hold everything, and the next apply sends what is
        // missing.
        UploadFailed();
        return false;
    }
    return true;
}

void TApplyUpload::AfterUpload(std::function<void()> then) {
    if (FUploading)
        FAfterUpload.push_back(std::move(then));
    else
        then();
}

void TApplyUpload::TakeMouseLevel(bool AMouseLevelCounts) {
    TMOUSECONFIGINFO& config = DM->FCurrentProfileInfo.ConfigInfo;
    // The level the mouse keeps for this very profile: a level switched with the mouse's own button.
    // When the mouse cannot tell, or names a level that is switched off (or none of the profile's),
    // the profile keeps its own, and a level of its own that is switched off gives way to the lowest
    // enabled one (as the page's rule has it): the mouse never gets a level that is off.
    // A level chosen or moved on the page that the mouse lacks is the profile's: the mouse gets it now.
    if (const std::optional<int> level =
            AMouseLevelCounts ? F.MouseLink().MouseLevelOf(DM->currentIndex()) : std::nullopt)
        config.CurrentCPIIndex = *level;
    else if (const int lowest = config.lowestEnabledLevel();
             !config.isEnabledLevel(config.CurrentCPIIndex) && lowest >= 0)
        config.CurrentCPIIndex = lowest;
    F.DpiTab().RestyleDPILevels();
    // Both stored copies of the profile hold the same bytes again.
    DM->SaveCurrentProfileInfoToRegistry();
    DM->SaveCurrentProfileInfoToFile();
}

void TApplyUpload::UploadFailed() {
    F.TimerProcess->stop();
    F.ProgressBarTime->setVisible(false);
    F.ProgressBarTime->setValue(0);
    // What is stored has not reached the mouse: closing asks about it.
    SettingsChanged = true;
    ShowMouseMissing(*F.dnHIDData1);
}

bool TApplyUpload::UploadProfile(TMouseProfileInfo AProfile, int AIndex) {
    if (!TDM::IsProfileIndexInRange(AIndex))
        return false;
    TMouseLink& link = F.MouseLink();
    link.ProcessMessageAndSleep100ms();
    // The device's view of the profile: 19 buttons, the last one the profile switch, in the order of
    // the mouse's buttons; the profile itself stays as it is.
    auto blocks = std::make_unique<TDeviceProfileBlocks>();
    BuildDeviceProfileBlocks(AProfile, *blocks);
    TdnHIDData& hid = *F.dnHIDData1;
    const TDeviceStatus buttons =
        WriteDeviceButtonTable(hid, blocks->ButtonTable, DeviceButtonTableAddress(AIndex));
    link.ProcessMessage();
    const TDeviceStatus led = WriteDeviceLEDConfig(hid, blocks->LEDBlock, DeviceLEDBlockAddress(AIndex));
    link.ProcessMessage();
    const TDeviceStatus cpi = WriteDeviceCPITable(hid, blocks->CPITable, DeviceCPITableAddress(AIndex));
    link.ProcessMessage();
    return buttons == kDeviceSuccess && led == kDeviceSuccess && cpi == kDeviceSuccess;
}

// ---------------------------------------------------------------------------------------------------
// Timers

void TApplyUpload::TimerProcessTimer() {
    QProgressBar* bar = F.ProgressBarTime;
    if (bar->value() == kProgressHold) {
        F.TimerProcess->stop();
        F.TimerProcess->setInterval(kHoldTickMs);
        F.TimerProcess->start();
        bar->setValue(kProgressHold + 1);
    } else {
        const int next = bar->value() + kProgressStep;
        if (next >= kProgressEnd) {
            F.TimerProcess->stop();
            bar->setVisible(false);
            bar->setValue(0);
        } else {
            bar->setValue(next);
        }
    }
    F.MouseLink().ProcessMessage();
}

void TApplyUpload::Timer2Timer() {
    if (!F.ProgressBarTime->isHidden())
        return;
    F.Timer2->stop();
    F.close();
}

// ---------------------------------------------------------------------------------------------------
// The desktop's mouse parameters (worker thread: no widget is touched)

bool TApplyUpload::AccelerationRow(int AIndex, int& AThreshold1, int& AThreshold2, int& AAcceleration) {
    static constexpr int kTable[4][3] = {{0, 0, 0}, {7, 0, 1}, {4, 6, 2}, {4, 0, 1}};
    if (AIndex < 0 || AIndex > 3)
        return false;
    AThreshold1 = kTable[AIndex][0];
    AThreshold2 = kTable[AIndex][1];
    AAcceleration = kTable[AIndex][2];
    return true;
}

void TApplyUpload::SetSystemMouseParam(void* Buffer, std::uint32_t BufferSize) {
    if (Buffer == nullptr || BufferSize < sizeof(TMouseParamCopy))
        return;
    TMouseParamCopy values;
    std::memcpy(&values, Buffer, sizeof(values));
    mouse::MouseParameters& system = mouse::mouseParameters();
    // An acceleration index outside the table sets no acceleration.
    mouse::PointerAcceleration acceleration;
    if (AccelerationRow(values.Acceleration, acceleration.threshold1, acceleration.threshold2,
                        acceleration.level))
        system.SetAcceleration(acceleration);
    system.SetPointerSpeed(values.PointerSpeed);
    system.SetWheelScrollLines(values.WheelScrollLines);
}

// ---------------------------------------------------------------------------------------------------
// The end of the upload

TDeviceStatus TApplyUpload::SendCommand1AndPause() {
    const TDeviceStatus status = F.MouseLink().SendCommand1();
    F.MouseLink().ProcessMessageAndSleep100ms();
    return status;
}

} // namespace kv
