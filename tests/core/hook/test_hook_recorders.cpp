// The hook component's recorders, fed through the callbacks they install in a fake hook library.

#include "FakeHookLibrary.h"
#include "core/KeyTables.h"
#include "core/hook/HookComponent.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace kv;
using kvtest::feedKey;
using kvtest::feedMouse;
using kvtest::HookProgramFolder;

namespace {

// Codes for the B and C keys, 0x42 and 0x43; the other VK_ names used here come from the includes.
constexpr int VK_B = 0x42;
constexpr int VK_C = 0x43;
// Base of every fed timestamp; tests add offsets to it, and the expected delays and pairings
// depend only on those offsets.
constexpr std::uint32_t kStart = 500000; // a plausible clock reading

// Path of the fake hook library, taken from the KV_FAKE_HOOK_LIB build definition.
const QString kFakeLibrary = QStringLiteral(KV_FAKE_HOOK_LIB);

// Fixture for the recorder tests: a program folder backed by the fake library and a fresh TdnHook,
// with helpers that feed keyboard events through whatever callback the hook has installed in the
// fake.
class RecorderTest : public ::testing::Test {
protected:
    // Declared before hook, so it is constructed first and destroyed after the hook, because
    // members are destroyed in reverse order.
    HookProgramFolder folder{kFakeLibrary};
    std::unique_ptr<TdnHook> hook = std::make_unique<TdnHook>();

