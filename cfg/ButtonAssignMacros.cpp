// The macro buttons of TButtonAssign: a macro chosen from the menu or the macro manager, the limit of
// macros one profile assigns, and the re-link of every profile's macro buttons to the database.
#include "cfg/ButtonAssign.h"

#include "cfg/KVApplication.h"
#include "cfg/MainWindow.h"
#include "cfg/MessageDialog.h"
#include "cfg/SkinDialog.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/DataModule.h"
#include "core/settings/FunctionTables.h"
#include "core/settings/RecordStore.h"

#include <cstring>
#include <memory>
#include <set>

namespace kv {

namespace {

// How a button that found no slot is named to the user: its profile and its macro.
QString unslottedButton(const TUnslottedButton& AButton) {
    return TranslateText(QStringLiteral("PROFILE%1").arg(AButton.Profile + 1)) + QStringLiteral(" <") +
           AButton.MacroName + QStringLiteral(">");
}

// Distinct macros the button records assign.
int assignedMacroCount(const TBUTTONFUNCINFO (&ARecords)[kButtonFuncInfoCount]) {
    std::set<int> macros;
    for (const TBUTTONFUNCINFO& r : ARecords)
        if (r.FunctionGroup == kFunctionGroupMacro)
            macros.insert(r.MacroKeyInfo.nMacroIndex);
    return static_cast<int>(macros.size());
}

// The button records of one profile in memory, for a macro button's edit: the working copy while the
// window shows that profile, else a copy of its store. Keep() puts the edit back as every edit goes:
// into the store, the profile marked for upload (saved with the next APPLY or at the close question;
// the save marks the macro area too, as the macro buttons changed).
class TProfileButtons {
public:
    explicit TProfileButtons(int AProfile) : FProfile(AProfile) {
        if (AProfile == DM->FProfileIndex)
            return;
        FCopy = std::make_unique<TMouseProfileInfo>();
        DM->ReadProfileInfo(*FCopy, AProfile);
    }
    TBUTTONFUNCINFO (&Records())[kButtonFuncInfoCount] {
        return (FCopy ? *FCopy : DM->FCurrentProfileInfo).ConfigInfo.ButtonFuncInfo;
    }
    void Keep() {
        if (FCopy)
            DM->SaveBackToProfileInfo(*FCopy, FProfile);
        else
            DM->SaveBackToCurrentProfileInfo();
        DM->Backlog().MarkEdited(FProfile);
    }

private:
    int FProfile;
    std::unique_ptr<TMouseProfileInfo> FCopy; // null: the working copy
};

} // namespace

int TButtonAssign::GetAssignedMacroCount() const {
    return assignedMacroCount(DM->FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo);
}

// ---------------------------------------------------------------------------------------------------
// A macro chosen

bool TButtonAssign::CheckAssignedMacroCount(TBUTTONFUNCINFO (&ARecords)[kButtonFuncInfoCount],
                                            int AButtonIndex, const TBUTTONFUNCINFO& APrevious,
                                            const std::function<void()>& before) {
    if (assignedMacroCount(ARecords) <= kMaxAssignedMacros)
        return true;
    ARecords[AButtonIndex] = APrevious;
    if (before)
        before();
    ShowDialog(TranslateText(QStringLiteral("WARNING!")),
               TranslateText(QStringLiteral("YOU CAN ASSIGN MACROS TO BUTTONS SHALL NOT EXCEED 5 .")));
    return false;
}

void TButtonAssign::AssignMacroFromList(int AButtonIndex, TBUTTONFUNCINFO& R,
                                        const TSelectedMenuItemInfo& AItem) {
    if (!F.FMacroSetClass)
        return;
    const int k = AItem.AMenuItemId % 100 - 2;
    TMACROKEYINFO macro;
    if (!F.FMacroSetClass->CurrentMacroClass().GetMacroKeyItem(k, macro))
        return; // no such macro in the list the menu showed
    F.FCurrentMacro = k;
    R.setMacroSetName(AItem.MacroSetName);
    R.setMacroName(AItem.MacroName);
    R.MacroKeyInfo = macro;
    R.MacroKeyInfo.nMacroIndex = static_cast<std::uint16_t>(k);
    R.FunctionGroup = kFunctionGroupMacro;
    R.FunctionIndex = static_cast<std::uint16_t>(GetRowOfFunctionCode(kCodeMacro));
    R.FunctionCode = AItem.AMenuItemId;
    R.FunctionType = ButtonFunctionTable[kMacroFunctionRow].FunctionType;

    const TBUTTONFUNCINFO previous = Record(AButtonIndex);
    Record(AButtonIndex) = R;
    if (!CheckAssignedMacroCount(DM->FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo, AButtonIndex, previous))
        return;
    DM->SaveBackToCurrentProfileInfo();
    // A macro of another set may have to give up this slot: every profile follows, in memory (the
    // choice itself is an edit not saved yet), and every caption names the slot its button plays.
    const TRelinked relinked = RelinkEveryProfile({}, TRelinkCopies::InMemory, TMacroAreaMark::Leave);
    RefreshButtonCaptions();
    TellUnslotted(relinked.Unslotted, false);
}

void TButtonAssign::AssignMacroFromManager(int AButtonIndex, TBUTTONFUNCINFO& R, std::int32_t ACode) {
    if (!F.FMacroSetClass)
        return;
    TdnMacroSetClass& db = *F.FMacroSetClass;
    F.FCurrentMacro = R.MacroKeyInfo.nMacroIndex;
    const QString setName = db.CurrentMacroSetName();
    QString macroName = R.MacroKeyInfo.macroName();
    const TProfileSettingGroup& group = DM->FProfileSettingGroup;
    F.FMacroPath = group.ProfileSettingList[DM->currentIndex()].macroFolder();

    bool needUpdate = false;
    // The button is one of the profile shown now. The mouse may switch the window to another profile
    // while the manager is open: the choice still goes to this profile's button.
    const int profile = DM->currentIndex();
    int result = mrCancel;
    {
        // Cleared however the call ends.
        struct OpenWhile {
            bool& open;
            explicit OpenWhile(bool& flag) : open(flag) { open = true; }
            ~OpenWhile() { open = false; }
            OpenWhile(const OpenWhile&) = delete;
            OpenWhile& operator=(const OpenWhile&) = delete;
        } managerOpen(FMacroManagerOpen);
        result = FMacroManagerCall(db, macroName, needUpdate);
    }
    if (result != mrOk) {
        // Closed without OK: this button keeps its function. The macro buttons of every profile follow
        // what the manager left in the database all the same.
        RelinkEveryProfileAndStoredCopies();
        return;
    }
    F.FCurrentMacro = db.CurrentMacroClass().IndexOfMacroName(macroName);

    TProfileButtons buttons(profile);
    TBUTTONFUNCINFO& record = buttons.Records()[AButtonIndex];
    const TBUTTONFUNCINFO previous = record;
    const std::int32_t code = (ACode / 100) * 100 + F.FCurrentMacro + 2;
    if (F.FCurrentMacro < 0) {
        record = TMacroButtonRelink::EmptyDisabledRecord(previous);
        buttons.Keep();
        RelinkEveryProfileAndStoredCopies();
        return;
    }

    TMACROKEYINFO macro;
    if (!db.CurrentMacroClass().GetMacroKeyItem(F.FCurrentMacro, macro))
        return;
    R.FunctionCode = code;
    R.FunctionIndex = kMacroFunctionRow;
    R.FunctionGroup = kFunctionGroupMacro;
    R.setMacroSetName(TdnMacroSetClass::StoredMacroSetName(setName));
    R.setMacroName(macroName);
    R.MacroKeyInfo = macro;
    R.MacroKeyInfo.nMacroIndex = static_cast<std::uint16_t>(F.FCurrentMacro);
    R.FunctionType = ButtonFunctionTable[kMacroFunctionRow].FunctionType;
    record = R;
    // Refused or not, the manager's edits stay in the database (its file is written): every profile
    // follows them before anything is asked.
    if (!CheckAssignedMacroCount(buttons.Records(), AButtonIndex, previous,
                                 [this] { RelinkEveryProfileAndStoredCopies(); }))
        return;

    buttons.Keep();
    // The choice is an edit of its profile; the manager's edits of the database are followed by every
    // profile, in memory and in the kept copies.
    RelinkEveryProfileAndStoredCopies();
}

// ---------------------------------------------------------------------------------------------------
// Macro re-link

TButtonAssign::TRelinked TButtonAssign::RelinkEveryProfile(const TButtonsEdit& AFirst, TRelinkCopies ACopies,
                                                           TMacroAreaMark AMark) {
    TRelinked relinked;
    if (DM == nullptr || !F.FMacroSetClass || FMacroManagerOpen)
        return relinked;
    const TMacroButtonRelink relink(*DM, *F.FMacroSetClass);
    TProfileCopies memory = relink.ProfilesInMemory();
    const TRelinkOutcome inMemory = relink.RelinkCopies(memory, AFirst);
    if (relink.KeepInMemory(memory, inMemory))
        SettingsChanged = true;
    relinked.WorkingProfileChanged = inMemory.Changed[static_cast<std::size_t>(DM->currentIndex())];
    for (const TUnslottedButton& button : inMemory.Unslotted)
        relinked.Unslotted << unslottedButton(button);
    bool areaChanged = inMemory.AreaChanged;

    if (ACopies == TRelinkCopies::InMemoryAndStored) {
        // The stored copies may lack edits of the memory: they follow by a plan of their own. What the
        // mouse owes is measured on them; a slot only an edit not saved yet plays is owed once that
        // edit is saved (every save of a profile marks it when its macro buttons changed,
        // TDM::MarkMacroAreaBeforeSave; a close without saving gives both up).
        TProfileCopies stored = relink.StoredProfiles();
        const TRelinkOutcome kept = relink.RelinkCopies(stored, AFirst);
        areaChanged = kept.AreaChanged;
        for (const TUnslottedButton& unslotted : kept.Unslotted)
            if (const QString button = unslottedButton(unslotted); !relinked.Unslotted.contains(button))
                relinked.Unslotted << button;
        try {
            relink.KeepInStoredCopies(stored, kept);
        } catch (const EInOutError& e) {
            TKVApplication::HandleException(e.message());
        }
    }
    if (AMark == TMacroAreaMark::Mark && areaChanged) {
        // The mouse's slots hold what the buttons played before.
        DM->Backlog().SetMacroAreaChanged(true);
        SettingsChanged = true;
    }
    return relinked;
}

void TButtonAssign::RelinkEveryProfileAndStoredCopies() {
    const TRelinked relinked = RelinkEveryProfile({}, TRelinkCopies::InMemoryAndStored, TMacroAreaMark::Mark);
    RefreshButtonCaptions(); // with the macro entry of the menu
    TellUnslotted(relinked.Unslotted, false);
}

void TButtonAssign::RelinkEveryProfileAndStoredCopiesAtStart() {
    if (DM == nullptr || !F.FMacroSetClass)
        return;
    // A button of a set the opening made anew is disabled: its macros are new, empty ones.
    const QString made = F.FMacroSetClass->ReplacedAtOpen() ? F.FMacroSetClass->SetMadeAtOpen() : QString();
    TButtonsEdit disableMade;
    if (!made.isEmpty())
        disableMade = [&made](TBUTTONFUNCINFO(&records)[kButtonFuncInfoCount]) {
            bool changed = false;
            for (TBUTTONFUNCINFO& r : records) {
                if (r.FunctionGroup == kFunctionGroupMacro && SameMacroSetName(r.macroSetName(), made)) {
                    r = TMacroButtonRelink::EmptyDisabledRecord(r);
                    changed = true;
                }
            }
            return changed;
        };
    const TRelinked relinked =
        RelinkEveryProfile(disableMade, TRelinkCopies::InMemoryAndStored, TMacroAreaMark::Mark);
    RefreshButtonCaptions();
    TellUnslotted(relinked.Unslotted, true);
}

void TButtonAssign::RelinkEveryProfileInMemory() {
    const TRelinked relinked = RelinkEveryProfile({}, TRelinkCopies::InMemory, TMacroAreaMark::Mark);
    if (relinked.WorkingProfileChanged)
        RefreshButtonCaptions();
    TellUnslotted(relinked.Unslotted, false);
}

void TButtonAssign::TellUnslotted(const QStringList& AButtons, bool ALater) {
    if (AButtons.isEmpty())
        return;
    const auto tell = [AButtons] {
        ShowDialog(
            TranslateText(QStringLiteral("WARNING")),
            TranslateText(QString::fromLatin1(kNoMacroSlotText)).arg(AButtons.join(QStringLiteral(", "))));
    };
    if (ALater)
        QMetaObject::invokeMethod(this, tell, Qt::QueuedConnection);
    else
        tell();
}

void TButtonAssign::GetDeviceMacroKeyInfoList(TMACROKEYINFOLIST& AMacroKeyInfoList) const {
    AMacroKeyInfoList.nMacroInfoCount = 0;
    if (DM == nullptr || !F.FMacroSetClass)
        return;
    TMacroButtonRelink(*DM, *F.FMacroSetClass).SlotPlanInMemory().GetMacroKeyInfoList(AMacroKeyInfoList);
}

void TButtonAssign::RelinkMacroButtons() {
    if (DM == nullptr || !F.FMacroSetClass || FMacroManagerOpen)
        return;
    const TMacroButtonRelink relink(*DM, *F.FMacroSetClass);
    TProfileCopies memory = relink.ProfilesInMemory();
    const TRelinkOutcome outcome = relink.RelinkCopies(memory);
    const int p = DM->currentIndex();
    if (outcome.Changed[static_cast<std::size_t>(p)])
        std::memcpy(static_cast<void*>(DM->FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo),
                    memory.Profiles[static_cast<std::size_t>(p)]->ConfigInfo.ButtonFuncInfo,
                    sizeof(DM->FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo));
}

} // namespace kv
