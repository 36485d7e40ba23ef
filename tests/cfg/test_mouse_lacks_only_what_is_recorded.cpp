// The mouse never differs unannounced from what the programs show and store: where the window writes
// to the mouse outside a whole upload, or a write only half succeeds, whatever the mouse then holds
// that the stores do not is named in "PendingUpload" (closing asks, the next APPLY sends the stores),
// and the window, the monitor and the page follow what the mouse reports. Each case as a user meets it:
// the window in this process, kvmouse-emu with its injected failures and unplugs, the real kvmon where
// the monitor takes part; after each step the mouse's memory, both stored copies, MacroSet.MSDB and
// what the window shows are compared.
#include "MouseScene.h"
#include "support/RecordBuilders.h"

#include "cfg/ButtonAssign.h"
#include "cfg/controls/ColorShape.h"
#include "cfg/controls/TrackBar.h"
#include "core/ProgramMessages.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <sstream>

using namespace kv;
using kvcfgtest::chooseFromMenu;
using kvcfgtest::click;
using Scene = kvcfgtest::MouseScene;

namespace {

bool waitFor(const std::function<bool()>& pred) {
    return kvcfgtest::waitLong(pred);
}

// The number of the first device call of the mouse's log (feature calls only, counted as "fail ...
// after K" counts them) whose line holds `what`; -1 when there is none.
int firstCall(Scene& s, const std::string& what) {
    std::istringstream lines(s.emu().command("log"));
    std::string line;
    int call = 0;
    while (std::getline(lines, line)) {
        if (line.find(" set ") == std::string::npos && line.find(" get ") == std::string::npos)
            continue;
        if (line.find(what) != std::string::npos)
            return call;
        ++call;
    }
    return -1;
}

// PROFILE1 on the mouse and in the stores; MIDDLE BUTTON (button 3) plays Macro1; Macro2 is recorded
// but on no button; everything uploaded. Then MACRO #2 is chosen for button 2. False when a step
// failed (a mouse that did not start, an upload that did not reach it, a menu item not found).
bool macroOnANewButton(Scene& s) {
    {
        TdnMacroSetClass db;
        db.OpenWithDefaultMacroSet(s.dm().GetPersonalDocumentMacroDatabasePath());
        kvtest::setMacroActions(db, 0, {kvtest::keyAction('A', true), kvtest::keyAction('A', false)});
        kvtest::setMacroActions(db, 1, {kvtest::keyAction('B', true), kvtest::keyAction('B', false)});
        db.SaveMacroSetDB();
    }
    if (!s.plugMouse(0))
        return false;
    TKVCFGMAIN& w = s.open();
    chooseFromMenu(w, 2, TButtonAssign::kCodeFirstMacro);
    if (QTest::currentTestFailed() || !s.uploadEverything())
        return false;
    chooseFromMenu(w, 1, TButtonAssign::kCodeFirstMacro + 1);
    return !QTest::currentTestFailed();
}

} // namespace

