#pragma once
// The vocabularies that tie the button-assignment menu to what the mouse executes: the button function
// table (rows TButtonFunctionRow: menu code of a function -> device function type), the button bit
// table (each button's bit in the mouse's button report) and the shortcut tables behind the BASIC,
// ADVANCED and MEDIA sub-items.
//
// Menu codes: a top-level item n has the code n; sub-item i of item n has n * 100 + i; a third-level
// item j below that has (n * 100 + i) * 100 + j. The "DISABLE" item (code 17) has no row.

#include "core/settings/ProfileRecords.h"

#include <array>
#include <cstdint>

namespace kv {

// Device function types, as the rows of the button function table produce them.
inline constexpr int kFunctionTypeLeftClick = 1;
inline constexpr int kFunctionTypeRightClick = 2;
inline constexpr int kFunctionTypeMiddleButton = 3;
inline constexpr int kFunctionTypeBackward = 4;
inline constexpr int kFunctionTypeForward = 5;
inline constexpr int kFunctionTypeDpiSwitch = 8;
inline constexpr int kFunctionTypeDpiDown = 9;
inline constexpr int kFunctionTypeDpiUp = 10;
inline constexpr int kFunctionTypeProfileSwitch = 13;
inline constexpr int kFunctionTypeMediaKey = 14;
inline constexpr int kFunctionTypeKeyCombination = 15;
inline constexpr int kFunctionTypeSingleKey = 16;
inline constexpr int kFunctionTypeMacro = 17;
inline constexpr int kFunctionTypeMicrophoneMute = 19; // carried out by the monitor
inline constexpr int kFunctionTypeFireKey = 25;

// Kinds of assignment, as a button record keeps them (TBUTTONFUNCINFO::FunctionGroup).
inline constexpr std::uint8_t kFunctionGroupNone = 0;  // no function (an unused entry)
inline constexpr std::uint8_t kFunctionGroupMouse = 1; // mouse button, DPI or profile function
inline constexpr std::uint8_t kFunctionGroupCombination = 3;
inline constexpr std::uint8_t kFunctionGroupMacro = 4;
inline constexpr std::uint8_t kFunctionGroupSingleKey = 8;
inline constexpr std::uint8_t kFunctionGroupMediaKey = 10; // media keys, and the disabled button
inline constexpr std::uint8_t kFunctionGroupMicrophoneMute = 11;
inline constexpr std::uint8_t kFunctionGroupFireKey = 13;

// The menu code of "DISABLE": no row of the table carries it.
inline constexpr int kFunctionCodeDisable = 17;

// One row of the button function table. A button keeps the row in FunctionIndex, the type in
// FunctionType and the code in FunctionCode.
struct TButtonFunctionRow {
    std::int32_t RowIndex; // equal to the row's position
    std::int32_t FunctionType;
    std::int32_t FunctionCode; // menu code of the function
};

inline constexpr int kButtonFunctionRowCount = 39;
inline constexpr int kMicrophoneMuteFunctionRow = 28; // the one function the monitor carries out

inline constexpr std::array<TButtonFunctionRow, kButtonFunctionRowCount> ButtonFunctionTable = {{
    {0, 1, 1},        // CLICK
    {1, 2, 2},        // RIGHT CLICK
    {2, 3, 3},        // MIDDLE BUTTON
    {3, 5, 4},        // FORWARD
    {4, 4, 5},        // BACKWARD
    {5, 16, 6},       // SINGLE KEY
    {6, 15, 7},       // COMBO KEY
    {7, 15, 801},     // BASIC: CUT
    {8, 15, 802},     // BASIC: COPY
    {9, 15, 803},     // BASIC: PASTE
    {10, 15, 804},    // BASIC: SELECT ALL
    {11, 15, 805},    // BASIC: FIND
    {12, 15, 806},    // BASIC: NEW
    {13, 15, 807},    // BASIC: PRINT
    {14, 15, 808},    // BASIC: SAVE
    {15, 15, 901},    // ADVANCED: SWITCH WINDOW
    {16, 15, 902},    // ADVANCED: CLOSE WINDOW
    {17, 15, 903},    // ADVANCED: OPEN EXPLORER
    {18, 15, 904},    // ADVANCED: RUN
    {19, 15, 905},    // ADVANCED: SHOW DESKTOP
    {20, 15, 906},    // ADVANCED: LOCK PC
    {21, 14, 1001},   // MEDIA: PLAY/PAUSE
    {22, 14, 1002},   // MEDIA: STOP
    {23, 14, 1003},   // MEDIA: PREVIOUS TRACK
    {24, 14, 1004},   // MEDIA: NEXT TRACK
    {25, 14, 1005},   // MEDIA: VOLUME UP
    {26, 14, 1006},   // MEDIA: VOLUME DOWN
    {27, 14, 1007},   // MEDIA: MUTE
    {28, 19, 1008},   // MEDIA: MUTE(MICROPHONE), carried out by the monitor
    {29, 14, 1009},   // media key Refresh (consumer usage 0x0227); no menu item shows it
    {30, 17, 11},     // MACRO
    {31, 25, 12},     // FIRE KEY...
    {32, 8, 13},      // DPI SWITCH
    {33, 10, 14},     // DPI +
    {34, 9, 15},      // DPI -
    {35, 13, 16},     // PROFILE SWITCH
    {36, 18, 170101}, // no menu item carries this code
    {37, 18, 170102}, // no menu item carries this code
    {38, 14, 18},     // no menu item carries this code
}};

// The first row whose code is ACode; ACode itself when no row carries it.
int GetRowOfFunctionCode(int ACode);
// The code of row ARow; -1 outside the table.
int GetFunctionCodeOfRow(int ARow);
// Writes the disabled function into a record (group media key, row and code of "DISABLE", no media
// key); every other field stays, so an all-zero record becomes the all-zero button entry of the mouse.
void MakeDisabledButtonFunction(TBUTTONFUNCINFO& AInfo);

// The mouse's button input report: report ID 7 followed by a 24-bit little-endian mask.
inline constexpr std::uint8_t kButtonReportId = 7;
inline constexpr int kButtonBitCount = 24;

namespace detail {
constexpr std::array<std::array<std::uint8_t, 4>, kButtonBitCount> makeButtonBitTable() {
    std::array<std::array<std::uint8_t, 4>, kButtonBitCount> table{};
    for (int j = 0; j < kButtonBitCount; ++j) {
        const std::uint32_t value = kButtonReportId + (std::uint32_t{1} << (8 + j));
        for (int b = 0; b < 4; ++b)
            table[static_cast<std::size_t>(j)][static_cast<std::size_t>(b)] =
                static_cast<std::uint8_t>(value >> (8 * b));
    }
    return table;
}
} // namespace detail

// Entry j (button j): the report ID 7, then the mask with only bit j set (07 01 00 00 for button 0,
// 07 00 00 80 for button 23).
inline constexpr std::array<std::array<std::uint8_t, 4>, kButtonBitCount> ButtonBitTable =
    detail::makeButtonBitTable();

// Entries of each shortcut table; entries past the listed ones are zero records.
inline constexpr int kShortcutTableSize = 50;

// Media key of a MEDIA sub-item (the button assignment passes code - 1001): nKeyValue1 is the key's
// consumer usage, the rest 0. An index outside 0..49 leaves Info unchanged.
void GetMediaKeyCode(int Index, THID_CODE_INFO& Info);

// Key combination of a BASIC sub-item (the button assignment passes code - 801): Ctrl with X, C, V,
// A, F, N, P, S. An index outside 0..49 leaves Info unchanged.
void GetBasicComboKey(int Index, TCOMBOKEYINFO& Info);

// Key combination of an ADVANCED sub-item (the button assignment passes code - 901): Alt+Tab, Alt+F4,
// Windows key with E, R, D, L. An index outside 0..49 leaves Info unchanged.
void GetAdvancedComboKey(int Index, TCOMBOKEYINFO& Info);

} // namespace kv
