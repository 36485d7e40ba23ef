// The hook component over a fake hook library: binding and its failures, reference counting, the
// order of disable and unload, the watch lists, the worker thread.

#include "FakeHookLibrary.h"
#include "core/KeyTables.h"
#include "core/hook/HookComponent.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kv;
using kvtest::feedKey;
using kvtest::feedMouse;
using kvtest::HookProgramFolder;

namespace {

// VK_A is not defined here and comes from the included headers; these two follow it, as key codes
// for letters equal their uppercase ASCII codes.
constexpr int VK_B = 0x42;
constexpr int VK_C = 0x43;

// The two builds of the fake library: the complete one, and the one built without
// DisableMouseHook, which the binding tests use as a library missing an entry point.
const QString kFakeLibrary = QStringLiteral(KV_FAKE_HOOK_LIB);
const QString kFakeLibraryWithoutExport = QStringLiteral(KV_FAKE_HOOK_LIB_PARTIAL);

// Records the messages of the missing library.
struct MessageLog {
    QStringList texts;
    QStringList captions;
    MessageLog() {
        // The handler captures this, so the log must stay where it is and outlive every component
        // it watches.
        TdnHook::SetShowMessageHandler([this](const QString& text, const QString& caption) {
            texts << text;
            captions << caption;
        });
    }
    // An empty handler is installed on the way out so that later tests do not write into a
    // destroyed log.
    ~MessageLog() { TdnHook::SetShowMessageHandler({}); }
};

TEST(HookLibraryBinding, MissingLibraryShowsTheMessageOncePerComponentAndWorksWithoutHooks) {
    HookProgramFolder folder; // no library in it
    MessageLog messages;
    {
        TdnHook hook;
        EXPECT_FALSE(hook.DLLLoaded());
        // Exactly one message here: the constructor tries to load the library and reports the
        // failure once.
        ASSERT_EQ(messages.texts, QStringList{QStringLiteral("dnHook.dll can not be found!")});
        EXPECT_EQ(messages.captions, QStringList{QStringLiteral("Error")});

        // Every method leaves the library alone; nothing is raised.
        int events = 0;
        // Every call below would reach the library if it were bound; with nothing loaded they must
        // return quietly and raise no event.
        hook.OnStopRecordKeyboardMacroKey = [&](TdnHook*, const TMacroKeyList&) { ++events; };
        hook.RecordKeyboardSingleKey();
        hook.RecordKeyboardComboKey();
        hook.RecordKeyboardMacroKeyEx();
        hook.StopRecordKeyboardMacroKeyEx();
        hook.RecordMouseMacro();
        hook.StopRecordMouseMacro();
        hook.StartHookKeyboard();
        hook.StartHookMouse();
        hook.StopHookKeyboard();
        hook.StopHookMouse();
        EXPECT_EQ(events, 0);
        EXPECT_FALSE(HookLibraryLoaded());
    }
    // A later component tries again and says so again.
    { TdnHook again; }
    // A failed load is not remembered between components: the second one tries again and shows a
    // second message.
    EXPECT_EQ(messages.texts.size(), 2);
}

TEST(HookLibraryBinding, FileThatIsNotALibraryGivesTheMessage) {
    HookProgramFolder folder;
    // The file exists but cannot be loaded, and it gets the same message as a missing file.
    ASSERT_TRUE(kvtest::writeFile(folder.path(), QByteArray("this is not a shared object\n")));
    MessageLog messages;
    TdnHook hook;
    EXPECT_FALSE(hook.DLLLoaded());
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("dnHook.dll can not be found!")});
}

// The library loads, but binding fails on the missing entry point; the component gives it up
// silently, and mapped() confirms that no reference is left.
TEST(HookLibraryBinding, LibraryLackingAnEntryPointIsReleasedWithoutMessage) {
    HookProgramFolder folder(kFakeLibraryWithoutExport);
    MessageLog messages;
    TdnHook hook;
    EXPECT_FALSE(hook.DLLLoaded());
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_FALSE(HookLibraryLoaded());
    EXPECT_FALSE(folder.mapped());
}

