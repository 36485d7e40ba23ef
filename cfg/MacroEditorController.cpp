/*
 * Carries out the macro manager's changes on the current set's macro list (Macros) and on the
 * action editor of its current macro (Editor). Nearly every changing method ends with SaveBack, so
 * the set holds what the list shows. Editor yields null unless the editor belongs to the list's
 * current index, and the action-level methods do nothing without it. BuildRecordedMacro turns hook
 * entries into actions without touching any state, and StoreRecording places the result by
 * replacing or inserting. Recording, mouse inserts and edit tools then run CheckAndRemoveErrors
 * before the list is copied back.
 */
#include "cfg/MacroEditorController.h"

#include "core/KeyTables.h"
#include "core/macro/MacroClasses.h"
#include "skin/lang/TranslateEngine.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kv {

namespace {

// A number box's value cut to a whole number and brought into min..max (NaN gives min).
int wholeValue(double value, int min, int max) {
    // A comparison of a value with itself is false only for NaN, so NaN returns min.
    if (!(value == value))
        return min;
    // The cut goes toward zero: 12.9 with 1..65535 gives 12, and -3.5 with min 0 gives -3, which
    // the next test raises to 0.
    const double cut = std::trunc(value);
    if (cut < min)
        return min;
    if (cut > max)
        return max;
    return static_cast<int>(cut);
}

TMACROKEY makeAction(std::uint16_t type, std::uint16_t state, std::uint16_t value) {
    // Value-initialised, so every field the three setters leave alone is zero.
    TMACROKEY action{};
    action.nKeyType = type;
    action.nKeyState = state;
    action.setValueWord(value);
    return action;
}

} // namespace

TMacroEditorController::TMacroEditorController(TdnMacroSetClass& AMacroSet) : FMacroSet(AMacroSet) {}

TdnMacroClass& TMacroEditorController::Macros() {
    return FMacroSet.CurrentMacroClass();
}

const TdnMacroClass& TMacroEditorController::Macros() const {
    return FMacroSet.CurrentMacroClass();
}

TdnActionsClass* TMacroEditorController::Editor() const {
    const TdnMacroClass& macros = Macros();
    const int index = macros.MacroListIndex();
    // The list index is checked first, so a list with no current macro never reaches the editor.
    if (index < 0 || index >= macros.MacroListCount())
        return nullptr;
    TdnActionsClass* editor = macros.CurrentMacroAction();
    // An editor left over from a delete or a move edits nothing the window shows.
    if (editor == nullptr || editor->MacroIndex() != index)
        return nullptr;
    return editor;
}

bool TMacroEditorController::HasCurrentMacro() const {
    return Editor() != nullptr;
}

std::optional<TMACROKEYINFO> TMacroEditorController::CurrentMacro() const {
    TMACROKEYINFO record{};
    if (!Macros().GetCurrentMacroKeyItem(record))
        return std::nullopt;
    return record;
}

void TMacroEditorController::SaveBack() {
    FMacroSet.SaveBackCurrentMacroClassDataToCurrentMacroList();
}

// ---------------------------------------------------------------------------------------------------
// Macros

TNewMacroOutcome TMacroEditorController::AddMacro(const QString& AName, int& AIndex) {
    // AIndex stays -1 for an empty name and also when CreateNewMacro fails.
    AIndex = -1;
    TNewMacroOutcome outcome = TNewMacroOutcome::Nothing;
    // The lookup and the creation both use the stored form of the name, so a match is made against
    // what the list actually holds.
    const QString stored = TdnMacroClass::StoredMacroName(AName);
    if (!stored.isEmpty()) {
        const int existing = Macros().IndexOfMacroName(stored);
        if (existing >= 0) {
            AIndex = existing;
            outcome = TNewMacroOutcome::Selected;
        } else if (Macros().CreateNewMacro(stored)) {
            AIndex = Macros().MacroListIndex();
            outcome = TNewMacroOutcome::Created;
        }
    }
    // Runs for every outcome, including Nothing and Selected.
    SaveBack();
    return outcome;
}