    // EXPECT_NE only records a failure, so a null state is still returned; a caller that
    // dereferences it directly should ASSERT first, as the held-keys test does.
    FakeHookState* fake() {
        FakeHookState* s = folder.state();
        EXPECT_NE(s, nullptr);
        return s;
    }
    // Returns feedKey's result, which the tests read as whether the hook swallowed the event: true
    // means blocked.
    bool key(int vk, int scan, bool ext, bool up, std::uint32_t time) {
        return feedKey(fake(), static_cast<std::uint32_t>(vk), static_cast<std::uint32_t>(scan), ext, up,
                       time);
    }
    // Defaults to a non-extended key with scan code 0, which is enough wherever the expectations
    // do not show scan codes.
    bool down(int vk, std::uint32_t time, bool ext = false, int scan = 0) {
        return key(vk, scan, ext, false, time);
    }
    bool up(int vk, std::uint32_t time, bool ext = false, int scan = 0) {
        return key(vk, scan, ext, true, time);
    }
};

// ---------------------------------------------------------------------------------------------------
// Single key

struct SingleEvent {
    // One call of the single-key handler: state is 1 for a press and 0 for a release, and ext is 1
    // for an extended key.
    std::int32_t key;
    std::uint32_t scan;
    std::int32_t state;
    std::int32_t ext;
    QString text;
    // The defaulted equality lets whole vectors of events be compared with EXPECT_EQ.
    bool operator==(const SingleEvent&) const = default;
};

TEST_F(RecorderTest, SingleKeyReportsDownAndUpWithTheKeysText) {
    std::vector<SingleEvent> events;
    // The handler checks that the sender is this hook and records each call; setting blocked makes
    // the feed return true.
    hook->OnRecordKeyboardSingleKey = [&](TdnHook* sender, std::int32_t k, std::uint32_t sc, std::int32_t st,
                                          std::int32_t ext, const QString& text, bool& blocked) {
        EXPECT_EQ(sender, hook.get());
        events.push_back({k, sc, st, ext, text});
        blocked = (k == VK_RETURN); // the dialog keeps Enter from closing it
    };
    hook->RecordKeyboardSingleKey();

    // Scan codes pass through unchanged, and A is not blocked because the handler leaves blocked
    // false for it.
    EXPECT_FALSE(down(VK_A, kStart, false, 0x1E));
    EXPECT_FALSE(up(VK_A, kStart + 80, false, 0x1E));
    // Right Ctrl and the Up arrow are fed as extended keys, so their events carry ext 1.
    EXPECT_FALSE(down(VK_RCONTROL, kStart + 200, true, 0x1D));
    EXPECT_FALSE(down(VK_UP, kStart + 300, true, 0x48));
    // The keypad Enter is extended; the handler blocks it, so the feed reports it swallowed.
    EXPECT_TRUE(down(VK_RETURN, kStart + 400, true, 0x1C));
    // The keypad's Enter held: its auto-repeat is not reported and is swallowed as its press was.
    EXPECT_TRUE(down(VK_RETURN, kStart + 430, true, 0x1C));
    // The main Enter is another key.
    EXPECT_TRUE(down(VK_RETURN, kStart + 460, false, 0x1C));

    // Six events: the keypad Enter's repeat at +430 is missing, while the main Enter at +460, with
    // the same code and scan but not extended, is reported with ext 0 although the keypad Enter
    // was never released.
    const std::vector<SingleEvent> expected = {
        {VK_A, 0x1E, 1, 0, QStringLiteral("A")},
        {VK_A, 0x1E, 0, 0, QStringLiteral("A")},
        {VK_RCONTROL, 0x1D, 1, 1, QStringLiteral("R CTRL")},
        {VK_UP, 0x48, 1, 1, QStringLiteral("UP ARROW")},
        {VK_RETURN, 0x1C, 1, 1, QStringLiteral("ENTER")},
        {VK_RETURN, 0x1C, 1, 0, QStringLiteral("ENTER")},
    };
    EXPECT_EQ(events, expected);

    // Stopping removes the keyboard callback from the fake, so later feeds reach no recorder.
    hook->StopRecordKeyboardSingleKey();
    EXPECT_EQ(fake()->keyboard, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Combination

struct ComboEvent {
    // One call of the combination handler: key2 and ext2 are 0 for a single key, and modifier is a
    // bit mask that the cases below read as Alt 1, Ctrl 2, Shift 4, Win 8.
    std::int32_t key1;
    std::int32_t ext1;
    std::int32_t key2;
    std::int32_t ext2;
    std::int32_t modifier;
    QString text;
    bool operator==(const ComboEvent&) const = default;
};

// Lets gtest print a readable event when a comparison fails.
std::ostream& operator<<(std::ostream& os, const ComboEvent& e) {
    return os << "{" << e.key1 << "," << e.ext1 << "," << e.key2 << "," << e.ext2 << ",mod " << e.modifier
              << "," << e.text.toStdString() << "}";
}

// Fixture that collects combination events into events and starts recording before each test.
class ComboTest : public RecorderTest {
protected:
    std::vector<ComboEvent> events;
    void SetUp() override {
        hook->OnRecordKeyboardComboKey = [this](TdnHook*, std::int32_t k1, std::int32_t e1, std::int32_t k2,
                                                std::int32_t e2, std::int32_t mod, const QString& text) {
            events.push_back({k1, e1, k2, e2, mod, text});
        };
        hook->RecordKeyboardComboKey();
    }
};

TEST_F(ComboTest, ModifiersLeftAndRightAreReadWhileTheKeyIsPressed) {
    struct Case {
        std::vector<std::pair<int, bool>> modifiers; // virtual key, extended
        int key;
        ComboEvent expected;
    };
    // Left and right forms of a modifier give the same bit: Ctrl+Shift is 2 + 4 = 6 and all four
    // give 1 + 2 + 4 + 8 = 15, with the text in Ctrl, Alt, Win, Shift order whatever order they
    // were pressed in. Delete is fed as an extended key, so its ext1 is 1.
    const std::vector<Case> cases = {
        {{{VK_LCONTROL, false}}, VK_A, {VK_A, 0, 0, 0, 2, QStringLiteral("Ctrl+A")}},
        {{{VK_RCONTROL, true}}, VK_A, {VK_A, 0, 0, 0, 2, QStringLiteral("Ctrl+A")}},
        {{{VK_LCONTROL, false}, {VK_RSHIFT, false}},
         VK_B,
         {VK_B, 0, 0, 0, 6, QStringLiteral("Ctrl+Shift+B")}},
        {{{VK_RMENU, true}, {VK_LWIN, true}}, VK_F1, {VK_F1, 0, 0, 0, 9, QStringLiteral("Alt+Win+F1")}},
        {{{VK_LSHIFT, false}, {VK_RWIN, true}, {VK_LMENU, false}, {VK_RCONTROL, true}},
         VK_C,
         {VK_C, 0, 0, 0, 15, QStringLiteral("Ctrl+Alt+Win+Shift+C")}},
        {{}, VK_DELETE, {VK_DELETE, 1, 0, 0, 0, QStringLiteral("DEL")}},
    };
    // t runs across all cases; the 1000 ms added after each case keeps its key from pairing with
    // the previous case's key inside the 100 ms window.
    std::uint32_t t = kStart;
    for (const Case& c : cases) {
        events.clear();
        for (const auto& [vk, ext] : c.modifiers) {
            // Each modifier is pressed twice, the second press standing for its auto-repeat.
            EXPECT_FALSE(down(vk, t += 10, ext)) << "a modifier alone is not blocked";
            EXPECT_FALSE(down(vk, t += 30, ext)) << "nor its auto-repeat";
        }
        // The key itself is blocked because a handler is installed; only Delete is fed as
        // extended.
        EXPECT_TRUE(down(c.key, t += 30, c.key == VK_DELETE));
        EXPECT_FALSE(up(c.key, t += 30, c.key == VK_DELETE)) << "releases pass";
        for (const auto& [vk, ext] : c.modifiers)
            EXPECT_FALSE(up(vk, t += 10, ext));
        // Exactly one event per case: modifier presses, repeats and releases raise none.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], c.expected);
        t += 1000;
    }
}

TEST_F(ComboTest, TwoKeysWithin100MillisecondsMakeAPair) {
    // A at +0 is a single key; B at +100 is exactly 100 ms later and still pairs with it, so the
    // window includes its bound.
    down(VK_A, kStart);
    down(VK_B, kStart + 100);
    up(VK_B, kStart + 120);
    // A third key after a complete pair starts a new pair.
    down(VK_C, kStart + 150);
    // B 150 ms after C: a new single key.
    down(VK_B, kStart + 300);
    up(VK_B, kStart + 320);
    // The same key again within 100 ms stays a single key.
    down(VK_B, kStart + 350);
    // Held: its auto-repeat raises nothing and is swallowed as its press was.
    EXPECT_TRUE(down(VK_B, kStart + 380));
    EXPECT_TRUE(down(VK_B, kStart + 410));
    // Five events: A, A+B, C, B at +300, and B at +350, which is 50 ms after the last B but the
    // same key.
    const std::vector<ComboEvent> expected = {
        {VK_A, 0, 0, 0, 0, QStringLiteral("A")}, {VK_A, 0, VK_B, 0, 0, QStringLiteral("A+B")},
        {VK_C, 0, 0, 0, 0, QStringLiteral("C")}, {VK_B, 0, 0, 0, 0, QStringLiteral("B")},
        {VK_B, 0, 0, 0, 0, QStringLiteral("B")},
    };
    EXPECT_EQ(events, expected);
}

TEST_F(ComboTest, ShiftAloneRaisesNothingAndARestartStartsANewPair) {
    // A modifier alone is neither blocked nor reported.
    EXPECT_FALSE(down(VK_LSHIFT, kStart));
    EXPECT_FALSE(up(VK_LSHIFT, kStart + 50));
    EXPECT_TRUE(events.empty());

    down(VK_A, kStart + 100);
    // Stopping clears the fake's keyboard callback; starting again installs it and forgets the
    // pending A.
    hook->StopRecordKeyboardComboKey();
    EXPECT_EQ(fake()->keyboard, nullptr);
    hook->RecordKeyboardComboKey();
    down(VK_B, kStart + 150); // close in time, but the recording is new
    // B at +150 is 50 ms after A, yet it is a single key because the recording restarted in
    // between.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], (ComboEvent{VK_B, 0, 0, 0, 0, QStringLiteral("B")}));
}

// Uses the base fixture, so no combination handler exists when recording starts.
TEST_F(RecorderTest, ComboSecondFormKeepsTheScanCodesAndWithoutHandlersNothingIsBlocked) {
    hook->RecordKeyboardComboKey();
    EXPECT_FALSE(down(VK_A, kStart, false, 0x1E)) << "no handler: the key passes";
    up(VK_A, kStart + 20, false, 0x1E);

    struct Event {
        std::int32_t k1;
        std::uint32_t s1;
        std::int32_t k2;
        std::uint32_t s2;
        std::int32_t ext2;
        QString text;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    // A handler installed after recording began is used for the following keys; the unnamed
    // parameters, ext1 and a trailing value, are not checked.
    hook->OnRecordKeyboardComboKey2 = [&](TdnHook*, std::int32_t k1, std::uint32_t s1, std::int32_t,
                                          std::int32_t k2, std::uint32_t s2, std::int32_t e2, std::int32_t,
                                          const QString& text) {
        events.push_back({k1, s1, k2, s2, e2, text});
    };
    // 980 ms after A's release, so a new single key, now blocked because a handler exists.
    EXPECT_TRUE(down(VK_A, kStart + 1000, false, 0x1E));
    // 50 ms after A and a different key, so a pair; both scan codes come through and the Right
    // arrow's ext2 is 1.
    EXPECT_TRUE(down(VK_RIGHT, kStart + 1050, true, 0x4D));
    const std::vector<Event> expected = {
        {VK_A, 0x1E, 0, 0, 0, QStringLiteral("A")},
        {VK_A, 0x1E, VK_RIGHT, 0x4D, 1, QStringLiteral("A+RIGHT ARROW")},
    };
    EXPECT_EQ(events, expected);
}

// ---------------------------------------------------------------------------------------------------
// Macro with delays

struct MacroEvent {
    // One live macro event: type 1 is a key with state 1 for down and 0 for up, and total is the
    // delay recorded just before it, 0 if none.
    std::int32_t type;
    std::int32_t key;
    std::int32_t state;
    std::int32_t ext;
    std::uint32_t total;
    QString text;
    QString stateText;
    bool operator==(const MacroEvent&) const = default;
};

// One stored macro entry, flattened: type 1 is a key whose value is its code and ext its extended
// flag; type 0 is a delay whose value is in milliseconds.
struct Entry {
    int type;
    int state;
    int value;
    int ext;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.type << "," << e.state << "," << e.value << "," << e.ext << "}";
}

// Besides flattening, checks that each entry's string is its own index.
std::vector<Entry> entries(const TMacroKeyList& list) {
    std::vector<Entry> out;
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Strings(i), QString::number(i));
        const TMACROKEYHOOK& e = list.Objects(i)->FMacroKey;
        out.push_back({e.nKeyType, e.nKeyState, e.nKeyValue, e.nKeyValueExtended});
    }
    return out;
}

// Fixture that collects live events and the list handed over at each stop, then starts the delayed
// macro recorder.
class MacroExTest : public RecorderTest {
protected:
    std::vector<MacroEvent> events;
    std::vector<std::vector<Entry>> stopped;
    void SetUp() override {
        hook->OnRecordKeyboardMacroKeyEx =
            [this](TdnHook*, std::int32_t type, std::int32_t k, std::int32_t st, std::int32_t ext, double,
                   std::uint32_t total, const QString& text, const QString& stateText, const TMacroKeyList&) {
                events.push_back({type, k, st, ext, total, text, stateText});
            };
        hook->OnStopRecordKeyboardMacroKey = [this](TdnHook*, const TMacroKeyList& list) {
            stopped.push_back(entries(list));
        };
        hook->RecordKeyboardMacroKeyEx();
    }
};

TEST_F(MacroExTest, KeyDownDelayKeyUp) {
    // Both the press and the release are swallowed while recording.
    EXPECT_TRUE(down(VK_A, kStart));
    EXPECT_TRUE(up(VK_A, kStart + 120));
    // The 120 ms between press and release becomes a delay entry between them, and the release
    // event reports it as its total.
    EXPECT_EQ(entries(hook->MacroKeyList()),
              (std::vector<Entry>{{1, 1, VK_A, 0}, {0, 0, 120, 0}, {1, 0, VK_A, 0}}));
    const std::vector<MacroEvent> expected = {
        {1, VK_A, 1, 0, 0, QStringLiteral("A"), QStringLiteral("Down")},
        {1, VK_A, 0, 0, 120, QStringLiteral("A"), QStringLiteral("Up")},
    };
    EXPECT_EQ(events, expected);

    // Stopping hands the list over and leaves it empty.
    hook->StopRecordKeyboardMacroKeyEx();
    // The stop handler received all three entries before the list was emptied, and the fake's
    // keyboard callback is gone.
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].size(), 3u);
    EXPECT_EQ(hook->MacroKeyList().Count(), 0);
    EXPECT_EQ(fake()->keyboard, nullptr);
}

