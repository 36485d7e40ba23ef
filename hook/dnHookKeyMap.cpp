#include "hook/dnHookKeyMap.h"

#include "core/KeyTables.h"

#include <array>

namespace kv::hook {

namespace {

struct Entry {
    int vk = 0;
    int vkNumLockOff = 0; // keypad keys: the key with Num Lock off
    int scan = 0;
    bool extended = false;
};

constexpr int kTableSize = 256;

const std::array<Entry, kTableSize>& table() {
    static const std::array<Entry, kTableSize> built = [] {
        std::array<Entry, kTableSize> t{};
        const auto set = [&t](int linuxCode, int scan, bool extended, int vk) {
            Entry& e = t[static_cast<std::size_t>(linuxCode)];
            e.vk = vk;
            e.vkNumLockOff = vk;
            e.scan = scan;
            e.extended = extended;
        };
        // Codes 1..88: the Linux code is the set-1 code.
        for (int code = 1; code <= 88; ++code)
            set(code, code, false, VirtualKeyFromScanCode(code, 0));

        // Keys sent with the 0xE0 prefix: Linux code -> set-1 code.
        struct Prefixed {
            int linuxCode;
            int scan;
        };
        static constexpr Prefixed prefixed[] = {
            {96, 0x1C},  // keypad Enter
            {97, 0x1D},  // right Ctrl
            {98, 0x35},  // keypad /
            {99, 0x37},  // Print Screen
            {100, 0x38}, // right Alt
            {102, 0x47}, // Home
            {103, 0x48}, // Up
            {104, 0x49}, // Page Up
            {105, 0x4B}, // Left
            {106, 0x4D}, // Right
            {107, 0x4F}, // End
            {108, 0x50}, // Down
            {109, 0x51}, // Page Down
            {110, 0x52}, // Insert
            {111, 0x53}, // Delete
            {113, 0x20}, // mute
            {114, 0x2E}, // volume down
            {115, 0x30}, // volume up
            {116, 0x5E}, // power
            {125, 0x5B}, // left Windows key
            {126, 0x5C}, // right Windows key
            {127, 0x5D}, // menu (application) key
            {128, 0x68}, // browser stop
            {140, 0x21}, // calculator (launch application 2)
            {155, 0x6C}, // mail
            {156, 0x66}, // favourites
            {157, 0x6B}, // my computer (launch application 1)
            {158, 0x6A}, // browser back
            {159, 0x69}, // browser forward
            {163, 0x19}, // next track
            {164, 0x22}, // play/pause
            {165, 0x10}, // previous track
            {166, 0x24}, // stop
            {172, 0x32}, // browser home
            {173, 0x67}, // browser refresh
            {217, 0x65}, // browser search
            {226, 0x6D}, // media select
        };
        for (const Prefixed& p : prefixed)
            set(p.linuxCode, p.scan, true, VirtualKeyFromScanCode(p.scan, 1));

        // Num Lock comes with the prefix on a PC keyboard; Pause is a sequence of its own.
        set(69, 0x45, true, VK_NUMLOCK);
        set(119, 0x45, false, VK_PAUSE);

        // F13..F24.
        static constexpr int f13to24[] = {0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
                                          0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x76};
        for (int i = 0; i < 12; ++i)
            set(183 + i, f13to24[i], false, VK_F13 + i);

        // The keypad with Num Lock off.
        struct Keypad {
            int linuxCode;
            int vk;
        };
        static constexpr Keypad numLockOff[] = {
            {71, VK_HOME}, {72, VK_UP},   {73, VK_PRIOR}, {75, VK_LEFT},   {76, VK_CLEAR},  {77, VK_RIGHT},
            {79, VK_END},  {80, VK_DOWN}, {81, VK_NEXT},  {82, VK_INSERT}, {83, VK_DELETE},
        };
        for (const Keypad& k : numLockOff)
            t[static_cast<std::size_t>(k.linuxCode)].vkNumLockOff = k.vk;
        return t;
    }();
    return built;
}

} // namespace

HookKey KeyFromLinuxCode(int linuxCode, bool numLockOn) {
    if (linuxCode <= 0 || linuxCode >= kTableSize)
        return {};
    const Entry& e = table()[static_cast<std::size_t>(linuxCode)];
    const int vk = numLockOn ? e.vk : e.vkNumLockOff;
    if (vk <= 0)
        return {};
    return {static_cast<std::uint32_t>(vk), static_cast<std::uint32_t>(e.scan), e.extended};
}

int LinuxCodeFromNativeScanCode(std::uint32_t nativeScanCode) {
    return nativeScanCode > 8 ? static_cast<int>(nativeScanCode) - 8 : 0;
}

} // namespace kv::hook
