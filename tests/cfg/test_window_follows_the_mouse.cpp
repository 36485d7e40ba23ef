// The configuration window, kvmon and kvmouse-emu together, as a user meets them: starts and restarts,
// profile switches and DPI levels chosen in the window or on the mouse, a mouse that goes away, a
// write it refuses, two mice, and closes answered CANCEL. After each step the window, both stored
// copies of the profiles and the mouse's memory are compared.
#include "MouseScene.h"

#include "cfg/ProfileActions.h"

#include <QApplication>
#include <QTimer>

using namespace kv;
using kvcfgtest::click;
using Scene = kvcfgtest::MouseScene;

namespace {

QString text(const char* original) {
    return kvcfgtest::translated(original);
}
const char* const kConnect = kvcfgtest::kConnectText;
const char* const kQuestion = kvcfgtest::kQuestionText;

bool waitFor(const std::function<bool()>& pred) {
    return kvcfgtest::waitLong(pred);
}

} // namespace

class TestWindowFollowsTheMouse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // The mouse was switched to PROFILE4 and its DPI button pressed while no window ran: the window
    // opens on PROFILE4 with the mouse's level, both copies hold it, and APPLY keeps it.
    void theWindowOpensOnTheMouseLevel() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        s.open();
        QVERIFY(s.uploadEverything());
        QCOMPARE(s.disagreement(), QString());
        QVERIFY(!s.closeAsks());

        QVERIFY(s.send("profile 3"));
        QVERIFY(s.send("dpi 2"));
        s.restart();
        QCOMPARE(s.dm().FProfileIndex, 3);
        QCOMPARE(s.pressedProfile(), 3);
        QCOMPARE(s.checkedLevel(), 2);
        QCOMPARE(s.storedLevel(3), 2);
        QVERIFY(s.dialogs.empty());
        QVERIFY(s.apply());
        QCOMPARE(s.checkedLevel(), 2);
        QCOMPARE(s.mouseLevel(3), 2);
        QCOMPARE(s.storedLevel(3), 2);
        QCOMPARE(s.disagreement(), QString());
    }

    // A level chosen while the mouse is away is told, kept, and the mouse takes it when it is back;
    // APPLY keeps it.
    void aLevelChosenWhileTheMouseIsAwayReachesItWhenItIsBack() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        QCOMPARE(s.checkedLevel(), s.mouseLevel(2));
        const int old = s.mouseLevel(2);
        const int chosen = old == 1 ? 3 : 1;

        QVERIFY(s.send("unplug"));
        click(w.DPIL[static_cast<std::size_t>(chosen)]);
        QCOMPARE(s.checkedLevel(), chosen);
        QVERIFY(waitFor([&] { return !s.dialogs.empty(); }));
        QCOMPARE(s.dialogs.back().text, text(kConnect));
        QCOMPARE(s.storedLevel(2), chosen);
        QVERIFY(s.dm().Backlog().NamesAnything());

        QVERIFY(s.send("plug"));
        QVERIFY(waitFor([&] { return s.mouseLevel(2) == chosen; }));
        QVERIFY(waitFor([&] { return !s.dm().Backlog().NamesAnything(); }));
        QCOMPARE(s.checkedLevel(), chosen);
        QVERIFY(s.apply());
        QCOMPARE(s.checkedLevel(), chosen);
        QCOMPARE(s.storedLevel(2), chosen);
        QCOMPARE(s.mouseLevel(2), chosen);
        QCOMPARE(s.disagreement(), QString());
        QCOMPARE(s.dialogs.size(), std::size_t(1));
    }

    // A switch the mouse has not taken (it is away) and a level chosen meanwhile tell the monitor
    // nothing: "ProfileID" stays with the mouse's profile until the mouse takes the switch.
    void theMonitorHearsOnlyOfAProfileTheMouseTook() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        QVERIFY(s.startMonitor());
        TKVCFGMAIN& w = s.open();
        QVERIFY(waitFor([&] { return s.profileID() == 2; }));
        w.SelectTab(1);

        QVERIFY(s.send("unplug"));
        click(w.BtnProfile1);
        QCOMPARE(s.pressedProfile(), 0);
        click(w.DPIL[3]);
        QVERIFY(waitFor([&] { return !s.dialogs.empty(); }));
        QCOMPARE(s.dialogs.front().text, text(kConnect));
        QTest::qWait(300); // the monitor would have written by now
        QCOMPARE(s.profileID(), 2);

        // Back: the mouse takes the switch and the level, then the monitor hears of it.
        QVERIFY(s.send("plug"));
        QVERIFY(waitFor([&] { return s.mouseProfile() == 0 && s.profileID() == 0; }));
        QCOMPARE(s.mouseLevel(0), 3);
        QCOMPARE(s.storedLevel(0), 3);
        QCOMPARE(s.pressedProfile(), 0);
    }

    // The level chosen on PROFILE1 stays PROFILE1's when PROFILE2 is clicked while the level is being
    // written.
    void aLevelStaysWithTheProfileItWasChosenOn() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        click(w.BtnProfile1);
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        const int chosen = s.checkedLevel() == 2 ? 1 : 2;
        const int secondBefore = s.storedLevel(1);
        QVERIFY(secondBefore != chosen);

        QTimer::singleShot(30, &w, [&] { click(w.BtnProfile2); });
        click(w.DPIL[static_cast<std::size_t>(chosen)]);
        QVERIFY(waitFor([&] { return s.pressedProfile() == 1 && s.mouseProfile() == 1; }));

        QCOMPARE(s.storedLevel(0), chosen);
        QCOMPARE(s.mouseLevel(0), chosen);
        QCOMPARE(s.storedLevel(1), secondBefore);
        QCOMPARE(s.stored(1)->ConfigInfo.CurrentCPIIndex, secondBefore);
        QCOMPARE(s.disagreement(), QString());
    }

    // A level switched off on the page moves the current level to the lowest enabled one: that is the
    // level APPLY sends, not the one the mouse was on.
    void aLevelMovedOnThePageIsTheOneApplySends() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        click(w.DPIL[3]);
        QVERIFY(waitFor([&] { return s.mouseLevel(2) == 3; }));
        click(w.BtnCPIn[1]); // DPI2 off: the page's level becomes DPI1
        QCOMPARE(s.checkedLevel(), 0);
        QVERIFY(s.apply());
        QCOMPARE(s.checkedLevel(), 0);
        QCOMPARE(s.mouseLevel(2), 0);
        QCOMPARE(s.storedLevel(2), 0);
        QCOMPARE(s.disagreement(), QString());
    }

    // A level chosen while the mouse is away, then the window closed with the settings saved before
    // the mouse is back: the next start keeps the chosen level (the mouse lacks it) and APPLY sends it.
    void aLevelChosenWhileAwayOutlivesAClose() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        const int chosen = s.mouseLevel(2) == 1 ? 3 : 1;
        QVERIFY(s.send("unplug"));
        click(w.DPIL[static_cast<std::size_t>(chosen)]);
        QVERIFY(waitFor([&] { return !s.dialogs.empty(); }));
        s.answer = mrOk;
        QVERIFY(s.closeAsks());
        QVERIFY(s.send("plug"));
        s.restart();
        QCOMPARE(s.checkedLevel(), chosen);
        QCOMPARE(s.storedLevel(2), chosen);
        QVERIFY(s.apply());
        QCOMPARE(s.mouseLevel(2), chosen);
        QCOMPARE(s.disagreement(), QString());
    }

    // The monitor ended (a crash) and the mouse switched meanwhile: the monitor, started again,
    // tells the window.
    void aMonitorStartedAgainBringsTheWindowToTheMouseProfile() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        QVERIFY(s.startMonitor());
        s.open();
        // The window's own look at the mouse shortly after its start has been (it would find the
        // switch below by itself).
        QVERIFY(waitFor([&] { return s.profileID() == 2 && s.arrivals > 0; }));
        s.monitor.kill();
        QVERIFY(s.send("profile 3"));
        QCOMPARE(s.pressedProfile(), 2);
        QVERIFY(s.startMonitor());
        QVERIFY(waitFor([&] { return s.pressedProfile() == 3 && s.profileID() == 3; }));
        QCOMPARE(s.dm().FProfileIndex, 3);
    }

    // A level that is switched off cannot be chosen.
    void aLevelThatIsOffCannotBeChosen() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        w.SelectTab(1);
        click(w.DPIL[0]);
        QVERIFY(waitFor([&] { return s.mouseLevel(2) == 0; }));
        click(w.BtnCPIn[2]); // DPI3 switched off
        QVERIFY(w.BtnCPIn[2]->IsPressed());
        QVERIFY(s.uploadEverything());
        QCOMPARE(s.checkedLevel(), 0);

        click(w.DPIL[2]);
        QCOMPARE(s.checkedLevel(), 0);
        QCOMPARE(s.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 0);
        QCOMPARE(s.mouseLevel(2), 0);
        QCOMPARE(s.storedLevel(2), 0);
        QCOMPARE(s.disagreement(), QString());
    }

    // A switch whose write fails with the mouse there is told as that; the window stays on the
    // mouse's profile, and a level the mouse reports then is that profile's.
    void aSwitchTheMouseRefusesLeavesTheWindowOnTheMouseProfile() {
        Scene s;
        QVERIFY(s.plugMouse(0));
        QVERIFY(s.startMonitor());
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        const int thirdBefore = s.storedLevel(2);

        QVERIFY(s.send("fail 1"));
        click(w.BtnProfile3);
        QVERIFY(waitFor([&] { return !s.dialogs.empty(); }));
        QCOMPARE(s.dialogs.back().text, text(TMouseLink::kWriteRefusedText));
        QCOMPARE(s.dm().FProfileIndex, 0);
        QCOMPARE(s.pressedProfile(), 0);
        QCOMPARE(s.mouseProfile(), 0);

        const int level = thirdBefore == 1 ? 3 : 1;
        QVERIFY(s.send("dpi " + std::to_string(level)));
        QVERIFY(waitFor([&] { return s.storedLevel(0) == level; }));
        QCOMPARE(s.checkedLevel(), level);
        QCOMPARE(s.storedLevel(2), thirdBefore);
        QCOMPARE(s.disagreement(), QString());
    }

    // A loaded profile that did not reach the mouse is still owed after a close answered CANCEL and a
    // restart: closing asks, and APPLY brings it into the mouse.
    void whatTheMouseLacksIsAskedAboutAfterARestart() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        // A profile file made from the third profile with another pointer speed.
        const QString file = s.fx.home().path() + QStringLiteral("/other.pfd");
        {
            auto profile = s.stored(2);
            profile->ConfigInfo.PointerSpeed = profile->ConfigInfo.PointerSpeed == 3 ? 7 : 3;
            QVERIFY(kvtest::writeFile(
                file, QByteArray(reinterpret_cast<const char*>(profile.get()), sizeof(TMouseProfileInfo))));
        }
        click(w.BtnProfile1);
        QVERIFY(s.apply());
        w.ProfileActions().SetOpenDialog([&](const QString&, const QString&) { return file; });
        click(w.BtnLoad);
        QVERIFY(s.dm().IsProfileChanged(0));

        s.answer = mrCancel;
        QVERIFY(s.closeAsks());
        s.restart();
        QVERIFY(s.closeAsks());
        s.restart();
        QCOMPARE(s.pressedProfile(), 0);
        QVERIFY(s.apply());
        QCOMPARE(s.disagreement(), QString());
        QVERIFY(!s.closeAsks());
    }

    // Two mice; the second goes away in the middle of an upload: the upload failed, closing asks,
    // and once it is back one APPLY gives both every profile.
    void aMouseThatGoesAwayDuringTheUploadFailsIt() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        QVERIFY(s.plugMouse(2, "second"));
        TKVCFGMAIN& w = s.open();
        s.answer = mrOk;
        click(w.BtnRestoreall); // every profile is to go to the mice
        QVERIFY(s.send("unplug after 12", 1));
        click(w.BtnApply);
        QVERIFY(!s.dialogs.empty());
        QCOMPARE(s.dialogs.back().text, text(kConnect));
        QVERIFY(s.dm().Backlog().NamesAnything());

        QVERIFY(s.send("plug", 1));
        s.answer = mrCancel;
        QVERIFY(s.closeAsks());
        s.restart();
        QVERIFY(s.apply());
        QCOMPARE(s.disagreement(0), QString());
        QCOMPARE(s.disagreement(1), QString());
    }

    // Closing during an upload waits for its end: the failure is shown while the window is still
    // open, then the settings question.
    void aCloseDuringAnUploadWaitsForItsEnd() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        s.answer = mrOk;
        click(w.BtnRestoreall);
        s.dialogs.clear();
        QVERIFY(s.send("unplug after 12"));
        s.answer = mrCancel;
        QTimer::singleShot(0, &w, [&] { click(w.BtnClose); });
        click(w.BtnApply);
        QVERIFY(waitFor([&] { return s.dialogs.size() >= 2; }));
        QCOMPARE(s.dialogs[0].text, text(kConnect));
        QVERIFY(s.dialogs[0].windowOpen);
        QCOMPARE(s.dialogs[1].text, text(kQuestion));
        QVERIFY(waitFor([&] { return !w.isVisible(); }));
    }
};

QTEST_MAIN(TestWindowFollowsTheMouse)
#include "test_window_follows_the_mouse.moc"
