#pragma once
// Encoders of the mouse's memory blocks, and TDeviceProfileBlocks, the blocks of one profile: a
// profile's 77-byte button table, its 42-byte DPI table, its LED block and polling-rate code, and the
// 5,520-byte macro area that holds up to 30 macros. Pure functions of the records and the key tables; the
// records are never changed (except by ReorderButtonFuncInfo, which exists to change one).
//
// Every count and index comes out of a stored record and is read through the clamped accessors: no
// record, however damaged, makes an encoder write past a table, a macro slot or the macro area.

#include "core/settings/ProfileRecords.h"

#include <array>
#include <cstdint>
#include <span>

namespace kv {

// ---------------------------------------------------------------------------------------------------
// Block sizes and the device memory map

inline constexpr int kDeviceButtonEntryCount = 19; // entries of the button table
inline constexpr int kDeviceButtonTableSize = 77;  // count byte + 19 entries of 4 bytes
inline constexpr int kDeviceCPITableSize = 42;     // level count, current level, 5 levels of 8 bytes
inline constexpr int kDeviceCPILevelSize = 8;
inline constexpr int kDeviceLEDBlockSize = 6;
inline constexpr int kDeviceMacroEventSize = 3;
inline constexpr int kDeviceMacroSlotCount = 30;
inline constexpr int kDeviceMacroSlotSize = 180;     // bytes of one slot
inline constexpr int kDeviceMacroSlotActions = 59;   // actions that fit a slot beside the end event
inline constexpr int kDeviceMacroCountOffset = 5400; // the 30 Int32 byte counts follow the slots
inline constexpr int kDeviceMacroAreaSize = 5520;
static_assert(kDeviceButtonTableSize == 1 + 4 * kDeviceButtonEntryCount);
static_assert(kDeviceCPITableSize == 2 + kDeviceCPILevelSize * kCPILevelCount);
static_assert(kDeviceMacroSlotSize == kDeviceMacroEventSize * (kDeviceMacroSlotActions + 1));
static_assert(kDeviceMacroCountOffset == kDeviceMacroSlotSize * kDeviceMacroSlotCount);
static_assert(kDeviceMacroAreaSize == kDeviceMacroCountOffset + 4 * kDeviceMacroSlotCount);

// Addresses in the mouse's memory (profile 0..4, macro slot 0..29).
inline constexpr std::uint16_t kDeviceActiveProfileAddress = 0x43;
inline constexpr std::uint16_t kDeviceReportRateAddress = 0x48; // + profile
inline constexpr std::uint16_t kDeviceProfileStride = 0x100;
inline constexpr std::uint16_t kDeviceCPITableOffset = 0x4F;    // + profile x 0x100
inline constexpr std::uint16_t kDeviceButtonTableOffset = 0x90; // + profile x 0x100
inline constexpr std::uint16_t kDeviceLEDBlockOffset = 0xF1;    // + profile x 0x100
inline constexpr std::uint16_t kDeviceMacroBaseAddress = 0x500;
inline constexpr std::uint16_t kDeviceMacroSlotStride = 200;

constexpr std::uint16_t DeviceReportRateAddress(int profile) {
    return static_cast<std::uint16_t>(kDeviceReportRateAddress + profile);
}
constexpr std::uint16_t DeviceCPITableAddress(int profile) {
    return static_cast<std::uint16_t>(profile * kDeviceProfileStride + kDeviceCPITableOffset);
}
constexpr std::uint16_t DeviceButtonTableAddress(int profile) {
    return static_cast<std::uint16_t>(profile * kDeviceProfileStride + kDeviceButtonTableOffset);
}
constexpr std::uint16_t DeviceLEDBlockAddress(int profile) {
    return static_cast<std::uint16_t>(profile * kDeviceProfileStride + kDeviceLEDBlockOffset);
}
constexpr std::uint16_t DeviceMacroSlotAddress(int slot) {
    return static_cast<std::uint16_t>(kDeviceMacroBaseAddress + slot * kDeviceMacroSlotStride);
}

using TDeviceButtonTable = std::array<std::uint8_t, kDeviceButtonTableSize>;
using TDeviceCPITable = std::array<std::uint8_t, kDeviceCPITableSize>;
using TDeviceLEDBlock = std::array<std::uint8_t, kDeviceLEDBlockSize>;
using TDeviceMacroEvent = std::array<std::uint8_t, kDeviceMacroEventSize>;
using TDeviceMacroArea = std::array<std::uint8_t, kDeviceMacroAreaSize>;

// The button order of an upload: device entry k carries the button numbered kUploadButtonOrder[k]
// (buttons counted from 1; 19 is the profile-switch entry that the upload adds).
inline constexpr std::array<int, kDeviceButtonEntryCount> kUploadButtonOrder = {
    1, 2, 3, 7, 8, 9, 4, 6, 5, 19, 10, 11, 12, 13, 14, 15, 16, 17, 18};

// ---------------------------------------------------------------------------------------------------
// Encoders

// The button table: byte 0 the button count, then one 4-byte entry per button in use; the entries
// from the count on are zero.
void BuildDeviceButtonTable(const TMouseProfileInfo& Profile, TDeviceButtonTable& Table);

// The 4-byte entry of one button [function type, parameter 1, parameter 2, parameter 3]. A macro
// button whose macro index names no slot (outside 0..29) gives the all-zero entry of a disabled button.
std::array<std::uint8_t, 4> EncodeButtonEntry(const TBUTTONFUNCINFO& Info);

// The DPI table: level count, current level, then five levels [enabled, X / 50, Y / 50, indicator
// mask, 0, 0] (X and Y little-endian).
void BuildDeviceCPITable(const TMouseProfileInfo& Profile, TDeviceCPITable& Table);

// The polling-rate code: the report interval in milliseconds (125 -> 8, 250 -> 4, 500 -> 2,
// 1000 -> 1). Any other stored rate takes the nearest of the four (the slower one on a tie; 0 is
// 125 reports per second).
std::uint8_t GetDeviceReportRateCode(const TMouseProfileInfo& Profile);
std::uint8_t ReportRateCode(int ReportRate);

// The LED block: R, G, B complemented, then brightness, breathing speed and breathing seconds.
void BuildDeviceLEDBlock(const TLEDCONFIG& LED, TDeviceLEDBlock& Block);

// Actions of a macro that go to the mouse: MacroListCount clamped to 0..59 (a longer macro is cut
// to what fits its slot).
int DeviceMacroActionCount(const TMACROKEYINFO& Macro);
// Bytes of the macro's slot: its events and the end event.
int DeviceMacroSlotByteCount(const TMACROKEYINFO& Macro);

// The macro area: slot m (180 m) holds the events of macro m of the list and its end event; the
// Int32 at 5400 + 4 m holds the slot's byte count (0 = unused). The whole area is rewritten: slots
// past the list's count are zero. At most 30 macros and 59 actions per macro are taken.
void BuildDeviceMacroData(const TMACROKEYINFOLIST& MacroList, TDeviceMacroArea& Area);

// The byte count of slot m of an area (0 for a slot outside 0..29).
std::int32_t DeviceMacroSlotCount(const TDeviceMacroArea& Area, int Slot);
void SetDeviceMacroSlotCount(TDeviceMacroArea& Area, int Slot, std::int32_t Count);

// One 3-byte macro event from an action (type, state, the two values). A keyboard key (type 4) is
// given as virtual-key code and extended flag and goes out as its keyboard usage; the loop marker
// (type 7) takes Value2 as a 16-bit count.
void EncodeMacroEvent(int Type, int State, int Value1, int Value2, TDeviceMacroEvent& Event);

// Puts the button entries into the order of the mouse's buttons: entry k := the former entry
// List[k] - 1 (whole records), for k below List.size() (at most 19). An entry of the list outside
// 1..19 leaves its place as it was. The other entries and ButtonCount stay as they were.
void ReorderButtonFuncInfo(TMouseProfileInfo& Profile, std::span<const int> List);

// ---------------------------------------------------------------------------------------------------
// The blocks of one profile as the upload writes them

struct TDeviceProfileBlocks {
    TDeviceButtonTable ButtonTable{};
    TDeviceLEDBlock LEDBlock{};
    TDeviceCPITable CPITable{};
    std::uint8_t ReportRateCode = 0;
};

// The upload's encoding of a profile: a copy with 19 buttons whose entry 18 is the profile switch
// (function type 13), reordered by kUploadButtonOrder, then its button table, LED block, DPI table
// and polling-rate code. The profile itself is not changed.
void BuildDeviceProfileBlocks(const TMouseProfileInfo& Profile, TDeviceProfileBlocks& Blocks);

} // namespace kv
