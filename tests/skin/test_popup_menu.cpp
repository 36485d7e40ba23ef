// The skinned menu's item tree without a screen: identifiers by the numbering rule, the shared
// selected identifier, and the activation of a chosen item with and without a function manager.
#include "core/settings/FunctionCollection.h"
#include "skin/PopupMenu.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using kv::TdnMenuEx;
using kv::TdnMenuItemEx;
using kv::TdnMenuItemsEx;

namespace {

// Collects the ItemID of each item on one level, in index order.
std::vector<std::uint32_t> idsOf(const TdnMenuItemsEx& level) {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < level.Count(); ++i)
        ids.push_back(level.GetItem(i)->ItemID());
    return ids;
}

// What the choice events received.
struct Choice {
    TdnMenuItemEx* sender = nullptr;
    QString name;
    std::uint32_t id = 0;
    // The buffer starts at 1 and the size at -1. A test can then tell that the handler wrote
    // nullptr and 0 rather than leaving the defaults.
    void* buffer = reinterpret_cast<void*>(1);
    int size = -1;
    int count = 0;
};

void record(TdnMenuEx& menu, Choice& choice) {
    // Installs the menu-wide choice handler, which copies every argument into choice and counts
    // the calls. choice is captured by reference, so it must outlive every ExecuteItem that can
    // reach the handler.
    menu.setOnItemsClick(
        [&choice](TdnMenuItemEx* sender, const QString& name, std::uint32_t id, void* buffer, int size) {
            choice.sender = sender;
            choice.name = name;
            choice.id = id;
            choice.buffer = buffer;
            choice.size = size;
            ++choice.count;
        });
}

} // namespace

TEST(MenuIdentifiers, TopLevelAndSubLevelsFollowTheNumberingRule) {
    TdnMenuEx menu;
    // Seventeen plain Adds name the items Item1 to Item17 and number them 1 to 17.
    for (int i = 0; i < 17; ++i)
        menu.Items().Add();
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 1; i <= 17; ++i)
        expected.push_back(i);
    EXPECT_EQ(idsOf(menu.Items()), expected);
    EXPECT_EQ(menu.Items()[0].Name(), QStringLiteral("Item1"));
    EXPECT_EQ(menu.Items()[16].Name(), QStringLiteral("Item17"));

    // Index 7 is identifier 8, so its sub-items get 8 × 100 + 1, + 2 and + 3.
    TdnMenuItemsEx& basic = menu.Items()[7].SubItems(); // item 8
    basic.AddItems({QStringLiteral("CUT"), QStringLiteral("COPY"), QStringLiteral("PASTE")});
    EXPECT_EQ(idsOf(basic), (std::vector<std::uint32_t>{801, 802, 803}));
    EXPECT_EQ(basic[1].Caption(), QStringLiteral("COPY"));

    // A third level below 801 starts at 801 x 100 + 1.
    TdnMenuItemsEx& deep = basic[0].SubItems();
    // Identifier 801 times 100 plus 1 and 2 gives 80101 and 80102.
    deep.Add();
    deep.Add();
    EXPECT_EQ(idsOf(deep), (std::vector<std::uint32_t>{80101, 80102}));
    // FindItemByID reaches items on every level from the root. An identifier not in the tree gives
    // nullptr.
    EXPECT_EQ(menu.FindItemByID(80102), deep.GetItem(1));
    EXPECT_EQ(menu.FindItemByID(803), basic.GetItem(2));
    EXPECT_EQ(menu.FindItemByID(99), nullptr);

    // Every item knows its level and the root menu.
    EXPECT_EQ(deep[1].GetRootMenu(), &menu);
    // GetOwner is the level that holds an item, and OwnerItem is the item a sub-level belongs to.
    // The top level's owner is the menu itself.
    EXPECT_EQ(deep[1].GetOwner(), &deep);
    EXPECT_EQ(deep.OwnerItem(), basic.GetItem(0));
    EXPECT_EQ(menu.Items().OwnerMenu(), &menu);
    EXPECT_EQ(deep.RootMenu(), &menu);
}

