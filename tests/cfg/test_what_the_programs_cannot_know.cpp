// Where a program cannot know what the mouse holds, it records it instead of guessing the old state:
// a reset's factory level is the user's word over the mouse's older level, a refused command whose
// read-back is refused too is judged by what the mouse took, a new account's stores are owed to a
// used mouse, a macro bound while the mouse cannot be reached owes the macro area, and a start takes
// the mouse's level unless the user chose one while it was away. Each case as a user meets it: the
// window in this process, kvmouse-emu with its injected failures and unplugs, the real kvmon where the
// monitor takes part; after each step the mouse's memory, both stored copies, MacroSet.MSDB and what
// the window shows are compared.
#include "MouseScene.h"
#include "support/RecordBuilders.h"

#include "cfg/ButtonAssign.h"
#include "core/settings/FactoryDefaults.h"

#include <QApplication>
#include <QDir>

using namespace kv;
using kvcfgtest::chooseFromMenu;
using kvcfgtest::click;
using Scene = kvcfgtest::MouseScene;

namespace {

bool waitFor(const std::function<bool()>& pred) {
    return kvcfgtest::waitLong(pred);
}

bool marked(Scene& s, int p) {
    return (s.pendingUpload() & (1U << p)) != 0;
}

// Profile p as the factory makes it.
std::unique_ptr<TMouseProfileInfo> factory(int p) {
    auto profile = std::make_unique<TMouseProfileInfo>();
    RestoreGameProfileDefaults(*profile, p, 0.0);
    return profile;
}

Scene::Bytes factoryCPITable(int p) {
    TDeviceCPITable table{};
    BuildDeviceCPITable(*factory(p), table);
    return Scene::Bytes(table.begin(), table.end());
}

constexpr int kRightClick = 1;
constexpr int kMiddle = 2;

// This account's programs are not running (killed, nothing saved at the end) while another account,
// with stores of its own, uses the same mouse with `use`; then this account's stores are back and
// nothing of this account runs.
void anotherAccountUses(Scene& s, const std::function<void(TKVCFGMAIN&)>& use) {
    const QString config = s.fx.home().configHome() + QStringLiteral("/kvmouse");
    const QString documents = s.fx.home().documentsDir();
    s.fx.destroyWindow();
    s.fx.destroyDataModule();
    QVERIFY(QDir().rename(config, config + QStringLiteral(".mine")));
    QVERIFY(QDir().rename(documents, documents + QStringLiteral(".mine")));
    s.fx.createDataModule();
    TKVCFGMAIN& other = s.open();
    QVERIFY(s.settled());
    use(other);
    s.fx.destroyWindow();
    s.fx.destroyDataModule();
    QVERIFY(QDir(config).removeRecursively());
    QVERIFY(QDir(documents).removeRecursively());
    QVERIFY(QDir().rename(config + QStringLiteral(".mine"), config));
    QVERIFY(QDir().rename(documents + QStringLiteral(".mine"), documents));
}

} // namespace

