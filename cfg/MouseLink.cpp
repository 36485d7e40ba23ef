#include "cfg/MouseLink.h"

#include "cfg/DpiTab.h"
#include "cfg/KVApplication.h"
#include "cfg/MainWindow.h"
#include "cfg/MessageDialog.h"
#include "cfg/MouseMissingMessage.h"
#include "cfg/ProfileActions.h"
#include "core/ProgramMessages.h"
#include "core/ProgramWindows.h"
#include "core/device/HidTransport.h"
#include "core/macro/MouseAgreement.h"
#include "core/settings/DataModule.h"
#include "core/settings/RecordStore.h"
#include "core/settings/StoredProfileCopies.h"
#include "platform/ipc/WindowLink.h"
#include "skin/lang/TranslateEngine.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <thread>

namespace kv {

namespace {

constexpr std::chrono::milliseconds kPause{100};
// How often the mouse is read back after a refused write before the programs take what the last write
// it took put there.
constexpr int kReadAttempts = 3;

void reportFailure(const EInOutError& e) {
    TKVApplication::HandleException(e.message());
}

// A request for the mouse's vendor collection (the feature calls' collection).
std::unique_ptr<THIDDataParam> mouseRequest() {
    auto request = std::make_unique<THIDDataParam>();
    request->UsageAndPage = DeviceUsageAndPage;
    return request;
}

TDeviceLEDBlock ledBlockOf(const TLEDCONFIG& led) {
    TDeviceLEDBlock block{};
    BuildDeviceLEDBlock(led, block); // the colour complemented
    return block;
}

} // namespace

TMouseLink::TMouseLink(TKVCFGMAIN& form) : QObject(nullptr), F(form) {}

TDeviceCPITable TMouseLink::CPITableOf(const TMouseProfileInfo& AProfile) {
    TDeviceCPITable table{};
    BuildDeviceCPITable(AProfile, table);
    return table;
}

void TMouseLink::Hold() {
    ++FBusy;
}

void TMouseLink::Release() {
    if (--FBusy > 0 || !FArrivalWaiting)
        return;
    FArrivalWaiting = false;
    QMetaObject::invokeMethod(
        this, [this] { DeviceArrived(); }, Qt::QueuedConnection);
}

TMouseLink::TUpload::TUpload(TMouseLink& link) : m_link(link) {
    m_link.Hold();
    m_link.F.dnHIDData1->HoldDeviceGroup(*mouseRequest());
    m_link.FUploadMice = m_link.PresentMice();
}

TMouseLink::TUpload::~TUpload() {
    m_link.F.dnHIDData1->ReleaseDeviceGroup();
    m_link.Release();
}

// ---------------------------------------------------------------------------------------------------
// Reading the mouse and the stores

bool TMouseLink::MousePresent() {
    return F.dnHIDData1->IsDeviceExist(*mouseRequest());
}

std::optional<int> TMouseLink::ReadMouseProfile() {
    int profile = 0;
    if (ReadDeviceActiveProfile(*F.dnHIDData1, profile) != kDeviceSuccess)
        return std::nullopt;
    return profile;
}

std::optional<int> TMouseLink::ReadMouseProfileAgain() {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        if (attempt > 0)
            Pause();
        if (const std::optional<int> profile = ReadMouseProfile())
            return profile;
    }
    return std::nullopt;
}

std::optional<TMouseLink::TMouseLevel> TMouseLink::ReadMouseLevel(int AProfile) {
    if (!TDM::IsProfileIndexInRange(AProfile))
        return std::nullopt;
    TDeviceCPITable table{};
    if (ReadDeviceCPITable(*F.dnHIDData1, table, DeviceCPITableAddress(AProfile)) != kDeviceSuccess)
        return std::nullopt;
    // The current level, then one entry of 8 bytes per level whose first byte is its enabled flag.
    const int level = std::min<int>(table[1], kCPILevelCount - 1);
    return TMouseLevel{level, table[static_cast<std::size_t>(2 + 8 * level)] != 0, table};
}

std::optional<TMouseLink::TMouseLevel> TMouseLink::ReadMouseLevelAgain(int AProfile) {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        if (attempt > 0)
            Pause();
        if (const std::optional<TMouseLevel> level = ReadMouseLevel(AProfile))
            return level;
    }
    return std::nullopt;
}

