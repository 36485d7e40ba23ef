// The mouse link's DPI levels: whose word a profile's level is after a switch, a level chosen on the
// page or on the mouse, and the levels that wait for mice that were away (cfg/MouseLink.h).
#include "cfg/MouseLink.h"

#include "cfg/DpiTab.h"
#include "cfg/KVApplication.h"
#include "cfg/MainWindow.h"
#include "core/device/HidTransport.h"
#include "core/settings/DataModule.h"

#include <algorithm>

namespace kv {

bool TMouseLink::TWaitingWrite::OwedTo(const std::vector<std::string>& mice) const {
    return waiting && std::any_of(mice.begin(), mice.end(), [this](const std::string& m) {
               return std::find(reached.begin(), reached.end(), m) == reached.end();
           });
}

void TMouseLink::TWaitingWrite::Reached(const std::vector<std::string>& mice) {
    for (const std::string& m : mice)
        if (std::find(reached.begin(), reached.end(), m) == reached.end())
            reached.push_back(m);
}

bool TMouseLink::LevelWaiting(int AProfile) const {
    if (!TDM::IsProfileIndexInRange(AProfile))
        return false;
    return DM->Backlog().IsLevelWaiting(AProfile) || FLevelWaiting[static_cast<std::size_t>(AProfile)].waiting;
}

bool TMouseLink::LevelOwedToAMouseHere(int AProfile) {
    if (!LevelWaiting(AProfile))
        return false;
    TWaitingWrite& wait = FLevelWaiting[static_cast<std::size_t>(AProfile)];
    // A wait the backlog keeps begins here: every mouse gets it.
    if (DM->Backlog().IsLevelWaiting(AProfile) && !wait.waiting)
        wait.Begin();
    return wait.OwedTo(PresentMice());
}

bool TMouseLink::TakesTheMouseLevel(int AProfile) const {
    return TDM::IsProfileIndexInRange(AProfile) && !DM->Backlog().IsLevelUsers(AProfile);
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

void TMouseLink::SettleLevel(int AProfile, bool AWriteNow) {
    const std::optional<TMouseLevel> mouse = ReadMouseLevel(AProfile);
    if (!mouse) {
        // The mouse did not tell: what it holds of the profile is the next upload's to settle.
        DM->Backlog().SetProfileChanged(AProfile, true);
        return;
    }
    const auto held = HeldProfile(AProfile);
    const int level = held->ConfigInfo.CurrentCPIIndex;
    if (TakesTheMouseLevel(AProfile)) {
        // Another profile's level is the mouse's only where its table is not blank (a profile the
        // mouse never got); the shown profile's is, as a new mouse answers it.
        const bool real = mouse->on || AProfile == DM->currentIndex();
        if (real && held->ConfigInfo.isEnabledLevel(mouse->level)) {
            if (mouse->level != level)
                KeepLevel(AProfile, mouse->level);
            return;
        }
        // The mouse is on a level the profile has off: it holds another table than the stores (marked
        // until an upload); or its table is blank (a profile it never got, which the next upload
        // brings).
        if (mouse->level != level && mouse->on)
            DM->Backlog().SetProfileChanged(AProfile, true);
        return;
    }
    // The level is the user's word.
    if (mouse->level == level)
        return;
    if (LevelOwedToAMouseHere(AProfile)) {
        // Chosen while every mouse was away: each mouse gets it as it comes.
        if (AWriteNow)
            WriteWaitingLevel(AProfile);
        return;
    }
    // The next upload sends it; a mouse on another level than the stores is marked until then.
    const auto stored = StoredProfile(AProfile);
    if (!stored || stored->ConfigInfo.CurrentCPIIndex != mouse->level)
        DM->Backlog().SetProfileChanged(AProfile, true);
}

bool TMouseLink::ChooseLevel(int ALevel) {
    const TBusy busy(*this);
    const int p = DM->currentIndex();
    const TMOUSECONFIGINFO& config = DM->FCurrentProfileInfo.ConfigInfo;
    if (!config.isEnabledLevel(ALevel)) {
        F.DpiTab().RestyleDPILevels(); // the level that is current stays chosen
        return false;
    }
    const int previous = config.CurrentCPIIndex;
    auto chosen = std::make_unique<TMouseProfileInfo>(DM->FCurrentProfileInfo);
    chosen->ConfigInfo.CurrentCPIIndex = ALevel;
    const TDeviceCPITable table = CPITableOf(*chosen);
    chosen.reset();
    // Marked first, then the level is the profile's before anything is written: a switch handled
    // while the write pumps the event loop leaves it where it was chosen.
    const std::optional<TDeviceStatus> written = WriteBlock(
        p, TMouseBacklog::kCPITable,
        [&] {
            auto stored = StoredProfile(p);
            if (!stored)
                return false;
            stored->ConfigInfo.CurrentCPIIndex = ALevel;
            return CPITableOf(*stored) == table;
        },
        [&] { return WriteDeviceCPITable(*F.dnHIDData1, table, DeviceCPITableAddress(p)); },
        [&] {
            DM->Backlog().MarkLevelEdited(p);
            KeepLevel(p, ALevel);
        });
    if (!written) {
        F.DpiTab().RestyleDPILevels();
        return false;
    }
    const TStepEnd end = EndLiveWrite(p, TMouseBacklog::kCPITable, *written);
    // A new choice: what waited before it is over.
    FLevelWaiting[static_cast<std::size_t>(p)].End();
    if (end == TStepEnd::Taken) {
        DM->Backlog().LevelReachedMouse(p);
        return true;
    }
    if (end == TStepEnd::Away) {
        // The mouse gets the level when it is back, and so does every other mouse as it comes.
        DM->Backlog().LevelWaits(p, true);
        Tell(TOutcome::Waiting);
        return true;
    }
    // Refused: the page takes the level the mouse reports, so that a click on the chosen one is a new
    // try. A mouse that cannot be read holds what the last write it took put there.
    const std::optional<TMouseLevel> mouse = ReadMouseLevelAgain(p);
    const bool holdsChoice = mouse ? mouse->level == ALevel : *written == kDeviceSuccess;
    if (holdsChoice) {
        // The mouse has the level; the profile stays marked (the step did not end well).
        DM->Backlog().LevelReachedMouse(p);
        NotifyMonitor();
        // Another mouse refused it.
        if (SeveralMice())
            Tell(TOutcome::Refused);
        return true;
    }
    const auto now = HeldProfile(p);
    if (mouse && now->ConfigInfo.isEnabledLevel(mouse->level)) {
        KeepLevel(p, mouse->level);
        DM->Backlog().LevelReachedMouse(p);
    } else {
        KeepLevel(p, previous);
    }
    Tell(TOutcome::Refused);
    return true;
}

void TMouseLink::MouseLevelChanged(int ALevel) {
    if (ALevel < 0 || ALevel >= kCPILevelCount)
        return;
    // The level belongs to the profile the mouse is on; one the window has not heard of yet is read.
    // Mice that may be on different profiles do not tell which one's button was pressed.
    if (!FMouseProfile && !FMiceMayDiffer)
        FMouseProfile = FProfileByteTaken = ReadMouseProfile();
    if (!FMouseProfile || FMiceMayDiffer) {
        // Some profile of the mouse is on another level now, and nobody can tell which.
        for (int p = 0; p < kProfileCount; ++p)
            DM->Backlog().SetProfileChanged(p, true);
        return;
    }
    const int p = *FMouseProfile;
    // It counts only when that profile, as the window holds it (the page's edits included), has it
    // switched on.
    if (!HeldProfile(p)->ConfigInfo.isEnabledLevel(ALevel)) {
        // Not the profile's (a level switched off on the page): the mouse is on a level the stores do
        // not say, until the next upload.
        DM->Backlog().SetProfileChanged(p, true);
        return;
    }
    // The profile's level from now on: switching away and back, or a restart, shows it. The user's
    // newer word replaces a level the page or a wait held, and the mouse's DPI table holds the
    // stored level again.
    KeepLevel(p, ALevel);
    FLevelWaiting[static_cast<std::size_t>(p)].End();
    DM->Backlog().LevelReachedMouse(p);
    DM->Backlog().LiveWriteEnded(p, TMouseBacklog::kCPITable, true);
    // Another mouse beside the one whose button was pressed takes the level too.
    if (SeveralMice()) {
        const TBusy busy(*this);
        WriteHeldCPITable(p);
    }
}

void TMouseLink::MouseLevelRead() {
    // What the monitor did not hear while it was away: the window looks at the mouse as when it
    // arrives.
    DeviceArrived();
}

bool TMouseLink::WriteWaitingLevel(int AProfile) {
    if (!LevelOwedToAMouseHere(AProfile))
        return false;
    const std::vector<std::string> mice = PresentMice();
    if (!WriteHeldCPITable(AProfile))
        return false;
    // The level keeps waiting for this run: a second mouse that arrives gets it too.
    FLevelWaiting[static_cast<std::size_t>(AProfile)].Reached(mice);
    DM->Backlog().LevelWaitReachedAMouse(AProfile);
    return true;
}

bool TMouseLink::WriteHeldCPITable(int AProfile) {
    const std::optional<TDeviceStatus> written =
        WriteCPITableBlock(AProfile, CPITableOf(*HeldProfile(AProfile)));
    return written && EndLiveWrite(AProfile, TMouseBacklog::kCPITable, *written) == TStepEnd::Taken;
}

bool TMouseLink::WriteWaitingLevels() {
    bool wrote = false;
    for (int p = 0; p < kProfileCount; ++p)
        wrote = WriteWaitingLevel(p) || wrote;
    return wrote;
}

} // namespace kv
