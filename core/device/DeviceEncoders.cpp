/*
 * Turns stored profile and macro records into the byte blocks kept in the mouse's memory: 4-byte
 * button entries gathered into the button table, the DPI table, the LED block, the polling-rate
 * code, and the macro area of 30 slots with their byte counts. EncodeButtonEntry and
 * EncodeMacroEvent each encode one record. The Build functions zero their fixed-size array first
 * and then place those encodings, so no byte of an earlier call survives. BuildDeviceProfileBlocks
 * gathers one profile's blocks for an upload. The same DeviceMacroSlotByteCount helper gives the
 * byte count in a macro button's entry and in the macro area's count table.
 */
#include "core/device/DeviceEncoders.h"

#include "core/KeyTables.h"
#include "core/settings/FunctionTables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kv {

namespace {

// Little-endian split of a 16-bit value: 300 (0x12C) gives lowByte 0x2C and highByte 0x01, and
// bits above 16 are dropped.
constexpr std::uint8_t lowByte(long long value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
constexpr std::uint8_t highByte(long long value) {
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// The keyboard usage of a key, 0 for keys the mouse cannot type as a keyboard key.
std::uint8_t keyUsage(int virtualKey, int extended) {
    // Only the low byte of the table's usage is kept, which fits the one-byte key fields of button
    // entries and macro events.
    return lowByte(GetKeyboardUsageByVKCode(virtualKey, extended));
}

// Fixed entry for the profile-switch position: the function type only, with all three parameters
// zero.
constexpr std::array<std::uint8_t, 4> kProfileSwitchEntry = {
    static_cast<std::uint8_t>(kFunctionTypeProfileSwitch), 0, 0, 0};

// Entry k starts after the count byte, at 1 + 4k: k = 18 fills bytes 73..76, the last of the
// 77-byte table.
void putEntry(TDeviceButtonTable& table, int k, const std::array<std::uint8_t, 4>& entry) {
    std::copy(entry.begin(), entry.end(), table.begin() + 1 + 4 * k);
}

} // namespace

// Starts from [type, 0, 0, 0] and fills only the parameters the type uses, so any parameter a type
// does not set is zero.
std::array<std::uint8_t, 4> EncodeButtonEntry(const TBUTTONFUNCINFO& Info) {
    std::array<std::uint8_t, 4> e{lowByte(Info.FunctionType), 0, 0, 0};
    switch (Info.FunctionType) {
    case kFunctionTypeLeftClick:
        e[1] = lowByte(Info.MouseKeyParam);
        break;
    case 11:
    case 12:
        e[1] = Info.AuxValue1;
        break;
    case kFunctionTypeMediaKey:
        e[2] = lowByte(Info.MediaKeyInfo.nKeyValue1);
        e[3] = lowByte(Info.MediaKeyInfo.nKeyValue2);
        break;
    case kFunctionTypeKeyCombination: {
        const TCOMBOKEYINFO& c = Info.ComboKeyInfo;
        e[1] = GetHIDModifierBits(c.nModifier);
        e[2] = keyUsage(c.nKeyValue1, c.nKey1Extended);
        e[3] = keyUsage(c.nKeyValue2, c.nKey2Extended);
        break;
    }
    case kFunctionTypeSingleKey:
        e[2] = keyUsage(Info.SingleKeyInfo.nKeyValue1, Info.SingleKeyInfo.nKey1Extended);
        break;
    case kFunctionTypeMacro: {
        const TMACROKEYINFO& m = Info.MacroKeyInfo;
        // A slot the mouse does not have (a damaged or foreign profile): the button is disabled
        // rather than made to play another slot's macro.
        if (!m.macroIndexInRange())
            return {0, 0, 0, 0};
        // Parameter 1 holds the slot number in bits 0..6, and bit 7 is set for a macro that
        // repeats while the button is held: slot 5 with that flag gives 0x85.
        e[1] = static_cast<std::uint8_t>(m.macroIndex() | (m.nLoopRunWhenPressed != 0 ? 0x80 : 0));
        // The byte count of the macro's slot, so the mouse plays exactly what the slot holds; a macro
        // without actions names no bytes.
        const int n = DeviceMacroActionCount(m) > 0 ? DeviceMacroSlotByteCount(m) : 0;
        // The byte count goes out little-endian: a macro of 3 actions takes 3 x (3 + 1) = 12
        // bytes, so e[2] = 12 and e[3] = 0.
        e[2] = lowByte(n);
        e[3] = highByte(n);
        break;
    }
    case 18:
        e[3] = Info.AuxValue2;
        break;
    case kFunctionTypeMicrophoneMute:
        e[1] = Info.RawParams[0];
        e[2] = Info.RawParams[1];
        e[3] = Info.RawParams[2];
        break;
    case kFunctionTypeFireKey:
        e[1] = lowByte(Info.FireKeyInfo.KeyCode);
        e[2] = lowByte(Info.FireKeyInfo.nLoopCount);
        e[3] = lowByte(Info.FireKeyInfo.DelyValue);
        break;
    default: // the clicks, DPI and profile functions, a disabled button and unknown types
        break;
    }
    return e;
}

void BuildDeviceButtonTable(const TMouseProfileInfo& Profile, TDeviceButtonTable& Table) {
    const TMOUSECONFIGINFO& c = Profile.ConfigInfo;
    // Zeroed first, so the entries at or past the button count keep zero.
    Table.fill(0);
    const int count = c.buttonCount();
    Table[0] = lowByte(count);
    for (int k = 0; k < count; ++k)
        putEntry(Table, k, EncodeButtonEntry(c.ButtonFuncInfo[k]));
}

void BuildDeviceCPITable(const TMouseProfileInfo& Profile, TDeviceCPITable& Table) {
    const TMOUSECONFIGINFO& c = Profile.ConfigInfo;
    Table.fill(0);
    Table[0] = lowByte(c.cpiLevel());
    Table[1] = lowByte(c.currentCPIIndex());
    for (int k = 0; k < kCPILevelCount; ++k) {
        const TCPISTATE& s = c.CPIState[k];
        std::uint8_t* level = Table.data() + 2 + kDeviceCPILevelSize * k;
        // Values go out in units of 50: X = 1600 gives 32, stored as 32, 0. Anything below 50
        // gives 0.
        const int x = s.X / 50;
        const int y = s.Y / 50;
        level[0] = lowByte(s.Enabled);
        level[1] = lowByte(x);
        level[2] = highByte(x);
        level[3] = lowByte(y);
        level[4] = highByte(y);
        // The indicator mask has one bit per level below this one: level 0 gives 0 and level 2
        // gives 0b11 = 3. Bytes 6 and 7 of each level keep the zero from fill.
        level[5] = static_cast<std::uint8_t>((1u << k) - 1u);
    }
}

std::uint8_t ReportRateCode(int ReportRate) {
    struct Rate {
        int rate;
        std::uint8_t code;
    };
    static constexpr Rate rates[] = {{125, 8}, {250, 4}, {500, 2}, {1000, 1}};
    // Rates at or below 125, including 0 and negative values, take the slowest code without a
    // distance search.
    if (ReportRate <= rates[0].rate)
        return rates[0].code;
    const Rate* best = &rates[0];
    for (const Rate& r : rates) {
        // The strict < keeps the earlier, slower rate on a tie: 375 is 125 away from both 250 and
        // 500, so best stays at 250 and the result is 4.
        if (std::abs(ReportRate - r.rate) < std::abs(ReportRate - best->rate))
            best = &r;
    }
    return best->code;
}

std::uint8_t GetDeviceReportRateCode(const TMouseProfileInfo& Profile) {
    return ReportRateCode(Profile.ConfigInfo.ReportRate);
}

void BuildDeviceLEDBlock(const TLEDCONFIG& LED, TDeviceLEDBlock& Block) {
    // Colour bytes are stored complemented (R = 255 goes out as 0, R = 0 as 255). The other three
    // bytes are copied as they are.
    Block = {static_cast<std::uint8_t>(~LED.R),
             static_cast<std::uint8_t>(~LED.G),
             static_cast<std::uint8_t>(~LED.B),
             LED.BRIGHT_LEVEL,
             LED.BREATH_SPEED,
             LED.BREATH_SECOND};
}

int DeviceMacroActionCount(const TMACROKEYINFO& Macro) {
    return std::min(Macro.macroListCount(), kDeviceMacroSlotActions);
}

int DeviceMacroSlotByteCount(const TMACROKEYINFO& Macro) {
    // One 3-byte event per action sent, plus the end event: 59 actions give 180 bytes, exactly one
    // slot.
    return kDeviceMacroEventSize * (DeviceMacroActionCount(Macro) + 1);
}

void EncodeMacroEvent(int Type, int State, int Value1, int Value2, TDeviceMacroEvent& Event) {
    // A state other than 0 or 1 yields an all-zero event rather than a type byte with a stray high
    // bit.
    if (State != 0 && State != 1) {
        Event = {0, 0, 0};
        return;
    }
    // State 1 sets bit 7 of the type byte: type 4 with state 1 gives 0x84.
    const std::uint8_t kind = lowByte(Type + 0x80 * State);
    switch (Type) {
    case kMacroActionDelay:
        // A delay event ignores State: its first byte is the plain type.
        Event = {static_cast<std::uint8_t>(kMacroActionDelay), lowByte(Value1), lowByte(Value2)};
        break;
    case kMacroActionLoop: {
        // Value1 set: repeat while the button is held; else Value2 is the number of runs.
        const int count = Value1 > 0 ? 0 : (Value2 & 0xFFFF);
        Event = {kind, lowByte(count), highByte(count)};
        break;
    }
    case kMacroActionKey:
        // The usage looked up from virtual-key code Value1 with extended flag Value2, followed by
        // the low byte of that flag itself.
        Event = {kind, keyUsage(Value1, Value2), lowByte(Value2)};
        break;
    default:
        Event = {kind, lowByte(Value1), lowByte(Value2)};
        break;
    }
}

std::int32_t DeviceMacroSlotCount(const TDeviceMacroArea& Area, int Slot) {
    if (Slot < 0 || Slot >= kDeviceMacroSlotCount)
        return 0;
    std::int32_t count;
    std::memcpy(&count, Area.data() + kDeviceMacroCountOffset + 4 * Slot, sizeof count);
    return count;
}

void SetDeviceMacroSlotCount(TDeviceMacroArea& Area, int Slot, std::int32_t Count) {
    if (Slot < 0 || Slot >= kDeviceMacroSlotCount)
        return;
    std::memcpy(Area.data() + kDeviceMacroCountOffset + 4 * Slot, &Count, sizeof Count);
}

void BuildDeviceMacroData(const TMACROKEYINFOLIST& MacroList, TDeviceMacroArea& Area) {
    Area.fill(0);
    // Macros past 30 in the list are not written. Slots from the list's count on keep the zero
    // from fill, and so do their byte counts, which marks them unused.
    const int macros = std::min(MacroList.macroInfoCount(), kDeviceMacroSlotCount);
    for (int m = 0; m < macros; ++m) {
        const TMACROKEYINFO& macro = MacroList.MacroInfos[m];
        const int actions = DeviceMacroActionCount(macro);
        std::uint8_t* slot = Area.data() + kDeviceMacroSlotSize * m;
        TDeviceMacroEvent event;
        for (int j = 0; j < actions; ++j) {
            const TMACROKEY& a = macro.MacroList[j];
            EncodeMacroEvent(a.nKeyType, a.nKeyState, a.VALUE1, a.VALUE2, event);
            std::copy(event.begin(), event.end(), slot + kDeviceMacroEventSize * j);
        }
        // Each written slot ends with a loop marker carrying the macro's repeat mode, placed right
        // after the last action sent: 3 actions put it at slot offset 9.
        EncodeMacroEvent(kMacroActionLoop, 0, macro.nLoopRunWhenPressed, macro.nLoopCount, event);
        std::copy(event.begin(), event.end(), slot + kDeviceMacroEventSize * actions);
        // Recorded even for a macro with no actions, whose slot then holds only the 3-byte end
        // event.
        SetDeviceMacroSlotCount(Area, m, DeviceMacroSlotByteCount(macro));
    }
}

void ReorderButtonFuncInfo(TMouseProfileInfo& Profile, std::span<const int> List) {
    auto& entries = Profile.ConfigInfo.ButtonFuncInfo;
    // A snapshot of every entry, so each destination reads a former entry and not one already
    // moved. List [2, 1] swaps the first two, where copying in place would leave both as the
    // former entry 2.
    const auto former = std::make_unique<TBUTTONFUNCINFO[]>(kButtonFuncInfoCount);
    std::copy(std::begin(entries), std::end(entries), former.get());
    const std::size_t n = std::min<std::size_t>(List.size(), kButtonFuncInfoCount);
    for (std::size_t k = 0; k < n; ++k) {
        const int number = List[k];
        // A number outside 1..kButtonFuncInfoCount leaves place k as it was.
        if (number >= 1 && number <= kButtonFuncInfoCount)
            entries[k] = former[static_cast<std::size_t>(number - 1)];
    }
}

void BuildDeviceProfileBlocks(const TMouseProfileInfo& Profile, TDeviceProfileBlocks& Blocks) {
    // The same table as a copy with 19 buttons, entry 18 made the profile switch and the entries
    // reordered would give, without copying the profile.
    const TMOUSECONFIGINFO& c = Profile.ConfigInfo;
    Blocks.ButtonTable.fill(0);
    // The count byte here is always 19, not the profile's button count.
    Blocks.ButtonTable[0] = static_cast<std::uint8_t>(kDeviceButtonEntryCount);
    for (int k = 0; k < kDeviceButtonEntryCount; ++k) {
        // Table position k takes button kUploadButtonOrder[k]. So k = 3 takes button 7, which is
        // ButtonFuncInfo[6], and k = 9 takes button 19, the last index, which becomes the
        // profile-switch entry whatever that record holds.
        const int index = kUploadButtonOrder[static_cast<std::size_t>(k)] - 1;
        putEntry(Blocks.ButtonTable, k,
                 index == kButtonFuncInfoCount - 1 ? kProfileSwitchEntry
                                                   : EncodeButtonEntry(c.ButtonFuncInfo[index]));
    }
    BuildDeviceLEDBlock(c.LEDConfig, Blocks.LEDBlock);
    BuildDeviceCPITable(Profile, Blocks.CPITable);
    Blocks.ReportRateCode = GetDeviceReportRateCode(Profile);
}

} // namespace kv
