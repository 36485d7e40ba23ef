#include "cfg/MouseLink.h"

#include "cfg/ApplyUpload.h"
#include "cfg/DpiTab.h"
#include "cfg/KVApplication.h"
#include "cfg/MainWindow.h"
#include "cfg/MessageDialog.h"
#include "cfg/ProfileActions.h"
#include "core/ProgramMessages.h"
#include "core/ProgramWindows.h"
#include "core/device/DeviceEncoders.h"
#include "core/device/HidTransport.h"
#include "core/settings/DataModule.h"
#include "core/settings/RecordStore.h"
#include "platform/ipc/WindowLink.h"
#include "skin/lang/TranslateEngine.h"

#include <memory>

namespace kv {

TMouseLink::TMouseLink(TKVCFGMAIN& form) : QObject(nullptr), F(form) {}

// Holds the link busy; the last one out follows an arrival that came meanwhile.
class TMouseLink::TBusy {
public:
    explicit TBusy(TMouseLink& link) : m_link(link) { ++m_link.FBusy; }
    ~TBusy() {
        if (--m_link.FBusy > 0 || !m_link.FArrivalWaiting)
            return;
        m_link.FArrivalWaiting = false;
        QMetaObject::invokeMethod(&m_link, [link = &m_link] { link->DeviceArrived(); }, Qt::QueuedConnection);
    }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TMouseLink& m_link;
};

// ---------------------------------------------------------------------------------------------------
// Reading the mouse

bool TMouseLink::MousePresent() {
    auto request = std::make_unique<THIDDataParam>();
    request->UsageAndPage = DeviceUsageAndPage;
    return F.dnHIDData1->IsDeviceExist(*request);
}

std::optional<int> TMouseLink::ReadMouseProfile() {
    int profile = 0;
    if (ReadDeviceActiveProfile(*F.dnHIDData1, profile) != kDeviceSuccess)
        return std::nullopt;
    return profile;
}

std::optional<int> TMouseLink::ReadMouseLevel(int AProfile) {
    int level = -1;
    if (ReadProfileCPIIndex(*F.dnHIDData1, AProfile, level) != kDeviceSuccess)
        return std::nullopt;
    auto profile = std::make_unique<TMouseProfileInfo>();
    if (AProfile == DM->currentIndex())
        *profile = DM->FCurrentProfileInfo;
    else if (!DM->ReadProfileInfo(*profile, AProfile))
        return std::nullopt;
    if (!profile->ConfigInfo.isEnabledLevel(level))
        return std::nullopt;
    return level;
}

// ---------------------------------------------------------------------------------------------------
// The start

void TMouseLink::OpenOnMouse() {
    FMouseProfile = ReadMouseProfile();
    // The mouse when it answers; else the profile the monitor last saw it on; else the one stored.
    std::optional<int> profile = FMouseProfile ? FMouseProfile : DM->ReadProfileID();
    if (profile && *profile != DM->currentIndex()) {
        DM->SwitchToProfile(*profile);
        DM->SaveBackAllProfileSettingInfo();
    }
    if (!FMouseProfile)
        return;
    // The level the mouse is on, when it is one of the profile's (a press of its DPI button while no
    // window ran), unless the mouse lacks what is stored of the profile.
    if (const std::optional<int> level = TakesTheMouseLevel(*FMouseProfile) ? ReadMouseLevel(*FMouseProfile)
                                                                            : std::nullopt;
        level && *level != DM->FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex)
        KeepLevel(*FMouseProfile, *level);
    // A monitor that holds another profile (it ran while the mouse switched, or it has not seen the
    // mouse yet) acts on the mouse's from now on.
    if (DM->ReadProfileID() != FMouseProfile)
        NotifyMonitor();
}

// ---------------------------------------------------------------------------------------------------
// Profiles

TMouseLink::TOutcome TMouseLink::SendProfile() {
    const TBusy busy(*this);
    TdnHIDData& hid = *F.dnHIDData1;
    const TDeviceStatus written =
        WriteDeviceByte(hid, static_cast<std::uint8_t>(DM->currentIndex()), kDeviceActiveProfileAddress);
    F.ApplyUpload().ProcessMessage(); // another switch may run here: the command names the one now current
    const int p = DM->currentIndex();
    Command1Params = {1, static_cast<std::uint8_t>(p)};
    const TDeviceStatus command = SendDeviceCommand1(hid, Command1Params);
    if (written == kDeviceSuccess && command == kDeviceSuccess) {
        FMouseProfile = p;
        FSwitchWaiting = false;
        NotifyMonitor();
        return TOutcome::Taken;
    }
    const TOutcome outcome = FailedOutcome();
    FSwitchWaiting = outcome == TOutcome::Waiting;
    if (outcome == TOutcome::Refused) {
        // The mouse is there and stays where it is: so does the window.
        if (const std::optional<int> mouse = ReadMouseProfile())
            FMouseProfile = mouse;
        if (FMouseProfile && *FMouseProfile != DM->currentIndex())
            ShowMouseProfile(*FMouseProfile);
    }
    Tell(outcome);
    return outcome;
}

void TMouseLink::MouseSwitchedProfile(int AProfile) {
    if (!TDM::IsProfileIndexInRange(AProfile))
        return;
    const TBusy busy(*this);
    FMouseProfile = AProfile;
    FSwitchWaiting = false; // the mouse decided
    ShowMouseProfile(AProfile);
    // The switch is echoed as the profile buttons write it; the mouse has taken the profile whatever
    // the echo gives.
    TdnHIDData& hid = *F.dnHIDData1;
    WriteDeviceByte(hid, static_cast<std::uint8_t>(AProfile), kDeviceActiveProfileAddress);
    F.ApplyUpload().ProcessMessage();
    Command1Params = {1, static_cast<std::uint8_t>(DM->currentIndex())};
    SendDeviceCommand1(hid, Command1Params);
    NotifyMonitor();
}

void TMouseLink::ShowMouseProfile(int AProfile) {
    F.ProfileActions().ShowProfile(AProfile);
}

// ---------------------------------------------------------------------------------------------------
// DPI levels

bool TMouseLink::LevelWaiting(int AProfile) const {
    return TDM::IsProfileIndexInRange(AProfile) && FLevelWaiting[static_cast<std::size_t>(AProfile)];
}

void TMouseLink::LevelEditedOnThePage(int AProfile) {
    if (TDM::IsProfileIndexInRange(AProfile))
        FLevelEdited[static_cast<std::size_t>(AProfile)] = true;
}

bool TMouseLink::TakesTheMouseLevel(int AProfile) const {
    return TDM::IsProfileIndexInRange(AProfile) && !FLevelWaiting[static_cast<std::size_t>(AProfile)] &&
           !FLevelEdited[static_cast<std::size_t>(AProfile)] && !DM->Backlog().IsKept(AProfile);
}

void TMouseLink::KeepLevel(int AProfile, int ALevel) {
    try {
        DM->StoreProfileCPIIndex(AProfile, ALevel);
    } catch (const EInOutError& e) {
        TKVApplication::HandleException(e.message());
    }
    if (AProfile == DM->currentIndex())
        F.DpiTab().RestyleDPILevels();
}

bool TMouseLink::ChooseLevel(int ALevel) {
    const TBusy busy(*this);
    const int p = DM->currentIndex();
    TMOUSECONFIGINFO& config = DM->FCurrentProfileInfo.ConfigInfo;
    if (!config.isEnabledLevel(ALevel)) {
        F.DpiTab().RestyleDPILevels(); // the level that is current stays chosen
        return false;
    }
    // The level is the profile's before anything is written: a switch handled while the write pumps
    // the event loop leaves it where it was chosen.
    KeepLevel(p, ALevel);
    TDeviceCPITable table{};
    BuildDeviceCPITable(DM->FCurrentProfileInfo, table);
    const TOutcome outcome = F.ApplyUpload().WriteCPITableLive(table, p);
    FLevelWaiting[static_cast<std::size_t>(p)] = outcome != TOutcome::Taken;
    if (outcome == TOutcome::Taken) {
        FLevelEdited[static_cast<std::size_t>(p)] = false; // the mouse has the page's level
        DM->Backlog().LevelWritten(p);
        return true;
    }
    DM->Backlog().MarkLevelWaiting(p);
    Tell(outcome);
    return true;
}

void TMouseLink::MouseLevelChanged(int ALevel) {
    if (ALevel < 0 || ALevel >= kCPILevelCount)
        return;
    // The level belongs to the profile the mouse is on.
    const int p = FMouseProfile.value_or(DM->currentIndex());
    if (p == DM->currentIndex()) {
        DM->FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex = ALevel;
        F.DpiTab().RestyleDPILevels();
    }
    // Enabled as the profile stands (the page's edits included for the window's own).
    auto profile = std::make_unique<TMouseProfileInfo>();
    if (p == DM->currentIndex())
        *profile = DM->FCurrentProfileInfo;
    else
        DM->ReadProfileInfo(*profile, p);
    if (!profile->ConfigInfo.isEnabledLevel(ALevel))
        return;
    // An enabled level the mouse went to is the profile's: switching away and back, or a restart,
    // shows it. It replaces a level that waited for the mouse.
    KeepLevel(p, ALevel);
    FLevelWaiting[static_cast<std::size_t>(p)] = false;
    FLevelEdited[static_cast<std::size_t>(p)] = false;
    DM->Backlog().LevelWritten(p);
}

TDeviceStatus TMouseLink::WriteStoredCPITable(int AProfile) {
    auto profile = std::make_unique<TMouseProfileInfo>();
    if (!DM->ReadProfileInfo(*profile, AProfile))
        return hid::status::InvalidParameter;
    TDeviceCPITable table{};
    BuildDeviceCPITable(*profile, table);
    return WriteDeviceCPITable(*F.dnHIDData1, table, DeviceCPITableAddress(AProfile));
}

bool TMouseLink::WriteWaitingLevels() {
    bool wrote = false;
    for (int p = 0; p < kProfileCount; ++p) {
        if (!FLevelWaiting[static_cast<std::size_t>(p)] || WriteStoredCPITable(p) != kDeviceSuccess)
            continue;
        FLevelWaiting[static_cast<std::size_t>(p)] = false;
        DM->Backlog().LevelWritten(p);
        wrote = true;
    }
    return wrote;
}

// ---------------------------------------------------------------------------------------------------
// Live writes and uploads

TMouseLink::TOutcome TMouseLink::FinishLiveWrite(TDeviceStatus written) {
    const TBusy busy(*this);
    F.ApplyUpload().ProcessMessageAndSleep100ms();
    Command1Params = {1, 0};
    const TDeviceStatus command = SendDeviceCommand1(*F.dnHIDData1, Command1Params);
    F.ApplyUpload().ProcessMessageAndSleep100ms();
    if (written != kDeviceSuccess || command != kDeviceSuccess)
        return FailedOutcome();
    NotifyMonitor();
    return TOutcome::Taken;
}

void TMouseLink::UploadBegins() {
    // Released when the upload's sequence is left, however it ends.
    auto request = std::make_unique<THIDDataParam>();
    request->UsageAndPage = DeviceUsageAndPage;
    F.dnHIDData1->HoldDeviceGroup(*request);
}

void TMouseLink::UploadEnded(bool activeWritten, const QList<int>& sent, bool complete) {
    if (activeWritten) {
        FMouseProfile = DM->currentIndex();
        FSwitchWaiting = false;
    }
    for (const int p : sent) {
        if (TDM::IsProfileIndexInRange(p)) {
            FLevelWaiting[static_cast<std::size_t>(p)] = false;
            FLevelEdited[static_cast<std::size_t>(p)] = false;
        }
    }
    if (complete)
        NotifyMonitor();
}

void TMouseLink::NotifyMonitor() {
    if (!FMouseProfile)
        return;
    if (const ipc::WindowHandle monitor = FindMonitorWindow())
        ipc::sendMessage(monitor, WM_PROFILE_CHANGED, 1, *FMouseProfile);
}

// ---------------------------------------------------------------------------------------------------
// The mouse arrives

void TMouseLink::DeviceArrived() {
    if (F.ApplyUpload().Uploading())
        return; // the upload ends by putting the window's profile into the mouse
    if (FBusy > 0) {
        FArrivalWaiting = true; // followed once the writes under way are done
        return;
    }
    const TBusy busy(*this);
    const bool levels = WriteWaitingLevels();
    if (FSwitchWaiting) {
        // The user switched while the mouse was away: it takes that profile now.
        SendProfile();
        return;
    }
    const std::optional<int> mouse = ReadMouseProfile();
    if (!mouse)
        return;
    const bool moved = FMouseProfile != mouse || *mouse != DM->currentIndex();
    FMouseProfile = mouse;
    if (*mouse != DM->currentIndex())
        ShowMouseProfile(*mouse);
    if (const std::optional<int> level = TakesTheMouseLevel(*mouse) ? ReadMouseLevel(*mouse) : std::nullopt;
        level && *level != DM->FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex)
        KeepLevel(*mouse, *level);
    if (levels)
        FinishLiveWrite(kDeviceSuccess); // the mouse takes the tables, the monitor is told
    else if (moved)
        NotifyMonitor();
}

// ---------------------------------------------------------------------------------------------------
// Messages

TMouseLink::TOutcome TMouseLink::FailedOutcome() {
    return MousePresent() ? TOutcome::Refused : TOutcome::Waiting;
}

void TMouseLink::Tell(TOutcome outcome) {
    if (outcome != TOutcome::Taken)
        TellLater(outcome == TOutcome::Waiting);
}

void TMouseLink::TellLater(bool away) {
    if (FMessageQueued)
        return;
    FMessageQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this, away] {
            FMessageQueued = false;
            if (away)
                F.ApplyUpload().ShowMouseMissing();
            else
                ShowDialog(TranslateText(QStringLiteral("WARNING")),
                           TranslateText(QString::fromLatin1(kWriteRefusedText)));
        },
        Qt::QueuedConnection);
}

} // namespace kv
