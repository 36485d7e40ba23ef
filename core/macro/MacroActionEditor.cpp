/*
 * Edits one macro's actions as a copy taken from its TMACROKEYINFO record, with a cursor
 * (FActionsIndex) that most edits move to the action they touched. Most edits end in SaveBack,
 * which builds a record from the original plus the edited list, writes it into FMacroClass at
 * FMacroIndex and rereads it as the new original. A one-action clipboard serves copy, cut and
 * paste. CheckErrors and RemoveErrors replay the press and release actions through PressTable; the
 * Macro* notices keep the index and name in step with the list.
 */
#include "core/macro/MacroActionEditor.h"

#include "core/macro/MacroList.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kv {

namespace {

// Types that take part in the press and release check: mouse button, keyboard key and type 5.
bool isPressType(std::uint16_t type) {
    return type == kMacroActionMouseButton || type == kMacroActionKey || type == 5;
}

constexpr std::uint16_t kPressState = 1;

// The pressed state of the value words seen so far (absent: free). Mouse buttons, keys and type 5
// share it. The keyboard keys are also listed in the order of their first appearance. A macro holds at
// most 128 actions, so a short list searched in order serves.
class PressTable {
public:
    // Returns true when the action was an error (a press of a pressed value, a release of a free one).
    bool apply(const TMACROKEY& action) {
        // Example: press A, press A gives an error on the second press; a release of B with no
        // earlier press of B gives an error, because stateOf creates B as free.
        const std::uint16_t v = action.valueWord();
        bool& down = stateOf(v);
        bool error = false;
        if (action.nKeyState == kPressState) {
            error = down;
            down = true;
        } else {
            error = !down;
            down = false;
        }
        // Only keyboard keys are listed, so only they are checked for being left pressed at the
        // end.
        if (action.nKeyType == kMacroActionKey && std::find(m_keys.begin(), m_keys.end(), v) == m_keys.end())
            m_keys.push_back(v);
        return error;
    }
    bool pressed(std::uint16_t v) const {
        const auto it =
            std::find_if(m_state.begin(), m_state.end(), [v](const auto& e) { return e.first == v; });
        return it != m_state.end() && it->second;
    }
    void release(std::uint16_t v) { stateOf(v) = false; }
    const std::vector<std::uint16_t>& keys() const { return m_keys; }

private:
    bool& stateOf(std::uint16_t v) {
        const auto it =
            std::find_if(m_state.begin(), m_state.end(), [v](const auto& e) { return e.first == v; });
        if (it != m_state.end())
            return it->second;
        // A value seen for the first time starts free and is appended.
        return m_state.emplace_back(v, false).second;
    }

    std::vector<std::pair<std::uint16_t, bool>> m_state;
    std::vector<std::uint16_t> m_keys;
};

} // namespace

TdnActionsClass::TdnActionsClass() = default;

TdnActionsClass::TdnActionsClass(const TMACROKEYINFO& AMacroKeyInfo, TdnMacroClass* AMacroClass,
                                 int AMacroIndex)
    : TdnActionsClass() {
    // The list is loaded before the original record is kept; both come from the same argument.
    loadActions(AMacroKeyInfo);
    FORGMacroKeyInfo = AMacroKeyInfo;
    FMacroClass = AMacroClass;
    FMacroIndex = AMacroIndex;
}

TdnActionsClass::~TdnActionsClass() = default;

void TdnActionsClass::loadActions(const TMACROKEYINFO& AMacroKeyInfo) {
    const int count = AMacroKeyInfo.macroListCount();
    FActionsList.assign(AMacroKeyInfo.MacroList, AMacroKeyInfo.MacroList + count);
    // The cursor is -1 on an empty list, else the first action.
    FActionsIndex = FActionsList.empty() ? -1 : 0;
}

TMACROKEYINFO TdnActionsClass::GetMacroKeyInfo() const {
    // Starting from the original keeps every other field, and any MacroList slots past the new
    // count keep the original's entries.
    TMACROKEYINFO R = FORGMacroKeyInfo;
    R.MacroListCount = GetCount();
    std::copy(FActionsList.begin(), FActionsList.end(), R.MacroList);
    return R;
}

