// The macro list: names, the current macro and its editor after create, move and delete, the list
// handed to the device, and the .macro files.

#include "core/macro/MacroClasses.h"
#include "core/settings/RecordStore.h"
#include "platform/AtomicFile.h"

#include "support/RecordBuilders.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace kv;

namespace {

// Splits ms into a low and a high byte for the action; for example, 300 becomes 0x2C, 0x01.
TMACROKEY delay(std::uint16_t ms) {
    return kvtest::macroAction(kMacroActionDelay, 0, ms & 0xFF, ms >> 8);
}

// Appends one delay action per value, advancing MacroListCount each time; callers pass no more
// values than MacroList holds.
TMACROKEYINFO macroOf(const QString& name, std::initializer_list<int> delays) {
    TMACROKEYINFO m{};
    m.setMacroName(name);
    for (int d : delays)
        m.MacroList[m.MacroListCount++] = delay(static_cast<std::uint16_t>(d));
    return m;
}

QStringList names(const TdnMacroClass& list) {
    QStringList out;
    for (const TMACROKEYINFO& m : list.MacroKeyInfoList())
        out << m.macroName();
    return out;
}

// Reads each counted action's value word, which for a delay is its milliseconds.
std::vector<int> delaysOf(const TMACROKEYINFO& m) {
    std::vector<int> out;
    for (int i = 0; i < m.macroListCount(); ++i)
        out.push_back(m.MacroList[i].valueWord());
    return out;
}

// After any change to the list, every macro's nMacroIndex must equal its position.
void expectRenumbered(const TdnMacroClass& list) {
    for (int i = 0; i < list.MacroListCount(); ++i)
        EXPECT_EQ(list.MacroKeyInfoList()[static_cast<std::size_t>(i)].nMacroIndex, i);
}

// A list of macros A, B, C (each with one delay: 1, 2, 3) and the given current macro.
std::unique_ptr<TdnMacroClass> abc(int current) {
    auto list = std::make_unique<TdnMacroClass>();
    list->SetMacroKeyInfoList(std::vector<TMACROKEYINFO>{macroOf(QStringLiteral("A"), {1}),
                                                         macroOf(QStringLiteral("B"), {2}),
                                                         macroOf(QStringLiteral("C"), {3})});
    // Selecting a current macro also builds its editor, so CurrentMacroAction is set after this.
    list->setMacroListIndex(current);
    return list;
}

} // namespace

TEST(MacroList, CreateNames) {
    TdnMacroClass list;
    // A new list has no current macro (-1) and no editor.
    EXPECT_EQ(list.MacroListIndex(), -1);
    EXPECT_EQ(list.CurrentMacroAction(), nullptr);
    EXPECT_TRUE(list.CreateNewMacro(QStringLiteral("Macro1")));
    EXPECT_TRUE(list.CreateNewMacro(QStringLiteral("macro1"))); // letter case makes another name
    EXPECT_FALSE(list.CreateNewMacro(QStringLiteral("Macro1")));
    EXPECT_EQ(names(list), (QStringList{QStringLiteral("Macro1"), QStringLiteral("macro1")}));
    // Each create makes the new macro current, so the index is 1 after two creates.
    EXPECT_EQ(list.MacroListIndex(), 1);
    ASSERT_NE(list.CurrentMacroAction(), nullptr);
    EXPECT_EQ(list.CurrentMacroAction()->MacroIndex(), 1);
    // A created record starts with index equal to its position, no actions and version 0.
    const TMACROKEYINFO& created = list.MacroKeyInfoList()[1];
    EXPECT_EQ(created.nMacroIndex, 1);
    EXPECT_EQ(created.MacroListCount, 0);
    EXPECT_EQ(created.Version, 0u);
    EXPECT_EQ(list.IndexOfMacroName(QStringLiteral("macro1")), 1);
    // Macro name lookup is case-sensitive, unlike set names, so "MACRO1" is not found.
    EXPECT_EQ(list.IndexOfMacroName(QStringLiteral("MACRO1")), -1);
    // A prefix of an existing name does not count as that name.
    EXPECT_FALSE(list.MacroExists(QStringLiteral("Macro")));
}