void TMacroEditorController::DeleteMacro(const QString& AName) {
    FMacroSet.DeleteMacro(AName);
    SaveBack();
}

bool TMacroEditorController::RenameMacro(int AIndex, const QString& AName) {
    const QString stored = TdnMacroClass::StoredMacroName(AName);
    if (stored.isEmpty() || AIndex < 0 || AIndex >= Macros().MacroListCount())
        return false;
    const int existing = Macros().IndexOfMacroName(stored);
    // A macro may keep its own name: a match at AIndex itself is not a clash.
    if (existing >= 0 && existing != AIndex)
        return false;
    Macros().ReNameMacro(stored, AIndex);
    SaveBack();
    return true;
}

void TMacroEditorController::MoveMacroUp(int AIndex) {
    Macros().MoveUpMacro(AIndex);
    SaveBack();
}

void TMacroEditorController::MoveMacroDown(int AIndex) {
    Macros().MoveDownMacro(AIndex);
    SaveBack();
}

// ---------------------------------------------------------------------------------------------------
// Options. Storing an option rebuilds the macro's action editor; the current action stays current.

void TMacroEditorController::StoreLoopSettings(bool ALoopRun, bool AMacroLoop, double ALoopValue) {
    const int index = Macros().MacroListIndex();
    if (index < 0)
        return;
    const TdnActionsClass* before = Editor();
    // The editor may be rebuilt by the option change, so its current action is read before the
    // change and set on the new editor afterwards (-1 if there was none).
    const int action = before ? before->ActionIndex() : -1;
    // No loop gives 0. Otherwise the box value is brought into 0..255, so 300 gives 255.
    const int count = AMacroLoop ? wholeValue(ALoopValue, 0, kMaxLoopCount) : 0;
    Macros().SetMacroLoopValue(index, ALoopRun ? 1 : 0, count);
    if (TdnActionsClass* editor = Editor())
        editor->setActionIndex(action);
    SaveBack();
}

void TMacroEditorController::StoreAutoDelaySetting(bool AAutoDelay) {
    const int index = Macros().MacroListIndex();
    if (index < 0)
        return;
    const TdnActionsClass* before = Editor();
    const int action = before ? before->ActionIndex() : -1;
    Macros().SetMacroAutoDelay(index, AAutoDelay ? 1 : 0);
    if (TdnActionsClass* editor = Editor())
        editor->setActionIndex(action);
    SaveBack();
}

// ---------------------------------------------------------------------------------------------------
// Recording

bool TMacroEditorController::AcceptsRecordedKey(int AKey, int AExtended) {
    return IsKeyboardPageKey(AKey, AExtended);
}

std::optional<std::uint32_t> TMacroEditorController::LiveDelay(std::uint32_t ATotalTime,
                                                               const TMacroRecordOptions& AOptions,
                                                               int ARowCount) {
    // Both the total time and the row count must qualify. A zero time without CustomDelay gives no
    // row, 12000 ms gives none (limit 10000), and no rows gives none. CustomDelay lets a zero time
    // through.
    const bool wanted = (ATotalTime > 0 || AOptions.CustomDelay) && ATotalTime < kLiveDelayLimit &&
                        ARowCount >= 1 && AOptions.AutoDelay;
    if (!wanted)
        return std::nullopt;
    if (AOptions.CustomDelay)
        return static_cast<std::uint32_t>(wholeValue(AOptions.CustomDelayMs, kMinDelay, kMaxDelay));
    return ATotalTime;
}