TEST(MenuIdentifiers, StoredNamesAsTheFormReaderGivesThem) {
    // The reader adds each item and then gives it its stored name.
    struct Case {
        QStringList stored;
        std::vector<std::uint32_t> ids;
    };
    // Traced for Item2, Item1, Other. The first Add takes the free name Item1 (1) and is renamed
    // Item2. The second finds Item1 free again (1), and the third finds Item1 and Item2 taken and
    // gets Item3 (3). Each item keeps the identifier it got at Add.
    const std::vector<Case> cases = {
        {{"Item1", "Item2", "Item3"}, {1, 2, 3}},
        {{"ITEM1", "ITEM2", "ITEM3"}, {1, 2, 3}},  // names compared without regard to case
        {{"Click", "Right", "Middle"}, {1, 1, 1}}, // "Item1" is free again each time
        {{"Item01", "Next"}, {1, 1}},              // "Item01" is not "Item1"
        {{"ITEM1", "item2", "Other"}, {1, 2, 3}},
        {{"Item2", "Item1", "Other"}, {1, 1, 3}},
    };
    for (const Case& c : cases) {
        TdnMenuEx menu;
        for (const QString& name : c.stored)
            menu.Items().Add().setName(name);
        EXPECT_EQ(idsOf(menu.Items()), c.ids) << c.stored.join(',').toStdString();
    }

    // Sub-items of item 10 of a stored menu get 1001, 1002 ...
    TdnMenuEx menu;
    for (int i = 1; i <= 17; ++i)
        menu.Items().Add().setName(QStringLiteral("ITEM%1").arg(i));
    // Index 9 is identifier 10, so its sub-items start at 10 × 100 + 1 = 1001.
    TdnMenuItemsEx& media = menu.Items()[9].SubItems();
    for (int i = 1; i <= 8; ++i)
        media.Add().setName(QStringLiteral("ITEM%1").arg(i));
    EXPECT_EQ(media[0].ItemID(), 1001u);
    EXPECT_EQ(media[7].ItemID(), 1008u);
}