class TestMouseLacksOnlyWhatIsRecorded : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // APPLY fails at the write of the slot that the newly chosen macro goes to, after the profile's
    // blocks (naming that slot) reached the mouse: the macro area stays owed, across a close answered
    // CANCEL and a new start, and the next APPLY brings the slot into the mouse.
    void aFailedSlotWriteLeavesTheMacroAreaOwed() {
        int slotWrite = -1;
        {
            Scene calibration(false);
            QVERIFY(macroOnANewButton(calibration));
            QCOMPARE(calibration.unannounced(), QString());
            QVERIFY(calibration.send("log clear"));
            QVERIFY(calibration.apply());
            // Macro2's slot (the second): the first slot, which the mouse already holds, comes before it.
            char address[32];
            std::snprintf(address, sizeof address, "write addr=0x%04X", kv::DeviceMacroSlotAddress(1));
            slotWrite = firstCall(calibration, address);
        }
        QVERIFY(slotWrite > 0);

        Scene s(false);
        QVERIFY(macroOnANewButton(s));
        QVERIFY(s.send("fail 1 after " + std::to_string(slotWrite)));
        click(s.window().BtnApply);
        QVERIFY(!s.failurePending());
        QVERIFY(s.told(kvcfgtest::kConnectText));
        QVERIFY((s.pendingUpload() & TMouseBacklog::kMacroAreaBit) != 0);
        QCOMPARE(s.unannounced(), QString());

        s.closeGivingUpAndStartAgain();
        QVERIFY((s.pendingUpload() & TMouseBacklog::kMacroAreaBit) != 0);
        s.answer = mrCancel;
        QVERIFY(s.closeAsks());
        s.restart();
        QVERIFY(s.apply());
        QCOMPARE(s.disagreement(), QString());
    }

    // A live write of what the stores do not hold (a level chosen with a level switched off and not
    // saved, RESTORE, RESET ALL, a colour shown on the mouse), then the edit given up: the profile
    // stays named, the next start shows the stores and asks, and APPLY sends the stores.
    void aLiveWriteOfUnsavedSettingsStaysRecordedWhenGivenUp() {
        struct Case {
            const char* name;
            int profile;                                      // the profile the mouse is left differing in
            std::function<void(Scene&, TKVCFGMAIN&)> prepare; // stored and uploaded
            std::function<void(Scene&, TKVCFGMAIN&)> step;
        };
        const auto nothing = [](Scene&, TKVCFGMAIN&) {};
        const auto dpiValueApplied = [](Scene& s, TKVCFGMAIN& w) {
            w.SelectTab(1);
            w.TrackCPIX[0]->SetValue(w.TrackCPIX[0]->Value() == 1200 ? 1250 : 1200);
            QVERIFY(s.apply());
        };
        const std::vector<Case> cases{
            {"a level chosen with DPI5 switched off", 2, nothing,
             [](Scene&, TKVCFGMAIN& w) {
                 w.SelectTab(1);
                 click(w.BtnCPIn[4]); // DPI5 off, not saved
                 QVERIFY(w.BtnCPIn[4]->IsPressed());
                 click(w.DPIL[3]);
             }},
            {"RESTORE after a DPI value was applied", 2, dpiValueApplied,
             [](Scene&, TKVCFGMAIN& w) { click(w.BtnRestor); }},
            {"RESET ALL after a DPI value was applied", 2, dpiValueApplied,
             [](Scene&, TKVCFGMAIN& w) { click(w.BtnRestoreall); }},
            {"a colour chosen", 2, nothing,
             [](Scene&, TKVCFGMAIN& w) {
                 w.SelectTab(2);
                 click(w.ColorSwatches[27]);
             }},
        };
        for (const Case& c : cases) {
            qInfo() << c.name;
            Scene s(false);
            QVERIFY(s.plugMouse(2));
            TKVCFGMAIN& w = s.open();
            QVERIFY(s.uploadEverything());
            c.prepare(s, w);
            const auto before = s.copies(c.profile);
            c.step(s, w);
            QCOMPARE(s.unannounced(), QString());
            QVERIFY((s.pendingUpload() & (1U << c.profile)) != 0);

            // Given up: the stores stay as they were, the mouse keeps what it got, the record names it.
            TKVCFGMAIN& again = s.closeGivingUpAndStartAgain();
            QVERIFY(s.settled());
            const auto after = s.copies(c.profile);
            QCOMPARE(std::memcmp(&after[0]->ConfigInfo.CPIState, &before[0]->ConfigInfo.CPIState,
                                 sizeof(TMOUSECONFIGINFO::CPIState)),
                     0);
            QCOMPARE(again.BtnCPIn[4]->IsPressed(), false); // the page shows the stores: DPI5 on
            QVERIFY((s.pendingUpload() & (1U << c.profile)) != 0);
            QCOMPARE(s.unannounced(), QString());
            s.answer = mrCancel;
            QVERIFY(s.closeAsks());

            s.restart();
            QVERIFY(s.settled());
            QVERIFY(s.apply());
            QCOMPARE(s.disagreement(), QString());
            QVERIFY(!s.closeAsks());
        }
    }

    // The mouse refuses a level choice: the page returns to the mouse's level, the user is told, and a
    // click on the same level again is a new choice the mouse takes.
    void aRefusedLevelChoiceCanBeTriedAgain() {
        Scene s(false);
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        const int old = s.mouseLevel(2);
        const int chosen = old == 3 ? 1 : 3;
        QCOMPARE(s.checkedLevel(), old);

        QVERIFY(s.send("fail 1"));
        click(w.DPIL[static_cast<std::size_t>(chosen)]);
        QVERIFY(waitFor([&] { return s.told(TMouseLink::kWriteRefusedText); }));
        QCOMPARE(s.checkedLevel(), old);
        QCOMPARE(s.storedLevel(2), old);
        QCOMPARE(s.mouseLevel(2), old);
        QCOMPARE(s.unannounced(), QString());

        s.dialogs.clear();
        click(w.DPIL[static_cast<std::size_t>(chosen)]);
        QCOMPARE(s.mouseLevel(2), chosen);
        QCOMPARE(s.checkedLevel(), chosen);
        QCOMPARE(s.storedLevel(2), chosen);
        QVERIFY(s.dialogs.empty());
        QCOMPARE(s.pendingUpload(), 0U);
        QCOMPARE(s.disagreement(), QString());
    }

    // A switch whose profile byte reached the mouse but whose command the mouse refused: the mouse is
    // on the new profile, so are the window and the monitor, and nobody is told of a refusal.
    void aSwitchTheMouseHalfTookIsTaken() {
        Scene s(false);
        QVERIFY(s.startAgreeing(1));
        TKVCFGMAIN& w = s.window();
        QVERIFY(waitFor([&] { return s.profileID() == 1; }));

        QVERIFY(s.send("fail 1 after 1"));
        click(w.BtnProfile4);
        QVERIFY(!s.failurePending());
        QCOMPARE(s.mouseProfile(), 3);
        QCOMPARE(s.pressedProfile(), 3);
        QVERIFY(waitFor([&] { return s.profileID() == 3; }));
        QVERIFY(!s.told(TMouseLink::kWriteRefusedText));
        QCOMPARE(s.windowDiffers(), QString());
    }

    // Every switch takes the mouse's level of the profile it goes to: a switch in the window to a
    // profile whose level the mouse changed while nothing ran, and a monitor started again after the
    // mouse's DPI button (and a switch) went unheard.
    void everySwitchTakesTheMouseLevel() {
        {
            qInfo() << "a switch in the window";
            Scene s(false);
            QVERIFY(s.plugMouse(0));
            TKVCFGMAIN& w = s.open();
            w.SelectTab(1);
            click(w.DPIL[4]);
            QVERIFY(s.uploadEverything());
            QVERIFY(!s.closeAsks());
            QVERIFY(s.send("dpi 0"));
            QVERIFY(s.send("profile 3"));
            TKVCFGMAIN& again = s.restart();
            QVERIFY(s.settled());
            QCOMPARE(s.pressedProfile(), 3);
            // The start already took the mouse's level of every profile.
            QCOMPARE(s.storedLevel(0), 0);
            QCOMPARE(s.unannounced(), QString());
            click(again.BtnProfile1);
            QCOMPARE(s.mouseProfile(), 0);
            QCOMPARE(s.checkedLevel(), 0);
            QCOMPARE(s.storedLevel(0), 0);
            QCOMPARE(s.unannounced(), QString());
        }
        for (const bool alsoSwitched : {false, true}) {
            qInfo() << (alsoSwitched ? "a switch and a DPI press without a monitor"
                                     : "a DPI press without a monitor");
            Scene s(false);
            QVERIFY(s.startAgreeing(0));
            TKVCFGMAIN& w = s.window();
            // PROFILE3 and PROFILE1 on DPI2.
            w.SelectTab(1);
            click(w.BtnProfile3);
            click(w.DPIL[1]);
            click(w.BtnProfile1);
            click(w.DPIL[1]);
            QVERIFY(waitFor([&] { return s.profileID() == 0; }));

            s.monitor.kill();
            if (alsoSwitched)
                QVERIFY(s.send("profile 2"));
            QVERIFY(s.send(alsoSwitched ? "dpi 0" : "dpi 4"));
            const int profile = alsoSwitched ? 2 : 0;
            const int level = alsoSwitched ? 0 : 4;
            QVERIFY(s.startMonitor());
            QVERIFY(waitFor([&] { return s.pressedProfile() == profile && s.checkedLevel() == level; }));
            QCOMPARE(s.storedLevel(profile), level);
            QVERIFY(waitFor([&] { return s.windowDiffers().isEmpty(); }));
            QCOMPARE(s.unannounced(), QString());
        }
    }

    // A level chosen while both mice were away is written to each as it comes back; the second's own
    // level does not replace it.
    void aLevelChosenWhileEveryMouseWasAwayReachesEach() {
        Scene s(false);
        QVERIFY(s.plugMouse(2));
        QVERIFY(s.plugMouse(2, "second"));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        const int chosen = s.checkedLevel() == 1 ? 3 : 1;
        QVERIFY(s.send("unplug", 0));
        QVERIFY(s.send("unplug", 1));
        click(w.DPIL[static_cast<std::size_t>(chosen)]);
        QVERIFY(waitFor([&] { return s.told(kvcfgtest::kConnectText); }));

        QVERIFY(s.send("plug", 0));
        QVERIFY(waitFor([&] { return s.mouseLevel(2, 0) == chosen; }));
        QVERIFY(s.send("plug", 1));
        QVERIFY(waitFor([&] { return s.mouseLevel(2, 1) == chosen; }));
        QCOMPARE(s.storedLevel(2), chosen);
        QCOMPARE(s.checkedLevel(), chosen);
        QCOMPARE(s.unannounced(0), QString());
        QCOMPARE(s.unannounced(1), QString());
    }

    // RESET ALL while the mouse is away: once it is back, APPLY keeps the reset's level.
    void aResetWhileAwayKeepsItsLevel() {
        Scene s(false);
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        click(w.DPIL[4]);
        QCOMPARE(s.mouseLevel(2), 4);

        QVERIFY(s.send("unplug"));
        click(w.BtnRestoreall);
        const int factory = s.checkedLevel();
        QVERIFY(factory != 4);
        QVERIFY(s.send("plug"));
        QVERIFY(waitFor([&] { return s.arrivals > 1 && !w.ApplyUpload().Uploading(); }));
        QVERIFY(s.apply());
        QCOMPARE(s.checkedLevel(), factory);
        QCOMPARE(s.storedLevel(2), factory);
        QCOMPARE(s.mouseLevel(2), factory);
        QCOMPARE(s.disagreement(), QString());
    }

    // The mouse's DPI button onto a level switched off on the page (not saved): the page keeps its
    // level and no save stores a level that is off, and the record names the profile while the mouse
    // is on another level than the stores. Saved at the close, the page's level is the user's: the next
    // start shows it and writes nothing (the mouse stays where it is, recorded), and APPLY brings the
    // mouse to it.
    void aMouseLevelSwitchedOffOnThePageIsNotStoredButRecorded() {
        Scene s(false);
        QVERIFY(s.startAgreeing(2));
        TKVCFGMAIN& w = s.window();
        w.SelectTab(1);
        click(w.DPIL[1]);
        QVERIFY(waitFor([&] { return s.profileID() == 2 && s.mouseLevel(2) == 1; }));
        click(w.BtnCPIn[4]); // DPI5 off, not saved: the page's level moves to the lowest, DPI1
        QCOMPARE(s.checkedLevel(), 0);
        QVERIFY(s.send("dpi 4"));
        QVERIFY(waitFor([&] { return (s.pendingUpload() & (1U << 2)) != 0; }));
        QCOMPARE(s.checkedLevel(), 0);
        QCOMPARE(s.storedLevel(2), 1);
        QCOMPARE(s.unannounced(), QString());

        s.answer = mrOk;
        QVERIFY(s.closeAsks());
        s.restart();
        QVERIFY(s.settled());
        QCOMPARE(s.storedLevel(2), 0);
        QCOMPARE(s.checkedLevel(), 0);
        QCOMPARE(s.mouseLevel(2), 4);
        QVERIFY((s.pendingUpload() & (1U << 2)) != 0);
        QCOMPARE(s.unannounced(), QString());
        QVERIFY(s.apply());
        QCOMPARE(s.mouseLevel(2), 0);
        QVERIFY(waitFor([&] { return s.windowDiffers().isEmpty(); }));
        QCOMPARE(s.disagreement(), QString());
    }

    // A switch the mouse took but whose level it did not tell (the read refused): the profile is
    // recorded as owed, and the next APPLY settles it.
    void aSwitchWhoseLevelTheMouseDoesNotTellIsRecorded() {
        Scene s(false);
        QVERIFY(s.plugMouse(0));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.settled());
        QVERIFY(s.uploadEverything());
        // PROFILE2's level changed on the mouse, unheard (no monitor runs).
        QVERIFY(s.send("profile 1"));
        QVERIFY(s.send("dpi 3"));
        QVERIFY(s.send("profile 0"));
        QVERIFY(s.send("fail 1 after 2")); // the profile byte, command 1, then the level's read
        click(w.BtnProfile2);
        QVERIFY(!s.failurePending());
        QCOMPARE(s.mouseProfile(), 1);
        QVERIFY((s.pendingUpload() & (1U << 1)) != 0);
        QCOMPARE(s.unannounced(), QString());
        s.answer = mrCancel;
        QVERIFY(s.closeAsks());
    }

    // The monitor started again while its first look at the mouse was refused: its next look tells the
    // window the mouse's profile and level.
    void aMonitorWhoseFirstLookFailedStillBringsTheWindowToTheMouse() {
        Scene s(false);
        QVERIFY(s.plugMouse(3));
        QVERIFY(s.startMonitor());
        s.open();
        QVERIFY(s.settled());
        QVERIFY(s.uploadEverything());
        QVERIFY(waitFor([&] { return s.profileID() == 3; }));
        s.monitor.kill();
        QVERIFY(s.send("profile 0"));
        QVERIFY(s.send("dpi 4"));
        QVERIFY(s.send("fail 1"));
        QVERIFY(s.startMonitor());
        QVERIFY(waitFor([&] { return s.windowDiffers().isEmpty(); }));
        QCOMPARE(s.pressedProfile(), 0);
        QCOMPARE(s.checkedLevel(), 4);
        QCOMPARE(s.unannounced(), QString());
    }

    // Two mice: a press of one's DPI button reaches the other; one that was away while APPLY ran is
    // recorded as lacking everything when it is back, and the next APPLY brings it to the stores.
    void twoMiceStayTogetherOrAreRecorded() {
        Scene s(false);
        QVERIFY(s.plugMouse(2));
        QVERIFY(s.plugMouse(2, "second"));
        QVERIFY(s.startMonitor());
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.settled());
        QVERIFY(s.uploadEverything());
        QVERIFY(waitFor([&] { return s.profileID() == 2; }));
        const int pressed = s.mouseLevel(2) == 2 ? 3 : 2;
        QVERIFY(s.send("dpi " + std::to_string(pressed), 0));
        QVERIFY(waitFor([&] { return s.mouseLevel(2, 1) == pressed && s.storedLevel(2) == pressed; }));
        QCOMPARE(s.unannounced(0), QString());
        QCOMPARE(s.unannounced(1), QString());

        QVERIFY(s.send("unplug", 1));
        w.SelectTab(1);
        w.TrackCPIX[0]->SetValue(w.TrackCPIX[0]->Value() == 1200 ? 1250 : 1200);
        QVERIFY(s.apply());
        QVERIFY(s.send("plug", 1));
        QVERIFY(waitFor([&] { return s.pendingUpload() == TMouseBacklog::kAllBits; }));
        QCOMPARE(s.unannounced(0), QString());
        QCOMPARE(s.unannounced(1), QString());
        QVERIFY(s.apply());
        QCOMPARE(s.disagreement(0), QString());
        QCOMPARE(s.disagreement(1), QString());
    }

    // Two mice, and one of them refuses a switch or a level choice that the other takes: the user is
    // told, whatever the mouse that answers holds; a mouse that is not where the window shows is
    // recorded under the profile shown, a DPI press on either is stored nowhere but recorded, and
    // APPLY brings both mice to the stores.
    void aWriteOneOfTwoMiceRefusedIsToldAndRecorded() {
        for (const bool aSwitch : {true, false}) {
            for (const std::size_t refusing : {std::size_t{0}, std::size_t{1}}) {
                qInfo() << (aSwitch ? "a switch" : "a level choice") << "refused by mouse" << refusing;
                Scene s(false);
                QVERIFY(s.plugMouse(0));
                QVERIFY(s.plugMouse(0, "second"));
                QVERIFY(s.startMonitor());
                TKVCFGMAIN& w = s.open();
                QVERIFY(s.settled());
                QVERIFY(s.uploadEverything());
                QVERIFY(waitFor([&] { return s.profileID() == 0; }));
                w.SelectTab(1);
                const int level = s.checkedLevel() == 3 ? 1 : 3;

                QVERIFY(s.send("fail 1", refusing));
                if (aSwitch)
                    click(w.BtnProfile4);
                else
                    click(w.DPIL[static_cast<std::size_t>(level)]);
                QVERIFY(!s.failurePending(refusing));
                QVERIFY(waitFor([&] { return s.told(TMouseLink::kWriteRefusedText); }));
                for (const std::size_t i : {std::size_t{0}, std::size_t{1}}) {
                    QCOMPARE(s.unannounced(i), QString());
                    if (!s.windowDiffers(i).isEmpty())
                        QVERIFY2(s.pendingUpload() & (1U << s.dm().FProfileIndex),
                                 qPrintable(s.windowDiffers(i) + QStringLiteral(", nothing recorded")));
                }
                // A DPI press on the mouse that refused. After a switch, nobody can tell which profile
                // it was made on: none takes it, and every profile is recorded. After a level choice
                // both mice are on the profile shown: it takes the level, and so does the other mouse.
                const int onIt = s.mouseProfile(refusing);
                const int pressed = s.mouseLevel(onIt, refusing) == 2 ? 4 : 2;
                QVERIFY(s.send("dpi " + std::to_string(pressed), refusing));
                if (aSwitch)
                    QVERIFY(waitFor([&] {
                        return (s.pendingUpload() & TMouseBacklog::kProfileBits) ==
                               TMouseBacklog::kProfileBits;
                    }));
                else
                    QVERIFY(waitFor([&] {
                        return s.storedLevel(onIt) == pressed && s.mouseLevel(onIt, 1 - refusing) == pressed;
                    }));
                for (const std::size_t i : {std::size_t{0}, std::size_t{1}})
                    QCOMPARE(s.unannounced(i), QString());

                QVERIFY(s.apply());
                for (const std::size_t i : {std::size_t{0}, std::size_t{1}}) {
                    QCOMPARE(s.disagreement(i), QString());
                    QVERIFY2(waitFor([&] { return s.windowDiffers(i).isEmpty(); }),
                             qPrintable(s.windowDiffers(i)));
                }
            }
        }
    }

    // A level chosen while the mouse was away, a close answered CANCEL, a new start with the mouse
    // back: the start writes the level the page shows.
    void aLevelWaitingAcrossAStartIsWritten() {
        Scene s(false);
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        const int chosen = s.checkedLevel() == 1 ? 3 : 1;
        QVERIFY(s.send("unplug"));
        click(w.DPIL[static_cast<std::size_t>(chosen)]);
        s.answer = mrCancel;
        QVERIFY(s.closeAsks());
        QVERIFY(s.send("plug"));
        s.restart();
        QCOMPARE(s.checkedLevel(), chosen);
        QVERIFY(waitFor([&] { return s.mouseLevel(2) == chosen; }));
        QCOMPARE(s.unannounced(), QString());
    }

    // A mouse that arrives while APPLY uploads: APPLY stays disabled until the upload ended, and the
    // arrival is followed afterwards.
    void anArrivalDuringAnUploadWaitsForItsEnd() {
        Scene s(true);
        QVERIFY(s.plugMouse(2));
        QVERIFY(s.plugMouse(2, "second"));
        QVERIFY(s.send("unplug", 1));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.settled());
        QVERIFY(s.uploadEverything());
        s.answer = mrOk;
        click(w.BtnRestoreall); // every profile is to go to the mice: a long upload
        const int before = s.arrivals;
        bool arrivedDuring = false;
        bool applyEnabledDuring = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (w.ApplyUpload().Uploading() && s.arrivals > before) {
                arrivedDuring = true;
                applyEnabledDuring = applyEnabledDuring || w.BtnApply->isEnabled();
            }
        });
        poll.start(5);
        QTimer::singleShot(0, [&] { s.send("plug", 1); });
        click(w.BtnApply);
        poll.stop();
        QVERIFY(arrivedDuring);
        QVERIFY(!applyEnabledDuring);
        QVERIFY(w.BtnApply->isEnabled());
        // It got none of that upload: everything is owed to it.
        QVERIFY(waitFor([&] { return s.pendingUpload() == TMouseBacklog::kAllBits; }));
        QCOMPARE(s.unannounced(1), QString());
        // The second mouse, plugged in during the upload, gets the settings with the next APPLY.
        QVERIFY(s.apply());
        QCOMPARE(s.disagreement(0), QString());
        QCOMPARE(s.disagreement(1), QString());
    }
};

QTEST_MAIN(TestMouseLacksOnlyWhatIsRecorded)
#include "test_mouse_lacks_only_what_is_recorded.moc"
