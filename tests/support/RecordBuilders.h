#pragma once
// Stored records built for tests and benchmarks: macro actions, macros of a macro database and
// factory-fresh game profiles. Header only, over the core library (the benchmarks include it too).

#include "core/macro/MacroClasses.h"
#include "core/settings/FactoryDefaults.h"
#include "core/settings/ProfileRecords.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace kvtest {

// One macro action: its type (kMacroAction...), state and the two value bytes.
inline kv::TMACROKEY macroAction(int type, int state, int value1, int value2) {
    kv::TMACROKEY a{};
    a.nKeyType = static_cast<std::uint16_t>(type);
    a.nKeyState = static_cast<std::uint16_t>(state);
    a.VALUE1 = static_cast<std::uint8_t>(value1);
    a.VALUE2 = static_cast<std::uint8_t>(value2);
    return a;
}

// A key pressed or released (virtual-key code), and a delay of `ms` milliseconds.
inline kv::TMACROKEY keyAction(int vk, bool down) {
    return macroAction(kv::kMacroActionKey, down ? 1 : 0, vk, 0);
}
inline kv::TMACROKEY delayAction(int ms) {
    return macroAction(kv::kMacroActionDelay, 0, ms & 0xFF, (ms >> 8) & 0xFF);
}

// Gives macro `index` of the database's current set the actions (it becomes the current macro) and
// saves the list back into the set.
inline void setMacroActions(kv::TdnMacroSetClass& db, int index, const std::vector<kv::TMACROKEY>& actions) {
    kv::TdnMacroClass& macros = db.CurrentMacroClass();
    macros.setMacroListIndex(index);
    kv::TMACROKEYINFO r{};
    if (!macros.GetCurrentMacroKeyItem(r) || macros.CurrentMacroAction() == nullptr)
        return;
    for (std::size_t k = 0; k < actions.size() && k < std::size(r.MacroList); ++k)
        r.MacroList[k] = actions[k];
    r.MacroListCount = static_cast<std::int32_t>(std::min(actions.size(), std::size(r.MacroList)));
    macros.CurrentMacroAction()->SetMacroKeyInfo(r);
    db.SaveBackCurrentMacroClassDataToCurrentMacroList();
}

// Game profile `index` with its factory settings, created at `profileUID`.
inline std::unique_ptr<kv::TMouseProfileInfo> factoryProfile(int index, double profileUID) {
    auto profile = std::make_unique<kv::TMouseProfileInfo>();
    kv::RestoreGameProfileDefaults(*profile, index, profileUID);
    return profile;
}

} // namespace kvtest
