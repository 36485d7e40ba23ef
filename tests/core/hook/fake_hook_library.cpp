// A stand-in for the hook library in the component's tests: it keeps the installed callbacks so that
// a test can feed them events directly, and logs the calls of the four entry points in order.
// Built twice: complete, and with KV_FAKE_HOOK_WITHOUT_DISABLE_MOUSE lacking one entry point.

#define KV_FAKE_HOOK_LIBRARY_ONLY
#include "FakeHookLibrary.h"

namespace {
FakeHookState g_state;

void logCall(char c) {
    if (g_state.logLength < static_cast<int>(sizeof(g_state.log)) - 1) {
        g_state.log[g_state.logLength++] = c;
        g_state.log[g_state.logLength] = 0;
    }
}
} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT FakeHookState* FakeHookGetState() {
    return &g_state;
}

FAKE_EXPORT int EnableKeyboardHook(kv::TKeyboardHookCallback Callback, void* UserData, int Reserved) {
    logCall('K');
    g_state.keyboard = Callback;
    g_state.keyboardUser = UserData;
    g_state.lastReserved = Reserved;
    return 1;
}

FAKE_EXPORT int DisableKeyboardHook() {
    logCall('k');
    g_state.keyboard = nullptr;
    g_state.keyboardUser = nullptr;
    return 1;
}

FAKE_EXPORT int EnableMouseHook(kv::TMouseHookCallback Callback, void* UserData, int Reserved) {
    logCall('M');
    g_state.mouse = Callback;
    g_state.mouseUser = UserData;
    g_state.lastReserved = Reserved;
    return 1;
}

FAKE_EXPORT int GetHookKeyboardState(std::uint8_t* Keys) {
    if (Keys == nullptr || g_state.heldKeysKnown == 0)
        return 0;
    for (int k = 0; k < 256; ++k)
        Keys[k] = g_state.heldKeys[k];
    return 1;
}

#ifndef KV_FAKE_HOOK_WITHOUT_DISABLE_MOUSE
FAKE_EXPORT int DisableMouseHook() {
    logCall('m');
    g_state.mouse = nullptr;
    g_state.mouseUser = nullptr;
    return 1;
}
#endif

// When the library is unmapped: tells the test whether a callback was still installed then.
__attribute__((destructor)) static void fakeHookUnloaded() {
    if (g_state.unloadWitness != nullptr)
        *g_state.unloadWitness = (g_state.keyboard != nullptr || g_state.mouse != nullptr) ? 2 : 1;
}