TEST_F(MacroExTest, AutoRepeatAddsNothingAndTheDelayCoversTheHold) {
    // Timeline: A down at +0, repeats at +500, +530 and +560, up at +600. The repeats add nothing,
    // so the delay before the release is 600, counted from the press rather than the last repeat.
    down(VK_A, kStart);
    down(VK_A, kStart + 500);
    down(VK_A, kStart + 530);
    down(VK_A, kStart + 560);
    up(VK_A, kStart + 600);
    // An extended key, held with repeats, then a second key.
    down(VK_RCONTROL, kStart + 700, true);
    // Right Ctrl's repeat at +1200 is ignored too, so the delay before B at +1250 is 550, counted
    // from the press at +700.
    down(VK_RCONTROL, kStart + 1200, true);
    down(VK_B, kStart + 1250);
    up(VK_B, kStart + 1300);
    up(VK_RCONTROL, kStart + 1400, true);
    const std::vector<Entry> expected = {
        {1, 1, VK_A, 0},        {0, 0, 600, 0}, {1, 0, VK_A, 0},        {0, 0, 100, 0},
        {1, 1, VK_RCONTROL, 1}, {0, 0, 550, 0}, {1, 1, VK_B, 0},        {0, 0, 50, 0},
        {1, 0, VK_B, 0},        {0, 0, 100, 0}, {1, 0, VK_RCONTROL, 1},
    };
    EXPECT_EQ(entries(hook->MacroKeyList()), expected);
    // Six events, one per press and release; the third is Right Ctrl, whose total of 100 is the
    // gap after A's release at +600.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].total, 0u);
    EXPECT_EQ(events[1].total, 600u);
    EXPECT_EQ(events[2].total, 100u);
    EXPECT_EQ(events[2].ext, 1);
    EXPECT_EQ(events[2].text, QStringLiteral("R CTRL"));
}

