// Linux key codes to the keys of the hook: virtual key, set-1 scan code and extended flag.

#include "core/KeyTables.h"
#include "hook/dnHookKeyMap.h"

#include <gtest/gtest.h>

using namespace kv;
using kv::hook::KeyFromLinuxCode;

namespace {

// One expectation: a Linux key code and the Num Lock state in; the virtual key, set-1 scan code
// and extended flag out.
struct Case {
    int linuxCode;
    bool numLock;
    int vk;
    int scan;
    bool extended;
};

// Keys that share a scan code differ only by the extended flag: main Enter (28) and keypad Enter
// (96) are both 0x1C, and only the keypad one is extended. Print Screen (99) shares 0x37 with
// keypad multiply (55) but is extended. Num Lock (69) is 0x45 extended, while Pause (119) is 0x45
// not extended.
TEST(HookKeyMap, LinuxCodesGiveTheKeysAWindowsKeyboardReports) {
    const Case cases[] = {
        {1, true, VK_ESCAPE, 0x01, false},
        {30, true, VK_A, 0x1E, false},
        {11, true, VK_0, 0x0B, false},
        {28, true, VK_RETURN, 0x1C, false},
        {96, true, VK_RETURN, 0x1C, true}, // keypad Enter
        {29, true, VK_LCONTROL, 0x1D, false},
        {97, true, VK_RCONTROL, 0x1D, true},
        {42, true, VK_LSHIFT, 0x2A, false},
        {54, true, VK_RSHIFT, 0x36, false},
        {56, true, VK_LMENU, 0x38, false},
        {100, true, VK_RMENU, 0x38, true},
        {125, true, VK_LWIN, 0x5B, true},
        {126, true, VK_RWIN, 0x5C, true},
        {127, true, VK_APP, 0x5D, true},
        {103, true, VK_UP, 0x48, true},
        {105, true, VK_LEFT, 0x4B, true},
        {106, true, VK_RIGHT, 0x4D, true},
        {108, true, VK_DOWN, 0x50, true},
        {102, true, VK_HOME, 0x47, true},
        {107, true, VK_END, 0x4F, true},
        {104, true, VK_PRIOR, 0x49, true},
        {109, true, VK_NEXT, 0x51, true},
        {110, true, VK_INSERT, 0x52, true},
        {111, true, VK_DELETE, 0x53, true},
        {98, true, VK_DIVIDE, 0x35, true},
        {55, true, VK_MULTIPLY, 0x37, false},
        {74, true, VK_SUBTRACT, 0x4A, false},
        {78, true, VK_ADD, 0x4E, false},
        {99, true, VK_SNAPSHOT, 0x37, true},
        {69, true, VK_NUMLOCK, 0x45, true},
        {119, true, VK_PAUSE, 0x45, false},
        {70, true, VK_SCROLL, 0x46, false},
        {58, true, VK_CAPITAL, 0x3A, false},
        {59, true, VK_F1, 0x3B, false},
        {87, true, VK_F1 + 10, 0x57, false},
        {88, true, VK_F12, 0x58, false},
        {183, true, VK_F13, 0x64, false},
        {194, true, VK_F24, 0x76, false},
        {41, true, VK_OEM_3, 0x29, false},
        {86, true, VK_OEM_102, 0x56, false},
        {113, true, VK_VOLUME_MUTE, 0x20, true},
        {164, true, VK_MEDIA_PLAY_PAUSE, 0x22, true},
        {158, true, VK_BROWSER_BACK, 0x6A, true},
        {116, true, VK_POWER, 0x5E, true},
        // The keypad: NUMPAD keys with Num Lock on, navigation keys (not extended) with it off.
        {79, true, VK_NUMPAD1, 0x4F, false},
        {79, false, VK_END, 0x4F, false},
        {82, true, VK_NUMPAD0, 0x52, false},
        {82, false, VK_INSERT, 0x52, false},
        {76, false, VK_CLEAR, 0x4C, false},
        {83, true, VK_DECIMAL, 0x53, false},
        {83, false, VK_DELETE, 0x53, false},
        {78, false, VK_ADD, 0x4E, false}, // not a navigation key
    };
    // Each expectation names the Linux code, so a failure points to its table row.
    for (const Case& c : cases) {
        const hook::HookKey k = KeyFromLinuxCode(c.linuxCode, c.numLock);
        EXPECT_EQ(k.vkCode, static_cast<std::uint32_t>(c.vk)) << "Linux code " << c.linuxCode;
        EXPECT_EQ(k.scanCode, static_cast<std::uint32_t>(c.scan)) << "Linux code " << c.linuxCode;
        EXPECT_EQ(k.extended, c.extended) << "Linux code " << c.linuxCode;
    }
}

// Negative codes, 0, codes in the table's gaps and codes above 255 all give virtual key 0.
TEST(HookKeyMap, UnknownCodesGiveNoKey) {
    for (int code : {-1, 0, 84, 112, 240, 255, 256, 100000})
        EXPECT_EQ(KeyFromLinuxCode(code, true).vkCode, 0u) << code;
}

// Tries codes 1 to 255 in both Num Lock states and skips unmapped ones. The extended flag is
// passed as 1 or 0, and a description starting with "UNDEFINED_" means the key tables have no text
// for that key.
TEST(HookKeyMap, EveryMappedKeyHasATextInTheKeyTables) {
    for (int code = 1; code < 256; ++code) {
        for (bool numLock : {true, false}) {
            const hook::HookKey k = KeyFromLinuxCode(code, numLock);
            if (k.vkCode == 0)
                continue;
            const QString text = GetKeyDescriptionByVKCode(static_cast<int>(k.vkCode), k.extended ? 1 : 0);
            EXPECT_FALSE(text.startsWith(QStringLiteral("UNDEFINED_"))) << "Linux code " << code;
        }
    }
}

// The native scan code is the xkb key code, which is the Linux code plus 8: 38 gives 30 and 105
// gives 97. The offset 8 itself and 0, which lies below it, both give 0.
TEST(HookKeyMap, NativeScanCodeIsTheXkbKeyCode) {
    EXPECT_EQ(hook::LinuxCodeFromNativeScanCode(38), 30);
    EXPECT_EQ(hook::LinuxCodeFromNativeScanCode(105), 97);
    EXPECT_EQ(hook::LinuxCodeFromNativeScanCode(8), 0);
    EXPECT_EQ(hook::LinuxCodeFromNativeScanCode(0), 0);
}

} // namespace