std::optional<int> TMouseLink::MouseLevelOf(int AProfile) {
    const std::optional<TMouseLevel> mouse = ReadMouseLevel(AProfile);
    if (!mouse || !HeldProfile(AProfile)->ConfigInfo.isEnabledLevel(mouse->level))
        return std::nullopt;
    return mouse->level;
}

std::vector<std::string> TMouseLink::PresentMice() {
    return F.dnHIDData1->MatchingCollections(*mouseRequest());
}

bool TMouseLink::SeveralMice() {
    return PresentMice().size() > 1;
}

void TMouseLink::CompareWithTheMouse() {
    if (!FCompareDue)
        return;
    const TMouseAgreement agreement = ReadMouseAgreement(*F.dnHIDData1, ProfilesAsKept(*DM));
    RecordMouseAgreement(DM->Backlog(), agreement, !SeveralMice());
    FCompareDue = !agreement.Answered();
}

void TMouseLink::RefusedByAnotherMouse() {
    // The mouse that answers took the write, another did not: the profile shown is recorded until an
    // upload brings every mouse to it, and the user hears of the refusal.
    DM->Backlog().SetProfileChanged(DM->currentIndex(), true);
    Tell(TOutcome::Refused);
}

std::unique_ptr<TMouseProfileInfo> TMouseLink::HeldProfile(int AProfile) const {
    auto profile = std::make_unique<TMouseProfileInfo>();
    if (AProfile == DM->currentIndex())
        *profile = DM->FCurrentProfileInfo;
    else
        DM->ReadProfileInfo(*profile, AProfile);
    return profile;
}

std::unique_ptr<TMouseProfileInfo> TMouseLink::StoredProfile(int AProfile) {
    const std::optional<QByteArray> image = ReadStoredProfileImage(*DM, AProfile);
    if (!image)
        return nullptr;
    auto profile = std::make_unique<TMouseProfileInfo>();
    std::memcpy(profile.get(), image->constData(), sizeof(TMouseProfileInfo));
    return profile;
}

// ---------------------------------------------------------------------------------------------------
// The start

void TMouseLink::OpenOnMouse() {
    FMouseProfile = ReadMouseProfile();
    FProfileByteTaken = FMouseProfile;
    // The mouse when it answers; else the profile the monitor last saw it on; else the one stored.
    std::optional<int> profile = FMouseProfile ? FMouseProfile : DM->ReadProfileID();
    if (profile && *profile != DM->currentIndex()) {
        DM->SwitchToProfile(*profile);
        DM->SaveBackAllProfileSettingInfo();
    }
    if (!FMouseProfile)
        return;
    FMiceSeen = PresentMice();
    // Every profile's level, the mouse's profile first. Nothing is written before the window is up: a
    // level that must reach the mouse waits for the look at the mouse that follows the start.
    SettleLevel(*FMouseProfile, false);
    for (int p = 0; p < kProfileCount; ++p)
        if (p != *FMouseProfile)
            SettleLevel(p, false);
    CompareWithTheMouse();
    // A monitor that holds another profile (it ran while the mouse switched, or it has not seen the
    // mouse yet) acts on the mouse's from now on.
    if (DM->ReadProfileID() != FMouseProfile)
        NotifyMonitor();
}

// ---------------------------------------------------------------------------------------------------
// Profiles

