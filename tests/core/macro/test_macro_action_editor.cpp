// The action editor: index rules of every edit, the clipboard, delays, and the press/release check.

#include "core/macro/MacroClasses.h"
#include "support/RecordBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace kv;

namespace {

// Key action: state 1 is a press and 0 a release; the code goes in the low value byte and the
// extended flag in the high one, as typed shows, so 0x41 extended has value word 0x141.
TMACROKEY key(std::uint8_t vk, std::uint16_t state, std::uint8_t extended = 0) {
    return kvtest::macroAction(kMacroActionKey, state, vk, extended);
}
TMACROKEY press(std::uint8_t vk, std::uint8_t extended = 0) {
    return key(vk, 1, extended);
}
TMACROKEY release(std::uint8_t vk, std::uint8_t extended = 0) {
    return key(vk, 0, extended);
}
// Mouse-button action with the button as the low value byte, so button 1 has the same value word
// as key code 0x01.
TMACROKEY mouse(std::uint8_t button, std::uint16_t state) {
    return kvtest::macroAction(kMacroActionMouseButton, state, button, 0);
}
// The value as its low and high byte.
TMACROKEY typed(std::uint16_t type, std::uint16_t state, std::uint16_t value) {
    // 300 becomes low byte 44 and high byte 1, since 1 * 256 + 44 = 300.
    return kvtest::macroAction(type, state, value & 0xFF, value >> 8);
}
// Delay action with state 0 and the milliseconds as its value word, so it holds at most 65535.
TMACROKEY delay(std::uint16_t ms) {
    return typed(kMacroActionDelay, 0, ms);
}

// m{} zeroes the record, so slots past the given actions stay zero; the actions must fit the fixed
// MacroList array.
TMACROKEYINFO macroOf(const std::vector<TMACROKEY>& actions, const QString& name = QStringLiteral("M")) {
    TMACROKEYINFO m{};
    m.setMacroName(name);
    m.MacroListCount = static_cast<std::int32_t>(actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i)
        m.MacroList[i] = actions[i];
    return m;
}

// A macro list holding one macro whose action editor is current.
struct OneMacro {
    // Owner of the stored record; the editor writes its changes back into it.
    TdnMacroClass list;
    // Selecting index 0 builds the action editor for that macro; selecting it again builds a new
    // one, as the clipboard test shows.
    explicit OneMacro(const std::vector<TMACROKEY>& actions) {
        list.SetMacroKeyInfoList(std::vector<TMACROKEYINFO>{macroOf(actions)});
        list.setMacroListIndex(0);
    }
    TdnActionsClass& editor() { return *list.CurrentMacroAction(); }
    // The list's copy of the record, used to see what the editor wrote back.
    const TMACROKEYINFO& stored() const { return list.MacroKeyInfoList().at(0); }
    // Value words of the actions stored in the list.
    std::vector<int> storedValues() const {
        // Reads only the first macroListCount() slots.
        std::vector<int> out;
        for (int i = 0; i < stored().macroListCount(); ++i)
            out.push_back(stored().MacroList[i].valueWord());
        return out;
    }
};

// Releases whose value words are the given ids.
std::vector<TMACROKEY> releases(std::initializer_list<int> ids) {
    std::vector<TMACROKEY> out;
    for (int id : ids)
        out.push_back(typed(kMacroActionKey, 0, static_cast<std::uint16_t>(id)));
    return out;
}

} // namespace

// Each action is a release of a distinct key (value word = its id), so CheckErrors marks the macro in
// the list as having errors; any write-back from the editor (whose own copy has no mark) clears it.
// That shows whether an operation wrote the record back.
struct IndexCase {
    // start holds the value words of the initial releases, actionIndex the current action before
    // op, and writesBack whether op should store the record in the list.
    const char* name;
    std::vector<int> start;
    int actionIndex;
    std::function<void(TdnActionsClass&)> op;
    std::vector<int> expected;
    int expectedIndex;
    bool writesBack;
};