TEST_F(MacroExTest, LongPausesAreClampedTo65535) {
    // Gaps of 70000, exactly 65535 and 65536 ms all store as 65535: larger gaps are capped and the
    // cap itself is kept as is.
    down(VK_A, kStart);
    up(VK_A, kStart + 70000);
    down(VK_B, kStart + 70000 + 65535);
    down(VK_C, kStart + 70000 + 65535 + 65536);
    const std::vector<Entry> got = entries(hook->MacroKeyList());
    // Seven entries: A down, delay, A up, delay, B down, delay, C down.
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[1], (Entry{0, 0, 65535, 0}));
    EXPECT_EQ(got[3], (Entry{0, 0, 65535, 0}));
    EXPECT_EQ(got[5], (Entry{0, 0, 65535, 0}));
    // The release event reports the capped delay, not the real 70000 ms gap.
    EXPECT_EQ(events[1].total, 65535u);
}

TEST_F(MacroExTest, AfterMoreThan500EntriesNothingIsRecordedReportedOrBlocked) {
    std::uint32_t t = kStart;
    int fed = 0;
    // Each event comes 10 ms after the last, so after the first press every event adds a delay and
    // a key entry: counts run 1, 3, 5 and the loop ends on the first count above the limit.
    while (hook->MacroKeyList().Count() <= TdnHook::kMaxMacroEntries) {
        const bool isUp = (fed % 2) != 0;
        // Every event before the limit is crossed is swallowed.
        EXPECT_TRUE(key(VK_A, 0x1E, false, isUp, t += 10));
        ++fed;
    }
    const int count = hook->MacroKeyList().Count();
    // 501 entries: the key that crossed the limit is kept.
    EXPECT_EQ(count, 501);
    const std::size_t reported = events.size();
    // Past the limit keys pass through, and neither the list nor the reported events grow.
    EXPECT_FALSE(down(VK_B, t += 10));
    EXPECT_FALSE(up(VK_B, t += 10));
    EXPECT_EQ(hook->MacroKeyList().Count(), count);
    EXPECT_EQ(events.size(), reported);

    // A new recording starts empty again.
    hook->RecordKeyboardMacroKeyEx();
    EXPECT_EQ(hook->MacroKeyList().Count(), 0);
    EXPECT_TRUE(down(VK_B, t += 10));
    // The first key of the new recording has no delay before it.
    EXPECT_EQ(entries(hook->MacroKeyList()), (std::vector<Entry>{{1, 1, VK_B, 0}}));
}

