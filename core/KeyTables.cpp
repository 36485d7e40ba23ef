/*
 * Builds two virtual-key tables once, on first use: the normal one for keys without the extended
 * flag and the extended one for keys that have a different meaning with it. Each entry holds a
 * key's name, description, scan code and HID usage and page. GetKeyboardInfo chooses between the
 * tables from a key and an extended flag, and the HID-code, description and keyboard-page helpers
 * all go through it. A map from set-1 scan codes back to virtual keys is built from the tables'
 * scan codes and then a fixed list of keys, for VirtualKeyFromScanCode.
 */
#include "core/KeyTables.h"

#include <array>

namespace kv {

namespace {

using KeyTable = std::array<TKeyboardInfoTable, kKeyTableSize>;

// Both tables are indexed by virtual-key code, from 0 to kKeyTableSize - 1.
struct KeyTables {
    KeyTable normal;
    KeyTable extended;
};

// Upper-case hexadecimal padded with zeros: hex(10, 3) gives "00A". A longer number is not cut.
QString hex(int value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// Every code gets an entry first, so that a lookup of any index in range returns an entry even if
// no key is assigned to it. An extended-table entry left at this default carries no usage.
void setDefaults(KeyTable& table, int extendedMark) {
    for (int v = 0; v < kKeyTableSize; ++v) {
        TKeyboardInfoTable& e = table[static_cast<std::size_t>(v)];
        e.VKName = QStringLiteral("VK_UNDEFINED_") + hex(v, 3);
        e.VKCode = v;
        e.ScanCode = 0;
        e.Extended = extendedMark;
        e.HIDCode = -1;
        e.KeyDescription = QStringLiteral("UNDEFINED_") + hex(v, 3);
        e.UsagePage = kHidPageNone;
    }
}

// Replaces the entry of `vk`. A usage of -1 means none; the page is the keyboard page unless given.
void setRow(KeyTable& table, int vk, const QString& name, int usage, const QString& text,
            int extendedMark = kKeyNotExtended, int scanCode = 0, int page = kHidPageKeyboard) {
    // Later calls overwrite earlier ones, so the order of the calls in buildNormal decides which
    // row survives.
    TKeyboardInfoTable& e = table[static_cast<std::size_t>(vk)];
    e.VKName = name;
    e.VKCode = vk;
    e.ScanCode = scanCode;
    e.Extended = extendedMark;
    e.HIDCode = usage;
    e.KeyDescription = text;
    // With no usage, the page is forced to none whatever `page` was passed.
    e.UsagePage = usage < 0 ? kHidPageNone : page;
}

void buildNormal(KeyTable& t) {
    setDefaults(t, kKeyNotExtended);

    // Letter usages are consecutive: with i = 2, VK_A + 2 is C with usage 0x06.
    for (int i = 0; i < 26; ++i) {
        const QString letter(QChar(u'A' + i));
        setRow(t, VK_A + i, QStringLiteral("VK_") + letter, 0x04 + i, letter);
    }
    // Digits 1 to 9 come first in the usage order and 0 comes last: 5 gets 0x1E + 4 = 0x22, and 0
    // gets 0x27 below.
    for (int i = 1; i <= 9; ++i) {
        const QString digit = QString::number(i);
        setRow(t, VK_0 + i, QStringLiteral("VK_") + digit, 0x1E + i - 1, digit);
    }
    setRow(t, VK_0, QStringLiteral("VK_0"), 0x27, QStringLiteral("0"));
    for (int i = 1; i <= 12; ++i) {
        const QString f = QStringLiteral("F") + QString::number(i);
        setRow(t, VK_F1 + i - 1, QStringLiteral("VK_") + f, 0x3A + i - 1, f);
    }
    // F13 to F24 have their own run of usages, apart from F1 to F12.
    for (int i = 13; i <= 24; ++i) {
        const QString f = QStringLiteral("F") + QString::number(i);
        setRow(t, VK_F13 + i - 13, QStringLiteral("VK_") + f, 0x68 + i - 13, f);
    }
    // Keypad 1 to 9 likewise, with keypad 0 after them: NUMPAD 3 gets 0x59 + 2 = 0x5B.
    for (int i = 1; i <= 9; ++i) {
        const QString digit = QString::number(i);
        setRow(t, VK_NUMPAD0 + i, QStringLiteral("VK_NUMPAD") + digit, 0x59 + i - 1,
               QStringLiteral("NUMPAD ") + digit);
    }
    setRow(t, VK_NUMPAD0, QStringLiteral("VK_NUMPAD0"), 0x62, QStringLiteral("NUMPAD 0"));

    // Codes Windows leaves unassigned or reserved.
    const auto undefinedRange = [&t](int first, int last) {
        // These names have two hex digits, where setDefaults uses three, and their description is
        // "Undefined".
        for (int v = first; v <= last; ++v)
            setRow(t, v, QStringLiteral("VK_UNDEFINED_") + hex(v, 2), -1, QStringLiteral("Undefined"));
    };
    undefinedRange(0x05, 0x07);
    undefinedRange(0x0A, 0x0B);
    undefinedRange(0x0E, 0x0F);
    undefinedRange(0x15, 0x1A);
    undefinedRange(0x1C, 0x1F);
    undefinedRange(0x3A, 0x40);
    undefinedRange(0x5E, 0x5F);
    undefinedRange(0x88, 0x8F);
    undefinedRange(0x92, 0x9F);
    undefinedRange(0xE0, 0xE0);

    // Short aliases keep the rows of the table below one line each.
    constexpr int N = -1; // no usage
    constexpr int X = kKeyExtended;
    constexpr int P = kKeyNotExtended;
    constexpr int C = kHidPageConsumer;
    constexpr int K = kHidPageKeyboard;
    struct Row {
        int vk;
        const char* name;
        int usage;
        const char* text;
        int extendedMark;
        int scanCode;
        int page;
    };
    // The rows run last and overwrite whatever the loops and ranges above set for the same code.
    // Their scan codes are decimal, and the non-zero ones are also read back by scanCodeMap.
    static constexpr Row rows[] = {
        {VK_NULL, "VK_NULL", N, "", P, 0, K},
        {VK_LBUTTON, "VK_LBUTTON", N, "Mouse Left Click", P, 0, K},
        {VK_RBUTTON, "VK_RBUTTON", N, "Mouse Right Click", P, 0, K},
        {VK_CANCEL, "VK_CANCEL", N, "Control Break", P, 0, K},
        {VK_MBUTTON, "VK_MBUTTON", N, "Mouse Middle Click", P, 0, K},
        {VK_BACK, "VK_BACK", 0x2A, "BACKSPACE", P, 0, K},
        {VK_TAB, "VK_TAB", 0x2B, "TAB", P, 0, K},
        {VK_CLEAR, "VK_CLEAR", 0x9C, "CLEAR", P, 0, K},
        {VK_RETURN, "VK_RETURN", 0x28, "ENTER", P, 0, K},
        {VK_SHIFT, "VK_SHIFT", N, "SHIFT", P, 0, K},
        {VK_CONTROL, "VK_CONTROL", N, "CTRL", P, 0, K},
        {VK_MENU, "VK_MENU", N, "ALT", P, 0, K},
        {VK_PAUSE, "VK_PAUSE", 0x48, "PAUSE", P, 0, K},
        {VK_CAPITAL, "VK_CAPITAL", 0x39, "CAPS LOCK", P, 0, K},
        {VK_ESCAPE, "VK_ESCAPE", 0x29, "ESC", P, 0, K},
        {VK_SPACE, "VK_SPACE", 0x2C, "SPACEBAR", P, 0, K},
        // Without the extended flag the navigation keys are the keypad keys of Num Lock off.
        {VK_PRIOR, "VK_PRIOR", 0x61, "PAGE UP", P, 0, K},
        {VK_NEXT, "VK_NEXT", 0x5B, "PAGE DOWN", P, 0, K},
        {VK_END, "VK_END", 0x59, "END", P, 0, K},
        {VK_HOME, "VK_HOME", 0x5F, "HOME", P, 0, K},
        {VK_LEFT, "VK_LEFT", 0x5C, "LEFT ARROW", P, 0, K},
        {VK_UP, "VK_UP", 0x60, "UP ARROW", P, 0, K},
        {VK_RIGHT, "VK_RIGHT", 0x5E, "RIGHT ARROW", P, 0, K},
        {VK_DOWN, "VK_DOWN", 0x5A, "DOWN ARROW", P, 0, K},
        {VK_SELECT, "VK_SELECT", N, "SELECT", P, 0, K},
        {VK_PRINT, "VK_PRINT", N, "PRINT", P, 0, K},
        {VK_EXECUTE, "VK_EXECUTE", N, "EXECUTE", P, 0, K},
        {VK_SNAPSHOT, "VK_SNAPSHOT", 0x46, "PRINT SCREEN", X, 0, K},
        {VK_INSERT, "VK_NUMPAD0_INSERT", 0x62, "Keypad 0 Insert", P, 0, K},
        {VK_DELETE, "VK_DELETE", 0x63, "Keypad DEL", P, 0, K},
        {VK_HELP, "VK_HELP", N, "HELP", P, 0, K},
        {VK_LWIN, "VK_LWIN", 0xE3, "L WIN", X, 0, K},
        {VK_RWIN, "VK_RWIN", 0xE7, "R WIN", X, 0, K},
        {VK_APP, "VK_APP", 0x65, "APP", X, 0, K},
        {VK_MULTIPLY, "VK_MULTIPLY", 0x55, "*", P, 0, K},
        {VK_ADD, "VK_ADD", 0x57, "+", P, 0, K},
        {VK_SEPARATOR, "VK_SEPARATOR", 0x97, "Separator", P, 0, K},
        {VK_SUBTRACT, "VK_SUBTRACT", 0x56, "-", P, 0, K},
        {VK_DECIMAL, "VK_DECIMAL", 0x63, "Decimal", P, 0, K},
        {VK_DIVIDE, "VK_DIVIDE", 0x54, "/", X, 0, K},
        {VK_NUMLOCK, "VK_NUMLOCK", 0x53, "NUM LOCK", X, 0, K},
        {VK_SCROLL, "VK_SCROLL", 0x47, "Scroll Lock", P, 0, K},
        {VK_LSHIFT, "VK_LSHIFT", 0xE1, "L SHIFT", P, 0, K},
        {VK_RSHIFT, "VK_RSHIFT", 0xE5, "R SHIFT", X, 0, K},
        {VK_LCONTROL, "VK_LCONTROL", 0xE0, "L CTRL", P, 0, K},
        {VK_RCONTROL, "VK_RCONTROL", 0xE4, "R CTRL", X, 0, K},
        {VK_LMENU, "VK_LMENU", 0xE2, "L ALT", P, 0, K},
        {VK_RMENU, "VK_RMENU", 0xE6, "R ALT", X, 0, K},
        // Browser, media and launch keys: consumer-page usages.
        {VK_BROWSER_BACK, "VK_BROWSER_BACK", 0x224, "BROWSER_BACK", X, 0, C},
        {VK_BROWSER_FORWARD, "VK_BROWSER_FORWARD", 0x225, "BROWSER_FORWARD", X, 0, C},
        {VK_BROWSER_REFRESH, "VK_BROWSER_REFRESH", 0x227, "BROWSER_REFRESH", X, 0, C},
        {VK_BROWSER_STOP, "VK_BROWSER_STOP", 0x226, "BROWSER_STOP", X, 0, C},
        {VK_BROWSER_SEARCH, "VK_BROWSER_SEARCH", 0x221, "BROWSER_SEARCH", X, 0, C},
        {VK_BROWSER_FAVORITES, "VK_BROWSER_FAVORITES", 0x22A, "BROWSER_FAVORITES", X, 0, C},
        {VK_BROWSER_HOME, "VK_BROWSER_HOME", 0x223, "BROWSER_HOME", X, 0, C},
        {VK_VOLUME_MUTE, "VK_VOLUME_MUTE", 0xE2, "VOLUME_MUTE", X, 0, C},
        {VK_VOLUME_DOWN, "VK_VOLUME_DOWN", 0xEA, "VOLUME_DOWN", X, 0, C},
        {VK_VOLUME_UP, "VK_VOLUME_UP", 0xE9, "VOLUME_UP", X, 0, C},
        {VK_MEDIA_NEXT_TRACK, "VK_MEDIA_NEXT_TRACK", 0xB5, "MEDIA_NEXT_TRACK", X, 0, C},
        {VK_MEDIA_PREV_TRACK, "VK_MEDIA_PREV_TRACK", 0xB6, "MEDIA_PREV_TRACK", X, 0, C},
        {VK_MEDIA_STOP, "VK_MEDIA_STOP", 0xB7, "MEDIA_STOP", X, 0, C},
        {VK_MEDIA_PLAY_PAUSE, "VK_MEDIA_PLAY_PAUSE", 0xCD, "MEDIA_PLAY_PAUSE", X, 0, C},
        {VK_LAUNCH_MAIL, "VK_LAUNCH_MAIL", 0x18A, "LAUNCH_MAIL", X, 0, C},
        {VK_LAUNCH_MEDIA_SELECT, "VK_LAUNCH_MEDIA_SELECT", 0x183, "LAUNCH_MEDIA_SELECT", X, 0, C},
        {VK_LAUNCH_APP1, "VK_LAUNCH_APP1", 0x194, "LAUNCH_APP1", X, 0, C},
        {VK_LAUNCH_APP2, "VK_LAUNCH_APP2", 0x192, "LAUNCH_APP2", X, 0, C},
        // Punctuation keys of the US layout: unshifted character first.
        {VK_OEM_1, "VK_OEM_1", 0x33, ";:", P, 39, K},
        {VK_OEM_PLUS, "VK_OEM_PLUS", 0x2E, "=", P, 13, K},
        {VK_OEM_COMMA, "VK_OEM_COMMA", 0x36, ",<", P, 51, K},
        {VK_OEM_MINUS, "VK_OEM_MINUS", 0x2D, "-_", P, 12, K},
        {VK_OEM_PERIOD, "VK_OEM_PERIOD", 0x37, ".", P, 52, K},
        {VK_OEM_2, "VK_OEM_2", 0x38, "/?", P, 53, K},
        {VK_OEM_3, "VK_OEM_3", 0x35, "`~", P, 41, K},
        {VK_OEM_4, "VK_OEM_4", 0x2F, "[{", P, 26, K},
        {VK_OEM_5, "VK_OEM_5", 0x31, "\\|", P, 43, K},
        {VK_OEM_6, "VK_OEM_6", 0x30, "]}", P, 27, K},
        {VK_OEM_7, "VK_OEM_7", 0x34, "'\"", P, 40, K},
        {VK_OEM_8, "VK_OEM_8", N, "None", P, 0, K},
        {VK_OEM_AX, "VK_OEM_AX", N, "AX", P, 0, K},
        {VK_OEM_102, "VK_OEM_102", 0x64, "Europe 2 (Note 2)", P, 86, K},
    };
    // The names and texts are ASCII, so the Latin-1 conversion keeps them as they are.
    for (const Row& r : rows)
        setRow(t, r.vk, QString::fromLatin1(r.name), r.usage, QString::fromLatin1(r.text), r.extendedMark,
               r.scanCode, r.page);
}

void buildExtended(KeyTable& t) {
    // Only the keys below differ from their normal entry with the extended flag. Every other code
    // keeps the default extended entry, which has no usage.
    setDefaults(t, kKeyExtended);
    const int X = kKeyExtended;
    setRow(t, VK_RETURN, QStringLiteral("VK_RETURN"), 0x58, QStringLiteral("ENTER"), X);
    setRow(t, VK_INSERT, QStringLiteral("VK_INSERT"), 0x49, QStringLiteral("INS"), X);
    setRow(t, VK_DELETE, QStringLiteral("VK_DELETE"), 0x4C, QStringLiteral("DEL"), X);
    setRow(t, VK_PRIOR, QStringLiteral("VK_PRIOR"), 0x4B, QStringLiteral("PAGE UP"), X);
    setRow(t, VK_NEXT, QStringLiteral("VK_NEXT"), 0x4E, QStringLiteral("PAGE DOWN"), X);
    setRow(t, VK_END, QStringLiteral("VK_END"), 0x4D, QStringLiteral("END"), X);
    setRow(t, VK_HOME, QStringLiteral("VK_HOME"), 0x4A, QStringLiteral("HOME"), X);
    setRow(t, VK_LEFT, QStringLiteral("VK_LEFT"), 0x50, QStringLiteral("LEFT ARROW"), X);
    setRow(t, VK_UP, QStringLiteral("VK_UP"), 0x52, QStringLiteral("UP ARROW"), X);
    setRow(t, VK_RIGHT, QStringLiteral("VK_RIGHT"), 0x4F, QStringLiteral("RIGHT ARROW"), X);
    setRow(t, VK_DOWN, QStringLiteral("VK_DOWN"), 0x51, QStringLiteral("DOWN ARROW"), X);
    // POWER is the only extended row with a scan code, so it also becomes a prefixed scan-code
    // entry.
    setRow(t, VK_POWER, QStringLiteral("VK_POWER"), 0x66, QStringLiteral("POWER"), X, 94);
}

const KeyTables& tables() {
    // A function-local static is built once, on the first call, and C++ makes that first
    // initialisation safe across threads.
    static const KeyTables built = [] {
        KeyTables k;
        buildNormal(k.normal);
        buildExtended(k.extended);
        return k;
    }();
    return built;
}

// The lookup's flag: 224 and 225 stand for 0 and 1; any other value is taken as it is.
int lookupFlag(int extended) {
    // Example: kKeyExtended gives 1, 0 stays 0, and any other value, say 2, passes through
    // unchanged.
    if (extended == kKeyNotExtended)
        return 0;
    if (extended == kKeyExtended)
        return 1;
    return extended;
}

// Set-1 scan codes (below 0x80) to virtual keys, without and with the 0xE0 prefix.
struct ScanCodeMap {
    // The value-initialised arrays hold 0 for every scan code that is not mapped, which
    // VirtualKeyFromScanCode returns as "no key".
    std::array<int, 0x80> plain{};
    std::array<int, 0x80> prefixed{};
};

const ScanCodeMap& scanCodeMap() {
    static const ScanCodeMap built = [] {
        // Scan codes taken from the tables come first, so the fixed entries below override them
        // where both name the same scan code.
        ScanCodeMap m;
        // Rows of the tables that carry their scan code.
        for (const TKeyboardInfoTable& e : tables().normal)
            if (e.ScanCode > 0 && e.ScanCode < 0x80)
                m.plain[static_cast<std::size_t>(e.ScanCode)] = e.VKCode;
        for (const TKeyboardInfoTable& e : tables().extended)
            if (e.ScanCode > 0 && e.ScanCode < 0x80)
                m.prefixed[static_cast<std::size_t>(e.ScanCode)] = e.VKCode;

        const auto plain = [&m](int scan, int vk) { m.plain[static_cast<std::size_t>(scan)] = vk; };
        const auto prefixed = [&m](int scan, int vk) { m.prefixed[static_cast<std::size_t>(scan)] = vk; };

        plain(0x01, VK_ESCAPE);
        for (int i = 0; i < 9; ++i)
            plain(0x02 + i, VK_1 + i);
        plain(0x0B, VK_0);
        plain(0x0E, VK_BACK);
        plain(0x0F, VK_TAB);
        // The characters are passed as virtual keys, which relies on a letter's virtual-key code
        // being its upper-case ASCII code, as on Windows.
        const char* const rowQ = "QWERTYUIOP";
        for (int i = 0; rowQ[i] != 0; ++i)
            plain(0x10 + i, rowQ[i]);
        plain(0x1C, VK_RETURN);
        plain(0x1D, VK_LCONTROL);
        const char* const rowA = "ASDFGHJKL";
        for (int i = 0; rowA[i] != 0; ++i)
            plain(0x1E + i, rowA[i]);
        plain(0x2A, VK_LSHIFT);
        const char* const rowZ = "ZXCVBNM";
        for (int i = 0; rowZ[i] != 0; ++i)
            plain(0x2C + i, rowZ[i]);
        plain(0x36, VK_RSHIFT);
        plain(0x37, VK_MULTIPLY);
        plain(0x38, VK_LMENU);
        plain(0x39, VK_SPACE);
        plain(0x3A, VK_CAPITAL);
        for (int i = 0; i < 10; ++i)
            plain(0x3B + i, VK_F1 + i);
        plain(0x45, VK_NUMLOCK);
        plain(0x46, VK_SCROLL);
        // The keypad in scan-code order, row by row: 7 8 9 -, then 4 5 6 +, then 1 2 3, then 0 and
        // the decimal point, filling 0x47 to 0x53.
        const int keypad[] = {VK_NUMPAD0 + 7, VK_NUMPAD0 + 8, VK_NUMPAD0 + 9, VK_SUBTRACT,    VK_NUMPAD0 + 4,
                              VK_NUMPAD0 + 5, VK_NUMPAD0 + 6, VK_ADD,         VK_NUMPAD0 + 1, VK_NUMPAD0 + 2,
                              VK_NUMPAD0 + 3, VK_NUMPAD0,     VK_DECIMAL};
        for (int i = 0; i < 13; ++i)
            plain(0x47 + i, keypad[i]);
        // F11 and F12 do not follow F10's run (0x3B to 0x44) and have scan codes of their own.
        plain(0x57, VK_F1 + 10);
        plain(0x58, VK_F1 + 11);

        // Without the prefix, 0x1C is the main Enter; with it, keypad Enter. Both give VK_RETURN,
        // and the extended flag tells them apart in GetKeyboardInfo.
        prefixed(0x1C, VK_RETURN); // keypad Enter
        prefixed(0x1D, VK_RCONTROL);
        prefixed(0x35, VK_DIVIDE);
        prefixed(0x37, VK_SNAPSHOT);
        prefixed(0x38, VK_RMENU);
        prefixed(0x45, VK_NUMLOCK); // some keyboards send Num Lock with the prefix
        prefixed(0x47, VK_HOME);
        prefixed(0x48, VK_UP);
        prefixed(0x49, VK_PRIOR);
        prefixed(0x4B, VK_LEFT);
        prefixed(0x4D, VK_RIGHT);
        prefixed(0x4F, VK_END);
        prefixed(0x50, VK_DOWN);
        prefixed(0x51, VK_NEXT);
        prefixed(0x52, VK_INSERT);
        prefixed(0x53, VK_DELETE);
        prefixed(0x5B, VK_LWIN);
        prefixed(0x5C, VK_RWIN);
        prefixed(0x5D, VK_APP);
        // Multimedia keys.
        prefixed(0x10, VK_MEDIA_PREV_TRACK);
        prefixed(0x19, VK_MEDIA_NEXT_TRACK);
        prefixed(0x20, VK_VOLUME_MUTE);
        prefixed(0x21, VK_LAUNCH_APP2);
        prefixed(0x22, VK_MEDIA_PLAY_PAUSE);
        prefixed(0x24, VK_MEDIA_STOP);
        prefixed(0x2E, VK_VOLUME_DOWN);
        prefixed(0x30, VK_VOLUME_UP);
        prefixed(0x32, VK_BROWSER_HOME);
        prefixed(0x65, VK_BROWSER_SEARCH);
        prefixed(0x66, VK_BROWSER_FAVORITES);
        prefixed(0x67, VK_BROWSER_REFRESH);
        prefixed(0x68, VK_BROWSER_STOP);
        prefixed(0x69, VK_BROWSER_FORWARD);
        prefixed(0x6A, VK_BROWSER_BACK);
        prefixed(0x6B, VK_LAUNCH_APP1);
        prefixed(0x6C, VK_LAUNCH_MAIL);
        prefixed(0x6D, VK_LAUNCH_MEDIA_SELECT);
        return m;
    }();
    return built;
}

} // namespace

// The spans point into the static tables, so they stay valid for the whole run of the program.
std::span<const TKeyboardInfoTable> NormalKeyTable() {
    return tables().normal;
}

std::span<const TKeyboardInfoTable> ExtendedKeyTable() {
    return tables().extended;
}

// Returns null only for a key outside 0 to kKeyTableSize - 1. Any key in range gets an entry,
// possibly an undefined one.
const TKeyboardInfoTable* GetKeyboardInfo(int Key, int Extended) {
    const KeyTables& t = tables();
    if (Key < 0 || Key >= kKeyTableSize)
        return nullptr;
    const auto index = static_cast<std::size_t>(Key);
    const int flag = lookupFlag(Extended);
    // Example: VK_HOME with flag 0 gives the normal row, usage 0x5F (keypad Home), and with flag 1
    // the extended row, 0x4A.
    if (flag == 0)
        return &t.normal[index];
    // Keys such as L WIN or R CTRL are marked extended in the normal table itself and have no
    // separate extended row, so the normal row answers for them.
    if (flag == 1 && t.normal[index].Extended == kKeyExtended)
        return &t.normal[index];
    // Every other flag value, not only 1, ends here.
    return &t.extended[index];
}

int GetHIDCodeByVKCode(int Key, int Extended) {
    const TKeyboardInfoTable* e = GetKeyboardInfo(Key, Extended);
    // A missing entry and a key with no usage both give 0, so a caller cannot tell them apart.
    if (e == nullptr || e->HIDCode < 0)
        return 0;
    return e->HIDCode;
}

QString GetKeyDescriptionByVKCode(int Key, int Extended) {
    const TKeyboardInfoTable* e = GetKeyboardInfo(Key, Extended);
    return e == nullptr ? QString() : e->KeyDescription;
}

bool IsKeyboardPageKey(int Key, int Extended) {
    const TKeyboardInfoTable* e = GetKeyboardInfo(Key, Extended);
    // Consumer-page keys such as VOLUME_UP have a usage but fail this test, so
    // GetKeyboardUsageByVKCode gives 0 for them.
    return e != nullptr && e->HIDCode > 0 && e->UsagePage == kHidPageKeyboard;
}

int GetKeyboardUsageByVKCode(int Key, int Extended) {
    return IsKeyboardPageKey(Key, Extended) ? GetHIDCodeByVKCode(Key, Extended) : 0;
}

// The order is always Alt, Ctrl, Shift, WIN, whatever order the bits were set in, and each name
// ends with "+": 6 gives "Ctrl+Shift+". 0 gives an empty string.
QString GetModifierKeyString(int Modifier) {
    QString s;
    if (Modifier & 1)
        s += QStringLiteral("Alt+");
    if (Modifier & 2)
        s += QStringLiteral("Ctrl+");
    if (Modifier & 4)
        s += QStringLiteral("Shift+");
    if (Modifier & 8)
        s += QStringLiteral("WIN+");
    return s;
}

// The program's bits (Alt 1, Ctrl 2, Shift 4, Win 8) are translated into the HID keyboard modifier
// byte (left Ctrl 0x01, left Shift 0x02, left Alt 0x04, left GUI 0x08): Ctrl+Shift, 6, gives 0x03.
// Bits above 8 are ignored.
std::uint8_t GetHIDModifierBits(int Modifier) {
    std::uint8_t bits = 0;
    if (Modifier & 1)
        bits |= 0x04;
    if (Modifier & 2)
        bits |= 0x01;
    if (Modifier & 4)
        bits |= 0x02;
    if (Modifier & 8)
        bits |= 0x08;
    return bits;
}

int VirtualKeyFromScanCode(int ScanCode, int Extended) {
    // Only single-byte set-1 make codes are mapped. 0 and release codes (0x80 and up) give 0.
    if (ScanCode <= 0 || ScanCode >= 0x80)
        return 0;
    const ScanCodeMap& m = scanCodeMap();
    const int flag = lookupFlag(Extended);
    const auto index = static_cast<std::size_t>(ScanCode);
    if (flag == 0)
        return m.plain[index];
    if (flag == 1)
        return m.prefixed[index];
    // Unlike GetKeyboardInfo, a flag other than 0 or 1 finds no key here.
    return 0;
}

} // namespace kv
