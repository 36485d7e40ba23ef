// The hook library on a real X server: a private Xvfb (started and stopped here, by its pid), a real
// window of ours, keys typed through XTest and recorded as the expected virtual keys.

#include "core/dnHook.h"
#include "core/dnKeyCode.h"
#include "platform/UserPaths.h"
#include "support/TestSupport.h"
#include "support/XvfbServer.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>

#include "HookWindowTest.h"
#include "XTestInjector.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace kv;

namespace {

// Evdev key codes of the keys typed; the X key code is the evdev code + 8.
constexpr int kKeyA = 30;
constexpr int kKeyEnter = 28;
constexpr int kKeyLeftShift = 42;
constexpr int kKeyRightShift = 54;
constexpr int kKeyNumLock = 69;
constexpr int kKeyKeypad1 = 79;
constexpr int kKeyKeypadPlus = 78;
constexpr int kKeyKeypadEnter = 96;
constexpr int kKeyRightCtrl = 97;
constexpr int kKeyUp = 103;
constexpr int kKeyF5 = 63;

const kvtest::XvfbServer* g_server = nullptr;

class XvfbHookTest : public kvtest::HookWindowTest {
protected:
    XvfbHookTest() : HookWindowTest(300, std::chrono::seconds(10)) {}

    void SetUp() override {
        if (g_server == nullptr || !g_server->running())
            GTEST_SKIP() << (g_server != nullptr ? g_server->skipReason() : std::string("no X server"));
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(injector.open(g_server->display()));
        HookWindowTest::SetUp();
    }

    void press(int evdev) { injector.press(evdev); }
    void release(int evdev) { injector.release(evdev); }
    void tap(int evdev) { injector.tap(evdev); }
    bool numLockOn() { return injector.numLockOn(); }
    bool keyboardFree() { return injector.keyboardFree(); }