// Modifiers held when a recording starts begin the macro as pressed; their auto-repeat adds nothing and
// their release ends it. Both keyboard macro recorders.
TEST_F(RecorderTest, ModifiersHeldAtTheStartBeginTheMacroAsPressed) {
    // Held-key table of the fake: 1 marks a held key, 2 a held extended key, and heldKeysKnown
    // says whether the table can be read at all.
    FakeHookState* s = fake();
    ASSERT_NE(s, nullptr);
    s->heldKeys[VK_LSHIFT] = 1;
    s->heldKeys[VK_RCONTROL] = 2; // the extended key
    s->heldKeys[VK_A] = 1;        // not a modifier: not part of the start
    s->heldKeysKnown = 1;

    QStringList live;
    hook->OnRecordKeyboardMacroKeyEx = [&](TdnHook*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                           double, std::uint32_t total, const QString& text,
                                           const QString& stateText, const TMacroKeyList&) {
        // Each live event is logged as text/state/total.
        live << text + QLatin1Char('/') + stateText + QLatin1Char('/') + QString::number(total);
    };
    hook->RecordKeyboardMacroKeyEx();
    // Recording starts with R CTRL then L SHIFT pressed, each with total 0; A is left out because
    // it is not a modifier.
    EXPECT_EQ(live, (QStringList{QStringLiteral("R CTRL/Down/0"), QStringLiteral("L SHIFT/Down/0")}));
    EXPECT_TRUE(down(VK_LSHIFT, kStart)) << "a repeat of the held Shift is swallowed";
    // The 40 ms delay before B runs from the repeat at kStart, the first event of this recording
    // that has a time.
    down(VK_B, kStart + 40);
    up(VK_B, kStart + 100);
    up(VK_LSHIFT, kStart + 150);
    up(VK_RCONTROL, kStart + 170, true);
    // Delays follow from the fed times: 40, 60, 50 and 20 ms before B down, B up, Shift up and
    // Right Ctrl up; Right Ctrl's release keeps ext 1.
    const std::vector<Entry> expected = {
        {1, 1, VK_RCONTROL, 1}, {1, 1, VK_LSHIFT, 0},   {0, 0, 40, 0}, {1, 1, VK_B, 0},
        {0, 0, 60, 0},          {1, 0, VK_B, 0},        {0, 0, 50, 0}, {1, 0, VK_LSHIFT, 0},
        {0, 0, 20, 0},          {1, 0, VK_RCONTROL, 1},
    };
    EXPECT_EQ(entries(hook->MacroKeyList()), expected);
    hook->StopRecordKeyboardMacroKeyEx();

    // The plain recorder the same way.
    s->heldKeys[VK_RCONTROL] = 0;
    // Only L SHIFT is still marked held, so the plain recorder starts with its press alone.
    QStringList plain;
    hook->OnRecordKeyboardMacroKey =
        [&](TdnHook*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, double, const QString& text,
            const QString& stateText, const TMacroKeyList&) { plain << text + QLatin1Char('/') + stateText; };
    hook->RecordKeyboardMacroKey();
    down(VK_B, kStart + 1000);
    // No delay between the held Shift and B, since B is the first timed event of this recording.
    EXPECT_EQ(entries(hook->MacroKeyList()), (std::vector<Entry>{{1, 1, VK_LSHIFT, 0}, {1, 1, VK_B, 0}}));
    EXPECT_EQ(plain, (QStringList{QStringLiteral("L SHIFT/Down"), QStringLiteral("B/Down")}));
    hook->StopRecordKeyboardMacroKey();

    // A display that cannot tell what is held: nothing is assumed.
    s->heldKeysKnown = 0;
    // L SHIFT is still marked held, but with heldKeysKnown cleared the new recording starts with
    // no entries.
    hook->RecordKeyboardMacroKeyEx();
    EXPECT_EQ(hook->MacroKeyList().Count(), 0);
    hook->StopRecordKeyboardMacroKeyEx();
    // Clears the table so no key is left marked held.
    std::fill(std::begin(s->heldKeys), std::end(s->heldKeys), std::uint8_t{0});
}

