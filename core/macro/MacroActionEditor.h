#pragma once
// TdnActionsClass: the editor of one macro's actions. It works on a copy of one TMACROKEYINFO that
// lives in a macro list (TdnMacroClass) and, after every change, writes the whole record back into that
// list, so the list always holds the edited macro. It also checks a macro's key presses and releases
// for balance (CheckErrors) and removes the presses of keyboard keys left down at the end
// (RemoveErrors).
//
// Positions are 0-based; an operation with an invalid position, on an empty list (delete, copy, cut)
// or on a full list (insert, paste) changes nothing and writes nothing back.

#include "core/settings/ProfileRecords.h"

#include <cstdint>
#include <vector>

namespace kv {

class TdnMacroClass;

class TdnActionsClass {
public:
    // Actions of one macro in the editor (MacroList holds 128).
    static constexpr int kMaxActionsCount = kMacroActionCount;
    // Actions that one macro slot of the mouse holds; a paste never grows a macro beyond it.
    static constexpr int kDeviceSlotActions = 59;

    // Create: both lists empty, ActionIndex -1.
    TdnActionsClass();
    // CtrlCreate: the first MacroListCount actions of the record (0..128), ActionIndex 0 when there is
    // one. The editor writes into item AMacroIndex of AMacroClass (not owned; may be null: then nothing
    // is written anywhere). Nothing is written back here.
    TdnActionsClass(const TMACROKEYINFO& AMacroKeyInfo, TdnMacroClass* AMacroClass, int AMacroIndex);
    ~TdnActionsClass();
    TdnActionsClass(const TdnActionsClass&) = delete;
    TdnActionsClass& operator=(const TdnActionsClass&) = delete;

    // ---- record exchange
    // The record as last written back, with the current actions in slots 0..count-1 and
    // MacroListCount = count; the slots from count on keep the earlier content.
    TMACROKEYINFO GetMacroKeyInfo() const;
    // Replaces the actions by the record's, takes its other fields, and writes it back.
    void SetMacroKeyInfo(const TMACROKEYINFO& AMacroKeyInfo);
    // Writes GetMacroKeyInfo() into the macro list at the editor's position and takes it back.
    void SaveBack();

    // ---- properties
    int ActionIndex() const { return FActionsIndex; }
    // Accepted only for 0..count-1; other values are ignored.
    void setActionIndex(int AIndex);
    int MacroListCount() const { return GetCount(); }
    int GetCount() const { return static_cast<int>(FActionsList.size()); }
    bool IsFull() const { return GetIsActionsFull(); }
    bool GetIsActionsFull() const { return GetCount() >= FMaxActionsCount; }
    bool IsEmpty() const { return GetIsActionsEmpty(); }
    bool GetIsActionsEmpty() const { return FActionsList.empty(); }
    // Sum of the delays (type 6) in milliseconds.
    std::uint32_t TotalDelay() const { return GetTotalDelay(); }
    std::uint32_t GetTotalDelay() const;

    const std::vector<TMACROKEY>& Actions() const { return FActionsList; }
    // The action at a valid position (a zero action otherwise).
    TMACROKEY ActionAt(int AIndex) const;
    // The macro list position the editor writes to; -1 once its macro left the list.
    int MacroIndex() const { return FMacroIndex; }
    TdnMacroClass* MacroClass() const { return FMacroClass; }
    bool HasClipboard() const { return !FSavedActionsList.empty(); }
    bool ClipboardFromCut() const { return FCutOperationFlag; }

    // ---- editing
    // Before AIndex (a valid position); the current action stays current when it is AIndex.
    void InsertAction(const TMACROKEY& AAction, int AIndex);
    // Behind AIndex (a valid position, the new one becomes current) or appended when AIndex = count.
    void InsertActionAfter(const TMACROKEY& AAction, int AIndex);
    void DeleteAction(int AIndex);
    void MoveUpAction(int AIndex);
    void MoveDownAction(int AIndex);
    void CopyAction(int AIndex);
    void CutAction(int AIndex);
    // Inserts the clipboard before AIndex (never beyond kDeviceSlotActions); a clipboard filled by a
    // cut is emptied afterwards, whether or not the insertion took place.
    void PasteAction(int AIndex);
    // The value word of an action (VALUE1 + 256 x VALUE2) whatever its type; 0 for an invalid position.
    int GetDelayValue(int AIndex) const;
    // Sets the value word to the low 16 bits of ADelay, whatever the action's type.
    void SetDelayValue(int AIndex, int ADelay);

    // ---- press and release check
    // Counts presses of a pressed value, releases of a free value and keyboard keys left pressed at the
    // end; stores HaveErrors/ErrorCount in the macro list's record. Returns the count.
    int CheckErrors();
    // Deletes the last press of every keyboard key still pressed at the end and marks the macro in the
    // list free of errors (without taking the record back). Returns the number of actions deleted.
    int RemoveErrors();

private:
    friend class TdnMacroClass;
    // The macro list moved or removed the macro this editor edits.
    void MacroMoved(int ANewIndex);
    void MacroRemoved();
    // The macro list changed the record's name in place.
    void MacroRenamed(const TMACROKEYINFO& AListRecord);

    bool validIndex(int AIndex) const { return AIndex >= 0 && AIndex < GetCount(); }
    void pullBackIndex();
    void loadActions(const TMACROKEYINFO& AMacroKeyInfo);
    // Writes R into the macro list's item; false when there is no such item.
    bool writeToList(const TMACROKEYINFO& R);
    bool readFromList(TMACROKEYINFO& R) const;

    TMACROKEYINFO FORGMacroKeyInfo{};
    std::vector<TMACROKEY> FActionsList;
    int FActionsIndex = -1;
    int FMaxActionsCount = kMaxActionsCount;
    TdnMacroClass* FMacroClass = nullptr;
    int FMacroIndex = -1;
    bool FCutOperationFlag = false;
    std::vector<TMACROKEY> FSavedActionsList;
};

} // namespace kv
