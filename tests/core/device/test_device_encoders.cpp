// The encoders of the mouse's memory blocks: button entries and tables, DPI table, polling-rate code,
// LED block, macro events and the macro area, and the upload's button order.

#include "core/KeyTables.h"
#include "core/device/DeviceEncoders.h"
#include "core/settings/FactoryDefaults.h"
#include "core/settings/FunctionTables.h"
#include "support/RecordBuilders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kv;
using kvtest::macroAction;

namespace {

using Entry = std::array<std::uint8_t, 4>;
using Event = TDeviceMacroEvent;

// The profile is allocated on the heap, and each button record in it carries a reserved array of
// more than 2000 bytes; std::make_unique value-initializes it, so a case sets only the fields it
// checks.
std::unique_ptr<TMouseProfileInfo> newProfile() {
    return std::make_unique<TMouseProfileInfo>(); // all zero
}

// A macro of `count` actions: key A pressed and released in turn.
void fillMacro(TMACROKEYINFO& m, int count) {
    // Only min(count, kMacroActionCount) actions are written, so MacroList is never overrun. Even
    // positions are presses (state 1) and odd ones are releases: count 5 gives press, release,
    // press, release, press.
    for (int j = 0; j < std::min(count, kMacroActionCount); ++j)
        m.MacroList[j] = macroAction(kMacroActionKey, (j % 2 == 0) ? 1 : 0, VK_A, 0);
    // The count is stored unclamped, so oversized values such as 70 or 1000 reach the encoders,
    // and the encoders must clamp them themselves.
    m.MacroListCount = count;
}

// Byte 0 of the table is the button count, and entry k fills the four bytes from 1 + 4k. For
// example, k = 2 reads bytes 9 to 12.
Entry entryAt(const TDeviceButtonTable& t, int k) {
    return {t[1 + 4 * k], t[2 + 4 * k], t[3 + 4 * k], t[4 + 4 * k]};
}

// Garbage in every payload field, so that an entry shows which fields its type reads.
void fillAllPayloads(TBUTTONFUNCINFO& b) {
    b.MouseKeyParam = 0x1234;
    b.AuxValue1 = 0x11;
    b.AuxValue2 = 0x22;
    // The low bytes 0x27 and 0x02 of these two values are what the media-key row expects in bytes
    // 2 and 3.
    b.MediaKeyInfo = {0x0227, 0x0102, 0};
    b.ComboKeyInfo.nKeyValue1 = 'C';
    b.ComboKeyInfo.nModifier = 2;
    b.SingleKeyInfo.nKeyValue1 = 'B';
    b.RawParams[0] = 0x31;
    b.RawParams[1] = 0x32;
    b.RawParams[2] = 0x33;
    b.FireKeyInfo.KeyCode = 130;
    b.FireKeyInfo.nLoopCount = 4;
    b.FireKeyInfo.DelyValue = 9;
    fillMacro(b.MacroKeyInfo, 2);
    b.MacroKeyInfo.nMacroIndex = 6;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Button entries

TEST(DeviceButtonEntry, OneRowPerFunctionType) {
    // name labels a failing row, set changes the fields under test after the garbage fill, and
    // expected is the four-byte entry.
    struct Row {
        std::string name;
        std::function<void(TBUTTONFUNCINFO&)> set;
        Entry expected;
    };
    // Every row starts from fillAllPayloads, so a zero in expected proves the type ignores that
    // field. For example, right click gives {2, 0, 0, 0} even though MouseKeyParam is 0x1234.
    // Types 11 and 12 read AuxValue1 (0x11), and type 18 puts AuxValue2 (0x22) in the last byte.
    const std::vector<Row> rows = {
        {"left click, low byte of the mouse parameter", [](auto& b) { b.FunctionType = 1; }, {1, 0x34, 0, 0}},
        {"right click", [](auto& b) { b.FunctionType = 2; }, {2, 0, 0, 0}},
        {"middle button", [](auto& b) { b.FunctionType = 3; }, {3, 0, 0, 0}},
        {"backward", [](auto& b) { b.FunctionType = 4; }, {4, 0, 0, 0}},
        {"forward", [](auto& b) { b.FunctionType = 5; }, {5, 0, 0, 0}},
        {"DPI switch", [](auto& b) { b.FunctionType = 8; }, {8, 0, 0, 0}},
        {"DPI -", [](auto& b) { b.FunctionType = 9; }, {9, 0, 0, 0}},
        {"DPI +", [](auto& b) { b.FunctionType = 10; }, {10, 0, 0, 0}},
        {"type 11", [](auto& b) { b.FunctionType = 11; }, {11, 0x11, 0, 0}},
        {"type 12", [](auto& b) { b.FunctionType = 12; }, {12, 0x11, 0, 0}},
        {"profile switch", [](auto& b) { b.FunctionType = 13; }, {13, 0, 0, 0}},
        {"media key: low bytes of both values", [](auto& b) { b.FunctionType = 14; }, {14, 0, 0x27, 0x02}},
        {"combination Ctrl+Shift+C+F4",
         [](auto& b) {
             // Modifier bits 2 and 4 come out as 0x01 and 0x02. Key 1 is still 'C' from the fill
             // (usage 0x06), and key 2 is VK_F4 (usage 0x3D).
             b.FunctionType = 15;
             b.ComboKeyInfo.nModifier = 2 | 4;
             b.ComboKeyInfo.nKeyValue2 = VK_F4;
         },
         {15, 0x01 | 0x02, 0x06, 0x3D}},
        {"combination Alt+Windows with an extended arrow key",
         [](auto& b) {
             // Modifier bits 1 and 8 come out as 0x04 and 0x08. nKeyValue2 was never filled, so
             // the last byte is 0.
             b.FunctionType = 15;
             b.ComboKeyInfo.nModifier = 1 | 8;
             b.ComboKeyInfo.nKeyValue1 = VK_RIGHT;
             b.ComboKeyInfo.nKey1Extended = 1;
         },
         {15, 0x04 | 0x08, 0x4F, 0}},
        {"combination with a media key gives usage 0",
         [](auto& b) {
             // The modifier left at 2 by the fill gives 0x01, and the extended volume key maps to
             // usage 0.
             b.FunctionType = 15;
             b.ComboKeyInfo.nKeyValue1 = VK_VOLUME_UP;
             b.ComboKeyInfo.nKey1Extended = 1;
         },
         {15, 0x01, 0, 0}},
        {"single key B", [](auto& b) { b.FunctionType = 16; }, {16, 0, 0x05, 0}},
        {"single key that is a browser key gives usage 0",
         [](auto& b) {
             // Without this override, the fill's 'B' gives usage 0x05, as the row above shows.
             b.FunctionType = 16;
             b.SingleKeyInfo.nKeyValue1 = VK_BROWSER_HOME;
             b.SingleKeyInfo.nKey1Extended = 1;
         },
         {16, 0, 0, 0}},
        {"macro without actions",
         [](auto& b) {
             // With no actions the slot number still goes out in byte 1, but the length bytes are
             // 0.
             b.FunctionType = 17;
             b.MacroKeyInfo.MacroListCount = 0;
             b.MacroKeyInfo.nMacroIndex = 3;
         },
         {17, 3, 0, 0}},
        {"macro of 5 actions looping while held, slot 2",
         [](auto& b) {
             // 5 actions take 3 bytes each, plus a 3-byte end event: 5 × 3 + 3 = 18 bytes.
             // Loop-while-held adds 0x80 to slot 2, giving 0x82.
             b.FunctionType = 17;
             fillMacro(b.MacroKeyInfo, 5);
             b.MacroKeyInfo.nMacroIndex = 2;
             b.MacroKeyInfo.nLoopRunWhenPressed = 1;
         },
         {17, 0x82, 18, 0}},
        {"type 18", [](auto& b) { b.FunctionType = 18; }, {18, 0, 0, 0x22}},
        {"microphone mute: raw parameters", [](auto& b) { b.FunctionType = 19; }, {19, 0x31, 0x32, 0x33}},
        {"fire key: key code, shots, delay",
         [](auto& b) {
             b.FunctionType = 25;
             b.FireKeyInfo.DelyValue = 0x0105;
         },
         {25, 130, 4, 0x05}},
        {"disabled button", [](auto& b) { b.FunctionType = 0; }, {0, 0, 0, 0}},
        {"unknown type", [](auto& b) { b.FunctionType = 77; }, {77, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        auto b = std::make_unique<TBUTTONFUNCINFO>();
        fillAllPayloads(*b);
        row.set(*b);
        EXPECT_EQ(EncodeButtonEntry(*b), row.expected) << row.name;
    }
}

// MacroListCount stays 70, but a slot holds at most 59 events: 59 × 3 + 3 = 180, which becomes low
// byte 180 and high byte 0. Slot 29 is the last of the 30.
TEST(DeviceButtonEntry, MacroButtonNamesTheSlotsClampedByteCount) {
    auto b = std::make_unique<TBUTTONFUNCINFO>();
    b->FunctionType = kFunctionTypeMacro;
    fillMacro(b->MacroKeyInfo, 70); // more than a slot takes
    b->MacroKeyInfo.nMacroIndex = 29;
    EXPECT_EQ(EncodeButtonEntry(*b), (Entry{17, 29, 180, 0}));

    // The same macro in a list: its slot holds exactly as many bytes as the button names.
    auto list = std::make_unique<TMACROKEYINFOLIST>();
    list->MacroInfos[0] = b->MacroKeyInfo;
    list->nMacroInfoCount = 1;
    TDeviceMacroArea area;
    // The area builder must cut the same macro to the same 180 bytes that the button entry
    // announces.
    BuildDeviceMacroData(*list, area);
    EXPECT_EQ(DeviceMacroSlotCount(area, 0), 180);

    // A negative count counts as no actions, so the length is 0 while the type and slot remain.
    b->MacroKeyInfo.MacroListCount = -4; // damaged count: no actions
    EXPECT_EQ(EncodeButtonEntry(*b), (Entry{17, 29, 0, 0}));
}

TEST(DeviceButtonEntry, MacroIndexOfNoSlotGivesADisabledButton) {
    // A damaged or foreign profile: an index past the 30 slots plays no macro at all, neither the last
    // slot's nor (through the loop bit) another one's.
    auto b = std::make_unique<TBUTTONFUNCINFO>();
    b->FunctionType = kFunctionTypeMacro;
    fillMacro(b->MacroKeyInfo, 5);
    b->MacroKeyInfo.nLoopRunWhenPressed = 1;
    // 128 and 200 are included because, once 0x80 is set, their low bits would name a real slot.
    // Every index from 30 up must give the all-zero entry.
    for (const int index : {30, 31, 128, 200, 0xFFFF}) {
        b->MacroKeyInfo.nMacroIndex = static_cast<std::uint16_t>(index);
        EXPECT_EQ(EncodeButtonEntry(*b), (Entry{0, 0, 0, 0})) << index;
    }
}

// ---------------------------------------------------------------------------------------------------
// Button table

TEST(DeviceButtonTable, ButtonCountZeroGivesAllZero) {
    auto p = kvtest::factoryProfile(0, 45000.5);
    p->ConfigInfo.ButtonCount = 0;
    TDeviceButtonTable t;
    // The table is pre-filled with 0xEE, so an all-zero result shows that every byte was written,
    // not just left alone.
    t.fill(0xEE);
    BuildDeviceButtonTable(*p, t);
    EXPECT_EQ(t, TDeviceButtonTable{});
}

TEST(DeviceButtonTable, EntriesFromTheCountOnAreZeroAndTheCountIsClamped) {
    auto p = kvtest::factoryProfile(0, 45000.5);
    TDeviceButtonTable t;
    // With count 3, t[0] is 3 and only entries 0 to 2 come from the profile.
    p->ConfigInfo.ButtonCount = 3;
    BuildDeviceButtonTable(*p, t);
    EXPECT_EQ(t[0], 3);
    EXPECT_EQ(entryAt(t, 0), (Entry{1, 0, 0, 0}));
    EXPECT_EQ(entryAt(t, 2), (Entry{3, 0, 0, 0}));
    for (int k = 3; k < kDeviceButtonEntryCount; ++k)
        EXPECT_EQ(entryAt(t, k), (Entry{})) << k;

    // 1000 clamps to 19 entries, and -1 behaves like 0: the whole table is zero.
    p->ConfigInfo.ButtonCount = 1000; // damaged: all 19 entries, never more
    BuildDeviceButtonTable(*p, t);
    EXPECT_EQ(t[0], 19);
    EXPECT_EQ(entryAt(t, 18), (Entry{13, 0, 0, 0}));
    p->ConfigInfo.ButtonCount = -1;
    BuildDeviceButtonTable(*p, t);
    EXPECT_EQ(t, TDeviceButtonTable{});
}

TEST(DeviceButtonTable, FactoryProfileEntries) {
    auto p = kvtest::factoryProfile(2, 45000.5);
    TDeviceButtonTable t;
    BuildDeviceButtonTable(*p, t);
    // This factory profile has 18 buttons, so entry 18 stays zero.
    EXPECT_EQ(t[0], 18);
    EXPECT_EQ(entryAt(t, 3), (Entry{25, 129, 3, 1})); // fire: left button, 3 shots, 1 ms
    EXPECT_EQ(entryAt(t, 4), (Entry{10, 0, 0, 0}));
    EXPECT_EQ(entryAt(t, 6), (Entry{16, 0, 0x1E, 0}));  // key 1
    EXPECT_EQ(entryAt(t, 15), (Entry{16, 0, 0x27, 0})); // key 0
    EXPECT_EQ(entryAt(t, 16), (Entry{16, 0, 0x57, 0})); // keypad +
    EXPECT_EQ(entryAt(t, 18), (Entry{}));               // beyond the count
}

// ---------------------------------------------------------------------------------------------------
// The upload's order and blocks

TEST(DeviceButtonOrder, ReorderMovesWholeRecordsAndKeepsTheRest) {
    auto p = newProfile();
    for (int i = 0; i < kButtonFuncInfoCount; ++i) {
        p->ConfigInfo.ButtonFuncInfo[i].ButtonIndex = static_cast<std::uint16_t>(i);
        p->ConfigInfo.ButtonFuncInfo[i].FunctionType = 100 + i;
        p->ConfigInfo.ButtonFuncInfo[i].Reserved1241[2000] = static_cast<std::uint8_t>(i);
    }
    p->ConfigInfo.ButtonCount = 7;
    // Each element is a 1-based button number whose whole record moves to that place. 3 puts
    // record 2 first, 1 puts record 0 second, 19 puts record 18 fourth, and 2 puts record 1 fifth.
    // Places past the list keep their own records.
    const int list[] = {3, 1, 0, 19, 2};
    ReorderButtonFuncInfo(*p, list);
    const auto& e = p->ConfigInfo.ButtonFuncInfo;
    EXPECT_EQ(e[0].ButtonIndex, 2);
    // Reserved1241[2000] moving with ButtonIndex shows that whole records are copied, not just the
    // header fields.
    EXPECT_EQ(e[0].Reserved1241[2000], 2);
    EXPECT_EQ(e[1].FunctionType, 100);
    EXPECT_EQ(e[2].FunctionType, 102); // number 0 names no button: the place keeps its entry
    EXPECT_EQ(e[3].ButtonIndex, 18);
    EXPECT_EQ(e[4].ButtonIndex, 1);
    for (int k = 5; k < kButtonFuncInfoCount; ++k)
        EXPECT_EQ(e[k].ButtonIndex, k);
    EXPECT_EQ(p->ConfigInfo.ButtonCount, 7);
}

TEST(DeviceButtonOrder, UploadBlocksOfAFactoryProfile) {
    auto p = kvtest::factoryProfile(2, 45000.5);
    TDeviceProfileBlocks blocks;
    BuildDeviceProfileBlocks(*p, blocks);

    // The same as the upload's steps done on a copy.
    auto copy = std::make_unique<TMouseProfileInfo>(*p);
    // These three steps repeat the upload: the count is forced to 19, record 18 becomes a profile
    // switch in group 0, and then kUploadButtonOrder is applied before the table is built.
    copy->ConfigInfo.ButtonCount = 19;
    copy->ConfigInfo.ButtonFuncInfo[18].FunctionGroup = 0;
    copy->ConfigInfo.ButtonFuncInfo[18].FunctionType = kFunctionTypeProfileSwitch;
    ReorderButtonFuncInfo(*copy, kUploadButtonOrder);
    TDeviceButtonTable expected;
    BuildDeviceButtonTable(*copy, expected);
    EXPECT_EQ(blocks.ButtonTable, expected);

    EXPECT_EQ(blocks.ButtonTable[0], 19);
    // After the reorder, entry 3 holds button 7's record, which is entry 6 in the unordered table
    // of FactoryProfileEntries.
    EXPECT_EQ(entryAt(blocks.ButtonTable, 3), (Entry{16, 0, 0x1E, 0}));  // button 7: key 1
    EXPECT_EQ(entryAt(blocks.ButtonTable, 6), (Entry{25, 129, 3, 1}));   // button 4: fire
    EXPECT_EQ(entryAt(blocks.ButtonTable, 7), (Entry{9, 0, 0, 0}));      // button 6: DPI -
    EXPECT_EQ(entryAt(blocks.ButtonTable, 8), (Entry{10, 0, 0, 0}));     // button 5: DPI +
    EXPECT_EQ(entryAt(blocks.ButtonTable, 9), (Entry{13, 0, 0, 0}));     // the profile switch
    EXPECT_EQ(entryAt(blocks.ButtonTable, 18), (Entry{16, 0, 0x56, 0})); // button 18: keypad -

    // Colour 41, 197, 254 complemented; brightness 2, breathing 3.
    EXPECT_EQ(blocks.LEDBlock, (TDeviceLEDBlock{214, 58, 1, 2, 3, 0}));
    // Code 2 is what ReportRateCode gives for rates from 376 to 750.
    EXPECT_EQ(blocks.ReportRateCode, 2);
    TDeviceCPITable cpi;
    BuildDeviceCPITable(*p, cpi);
    EXPECT_EQ(blocks.CPITable, cpi);

    // Even a profile whose button 19 holds something else uploads the profile switch there.
    p->ConfigInfo.ButtonFuncInfo[18].FunctionType = kFunctionTypeSingleKey;
    // With the count lowered to 4 and button 19 holding a single key, the upload still sends 19
    // entries with the switch at entry 9.
    p->ConfigInfo.ButtonCount = 4;
    BuildDeviceProfileBlocks(*p, blocks);
    EXPECT_EQ(entryAt(blocks.ButtonTable, 9), (Entry{13, 0, 0, 0}));
    EXPECT_EQ(blocks.ButtonTable[0], 19);
}

// ---------------------------------------------------------------------------------------------------
// DPI table, polling rate

TEST(DeviceCPITable, LevelsMasksAndCurrentLevel) {
    auto p = newProfile();
    auto& c = p->ConfigInfo;
    c.CPILevel = 5;
    c.CurrentCPIIndex = 3;
    // Counts are the values divided by 50 and truncated: 16400 → 328 (0x0148), 1049 → 20, 49 → 0,
    // 65535 → 1310 (0x051E), 800 → 16.
    const int xs[] = {16400, 1049, 50, 49, 65535};
    const int ys[] = {1049, 16400, 100, 0, 800};
    for (int k = 0; k < 5; ++k) {
        c.CPIState[k].X = static_cast<std::uint16_t>(xs[k]);
        c.CPIState[k].Y = static_cast<std::uint16_t>(ys[k]);
        c.CPIState[k].Enabled = k == 3 ? 0 : 1;
        c.CPIState[k].Reserved[0] = 0x77; // never sent
    }
    c.CPIState[5].X = 9999; // levels beyond the fifth are not part of the table
    TDeviceCPITable t;
    BuildDeviceCPITable(*p, t);
    // The table is two header bytes (level count, current index) and then 8 bytes per level:
    // enabled, X low/high, Y low/high, a mask byte, then two zeros. The mask of level k is (1 <<
    // k) − 1 (0, 1, 3, 7, 0x0F), including at the disabled fourth level.
    const TDeviceCPITable expected = {5, 3,    1,    0x48, 0x01, 0x14, 0x00, 0x00, 0, 0, // 328, 20
                                      1, 0x14, 0x00, 0x48, 0x01, 0x01, 0,    0,          // 20, 328
                                      1, 0x01, 0x00, 0x02, 0x00, 0x03, 0,    0,          // 1, 2
                                      0, 0x00, 0x00, 0x00, 0x00, 0x07, 0,    0,          // 0, 0
                                      1, 0x1E, 0x05, 0x10, 0x00, 0x0F, 0,    0};         // 1310, 16
    EXPECT_EQ(t, expected);

    c.CurrentCPIIndex = 9; // damaged
    // The level count 11 clamps to 5. Index 9 clamps to the last level, 4, and -2 clamps to 0.
    c.CPILevel = 11;
    BuildDeviceCPITable(*p, t);
    EXPECT_EQ(t[0], 5);
    EXPECT_EQ(t[1], 4);
    c.CurrentCPIIndex = -2;
    BuildDeviceCPITable(*p, t);
    EXPECT_EQ(t[1], 0);
}

TEST(DeviceReportRate, CodesAndNearestFallback) {
    const struct {
        int rate;
        int code;
    } rows[] = {{125, 8}, {250, 4}, {500, 2}, {1000, 1},                      // the four rates
                {0, 8},   {1, 8},   {-40, 8}, {187, 8},  {188, 4},  {375, 4}, // tie: the slower rate
                {376, 2}, {750, 2}, {751, 1}, {2000, 1}, {65535, 1}};
    for (const auto& row : rows)
        EXPECT_EQ(ReportRateCode(row.rate), row.code) << row.rate;

    auto p = newProfile();
    p->ConfigInfo.ReportRate = 250;
    EXPECT_EQ(GetDeviceReportRateCode(*p), 4);
    // A rate of 0 falls back to the slowest code, 8, and does not fail.
    p->ConfigInfo.ReportRate = 0;
    EXPECT_EQ(GetDeviceReportRateCode(*p), 8);
}

// ---------------------------------------------------------------------------------------------------
// Macro events and the macro area

TEST(DeviceMacroEvent, OneRowPerKindOfAction) {
    const struct {
        const char* name;
        int type, state, v1, v2;
        Event expected;
    } rows[] = {
        {"key A pressed", 4, 1, VK_A, 0, {0x84, 0x04, 0x00}},
        {"key A released", 4, 0, VK_A, 0, {0x04, 0x04, 0x00}},
        {"extended arrow key pressed", 4, 1, VK_RIGHT, 1, {0x84, 0x4F, 0x01}},
        {"media key: usage 0", 4, 1, VK_VOLUME_UP, 1, {0x84, 0x00, 0x01}},
        {"left button pressed", 1, 1, 1, 0, {0x81, 1, 0}},
        {"right button released", 1, 0, 2, 0, {0x01, 2, 0}},
        {"delay of 300 ms", 6, 0, 0x2C, 0x01, {6, 0x2C, 0x01}},
        {"loop 3 times", 7, 0, 0, 3, {7, 3, 0}},
        {"loop 258 times", 7, 0, 0, 0x0102, {7, 0x02, 0x01}},
        {"loop while held", 7, 0, 1, 5, {7, 0, 0}},
        {"invalid state", 4, 2, VK_A, 0, {0, 0, 0}},
        {"invalid state of a delay", 6, 5, 1, 1, {0, 0, 0}},
        {"any other type", 2, 1, 0x10, 0x20, {0x82, 0x10, 0x20}},
    };
    for (const auto& row : rows) {
        // The event is pre-filled with 0xEE, so the invalid rows prove the encoder writes zeros
        // rather than leaving the bytes unchanged.
        Event e{0xEE, 0xEE, 0xEE};
        EncodeMacroEvent(row.type, row.state, row.v1, row.v2, e);
        EXPECT_EQ(e, row.expected) << row.name;
    }
}

TEST(DeviceMacroArea, SlotsEventsAndCounts) {
    auto list = std::make_unique<TMACROKEYINFOLIST>();
    TMACROKEYINFO& m0 = list->MacroInfos[0];
    m0.MacroList[0] = macroAction(kMacroActionKey, 1, VK_A, 0);
    m0.MacroList[1] = macroAction(kMacroActionDelay, 0, 0x2C, 0x01);
    m0.MacroList[2] = macroAction(kMacroActionKey, 0, VK_A, 0);
    m0.MacroList[3] = macroAction(kMacroActionMouseButton, 1, 1, 0); // not part of the macro
    m0.MacroListCount = 3;
    m0.nLoopCount = 2;
    TMACROKEYINFO& m1 = list->MacroInfos[1]; // no actions, repeats while held
    m1.nLoopRunWhenPressed = 1;
    m1.nLoopCount = 9;
    fillMacro(list->MacroInfos[2], 4); // beyond the list's count
    list->nMacroInfoCount = 2;

    TDeviceMacroArea area;
    area.fill(0xEE);
    BuildDeviceMacroData(*list, area);
    const std::vector<std::uint8_t> slot0(area.begin(), area.begin() + 15);
    // Slot 0 holds press A, a delay of 300, and release A, then the end event 7 with the loop
    // count 2: 12 bytes. The fourth action lies past MacroListCount and is left out.
    EXPECT_EQ(slot0, (std::vector<std::uint8_t>{0x84, 4, 0, 6, 0x2C, 1, 4, 4, 0, 7, 2, 0, 0, 0, 0}));
    // Slot 1 starts at byte 180. Its only content is the end event, with loop count 0 because it
    // repeats while held.
    EXPECT_EQ(area[180], 7);
    EXPECT_EQ(area[181], 0);
    EXPECT_EQ(area[182], 0);
    EXPECT_EQ(DeviceMacroSlotCount(area, 0), 12);
    EXPECT_EQ(DeviceMacroSlotCount(area, 1), 3);
    for (int m = 2; m < kDeviceMacroSlotCount; ++m)
        EXPECT_EQ(DeviceMacroSlotCount(area, m), 0) << m;
    // Everything the list does not fill is zero.
    for (std::size_t i = 183; i < kDeviceMacroCountOffset; ++i)
        ASSERT_EQ(area[i], 0) << i;
    // The byte counts are stored from offset 5400 at four bytes per slot, so slot 1's count is at
    // 5404.
    EXPECT_EQ(area[5400], 12);
    EXPECT_EQ(area[5404], 3);
}

TEST(DeviceMacroArea, OversizedMacrosAndListsStayInsideSlotsAndArea) {
    // The area between guard bytes: an encoder that wrote past it would change them.
    struct Guarded {
        std::array<std::uint8_t, 64> before;
        TDeviceMacroArea area;
        std::array<std::uint8_t, 64> after;
    };
    auto g = std::make_unique<Guarded>();
    g->before.fill(0xA5);
    g->after.fill(0x5A);

    auto list = std::make_unique<TMACROKEYINFOLIST>();
    for (int m = 0; m < kMacroCount; ++m) {
        // 70 actions are cut to 59, 59 fill exactly, and 1000 is cut like 70. A slot's loop count
        // is m + 1, so its end event shows which macro wrote it.
        fillMacro(list->MacroInfos[m], m == 0 ? 70 : (m == 1 ? 59 : 1000));
        list->MacroInfos[m].nLoopCount = static_cast<std::uint16_t>(m + 1);
    }
    list->MacroInfos[3].MacroListCount = -7;
    // 31 exceeds the list's capacity, and the builder must stop at its own slot limit.
    list->nMacroInfoCount = 31; // more than a list holds

    BuildDeviceMacroData(*list, g->area);
    for (std::uint8_t b : g->before)
        ASSERT_EQ(b, 0xA5);
    for (std::uint8_t b : g->after)
        ASSERT_EQ(b, 0x5A);

    EXPECT_EQ(DeviceMacroSlotCount(g->area, 0), 180); // 70 actions cut to 59
    EXPECT_EQ(DeviceMacroSlotCount(g->area, 1), 180); // 59 fill the slot exactly
    // A negative count gives no events, only the three-byte end event.
    EXPECT_EQ(DeviceMacroSlotCount(g->area, 3), 3);   // a damaged count: the end event alone
    for (int m = 0; m < kDeviceMacroSlotCount; ++m) {
        const std::uint8_t* slot = g->area.data() + 180 * m;
        const int count = DeviceMacroSlotCount(g->area, m);
        ASSERT_LE(count, 180);
        // Each slot ends with its own end event: the next slot's events did not run into it.
        EXPECT_EQ(slot[count - 3], 7) << m;
        EXPECT_EQ(slot[count - 2], m + 1) << m;
        // The button that plays the macro names the same number of bytes.
        auto b = std::make_unique<TBUTTONFUNCINFO>();
        b->FunctionType = kFunctionTypeMacro;
        b->MacroKeyInfo = list->MacroInfos[m];
        const Entry e = EncodeButtonEntry(*b);
        // Only macros with actions are compared, because a damaged negative count gives an entry
        // length of 0 while the slot still holds its 3-byte end event.
        if (list->MacroInfos[m].macroListCount() > 0) {
            // The entry's bytes 2 and 3 form the length little-endian; for slot 0 that is 180 | (0
            // << 8) = 180.
            EXPECT_EQ(e[2] | (e[3] << 8), count) << m;
        }
    }
}