TEST(MenuIdentifiers, NothingIsRenumberedAndAClearedLevelStartsAgain) {
    TdnMenuEx menu;
    // Add with a caption returns the new item, here identifier 1, whose sub-items number from 101.
    TdnMenuItemsEx& macros = menu.Items().Add(QStringLiteral("MACRO")).SubItems();
    ASSERT_EQ(menu.Items()[0].ItemID(), 1u);
    for (int i = 0; i < 4; ++i)
        macros.Add();
    macros.Delete(1); // Item2 goes; the others keep their identifiers
    EXPECT_EQ(idsOf(macros), (std::vector<std::uint32_t>{101, 103, 104}));
    // Add appends at the end, index 3, but takes the smallest free name.
    macros.Add(); // the smallest free name is Item2 again
    EXPECT_EQ(macros[3].Name(), QStringLiteral("Item2"));
    EXPECT_EQ(macros[3].ItemID(), 102u);
    // Renaming never changes an identifier that is already given.
    macros[0].setName(QStringLiteral("Renamed"));
    EXPECT_EQ(macros[0].ItemID(), 101u);

    // After Clear every name is free again, so numbering restarts at 101.
    macros.Clear();
    macros.AddItems(
        {QStringLiteral("MACRO MANAGER"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    EXPECT_EQ(idsOf(macros), (std::vector<std::uint32_t>{101, 102, 103, 104}));

    macros.Delete(17); // a bad index does nothing
    EXPECT_EQ(macros.Count(), 4);
    // GetItem checks its index and throws, unlike Delete, which ignores a bad index.
    EXPECT_THROW(macros.GetItem(4), std::out_of_range);
    EXPECT_THROW(macros.GetItem(-1), std::out_of_range);
}

TEST(MenuIdentifiers, ComputedInUnsigned32BitArithmetic) {
    TdnMenuEx menu;
    for (int i = 0; i < 3; ++i)
        menu.Items().Add();
    // A stored name with a large number pushes the next free one up.
    menu.Items()[0].setName(QStringLiteral("Item4"));
    menu.Items()[1].setName(QStringLiteral("Item5"));
    menu.Items()[2].setName(QStringLiteral("Item6"));
    // After the renames Item1 is free again, so the fourth item is named Item1 and gets identifier
    // 1.
    TdnMenuItemEx* item = &menu.Items().Add();
    EXPECT_EQ(item->ItemID(), 1u);
    // Deep levels wrap around 2^32 instead of failing.
    for (int depth = 0; depth < 6; ++depth)
        item = &item->SubItems().Add();
    // Mirrors the rule in 64-bit arithmetic reduced modulo 2^32 at each step: 1, 101, 10101,
    // 1010101, 101010101. The next value, 10101010101, is larger than 2^32 and wraps.
    std::uint64_t expected = 1;
    for (int depth = 0; depth < 6; ++depth)
        expected = (expected * 100 + 1) % (std::uint64_t(1) << 32);
    EXPECT_EQ(item->ItemID(), std::uint32_t(expected)); // 1, 101, 10101, ... wrapped past 2^32
    // 1010101010101 is the value six levels would give without wrapping.
    EXPECT_NE(expected, std::uint64_t(1010101010101));  // it did wrap
}

TEST(MenuSelection, SharedIdentifierIsResetByEveryNewMenu) {
    TdnMenuEx first;
    // The selected identifier is static and shared by all menus, so any menu alive around these
    // calls affects it.
    TdnMenuEx::setSharedSelectedMenuID(803);
    EXPECT_EQ(TdnMenuEx::SharedSelectedMenuID(), 803);
    // ShowMainMenu with an identifier sets it even when there is nothing to show at.
    first.ShowMainMenu(2, nullptr, kv::TuiPlacement::Mouse);
    EXPECT_EQ(TdnMenuEx::SharedSelectedMenuID(), 2);
    first.ShowMainMenu(nullptr, kv::TuiPlacement::Mouse); // without: kept
    EXPECT_EQ(TdnMenuEx::SharedSelectedMenuID(), 2);
    {
        TdnMenuEx second;
        // Constructing any menu resets the shared identifier to 0.
        EXPECT_EQ(TdnMenuEx::SharedSelectedMenuID(), 0);
    }
    // Neither ShowMainMenu call left the menu open.
    EXPECT_FALSE(first.IsMenuOpen());
}

TEST(MenuActivation, ItemsClickReceivesTheItemItsNameAndIdentifier) {
    TdnMenuEx menu;
    Choice choice;
    record(menu, choice);
    menu.Items().AddItems({QStringLiteral("CLICK"), QStringLiteral("BASIC")});
    TdnMenuItemEx& paste = menu.Items()[1].SubItems().Add(QStringLiteral("CUT"));
    // Disabled and hidden are stored flags only; ExecuteItem still raises the choice.
    paste.setEnabled(false); // stored only: still chosen
    paste.setVisible(false);

    kv::ExecuteItem(paste);
    EXPECT_EQ(choice.count, 1);
    EXPECT_EQ(choice.sender, &paste);
    // The sub-item added with caption "CUT" under identifier 2 gets the name Item1 and identifier
    // 2 × 100 + 1 = 201.
    EXPECT_EQ(choice.name, QStringLiteral("Item1"));
    EXPECT_EQ(choice.id, 201u);
    // Without a function manager the handler receives nullptr and 0.
    EXPECT_EQ(choice.buffer, nullptr); // no function manager
    EXPECT_EQ(choice.size, 0);

    // An item's own OnClick replaces the menu's event.
    int clicks = 0;
    TdnMenuItemEx* clickedSender = nullptr;
    menu.Items()[0].setOnClick([&](TdnMenuItemEx* sender, void* buffer, int size) {
        ++clicks;
        clickedSender = sender;
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0);
    });
    kv::ExecuteItem(menu.Items()[0]);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(clickedSender, menu.Items().GetItem(0));
    // While the item has its own OnClick, the menu's handler stays at one call.
    EXPECT_EQ(choice.count, 1);

    // No handler at all: nothing happens.
    menu.setOnItemsClick({});
    kv::ExecuteItem(paste);
    EXPECT_EQ(choice.count, 1);
}

TEST(MenuActivation, FunctionManagerHandsOnTheBufferOfItsItem) {
    kv::TdnFunctionManager functions;
    functions.Items().Add();
    const char bytes[] = {1, 2, 3, 4, 5};
    // Function item 0 has no buffer; item 1 holds the five bytes.
    functions.Items().Add().SetBuffer(bytes, sizeof bytes);

    TdnMenuEx menu;
    Choice choice;
    record(menu, choice);
    TdnMenuItemEx& item = menu.Items().Add(QStringLiteral("CLICK"));
    menu.setFunctionManager(&functions);

    struct Case {
        int index;
        bool raised;
        bool withBuffer;
    };
    // Index 1 hands on its buffer. Index 0, which has no buffer, and -1 still raise the choice,
    // with nullptr and 0. Indexes 2 and 50, past the two items, raise nothing.
    for (const Case c : {Case{1, true, true}, Case{0, true, false}, Case{-1, true, false},
                         Case{2, false, false}, Case{50, false, false}}) {
        // Resets choice to its sentinels before each case.
        choice = Choice{};
        menu.setFunctionItemIndex(c.index);
        kv::ExecuteItem(item);
        EXPECT_EQ(choice.count, c.raised ? 1 : 0) << c.index;
        if (!c.raised)
            continue;
        if (c.withBuffer) {
            ASSERT_NE(choice.buffer, nullptr);
            EXPECT_EQ(choice.size, 5);
            // The fifth byte arrives intact, so the whole five-byte buffer was handed on.
            EXPECT_EQ(static_cast<const char*>(choice.buffer)[4], 5);
        } else {
            EXPECT_EQ(choice.buffer, nullptr) << c.index;
            EXPECT_EQ(choice.size, 0) << c.index;
        }
    }
}

TEST(MenuModel, LevelStateAndCopies) {
    TdnMenuEx menu;
    TdnMenuItemsEx& top = menu.Items();
    // A fresh level selects nothing (-1) and takes its parent's parameters.
    EXPECT_EQ(top.ItemIndex(), -1);
    EXPECT_TRUE(top.UseParentParameter());
    EXPECT_EQ(top.ItemDefaultFont().Family, QStringLiteral("Tahoma"));
    EXPECT_EQ(top.ItemDefaultFont().Size, 11);
    EXPECT_EQ(top.ItemDefaultFontFill(), kv::TuiBrush::solid(QColor(0, 0, 0, 255)));
    EXPECT_FALSE(menu.UseCustomMenuParams());
    EXPECT_EQ(menu.Parameters().ItemHeight, 30);
    EXPECT_EQ(menu.FunctionItemIndex(), 0);

    top.AddItems({QStringLiteral("A"), QStringLiteral("B")});
    top.SetItemCheckedState(1, true);
    // Indexes outside 0..1 are ignored.
    top.SetItemCheckedState(2, true); // out of range: nothing
    top.SetItemCheckedState(-1, true);
    EXPECT_FALSE(top[0].Checked());
    EXPECT_TRUE(top[1].Checked());
    top[1].SubItems().Add(QStringLiteral("B1")).setName(QStringLiteral("Stored"));

    // Copying a tree: captions, names, states and sub-items.
    TdnMenuEx other;
    // setItems copies the whole tree. The copied sub-item keeps identifier 201 and names the new
    // menu as its root.
    other.setItems(top);
    ASSERT_EQ(other.Items().Count(), 2);
    EXPECT_EQ(other.Items()[1].Caption(), QStringLiteral("B"));
    EXPECT_TRUE(other.Items()[1].Checked());
    ASSERT_EQ(other.Items()[1].SubItems().Count(), 1);
    EXPECT_EQ(other.Items()[1].SubItems()[0].Name(), QStringLiteral("Stored"));
    EXPECT_EQ(other.Items()[1].SubItems()[0].ItemID(), 201u);
    EXPECT_EQ(other.Items()[1].SubItems()[0].GetRootMenu(), &other);

    top.ItemSetMaxSize(120);
    top.ItemSetMaxSize(80);
    // ItemSetMaxSize keeps the larger value, so 80 after 120 leaves 120.
    EXPECT_EQ(top.ItemMaxWidth(), 120);
}
