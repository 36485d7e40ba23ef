// Key tables: virtual keys to HID usages and texts, modifier captions and bits, scan-code lookup.

#include "core/KeyTables.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

// Readable failure messages for texts.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace kv;

// One row of the parameterized lookup: the virtual key, the extended flag passed unchanged to both
// lookups, the expected HID usage and the expected description. A usage of 0 means the lookup
// finds no usage. An empty text means the key lies outside the tables.
struct LookupCase {
    int key;
    int extended;
    int usage;
    const char* text;
};

// gtest uses this overload to label a failing parameter. The key is printed in hex and the flag in
// decimal, so a failure reads like "key 0xd flag 225". The std::dec resets the stream before the
// flag.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << "key 0x" << std::hex << c.key << " flag " << std::dec << c.extended;
}

class KeyLookup : public ::testing::TestWithParam<LookupCase> {};

// Both lookups get the same flag, so the usage and the text are checked against the same choice of
// row.
TEST_P(KeyLookup, UsageAndText) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(GetHIDCodeByVKCode(c.key, c.extended), c.usage);
    EXPECT_EQ(GetKeyDescriptionByVKCode(c.key, c.extended), QString::fromLatin1(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, KeyLookup,
    ::testing::Values(
        // The flag: 0 / 224 normal, 1 / 225 extended, anything else the extended entry.
        LookupCase{0x41, 0, 0x04, "A"}, LookupCase{0x0D, 0, 0x28, "ENTER"},
        LookupCase{0x0D, 224, 0x28, "ENTER"}, LookupCase{0x0D, 1, 0x58, "ENTER"},
        LookupCase{0x0D, 225, 0x58, "ENTER"}, LookupCase{0x0D, 2, 0x58, "ENTER"},
        LookupCase{0x21, 0, 0x61, "PAGE UP"}, LookupCase{0x21, 1, 0x4B, "PAGE UP"},
        LookupCase{0x2E, 0, 0x63, "Keypad DEL"}, LookupCase{0x2E, 1, 0x4C, "DEL"},
        LookupCase{0x2D, 0, 0x62, "Keypad 0 Insert"}, LookupCase{0x2D, 1, 0x49, "INS"},
        // Normal rows marked 225 answer for both flags, but not for another flag value.
        LookupCase{0xB3, 0, 0xCD, "MEDIA_PLAY_PAUSE"}, LookupCase{0xB3, 1, 0xCD, "MEDIA_PLAY_PAUSE"},
        LookupCase{0xB3, 225, 0xCD, "MEDIA_PLAY_PAUSE"}, LookupCase{0xB3, 2, 0, "UNDEFINED_0B3"},
        LookupCase{0xA3, 1, 0xE4, "R CTRL"}, LookupCase{0x6F, 1, 0x54, "/"},
        LookupCase{0x41, 1, 0, "UNDEFINED_041"}, LookupCase{0x41, 2, 0, "UNDEFINED_041"},
        LookupCase{0x41, -1, 0, "UNDEFINED_041"}, LookupCase{0x10, 0, 0, "SHIFT"},
        // Outside the tables, and the last entry.
        LookupCase{300, 0, 0, ""}, LookupCase{300, 1, 0, ""}, LookupCase{-1, 0, 0, ""},
        LookupCase{-1, 1, 0, ""}, LookupCase{0x12B, 0, 0, "UNDEFINED_12B"},
        LookupCase{0x12B, 1, 0, "UNDEFINED_12B"}, LookupCase{0x100, 0, 0, "UNDEFINED_100"},
        LookupCase{0x00, 0, 0, ""}, LookupCase{0xE8, 0, 0, "UNDEFINED_0E8"},
        // Both ends of every rule range.
        LookupCase{0x41, 0, 0x04, "A"}, LookupCase{0x5A, 0, 0x1D, "Z"}, LookupCase{0x31, 0, 0x1E, "1"},
        LookupCase{0x39, 0, 0x26, "9"}, LookupCase{0x30, 0, 0x27, "0"}, LookupCase{0x70, 0, 0x3A, "F1"},
        LookupCase{0x7B, 0, 0x45, "F12"}, LookupCase{0x7C, 0, 0x68, "F13"}, LookupCase{0x87, 0, 0x73, "F24"},
        LookupCase{0x61, 0, 0x59, "NUMPAD 1"}, LookupCase{0x69, 0, 0x61, "NUMPAD 9"},
        LookupCase{0x60, 0, 0x62, "NUMPAD 0"}, LookupCase{0x40, 0, 0, "Undefined"},
        LookupCase{0x5B, 0, 0xE3, "L WIN"},
        // The decided rows.
        LookupCase{0xFF, 1, 0x66, "POWER"}, LookupCase{0xFF, 0, 0, "UNDEFINED_0FF"},
        LookupCase{0xC0, 0, 0x35, "`~"}, LookupCase{0xDC, 0, 0x31, "\\|"}, LookupCase{0xDE, 0, 0x34, "'\""},
        LookupCase{0x6C, 0, 0x97, "Separator"}));

// The listed codes are range ends of unassigned virtual keys. Each one must resolve to a row named
// VK_UNDEFINED_ with two hex digits, a HIDCode of -1 and the shared caption "Undefined". The case
// 0x40 in the lookup table shows that a -1 in the row reaches callers of GetHIDCodeByVKCode as 0.
TEST(KeyTables, NamedUndefinedRowsAtBothEndsOfEveryRange) {
    const int ends[] = {0x05, 0x07, 0x0A, 0x0B, 0x0E, 0x0F, 0x15, 0x1A, 0x1C, 0x1F,
                        0x3A, 0x40, 0x5E, 0x5F, 0x88, 0x8F, 0x92, 0x9F, 0xE0};
    for (int vk : ends) {
        SCOPED_TRACE(vk);
        const TKeyboardInfoTable* e = GetKeyboardInfo(vk, 0);
        ASSERT_NE(e, nullptr);
        // Worked name: vk 0x0A gives "a", then "A", then "0A" after padding to two places, so the
        // name is "VK_UNDEFINED_0A". Descriptions of unnamed rows pad to three places instead.
        EXPECT_EQ(e->VKName, QStringLiteral("VK_UNDEFINED_") +
                                 QString::number(vk, 16).toUpper().rightJustified(2, u'0'));
        EXPECT_EQ(e->HIDCode, -1);
        EXPECT_EQ(GetKeyDescriptionByVKCode(vk, 0), QStringLiteral("Undefined"));
    }
    // Just outside the ranges, the neighbours keep their own rows or the defaults.
    EXPECT_EQ(GetKeyDescriptionByVKCode(0x08, 0), QStringLiteral("BACKSPACE"));
    EXPECT_EQ(GetKeyDescriptionByVKCode(0x1B, 0), QStringLiteral("ESC"));
    EXPECT_EQ(GetKeyDescriptionByVKCode(0x90, 0), QStringLiteral("NUM LOCK"));
    EXPECT_EQ(GetKeyDescriptionByVKCode(0xA0, 0), QStringLiteral("L SHIFT"));
    EXPECT_EQ(GetKeyDescriptionByVKCode(0xE1, 0), QStringLiteral("AX"));
    // 0xB8 lies in no range. It keeps the default three-digit caption and name rather than the
    // shared "Undefined".
    EXPECT_EQ(GetKeyDescriptionByVKCode(0xB8, 0), QStringLiteral("UNDEFINED_0B8"));
    EXPECT_EQ(GetKeyboardInfo(0xB8, 0)->VKName, QStringLiteral("VK_UNDEFINED_0B8"));
}

// Both tables hold exactly 300 rows, and row v carries VKCode v, so the tables can be indexed
// directly by key code.
TEST(KeyTables, EntriesAreIndexedByCodeAndCarryTheirExtendedMark) {
    const auto normal = NormalKeyTable();
    const auto extended = ExtendedKeyTable();
    ASSERT_EQ(normal.size(), 300u);
    ASSERT_EQ(extended.size(), 300u);

    // Normal rows marked 225 answer for flags 0, 1 and 225 but not for 2. For example, 0xB3 gives
    // 0xCD for flags 0, 1 and 225, and 0 for flag 2.
    const std::set<int> bothWays = {0x2C, 0x5B, 0x5C, 0x5D, 0x6F, 0x90, 0xA1, 0xA3, 0xA5,
                                    0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE,
                                    0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
    const std::set<int> extendedRows = {0x0D, 0x21, 0x22, 0x23, 0x24, 0x25,
                                        0x26, 0x27, 0x28, 0x2D, 0x2E, 0xFF};
    for (int v = 0; v < 300; ++v) {
        SCOPED_TRACE(v);
        const auto& n = normal[static_cast<std::size_t>(v)];
        const auto& x = extended[static_cast<std::size_t>(v)];
        EXPECT_EQ(n.VKCode, v);
        EXPECT_EQ(x.VKCode, v);
        EXPECT_EQ(n.Extended, bothWays.count(v) ? 225 : 224);
        EXPECT_EQ(x.Extended, 225);
        // An extended row has a usage exactly when its code is in extendedRows. The other extended
        // rows are placeholders whose caption is the padded code, for example v = 0x41 gives
        // "UNDEFINED_041".
        EXPECT_EQ(x.HIDCode != -1, extendedRows.count(v) == 1);
        if (!extendedRows.count(v)) {
            EXPECT_EQ(x.KeyDescription, QStringLiteral("UNDEFINED_") +
                                            QString::number(v, 16).toUpper().rightJustified(3, u'0'));
        }
    }
    // Code 0x2D differs by table. This is why the lookup gives usage 0x62 for flag 0 and 0x49 for
    // flag 1.
    EXPECT_EQ(normal[0x2D].VKName, QStringLiteral("VK_NUMPAD0_INSERT"));
    EXPECT_EQ(extended[0x2D].VKName, QStringLiteral("VK_INSERT"));
    EXPECT_EQ(extended[0xFF].VKName, QStringLiteral("VK_POWER"));
    // A ScanCode of 0 means the row carries none, as for normal 0x41. The scan-code test still
    // expects 0x1E to give VK_A, so that lookup is not limited to the scan codes stored in rows.
    EXPECT_EQ(extended[0xFF].ScanCode, 94);
    EXPECT_EQ(normal[0xC0].ScanCode, 41);
    EXPECT_EQ(normal[0xE2].ScanCode, 86);
    EXPECT_EQ(normal[0x41].ScanCode, 0);
}

// GetHIDCodeByVKCode returns the usage whatever its page. The keyboard-usage lookup returns it
// only for keyboard-page rows and returns 0 otherwise, and IsKeyboardPageKey must agree with that.
// For example, 0xA4 with flag 0 and 0xAD with flag 1 both have usage 0xE2, but only the first is a
// keyboard key.
TEST(KeyTables, OnlyKeyboardPageUsagesServeAsKeyboardKeys) {
    struct Case {
        int key, extended, usage, keyboardUsage;
    };
    const Case cases[] = {
        {0x41, 0, 0x04, 0x04}, {0xA4, 0, 0xE2, 0xE2}, // L ALT: keyboard usage 0xE2
        {0xAD, 1, 0xE2, 0},    {0xAD, 0, 0xE2, 0},    // volume mute: consumer usage 0xE2
        {0xB3, 1, 0xCD, 0},    {0xA6, 1, 0x224, 0},   {0xB5, 1, 0x183, 0},   {0xFF, 1, 0x66, 0x66},
        {0x10, 0, 0, 0},       {0x41, 1, 0, 0},       {0x0D, 1, 0x58, 0x58}, {300, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetHIDCodeByVKCode(c.key, c.extended), c.usage);
        EXPECT_EQ(GetKeyboardUsageByVKCode(c.key, c.extended), c.keyboardUsage);
        EXPECT_EQ(IsKeyboardPageKey(c.key, c.extended), c.keyboardUsage != 0);
    }
    // Every keyboard-page usage fits the one byte the device reports carry.
    for (const auto table : {NormalKeyTable(), ExtendedKeyTable()}) {
        for (const auto& e : table) {
            if (e.UsagePage == kHidPageKeyboard) {
                EXPECT_LE(e.HIDCode, 0xFF) << e.VKName.toStdString();
            }
        }
    }
}

// Only the low four input bits count: 1 Alt, 2 Ctrl, 4 Shift, 8 WIN. They map to the HID bits Ctrl
// 0x01, Shift 0x02, Alt 0x04 and WIN 0x08, and the text always follows the order Alt, Ctrl, Shift,
// WIN. Worked example: 6 is Ctrl and Shift, giving 0x01 | 0x02 = 0x03. 0x12 keeps only bit 2, so
// it gives Ctrl. -1 has all low bits set, so it gives all four.
TEST(KeyTables, ModifierStringsAndHidBits) {
    struct Case {
        int modifier;
        const char* text;
        int bits;
    };
    const Case cases[] = {
        {0, "", 0x00},
        {1, "Alt+", 0x04},
        {2, "Ctrl+", 0x01},
        {4, "Shift+", 0x02},
        {8, "WIN+", 0x08},
        {15, "Alt+Ctrl+Shift+WIN+", 0x0F},
        {6, "Ctrl+Shift+", 0x03},
        {9, "Alt+WIN+", 0x0C},
        {0xF0, "", 0x00},
        {0x12, "Ctrl+", 0x01},
        {-1, "Alt+Ctrl+Shift+WIN+", 0x0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifier);
        EXPECT_EQ(GetModifierKeyString(c.modifier), QString::fromLatin1(c.text));
        EXPECT_EQ(GetHIDModifierBits(c.modifier), c.bits);
    }
}

// For scan codes, flag 0 selects the normal key and flag 1 or 225 selects the extended key. Any
// other flag yields 0, so 0x1E with flag 2 gives nothing, although a key lookup with flag 2 takes
// the extended entry. The same scan code can differ by flag, for example 0x1D gives left control
// with flag 0 and right control with flag 1.
TEST(KeyTables, ScanCodesGiveVirtualKeys) {
    struct Case {
        int scan, extended, vk;
    };
    const Case cases[] = {
        {0x01, 0, VK_ESCAPE},
        {0x02, 0, VK_1},
        {0x0B, 0, VK_0},
        {0x10, 0, 'Q'},
        {0x1E, 0, VK_A},
        {0x32, 0, 'M'},
        {0x2C, 0, VK_Z},
        {0x1C, 0, VK_RETURN},
        {0x1C, 1, VK_RETURN},
        {0x1D, 0, VK_LCONTROL},
        {0x1D, 1, VK_RCONTROL},
        {0x1D, 225, VK_RCONTROL},
        {0x38, 0, VK_LMENU},
        {0x38, 1, VK_RMENU},
        {0x2A, 0, VK_LSHIFT},
        {0x36, 0, VK_RSHIFT},
        {0x35, 0, VK_OEM_2},
        {0x35, 1, VK_DIVIDE},
        {0x37, 0, VK_MULTIPLY},
        {0x37, 1, VK_SNAPSHOT},
        {0x48, 0, VK_NUMPAD0 + 8},
        {0x48, 1, VK_UP},
        {0x52, 0, VK_NUMPAD0},
        {0x52, 1, VK_INSERT},
        {0x53, 0, VK_DECIMAL},
        {0x53, 1, VK_DELETE},
        {0x3B, 0, VK_F1},
        {0x44, 0, VK_F1 + 9},
        {0x57, 0, VK_F1 + 10},
        {0x58, 0, VK_F12},
        {0x29, 0, VK_OEM_3},
        {0x2B, 0, VK_OEM_5},
        {0x28, 0, VK_OEM_7},
        {0x56, 0, VK_OEM_102},
        {0x5B, 1, VK_LWIN},
        {0x5D, 1, VK_APP},
        {0x5E, 1, VK_POWER},
        {0x22, 1, VK_MEDIA_PLAY_PAUSE},
        // Nothing there, outside the set, or an unknown flag.
        {0x5E, 0, 0},
        {0x1E, 1, 0},
        {0x54, 0, 0},
        {0, 0, 0},
        {-1, 0, 0},
        {0x80, 0, 0},
        {0x1E, 2, 0},
    };
    for (const Case& c : cases) {
        // std::hex stays in effect for the flag as well, so a flag of 225 is shown as e1.
        SCOPED_TRACE(testing::Message() << "scan 0x" << std::hex << c.scan << " flag " << c.extended);
        EXPECT_EQ(VirtualKeyFromScanCode(c.scan, c.extended), c.vk);
    }
}

// There are two directions. Every scan code 1..0x7F that yields a key under flag 0 or 1 must lead
// to a real usage and caption for that flag. Every row that stores a scan code must map back to
// its own code, using flag 0 for the normal table and flag 1 for the extended one.
TEST(KeyTables, EveryScanCodeNamesAKeyWithAUsageAndRowsRoundTrip) {
    for (int ext = 0; ext <= 1; ++ext)
        for (int scan = 1; scan < 0x80; ++scan) {
            const int vk = VirtualKeyFromScanCode(scan, ext);
            if (vk == 0)
                continue;
            SCOPED_TRACE(testing::Message() << "scan " << scan << " ext " << ext);
            EXPECT_NE(GetHIDCodeByVKCode(vk, ext), 0);
            EXPECT_FALSE(GetKeyDescriptionByVKCode(vk, ext).startsWith(QStringLiteral("UNDEFINED")));
        }
    // The scan codes the rows carry lead back to the rows.
    for (const auto& e : NormalKeyTable()) {
        if (e.ScanCode != 0) {
            EXPECT_EQ(VirtualKeyFromScanCode(e.ScanCode, 0), e.VKCode) << e.VKName.toStdString();
        }
    }
    for (const auto& e : ExtendedKeyTable()) {
        if (e.ScanCode != 0) {
            EXPECT_EQ(VirtualKeyFromScanCode(e.ScanCode, 1), e.VKCode) << e.VKName.toStdString();
        }
    }
}

} // namespace
