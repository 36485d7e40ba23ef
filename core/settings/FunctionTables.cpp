/*
 * Translates between menu codes and rows of the button function table, and fills a button record
 * for the disabled function. It also serves single entries of three shortcut tables: media keys,
 * and basic and advanced key combinations. The shortcut tables are built once, on their first
 * call, from virtual-key codes; media keys are turned into HID codes, while combinations keep
 * their raw key codes. An index outside a table leaves the caller's record untouched.
 */
#include "core/settings/FunctionTables.h"

#include "core/KeyTables.h"

namespace kv {

// A linear scan in which the first matching row wins: 1001 gives row 21, 170102 gives row 36.
int GetRowOfFunctionCode(int ACode) {
    for (const TButtonFunctionRow& row : ButtonFunctionTable)
        if (row.FunctionCode == ACode)
            return row.RowIndex;
    // A code that no row carries comes back unchanged; "DISABLE" (17) therefore yields 17.
    return ACode;
}

// Row 28 gives 1008; 39 or -1 gives -1.
int GetFunctionCodeOfRow(int ARow) {
    if (ARow < 0 || ARow >= kButtonFunctionRowCount)
        return -1;
    return ButtonFunctionTable[static_cast<std::size_t>(ARow)].FunctionCode;
}

void MakeDisabledButtonFunction(TBUTTONFUNCINFO& AInfo) {
    AInfo.FunctionGroup = kFunctionGroupMediaKey;
    // Since code 17 has no row, the fallback stores 17 as FunctionIndex.
    AInfo.FunctionIndex = static_cast<std::uint16_t>(GetRowOfFunctionCode(kFunctionCodeDisable));
    AInfo.MediaKeyInfo = THID_CODE_INFO{0, 0, 0};
    AInfo.FunctionCode = kFunctionCodeDisable;
}

namespace {

// Each shortcut table has kShortcutTableSize (50) entries; value-initialisation makes the unlisted
// ones zero records.
template <typename Record> using ShortcutTable = std::array<Record, kShortcutTableSize>;

THID_CODE_INFO makeHidCodeInfo(int modifier, int key1, int extended1, int key2, int extended2) {
    THID_CODE_INFO info{};
    info.nModifier = static_cast<std::uint16_t>(modifier);
    // Media keys go through GetHIDCodeByVKCode with their extended flag, so the table holds HID
    // codes rather than virtual keys.
    info.nKeyValue1 = static_cast<std::uint16_t>(GetHIDCodeByVKCode(key1, extended1));
    info.nKeyValue2 = static_cast<std::uint16_t>(GetHIDCodeByVKCode(key2, extended2));
    return info;
}

TCOMBOKEYINFO makeComboKeyInfo(int modifier, int key1, int extended1, int key2, int extended2) {
    // Unlike the media table, this keeps the virtual-key codes and extended flags as given, with
    // no HID conversion.
    TCOMBOKEYINFO info{}; // empty text
    info.nModifier = static_cast<std::uint16_t>(modifier);
    info.nKeyValue1 = static_cast<std::uint16_t>(key1);
    info.nKey1Extended = static_cast<std::uint16_t>(extended1);
    info.nKeyValue2 = static_cast<std::uint16_t>(key2);
    info.nKey2Extended = static_cast<std::uint16_t>(extended2);
    return info;
}

// Windows modifier bits of the combinations.
constexpr int kAlt = 1;
constexpr int kCtrl = 2;
constexpr int kWin = 8;

const ShortcutTable<THID_CODE_INFO>& mediaTable() {
    // The static is initialised once, on the first call; a concurrent first call waits for that
    // initialisation.
    static const ShortcutTable<THID_CODE_INFO> table = [] {
        ShortcutTable<THID_CODE_INFO> t{};
        // PLAY/PAUSE, STOP, PREVIOUS TRACK, NEXT TRACK, VOLUME UP, VOLUME DOWN, MUTE; the last entry
        // is read for the microphone mute but not used.
        const int keys[] = {VK_MEDIA_PLAY_PAUSE, VK_MEDIA_STOP,  VK_MEDIA_PREV_TRACK, VK_MEDIA_NEXT_TRACK,
                            VK_VOLUME_UP,        VK_VOLUME_DOWN, VK_VOLUME_MUTE,      VK_LAUNCH_MEDIA_SELECT};
        // Entries 0..7 take the eight keys, each with extended flag 1 and no second key; entries
        // 8..49 stay zero.
        for (std::size_t i = 0; i < std::size(keys); ++i)
            t[i] = makeHidCodeInfo(0, keys[i], 1, 0, 0);
        return t;
    }();
    return table;
}

struct ComboTables {
    ShortcutTable<TCOMBOKEYINFO> basic{};
    ShortcutTable<TCOMBOKEYINFO> advanced{};
};

const ComboTables& comboTables() {
    static const ComboTables tables = [] {
        ComboTables c;
        // CUT, COPY, PASTE, SELECT ALL, FIND, NEW, PRINT, SAVE
        const int basicKeys[] = {'X', 'C', 'V', 'A', 'F', 'N', 'P', 'S'};
        // Uppercase character literals are the Windows virtual-key codes of the letter keys, so
        // 'C' is the C key; entry 1 is Ctrl+C.
        for (std::size_t i = 0; i < std::size(basicKeys); ++i)
            c.basic[i] = makeComboKeyInfo(kCtrl, basicKeys[i], 0, 0, 0);

        // SWITCH WINDOW, CLOSE WINDOW, OPEN EXPLORER, RUN, SHOW DESKTOP, LOCK PC
        const struct {
            int modifier;
            int key;
        } advancedKeys[] = {{kAlt, VK_TAB}, {kAlt, VK_F4}, {kWin, 'E'},
                            {kWin, 'R'},    {kWin, 'D'},   {kWin, 'L'}};
        // Entries 0..5 get the pairs in order; for example, entry 2 holds modifier 8 (kWin) with
        // 'E'.
        for (std::size_t i = 0; i < std::size(advancedKeys); ++i)
            c.advanced[i] = makeComboKeyInfo(advancedKeys[i].modifier, advancedKeys[i].key, 0, 0, 0);
        return c;
    }();
    return tables;
}

template <typename Record> void copyEntry(const ShortcutTable<Record>& table, int index, Record& info) {
    // Outside the table the caller's record stays as it was.
    if (index < 0 || index >= kShortcutTableSize)
        return;
    // For example, GetBasicComboKey(7) copies Ctrl+S, index 10 copies a zero record, and index 50
    // leaves Info as it was.
    info = table[static_cast<std::size_t>(index)];
}

} // namespace

void GetMediaKeyCode(int Index, THID_CODE_INFO& Info) {
    copyEntry(mediaTable(), Index, Info);
}

void GetBasicComboKey(int Index, TCOMBOKEYINFO& Info) {
    copyEntry(comboTables().basic, Index, Info);
}

void GetAdvancedComboKey(int Index, TCOMBOKEYINFO& Info) {
    copyEntry(comboTables().advanced, Index, Info);
}

} // namespace kv