TEST(MacroActions, IndexRulesOfEveryEdit) {
    // The inserted action, value word 99.
    const TMACROKEY n = typed(kMacroActionKey, 0, 99);
    // InsertAction needs an index below the count, so it refuses 0 on an empty list and 3 on three
    // actions; InsertActionAfter accepts 0 through the count, appends at the count and makes the
    // new action current, e.g. after 1 in {0,1,2} gives {0,1,99,2} with index 2. Moving the
    // current action carries the index along, deleting the last pulls it back, deleting the only
    // action leaves -1, and a valid copy writes back an unchanged list.
    const std::vector<IndexCase> cases = {
        {"insert into empty", {}, -1, [&](auto& e) { e.InsertAction(n, 0); }, {}, -1, false},
        {"insert-after 0 into empty appends",
         {},
         -1,
         [&](auto& e) { e.InsertActionAfter(n, 0); },
         {99},
         0,
         true},
        {"insert at current", {0, 1, 2}, 1, [&](auto& e) { e.InsertAction(n, 1); }, {0, 99, 1, 2}, 2, true},
        {"insert before current keeps the number",
         {0, 1, 2},
         2,
         [&](auto& e) { e.InsertAction(n, 0); },
         {99, 0, 1, 2},
         2,
         true},
        {"insert at count refused",
         {0, 1, 2},
         0,
         [&](auto& e) { e.InsertAction(n, 3); },
         {0, 1, 2},
         0,
         false},
        {"insert-after valid",
         {0, 1, 2},
         0,
         [&](auto& e) { e.InsertActionAfter(n, 1); },
         {0, 1, 99, 2},
         2,
         true},
        {"insert-after count appends",
         {0, 1, 2},
         0,
         [&](auto& e) { e.InsertActionAfter(n, 3); },
         {0, 1, 2, 99},
         3,
         true},
        {"insert-after past count refused",
         {0, 1, 2},
         0,
         [&](auto& e) { e.InsertActionAfter(n, 4); },
         {0, 1, 2},
         0,
         false},
        {"insert-after negative refused",
         {0, 1, 2},
         0,
         [&](auto& e) { e.InsertActionAfter(n, -1); },
         {0, 1, 2},
         0,
         false},
        {"delete current last", {0, 1, 2}, 2, [](auto& e) { e.DeleteAction(2); }, {0, 1}, 1, true},
        {"delete before current", {0, 1, 2}, 1, [](auto& e) { e.DeleteAction(0); }, {1, 2}, 1, true},
        {"delete only action", {0}, 0, [](auto& e) { e.DeleteAction(0); }, {}, -1, true},
        {"delete invalid", {0, 1}, 0, [](auto& e) { e.DeleteAction(2); }, {0, 1}, 0, false},
        {"move up current", {0, 1, 2}, 2, [](auto& e) { e.MoveUpAction(2); }, {0, 2, 1}, 1, true},
        {"move up neighbour of current",
         {0, 1, 2},
         1,
         [](auto& e) { e.MoveUpAction(2); },
         {0, 2, 1},
         1,
         true},
        {"move up first", {0, 1, 2}, 0, [](auto& e) { e.MoveUpAction(0); }, {0, 1, 2}, 0, false},
        {"move down current", {0, 1, 2}, 0, [](auto& e) { e.MoveDownAction(0); }, {1, 0, 2}, 1, true},
        {"move down last", {0, 1, 2}, 2, [](auto& e) { e.MoveDownAction(2); }, {0, 1, 2}, 2, false},
        {"set delay", {0, 1}, 0, [](auto& e) { e.SetDelayValue(1, 300); }, {0, 300}, 0, true},
        {"set delay invalid", {0, 1}, 0, [](auto& e) { e.SetDelayValue(2, 300); }, {0, 1}, 0, false},
        {"copy writes the unchanged list", {0, 1}, 1, [](auto& e) { e.CopyAction(0); }, {0, 1}, 1, true},
        {"copy invalid", {0, 1}, 1, [](auto& e) { e.CopyAction(5); }, {0, 1}, 1, false},
        {"cut", {0, 1, 2}, 2, [](auto& e) { e.CutAction(2); }, {0, 1}, 1, true},
    };
    for (const IndexCase& c : cases) {
        // Names the failing case in gtest's output.
        SCOPED_TRACE(c.name);
        std::vector<TMACROKEY> start;
        for (int id : c.start)
            start.push_back(typed(kMacroActionKey, 0, static_cast<std::uint16_t>(id)));
        OneMacro m(start);
        TdnActionsClass& e = m.editor();
        // For the empty case this sets -1, the index an empty editor reports.
        e.setActionIndex(c.actionIndex);
        // Every start action is a release without a press, so the stored record is marked unless
        // the list is empty; the editor's own copy stays unmarked.
        e.CheckErrors();
        ASSERT_EQ(m.stored().HaveErrors, c.start.empty() ? 0 : 1);
        c.op(e);
        // storedValues reads the list's record, so a refused edit leaves it as it was.
        EXPECT_EQ(m.storedValues(), c.expected);
        EXPECT_EQ(e.ActionIndex(), c.expectedIndex);
        EXPECT_EQ(e.MacroListCount(), static_cast<int>(c.expected.size()));
        // An empty start has no mark to clear, so a write there shows only as a nonzero stored
        // count.
        if (!c.start.empty())
            EXPECT_EQ(m.stored().HaveErrors == 0, c.writesBack);
        else
            EXPECT_EQ(m.stored().macroListCount() != 0, c.writesBack);
    }
}

