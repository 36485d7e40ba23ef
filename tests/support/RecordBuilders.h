#pragma once
// Stored records built for tests and benchmarks: macro actions and factory-fresh game profiles.
// Header only, over the core library (the benchmarks include it too).

#include "core/settings/FactoryDefaults.h"
#include "core/settings/ProfileRecords.h"

#include <cstdint>
#include <memory>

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

// Game profile `index` with its factory settings, created at `profileUID`.
inline std::unique_ptr<kv::TMouseProfileInfo> factoryProfile(int index, double profileUID) {
    auto profile = std::make_unique<kv::TMouseProfileInfo>();
    kv::RestoreGameProfileDefaults(*profile, index, profileUID);
    return profile;
}

} // namespace kvtest