TEST(HookLibraryBinding, ComponentsShareOneReferenceCountedBinding) {
    HookProgramFolder folder(kFakeLibrary);
    MessageLog messages;
    // Both components share one binding, and each holds one reference to it.
    auto first = std::make_unique<TdnHook>();
    auto second = std::make_unique<TdnHook>();
    ASSERT_TRUE(first->DLLLoaded());
    ASSERT_TRUE(second->DLLLoaded());
    EXPECT_EQ(HookLibraryReferences(), 2);

    // Only the second component records, so the installed user data must be its pointer; the
    // Reserved argument it passes is 0.
    second->RecordKeyboardSingleKey();
    // state() opens the already loaded library with its own handle, which keeps it mapped and s
    // valid until release().
    FakeHookState* s = folder.state();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->keyboardUser, second.get());
    EXPECT_EQ(s->lastReserved, 0);

    // The first component goes: the second keeps the library and its hook.
    first.reset();
    EXPECT_TRUE(HookLibraryLoaded());
    EXPECT_EQ(HookLibraryReferences(), 1);
    EXPECT_EQ(s->keyboardUser, second.get());

    // The last one disables its hook before the library is unmapped.
    int witness = 0;
    s->unloadWitness = &witness;
    // The fixture's handle is dropped first; otherwise it would keep the library mapped and the
    // destructor that sets the witness would not run.
    folder.release();
    second.reset();
    EXPECT_FALSE(HookLibraryLoaded());
    EXPECT_EQ(HookLibraryReferences(), 0);
    EXPECT_FALSE(folder.mapped());
    // A value of 1 means both callbacks were cleared before the library's destructor ran, so the
    // component disabled its hooks before unloading.
    EXPECT_EQ(witness, 1) << "a callback was still installed when the library was unmapped";
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST(HookLibraryBinding, StartDisablesThenEnablesAndKeyboardAndMouseAreSeparate) {
    HookProgramFolder folder(kFakeLibrary);
    TdnHook hook;
    ASSERT_TRUE(hook.DLLLoaded());
    hook.RecordMouseMacro();
    hook.RecordKeyboardSingleKey();
    FakeHookState* s = folder.state();
    ASSERT_NE(s, nullptr);
    // Each recording start first disables, then enables: the mouse recording logs "mM", and the
    // keyboard one logs "kK".
    EXPECT_STREQ(s->log, "mMkK");
    const auto mouse = s->mouse;
    const auto firstKeyboard = s->keyboard;

    // Another keyboard recorder replaces the keyboard callback; the mouse callback stays.
    hook.RecordKeyboardComboKey();
    EXPECT_STREQ(s->log, "mMkKkK");
    EXPECT_NE(s->keyboard, firstKeyboard);
    EXPECT_EQ(s->mouse, mouse);
    EXPECT_EQ(s->mouseUser, &hook);

    hook.StopRecordKeyboardComboKey();
    hook.StopRecordMouseMacro();
    EXPECT_EQ(s->keyboard, nullptr);
    EXPECT_EQ(s->mouse, nullptr);
}

TEST(HookLibraryBinding, DestroyingTheComponentWhileRecordingLeavesNoHook) {
    HookProgramFolder folder(kFakeLibrary);
    auto hook = std::make_unique<TdnHook>();
    hook->OnRecordKeyboardMacroKeyEx = [](TdnHook*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                          double, std::uint32_t, const QString&, const QString&,
                                          const TMacroKeyList&) {};
    hook->RecordKeyboardMacroKeyEx();
    hook->RecordMouseMacro();
    FakeHookState* s = folder.state();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->keyboard, nullptr);
    // s can still be read after the reset only because folder.state() holds its own handle; the
    // component itself has let the library go.
    hook.reset();
    EXPECT_EQ(s->keyboard, nullptr);
    EXPECT_EQ(s->mouse, nullptr);
    EXPECT_FALSE(HookLibraryLoaded());
}

