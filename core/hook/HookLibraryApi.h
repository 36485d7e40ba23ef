#pragma once
// The binary interface between the hook component and the hook library libdnHook.so: the low-level
// keyboard and mouse records (TKBDLLHOOKSTRUCT, TMSLLHOOKSTRUCT with its THookPoint) the library hands
// to the installed callback, the message identifiers, the callback and entry-point types and the names
// the component binds.
//
// The library installs at most one keyboard and one mouse callback per process (the latest Enable
// replaces the earlier one) and calls it on the thread that enabled it, once for each event, with
// (UserData, hook code, message identifier, record, block flag). A callback that sets *Block to true
// asks the library to swallow the event. Plain C types only: the library is loaded at run time.

#include <cstdint>

namespace kv {

// A low-level keyboard event. flags: bit 0 extended key, bit 4 injected, bit 7 key released.
struct TKBDLLHOOKSTRUCT {
    std::uint32_t vkCode;      // virtual-key code, left and right modifiers apart
    std::uint32_t scanCode;    // PC set-1 scan code without the 0xE0 prefix
    std::uint32_t flags;       // LLKHF_* bits
    std::uint32_t time;        // milliseconds of the event's clock
    std::uint32_t dwExtraInfo; // unused, 0
};
static_assert(sizeof(TKBDLLHOOKSTRUCT) == 20);

struct THookPoint {
    std::int32_t x;
    std::int32_t y;
};

// A low-level mouse event. mouseData: high word = signed wheel delta (WM_MOUSEWHEEL, WM_MOUSEHWHEEL)
// or the X-button number (WM_XBUTTON*). flags: bit 0 injected.
struct TMSLLHOOKSTRUCT {
    THookPoint pt; // pointer position in screen coordinates
    std::uint32_t mouseData;
    std::uint32_t flags;
    std::uint32_t time;
    std::uint32_t dwExtraInfo;
};
static_assert(sizeof(TMSLLHOOKSTRUCT) == 24);

inline constexpr std::uint32_t LLKHF_EXTENDED = 0x01;
inline constexpr std::uint32_t LLKHF_INJECTED = 0x10;
inline constexpr std::uint32_t LLKHF_UP = 0x80;
inline constexpr std::uint32_t LLMHF_INJECTED = 0x01;

inline constexpr std::int32_t HC_ACTION = 0;

// Message identifiers of the events.
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr std::uint32_t WM_XBUTTONDOWN = 0x020B;
inline constexpr std::uint32_t WM_XBUTTONUP = 0x020C;
inline constexpr std::uint32_t WM_XBUTTONDBLCLK = 0x020D;
inline constexpr std::uint32_t WM_MOUSEHWHEEL = 0x020E;

// One wheel notch.
inline constexpr int WHEEL_DELTA = 120;

extern "C" {
using TKeyboardHookCallback = void (*)(void* UserData, std::int32_t Code, std::uint32_t Message,
                                       const TKBDLLHOOKSTRUCT* Data, bool* Block);
using TMouseHookCallback = void (*)(void* UserData, std::int32_t Code, std::uint32_t Message,
                                    const TMSLLHOOKSTRUCT* Data, bool* Block);

// The four entry points. Reserved is always 0; the results are informational (1 done, 0 refused).
using TEnableKeyboardHook = int (*)(TKeyboardHookCallback Callback, void* UserData, int Reserved);
using TEnableMouseHook = int (*)(TMouseHookCallback Callback, void* UserData, int Reserved);
using TDisableHook = int (*)();

// Two more entry points of our library, bound when present (a library without them still serves).
// SetKeyboardHookHold(1) after EnableKeyboardHook: the installed keyboard callback records, so our
// recording window holds the keyboard (keys the desktop or shortcuts would take reach it) until
// DisableKeyboardHook; keys typed into a focused text or number box of ours stay the box's and are
// not reported, as do the keys of a menu of ours while it is open (the recording window holds the
// keyboard again when it closes). Without it the keyboard hook only observes and takes nothing.
using TSetKeyboardHookHold = int (*)(int Hold);
// GetHookKeyboardState(Keys): the keys held down now as the display server knows them, by virtual-key
// code (256 entries): 0 not held, else bit 0 the key held and bit 1 its extended twin (the keypad's
// Enter beside Enter). 1 when read, 0 when it cannot.
using TGetHookKeyboardState = int (*)(std::uint8_t* Keys);
}

// File name of the library in the program folder, and the names of its entry points.
inline constexpr char kHookLibraryFileName[] = "libdnHook.so";
inline constexpr char kEnableKeyboardHookName[] = "EnableKeyboardHook";
inline constexpr char kDisableKeyboardHookName[] = "DisableKeyboardHook";
inline constexpr char kEnableMouseHookName[] = "EnableMouseHook";
inline constexpr char kDisableMouseHookName[] = "DisableMouseHook";
inline constexpr char kSetKeyboardHookHoldName[] = "SetKeyboardHookHold";
inline constexpr char kGetHookKeyboardStateName[] = "GetHookKeyboardState";

} // namespace kv
