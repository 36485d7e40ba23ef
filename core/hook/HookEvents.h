#pragma once
// How the hook component reads the low-level records: down/up state and extended flag of a key, and
// button, state and extra value of a mouse message (MouseEventInfo). Shared by the watch lists and the
// recorders.

#include "core/hook/HookComponent.h"
#include "core/hook/HookLibraryApi.h"

#include <cstdint>

namespace kv::hookevents {

// 1 for a key going down, 0 for one going up.
inline std::int32_t KeyState(const TKBDLLHOOKSTRUCT& d) {
    return (d.flags & LLKHF_UP) != 0 ? 0 : 1;
}
// 1 for an extended key.
inline std::int32_t KeyExtended(const TKBDLLHOOKSTRUCT& d) {
    return (d.flags & LLKHF_EXTENDED) != 0 ? 1 : 0;
}

struct MouseEventInfo {
    TMouseButtons button = BUTTON_NONE;
    std::int32_t state = 1;   // 0 for the button-up messages, else 1
    std::int16_t exValue = 0; // X-button number, signed wheel delta, else 0
};

// The button of a mouse message: left, right, middle down/up; X button 1 or 2 down/up; the vertical
// wheel by the sign of its delta; anything else (moves, double clicks, the horizontal wheel) none.
inline MouseEventInfo MouseInfo(std::uint32_t message, const TMSLLHOOKSTRUCT& data) {
    MouseEventInfo info;
    const auto high = static_cast<std::int16_t>(static_cast<std::uint16_t>(data.mouseData >> 16));
    switch (message) {
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP:
        info.state = 0;
        break;
    default:
        break;
    }
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        info.button = LCLICK;
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        info.button = RCLICK;
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        info.button = MCLICK;
        break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
        info.button = high == 1 ? XCLICK4 : (high == 2 ? XCLICK5 : BUTTON_NONE);
        info.exValue = high;
        break;
    case WM_MOUSEWHEEL:
        info.button = high > 0 ? WHEELUP : (high < 0 ? WHEELDOWN : BUTTON_NONE);
        info.exValue = high;
        break;
    default:
        break;
    }
    return info;
}

} // namespace kv::hookevents
