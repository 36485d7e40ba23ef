// Button function table, button bit table and the shortcut tables of the assignment menu.

#include "core/KeyTables.h"
#include "core/settings/FunctionTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <vector>

// Lets gtest print QString values as quoted text in failure messages instead of as raw bytes.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace kv;

// Copies a record's whole object representation, padding included, so two records can be compared
// byte for byte even when the struct has no operator==.
template <typename Record> std::vector<std::uint8_t> bytesOf(const Record& r) {
    std::vector<std::uint8_t> bytes(sizeof(Record));
    std::memcpy(bytes.data(), &r, sizeof(Record));
    return bytes;
}

// Fills every byte of a record with one value, so a byte comparison after a call shows whether the
// function wrote each byte or left some untouched.
template <typename Record> Record filled(std::uint8_t byte) {
    Record r;
    std::memset(&r, byte, sizeof(Record));
    return r;
}

// Linear search by function code; gives -1 when no row carries the code.
int rowOfCode(int code) {
    for (const auto& row : ButtonFunctionTable)
        if (row.FunctionCode == code)
            return row.RowIndex;
    return -1;
}

TEST(ButtonFunctionTable, RowsCodesAndTypes) {
    // Row indexes are checked against vector positions, so the size must be right before the loop
    // reads rows.
    ASSERT_EQ(ButtonFunctionTable.size(), 39u);
    const std::set<int> typesInUse = {1, 2, 3, 4, 5, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 25};
    std::set<int> codes;
    for (std::size_t i = 0; i < ButtonFunctionTable.size(); ++i) {
        const auto& row = ButtonFunctionTable[i];
        SCOPED_TRACE(i);
        // Each row stores its own position, and the test requires that stored index to match where
        // the row sits.
        EXPECT_EQ(row.RowIndex, static_cast<int>(i));
        // std::set::insert returns false in .second for a value already present, which flags a
        // duplicate code.
        EXPECT_TRUE(codes.insert(row.FunctionCode).second) << "code " << row.FunctionCode << " twice";
        EXPECT_EQ(typesInUse.count(row.FunctionType), 1u);
    }
    EXPECT_EQ(codes.count(17), 0u); // DISABLE has no row

    // The menu groups map onto consecutive rows of one device type.
    struct Group {
        int firstCode, lastCode, firstRow, type;
    };
    // Each group is a run of codes on consecutive rows; for example code 803 in the first group
    // must sit on row 7 + 803 - 801 = 9 with type 15.
    const Group groups[] = {{801, 808, 7, 15}, {901, 906, 15, 15}, {1001, 1007, 21, 14}};
    for (const Group& g : groups) {
        for (int code = g.firstCode; code <= g.lastCode; ++code) {
            SCOPED_TRACE(code);
            const int row = rowOfCode(code);
            // When the code is absent, rowOfCode returns -1 and this comparison fails first.
            EXPECT_EQ(row, g.firstRow + code - g.firstCode);
            EXPECT_EQ(ButtonFunctionTable[static_cast<std::size_t>(row)].FunctionType, g.type);
        }
    }
    struct Single {
        int code, row, type;
    };
    // The remaining codes, each with its expected row and type, are listed one per entry.
    const Single singles[] = {{1, 0, 1},      {2, 1, 2},    {3, 2, 3},    {4, 3, 5},
                              {5, 4, 4},      {6, 5, 16},   {7, 6, 15},   {1008, 28, 19},
                              {1009, 29, 14}, {11, 30, 17}, {12, 31, 25}, {13, 32, 8},
                              {14, 33, 10},   {15, 34, 9},  {16, 35, 13}, {18, 38, 14}};
    for (const Single& s : singles) {
        SCOPED_TRACE(s.code);
        EXPECT_EQ(rowOfCode(s.code), s.row);
        EXPECT_EQ(ButtonFunctionTable[static_cast<std::size_t>(s.row)].FunctionType, s.type);
    }
    // The named row constant and the named type constant must agree with the table.
    EXPECT_EQ(ButtonFunctionTable[kMicrophoneMuteFunctionRow].FunctionType, kFunctionTypeMicrophoneMute);
}

TEST(ButtonBitTable, ReportIdAndOneBitPerButton) {
    using Bytes = std::array<std::uint8_t, 4>;
    // Spot checks of boundary entries (the first, the first and second of the third byte, the
    // first and last of the fourth byte) before the general rule is checked.
    EXPECT_EQ(ButtonBitTable[0], (Bytes{0x07, 0x01, 0x00, 0x00}));
    EXPECT_EQ(ButtonBitTable[8], (Bytes{0x07, 0x00, 0x01, 0x00}));
    EXPECT_EQ(ButtonBitTable[9], (Bytes{0x07, 0x00, 0x02, 0x00}));
    EXPECT_EQ(ButtonBitTable[16], (Bytes{0x07, 0x00, 0x00, 0x01}));
    EXPECT_EQ(ButtonBitTable[23], (Bytes{0x07, 0x00, 0x00, 0x80}));
    ASSERT_EQ(ButtonBitTable.size(), 24u);
    for (std::size_t j = 0; j < ButtonBitTable.size(); ++j) {
        const auto& e = ButtonBitTable[j];
        std::uint32_t value = 0;
        // Assembles the four bytes little-endian, so entry 9, bytes {0x07, 0x00, 0x02, 0x00},
        // gives 0x00020007.
        for (int b = 3; b >= 0; --b)
            value = (value << 8) | e[static_cast<std::size_t>(b)];
        // The first byte is 0x07 and button j sets bit 8 + j; for j = 9 that is 7 + (1 << 17) =
        // 0x20007.
        EXPECT_EQ(value, 7u + (1u << (8 + j))) << "entry " << j;
    }
}