TMouseLink::TOutcome TMouseLink::SendProfile(bool AForArrivingMouse) {
    const TBusy busy(*this);
    TdnHIDData& hid = *F.dnHIDData1;
    const int target = DM->currentIndex();
    const TDeviceStatus written =
        WriteDeviceByte(hid, static_cast<std::uint8_t>(target), kDeviceActiveProfileAddress);
    if (written == kDeviceSuccess)
        FProfileByteTaken = target;
    ProcessMessage(); // another switch may run here: the command names the one now current
    const int p = DM->currentIndex();
    const TDeviceStatus command = SendCommand1(p);

    TOutcome outcome = TOutcome::Taken;
    bool anotherMayDiffer = false;
    bool unsure = false; // the mouse could not be read back: what it holds is taken from the writes
    if (written != kDeviceSuccess || command != kDeviceSuccess) {
        // What the mouse reports decides: it may have taken the profile all the same.
        const bool present = MousePresent();
        std::optional<int> mouse = present ? ReadMouseProfileAgain() : std::nullopt;
        if (!mouse && present) {
            // The mouse does not tell: its profile is the one the last profile byte it took names.
            mouse = FProfileByteTaken;
            unsure = true;
            DM->Backlog().SetProfileChanged(p, true);
            if (mouse)
                DM->Backlog().SetProfileChanged(*mouse, true);
        }
        if (mouse)
            FMouseProfile = FProfileByteTaken = mouse;
        outcome = mouse == p ? TOutcome::Taken : present ? TOutcome::Refused : TOutcome::Waiting;
        anotherMayDiffer = SeveralMice();
    }
    // With several mice, a write one of them refused may leave them on different profiles.
    FMiceMayDiffer = anotherMayDiffer || (FMiceMayDiffer && outcome != TOutcome::Taken);
    // A switch made while every mouse was away goes to each mouse as it comes; one made with a mouse
    // there is the mouse's own.
    if (AForArrivingMouse && outcome == TOutcome::Taken)
        FSwitchWaiting.Reached(PresentMice());
    else if (outcome == TOutcome::Waiting && !AForArrivingMouse)
        FSwitchWaiting.Begin();
    else if (outcome != TOutcome::Waiting)
        FSwitchWaiting.End();
    if (outcome == TOutcome::Taken) {
        FMouseProfile = p;
        SettleLevel(p, true);
        NotifyMonitor();
        if (anotherMayDiffer && !unsure)
            RefusedByAnotherMouse();
        return outcome;
    }
    if (anotherMayDiffer)
        DM->Backlog().SetProfileChanged(FMouseProfile.value_or(p), true);
    if (outcome == TOutcome::Refused && FMouseProfile) {
        // The mouse is there and stays where it is: so do the window, its level and the monitor.
        if (*FMouseProfile != DM->currentIndex())
            ShowMouseProfile(*FMouseProfile);
        SettleLevel(*FMouseProfile, true);
        NotifyMonitor();
    }
    Tell(outcome);
    return outcome;
}

void TMouseLink::MouseSwitchedProfile(int AProfile) {
    if (!TDM::IsProfileIndexInRange(AProfile))
        return;
    const TBusy busy(*this);
    FMouseProfile = AProfile;
    FSwitchWaiting.End(); // the mouse decided
    ShowMouseProfile(AProfile);
    // The switch is echoed as the profile buttons write it; the mouse has taken the profile whatever
    // the echo gives.
    TdnHIDData& hid = *F.dnHIDData1;
    FProfileByteTaken = AProfile;
    const TDeviceStatus written =
        WriteDeviceByte(hid, static_cast<std::uint8_t>(AProfile), kDeviceActiveProfileAddress);
    ProcessMessage();
    const TDeviceStatus command = SendCommand1(DM->currentIndex());
    // The mouse shows the colour of the profile it switched to.
    DM->Backlog().PreviewEnded();
    // Another mouse beside it follows only through the echo.
    if (SeveralMice())
        FMiceMayDiffer = written != kDeviceSuccess || command != kDeviceSuccess;
    SettleLevel(AProfile, true);
    NotifyMonitor();
}

void TMouseLink::ShowMouseProfile(int AProfile) {
    F.ProfileActions().ShowProfile(AProfile);
}

// ---------------------------------------------------------------------------------------------------
// Live writes

std::optional<TDeviceStatus> TMouseLink::WriteBlock(int AProfile, TMouseBacklog::TBlock ABlock,
                                                    const std::function<bool()>& AStoresHoldIt,
                                                    const std::function<TDeviceStatus()>& AWrite,
                                                    const std::function<void()>& AAfterMark) {
    try {
        DM->Backlog().MarkBeforeLiveWrite(AProfile, ABlock, AStoresHoldIt);
    } catch (const EInOutError& e) {
        reportFailure(e);
        return std::nullopt;
    }
    if (AAfterMark)
        AAfterMark();
    return AWrite();
}

std::optional<TDeviceStatus> TMouseLink::WriteCPITableBlock(int AProfile, const TDeviceCPITable& ATable) {
    return WriteBlock(
        AProfile, TMouseBacklog::kCPITable,
        [&] {
            const auto stored = StoredProfile(AProfile);
            return stored && CPITableOf(*stored) == ATable;
        },
        [&] { return WriteDeviceCPITable(*F.dnHIDData1, ATable, DeviceCPITableAddress(AProfile)); });
}