TEST(MacroActions, ActionIndexAcceptsOnlyValidPositions) {
    OneMacro m(releases({1, 2, 3}));
    TdnActionsClass& e = m.editor();
    // A non-empty editor starts on the first action.
    EXPECT_EQ(e.ActionIndex(), 0);
    e.setActionIndex(2);
    EXPECT_EQ(e.ActionIndex(), 2);
    // Out-of-range 3 and -1 are both ignored, leaving 2.
    e.setActionIndex(3);
    e.setActionIndex(-1);
    EXPECT_EQ(e.ActionIndex(), 2);
}

TEST(MacroActions, FullListRefusesInsertions) {
    // kMacroActionCount one-millisecond delays fill every slot.
    std::vector<TMACROKEY> full(kMacroActionCount, delay(1));
    OneMacro m(full);
    TdnActionsClass& e = m.editor();
    ASSERT_TRUE(e.IsFull());
    // Inserting before an action, after one, and at the count are all refused when full.
    e.InsertAction(delay(2), 0);
    e.InsertActionAfter(delay(2), 5);
    e.InsertActionAfter(delay(2), kMacroActionCount);
    EXPECT_EQ(e.MacroListCount(), kMacroActionCount);
    EXPECT_EQ(m.stored().macroListCount(), kMacroActionCount);
    // The total sums the delays' value words: the count times 1 ms.
    EXPECT_EQ(e.TotalDelay(), static_cast<std::uint32_t>(kMacroActionCount));
}

TEST(MacroActions, ClipboardCopyCutPaste) {
    {
        SCOPED_TRACE("copy, then paste twice inserts two copies");
        OneMacro m({delay(1), delay(2)});
        TdnActionsClass& e = m.editor();
        e.CopyAction(1);
        // Copying leaves the clipboard filled, so each paste puts the copied 2 at index 0:
        // {2,2,1,2}.
        e.PasteAction(0);
        e.PasteAction(0);
        EXPECT_EQ(m.storedValues(), (std::vector<int>{2, 2, 1, 2}));
        EXPECT_TRUE(e.HasClipboard());
    }
    {
        SCOPED_TRACE("cut the only action, then paste: nothing inserted, clipboard emptied");
        OneMacro m({delay(7)});
        TdnActionsClass& e = m.editor();
        // Cutting removes the action and marks the clipboard as coming from a cut.
        e.CutAction(0);
        EXPECT_TRUE(e.IsEmpty());
        EXPECT_TRUE(e.ClipboardFromCut());
        // Pasting a cut empties the clipboard; here nothing is inserted, yet the clipboard is
        // still cleared.
        e.PasteAction(0);
        EXPECT_TRUE(e.IsEmpty());
        EXPECT_FALSE(e.HasClipboard());
        EXPECT_FALSE(e.ClipboardFromCut());
    }
    {
        SCOPED_TRACE("cut and paste moves an action once");
        OneMacro m({delay(1), delay(2), delay(3)});
        TdnActionsClass& e = m.editor();
        e.CutAction(2);
        e.PasteAction(0);
        // The second paste finds the clipboard emptied by the first, so 3 moves to the front once:
        // {3,1,2}.
        e.PasteAction(0);
        EXPECT_EQ(m.storedValues(), (std::vector<int>{3, 1, 2}));
    }
    {
        SCOPED_TRACE("a paste never grows a macro beyond a device slot");
        // The macro already holds kDeviceSlotActions actions, the most a paste allows.
        std::vector<TMACROKEY> actions(TdnActionsClass::kDeviceSlotActions, delay(1));
        OneMacro m(actions);
        TdnActionsClass& e = m.editor();
        e.CopyAction(0);
        e.PasteAction(0);
        EXPECT_EQ(e.MacroListCount(), TdnActionsClass::kDeviceSlotActions);
        // Inserting directly still goes up to the editor's own limit.
        e.InsertAction(delay(2), 0);
        EXPECT_EQ(e.MacroListCount(), TdnActionsClass::kDeviceSlotActions + 1);
    }
    {
        SCOPED_TRACE("a rebuilt editor starts with an empty clipboard");
        OneMacro m({delay(1)});
        m.editor().CopyAction(0);
        // Selecting the index again builds a new editor, which drops the old clipboard.
        m.list.setMacroListIndex(0);
        EXPECT_FALSE(m.editor().HasClipboard());
    }
}