TMACROKEYINFO TMacroEditorController::BuildRecordedMacro(const TMACROKEYINFO& ACurrent,
                                                         const std::vector<TMACROKEYHOOK>& AEntries,
                                                         const TMacroRecordOptions& AOptions) {
    TMACROKEYINFO R = ACurrent;
    R.nLoopCount =
        static_cast<std::uint16_t>(AOptions.MacroLoop ? wholeValue(AOptions.LoopValue, 0, kMaxLoopCount) : 0);

    int taken = 0;
    // The last key entry taken: state, extended flag and key, compared as a whole so that a press
    // and a release of two different keys never pass for a repeat of one another.
    std::optional<std::tuple<int, int, int>> lastKey;
    for (const TMACROKEYHOOK& entry : AEntries) {
        // Entries past the 59th stored action are dropped, delays included.
        if (taken >= kMaxMacroActions)
            break;
        // Type 1 is a key entry and type 0 a delay. Entries of any other type are skipped.
        if (entry.nKeyType == 1) {
            if (!AcceptsRecordedKey(entry.nKeyValue, entry.nKeyValueExtended))
                continue;
            const auto key =
                std::make_tuple(int(entry.nKeyState), int(entry.nKeyValueExtended), int(entry.nKeyValue));
            // lastKey survives delay entries, so press A, delay, press A keeps the delay but drops
            // the second press.
            if (lastKey && *lastKey == key)
                continue;
            TMACROKEY action{};
            action.nKeyType = kMacroActionKey;
            action.nKeyState = entry.nKeyState;
            // Only the low byte of the key and of the extended flag is kept.
            action.setKey(static_cast<std::uint8_t>(entry.nKeyValue & 0xFF),
                          static_cast<std::uint8_t>(entry.nKeyValueExtended & 0xFF));
            R.MacroList[taken++] = action;
            lastKey = key;
        } else if (entry.nKeyType == 0) {
            if (!AOptions.AutoDelay)
                continue;
            // A zero time recorded between two entries becomes 1, so no delay action holds 0.
            int delay = AOptions.CustomDelay ? wholeValue(AOptions.CustomDelayMs, kMinDelay, kMaxDelay)
                                             : static_cast<int>(entry.nKeyValue);
            if (delay == 0)
                delay = 1;
            R.MacroList[taken++] =
                makeAction(kMacroActionDelay, entry.nKeyState, static_cast<std::uint16_t>(delay));
        }
    }
    R.MacroListCount = taken;
    // The macro's auto-delay flag follows the option, not ACurrent.
    R.nAutoAddDelay = AOptions.AutoDelay ? 1 : 0;
    return R;
}

void TMacroEditorController::StoreRecording(const std::vector<TMACROKEYHOOK>& AEntries,
                                            const TMacroRecordOptions& AOptions, TMacroRecordMode AMode) {
    TdnActionsClass* editor = Editor();
    const std::optional<TMACROKEYINFO> current = CurrentMacro();
    if (editor == nullptr || !current)
        return;
    const TMACROKEYINFO R = BuildRecordedMacro(*current, AEntries, AOptions);
    if (AMode == TMacroRecordMode::Replace) {
        editor->SetMacroKeyInfo(R);
    } else {
        // An empty macro inserts at 0. Otherwise the actions go behind the current action.
        const int position = editor->IsEmpty() ? 0 : editor->ActionIndex();
        // Only as many as keep the macro within a macro slot of the mouse.
        TMACROKEYINFO part = R;
        // With 50 actions in the editor and 20 recorded, 9 are inserted. With 60 in the editor the
        // clamp gives 0, so nothing is inserted.
        part.MacroListCount = std::clamp(kMaxMacroActions - editor->GetCount(), 0, R.macroListCount());
        Macros().InsertMacroAfter(part, position);
    }
    // Runs before SaveBack so the removed presses never reach the set.
    CheckAndRemoveErrors();
    SaveBack();
}

// ---------------------------------------------------------------------------------------------------
// Editing

bool TMacroEditorController::ApplyEditTool(TActionEditTool ATool) {
    TdnActionsClass* editor = Editor();
    if (editor == nullptr)
        return false;
    const int P = editor->ActionIndex();
    switch (ATool) {
    case TActionEditTool::Delete:
        editor->DeleteAction(P);
        break;
    case TActionEditTool::MoveUp:
        editor->MoveUpAction(P);
        break;
    case TActionEditTool::MoveDown:
        editor->MoveDownAction(P);
        break;
    case TActionEditTool::Copy:
        editor->CopyAction(P);
        break;
    case TActionEditTool::Cut:
        editor->CutAction(P);
        break;
    case TActionEditTool::Paste:
        editor->PasteAction(P);
        break;
    }
    // The tool's result enters the set before the check runs.
    SaveBack();
    CheckAndRemoveErrors();
    // What the check removed goes into the set as well, so that a save writes what the list shows.
    SaveBack();
    return true;
}