TDeviceStatus TMouseLink::SendCommand1(int AProfile) {
    Command1Params = {1, static_cast<std::uint8_t>(AProfile)};
    const TDeviceStatus status = SendDeviceCommand1(*F.dnHIDData1, Command1Params);
    // The mouse takes its stored settings: a colour previewed is gone.
    if (status == kDeviceSuccess)
        DM->Backlog().PreviewEnded();
    return status;
}

TMouseLink::TStepEnd TMouseLink::EndLiveWrite(int AProfile, TMouseBacklog::TBlock ABlock,
                                              TDeviceStatus AWritten) {
    ProcessMessageAndSleep100ms();
    const TDeviceStatus command = SendCommand1();
    ProcessMessageAndSleep100ms();
    // Cleared after: only once the whole step reached the mouse.
    const bool taken = AWritten == kDeviceSuccess && command == kDeviceSuccess;
    DM->Backlog().LiveWriteEnded(AProfile, ABlock, taken);
    if (taken) {
        NotifyMonitor();
        return TStepEnd::Taken;
    }
    return MousePresent() ? TStepEnd::Refused : TStepEnd::Away;
}

TMouseLink::TOutcome TMouseLink::WriteLEDConfigLive(const TLEDCONFIG& ALEDConfig, int AIndex) {
    if (!TDM::IsProfileIndexInRange(AIndex))
        return TOutcome::Refused;
    const TBusy busy(*this);
    const TDeviceLEDBlock block = ledBlockOf(ALEDConfig);
    const std::optional<TDeviceStatus> written = WriteBlock(
        AIndex, TMouseBacklog::kLEDBlock,
        [&] {
            const auto stored = StoredProfile(AIndex);
            return stored && ledBlockOf(stored->ConfigInfo.LEDConfig) == block;
        },
        [&] { return WriteDeviceLEDConfig(*F.dnHIDData1, block, DeviceLEDBlockAddress(AIndex)); });
    if (!written)
        return TOutcome::NotWritten;
    switch (EndLiveWrite(AIndex, TMouseBacklog::kLEDBlock, *written)) {
    case TStepEnd::Taken:
        return TOutcome::Taken;
    case TStepEnd::Away:
        return TOutcome::Waiting;
    case TStepEnd::Refused:
        break;
    }
    return TOutcome::Refused;
}

void TMouseLink::WriteCPITableOfProfile(const TMouseProfileInfo& AProfile, int AIndex) {
    if (!TDM::IsProfileIndexInRange(AIndex))
        return;
    const TBusy busy(*this);
    ProcessMessageAndSleep100ms();
    const std::optional<TDeviceStatus> written = WriteCPITableBlock(AIndex, CPITableOf(AProfile));
    ProcessMessage();
    if (!written)
        return;
    const bool taken = *written == kDeviceSuccess;
    DM->Backlog().LiveWriteEnded(AIndex, TMouseBacklog::kCPITable, taken);
    if (taken) {
        // The mouse holds the profile's level (the user's, a reset's or a restore's).
        FLevelWaiting[static_cast<std::size_t>(AIndex)].End();
        DM->Backlog().LevelReachedMouse(AIndex);
        return;
    }
    if (!MousePresent()) {
        // The mouse gets the table when it is back (and every mouse as it comes); the level waits in
        // memory until the stores hold it.
        FLevelWaiting[static_cast<std::size_t>(AIndex)].End();
        DM->Backlog().LevelWaits(AIndex, false);
        return;
    }
    // Refused: the reset's or restore's level stays the user's word on the page, and the profile stays
    // recorded (the mouse kept its own table); the next APPLY sends it, or a new try.
    FLevelWaiting[static_cast<std::size_t>(AIndex)].End();
    Tell(TOutcome::Refused);
}

