#pragma once
// The fake hook library of the component's tests (fake_hook_library.cpp) and a fixture side that puts it
// into a private program folder as libdnHook.so and reaches its state.

#include "core/hook/HookLibraryApi.h"

#include <cstdint>

extern "C" {
struct FakeHookState {
    kv::TKeyboardHookCallback keyboard = nullptr;
    void* keyboardUser = nullptr;
    kv::TMouseHookCallback mouse = nullptr;
    void* mouseUser = nullptr;
    int lastReserved = -1;
    // Calls in order: K/k enable/disable keyboard, M/m enable/disable mouse.
    char log[256] = {};
    int logLength = 0;
    // Set by the test: written when the library is unmapped (1 clean, 2 a callback still installed).
    int* unloadWitness = nullptr;
    // The keys GetHookKeyboardState reports held (by virtual key: 1, or 2 for the extended key), when
    // heldKeysKnown; else it fails as a display server that cannot tell would.
    std::uint8_t heldKeys[256] = {};
    int heldKeysKnown = 0;
};
using FakeHookGetStateFn = FakeHookState* (*)();
}

#ifndef KV_FAKE_HOOK_LIBRARY_ONLY
#include "platform/UserPaths.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace kvtest {

// A private program folder, holding `library` as libdnHook.so when given, made the program folder
// for the lifetime of the object.
class HookProgramFolder {
public:
    explicit HookProgramFolder(const QString& library = QString()) {
        coreApp();
        if (!library.isEmpty())
            QFile::copy(library, path());
        kv::paths::setProgramDirOverride(m_dir.path());
    }
    ~HookProgramFolder() {
        release();
        kv::paths::setProgramDirOverride(QString());
    }
    HookProgramFolder(const HookProgramFolder&) = delete;
    HookProgramFolder& operator=(const HookProgramFolder&) = delete;

    QString path() const { return m_dir.filePath(QString::fromLatin1(kv::kHookLibraryFileName)); }

    // The fake library's state, once a component has loaded it (the fixture then holds it mapped).
    FakeHookState* state() {
        if (m_handle == nullptr)
            m_handle = ::dlopen(QFile::encodeName(path()).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (m_handle == nullptr)
            return nullptr;
        auto get = reinterpret_cast<FakeHookGetStateFn>(::dlsym(m_handle, "FakeHookGetState"));
        return get != nullptr ? get() : nullptr;
    }
    // Lets the library go (only the component's references keep it mapped).
    void release() {
        if (m_handle != nullptr)
            ::dlclose(m_handle);
        m_handle = nullptr;
    }
    // Whether the library is mapped at all.
    bool mapped() const {
        void* h = ::dlopen(QFile::encodeName(path()).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (h == nullptr)
            return false;
        ::dlclose(h);
        return true;
    }

private:
    QTemporaryDir m_dir;
    void* m_handle = nullptr;
};

// Feeds one key event to the installed keyboard callback; returns the block flag.
inline bool feedKey(FakeHookState* s, std::uint32_t vk, std::uint32_t scan, bool extended, bool up,
                    std::uint32_t time, std::int32_t code = kv::HC_ACTION) {
    kv::TKBDLLHOOKSTRUCT rec{};
    rec.vkCode = vk;
    rec.scanCode = scan;
    rec.flags = (extended ? kv::LLKHF_EXTENDED : 0u) | (up ? kv::LLKHF_UP : 0u);
    rec.time = time;
    bool block = false;
    if (s != nullptr && s->keyboard != nullptr)
        s->keyboard(s->keyboardUser, code, up ? kv::WM_KEYUP : kv::WM_KEYDOWN, &rec, &block);
    return block;
}

// Feeds one mouse event to the installed mouse callback; returns the block flag.
inline bool feedMouse(FakeHookState* s, std::uint32_t message, std::int32_t x, std::int32_t y,
                      std::uint32_t time, std::int16_t high = 0, std::uint32_t flags = 0) {
    kv::TMSLLHOOKSTRUCT rec{};
    rec.pt.x = x;
    rec.pt.y = y;
    rec.mouseData = static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16;
    rec.flags = flags;
    rec.time = time;
    bool block = false;
    if (s != nullptr && s->mouse != nullptr)
        s->mouse(s->mouseUser, kv::HC_ACTION, message, &rec, &block);
    return block;
}

} // namespace kvtest
#endif
