#pragma once
// Key tables (entries TKeyboardInfoTable): Windows virtual-key codes (with the extended-key flag) to
// the HID usage the mouse sends when it types the key, the text the dialogs and captions show for it,
// and the modifier texts and HID modifier bits of a key combination.
//
// Two tables of 300 entries, indexed by virtual-key code: the normal table for keys reported without
// the extended flag and the extended table for keys reported with it. They are built once per process
// on first use (thread-safe) and never change afterwards.

#include <QString>

#include <cstdint>
#include <span>

namespace kv {

// Virtual-key codes that the tables and their users name.
enum : int {
    VK_NULL = 0x00,
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_CANCEL = 0x03,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SELECT = 0x29,
    VK_PRINT = 0x2A,
    VK_EXECUTE = 0x2B,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_HELP = 0x2F,
    VK_0 = 0x30,
    VK_1 = 0x31,
    VK_9 = 0x39,
    VK_A = 0x41,
    VK_Z = 0x5A,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APP = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD1 = 0x61,
    VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F4 = 0x73,
    VK_F12 = 0x7B,
    VK_F13 = 0x7C,
    VK_F24 = 0x87,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
    VK_BROWSER_BACK = 0xA6,
    VK_BROWSER_FORWARD = 0xA7,
    VK_BROWSER_REFRESH = 0xA8,
    VK_BROWSER_STOP = 0xA9,
    VK_BROWSER_SEARCH = 0xAA,
    VK_BROWSER_FAVORITES = 0xAB,
    VK_BROWSER_HOME = 0xAC,
    VK_VOLUME_MUTE = 0xAD,
    VK_VOLUME_DOWN = 0xAE,
    VK_VOLUME_UP = 0xAF,
    VK_MEDIA_NEXT_TRACK = 0xB0,
    VK_MEDIA_PREV_TRACK = 0xB1,
    VK_MEDIA_STOP = 0xB2,
    VK_MEDIA_PLAY_PAUSE = 0xB3,
    VK_LAUNCH_MAIL = 0xB4,
    VK_LAUNCH_MEDIA_SELECT = 0xB5,
    VK_LAUNCH_APP1 = 0xB6,
    VK_LAUNCH_APP2 = 0xB7,
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0,
    VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD,
    VK_OEM_7 = 0xDE,
    VK_OEM_8 = 0xDF,
    VK_OEM_AX = 0xE1,
    VK_OEM_102 = 0xE2,
    VK_POWER = 0xFF,
};

// Number of entries of each key table (virtual-key codes 0..299).
inline constexpr int kKeyTableSize = 300;

// The `Extended` marks of a table entry, also accepted as extended-flag arguments.
inline constexpr int kKeyNotExtended = 224;
inline constexpr int kKeyExtended = 225;

// HID usage pages of a key's usage.
inline constexpr int kHidPageNone = 0;
inline constexpr int kHidPageKeyboard = 0x07;
inline constexpr int kHidPageConsumer = 0x0C;

// One key of a table.
struct TKeyboardInfoTable {
    QString VKName;               // name of the virtual key
    int VKCode = 0;               // virtual-key code, equal to the entry's index
    int ScanCode = 0;             // PC set-1 scan code where the row gives one, else 0 (no lookup reads it)
    int Extended = 224;           // 224, or 225 in the extended table and in normal rows that answer for both
    int HIDCode = -1;             // HID usage; -1 = no usage
    QString KeyDescription;       // text shown for the key
    int UsagePage = kHidPageNone; // page of HIDCode: keyboard, consumer (browser/media/launch), none
};

// The whole tables, 300 entries each, built on first use.
std::span<const TKeyboardInfoTable> NormalKeyTable();
std::span<const TKeyboardInfoTable> ExtendedKeyTable();

// The entry that answers for a key: the extended flag is 0 or 224 (not extended), 1 or 225
// (extended); any other flag selects the extended entry. nullptr for a key outside 0..299.
const TKeyboardInfoTable* GetKeyboardInfo(int Key, int Extended);

// The HID usage of a key (keyboard page for keys, consumer page for browser, media and launch keys),
// 0 when it has none or the key is outside 0..299.
int GetHIDCodeByVKCode(int Key, int Extended);

// The text of a key; empty for a key code outside 0..299.
QString GetKeyDescriptionByVKCode(int Key, int Extended);

// Whether the key's usage is a keyboard-page usage (a key the mouse can type as a keyboard key).
bool IsKeyboardPageKey(int Key, int Extended);

// The usage to put where the mouse expects a keyboard key (single key, combination, fire key, macro
// key): the key's keyboard-page usage, 0 for a key whose usage is on another page or that has none.
int GetKeyboardUsageByVKCode(int Key, int Extended);

// Caption prefix of Windows modifier bits: "Alt+" (1), "Ctrl+" (2), "Shift+" (4), "WIN+" (8), joined
// in this order; other bits are ignored.
QString GetModifierKeyString(int Modifier);

// HID modifier byte of Windows modifier bits: Alt (1) -> 4, Ctrl (2) -> 1, Shift (4) -> 2,
// Windows key (8) -> 8; other bits are ignored.
std::uint8_t GetHIDModifierBits(int Modifier);

// The virtual key of a PC set-1 scan code (without the 0xE0 prefix) and its extended flag (0/224 or
// 1/225, set for keys sent with the 0xE0 prefix); 0 when the code names no key of the tables. For
// the main block, the keypad and F1..F12 the set-1 code equals the Linux evdev key code; the keypad
// keys give the NUMPAD keys (Num Lock on). Pause (an 0xE1 sequence) has no entry.
int VirtualKeyFromScanCode(int ScanCode, int Extended);

} // namespace kv