// ---------------------------------------------------------------------------------------------------
// Plain keyboard macro

TEST_F(RecorderTest, PlainMacroRecordsDelaysBetween11And1999Milliseconds) {
    // Each event as its type and text/state; delay events carry "ms" as their state text.
    std::vector<std::pair<int, QString>> events; // type, text
    hook->OnRecordKeyboardMacroKey = [&](TdnHook*, std::int32_t type, std::int32_t, std::int32_t,
                                         std::int32_t, double, const QString& text, const QString& stateText,
                                         const TMacroKeyList&) {
        events.emplace_back(type, text + QLatin1Char('/') + stateText);
    };
    hook->RecordKeyboardMacroKey();
    // The press is swallowed as in the delayed recorder.
    EXPECT_TRUE(down(VK_B, kStart));
    up(VK_B, kStart + 10);   // 10 ms: no delay
    down(VK_A, kStart + 75); // 65 ms: a delay whose value is A's key code; A is still recorded
    up(VK_A, kStart + 3000); // 2925 ms: too long for a delay
    // Five entries: only the 65 ms gap lies in the recorded range, so a single delay sits between
    // B's release and A's press.
    const std::vector<Entry> expected = {
        {1, 1, VK_B, 0}, {1, 0, VK_B, 0}, {0, 0, 65, 0}, {1, 1, VK_A, 0}, {1, 0, VK_A, 0}};
    EXPECT_EQ(entries(hook->MacroKeyList()), expected);
    ASSERT_EQ(events.size(), 5u);
    // The delay is reported as its own event of type 0, in list order between B's release and A's
    // press.
    EXPECT_EQ(events[2], (std::pair<int, QString>{0, QStringLiteral("65/ms")}));
    EXPECT_EQ(events[3], (std::pair<int, QString>{1, QStringLiteral("A/Down")}));
}