bool TMacroEditorController::InsertMouseAction(int AButton, bool AAutoDelay) {
    TdnActionsClass* editor = Editor();
    if (editor == nullptr)
        return false;
    // Only the low byte of the button value is stored.
    const auto button = static_cast<std::uint16_t>(AButton & 0xFF);
    std::vector<TMACROKEY> actions;
    // Press uses state 1 and release uses state 0. The optional delay between them has state 0 and
    // 10 ms.
    actions.push_back(makeAction(kMacroActionMouseButton, 1, button));
    if (AAutoDelay)
        actions.push_back(makeAction(kMacroActionDelay, 0, kMouseActionDelay));
    actions.push_back(makeAction(kMacroActionMouseButton, 0, button));
    // The whole group is checked up front. 57 actions plus press, delay and release (60) are
    // refused, while 57 plus press and release (59) fit.
    if (editor->GetCount() + static_cast<int>(actions.size()) > kMaxMacroActions)
        return false;
    // P rises after each insert, so the actions land in order (press, delay, release) behind the
    // starting position.
    int P = editor->IsEmpty() || editor->ActionIndex() < 0 ? 0 : editor->ActionIndex();
    for (const TMACROKEY& action : actions)
        editor->InsertActionAfter(action, P++);
    CheckAndRemoveErrors();
    SaveBack();
    return true;
}

int TMacroEditorController::CommitDelay(int ARow, double AValue) {
    TdnActionsClass* editor = Editor();
    if (editor == nullptr || ARow < 0 || ARow >= editor->GetCount())
        return 0;
    editor->SetDelayValue(ARow, wholeValue(AValue, kMinDelay, kMaxDelay));
    SaveBack();
    // Reads the value back from the editor, so the caller sees what was actually stored.
    return editor->GetDelayValue(ARow);
}

int TMacroEditorController::CheckAndRemoveErrors() {
    TdnActionsClass* editor = Editor();
    if (editor == nullptr)
        return 0;
    // Counted before the removal, so the count reflects the macro as it was.
    const int errors = editor->CheckErrors();
    editor->RemoveErrors();
    return errors;
}

// ---------------------------------------------------------------------------------------------------
// Rows

std::optional<TActionRow> TMacroEditorController::DescribeAction(const TMACROKEY& AAction) {
    switch (AAction.nKeyType) {
    case kMacroActionDelay:
        return TActionRow{TActionRowKind::Delay, QString::number(AAction.valueWord())};
    case kMacroActionKey:
        // Key and mouse actions with a state other than 0 or 1 get no row.
        if (AAction.nKeyState > 1)
            return std::nullopt;
        return TActionRow{AAction.nKeyState == 1 ? TActionRowKind::KeyDown : TActionRowKind::KeyUp,
                          QStringLiteral(" ") + GetKeyDescriptionByVKCode(AAction.VALUE1, AAction.VALUE2)};
    case kMacroActionMouseButton:
        if (AAction.nKeyState > 1)
            return std::nullopt;
        // Mouse rows look up the description with extended 0 and translate it. Key rows are not
        // translated.
        return TActionRow{AAction.nKeyState == 1 ? TActionRowKind::MouseDown : TActionRowKind::MouseUp,
                          QStringLiteral(" ") + TranslateText(GetKeyDescriptionByVKCode(AAction.VALUE1, 0))};
    default:
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------------------------------
// The working profile

bool TMacroEditorController::AnyMacroHasErrors() const {
    const auto& list = Macros().MacroKeyInfoList();
    // Reads the stored HaveErrors marks without running a new check.
    return std::any_of(list.begin(), list.end(), [](const TMACROKEYINFO& m) { return m.HaveErrors > 0; });
}

void TMacroEditorController::CopyMacrosToProfile(TMouseProfileInfo& AProfile) const {
    Macros().GetMacroKeyInfoList(AProfile.MacroKeyInfoList);
}

} // namespace kv
