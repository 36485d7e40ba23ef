#pragma once
// Window messages between the configuration program and the tray monitor, and the monitor's own
// device-action message. Numbers are fixed: both programs of any installation must agree on them.

#include <cstdint>
#include <set>

namespace kv {

// configuration -> monitor, sent: wParam 1, lParam the current profile 0..4. The monitor reloads the
// profile records from the registry and writes "ProfileID".
inline constexpr std::uint32_t WM_PROFILE_CHANGED = 7035;
// monitor -> configuration, posted: the configuration program ends.
inline constexpr std::uint32_t WM_MONITOR_EXIT = 7036;
// configuration -> monitor, sent: wParam the new language index. The monitor reloads and re-translates.
inline constexpr std::uint32_t WM_LANGUAGE_CHANGED = 7037;
// Sent by nobody; the configuration window ignores it.
inline constexpr std::uint32_t WM_CONFIG_RESERVED = 7038;
// monitor -> configuration, sent: wParam the profile 0..4 the mouse switched to. The configuration
// window answers with WM_PROFILE_CHANGED from inside its handler.
inline constexpr std::uint32_t WM_PROFILE_SWITCHED = 7040;
// monitor -> configuration, posted: wParam the DPI stage the mouse reported; lParam 0 for a press of
// the mouse's DPI button, kCPILevelRead for the level a monitor read from the mouse at its start.
inline constexpr std::uint32_t WM_CPI_LEVEL_CHANGED = 7042;
inline constexpr std::int64_t kCPILevelRead = 1;
// monitor -> its own window only (a queued call, never taken from another program): wParam the action
// code (0..18 a button's key index, 21..25 profile 0..4 became current), lParam 1 for buttons.
inline constexpr std::uint32_t WM_DEVICE_ACTION = 7524;

// The messages each main window takes from the other program; every other number is refused.
inline std::set<std::uint32_t> configWindowMessages() {
    return {WM_MONITOR_EXIT, WM_CONFIG_RESERVED, WM_PROFILE_SWITCHED, WM_CPI_LEVEL_CHANGED};
}
inline std::set<std::uint32_t> monitorWindowMessages() {
    return {WM_PROFILE_CHANGED, WM_LANGUAGE_CHANGED};
}

} // namespace kv