TEST(MacroActions, DelayValues) {
    // Press A, 10 ms, release A, 20 ms.
    OneMacro m({press(0x41), delay(10), release(0x41), delay(20)});
    TdnActionsClass& e = m.editor();
    e.SetDelayValue(1, 300);
    // 300 is stored as low byte 44 and high byte 1.
    EXPECT_EQ(m.stored().MacroList[1].VALUE1, 44);
    EXPECT_EQ(m.stored().MacroList[1].VALUE2, 1);
    EXPECT_EQ(e.GetDelayValue(1), 300);
    EXPECT_EQ(e.GetDelayValue(0), 0x41); // the value word of any type
    // Out-of-range indices read as 0.
    EXPECT_EQ(e.GetDelayValue(4), 0);
    EXPECT_EQ(e.GetDelayValue(-1), 0);
    // Only delay actions count: 300 + 20 = 320; the key codes of the press and release are not
    // added.
    EXPECT_EQ(e.TotalDelay(), 320u);
    e.SetDelayValue(3, 70000); // low 16 bits
    // 70000 keeps 70000 - 65536 = 4464.
    EXPECT_EQ(e.GetDelayValue(3), 70000 & 0xFFFF);
}

TEST(MacroActions, RecordExchange) {
    OneMacro m({delay(1), delay(2), delay(3)});
    TdnActionsClass& e = m.editor();
    e.DeleteAction(2);
    // Slots beyond the count keep the earlier content.
    const TMACROKEYINFO r = e.GetMacroKeyInfo();
    EXPECT_EQ(r.MacroListCount, 2);
    EXPECT_EQ(r.MacroList[2].valueWord(), 3);
    EXPECT_EQ(r.macroName(), QStringLiteral("M"));

    TMACROKEYINFO replacement = macroOf({press(0x42), release(0x42)}, QStringLiteral("M"));
    replacement.nLoopCount = 5;
    // SetMacroKeyInfo replaces the editor's record and writes it to the list at once, as the loop
    // count of 5 shows there, and puts the index on the first action, or -1 for an empty macro.
    e.SetMacroKeyInfo(replacement);
    EXPECT_EQ(e.ActionIndex(), 0);
    EXPECT_EQ(m.stored().MacroListCount, 2);
    EXPECT_EQ(m.stored().nLoopCount, 5);
    e.SetMacroKeyInfo(macroOf({}));
    EXPECT_EQ(e.ActionIndex(), -1);

    // A stored count beyond the record is read as 128 actions.
    TMACROKEYINFO huge = macroOf({});
    huge.MacroListCount = 200;
    TdnActionsClass editor(huge, nullptr, 0);
    EXPECT_EQ(editor.MacroListCount(), kMacroActionCount);
    // A negative stored count reads as an empty macro with index -1.
    huge.MacroListCount = -5;
    TdnActionsClass empty(huge, nullptr, 0);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.ActionIndex(), -1);
}

struct CheckCase {
    // errors is what CheckErrors returns and stores, and afterRemove the actions left after
    // RemoveErrors.
    const char* name;
    std::vector<TMACROKEY> actions;
    int errors;
    std::vector<TMACROKEY> afterRemove;
};

// Compares whole actions byte for byte, not just value words.
bool sameActions(const TMACROKEYINFO& r, const std::vector<TMACROKEY>& expected) {
    if (r.macroListCount() != static_cast<int>(expected.size()))
        return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp(&r.MacroList[i], &expected[i], sizeof(TMACROKEY)) != 0)
            return false;
    return true;
}