TEST(MacroList, LongNames) {
    TdnMacroClass list;
    // 50 units fill the macro name exactly.
    const QString fifty(50, u'x');
    ASSERT_TRUE(list.CreateNewMacro(fifty));
    EXPECT_TRUE(list.MacroExists(fifty));
    EXPECT_EQ(list.MacroKeyInfoList()[0].macroName(), fifty);

    // A name of 60 characters is cut to the 50 a record keeps; its cut form is then a duplicate.
    const QString sixty = QString(50, u'y') + QString(10, u'z');
    ASSERT_TRUE(list.CreateNewMacro(sixty));
    EXPECT_EQ(list.MacroKeyInfoList()[1].macroName(), QString(50, u'y'));
    // This name differs from the existing one only after unit 50, so after the cut it is a
    // duplicate.
    EXPECT_FALSE(list.CreateNewMacro(QString(50, u'y') + QStringLiteral("other")));
    EXPECT_EQ(list.MacroListCount(), 2);
    // The record's terminator is intact.
    EXPECT_EQ(list.MacroKeyInfoList()[1].szMacroName[50], u'\0');

    // A rename whose cut form equals the other macro's name is refused.
    EXPECT_TRUE(list.ReNameMacro(fifty, sixty + QStringLiteral("!")) == false); // cut form exists
    EXPECT_TRUE(list.ReNameMacro(fifty, QStringLiteral("short")));
    // An unknown old name renames nothing.
    EXPECT_FALSE(list.ReNameMacro(QStringLiteral("missing"), QStringLiteral("new")));
    EXPECT_EQ(names(list), (QStringList{QStringLiteral("short"), QString(50, u'y')}));
}

// A name is one line: what a paste brings (line breaks of every kind, tabs) becomes spaces, before the
// name is compared or cut.
TEST(MacroList, NamesAreOneLine) {
    struct Case {
        QString given;
        QString stored;
    };
    // "\r\n" counts as one break and gives one space, while "\n\n" gives two. In the last case 49
    // units plus the one space for "\r\n" reach the 50-unit limit, so "rest" is cut off.
    const std::vector<Case> cases = {
        {QStringLiteral("Fire\nBurst"), QStringLiteral("Fire Burst")},
        {QStringLiteral("Fire\r\nBurst"), QStringLiteral("Fire Burst")},
        {QStringLiteral("a\tb\rc\vd\fe"), QStringLiteral("a b c d e")},
        {QString::fromUtf16(u"x\u2028y\u2029z\u0085w"), QStringLiteral("x y z w")},
        {QStringLiteral("\n\n"), QStringLiteral("  ")},
        {QString(49, u'q') + QStringLiteral("\r\nrest"), QString(49, u'q') + QStringLiteral(" ")},
    };
    // Each case checks the static conversion, a create, and that the stored form is then a
    // duplicate.
    for (const Case& c : cases) {
        EXPECT_EQ(TdnMacroClass::StoredMacroName(c.given), c.stored) << c.given.toStdString();
        TdnMacroClass list;
        ASSERT_TRUE(list.CreateNewMacro(c.given));
        EXPECT_EQ(list.MacroKeyInfoList()[0].macroName(), c.stored);
        EXPECT_FALSE(list.CreateNewMacro(c.stored)) << "the one-line form is the same name";
    }
    TdnMacroClass list;
    ASSERT_TRUE(list.CreateNewMacro(QStringLiteral("Old")));
    // A rename is turned into one line the same way.
    ASSERT_TRUE(list.ReNameMacro(QStringLiteral("Old"), QStringLiteral("New\tName")));
    EXPECT_EQ(names(list), QStringList{QStringLiteral("New Name")});
}

