/*
 * Queries and sets XKB state on the program's X connection, which arrives as an opaque pointer and
 * is cast to an Xlib Display. Each function returns false without a connection.
 */
#include "hook/dnHookX11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kv::hook::x11 {

bool SetDetectableAutoRepeat(void* display, bool on, bool* before) {
    auto* d = static_cast<Display*>(display);
    if (d == nullptr)
        return false;
    Bool supported = False;
    const Bool was = XkbGetDetectableAutoRepeat(d, &supported);
    if (!supported)
        return false;
    if (before != nullptr)
        *before = was != False;
    // This point is reached only when the server reports support, so *before has already been
    // filled. Success needs support reported again and the returned state to match the request:
    // for example, on=true with now=False gives false.
    const Bool now = XkbSetDetectableAutoRepeat(d, on ? True : False, &supported);
    return supported != False && (now != False) == on;
}

bool QueryHeldKeys(void* display, std::array<bool, 256>& held, bool& numLockOn) {
    auto* d = static_cast<Display*>(display);
    held.fill(false);
    numLockOn = false;
    if (d == nullptr)
        return false;
    // XQueryKeymap fills 32 bytes with one bit per X key code. Codes 0..7 are skipped. Key code 9
    // is bit 1 of byte 1 and lands in held[1].
    char keys[32] = {};
    XQueryKeymap(d, keys);
    // X key codes are the Linux key codes + 8.
    for (int keycode = 8; keycode < 256; ++keycode)
        if ((static_cast<unsigned char>(keys[keycode / 8]) & (1u << (keycode % 8))) != 0)
            held[static_cast<std::size_t>(keycode - 8)] = true;
    XkbStateRec state{};
    // When XkbGetState fails, numLockOn stays false but the held keys are still returned.
    if (XkbGetState(d, XkbUseCoreKbd, &state) == Success) {
        // Num Lock counts as on only when some modifier is bound to its keysym and that modifier
        // is locked.
        const unsigned mask = XkbKeysymToModifiers(d, XK_Num_Lock);
        numLockOn = mask != 0 && (state.locked_mods & mask) != 0;
    }
    return true;
}

} // namespace kv::hook::x11
