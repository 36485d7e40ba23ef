// The hook library on a real X server: a private Xvfb (started and stopped here, by its pid), a real
// window of ours, keys typed through XTest and recorded as the expected virtual keys.

#include "core/KeyTables.h"
#include "core/hook/HookComponent.h"
#include "platform/UserPaths.h"
#include "support/TestSupport.h"
#include "support/XvfbServer.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>

#include "HookWindowTest.h"
#include "XTestInjector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kv;

namespace {

// Evdev key codes of the keys typed; the X key code is the evdev code + 8.
constexpr int kKeyA = 30;
constexpr int kKeyB = 48;
constexpr int kKeyC = 46;
constexpr int kKeyEscape = 1;
constexpr int kKeyLeftCtrl = 29;
constexpr int kKey1 = 2;
constexpr int kKey2 = 3;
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
        ASSERT_TRUE(injector.setAutoRepeat(true)) << "the server's key auto-repeat is off";
        HookWindowTest::SetUp();
    }

    // Holds a key down longer than the server waits before repeating it.
    void hold(int evdev) {
        const int delay = injector.repeatDelay();
        ASSERT_GT(delay, 0);
        ASSERT_LT(delay, 1000);
        press(evdev);
        kvtest::waitFor([] { return false; }, kHold);
        release(evdev);
    }
    // Lets late events arrive.
    static void settle() {
        kvtest::waitFor([] { return false; }, std::chrono::milliseconds(150));
    }
    // Clicks a point of a widget of ours.
    void clickAt(QWidget* widget, QPoint at) {
        const QPoint global = widget->mapToGlobal(at);
        injector.moveTo(global.x(), global.y());
        injector.clickButton(1);
    }
    // A Ctrl+F5 shortcut of the window, counted in `fired`.
    void addCtrlF5Shortcut(int& fired) {
        auto* action = new QAction(window.get());
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+F5")));
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
        QObject::connect(action, &QAction::triggered, [&fired] { ++fired; });
    }
    // Detectable auto-repeat on Qt's X connection (1 on, 0 off).
    static int detectableAutoRepeat() {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        return kvtest::XTestInjector::detectableAutoRepeat(x11 != nullptr ? x11->display() : nullptr);
    }

    static constexpr std::chrono::milliseconds kHold{1500};

    void press(int evdev) { injector.press(evdev); }
    void release(int evdev) { injector.release(evdev); }
    void tap(int evdev) { injector.tap(evdev); }
    bool numLockOn() { return injector.numLockOn(); }
    bool keyboardFree() { return injector.keyboardFree(); }

    kvtest::XTestInjector injector;
};

// The keys (Qt key codes) held down as the program's windows have received them; it only watches.
class KeysHeldInTheProgram : public QObject {
public:
    KeysHeldInTheProgram() { qApp->installEventFilter(this); }
    bool held(int key) const { return m_held.contains(key); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched->isWindowType() && event->type() == QEvent::KeyPress)
            m_held.insert(static_cast<QKeyEvent*>(event)->key());
        else if (watched->isWindowType() && event->type() == QEvent::KeyRelease)
            m_held.remove(static_cast<QKeyEvent*>(event)->key());
        return false;
    }

private:
    QSet<int> m_held;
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
    addCtrlF5Shortcut(shortcutFired);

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