void TMouseLink::PreviewLED(const TDeviceLEDCommandParams& AParams) {
    const int p = DM->currentIndex();
    const TBusy busy(*this);
    const auto stored = StoredProfile(p);
    // The command carries the LED block's colour, brightness and breathing speed.
    const bool storesHoldIt = stored && [&] {
        const TDeviceLEDBlock block = ledBlockOf(stored->ConfigInfo.LEDConfig);
        return std::equal(block.begin(), block.begin() + 5, AParams.begin());
    }();
    if (!storesHoldIt) {
        // No read of the mouse tells the colour it shows: recorded until a command 1 reaches it.
        try {
            DM->Backlog().MarkPreviewBeforeSend();
        } catch (const EInOutError& e) {
            reportFailure(e);
            return;
        }
    }
    const std::optional<TDeviceStatus> sent =
        WriteBlock(p, TMouseBacklog::kLEDPreview, [storesHoldIt] { return storesHoldIt; },
                   [&] { return SendLEDCommand(*F.dnHIDData1, AParams); });
    if (sent)
        DM->Backlog().LiveWriteEnded(p, TMouseBacklog::kLEDPreview, *sent == kDeviceSuccess);
}

// ---------------------------------------------------------------------------------------------------
// Uploads

void TMouseLink::UploadEnded(bool activeWritten, bool complete) {
    // The mice there have the stores now; one that comes later is owed everything (DeviceArrived).
    if (complete)
        for (TWaitingWrite& wait : FLevelWaiting)
            wait.End();
    // A mouse that came during the upload is still new: its arrival, followed next, finds it so.
    FMiceSeen = FUploadMice;
    if (activeWritten && complete)
        FMiceMayDiffer = false;
    if (activeWritten) {
        FMouseProfile = DM->currentIndex();
        FProfileByteTaken = FMouseProfile;
        FSwitchWaiting.End();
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
    if (FBusy > 0) {
        FArrivalWaiting = true; // followed once the writes under way are done
        return;
    }
    const TBusy busy(*this);
    // A mouse that comes (back) beside another may have missed what was written meanwhile: until an
    // upload brings every mouse to the stores, everything is owed.
    std::vector<std::string> mice = PresentMice();
    const bool newcomer = std::any_of(mice.begin(), mice.end(), [&](const std::string& m) {
        return std::find(FMiceSeen.begin(), FMiceSeen.end(), m) == FMiceSeen.end();
    });
    if (newcomer && mice.size() > 1 && !FMiceSeen.empty()) {
        FMiceMayDiffer = true; // it may be on another profile too
        for (int p = 0; p < kProfileCount; ++p)
            DM->Backlog().SetProfileChanged(p, true);
        DM->Backlog().SetMacroAreaChanged(true);
    }
    FMiceSeen = std::move(mice);
    const bool levels = WriteWaitingLevels();
    if (FSwitchWaiting.OwedTo(FMiceSeen)) {
        // The user switched while every mouse was away: each mouse takes that profile as it comes.
        SendProfile(true);
        CompareWithTheMouse();
        return;
    }
    const std::optional<int> mouse = ReadMouseProfile();
    if (!mouse)
        return;
    const bool moved = FMouseProfile != mouse || *mouse != DM->currentIndex();
    FMouseProfile = mouse;
    FProfileByteTaken = mouse;
    if (*mouse != DM->currentIndex())
        ShowMouseProfile(*mouse);
    for (int p = 0; p < kProfileCount; ++p)
        SettleLevel(p, true);
    CompareWithTheMouse();
    if (moved || levels)
        NotifyMonitor();
}

// ---------------------------------------------------------------------------------------------------
// Pumping

void TMouseLink::ProcessMessage() {
    QCoreApplication::processEvents();
}

void TMouseLink::Pause() {
    if (FSleeper)
        FSleeper(kPause);
    else
        std::this_thread::sleep_for(kPause);
}

void TMouseLink::ProcessMessageAndSleep100ms() {
    ProcessMessage();
    Pause();
}

// ---------------------------------------------------------------------------------------------------
// Messages

void TMouseLink::Tell(TOutcome outcome) {
    if ((outcome != TOutcome::Waiting && outcome != TOutcome::Refused) || FMessageQueued)
        return;
    FMessageQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this, outcome] {
            FMessageQueued = false;
            if (outcome == TOutcome::Waiting)
                ShowMouseMissing(*F.dnHIDData1);
            else
                ShowDialog(TranslateText(QStringLiteral("WARNING")),
                           TranslateText(QString::fromLatin1(kWriteRefusedText)));
        },
        Qt::QueuedConnection);
}

} // namespace kv