TEST(MacroList, NeverMoreThanThirtyMacros) {
    TdnMacroClass list;
    for (int i = 0; i < kMacroCount; ++i)
        ASSERT_TRUE(list.CreateNewMacro(QStringLiteral("M%1").arg(i)));
    EXPECT_TRUE(list.IsFull());
    // A full list refuses another macro.
    EXPECT_FALSE(list.CreateNewMacro(QStringLiteral("M30")));

    std::vector<TMACROKEYINFO> many;
    for (int i = 0; i < 31; ++i) {
        many.push_back(macroOf(QStringLiteral("N%1").arg(i), {i}));
        many.back().nMacroIndex = 77; // wrong in the source: renumbered in the list
    }
    // Takes only the first kMacroCount of the 31 records and renumbers them.
    list.SetMacroKeyInfoList(many);
    EXPECT_EQ(list.MacroListCount(), kMacroCount);
    expectRenumbered(list);

    auto device = std::make_unique<TMACROKEYINFOLIST>();
    // Fills the device list with 0xEE bytes, so any slot left untouched stays visible.
    std::memset(static_cast<void*>(device.get()), 0xEE, sizeof *device);
    // Deleting the last macro leaves 29.
    list.DeleteMacro(29);
    list.GetMacroKeyInfoList(*device);
    EXPECT_EQ(device->nMacroInfoCount, 29);
    EXPECT_EQ(device->MacroInfos[28].macroName(), QStringLiteral("N28"));
    EXPECT_EQ(device->MacroInfos[29].Version, 0xEEEEEEEEu); // slots behind the count are left alone
}

struct ListCase {
    const char* name;
    // The index selected before op runs.
    int current;
    std::function<void(TdnMacroClass&)> op;
    QStringList expected;
    // The MacroListIndex expected after op.
    int expectedIndex;
};

TEST(MacroList, IndexRulesAfterMoveAndDelete) {
    const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C");
    // Moving the current macro carries the index with it (2 to 1). Moving another macro onto its
    // place pushes it along (1 to 2). Moves at either end, or with a bad index, change nothing.
    // Deleting before the current macro lowers the index, deleting the current last macro selects
    // the new last one, and deleting everything leaves -1.
    const std::vector<ListCase> cases = {
        {"move up the current macro", 2, [](auto& l) { l.MoveUpMacro(2); }, {A, C, B}, 1},
        {"move up onto the current macro", 1, [](auto& l) { l.MoveUpMacro(2); }, {A, C, B}, 2},
        {"move up elsewhere", 0, [](auto& l) { l.MoveUpMacro(2); }, {A, C, B}, 0},
        {"move up the first", 0, [](auto& l) { l.MoveUpMacro(0); }, {A, B, C}, 0},
        {"move down the current macro", 0, [](auto& l) { l.MoveDownMacro(0); }, {B, A, C}, 1},
        {"move down the last", 2, [](auto& l) { l.MoveDownMacro(2); }, {A, B, C}, 2},
        {"move invalid", 1, [](auto& l) { l.MoveDownMacro(-1); }, {A, B, C}, 1},
        {"delete the current last macro", 2, [](auto& l) { l.DeleteMacro(2); }, {A, B}, 1},
        {"delete before the current macro", 2, [](auto& l) { l.DeleteMacro(0); }, {B, C}, 1},
        {"delete after the current macro", 0, [](auto& l) { l.DeleteMacro(1); }, {A, C}, 0},
        {"delete by name", 1, [](auto& l) { l.DeleteMacro(QStringLiteral("B")); }, {A, C}, 1},
        {"delete by unknown name", 1, [](auto& l) { l.DeleteMacro(QStringLiteral("b")); }, {A, B, C}, 1},
        {"delete invalid", 1, [](auto& l) { l.DeleteMacro(3); }, {A, B, C}, 1},
        {"delete all",
         0,
         [](auto& l) {
             // Each call removes the front macro; after the third the list is empty.
             l.DeleteMacro(0);
             l.DeleteMacro(0);
             l.DeleteMacro(0);
         },
         {},
         -1},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each case.
        auto list = abc(c.current);
        c.op(*list);
        EXPECT_EQ(names(*list), c.expected);
        EXPECT_EQ(list->MacroListIndex(), c.expectedIndex);
        expectRenumbered(*list);
    }
}