// ---------------------------------------------------------------------------------------------------
// Mouse macro

TEST_F(RecorderTest, MouseMacroRecordsDelaysWithThePositionAndButtons) {
    // One stored mouse entry: type 0 carries the pointer position and the delay since the previous
    // event, type 1 a button or wheel with state 1 for down.
    struct MouseEntry {
        int type;
        int state;
        TMouseButtons button;
        int x;
        int y;
        int delay;
        bool operator==(const MouseEntry&) const = default;
    };
    std::vector<QString> texts;
    std::vector<std::vector<MouseEntry>> stopped;
    // Flattens the mouse list in order for comparison.
    const auto toEntries = [](const TMouseMacroKeyList& list) {
        std::vector<MouseEntry> out;
        for (int i = 0; i < list.Count(); ++i) {
            const TMOUSEMACROKEY& e = list.Objects(i)->FMOUSEMacroKey;
            out.push_back({e.nKeyType, e.nKeyState, e.MouseButton, e.X, e.Y, e.TimeValue});
        }
        return out;
    };
    hook->OnRecordMouseMacroKey = [&](TdnHook*, std::int32_t, TMouseButtons, std::int32_t, std::uint16_t,
                                      std::uint16_t, double, const QString& text, const QString& stateText,
                                      const TMouseMacroKeyList&) {
        texts.push_back(text + QLatin1Char('/') + stateText);
    };
    hook->OnStopRecordMouseMacroKey = [&](TdnHook*, const TMouseMacroKeyList& list) {
        stopped.push_back(toEntries(list));
    };
    hook->RecordMouseMacro();
    // Every mouse feed returns false: the mouse recorder blocks nothing.
    FakeHookState* s = fake();
    // The first move gives a position entry with delay 0.
    EXPECT_FALSE(feedMouse(s, WM_MOUSEMOVE, 10, 20, kStart));
    // The 40 ms gap is stored with the new position, followed by the left button's press.
    EXPECT_FALSE(feedMouse(s, WM_LBUTTONDOWN, 11, 21, kStart + 40));
    EXPECT_FALSE(feedMouse(s, WM_LBUTTONUP, 11, 21, kStart + 140));
    // A wheel delta of -120 records as WHEELDOWN with state 1 and no matching release.
    EXPECT_FALSE(feedMouse(s, WM_MOUSEWHEEL, 12, 22, kStart + 200, -120)); // towards the user
    // 90000 ms after the wheel, stored as the capped 65535.
    EXPECT_FALSE(feedMouse(s, WM_RBUTTONDOWN, 12, 22, kStart + 200 + 90000));
    EXPECT_FALSE(feedMouse(s, WM_LBUTTONDOWN, 13, 23, kStart + 90300, 0, LLMHF_INJECTED)); // ignored
    EXPECT_FALSE(feedMouse(s, WM_LBUTTONDOWN, 13, 23, kStart + 1000));                     // clock went back
    hook->StopRecordMouseMacro();

    // Nine entries: each button or wheel event is preceded by a position entry carrying its gap,
    // 40, 100, 60 and the capped 65535, and the injected and earlier-timed events add none.
    const std::vector<MouseEntry> expected = {
        {0, 0, BUTTON_NONE, 10, 20, 0},   {0, 0, BUTTON_NONE, 11, 21, 40},    {1, 1, LCLICK, 11, 21, 0},
        {0, 0, BUTTON_NONE, 11, 21, 100}, {1, 0, LCLICK, 11, 21, 0},          {0, 0, BUTTON_NONE, 12, 22, 60},
        {1, 1, WHEELDOWN, 12, 22, 0},     {0, 0, BUTTON_NONE, 12, 22, 65535}, {1, 1, RCLICK, 12, 22, 0},
    };
    // The stop handler got the same nine entries the list still holds afterwards.
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0], expected);
    EXPECT_EQ(toEntries(hook->MouseMacroKeyList()), expected) << "the list keeps its entries after the stop";
    ASSERT_EQ(texts.size(), expected.size());
    // Texts follow the entry order, so index 7 is the 65535 ms delay.
    EXPECT_EQ(texts[2], QStringLiteral("Mouse Click/Down"));
    EXPECT_EQ(texts[6], QStringLiteral("Wheel Down(Mouse)/Down"));
    EXPECT_EQ(texts[7], QStringLiteral("65535/ms"));
    // Stopping also removed the fake's mouse callback.
    EXPECT_EQ(s->mouse, nullptr);
}

} // namespace