TEST(HookLibraryBinding, HandlerThatDestroysTheComponentInsideTheCallback) {
    HookProgramFolder folder(kFakeLibrary);
    // It is allocated raw because the handler deletes it, so no smart pointer may own it.
    auto* hook = new TdnHook;
    int events = 0;
    hook->OnRecordKeyboardSingleKey = [&](TdnHook* sender, std::int32_t, std::uint32_t, std::int32_t,
                                          std::int32_t, const QString&, bool& blocked) {
        ++events;
        blocked = true;
        delete sender; // a dialog closing from its handler
    };
    hook->RecordKeyboardSingleKey();
    FakeHookState* s = folder.state();
    ASSERT_NE(s, nullptr);
    // The callback and user data are copied now: s points into the library's memory, which is gone
    // once the library is unmapped below.
    const auto callback = s->keyboard;
    void* const user = s->keyboardUser;
    int witness = 0;
    s->unloadWitness = &witness;
    // With the fixture's handle released, the component holds the last reference, so deleting the
    // component inside the handler ends the binding.
    folder.release();

    // Returns true because the handler sets blocked before deleting its sender.
    EXPECT_TRUE(feedKey(s, VK_A, 0x1E, false, false, 1000));
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(HookLibraryLoaded());
    // The library code was on the stack: it is unmapped only once the event loop runs again.
    EXPECT_EQ(witness, 0);
    EXPECT_TRUE(kvtest::waitFor([&] { return !folder.mapped(); }, std::chrono::seconds(5)));
    EXPECT_EQ(witness, 1);

    // A stale call with the old user data is ignored.
    TKBDLLHOOKSTRUCT rec{VK_A, 0x1E, 0, 1001, 0};
    bool block = false;
    // The callback belongs to the component's code, not the library's, so it can still be called;
    // its user data now points to a deleted component and must be ignored.
    callback(user, HC_ACTION, WM_KEYDOWN, &rec, &block);
    EXPECT_EQ(events, 1);
}

// ---------------------------------------------------------------------------------------------------

struct WatchEvent {
    std::int32_t key;
    std::int32_t state;
    std::int32_t ext;
    std::uint32_t scan;
    bool operator==(const WatchEvent&) const = default;
};

TEST(HookWatchLists, KeyboardEntriesMatchByKeyOrScanCodeUpToTheEndMark) {
    HookProgramFolder folder(kFakeLibrary);
    TdnHook hook;
    std::vector<WatchEvent> hits;
    std::vector<WatchEvent> all;
    hook.OnHookKeyboardKey = [&](TdnHook*, std::int32_t k, std::int32_t st, std::int32_t ext, bool&,
                                 std::uint32_t sc) {
        hits.push_back({k, st, ext, sc});
    };
    hook.OnHookKeyboardAllKey = [&](TdnHook*, std::int32_t k, std::int32_t st, std::int32_t ext, bool&,
                                    std::uint32_t sc) {
        all.push_back({k, st, ext, sc});
    };
    // The fields of an entry are key, scan code, extended flag and a block flag; key -1 ends the
    // list, and key 0 matches by scan code alone.
    const auto add = [&](std::int32_t vk, std::int32_t scan, std::int32_t ext, std::int32_t block) {
        auto o = std::make_unique<TKeyBoardHookDetailObject>();
        o->FKeyBoardHookDetail = {vk, scan, ext, block};
        hook.AddKeyboardHookObject(std::move(o));
    };
    add(VK_A, 0, 0, 1);        // A, swallowed
    add(0, 0x30, 0, 0);        // by scan code only (B)
    add(VK_RCONTROL, 0, 1, 0); // right Ctrl, extended
    add(-1, 0, 0, 0);          // end of the list
    add(VK_C, 0, 0, 0);        // never reached
    hook.StartHookKeyboard();
    FakeHookState* s = folder.state();
    ASSERT_NE(s, nullptr);

    // Only A's entry has block 1, so it is the only event reported as blocked.
    EXPECT_TRUE(feedKey(s, VK_A, 0x1E, false, false, 10));
    EXPECT_FALSE(feedKey(s, VK_B, 0x30, false, true, 20));
    EXPECT_FALSE(feedKey(s, VK_RCONTROL, 0x1D, true, false, 30));
    EXPECT_FALSE(feedKey(s, VK_RCONTROL, 0x1D, false, false, 31)); // extended flag differs
    EXPECT_FALSE(feedKey(s, VK_C, 0x2E, false, false, 40));
    EXPECT_FALSE(feedKey(s, VK_A, 0x1E, false, false, 50, 3)); // not HC_ACTION: ignored

    // State is 1 for a key down and 0 for a key up; for example, B is fed as a key up with scan
    // 0x30 and matches only through its scan-only entry, giving {VK_B, 0, 0, 0x30}.
    const std::vector<WatchEvent> expected = {
        {VK_A, 1, 0, 0x1E}, {VK_B, 0, 0, 0x30}, {VK_RCONTROL, 1, 1, 0x1D}};
    EXPECT_EQ(hits, expected);
    // The all-keys handler sees each of the five HC_ACTION events whether or not it matched; the
    // code-3 event reaches neither handler.
    EXPECT_EQ(all.size(), 5u);

    // With the list emptied, A is neither blocked nor reported as a watched hit.
    hook.RemoveAllKeyboardHookObject();
    EXPECT_FALSE(feedKey(s, VK_A, 0x1E, false, false, 60));
    EXPECT_EQ(hits.size(), 3u);
}

