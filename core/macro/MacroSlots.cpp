/*
 * Gives each macro that a button plays one slot of the mouse's macro area, then lays that area out
 * from the result. The constructor keeps the current set's macros at their own positions. It hands
 * each macro of another set the next free slot, in the order the references come. SlotOf and
 * GetMacroKeyInfoList only read the stored plan, so the button relink and the upload, both built
 * from one plan, give the same slot numbers.
 */
#include "core/macro/MacroSlots.h"

#include "core/macro/MacroDatabase.h"

#include <algorithm>
#include <map>

namespace kv {

std::vector<TMACROKEYINFO> TMacroSlotPlan::MacrosOfSet(const TdnMacroSetClass& AMacroSet, int ASetIndex) {
    if (ASetIndex < 0 || ASetIndex >= AMacroSet.MacroSetCount())
        return {};
    if (ASetIndex == AMacroSet.CurrentMacroSetIndex())
        return AMacroSet.CurrentMacroClass().MacroKeyInfoList(); // as the menu lists it
    const TdnMacroListOfMacroSet& set = AMacroSet.MacroSetList()[static_cast<std::size_t>(ASetIndex)];
    // Copies macroArrayCount() entries of the set's record, starting at MacroArrays.
    return std::vector<TMACROKEYINFO>(set.MacroArrays, set.MacroArrays + set.macroArrayCount());
}

TMacroSlotPlan::TMacroSlotPlan(const TdnMacroSetClass& AMacroSet, const std::vector<TMacroRef>& APlayed)
    : FCurrentSet(AMacroSet.CurrentMacroSetIndex()), FCurrent(MacrosOfSet(AMacroSet, FCurrentSet)) {
    // Macros beyond kMacroCount are dropped, so every position in FCurrent is a valid slot number.
    if (FCurrent.size() > static_cast<std::size_t>(kMacroCount))
        FCurrent.resize(static_cast<std::size_t>(kMacroCount));
    const int currentCount = static_cast<int>(FCurrent.size());

    // The slots the buttons play with macros of the current set.
    std::array<bool, kMacroCount> taken{};
    // Only in-range references into the current set mark a slot; repeated references just mark it
    // again.
    for (const TMacroRef& ref : APlayed)
        if (ref.SetIndex == FCurrentSet && ref.MacroIndex >= 0 && ref.MacroIndex < currentCount)
            taken[static_cast<std::size_t>(ref.MacroIndex)] = true;

    // Free slots: behind the current set's macros first, then those of its macros no button plays.
    std::vector<int> free;
    // Example: with 5 current macros and slots 1 and 3 played, free is 5..kMacroCount-1, then 0,
    // 2, 4.
    for (int slot = currentCount; slot < kMacroCount; ++slot)
        free.push_back(slot);
    for (int slot = 0; slot < currentCount; ++slot)
        if (!taken[static_cast<std::size_t>(slot)])
            free.push_back(slot);
    // next walks free only once; each macro given a slot uses up one entry, and no entry is handed
    // out twice.
    auto next = free.begin();

    std::map<int, std::vector<TMACROKEYINFO>> sets; // the other sets' macros, read once each
    for (const TMacroRef& ref : APlayed) {
        // Macros of the current set already hold their positions, so they never take a free slot.
        if (ref.SetIndex == FCurrentSet || ref.SetIndex < 0 || ref.SetIndex >= AMacroSet.MacroSetCount())
            continue;
        // A reference that already has a slot is skipped, so each repeat shares the first one.
        if (std::any_of(FOwnSlots.begin(), FOwnSlots.end(),
                        [&](const TOwnSlot& own) { return own.Macro == ref; }))
            continue;
        auto it = sets.find(ref.SetIndex);
        if (it == sets.end())
            it = sets.emplace(ref.SetIndex, MacrosOfSet(AMacroSet, ref.SetIndex)).first;
        const std::vector<TMACROKEYINFO>& macros = it->second;
        // An invalid position or an empty free list leaves the reference without a slot; SlotOf
        // then returns -1 for it.
        if (ref.MacroIndex < 0 || ref.MacroIndex >= static_cast<int>(macros.size()) || next == free.end())
            continue;
        TOwnSlot own;
        own.Macro = ref;
        own.Slot = *next++;
        own.Info = macros[static_cast<std::size_t>(ref.MacroIndex)];
        // The copied entry is renumbered to its new slot, since the area entry must carry the slot
        // it sits in.
        own.Info.nMacroIndex = static_cast<std::uint16_t>(own.Slot);
        FOwnSlots.push_back(own);
    }
}

int TMacroSlotPlan::SlotOf(const TMacroRef& AMacro) const {
    // A current-set reference is answered by its position alone and never searches FOwnSlots.
    if (AMacro.SetIndex == FCurrentSet)
        return AMacro.MacroIndex >= 0 && AMacro.MacroIndex < static_cast<int>(FCurrent.size())
                   ? AMacro.MacroIndex
                   : -1;
    for (const TOwnSlot& own : FOwnSlots)
        if (own.Macro == AMacro)
            return own.Slot;
    return -1;
}

void TMacroSlotPlan::GetMacroKeyInfoList(TMACROKEYINFOLIST& AMacroKeyInfoList) const {
    // Example: 5 current macros and an own slot 12 give count 13; slots 5 to 11 are written as
    // empty entries.
    int count = static_cast<int>(FCurrent.size());
    for (const TOwnSlot& own : FOwnSlots)
        count = std::max(count, own.Slot + 1);
    for (int slot = 0; slot < count; ++slot) {
        TMACROKEYINFO& info = AMacroKeyInfoList.MacroInfos[slot];
        info = slot < static_cast<int>(FCurrent.size()) ? FCurrent[static_cast<std::size_t>(slot)]
                                                        : TMACROKEYINFO{};
        info.nMacroIndex = static_cast<std::uint16_t>(slot);
    }
    // This second pass overwrites what the first wrote, including current-set macros that no
    // button plays.
    for (const TOwnSlot& own : FOwnSlots)
        AMacroKeyInfoList.MacroInfos[own.Slot] = own.Info;
    // count never exceeds kMacroCount, because every slot handed out lies below it.
    AMacroKeyInfoList.nMacroInfoCount = static_cast<std::uint16_t>(count);
}

} // namespace kv