TEST(MacroActions, CheckAndRemoveErrors) {
    // A second press, a release with no press open and a press left open each count one error, but
    // RemoveErrors deletes only presses left open, the last press of each such key, in order of
    // first appearance. Keys are told apart by value word, so an extended key differs from its
    // plain form and mouse button 1 matches key 0x01; mouse buttons and type 5 left down are no
    // error, types 7 and 9 are skipped, and any state but 1 releases.
    const std::vector<CheckCase> cases = {
        {"balanced", {press(0x41), delay(5), release(0x41)}, 0, {press(0x41), delay(5), release(0x41)}},
        {"empty", {}, 0, {}},
        {"pressed twice",
         {press(0x41), press(0x41), release(0x41)},
         1,
         {press(0x41), press(0x41), release(0x41)}},
        {"release without press", {release(0x41)}, 1, {release(0x41)}},
        {"press without release", {press(0x41)}, 1, {}},
        {"press A, release B", {press(0x41), release(0x42)}, 2, {release(0x42)}},
        {"only the last press of a key left down goes",
         {press(0x41), delay(3), press(0x41)},
         2,
         {press(0x41), delay(3)}},
        {"mouse button left down is no error", {mouse(1, 1)}, 0, {mouse(1, 1)}},
        {"type 5 left down is no error", {typed(5, 1, 0x41)}, 0, {typed(5, 1, 0x41)}},
        {"type 5 released twice counts",
         {typed(5, 1, 0x41), typed(5, 0, 0x41), typed(5, 0, 0x41)},
         1,
         {typed(5, 1, 0x41), typed(5, 0, 0x41), typed(5, 0, 0x41)}},
        {"extended and normal forms are two keys", {press(0x41, 1), release(0x41, 0)}, 2, {release(0x41, 0)}},
        {"extended form balanced", {press(0x2D, 1), release(0x2D, 1)}, 0, {press(0x2D, 1), release(0x2D, 1)}},
        {"a mouse button and a key of the same value word share one entry",
         {mouse(1, 1), release(0x01)},
         0,
         {mouse(1, 1), release(0x01)}},
        {"other types are skipped",
         {typed(7, 1, 0x41), typed(9, 0, 0x41)},
         0,
         {typed(7, 1, 0x41), typed(9, 0, 0x41)}},
        {"any state other than 1 releases", {press(0x41), key(0x41, 2)}, 0, {press(0x41), key(0x41, 2)}},
        {"two keys left down, removed in order of first appearance",
         {press(0x41), press(0x42), release(0x43)},
         3,
         {release(0x43)}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        OneMacro m(c.actions);
        TdnActionsClass& e = m.editor();
        // The current action is set to the last one so that pulling it back after removal can be
        // seen.
        e.setActionIndex(static_cast<int>(c.actions.size()) - 1);
        EXPECT_EQ(e.CheckErrors(), c.errors);
        EXPECT_EQ(m.stored().HaveErrors, c.errors > 0 ? 1 : 0);
        EXPECT_EQ(m.stored().ErrorCount, c.errors);
        // RemoveErrors returns how many actions it deleted.
        EXPECT_EQ(e.RemoveErrors(), static_cast<int>(c.actions.size() - c.afterRemove.size()));
        EXPECT_TRUE(sameActions(m.stored(), c.afterRemove));
        // Removing also clears the marks in the stored record.
        EXPECT_EQ(m.stored().HaveErrors, 0);
        EXPECT_EQ(m.stored().ErrorCount, 0);
        EXPECT_EQ(e.MacroListCount(), static_cast<int>(c.afterRemove.size()));
        // The current action is pulled back into the shorter list.
        EXPECT_EQ(e.ActionIndex(), std::min(static_cast<int>(c.actions.size()) - 1,
                                            static_cast<int>(c.afterRemove.size()) - 1));
    }
}

TEST(MacroActions, CheckErrorsTouchesOnlyTheMarks) {
    OneMacro m({press(0x41)});
    TdnActionsClass& e = m.editor();
    // CheckErrors marks the stored record without changing its actions.
    e.CheckErrors();
    EXPECT_EQ(m.stored().HaveErrors, 1);
    EXPECT_EQ(m.stored().macroListCount(), 1);
    // The editor's own copy has no marks: the next edit writes them back as they were there.
    e.InsertActionAfter(release(0x41), 0);
    EXPECT_EQ(m.stored().HaveErrors, 0);
    // After release A is inserted behind press A they balance, so no error remains.
    EXPECT_EQ(e.CheckErrors(), 0);
}

TEST(MacroActions, EditorWithoutListWritesNowhere) {
    TdnActionsClass e;
    // An editor built with no list starts empty at index -1.
    EXPECT_EQ(e.ActionIndex(), -1);
    EXPECT_TRUE(e.IsEmpty());
    // Inserting after 0 appends even with no list behind the editor.
    e.InsertActionAfter(press(0x41), 0);
    EXPECT_EQ(e.MacroListCount(), 1);
    // The lone press is an open press: one error, and removing it leaves the editor empty.
    EXPECT_EQ(e.CheckErrors(), 1);
    EXPECT_EQ(e.RemoveErrors(), 1);
    EXPECT_TRUE(e.IsEmpty());
}