TEST(HookWatchLists, MouseMessagesGiveTheirButtonsAndInjectedEventsNothing) {
    HookProgramFolder folder(kFakeLibrary);
    TdnHook hook;
    struct All {
        TMouseButtons button;
        std::int32_t state;
        std::int16_t ex;
        bool operator==(const All&) const = default;
    };
    std::vector<All> all;
    std::vector<std::pair<TMouseButtons, std::int32_t>> watched;
    std::vector<std::pair<std::int32_t, std::int32_t>> moves;
    hook.OnHookMouseAllButton = [&](TdnHook*, TMouseButtons b, std::int32_t st, std::int16_t ex, bool&) {
        all.push_back({b, st, ex});
    };
    hook.OnHookMouseButton = [&](TdnHook*, TMouseButtons b, std::int32_t st, bool& blocked) {
        watched.emplace_back(b, st);
        blocked = true;
    };
    hook.OnHookMouseMove = [&](TdnHook*, std::int32_t x, std::int32_t y, double) {
        moves.emplace_back(x, y);
    };
    // Every listed state of the right button is watched with no remapping, so both its down and
    // its up are reported and blocked.
    auto right = std::make_unique<TMouseHookDetailObject>();
    right->FMouseHookDetail.MouseButton = RCLICK;
    right->FMouseHookDetail.MouseStateSet = MouseStateBit(RBUTTONDOWN) | MouseStateBit(RBUTTONUP);
    right->FMouseHookDetail.ModifiedFunction = BUTTON_NONE;
    hook.AddMouseHookObject(std::move(right));
    auto middle = std::make_unique<TMouseHookDetailObject>();
    middle->FMouseHookDetail.MouseButton = MCLICK;
    middle->FMouseHookDetail.MouseStateSet = MouseStateBit(MBUTTONDOWN);
    middle->FMouseHookDetail.ModifiedFunction = MCLICK; // mapped onto itself: no event
    hook.AddMouseHookObject(std::move(middle));
    hook.StartHookMouse();
    FakeHookState* s = folder.state();
    ASSERT_NE(s, nullptr);

    // The high word becomes ex: a positive wheel value gives WHEELUP and a negative one WHEELDOWN,
    // with state 1 for each.
    EXPECT_FALSE(feedMouse(s, WM_MOUSEWHEEL, 0, 0, 1, 120));
    EXPECT_FALSE(feedMouse(s, WM_MOUSEWHEEL, 0, 0, 2, -240));
    // The horizontal wheel maps to BUTTON_NONE with ex 0, and X buttons 1 and 2 become XCLICK4 and
    // XCLICK5, keeping their high word as ex.
    EXPECT_FALSE(feedMouse(s, WM_MOUSEHWHEEL, 0, 0, 3, 120));
    EXPECT_FALSE(feedMouse(s, WM_XBUTTONDOWN, 0, 0, 4, 1));
    EXPECT_FALSE(feedMouse(s, WM_XBUTTONUP, 0, 0, 5, 2));
    EXPECT_FALSE(feedMouse(s, WM_LBUTTONDOWN, 0, 0, 6));
    EXPECT_TRUE(feedMouse(s, WM_RBUTTONDOWN, 0, 0, 7));
    EXPECT_TRUE(feedMouse(s, WM_RBUTTONUP, 0, 0, 8));
    EXPECT_FALSE(feedMouse(s, WM_MBUTTONDOWN, 0, 0, 9));
    // An injected event reaches no handler, and a move goes only to the move handler; so 11 events
    // give the 9 button entries expected below.
    EXPECT_FALSE(feedMouse(s, WM_LBUTTONDOWN, 0, 0, 10, 0, LLMHF_INJECTED));
    EXPECT_FALSE(feedMouse(s, WM_MOUSEMOVE, 15, -4, 11));

    const std::vector<All> expected = {{WHEELUP, 1, 120}, {WHEELDOWN, 1, -240}, {BUTTON_NONE, 1, 0},
                                       {XCLICK4, 1, 1},   {XCLICK5, 0, 2},      {LCLICK, 1, 0},
                                       {RCLICK, 1, 0},    {RCLICK, 0, 0},       {MCLICK, 1, 0}};
    EXPECT_EQ(all, expected);
    const std::vector<std::pair<TMouseButtons, std::int32_t>> expectedWatched = {{RCLICK, 1}, {RCLICK, 0}};
    EXPECT_EQ(watched, expectedWatched);
    EXPECT_EQ(moves, (std::vector<std::pair<std::int32_t, std::int32_t>>{{15, -4}}));
}

