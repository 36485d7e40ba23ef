// The command collection and the function collection: item names, call order, skipped handlers and
// the function items' private buffers.

#include "core/settings/CommandCollection.h"
#include "core/settings/FunctionCollection.h"
#include "core/settings/ProfileRecords.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace kv;

namespace {

// Gathers each command's name in index order, so a whole collection can be compared with one
// expected list.
QStringList commandNames(const TdnCommands& commands) {
    QStringList out;
    for (int i = 0; i < commands.Count(); ++i)
        out << commands[i].Name();
    return out;
}

// Gathers each function item's name in index order, the same way as commandNames.
QStringList itemNames(const TdnFunctions& items) {
    QStringList out;
    for (int i = 0; i < items.Count(); ++i)
        out << items[i].Name();
    return out;
}

} // namespace

TEST(CommandSetting, RunsHandlersInOrderAndSkipsEmptyOnes) {
    TdnCommandSetting setting;
    std::vector<QString> calls;
    std::vector<void*> buffers;
    std::vector<std::uint32_t> sizes;
    // Builds one recording handler per command; the inner lambda keeps its own copy of name,
    // because the outer call's parameter is gone once handler returns. Each call records the name
    // with ":set" or ":get", plus the buffer pointer and size it was given.
    auto handler = [&](const QString& name) {
        return [&, name](TdnGetSet type, void* buffer, std::uint32_t size) {
            calls.push_back(name +
                            (type == TdnGetSet::dnSet ? QStringLiteral(":set") : QStringLiteral(":get")));
            buffers.push_back(buffer);
            sizes.push_back(size);
        };
    };
    // The window's six commands; the third has no handler.
    TdnCommands& c = setting.Commands();
    EXPECT_EQ(c.Owner(), &setting);
    c.Add(QStringLiteral("SetButton"), handler(QStringLiteral("SetButton")));
    c.Add(QStringLiteral("SetCPI"), handler(QStringLiteral("SetCPI")));
    // Added without a handler, so the expected call list below leaves SetMouseParam out while the
    // other five still run in the order they were added.
    c.Add(QStringLiteral("SetMouseParam"));
    c.Add(QStringLiteral("SetProfileBtn"), handler(QStringLiteral("SetProfileBtn")));
    c.Add(QStringLiteral("SetReport"), handler(QStringLiteral("SetReport")));
    c.Add(QStringLiteral("SetLED"), handler(QStringLiteral("SetLED")));
    EXPECT_EQ(c[2].Collection(), &c);
    EXPECT_EQ(c[2].Index(), 2);

    auto all = std::make_unique<TALLGAMESINFO>();
    EXPECT_TRUE(setting.SetData(*all));
    const std::vector<QString> expected = {QStringLiteral("SetButton:set"), QStringLiteral("SetCPI:set"),
                                           QStringLiteral("SetProfileBtn:set"),
                                           QStringLiteral("SetReport:set"), QStringLiteral("SetLED:set")};
    EXPECT_EQ(calls, expected);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(buffers[i], all.get());
        EXPECT_EQ(sizes[i], 30954u);
    }

    calls.clear();
    int probe = 0;
    EXPECT_TRUE(setting.GetData(&probe, -4)); // a negative size reaches no handler as a huge one
    EXPECT_EQ(calls.front(), QStringLiteral("SetButton:get"));
    // buffers and sizes were not cleared, so back() is the size from the last get call; the -4
    // passed in arrives there as 0.
    EXPECT_EQ(sizes.back(), 0u);

    // A handler that empties the list while it runs ends the walk safely.
    calls.clear();
    // The replaced first handler clears the whole collection. The recorded calls show only
    // "clear", so no command after it is reached.
    c[0].setOnExecute([&](TdnGetSet, void*, std::uint32_t) {
        calls.push_back(QStringLiteral("clear"));
        c.Clear();
    });
    EXPECT_TRUE(setting.SetData(nullptr, 0));
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("clear")});

    // An empty collection calls nothing and still succeeds.
    EXPECT_TRUE(setting.SetData(nullptr, 0));
}