TEST(ShortcutTables, BasicCombinations) {
    const char keys[] = {'X', 'C', 'V', 'A', 'F', 'N', 'P', 'S'};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // With the 0xAB fill, a byte the function skips stays 0xAB and differs from the zeroed
        // expected record.
        auto info = filled<TCOMBOKEYINFO>(0xAB); // every byte is written
        GetBasicComboKey(i, info);
        TCOMBOKEYINFO expected{};
        // Modifier value 2 yields the "Ctrl+" caption checked below.
        expected.nModifier = 2;
        expected.nKeyValue1 = static_cast<std::uint16_t>(keys[i]);
        EXPECT_EQ(bytesOf(info), bytesOf(expected));
        // The caption joins the modifier text with the key's description, so both lookups are
        // tested together.
        EXPECT_EQ(GetModifierKeyString(info.nModifier) + GetKeyDescriptionByVKCode(info.nKeyValue1, 0),
                  QStringLiteral("Ctrl+") + QChar(keys[i]));
    }
}

TEST(ShortcutTables, AdvancedCombinations) {
    struct Case {
        int modifier, key;
        const char* caption;
    };
    // Modifier 1 yields "Alt+" and 8 yields "WIN+" in these captions.
    const Case cases[] = {{1, 0x09, "Alt+TAB"}, {1, 0x73, "Alt+F4"}, {8, 0x45, "WIN+E"},
                          {8, 0x52, "WIN+R"},   {8, 0x44, "WIN+D"},  {8, 0x4C, "WIN+L"}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        auto info = filled<TCOMBOKEYINFO>(0xAB);
        GetAdvancedComboKey(i, info);
        TCOMBOKEYINFO expected{};
        expected.nModifier = static_cast<std::uint16_t>(cases[i].modifier);
        expected.nKeyValue1 = static_cast<std::uint16_t>(cases[i].key);
        EXPECT_EQ(bytesOf(info), bytesOf(expected));
        EXPECT_EQ(GetModifierKeyString(info.nModifier) + GetKeyDescriptionByVKCode(info.nKeyValue1, 0),
                  QString::fromLatin1(cases[i].caption));
    }
}

TEST(ShortcutTables, MediaKeys) {
    const int usages[] = {0x00CD, 0x00B7, 0x00B6, 0x00B5, 0x00E9, 0x00EA, 0x00E2, 0x0183};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        auto info = filled<THID_CODE_INFO>(0xAB);
        GetMediaKeyCode(i, info);
        // Only the first key value holds the usage; the other key value and the modifier must be
        // cleared over the 0xAB fill.
        EXPECT_EQ(info.nKeyValue1, usages[i]);
        EXPECT_EQ(info.nKeyValue2, 0);
        EXPECT_EQ(info.nModifier, 0);
    }
}

TEST(ShortcutTables, ZeroEntriesAndIndexesOutsideTheTables) {
    // Listed-past entries are zero records.
    for (int i : {8, 49}) {
        auto info = filled<TCOMBOKEYINFO>(0xAB);
        GetBasicComboKey(i, info);
        EXPECT_EQ(bytesOf(info), bytesOf(TCOMBOKEYINFO{})) << i;
    }
    for (int i : {6, 49}) {
        auto info = filled<TCOMBOKEYINFO>(0xAB);
        GetAdvancedComboKey(i, info);
        EXPECT_EQ(bytesOf(info), bytesOf(TCOMBOKEYINFO{})) << i;
    }
    for (int i : {8, 49}) {
        auto info = filled<THID_CODE_INFO>(0xAB);
        GetMediaKeyCode(i, info);
        EXPECT_EQ(bytesOf(info), bytesOf(THID_CODE_INFO{})) << i;
    }

    // Outside 0..49 the caller's record is left as it was.
    for (int i : {50, 51, 1000, -1, -50}) {
        SCOPED_TRACE(i);
        // A fill different from 0xAB makes this check independent of the earlier cases.
        const auto comboBefore = filled<TCOMBOKEYINFO>(0x5A);
        auto combo = comboBefore;
        GetBasicComboKey(i, combo);
        EXPECT_EQ(bytesOf(combo), bytesOf(comboBefore));
        // The same record goes through both combo lookups, so neither may touch it for these
        // indexes.
        GetAdvancedComboKey(i, combo);
        EXPECT_EQ(bytesOf(combo), bytesOf(comboBefore));

        const auto mediaBefore = filled<THID_CODE_INFO>(0x5A);
        auto media = mediaBefore;
        GetMediaKeyCode(i, media);
        EXPECT_EQ(bytesOf(media), bytesOf(mediaBefore));
    }
}

} // namespace