void TdnActionsClass::SetMacroKeyInfo(const TMACROKEYINFO& AMacroKeyInfo) {
    loadActions(AMacroKeyInfo);
    FORGMacroKeyInfo = AMacroKeyInfo;
    SaveBack();
}

bool TdnActionsClass::writeToList(const TMACROKEYINFO& R) {
    return FMacroClass != nullptr && FMacroClass->setItem(FMacroIndex, R);
}

bool TdnActionsClass::readFromList(TMACROKEYINFO& R) const {
    return FMacroClass != nullptr && FMacroClass->item(FMacroIndex, R);
}

void TdnActionsClass::SaveBack() {
    const TMACROKEYINFO R = GetMacroKeyInfo();
    // If there is no list, or the write or reread fails, the record just built becomes the
    // original.
    if (!(writeToList(R) && readFromList(FORGMacroKeyInfo)))
        FORGMacroKeyInfo = R;
}

void TdnActionsClass::setActionIndex(int AIndex) {
    if (validIndex(AIndex))
        FActionsIndex = AIndex;
}

void TdnActionsClass::pullBackIndex() {
    // Example: 3 actions with the cursor at 3 moves it to 2; an empty list gives -1.
    if (GetCount() <= FActionsIndex)
        FActionsIndex = GetCount() - 1;
}

std::uint32_t TdnActionsClass::GetTotalDelay() const {
    std::uint32_t total = 0;
    for (const TMACROKEY& action : FActionsList)
        if (action.nKeyType == kMacroActionDelay)
            total += action.valueWord();
    return total;
}

TMACROKEY TdnActionsClass::ActionAt(int AIndex) const {
    return validIndex(AIndex) ? FActionsList[static_cast<std::size_t>(AIndex)] : TMACROKEY{};
}

void TdnActionsClass::InsertAction(const TMACROKEY& AAction, int AIndex) {
    // An insert goes before AIndex, which must be an existing action, so this cannot append or
    // fill an empty list.
    if (IsFull() || !validIndex(AIndex))
        return;
    FActionsList.insert(FActionsList.begin() + AIndex, AAction);
    // The cursor stays on the action it was on, now one place later.
    if (AIndex == FActionsIndex)
        FActionsIndex = AIndex + 1;
    SaveBack();
}

void TdnActionsClass::InsertActionAfter(const TMACROKEY& AAction, int AIndex) {
    if (IsFull())
        return;
    if (validIndex(AIndex)) {
        FActionsList.insert(FActionsList.begin() + AIndex + 1, AAction);
        FActionsIndex = AIndex + 1;
    } else if (AIndex == GetCount()) {
        FActionsList.push_back(AAction);
        FActionsIndex = GetCount() - 1;
    } else {
        return;
    }
    SaveBack();
}

void TdnActionsClass::DeleteAction(int AIndex) {
    if (IsEmpty() || !validIndex(AIndex))
        return;
    FActionsList.erase(FActionsList.begin() + AIndex);
    pullBackIndex();
    SaveBack();
}

void TdnActionsClass::MoveUpAction(int AIndex) {
    if (!(AIndex > 0 && AIndex < GetCount()))
        return;
    std::swap(FActionsList[static_cast<std::size_t>(AIndex)],
              FActionsList[static_cast<std::size_t>(AIndex - 1)]);
    // The cursor follows the moved action.
    if (AIndex == FActionsIndex)
        FActionsIndex = AIndex - 1;
    SaveBack();
}

void TdnActionsClass::MoveDownAction(int AIndex) {
    if (!(validIndex(AIndex) && AIndex < GetCount() - 1))
        return;
    std::swap(FActionsList[static_cast<std::size_t>(AIndex)],
              FActionsList[static_cast<std::size_t>(AIndex + 1)]);
    if (AIndex == FActionsIndex)
        FActionsIndex = AIndex + 1;
    SaveBack();
}

void TdnActionsClass::CopyAction(int AIndex) {
    if (IsEmpty() || !validIndex(AIndex))
        return;
    FSavedActionsList.assign(1, FActionsList[static_cast<std::size_t>(AIndex)]);
    FCutOperationFlag = false;
    SaveBack();
}