TEST(CommandSetting, NamesOfAddedCommands) {
    TdnCommandSetting setting;
    TdnCommands& c = setting.Commands();
    // Adding without a name gives "Command<n>" with the lowest number that is free.
    c.Add();
    c.Add();
    c.Add();
    EXPECT_EQ(commandNames(c), (QStringList{QStringLiteral("Command1"), QStringLiteral("Command2"),
                                            QStringLiteral("Command3")}));
    c[0].setName(QStringLiteral("SetButton"));
    // Renaming the first command to SetButton frees the number 1, so the next default name is
    // Command1 again and not Command4.
    EXPECT_EQ(c.Add().Name(), QStringLiteral("Command1"));
    c.Clear();
    c.Add(QStringLiteral("command2"));
    EXPECT_EQ(c.Add().Name(), QStringLiteral("Command1"));
    EXPECT_EQ(c.Add().Name(), QStringLiteral("Command3")); // "command2" blocks 2 whatever its case
    EXPECT_EQ(c.Add(QString()).Name(), QStringLiteral("Command4"));
    // An explicit name is kept even when it duplicates another. The list is now command2,
    // Command1, Command3, Command4, Command1.
    EXPECT_EQ(c.Add(QStringLiteral("Command1")).Name(), QStringLiteral("Command1")); // a name is kept

    // Both an index equal to Count() and a negative index throw out_of_range instead of reaching
    // an item.
    EXPECT_THROW(c.Items(c.Count()), std::out_of_range);
    EXPECT_THROW(c.Delete(-1), std::out_of_range);
    c.Delete(0);
    // Deleting index 0 removes "command2" and shifts the rest down, so the first Command1 is now
    // at index 0.
    EXPECT_EQ(c[0].Name(), QStringLiteral("Command1"));
}

