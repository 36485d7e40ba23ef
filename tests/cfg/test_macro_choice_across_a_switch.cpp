// A macro chosen in the macro manager goes to the button and profile the manager was opened for, also
// when the mouse switched profiles while the manager was open: the window in this process, opened on
// the mouse (kvmouse-emu) with the real kvmon between them, the manager driven by clicks, the switch
// made on the mouse ("profile P"). The window then shows the profile the mouse is on, whose buttons are
// untouched; the choice is an edit of the other profile, saved with APPLY or the close question, and
// until the mouse has it "PendingUpload" names it. After each step the window, both stored copies of
// every profile, MacroSet.MSDB and the mouse's memory are compared.
#include "MouseScene.h"
#include "support/RecordBuilders.h"

#include "cfg/ButtonAssign.h"
#include "cfg/MacroManagerDialog.h"
#include "core/device/DeviceEncoders.h"

#include <QApplication>
#include <QListWidget>

using namespace kv;
using kvcfgtest::chooseFromMenu;
using kvcfgtest::click;
using kvcfgtest::translated;
using kvcfgtest::waitLong;
using Scene = kvcfgtest::MouseScene;

namespace {

// The manager is opened from this assign button of kOpenedFor; the mouse then switches to kSwitchedTo.
constexpr int kButton = 12;
constexpr int kOpenedFor = 1;
constexpr int kSwitchedTo = 3;
constexpr char kTooManyText[] = "YOU CAN ASSIGN MACROS TO BUTTONS SHALL NOT EXCEED 5 .";

// MacroSet.MSDB's default set holds `count` macros, Macro1 .. MacroN, macro k pressing key 'A' + k.
void writeMacros(Scene& s, int count) {
    TdnMacroSetClass db;
    db.OpenWithDefaultMacroSet(s.dm().GetPersonalDocumentMacroDatabasePath());
    for (int k = db.CurrentMacroClass().MacroListCount(); k < count; ++k)
        db.CreateNewMacro(QStringLiteral("Macro%1").arg(k + 1));
    for (int k = 0; k < count; ++k)
        kvtest::setMacroActions(db, k, {kvtest::keyAction('A' + k, true), kvtest::keyAction('A' + k, false)});
    db.SaveMacroSetDB();
}

// MacroSet.MSDB with `macros` macros, the mouse on kOpenedFor with the monitor reading it, the window
// open on it; `assign` runs in the window, then everything is uploaded.
bool openOnTheMouse(Scene& s, int macros, const std::function<void(TKVCFGMAIN&)>& assign = {}) {
    writeMacros(s, macros);
    if (!s.plugMouse(kOpenedFor) || !s.startMonitor())
        return false;
    TKVCFGMAIN& w = s.open();
    if (!s.settled())
        return false;
    if (assign)
        assign(w);
    return s.uploadEverything() && waitLong([&] { return s.profileID() == kOpenedFor; }) &&
           s.pressedProfile() == kOpenedFor;
}

// What happened while the manager was open.
struct InManager {
    bool opened = false;
    bool switched = false; // the window showed kSwitchedTo before OK
};

// The manager opened from kButton: `macro` clicked in its list, the mouse switched to kSwitchedTo (the
// monitor tells the window), then OK. The message dialogs shown meanwhile go to the scene's list.
InManager chooseWhileTheMouseSwitches(Scene& s, const QString& macro) {
    InManager seen;
    DialogResponderScope answer([&](QDialog& dialog) {
        auto* m = qobject_cast<TFrmMacro*>(&dialog);
        if (m == nullptr) {
            auto* one = qobject_cast<TFrmDialog*>(&dialog);
            s.dialogs.push_back({one ? one->LabelText->text() : QString(), true});
            return int(s.answer);
        }
        seen.opened = true;
        QListWidget* list = m->ListBoxMacroList;
        const int row = static_cast<int>(kvcfgtest::rowsOf(list).split(u'|').indexOf(macro));
        if (row < 0)
            return int(mrCancel);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        seen.switched = s.send("profile " + std::to_string(kSwitchedTo)) &&
                        waitLong([&] { return s.dm().FProfileIndex == kSwitchedTo; });
        click(m->BTNOK);
        return 0;
    });
    chooseFromMenu(s.window(), kButton, TButtonAssign::kCodeMacroManager);
    return seen;
}

bool sameButtons(const TMouseProfileInfo& a, const TMouseProfileInfo& b) {
    return std::memcmp(a.ConfigInfo.ButtonFuncInfo, b.ConfigInfo.ButtonFuncInfo,
                       sizeof a.ConfigInfo.ButtonFuncInfo) == 0;
}

// Button kButton of `profile` plays `macro` from `slot`.
QString playsMacro(const TMouseProfileInfo& profile, const QString& macro, int slot) {
    const TBUTTONFUNCINFO& r = profile.ConfigInfo.ButtonFuncInfo[kButton];
    if (r.FunctionGroup != kFunctionGroupMacro || r.macroName() != macro ||
        r.MacroKeyInfo.macroName() != macro)
        return QStringLiteral("button %1 is not bound to %2 (group %3, %4)")
            .arg(kButton + 1)
            .arg(macro)
            .arg(r.FunctionGroup)
            .arg(r.macroName());
    if (r.MacroKeyInfo.nMacroIndex != slot)
        return QStringLiteral("button %1 plays slot %2, not %3")
            .arg(kButton + 1)
            .arg(r.MacroKeyInfo.nMacroIndex)
            .arg(slot);
    return {};
}

} // namespace