    kvtest::XTestInjector injector;
};

struct Key {
    std::int32_t vk;
    std::int32_t state;
    std::int32_t ext;
    bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Key& k) {
    return os << "{vk 0x" << std::hex << k.vk << std::dec << " state " << k.state << " ext " << k.ext << "}";
}

TEST_F(XvfbHookTest, TypedKeysAreRecordedAsVirtualKeys) {
    std::vector<Key> keys;
    hook->OnRecordKeyboardSingleKey = [&](TdnHook*, std::int32_t k, std::uint32_t, std::int32_t st,
                                          std::int32_t ext, const QString&, bool&) {
        keys.push_back({k, st, ext});
    };
    hook->RecordKeyboardSingleKey();
    EXPECT_FALSE(keyboardFree()) << "the recording window holds the keyboard";

    const bool numLock = numLockOn();
    std::vector<Key> expected;
    const auto typed = [&](int evdev, int vk, int ext) {
        tap(evdev);
        expected.push_back({vk, 1, ext});
        expected.push_back({vk, 0, ext});
    };
    typed(kKeyRightCtrl, VK_RCONTROL, 1);
    typed(kKeyEnter, VK_RETURN, 0);
    typed(kKeyKeypadEnter, VK_RETURN, 1);
    typed(kKeyUp, VK_UP, 1);
    typed(kKeyKeypadPlus, VK_ADD, 0);
    typed(kKeyLeftShift, VK_LSHIFT, 0);
    typed(kKeyRightShift, VK_RSHIFT, 0);
    typed(kKeyA, VK_A, 0);
    // The keypad's 1 follows Num Lock, as on Windows.
    typed(kKeyKeypad1, numLock ? VK_NUMPAD1 : VK_END, 0);
    typed(kKeyNumLock, VK_NUMLOCK, 1);
    typed(kKeyKeypad1, numLock ? VK_END : VK_NUMPAD1, 0);

    ASSERT_TRUE(kvtest::waitFor([&] { return keys.size() >= expected.size(); }, std::chrono::seconds(10)))
        << "got " << keys.size() << " of " << expected.size() << " key events";
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(window->text(), QStringLiteral("+a1")) << "the single-key recorder lets keys through";

    hook->StopRecordKeyboardSingleKey();
    EXPECT_TRUE(kvtest::waitFor([&] { return keyboardFree(); }, std::chrono::seconds(5)));
}

TEST_F(XvfbHookTest, CombinationIsRecordedAndShortcutsAndKeysAreHeldBack) {
    int shortcutFired = 0;
    auto* action = new QAction(window.get());
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+F5")));
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++shortcutFired; });

    struct Combo {
        std::int32_t key1, key2, modifier;
        QString text;
    };
    std::vector<Combo> combos;
    hook->OnRecordKeyboardComboKey = [&](TdnHook*, std::int32_t k1, std::int32_t, std::int32_t k2,
                                         std::int32_t, std::int32_t mod, const QString& text) {
        combos.push_back({k1, k2, mod, text});
    };
    hook->RecordKeyboardComboKey();
    press(kKeyRightCtrl);
    press(kKeyF5);
    release(kKeyF5);
    release(kKeyRightCtrl);
    ASSERT_TRUE(kvtest::waitFor([&] { return !combos.empty(); }, std::chrono::seconds(10)));
    kvtest::waitFor([] { return false; }, std::chrono::milliseconds(100)); // let any late event arrive
    ASSERT_EQ(combos.size(), 1u);
    EXPECT_EQ(combos[0].key1, VK_F1 + 4);
    EXPECT_EQ(combos[0].key2, 0);
    EXPECT_EQ(combos[0].modifier, 2);
    EXPECT_EQ(combos[0].text, QStringLiteral("Ctrl+F5"));
    EXPECT_EQ(shortcutFired, 0) << "the shortcut took the key from the recorder";

    // After the stop the same keys are the window's again.
    hook->StopRecordKeyboardComboKey();
    press(kKeyRightCtrl);
    press(kKeyF5);
    release(kKeyF5);
    release(kKeyRightCtrl);
    EXPECT_TRUE(kvtest::waitFor([&] { return shortcutFired == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(combos.size(), 1u);
}

TEST_F(XvfbHookTest, DestroyingTheComponentWhileRecordingReleasesTheKeyboard) {
    int events = 0;
    hook->OnRecordKeyboardMacroKeyEx = [&](TdnHook*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                           double, std::uint32_t, const QString&, const QString&,
                                           const TMacroKeyList&) { ++events; };
    hook->RecordKeyboardMacroKeyEx();
    press(kKeyA);
    ASSERT_TRUE(kvtest::waitFor([&] { return events == 1; }, std::chrono::seconds(10)));
    kvtest::waitFor([] { return false; }, std::chrono::milliseconds(30)); // hold the key a little
    release(kKeyA);
    ASSERT_TRUE(kvtest::waitFor([&] { return events == 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(window->text().isEmpty()) << "recorded keys are swallowed";
    ASSERT_EQ(hook->MacroKeyList().Count(), 3);
    EXPECT_EQ(hook->MacroKeyList().Objects(0)->FMacroKey.nKeyValue, VK_A);
    EXPECT_GE(hook->MacroKeyList().Objects(1)->FMacroKey.nKeyValue, 20) << "the delay of the hold";
    EXPECT_EQ(hook->MacroKeyList().Objects(2)->FMacroKey.nKeyState, 0);

    hook.reset();
    EXPECT_TRUE(kvtest::waitFor([&] { return keyboardFree(); }, std::chrono::seconds(5)));
    tap(kKeyA);
    EXPECT_TRUE(
        kvtest::waitFor([&] { return window->text() == QStringLiteral("a"); }, std::chrono::seconds(10)));
    EXPECT_EQ(events, 2);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kvtest::TempHome home;
    kvtest::XvfbServer server;
    if (!server.running() && server.skipReason().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    g_server = &server; // without a server every test skips with the reason
    int result = 0;
    if (server.running()) {
        ::setenv("DISPLAY", server.display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No session bus: Qt must not autolaunch one on our display (a process we would not own).
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        {
            QApplication app(argc, argv);
            result = RUN_ALL_TESTS();
        }
        server.stop();
    } else {
        result = RUN_ALL_TESTS();
    }
    return result;
}
