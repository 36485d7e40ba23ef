#pragma once
// What the monitor read of the mouse when it looked for it.

#include <optional>

namespace kv::monitor {

struct TMouseState {
    std::optional<int> profile; // the profile the mouse has active (0..4)
    std::optional<int> level;   // the DPI level it keeps for that profile (0..4)
};

} // namespace kv::monitor
