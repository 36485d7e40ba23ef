// The plan of the mouse's macro slots: the current set's macros at their positions, a macro of another
// set that a button plays in a slot of its own, and the macro area's list built from it.

#include "core/macro/MacroClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kv;

namespace {

// Sets SetA (A1), SetB (B1, B2) and DefaultMacroSet (Macro1 .. Macro<count>), the last one current;
// macro k of a set has k + 1 delay actions, so that the macros differ in content too.
std::unique_ptr<TdnMacroSetClass> threeSets(int defaultCount = 2) {
    auto db = std::make_unique<TdnMacroSetClass>();
    const auto makeSet = [&](const QString& set, const QStringList& names) {
        db->CreateNewMacroSet(set);
        for (int k = 0; k < names.size(); ++k) {
            db->CreateNewMacro(names[k]);
            TdnMacroClass& macros = db->CurrentMacroClass();
            macros.setMacroListIndex(k);
            TMACROKEYINFO r{};
            macros.GetCurrentMacroKeyItem(r);
            for (int a = 0; a <= k; ++a)
                r.MacroList[r.MacroListCount++] = TMACROKEY{kMacroActionDelay, 0, 10, 0};
            macros.CurrentMacroAction()->SetMacroKeyInfo(r);
        }
        db->SaveBackCurrentMacroClassDataToCurrentMacroList();
    };
    makeSet(QStringLiteral("SetA"), {QStringLiteral("A1")});
    makeSet(QStringLiteral("SetB"), {QStringLiteral("B1"), QStringLiteral("B2")});
    QStringList defaults;
    for (int k = 1; k <= defaultCount; ++k)
        defaults << QStringLiteral("Macro%1").arg(k);
    makeSet(QStringLiteral("DefaultMacroSet"), defaults);
    return db;
}

constexpr int kSetA = 0;
constexpr int kSetB = 1;
constexpr int kDefault = 2;

} // namespace

TEST(MacroSlots, OtherSetsGetSlotsBehindTheCurrentSet) {
    const auto db = threeSets();
    ASSERT_EQ(db->CurrentMacroSetIndex(), kDefault);
    const TMacroSlotPlan plan(
        *db, {{kDefault, 0}, {kSetB, 1}, {kSetB, 1}, {kSetA, 0}, {-1, -1}, {kSetB, 7}, {9, 0}});
    EXPECT_EQ(plan.SlotOf({kDefault, 0}), 0);
    EXPECT_EQ(plan.SlotOf({kDefault, 1}), 1) << "the menu's slot, played or not";
    EXPECT_EQ(plan.SlotOf({kSetB, 1}), 2) << "one slot, however many buttons play it";
    EXPECT_EQ(plan.SlotOf({kSetA, 0}), 3);
    EXPECT_EQ(plan.SlotOf({kSetB, 0}), -1) << "not played";
    EXPECT_EQ(plan.SlotOf({kSetB, 7}), -1);
    EXPECT_EQ(plan.SlotOf({kDefault, 2}), -1);

    auto list = std::make_unique<TMACROKEYINFOLIST>();
    plan.GetMacroKeyInfoList(*list);
    ASSERT_EQ(list->macroInfoCount(), 4);
    const QStringList expected{QStringLiteral("Macro1"), QStringLiteral("Macro2"), QStringLiteral("B2"),
                               QStringLiteral("A1")};
    const std::vector<int> actions{1, 2, 2, 1};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(list->MacroInfos[slot].macroName(), expected[slot]);
        EXPECT_EQ(list->MacroInfos[slot].nMacroIndex, slot);
        EXPECT_EQ(list->MacroInfos[slot].MacroListCount, actions[static_cast<std::size_t>(slot)]);
    }
}

// With no room behind the current set, a macro of another set takes a slot whose macro no button
// plays; with none left it gets no slot.
TEST(MacroSlots, AFullCurrentSetLendsTheSlotsNoButtonPlays) {
    const auto db = threeSets(30);
    std::vector<TMacroRef> played{{kDefault, 0}, {kDefault, 1}, {kSetB, 0}, {kDefault, 2}, {kSetA, 0}};
    TMacroSlotPlan plan(*db, played);
    EXPECT_EQ(plan.SlotOf({kSetB, 0}), 3);
    EXPECT_EQ(plan.SlotOf({kSetA, 0}), 4);
    auto list = std::make_unique<TMACROKEYINFOLIST>();
    plan.GetMacroKeyInfoList(*list);
    EXPECT_EQ(list->macroInfoCount(), 30);
    EXPECT_EQ(list->MacroInfos[2].macroName(), QStringLiteral("Macro3"));
    EXPECT_EQ(list->MacroInfos[3].macroName(), QStringLiteral("B1"));
    EXPECT_EQ(list->MacroInfos[3].nMacroIndex, 3);
    EXPECT_EQ(list->MacroInfos[5].macroName(), QStringLiteral("Macro6"));

    std::vector<TMacroRef> all;
    for (int k = 0; k < 30; ++k)
        all.push_back({kDefault, k});
    all.push_back({kSetB, 1});
    EXPECT_EQ(TMacroSlotPlan(*db, all).SlotOf({kSetB, 1}), -1);
}

// The current set's slots hold its macros as the macro list has them now, before any save-back.
TEST(MacroSlots, TheCurrentSetIsTakenFromItsLiveList) {
    const auto db = threeSets();
    db->CurrentMacroClass().DeleteMacro(0);
    const TMacroSlotPlan plan(*db, {{kSetB, 0}});
    EXPECT_EQ(plan.SlotOf({kDefault, 1}), -1);
    EXPECT_EQ(plan.SlotOf({kSetB, 0}), 1);
    auto list = std::make_unique<TMACROKEYINFOLIST>();
    plan.GetMacroKeyInfoList(*list);
    ASSERT_EQ(list->macroInfoCount(), 2);
    EXPECT_EQ(list->MacroInfos[0].macroName(), QStringLiteral("Macro2"));
    EXPECT_EQ(list->MacroInfos[1].macroName(), QStringLiteral("B1"));
    EXPECT_EQ(TMacroSlotPlan::MacrosOfSet(*db, kDefault).size(), 1u);
    EXPECT_EQ(TMacroSlotPlan::MacrosOfSet(*db, kSetB).size(), 2u);
    EXPECT_TRUE(TMacroSlotPlan::MacrosOfSet(*db, 5).empty());
}