TEST(HookWatchLists, MouseButtonTexts) {
    // The texts are compared exactly, spaces included; BUTTONX1 and BUTTON_NONE have no text.
    EXPECT_EQ(GetMouseButtonDescription(LCLICK), QStringLiteral("Mouse Click"));
    EXPECT_EQ(GetMouseButtonDescription(RCLICK), QStringLiteral("Mouse Right Click"));
    EXPECT_EQ(GetMouseButtonDescription(MCLICK), QStringLiteral("Mouse Middle Click"));
    EXPECT_EQ(GetMouseButtonDescription(XCLICK4), QStringLiteral("Backward(Mouse) "));
    EXPECT_EQ(GetMouseButtonDescription(XCLICK5), QStringLiteral("Forward(Mouse)"));
    EXPECT_EQ(GetMouseButtonDescription(WHEELUP), QStringLiteral("Wheel up(Mouse)"));
    EXPECT_EQ(GetMouseButtonDescription(WHEELDOWN), QStringLiteral("Wheel Down(Mouse)"));
    EXPECT_TRUE(GetMouseButtonDescription(BUTTONX1).isEmpty());
    EXPECT_TRUE(GetMouseButtonDescription(BUTTON_NONE).isEmpty());
}

// ---------------------------------------------------------------------------------------------------

TEST(HookWorker, QueuedItemsAreRaisedOnTheMainThreadAndTheWorkerEndsWithTheComponent) {
    HookProgramFolder folder(kFakeLibrary);
    auto hook = std::make_unique<TdnHook>();
    // The worker thread starts with the component, so the test waits until it reports that it is
    // running before queueing anything.
    EXPECT_TRUE(kvtest::waitFor([&] { return hook->WorkerRunning(); }, std::chrono::seconds(5)));
    std::vector<std::int32_t> keys;
    std::vector<TMouseButtons> buttons;
    bool onMain = true;
    hook->OnRecordKeyboardMacroKey = [&](TdnHook*, std::int32_t, std::int32_t key, std::int32_t, std::int32_t,
                                         double, const QString&, const QString&, const TMacroKeyList&) {
        // Each handler call records whether it ran on the application's thread, even though the
        // items are queued from another thread.
        onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        keys.push_back(key);
    };
    hook->OnRecordMouseMacroKey = [&](TdnHook*, std::int32_t, TMouseButtons b, std::int32_t, std::uint16_t,
                                      std::uint16_t, double, const QString&, const QString&,
                                      const TMouseMacroKeyList&) { buttons.push_back(b); };
    // The three items are queued from a separate thread, with a mouse item between the two keys;
    // the key handler must still see A before B.
    std::thread producer([&] {
        TMACROKEYHOOK a;
        a.nKeyType = 1;
        a.nKeyValue = VK_A;
        hook->QueueMacroKey(a);
        TMOUSEMACROKEY m;
        m.nKeyType = 1;
        m.MouseButton = RCLICK;
        hook->QueueMouseMacroKey(m);
        a.nKeyValue = VK_B;
        hook->QueueMacroKey(a);
    });
    producer.join();
    EXPECT_TRUE(
        kvtest::waitFor([&] { return keys.size() == 2 && buttons.size() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(keys, (std::vector<std::int32_t>{VK_A, VK_B}));
    EXPECT_EQ(buttons, std::vector<TMouseButtons>{RCLICK});
    EXPECT_TRUE(onMain);

    // Items still queued when the component goes are dropped with it.
    TMACROKEYHOOK late;
    late.nKeyValue = VK_C;
    // This item is queued but the component is destroyed before it can be raised; processing
    // events afterwards must not deliver it.
    hook->QueueMacroKey(late);
    hook.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(keys.size(), 2u);
}

} // namespace