// Held for 1.5 s, longer than the server's repeat delay: the server repeats the key (on X11 as a
// release and a press of the same time each), and every recorder still sees one press, the hold and
// one release.
TEST_F(XvfbHookTest, AHeldKeyIsOnePressAndOneReleaseInEveryRecorder) {
    ASSERT_EQ(detectableAutoRepeat(), 0);

    std::vector<Key> single;
    hook->OnRecordKeyboardSingleKey = [&](TdnHook*, std::int32_t k, std::uint32_t, std::int32_t st,
                                          std::int32_t ext, const QString&, bool&) {
        single.push_back({k, st, ext});
    };
    hook->RecordKeyboardSingleKey();
    EXPECT_EQ(detectableAutoRepeat(), 1) << "while a keyboard hook runs";
    hold(kKeyA);
    ASSERT_TRUE(kvtest::waitFor([&] { return single.size() >= 2; }, std::chrono::seconds(10)));
    settle();
    EXPECT_EQ(single, (std::vector<Key>{{VK_A, 1, 0}, {VK_A, 0, 0}}));
    hook->StopRecordKeyboardSingleKey();
    EXPECT_EQ(detectableAutoRepeat(), 0) << "restored when the hook goes";

    std::vector<QString> combos;
    hook->OnRecordKeyboardComboKey = [&](TdnHook*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                         std::int32_t, const QString& text) { combos.push_back(text); };
    hook->RecordKeyboardComboKey();
    hold(kKeyB);
    ASSERT_TRUE(kvtest::waitFor([&] { return !combos.empty(); }, std::chrono::seconds(10)));
    settle();
    EXPECT_EQ(combos, std::vector<QString>{QStringLiteral("B")});
    hook->StopRecordKeyboardComboKey();

    // The two macro recorders: a down entry, the delay of the hold, an up entry.
    const auto entries = [&] {
        std::vector<std::uint32_t> out; // type * 100000 + state * 10000 + value (a key) / 1 (a delay)
        const TMacroKeyList& list = hook->MacroKeyList();
        for (int i = 0; i < list.Count(); ++i) {
            const TMACROKEYHOOK& e = list.Objects(i)->FMacroKey;
            out.push_back(e.nKeyType == 0 ? 1u : 100000u + e.nKeyState * 10000u + e.nKeyValue);
        }
        return out;
    };
    std::vector<std::uint32_t> expected = {100000u + 10000u + VK_A, 1u, 100000u + VK_A};
    window->clear();
    int events = 0;
    std::uint32_t held = 0;
    hook->OnRecordKeyboardMacroKeyEx = [&](TdnHook*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                           double, std::uint32_t total, const QString&, const QString&,
                                           const TMacroKeyList&) {
        ++events;
        held = total;
    };
    hook->RecordKeyboardMacroKeyEx();
    hold(kKeyA);
    ASSERT_TRUE(kvtest::waitFor([&] { return events >= 2; }, std::chrono::seconds(10)));
    settle();
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(events, 2);
    EXPECT_GE(held, 1400u);
    EXPECT_LE(held, 3000u);
    EXPECT_TRUE(window->text().isEmpty()) << "recorded keys are swallowed, repeats too";

    int plainKeys = 0;
    hook->OnRecordKeyboardMacroKey = [&](TdnHook*, std::int32_t type, std::int32_t, std::int32_t,
                                         std::int32_t, double, const QString&, const QString&,
                                         const TMacroKeyList&) { plainKeys += type == 1 ? 1 : 0; };
    hook->RecordKeyboardMacroKey();
    hold(kKeyA);
    ASSERT_TRUE(kvtest::waitFor([&] { return plainKeys >= 2; }, std::chrono::seconds(10)));
    settle();
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(plainKeys, 2);
    hook->StopRecordKeyboardMacroKey();
    EXPECT_EQ(detectableAutoRepeat(), 0);
}

// Ctrl held before the recorder starts is held: the display server is asked at the start.
TEST_F(XvfbHookTest, AModifierHeldBeforeTheRecorderStartsCounts) {
    press(kKeyLeftCtrl);
    settle();
    std::vector<std::pair<std::int32_t, QString>> combos;
    hook->OnRecordKeyboardComboKey = [&](TdnHook*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                         std::int32_t modifier,
                                         const QString& text) { combos.emplace_back(modifier, text); };
    hook->RecordKeyboardComboKey();
    tap(kKeyA);
    release(kKeyLeftCtrl);
    ASSERT_TRUE(kvtest::waitFor([&] { return !combos.empty(); }, std::chrono::seconds(10)));
    settle();
    ASSERT_EQ(combos.size(), 1u);
    EXPECT_EQ(combos[0].first, 2);
    EXPECT_EQ(combos[0].second, QStringLiteral("Ctrl+A"));
}