TEST(MacroList, CreateThreeDeleteSecond) {
    TdnMacroClass list;
    list.CreateNewMacro(QStringLiteral("one"));
    list.CreateNewMacro(QStringLiteral("two"));
    list.CreateNewMacro(QStringLiteral("three"));
    // "three" moves to position 1 and is renumbered to 1.
    list.DeleteMacro(1);
    EXPECT_EQ(list.MacroKeyInfoList()[1].macroName(), QStringLiteral("three"));
    EXPECT_EQ(list.MacroKeyInfoList()[1].nMacroIndex, 1);
    // An index past the end clamps to the last macro, 1.
    list.setMacroListIndex(5);
    EXPECT_EQ(list.MacroListIndex(), 1);
}

TEST(MacroList, EditorFollowsItsMacro) {
    {
        SCOPED_TRACE("moved: the editor writes into the macro's new position");
        auto list = abc(2);
        // C moves from 2 to 1, and its editor moves with it.
        list->MoveUpMacro(2);
        list->CurrentMacroAction()->InsertActionAfter(delay(9), 0);
        // Delay 9 is appended to C at its new position 1, while B at 2 is untouched.
        EXPECT_EQ(delaysOf(list->MacroKeyInfoList()[1]), (std::vector<int>{3, 9}));
        EXPECT_EQ(list->MacroKeyInfoList()[1].nMacroIndex, 1);
        EXPECT_EQ(delaysOf(list->MacroKeyInfoList()[2]), (std::vector<int>{2}));
        EXPECT_EQ(list->MacroKeyInfoList()[2].macroName(), QStringLiteral("B"));
    }
    {
        SCOPED_TRACE("a macro before it deleted");
        auto list = abc(1);
        // B shifts to 0, and the editor follows it.
        list->DeleteMacro(0);
        list->CurrentMacroAction()->InsertActionAfter(delay(9), 0);
        EXPECT_EQ(names(*list), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
        EXPECT_EQ(delaysOf(list->MacroKeyInfoList()[0]), (std::vector<int>{2, 9}));
        EXPECT_EQ(delaysOf(list->MacroKeyInfoList()[1]), (std::vector<int>{3}));
    }
    {
        SCOPED_TRACE("its macro deleted: it writes nowhere until the list rebuilds it");
        auto list = abc(1);
        // The current macro B is deleted and C takes index 1; the old editor remains but is
        // detached (index -1).
        list->DeleteMacro(1);
        TdnActionsClass* stale = list->CurrentMacroAction();
        ASSERT_NE(stale, nullptr);
        EXPECT_EQ(stale->MacroIndex(), -1);
        // Inserting into and checking the detached editor alters no record, as the next checks
        // show.
        stale->InsertActionAfter(delay(9), 0);
        stale->CheckErrors();
        EXPECT_EQ(delaysOf(list->MacroKeyInfoList()[0]), (std::vector<int>{1}));
        EXPECT_EQ(delaysOf(list->MacroKeyInfoList()[1]), (std::vector<int>{3}));
        // Re-selecting the same index rebuilds the editor for C, now at 1, whose first delay is 3.
        list->setMacroListIndex(list->MacroListIndex());
        EXPECT_EQ(list->CurrentMacroAction()->MacroIndex(), 1);
        EXPECT_EQ(list->CurrentMacroAction()->GetDelayValue(0), 3);
    }
    {
        SCOPED_TRACE("renamed in place: a later edit keeps the new name");
        auto list = abc(0);
        // Renames macro 0 by position.
        list->ReNameMacro(QStringLiteral("Renamed"), 0);
        // The editor was built before the rename; its write-back must not restore the name A.
        list->CurrentMacroAction()->InsertActionAfter(delay(9), 0);
        EXPECT_EQ(list->MacroKeyInfoList()[0].macroName(), QStringLiteral("Renamed"));
    }
    {
        SCOPED_TRACE("the list replaced: the old editor writes nowhere");
        auto list = abc(0);
        TdnActionsClass* old = list->CurrentMacroAction();
        // Replacing all records detaches the old editor, while index 0 stays selected and now
        // points to X.
        list->SetMacroKeyInfoList(std::vector<TMACROKEYINFO>{macroOf(QStringLiteral("X"), {5})});
        old->InsertActionAfter(delay(9), 0);
        EXPECT_EQ(delaysOf(list->MacroKeyInfoList()[0]), (std::vector<int>{5}));
        EXPECT_EQ(list->MacroListIndex(), 0);
    }
}

TEST(MacroList, InsertRecordedActions) {
    // A recorded macro with delays of 100, 101 and 102.
    const TMACROKEYINFO recorded = macroOf(QStringLiteral("rec"), {100, 101, 102});
    {
        SCOPED_TRACE("after position 1 of four actions");
        TdnMacroClass list;
        list.SetMacroKeyInfoList(std::vector<TMACROKEYINFO>{macroOf(QStringLiteral("M"), {0, 1, 2, 3})});
        list.setMacroListIndex(0);
        // Inserts after action 1: 0 and 1 stay, then the recorded actions, then 2 and 3.
        list.InsertMacroAfter(recorded, 1);
        EXPECT_EQ(delaysOf(list.MacroKeyInfoList()[0]), (std::vector<int>{0, 1, 100, 101, 102, 2, 3}));
        EXPECT_EQ(list.MacroKeyInfoList()[0].macroName(), QStringLiteral("M"));
        // The editor is rebuilt, so its action index is back at 0.
        EXPECT_EQ(list.CurrentMacroAction()->ActionIndex(), 0); // rebuilt
    }
    {
        SCOPED_TRACE("into a macro without actions at position 0");
        TdnMacroClass list;
        // The create makes M current with no actions, and inserting after position 0 puts the
        // recorded actions at the start.
        list.CreateNewMacro(QStringLiteral("M"));
        list.InsertMacroAfter(recorded, 0);
        EXPECT_EQ(delaysOf(list.MacroKeyInfoList()[0]), (std::vector<int>{100, 101, 102}));
    }
    {
        SCOPED_TRACE("before a position");
        TdnMacroClass list;
        list.SetMacroKeyInfoList(std::vector<TMACROKEYINFO>{macroOf(QStringLiteral("M"), {0, 1, 2})});
        list.setMacroListIndex(0);
        // Inserts before action 1.
        list.InsertMacro(recorded, 1);
        EXPECT_EQ(delaysOf(list.MacroKeyInfoList()[0]), (std::vector<int>{0, 100, 101, 102, 1, 2}));
        list.CreateNewMacro(QStringLiteral("empty"));
        // InsertMacro into a macro with no actions inserts nothing, unlike InsertMacroAfter above.
        list.InsertMacro(recorded, 0);
        EXPECT_TRUE(delaysOf(list.MacroKeyInfoList()[1]).empty());
    }
    {
        SCOPED_TRACE("the inserted actions stop at the size of a device slot");
        TdnMacroClass list;
        TMACROKEYINFO big{};
        big.setMacroName(QStringLiteral("big"));
        // Leaves exactly one free action slot.
        big.MacroListCount = TdnActionsClass::kDeviceSlotActions - 1;
        list.SetMacroKeyInfoList(std::vector<TMACROKEYINFO>{big});
        list.setMacroListIndex(0);
        // Only the first recorded action fits, bringing the count to kDeviceSlotActions; the other
        // two are dropped.
        list.InsertMacroAfter(recorded, 0);
        EXPECT_EQ(list.MacroKeyInfoList()[0].MacroListCount, TdnActionsClass::kDeviceSlotActions);
    }
    {
        SCOPED_TRACE("no current macro");
        TdnMacroClass list;
        // With no current macro nothing is inserted, and no macro is created.
        list.InsertMacroAfter(recorded, 0);
        EXPECT_TRUE(list.IsEmpty());
    }
}

TEST(MacroList, OptionsAndCurrentMacro) {
    auto list = abc(1);
    TMACROKEYINFO current{};
    // Copies out the current record, which is B.
    ASSERT_TRUE(list->GetCurrentMacroKeyItem(current));
    EXPECT_EQ(current.macroName(), QStringLiteral("B"));

    // Puts action 0 on the editor's clipboard, so the rebuild below shows as an emptied clipboard.
    list->CurrentMacroAction()->CopyAction(0);
    // 0x101 is stored as 1 and 0x10005 as 5: only the low byte of the flag and the low 16 bits of
    // the count are kept.
    list->SetMacroLoopValue(1, 0x101, 0x10005);
    EXPECT_EQ(list->MacroKeyInfoList()[1].nLoopRunWhenPressed, 1);
    EXPECT_EQ(list->MacroKeyInfoList()[1].nLoopCount, 5);
    EXPECT_FALSE(list->CurrentMacroAction()->HasClipboard()); // rebuilt
    list->SetMacroAutoDelay(1, 1);
    EXPECT_EQ(list->MacroKeyInfoList()[1].nAutoAddDelay, 1);
    // An edit after the option keeps the option (the editor was rebuilt from the list).
    list->CurrentMacroAction()->DeleteAction(0);
    EXPECT_EQ(list->MacroKeyInfoList()[1].nLoopCount, 5);
    EXPECT_EQ(list->MacroKeyInfoList()[1].nAutoAddDelay, 1);
    // Position 7 does not exist.
    list->SetMacroLoopValue(7, 1, 1); // ignored

    TMACROKEYINFO replacement = macroOf(QStringLiteral("B2"), {8});
    replacement.nMacroIndex = 9;
    // Replaces the current record, then renumbers it to its position 1 instead of the given 9.
    list->SaveBackCurrentMacroKeyInfo(replacement);
    EXPECT_EQ(list->MacroKeyInfoList()[1].macroName(), QStringLiteral("B2"));
    EXPECT_EQ(list->MacroKeyInfoList()[1].nMacroIndex, 1);

    TdnMacroClass empty;
    TMACROKEYINFO untouched{};
    untouched.nLoopCount = 42;
    // Both getters fail on an empty list and leave the output record untouched.
    EXPECT_FALSE(empty.GetCurrentMacroKeyItem(untouched));
    EXPECT_FALSE(empty.GetMacroKeyItem(0, untouched));
    EXPECT_EQ(untouched.nLoopCount, 42);
}

TEST(MacroList, CheckAllErrors) {
    // A macro holding a single key press of 0x41 and nothing else.
    TMACROKEYINFO bad{};
    bad.setMacroName(QStringLiteral("bad"));
    bad.MacroList[0].nKeyType = kMacroActionKey;
    bad.MacroList[0].nKeyState = 1;
    bad.MacroList[0].setKey(0x41, 0);
    bad.MacroListCount = 1;
    TdnMacroClass list;
    list.SetMacroKeyInfoList(std::vector<TMACROKEYINFO>{macroOf(QStringLiteral("ok"), {1}), bad});
    // Checks every macro: the first has no errors, the second one error, and its action is kept.
    list.CheckAllErrors();
    EXPECT_EQ(list.MacroKeyInfoList()[0].HaveErrors, 0);
    EXPECT_EQ(list.MacroKeyInfoList()[1].HaveErrors, 1);
    EXPECT_EQ(list.MacroKeyInfoList()[1].ErrorCount, 1);
    EXPECT_EQ(list.MacroKeyInfoList()[1].macroListCount(), 1);
}

TEST(MacroList, FromDeviceList) {
    auto source = std::make_unique<TMACROKEYINFOLIST>();
    source->MacroInfos[0] = macroOf(QStringLiteral("a"), {1});
    source->MacroInfos[1] = macroOf(QStringLiteral("b"), {2});
    source->nMacroInfoCount = 2;
    // Built from a device list, macro 0 is current but no editor exists until one is selected.
    TdnMacroClass list(*source);
    EXPECT_EQ(names(list), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(list.MacroListIndex(), 0);
    EXPECT_EQ(list.CurrentMacroAction(), nullptr);
    // A count beyond the device slots is clamped to kMacroCount.
    source->nMacroInfoCount = 999;
    list.SetMacroKeyInfoList(*source);
    EXPECT_EQ(list.MacroListCount(), kMacroCount);
}

TEST(MacroList, MacroFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("macros"));

    auto source = std::make_unique<TMACROKEYINFOLIST>();
    source->MacroInfos[0] = macroOf(QStringLiteral("first"), {1, 2});
    // Only the first record carries the current version.
    source->MacroInfos[0].Version = TdnMacroClass::kMacroVersion;
    source->MacroInfos[1] = macroOf(QStringLiteral("../up/escape"), {3});
    source->nMacroInfoCount = 2;
    // Creates the folder and writes one 896-byte record image per macro, named after the macro.
    TdnMacroClass::SaveMacroKeyInfoListToMacroFiles(*source, folder);

    const QByteArray first = kvtest::readFile(folder + QStringLiteral("/first.macro"));
    ASSERT_EQ(first.size(), 896);
    // The file is the record image byte for byte.
    EXPECT_EQ(first, recordImage(source->MacroInfos[0]));
    // A name with a separator stays inside the folder.
    EXPECT_EQ(kvtest::readFile(folder + QStringLiteral("/..%2Fup%2Fescape.macro")),
              recordImage(source->MacroInfos[1]));
    // No "up" folder is created beside the macros folder.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("up"))));

    TMACROKEYINFO loaded{};
    ASSERT_TRUE(TdnMacroClass::LoadMacroFromFile(folder + QStringLiteral("/first.macro"), loaded));
    EXPECT_EQ(recordImage(loaded), first);
    EXPECT_TRUE(TdnMacroClass::IsValidMacroVersion(loaded));
    // A record with version 0 is not valid.
    EXPECT_FALSE(TdnMacroClass::IsValidMacroVersion(source->MacroInfos[1]));

    // A missing file leaves the record; a short one fills only its length.
    TMACROKEYINFO kept{};
    kept.nLoopCount = 7;
    // A missing file returns false and leaves the record untouched.
    EXPECT_FALSE(TdnMacroClass::LoadMacroFromFile(folder + QStringLiteral("/missing.macro"), kept));
    EXPECT_EQ(kept.nLoopCount, 7);
    ASSERT_TRUE(kvtest::writeFile(folder + QStringLiteral("/short.macro"), first.left(10)));
    // A 10-byte file overwrites only the record's first 10 bytes, and later fields such as
    // nLoopCount keep their values.
    ASSERT_TRUE(TdnMacroClass::LoadMacroFromFile(folder + QStringLiteral("/short.macro"), kept));
    EXPECT_EQ(std::memcmp(&kept, first.constData(), 10), 0);
    EXPECT_EQ(kept.nLoopCount, 7);

    // A folder that cannot be created, or a file that cannot be written, raises and ends the loop; the
    // message names that folder or file once, with the system's reason.
    const auto failure = [&source](const QString& into) {
        try {
            TdnMacroClass::SaveMacroKeyInfoListToMacroFiles(*source, into);
        } catch (const EInOutError& e) {
            return e.message();
        }
        return QString();
    };
    // Three missing folder levels, so creating the folder fails with ENOENT.
    const QString parent = dir.filePath(QStringLiteral("no/such/parent"));
    const QString noFolder = failure(parent);
    EXPECT_EQ(noFolder.count(parent), 1) << noFolder.toStdString();
    EXPECT_TRUE(noFolder.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << noFolder.toStdString();
    // Every .macro write fails; first.macro is the first one attempted, and the loop stops there.
    setAtomicWriteFailure([](const QString& path) { return path.endsWith(QStringLiteral(".macro")); });
    const QString notWritten = failure(folder);
    setAtomicWriteFailure({});
    EXPECT_EQ(notWritten.count(folder + QStringLiteral("/first.macro")), 1) << notWritten.toStdString();
    EXPECT_TRUE(notWritten.contains(QStringLiteral("(injected)"))) << notWritten.toStdString();
    // The first.macro written earlier is left as it was.
    EXPECT_EQ(kvtest::readFile(folder + QStringLiteral("/first.macro")), first);
}

// Every macro gets a file of its own, whatever the names: a separator and the character it would be
// written as, unpaired surrogates, empty names, names that differ in letter case only, a name too long
// for a file name. Ordinary names keep their plain file name.
TEST(MacroList, EveryMacroGetsItsOwnFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("macros"));
    // Names that could clash as file names: "a/b" (its separator is escaped as "%2F", as the
    // previous test shows) next to a literal "a%2Fb"; lone surrogates next to U+FFFD; two empty
    // names; Jump and JUMP; 50 lone high surrogates; "." and ".."; and a character outside the
    // Basic Multilingual Plane.
    const QStringList macroNames = {QStringLiteral("Macro1"),
                                    QStringLiteral("a/b"),
                                    QStringLiteral("a_b"),
                                    QStringLiteral("a%2Fb"),
                                    QString(QChar(0xD800)),
                                    QString(QChar(0xD801)),
                                    QString(QChar(0xDC00)),
                                    QString(QChar(0xFFFD)),
                                    QString(),
                                    QString(),
                                    QStringLiteral("Jump"),
                                    QStringLiteral("JUMP"),
                                    QStringLiteral("x\\y"),
                                    QStringLiteral("tab\there"),
                                    QString(50, QChar(0xDBFF)),
                                    QStringLiteral("."),
                                    QStringLiteral(".."),
                                    QString::fromUtf16(u"\U0001F5B1 mouse")};
    auto source = std::make_unique<TMACROKEYINFOLIST>();
    // Each record gets its position as its index and one delay of i + 1, so no two files have the
    // same content.
    for (int i = 0; i < macroNames.size(); ++i) {
        source->MacroInfos[i] = macroOf(macroNames[i], {i + 1});
        source->MacroInfos[i].nMacroIndex = static_cast<std::uint16_t>(i);
    }
    source->nMacroInfoCount = static_cast<std::uint16_t>(macroNames.size());
    TdnMacroClass::SaveMacroKeyInfoListToMacroFiles(*source, folder);

    // QDir::Hidden also lists names that begin with a dot.
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // One file per macro means no two names were mapped to the same file.
    ASSERT_EQ(files.size(), macroNames.size()) << files.join(QLatin1Char(' ')).toStdString();
    // MacroFileNames gives the file name for each record in order, and each file must hold its own
    // record.
    const QStringList expected = TdnMacroClass::MacroFileNames(*source);
    for (int i = 0; i < macroNames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kvtest::readFile(folder + QLatin1Char('/') + expected[i]),
                  recordImage(source->MacroInfos[i]));
    }
    // Ordinary names keep their plain file names.
    EXPECT_EQ(expected[0], QStringLiteral("Macro1.macro"));
    EXPECT_EQ(expected[10], QStringLiteral("Jump.macro"));
    EXPECT_EQ(expected[17], QString::fromUtf16(u"\U0001F5B1 mouse.macro"));
    // Nothing outside the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("macros")});
}