class TestWhatTheProgramsCannotKnow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // RESET ALL with the mouse plugged in, from PROFILE1, after PROFILE3 and PROFILE1 were put on
    // other levels than the factory's: PROFILE3 (where RESET ALL goes) and every other profile get the
    // factory level, on the page, in the mouse and in the stores once saved, across a start and APPLY.
    void resetAllGivesTheFactoryLevelsWhateverTheMouseKept() {
        Scene s(false);
        QVERIFY(s.startAgreeing(2));
        TKVCFGMAIN& w = s.window();
        w.SelectTab(1);
        const int factory3 = factory(2)->ConfigInfo.CurrentCPIIndex;
        const int factory1 = factory(0)->ConfigInfo.CurrentCPIIndex;
        QVERIFY(factory3 != 3 && factory1 != 4);
        click(w.DPIL[3]); // PROFILE3 on DPI4
        QVERIFY(s.apply());
        QCOMPARE(s.mouseLevel(2), 3);
        click(w.BtnProfile1);
        click(w.DPIL[4]); // PROFILE1 on DPI5
        QCOMPARE(s.mouseLevel(0), 4);

        s.answer = mrOk;
        click(w.BtnRestoreall);
        QCOMPARE(s.pressedProfile(), 2);
        QCOMPARE(s.checkedLevel(), factory3);
        QCOMPARE(s.mouseProfile(), 2);
        QCOMPARE(s.emu().memory(DeviceCPITableAddress(2), kDeviceCPITableSize), factoryCPITable(2));
        QCOMPARE(s.unannounced(), QString());
        // A switch after the reset does not take the mouse's older level either.
        click(w.BtnProfile1);
        QCOMPARE(s.checkedLevel(), factory1);
        click(w.BtnProfile3);
        QCOMPARE(s.checkedLevel(), factory3);
        QCOMPARE(s.unannounced(), QString());

        // Saved at the close, then a new start and APPLY.
        QVERIFY(s.closeAsks());
        QCOMPARE(s.storedLevel(2), factory3);
        QCOMPARE(s.storedLevel(0), factory1);
        s.restart();
        QVERIFY(s.settled());
        QCOMPARE(s.checkedLevel(), factory3);
        QCOMPARE(s.unannounced(), QString());
        QVERIFY(s.apply());
        for (int p = 0; p < kProfileCount; ++p) {
            QCOMPARE(s.storedLevel(p), factory(p)->ConfigInfo.CurrentCPIIndex);
            QCOMPARE(s.emu().memory(DeviceCPITableAddress(p), kDeviceCPITableSize), factoryCPITable(p));
        }
        QCOMPARE(s.disagreement(), QString());
        QVERIFY(waitFor([&] { return s.windowDiffers().isEmpty(); }));
    }

    // A profile switch whose byte the mouse took, whose command it refused, and whose read-back it
    // refused too (once, or every time it is tried): the window, "ProfileID" and the monitor are on the
    // profile the mouse is on, a DPI press on the mouse is kept in that profile, and whatever the
    // programs could not check is recorded.
    void aSwitchWhoseReadBackIsRefusedFollowsTheByteTheMouseTook() {
        for (const int refused : {2, 4}) {
            qInfo() << refused << "calls refused after the profile byte";
            Scene s(false);
            QVERIFY(s.startAgreeing(1));
            TKVCFGMAIN& w = s.window();
            QVERIFY(waitFor([&] { return s.profileID() == 1; }));

            QVERIFY(s.send("fail " + std::to_string(refused) + " after 1"));
            click(w.BtnProfile4);
            QVERIFY(waitFor([&] { return !s.failurePending(); }));
            QCOMPARE(s.mouseProfile(), 3);
            QCOMPARE(s.pressedProfile(), 3);
            QVERIFY(waitFor([&] { return s.profileID() == 3; }));
            QVERIFY(!s.told(TMouseLink::kWriteRefusedText));
            QCOMPARE(s.unannounced(), QString());
            if (refused > 3)
                QVERIFY(marked(s, 3)); // not read back: recorded until APPLY

            // The mouse's DPI button: the level of PROFILE4, not of PROFILE2.
            const int level = s.storedLevel(3) == 2 ? 1 : 2;
            const int before2 = s.storedLevel(1);
            QVERIFY(s.send("dpi " + std::to_string(level)));
            QVERIFY(waitFor([&] { return s.storedLevel(3) == level; }));
            QCOMPARE(s.storedLevel(1), before2);
            QVERIFY(waitFor([&] { return s.windowDiffers().isEmpty(); }));
            QCOMPARE(s.unannounced(), QString());
            QVERIFY(s.apply());
            QCOMPARE(s.disagreement(), QString());
        }
    }

    // A level choice whose DPI table the mouse took, whose command it refused, and whose read-back it
    // refused too: the page and both stored copies keep the chosen level the mouse holds, nobody is
    // told the mouse did not take it, and the profile stays recorded (the step did not end well).
    void aLevelWhoseReadBackIsRefusedIsTheTableTheMouseTook() {
        for (const int refused : {2, 4}) {
            qInfo() << refused << "calls refused after the DPI table";
            Scene s(false);
            QVERIFY(s.startAgreeing(1));
            TKVCFGMAIN& w = s.window();
            w.SelectTab(1);
            click(w.DPIL[1]);
            QVERIFY(s.apply());
            QCOMPARE(s.mouseLevel(1), 1);

            QVERIFY(s.send("fail " + std::to_string(refused) + " after 1"));
            click(w.DPIL[3]);
            QVERIFY(waitFor([&] { return !s.failurePending(); }));
            QCOMPARE(s.mouseLevel(1), 3);
            QCOMPARE(s.checkedLevel(), 3);
            QCOMPARE(s.storedLevel(1), 3);
            QVERIFY(!s.told(TMouseLink::kWriteRefusedText));
            QVERIFY(marked(s, 1));
            QCOMPARE(s.unannounced(), QString());
            QVERIFY(waitFor([&] { return s.windowDiffers().isEmpty(); }));

            // Given up and started again: the start reads the mouse, which holds the profile as stored
            // (the level it took included), and nothing disagrees unannounced; APPLY settles the rest.
            s.closeGivingUpAndStartAgain();
            QVERIFY(s.settled());
            QCOMPARE(s.checkedLevel(), 3);
            QCOMPARE(s.unannounced(), QString());
            QVERIFY(s.apply());
            QCOMPARE(s.disagreement(), QString());
        }
    }

    // A second account on a mouse the first one set up: its stores are factory defaults, which the
    // mouse holds only where the first account left them so. The start reads the mouse: what differs
    // is owed from the start, closing asks, and the first APPLY brings it to the mouse, also when the
    // user did not touch that profile.
    void aNewAccountOwesItsDefaultsToAUsedMouse() {
        Scene s(false);
        QVERIFY(s.plugMouse(1));
        TKVCFGMAIN* w = &s.open();
        QVERIFY(s.settled());
        QVERIFY(s.uploadEverything());
        chooseFromMenu(*w, kRightClick, TButtonAssign::kCodeDisable); // PROFILE2: RIGHT CLICK disabled
        QVERIFY(s.apply());
        QCOMPARE(s.disagreement(), QString());

        // Account B: no stores of its own, the same mouse.
        s.fx.destroyDataModule();
        QVERIFY(QDir(s.fx.home().configHome() + QStringLiteral("/kvmouse")).removeRecursively());
        QVERIFY(QDir(s.fx.home().documentsDir()).removeRecursively());
        w = &s.restart();
        QVERIFY(s.settled());
        QCOMPARE(s.pressedProfile(), 1);
        for (int p = 0; p < kProfileCount; ++p)
            QVERIFY2(marked(s, p) == (p == 1), qPrintable(QStringLiteral("profile %1").arg(p + 1)));
        QCOMPARE(s.unannounced(), QString());
        s.answer = mrCancel;
        QVERIFY(s.closeAsks());

        // B changes PROFILE1 only and APPLYs: the mouse's PROFILE2 is B's too (RIGHT CLICK plays again).
        w = &s.restart();
        QVERIFY(s.settled());
        click(w->BtnProfile1);
        w->SelectTab(1);
        click(w->DPIL[4]);
        QVERIFY(s.apply());
        QCOMPARE(s.pendingUpload(), 0U);
        QCOMPARE(s.disagreement(), QString());
        QVERIFY(!s.closeAsks());
    }

    // Another account writes into the mouse while this account's programs are not running: the
    // window's start, or the monitor's when it starts alone, reads the mouse and records the profile
    // that differs from this account's stores (and only it); APPLY brings it back.
    void writesMadeByAnotherAccountAreFoundAtTheStart() {
        for (const bool monitorAlone : {false, true}) {
            qInfo() << (monitorAlone ? "the monitor starts alone" : "the window starts");
            Scene s(false);
            QVERIFY(s.plugMouse(1));
            s.open();
            QVERIFY(s.settled());
            QVERIFY(s.uploadEverything());
            click(s.window().BtnClose);

            anotherAccountUses(s, [&](TKVCFGMAIN& other) {
                QVERIFY(s.uploadEverything());
                chooseFromMenu(other, kRightClick, TButtonAssign::kCodeDisable); // PROFILE2
                QVERIFY(s.apply());
                QCOMPARE(s.disagreement(), QString());
            });
            if (QTest::currentTestFailed())
                return;

            if (monitorAlone) {
                s.fx.createDataModule();
                QVERIFY(s.startMonitor());
                QVERIFY(waitFor([&] { return marked(s, 1); }));
                s.fx.destroyDataModule();
                s.restart();
            } else {
                s.restart();
            }
            QVERIFY(s.settled());
            for (int p = 0; p < kProfileCount; ++p)
                QVERIFY2(marked(s, p) == (p == 1), qPrintable(QStringLiteral("profile %1").arg(p + 1)));
            QCOMPARE(s.unannounced(), QString());
            QVERIFY(s.apply());
            QCOMPARE(s.disagreement(), QString());
        }
    }

    // A macro the mouse never held in a slot, bound to a button while the upload cannot reach the
    // mouse (APPLY with the mouse unplugged, or OK at the close question): the record owes the macro
    // area, and the next APPLY with the mouse there writes the slot.
    void aMacroBoundWhileTheMouseIsAwayOwesTheMacroArea() {
        for (const bool atTheClose : {false, true}) {
            qInfo() << (atTheClose ? "saved at the close" : "APPLY with the mouse unplugged");
            Scene s(false);
            {
                TdnMacroSetClass db;
                db.OpenWithDefaultMacroSet(s.dm().GetPersonalDocumentMacroDatabasePath());
                kvtest::setMacroActions(db, 0, {kvtest::keyAction('A', true), kvtest::keyAction('A', false)});
                kvtest::setMacroActions(db, 1, {kvtest::keyAction('B', true), kvtest::keyAction('B', false)});
                db.SaveMacroSetDB();
            }
            QVERIFY(s.plugMouse(0));
            TKVCFGMAIN* w = &s.open();
            QVERIFY(s.settled());
            chooseFromMenu(*w, kMiddle, TButtonAssign::kCodeFirstMacro); // Macro1
            QVERIFY(s.uploadEverything());
            QCOMPARE(s.disagreement(), QString());

            chooseFromMenu(*w, kRightClick, TButtonAssign::kCodeFirstMacro + 1); // Macro2, in no slot yet
            if (atTheClose) {
                s.answer = mrOk;
                QVERIFY(s.closeAsks());
            } else {
                QVERIFY(s.send("unplug"));
                click(w->BtnApply);
                QVERIFY(s.told(kvcfgtest::kConnectText));
            }
            QVERIFY(marked(s, 0));
            QVERIFY((s.pendingUpload() & TMouseBacklog::kMacroAreaBit) != 0);
            QCOMPARE(s.unannounced(), QString());

            if (!atTheClose)
                QVERIFY(s.send("plug"));
            w = &s.restart();
            QVERIFY(s.settled());
            QVERIFY((s.pendingUpload() & TMouseBacklog::kMacroAreaBit) != 0);
            QVERIFY(s.apply());
            QCOMPARE(s.disagreement(), QString());
        }
    }

    // A DPI press on the mouse onto a level switched off on the page (not stored, recorded), the edit
    // given up: the next start takes the mouse's level, enabled in the stores, and writes nothing.
    void aStartTakesTheMouseLevelThatWasMerelyNotStored() {
        Scene s(false);
        QVERIFY(s.startAgreeing(3));
        TKVCFGMAIN& w = s.window();
        w.SelectTab(1);
        click(w.DPIL[1]);
        QVERIFY(waitFor([&] { return s.profileID() == 3 && s.mouseLevel(3) == 1; }));
        click(w.BtnCPIn[4]); // DPI5 off, not saved
        QVERIFY(s.send("dpi 4"));
        QVERIFY(waitFor([&] { return marked(s, 3); }));
        QCOMPARE(s.storedLevel(3), 1);

        QVERIFY(s.send("log clear"));
        s.closeGivingUpAndStartAgain();
        QVERIFY(s.settled());
        QCOMPARE(s.mouseLevel(3), 4);
        QCOMPARE(s.checkedLevel(), 4);
        QCOMPARE(s.storedLevel(3), 4);
        QVERIFY(s.emu().command("log").find("cmd=2 write") == std::string::npos);
        QCOMPARE(s.unannounced(), QString());
        QVERIFY(waitFor([&] { return s.windowDiffers().isEmpty(); }));
    }

    // RESET ALL whose switch to PROFILE3 the mouse refuses (the profile byte and the command both, or
    // the command and the read-back after a taken byte): PROFILE3 still gets its factory table, and
    // every stored level is the factory's once saved, across a start and APPLY.
    void resetAllGivesPROFILE3ItsFactoryLevelAlsoWhenItsSwitchIsRefused() {
        for (const char* failure : {"fail 2", "fail 2 after 1"}) {
            qInfo() << failure;
            Scene s(false);
            QVERIFY(s.startAgreeing(0));
            TKVCFGMAIN& w = s.window();
            w.SelectTab(1);
            click(w.BtnProfile3);
            const int factory3 = factory(2)->ConfigInfo.CurrentCPIIndex;
            click(w.DPIL[static_cast<std::size_t>(factory3 == 3 ? 1 : 3)]);
            QVERIFY(s.apply());
            click(w.BtnProfile1);
            QVERIFY(waitFor([&] { return s.mouseProfile() == 0 && s.profileID() == 0; }));

            s.answer = mrOk;
            QVERIFY(s.send(failure));
            click(w.BtnRestoreall);
            QVERIFY(!s.failurePending());
            QCOMPARE(s.emu().memory(DeviceCPITableAddress(2), kDeviceCPITableSize), factoryCPITable(2));
            QCOMPARE(s.unannounced(), QString());
            QVERIFY2(waitFor([&] { return s.windowDiffers().isEmpty(); }), qPrintable(s.windowDiffers()));

            QVERIFY(s.closeAsks());
            for (int p = 0; p < kProfileCount; ++p)
                QCOMPARE(s.storedLevel(p), factory(p)->ConfigInfo.CurrentCPIIndex);
            s.restart();
            QVERIFY(s.settled());
            QCOMPARE(s.unannounced(), QString());
            QVERIFY(s.apply());
            for (int p = 0; p < kProfileCount; ++p)
                QCOMPARE(s.emu().memory(DeviceCPITableAddress(p), kDeviceCPITableSize), factoryCPITable(p));
            QCOMPARE(s.disagreement(), QString());
        }
    }

    // Two mice away, RESET ALL (its switch to PROFILE3 waits): each mouse goes to PROFILE3 and the
    // factory level as it comes back; the second does not take the window back to its old profile.
    void aResetWhileBothMiceAreAwayReachesEachAsItComes() {
        Scene s(false);
        QVERIFY(s.plugMouse(0));
        QVERIFY(s.plugMouse(0, "second"));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.settled());
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        click(w.DPIL[4]);
        QVERIFY(s.send("unplug", 0));
        QVERIFY(s.send("unplug", 1));
        s.answer = mrOk;
        click(w.BtnRestoreall);
        QCOMPARE(s.pressedProfile(), 2);
        const int factory3 = factory(2)->ConfigInfo.CurrentCPIIndex;

        for (const std::size_t i : {std::size_t{0}, std::size_t{1}}) {
            QVERIFY(s.send("plug", i));
            QVERIFY(waitFor([&] { return s.mouseProfile(i) == 2 && s.mouseLevel(2, i) == factory3; }));
            QVERIFY(waitFor([&] { return !w.ApplyUpload().Uploading() && s.pressedProfile() == 2; }));
            QCOMPARE(s.checkedLevel(), factory3);
            QCOMPARE(s.unannounced(i), QString());
        }
        QVERIFY(s.apply());
        QCOMPARE(s.disagreement(0), QString());
        QCOMPARE(s.disagreement(1), QString());
    }
};

QTEST_MAIN(TestWhatTheProgramsCannotKnow)
#include "test_what_the_programs_cannot_know.moc"
