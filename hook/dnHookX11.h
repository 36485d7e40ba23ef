#pragma once
// What the hook library asks of the X server on the program's own X connection (kept apart from the
// Qt code: the X11 headers define macros that clash with it). Every call takes the connection as
// Qt's Xlib display and does nothing without one.

#include <array>

namespace kv::hook::x11 {

// Detectable auto-repeat (an XKB per-client setting): with it on, a held key repeats as presses
// only, without the release the server otherwise sends before each repeated press. Sets it and
// returns whether the server took it; *before (when given) gets the setting it had.
bool SetDetectableAutoRepeat(void* display, bool on, bool* before);

// The keys the server holds down now, by Linux key code, and whether Num Lock is on. False when
// they cannot be read.
bool QueryHeldKeys(void* display, std::array<bool, 256>& held, bool& numLockOn);

} // namespace kv::hook::x11
