#pragma once
// Linux key codes to the keys (HookKey) of the low-level keyboard hook: the Windows virtual-key code
// (left and right modifiers apart), the PC set-1 scan code without the 0xE0 prefix and the extended
// flag, as a Windows keyboard reports the same key.
//
// One table, indexed by the Linux (evdev) key code: the main block, the keypad and F1..F12 come from
// the key tables' scan codes (for those keys the set-1 code equals the Linux code); the keys that a
// PC keyboard sends with the 0xE0 prefix (arrows, navigation block, right-hand modifiers, keypad
// Enter and divide, Windows and menu keys, media and browser keys), Pause and F13..F24 are added.

#include <cstdint>

namespace kv::hook {

struct HookKey {
    std::uint32_t vkCode = 0;   // 0: a key the hook does not report
    std::uint32_t scanCode = 0; // set-1 scan code
    bool extended = false;
};

// The key of a Linux key code. The keypad's digit and decimal keys give the NUMPAD keys with Num
// Lock on and the navigation keys (not extended) with Num Lock off, as on Windows.
HookKey KeyFromLinuxCode(int linuxCode, bool numLockOn);

// Qt's native scan code on X11 and Wayland is the xkb key code: the Linux code + 8. 0 when none.
int LinuxCodeFromNativeScanCode(std::uint32_t nativeScanCode);

} // namespace kv::hook