class TestMacroChoiceAcrossASwitch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Macro3 (on no button yet, so slot 2 of the mouse holds nothing of it) chosen for PROFILE2's
    // button while the mouse switched to PROFILE4; the settings then saved with APPLY, or with OK at
    // the close question and a new start.
    void theChoiceReachesTheProfileTheManagerWasOpenedFor() {
        for (const bool byApply : {true, false}) {
            qInfo() << (byApply ? "saved with APPLY" : "saved at the close question");
            Scene s;
            QVERIFY(openOnTheMouse(s, 3));
            TKVCFGMAIN& w = s.window();
            const auto shownBefore = s.copies(kSwitchedTo);
            const auto openedForBefore = s.copies(kOpenedFor);
            QCOMPARE(s.unannounced(), QString());

            const InManager seen = chooseWhileTheMouseSwitches(s, QStringLiteral("Macro3"));
            QVERIFY(seen.opened);
            QVERIFY(seen.switched);
            QVERIFY(s.dialogs.empty());

            // The window stays on the mouse's profile, whose buttons are as they were.
            QVERIFY2(waitLong([&] { return s.windowDiffers().isEmpty(); }), qPrintable(s.windowDiffers()));
            QCOMPARE(s.pressedProfile(), kSwitchedTo);
            QVERIFY(sameButtons(s.dm().FCurrentProfileInfo, *shownBefore[0]));
            QVERIFY(sameButtons(*s.stored(kSwitchedTo), *shownBefore[0]));
            QVERIFY(!w.AssignButtons[kButton]->text().contains(QStringLiteral("Macro3")));
            // The choice is an edit of PROFILE2 in memory, to be uploaded; its stored copies wait.
            QCOMPARE(playsMacro(*s.stored(kOpenedFor), QStringLiteral("Macro3"), 2), QString());
            QVERIFY(s.dm().IsProfileChanged(kOpenedFor));
            QVERIFY(!s.dm().IsProfileChanged(kSwitchedTo));
            QVERIFY(sameButtons(*s.copies(kOpenedFor)[0], *openedForBefore[0]));
            QCOMPARE(s.unannounced(), QString());

            if (byApply) {
                QVERIFY(s.apply());
            } else {
                s.answer = mrOk;
                QVERIFY(s.closeAsks());
                s.restart();
                QVERIFY(s.settled());
                QVERIFY((s.pendingUpload() & (1U << kOpenedFor)) != 0);
                QCOMPARE(s.unannounced(), QString());
                QVERIFY(s.apply());
            }
            for (const auto& copy : s.copies(kOpenedFor))
                QCOMPARE(playsMacro(*copy, QStringLiteral("Macro3"), 2), QString());
            for (const auto& copy : s.copies(kSwitchedTo))
                QVERIFY(sameButtons(*copy, *shownBefore[0]));
            QCOMPARE(s.disagreement(), QString());
            TdnMacroSetClass database;
            database.LoadMacrosetDB(s.dm().GetPersonalDocumentMacroDatabasePath());
            const int set = database.IndexOfMacroSet(TdnMacroSetClass::kDefaultMacroSetName);
            QVERIFY(set >= 0);
            const TMACROKEYINFO& macro3 =
                database.MacroSetList()[static_cast<std::size_t>(set)].MacroArrays[2];
            QCOMPARE(macro3.macroName(), QStringLiteral("Macro3"));
            const Scene::Bytes slot = kvcfgtest::macroSlotBytes(macro3);
            QCOMPARE(s.emu().memory(DeviceMacroSlotAddress(2), slot.size()), slot);
            QCOMPARE(s.pressedProfile(), kSwitchedTo);

            s.restart();
            QVERIFY(s.settled());
            QVERIFY2(waitLong([&] { return s.windowDiffers().isEmpty(); }), qPrintable(s.windowDiffers()));
            QCOMPARE(playsMacro(*s.stored(kOpenedFor), QStringLiteral("Macro3"), 2), QString());
            QCOMPARE(s.unannounced(), QString());
            QVERIFY(!s.closeAsks());
        }
    }

    // PROFILE2 already plays five macros: a sixth chosen for it while the mouse switched to PROFILE4
    // (which plays none) is refused and told, and neither profile changes.
    void aSixthMacroForTheProfileOpenedForIsRefused() {
        Scene s;
        QVERIFY(openOnTheMouse(s, 6, [](TKVCFGMAIN& w) {
            for (int k = 0; k < 5; ++k)
                chooseFromMenu(w, 5 + k, TButtonAssign::kCodeFirstMacro + k);
        }));
        const auto openedForBefore = s.copies(kOpenedFor);
        const auto shownBefore = s.copies(kSwitchedTo);

        const InManager seen = chooseWhileTheMouseSwitches(s, QStringLiteral("Macro6"));
        QVERIFY(seen.opened);
        QVERIFY(seen.switched);
        QCOMPARE(s.dialogs.size(), std::size_t{1});
        QCOMPARE(s.dialogs.front().text, translated(kTooManyText));
        QVERIFY(sameButtons(*s.stored(kOpenedFor), *openedForBefore[0]));
        QVERIFY(sameButtons(s.dm().FCurrentProfileInfo, *shownBefore[0]));
        QVERIFY(!s.dm().IsProfileChanged(kOpenedFor));
        QCOMPARE(s.unannounced(), QString());
        QVERIFY(s.apply());
        QCOMPARE(s.disagreement(), QString());
    }
};

QTEST_MAIN(TestMacroChoiceAcrossASwitch)
#include "test_macro_choice_across_a_switch.moc"