TEST(CommandSetting, AssigningCopiesTheItems) {
    TdnCommandSetting source;
    int runs = 0;
    source.Commands().Add(
        QStringLiteral("A"), [&](TdnGetSet, void*, std::uint32_t) { ++runs; }, QStringLiteral("first"));
    source.Commands().Add(QStringLiteral("B"));
    TdnCommandSetting target;
    target.Commands().Add(QStringLiteral("old"));
    // The target's "old" item is dropped. Each copied item keeps its name, description and
    // handler, and its Collection() points at the target's collection.
    target.setCommands(source.Commands());
    EXPECT_EQ(commandNames(target.Commands()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(target.Commands()[0].Description(), QStringLiteral("first"));
    EXPECT_EQ(target.Commands()[0].Collection(), &target.Commands());
    target.SetData(nullptr, 0);
    EXPECT_EQ(runs, 1);
    // Clearing the source leaves the target's copy runnable, so runs reaches 2.
    source.Commands().Clear();
    target.SetData(nullptr, 0);
    EXPECT_EQ(runs, 2);
}

TEST(FunctionManager, NamesAndIdentifiers) {
    TdnFunctionManager manager;
    TdnFunctions& items = manager.Items();
    EXPECT_EQ(items.Owner(), &manager);
    items.Add();
    items.Add();
    items.Add();
    EXPECT_EQ(itemNames(items),
              (QStringList{QStringLiteral("Item1"), QStringLiteral("Item2"), QStringLiteral("Item3")}));
    // Default-named items take the number in their name as their ItemID.
    EXPECT_EQ(items[0].ItemID(), 1u);
    EXPECT_EQ(items[1].ItemID(), 2u);
    EXPECT_EQ(items[2].ItemID(), 3u);
    items.Delete(1);
    TdnFunctionItem& again = items.Add();
    // Deleting Item2 frees 2, and the next default item reuses it for both its name and its ID.
    EXPECT_EQ(again.Name(), QStringLiteral("Item2"));
    EXPECT_EQ(again.ItemID(), 2u);
    EXPECT_EQ(again.GetOwner(), &items);

    TdnFunctionItem& named = items.Add(QStringLiteral("Open"));
    // An item added with an explicit name gets ID 0.
    EXPECT_EQ(named.ItemID(), 0u);
    items.Add(QStringLiteral("ITEM4"));
    // "ITEM4" blocks the number 4 whatever its case, so the next default name is Item5.
    EXPECT_EQ(items.Add().Name(), QStringLiteral("Item5"));
    named.setName(QString());
    // With an empty name, DisplayName falls back to "TdnFunctionItem".
    EXPECT_EQ(named.DisplayName(), QStringLiteral("TdnFunctionItem"));
    EXPECT_EQ(items[0].DisplayName(), QStringLiteral("Item1"));

    EXPECT_THROW(items.GetItem(-1), std::out_of_range);
    EXPECT_THROW(items.GetItem(items.Count()), std::out_of_range);
}

TEST(FunctionManager, BuffersAndRunning) {
    TdnFunctionManager manager;
    TdnFunctionItem& item = manager.Items().Add();
    EXPECT_EQ(item.GetBufferSize(), 0u);
    char out[8] = {};
    // GetBuffer reports false while the item holds no buffer, and then leaves out untouched.
    EXPECT_FALSE(item.GetBuffer(out));

    int calls = 0;
    item.RunIt(); // no handler: nothing
    int seenId = -1;
    void* seenBuffer = reinterpret_cast<void*>(1);
    std::uint32_t seenSize = 99;
    item.setOnExecute([&](int id, void* buffer, std::uint32_t size) {
        ++calls;
        seenId = id;
        seenBuffer = buffer;
        seenSize = size;
    });
    item.RunIt();
    EXPECT_EQ(calls, 1);
    // Before any SetBuffer, the handler gets the item's ID (1 for Item1), a null buffer and size
    // 0.
    EXPECT_EQ(seenId, 1);
    EXPECT_EQ(seenBuffer, nullptr);
    EXPECT_EQ(seenSize, 0u);

    char data[] = "abcdef";
    item.SetBuffer(data, 6);
    data[0] = 'X'; // the item keeps its own copy
    ASSERT_EQ(item.GetBufferSize(), 6u);
    EXPECT_TRUE(item.GetBuffer(out));
    EXPECT_EQ(std::memcmp(out, "abcdef", 6), 0);
    item.SetBuffer(data, 0); // size 0 keeps the previous buffer
    EXPECT_EQ(item.GetBufferSize(), 6u);
    item.RunIt();
    EXPECT_EQ(seenSize, 6u);
    // The handler receives the item's own copy, not data. That copy still reads "abcdef" even
    // though data[0] was changed to 'X'.
    EXPECT_EQ(seenBuffer, item.BufferPointer());
    EXPECT_EQ(std::memcmp(seenBuffer, "abcdef", 6), 0);
    item.SetBuffer("zz", 2); // replaced
    EXPECT_EQ(item.GetBufferSize(), 2u);

    // The menu's view: the item's buffer by function index, nothing outside the list.
    void* pointer = nullptr;
    std::uint32_t size = 0;
    // The index is the item's position in the list. With one item, -1 and 1 both yield a null
    // pointer; size 0 is checked only for -1.
    manager.FunctionBuffer(0, pointer, size);
    EXPECT_EQ(pointer, item.BufferPointer());
    EXPECT_EQ(size, 2u);
    manager.FunctionBuffer(-1, pointer, size);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(size, 0u);
    manager.FunctionBuffer(1, pointer, size);
    EXPECT_EQ(pointer, nullptr);

    // Copies of the items get copies of the buffers.
    TdnFunctionManager copy;
    copy.setItems(manager.Items());
    ASSERT_EQ(copy.Items().Count(), 1);
    EXPECT_EQ(copy.Items()[0].ItemID(), 1u);
    EXPECT_EQ(copy.Items()[0].GetBufferSize(), 2u);
    // The copy has the same ID and buffer size but its own buffer storage, at a different address
    // from the original's.
    EXPECT_NE(copy.Items()[0].BufferPointer(), item.BufferPointer());
    copy.Items()[0].RunIt();
    // The copied handler shares the calls counter captured by reference, so the copy's run makes
    // two earlier runs plus one, which is 3.
    EXPECT_EQ(calls, 3);
    // Destroying a manager releases every buffer (the sanitizer build reports any leak).
}