// Shift held when the recorder starts and released before any other key, then a, b and Shift+c: every
// recorder sees Shift go up, and its later press is recorded as any key's. The macro recorders begin
// with Shift's press from the start, so their macros type "abC".
TEST_F(XvfbHookTest, AModifierHeldAtTheStartAndReleasedFirstIsRecordedAndPressedAgain) {
    std::vector<std::string> got;
    const auto note = [&](std::int32_t vk, std::int32_t state) {
        got.push_back(GetKeyDescriptionByVKCode(vk, 0).toStdString() + (state != 0 ? " down" : " up"));
    };
    hook->OnRecordKeyboardSingleKey = [&](TdnHook*, std::int32_t k, std::uint32_t, std::int32_t st,
                                          std::int32_t, const QString&, bool&) { note(k, st); };
    hook->OnRecordKeyboardComboKey = [&](TdnHook*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                         std::int32_t, const QString& text) { got.push_back(text.toStdString()); };
    hook->OnRecordKeyboardMacroKeyEx = [&](TdnHook*, std::int32_t, std::int32_t k, std::int32_t st, std::int32_t,
                                           double, std::uint32_t, const QString&, const QString&,
                                           const TMacroKeyList&) { note(k, st); };
    hook->OnRecordKeyboardMacroKey = [&](TdnHook*, std::int32_t type, std::int32_t k, std::int32_t st,
                                         std::int32_t, double, const QString&, const QString&,
                                         const TMacroKeyList&) {
        if (type == 1)
            note(k, st);
    };
    // The keys of a macro's entries, in order (delays left out).
    const auto macroKeys = [&] {
        std::vector<std::string> out;
        const TMacroKeyList& list = hook->MacroKeyList();
        for (int i = 0; i < list.Count(); ++i) {
            const TMACROKEYHOOK& e = list.Objects(i)->FMacroKey;
            if (e.nKeyType == 1)
                out.push_back(GetKeyDescriptionByVKCode(e.nKeyValue, 0).toStdString() +
                              (e.nKeyState != 0 ? " down" : " up"));
        }
        return out;
    };
    const std::vector<std::string> typed = {"A down", "A up", "B down", "B up", "L SHIFT down",
                                            "C down", "C up", "L SHIFT up"};
    std::vector<std::string> shiftUpThenTyped = {"L SHIFT up"};
    shiftUpThenTyped.insert(shiftUpThenTyped.end(), typed.begin(), typed.end());
    std::vector<std::string> macro = {"L SHIFT down"};
    macro.insert(macro.end(), shiftUpThenTyped.begin(), shiftUpThenTyped.end());

    const struct {
        const char* recorder;
        std::function<void()> start, stop;
        std::vector<std::string> reported;
        bool entries; // a macro recorder: its entries are the reported keys
    } cases[] = {
        {"macro with delays", [&] { hook->RecordKeyboardMacroKeyEx(); },
         [&] { hook->StopRecordKeyboardMacroKeyEx(); }, macro, true},
        {"plain macro", [&] { hook->RecordKeyboardMacroKey(); }, [&] { hook->StopRecordKeyboardMacroKey(); },
         macro, true},
        {"single key", [&] { hook->RecordKeyboardSingleKey(); }, [&] { hook->StopRecordKeyboardSingleKey(); },
         shiftUpThenTyped, false},
        {"combination", [&] { hook->RecordKeyboardComboKey(); }, [&] { hook->StopRecordKeyboardComboKey(); },
         {"A", "B", "Shift+C"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recorder);
        got.clear();
        const KeysHeldInTheProgram keys; // before the recorder: nothing takes a key from it
        press(kKeyLeftShift);
        // Held before the start: the program has seen it go down.
        ASSERT_TRUE(kvtest::waitFor([&] { return keys.held(Qt::Key_Shift); }, std::chrono::seconds(10)));
        c.start();
        release(kKeyLeftShift);
        tap(kKeyA);
        settle(); // apart from B: two keys within 100 ms make one combination
        tap(kKeyB);
        settle();
        press(kKeyLeftShift);
        tap(kKeyC);
        release(kKeyLeftShift);
        EXPECT_TRUE(kvtest::waitFor([&] { return got.size() >= c.reported.size(); }, std::chrono::seconds(10)));
        settle();
        EXPECT_EQ(got, c.reported);
        if (c.entries) {
            EXPECT_EQ(macroKeys(), c.reported);
        }
        c.stop();
    }
}

// A handler that ends the component from inside its callback (a dialog that closes at once) lets the
// keyboard go: the keys are the window's again.
TEST_F(XvfbHookTest, AHandlerThatEndsTheComponentInsideTheCallbackLetsTheKeyboardGo) {
    int events = 0;
    recordWithAHandlerThatEndsTheComponent(events);
    EXPECT_FALSE(keyboardFree()) << "the recording window holds the keyboard";
    tap(kKeyA);
    ASSERT_TRUE(kvtest::waitFor([&] { return events == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(kvtest::waitFor([&] { return keyboardFree(); }, std::chrono::seconds(5)));
    tap(kKeyB);
    EXPECT_TRUE(
        kvtest::waitFor([&] { return window->text() == QStringLiteral("b"); }, std::chrono::seconds(10)));
    EXPECT_EQ(events, 1);
}

// The watch lists see the keys and take nothing: no grab, shortcuts and typed keys work as before.
TEST_F(XvfbHookTest, AKeyboardWatchListOnlyObserves) {
    int shortcutFired = 0;
    addCtrlF5Shortcut(shortcutFired);
    std::vector<Key> seen;
    hook->OnHookKeyboardAllKey = [&](TdnHook*, std::int32_t k, std::int32_t st, std::int32_t ext, bool&,
                                     std::uint32_t) {
        seen.push_back({k, st, ext});
    };
    hook->StartHookKeyboard();
    EXPECT_TRUE(keyboardFree()) << "a watch list grabbed the keyboard";
    tap(kKeyA);
    ASSERT_TRUE(kvtest::waitFor([&] { return seen.size() >= 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(seen, (std::vector<Key>{{VK_A, 1, 0}, {VK_A, 0, 0}}));
    EXPECT_EQ(window->text(), QStringLiteral("a"));
    press(kKeyRightCtrl);
    tap(kKeyF5);
    release(kKeyRightCtrl);
    EXPECT_TRUE(kvtest::waitFor([&] { return shortcutFired == 1; }, std::chrono::seconds(10)))
        << "the shortcut was taken from the window";
    hook->StopHookKeyboard();
}

// Keys typed into a focused text box of ours stay the box's while a recorder holds the keyboard; a
// click outside the box gives them to the recorder again.
TEST_F(XvfbHookTest, KeysTypedIntoABoxAreTheBoxs) {
    std::vector<Key> keys;
    hook->OnRecordKeyboardSingleKey = [&](TdnHook*, std::int32_t k, std::uint32_t, std::int32_t st,
                                          std::int32_t ext, const QString&, bool&) {
        keys.push_back({k, st, ext});
    };
    hook->RecordKeyboardSingleKey();
    EXPECT_FALSE(keyboardFree());
    clickAt(window->box, window->box->rect().center());
    ASSERT_TRUE(kvtest::waitFor([&] { return window->box->hasFocus(); }, std::chrono::seconds(10)));
    tap(kKey1);
    tap(kKey2);
    ASSERT_TRUE(kvtest::waitFor([&] { return window->box->text() == QStringLiteral("12"); },
                                std::chrono::seconds(10)))
        << "the box got " << window->box->text().toStdString();
    EXPECT_TRUE(keys.empty());

    clickAt(window.get(), QPoint(10, 10));
    ASSERT_TRUE(kvtest::waitFor([&] { return window->hasFocus(); }, std::chrono::seconds(10)));
    tap(kKeyA);
    ASSERT_TRUE(kvtest::waitFor([&] { return keys.size() >= 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(keys, (std::vector<Key>{{VK_A, 1, 0}, {VK_A, 0, 0}}));
    EXPECT_EQ(window->box->text(), QStringLiteral("12"));
}

// A right-click on the box while a recorder holds the keyboard opens the box's menu, which takes the
// keyboard while it is open. Its keys are the menu's: Escape closes it and is not recorded. Once it is
// closed the recording window holds the keyboard again (no other client can take it, as a window
// manager's shortcuts would), and a click outside the box gives the keys to the recorder.
TEST_F(XvfbHookTest, ABoxsMenuTakesItsKeysAndGivesTheKeyboardBackWhenItCloses) {
    std::vector<Key> keys;
    hook->OnRecordKeyboardSingleKey = [&](TdnHook*, std::int32_t k, std::uint32_t, std::int32_t st,
                                          std::int32_t ext, const QString&, bool&) {
        keys.push_back({k, st, ext});
    };
    hook->OnRecordKeyboardMacroKeyEx = [&](TdnHook*, std::int32_t, std::int32_t k, std::int32_t st,
                                           std::int32_t ext, double, std::uint32_t, const QString&,
                                           const QString&, const TMacroKeyList&) { keys.push_back({k, st, ext}); };
    const struct {
        const char* recorder;
        std::function<void()> start, stop;
    } cases[] = {
        // The macro recorder swallows the keys it records; the single-key recorder lets them through.
        {"macro with delays", [&] { hook->RecordKeyboardMacroKeyEx(); },
         [&] { hook->StopRecordKeyboardMacroKeyEx(); }},
        {"single key", [&] { hook->RecordKeyboardSingleKey(); }, [&] { hook->StopRecordKeyboardSingleKey(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recorder);
        keys.clear();
        c.start();
        EXPECT_FALSE(keyboardFree());
        const QPoint at = window->box->mapToGlobal(window->box->rect().center());
        injector.moveTo(at.x(), at.y());
        injector.clickButton(3);
        ASSERT_TRUE(kvtest::waitFor([] { return QApplication::activePopupWidget() != nullptr; },
                                    std::chrono::seconds(10)));
        tap(kKeyEscape);
        const bool closed =
            kvtest::waitFor([] { return QApplication::activePopupWidget() == nullptr; }, std::chrono::seconds(5));
        EXPECT_TRUE(closed) << "Escape did not close the menu";
        if (!closed)
            QApplication::activePopupWidget()->close();
        settle();
        EXPECT_TRUE(keys.empty()) << "the menu's key was recorded";
        EXPECT_FALSE(keyboardFree()) << "the recording window lost the keyboard to the menu";

        clickAt(window.get(), QPoint(10, 10));
        ASSERT_TRUE(kvtest::waitFor([&] { return window->hasFocus(); }, std::chrono::seconds(10)));
        tap(kKeyA);
        EXPECT_TRUE(kvtest::waitFor([&] { return keys.size() >= 2; }, std::chrono::seconds(10)));
        EXPECT_EQ(keys, (std::vector<Key>{{VK_A, 1, 0}, {VK_A, 0, 0}}));
        c.stop();
        EXPECT_TRUE(kvtest::waitFor([&] { return keyboardFree(); }, std::chrono::seconds(5)));
    }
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