void TdnActionsClass::CutAction(int AIndex) {
    if (IsEmpty() || !validIndex(AIndex))
        return;
    FSavedActionsList.assign(1, FActionsList[static_cast<std::size_t>(AIndex)]);
    // DeleteAction saves; the flag is set afterwards so that the next paste empties the clipboard.
    DeleteAction(AIndex);
    FCutOperationFlag = true;
}

void TdnActionsClass::PasteAction(int AIndex) {
    if (FSavedActionsList.empty())
        return;
    // A cut clipboard is emptied after a paste even when the list is full or AIndex is invalid and
    // nothing was inserted.
    if (GetCount() < kDeviceSlotActions)
        InsertAction(FSavedActionsList.front(), AIndex);
    if (FCutOperationFlag) {
        FSavedActionsList.clear();
        FCutOperationFlag = false;
    }
}

int TdnActionsClass::GetDelayValue(int AIndex) const {
    if (!validIndex(AIndex))
        return 0;
    return FActionsList[static_cast<std::size_t>(AIndex)].valueWord();
}

void TdnActionsClass::SetDelayValue(int AIndex, int ADelay) {
    if (!validIndex(AIndex))
        return;
    // Only the low 16 bits are kept: 70000 is stored as 4464. The action's type is not checked.
    FActionsList[static_cast<std::size_t>(AIndex)].setValueWord(static_cast<std::uint16_t>(ADelay & 0xFFFF));
    SaveBack();
}

int TdnActionsClass::CheckErrors() {
    PressTable table;
    // Example: key A down, key A down, end of list gives 2, one for the second press and one for A
    // left pressed.
    int errors = 0;
    for (const TMACROKEY& action : FActionsList)
        if (isPressType(action.nKeyType) && table.apply(action))
            ++errors;
    // A keyboard key left pressed at the end; mouse buttons and type 5 may stay down.
    for (std::uint16_t v : table.keys())
        if (table.pressed(v))
            ++errors;

    TMACROKEYINFO R;
    // The error fields go only to the list's record, not to FORGMacroKeyInfo.
    if (readFromList(R)) {
        R.HaveErrors = errors >= 1 ? 1 : 0;
        R.ErrorCount = errors;
        writeToList(R);
    }
    return errors;
}

int TdnActionsClass::RemoveErrors() {
    PressTable table;
    for (const TMACROKEY& action : FActionsList)
        if (isPressType(action.nKeyType))
            table.apply(action);

    int removed = 0;
    // Only keyboard keys left pressed at the end are repaired; a press of a pressed value or a
    // release of a free one stays in the list.
    for (std::uint16_t v : table.keys()) {
        if (!table.pressed(v))
            continue;
        // Searching from the end removes the last press with that value word, of any press type,
        // for each key.
        for (int i = GetCount() - 1; i >= 0; --i) {
            const TMACROKEY& action = FActionsList[static_cast<std::size_t>(i)];
            if (isPressType(action.nKeyType) && action.valueWord() == v && action.nKeyState == kPressState) {
                FActionsList.erase(FActionsList.begin() + i);
                ++removed;
                break;
            }
        }
        table.release(v);
    }
    pullBackIndex();

    TMACROKEYINFO R = GetMacroKeyInfo();
    R.HaveErrors = 0;
    R.ErrorCount = 0;
    // The record is written without a reread, so FORGMacroKeyInfo keeps its earlier contents.
    writeToList(R);
    return removed;
}

void TdnActionsClass::MacroMoved(int ANewIndex) {
    FMacroIndex = ANewIndex;
    // The next SaveBack writes to the new slot with the new index in the record.
    FORGMacroKeyInfo.nMacroIndex = static_cast<std::uint16_t>(ANewIndex);
}

void TdnActionsClass::MacroRemoved() {
    // Later saves and reads pass -1 to FMacroClass.
    FMacroIndex = -1;
}

void TdnActionsClass::MacroRenamed(const TMACROKEYINFO& AListRecord) {
    // Only the name is taken; the edited actions stay as they are.
    std::memcpy(FORGMacroKeyInfo.szMacroName, AListRecord.szMacroName, sizeof FORGMacroKeyInfo.szMacroName);
}

} // namespace kv
