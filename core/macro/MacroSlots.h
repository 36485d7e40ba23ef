#pragma once
// TMacroSlotPlan: which macro each of the mouse's 30 macro slots holds. The mouse keeps one macro area
// for all profiles, and a macro button plays the slot its button entry names (nMacroIndex).
//
// The macros of the database's current set (the set the macro entry of the assignment menu lists)
// take the slots of their positions, so a macro chosen from the menu plays the slot it is listed
// with. A macro of another set that some button plays cannot take its own position: that slot holds
// the current set's macro of the same position. It gets a slot of its own: the first slot after the
// current set's macros, or, when those are all taken, a slot whose current-set macro no button plays.
// Each such macro gets one slot, whichever profiles and buttons play it; the slots are given in the
// order in which the macros are met. A macro that finds no slot (all 30 in use) gets none.
//
// The plan is a pure function of the database and the list of macros played: the re-link of the
// macro buttons writes each button's slot into its record, and the upload builds the macro area from
// the same plan, so both agree.

#include "core/settings/ProfileRecords.h"

#include <array>
#include <vector>

namespace kv {

class TdnMacroSetClass;

// A macro of the database by set and position.
struct TMacroRef {
    int SetIndex = -1;
    int MacroIndex = -1;
    friend bool operator==(const TMacroRef&, const TMacroRef&) = default;
};

class TMacroSlotPlan {
public:
    // APlayed: the macros the buttons play, in the order of the profiles and their buttons (repeats
    // and invalid references are allowed and ignored).
    TMacroSlotPlan(const TdnMacroSetClass& AMacroSet, const std::vector<TMacroRef>& APlayed);

    // The slot of a macro; -1 when it has none (not a macro of the database, or no slot was free).
    int SlotOf(const TMacroRef& AMacro) const;
    // The macros of the area: slot i is MacroInfos[i] (with nMacroIndex i); nMacroInfoCount covers the
    // highest slot given. Slots no button plays may hold a macro; the upload writes only the played ones.
    void GetMacroKeyInfoList(TMACROKEYINFOLIST& AMacroKeyInfoList) const;

    // The macros of set ASetIndex as they are now: the live macro list for the current set, the set's
    // record for the others; empty for an invalid set.
    static std::vector<TMACROKEYINFO> MacrosOfSet(const TdnMacroSetClass& AMacroSet, int ASetIndex);

private:
    int FCurrentSet = -1;
    // The current set's macros (at most 30).
    std::vector<TMACROKEYINFO> FCurrent;
    // Slots of the macros of other sets, with the macro each holds.
    struct TOwnSlot {
        TMacroRef Macro;
        int Slot = -1;
        TMACROKEYINFO Info{};
    };
    std::vector<TOwnSlot> FOwnSlots;
};

} // namespace kv
