// Every path that writes to the mouse, made to fail at each of its device calls in turn: the write
// refused there (`fail 1 after K`), that call and the next refused (`fail 2 after K`: a refused command
// and then its refused read-back), or the mouse gone from there on (`unplug after K`), then the edit
// given up (closed, the question answered CANCEL) or the program killed, and started again with the
// mouse back. Afterwards the mouse's memory holds what both stored copies and MacroSet.MSDB encode,
// except what "PendingUpload" names, and the window's profile and level and "ProfileID" (the real
// kvmon's) are the mouse's. The window runs in this process against kvmouse-emu.
#include "MouseScene.h"
#include "support/RecordBuilders.h"

#include "cfg/ButtonAssign.h"
#include "cfg/controls/ColorShape.h"
#include "cfg/controls/TrackBar.h"
#include "skin/PopupMenu.h"

#include <QApplication>

#include <string_view>

using namespace kv;
using kvcfgtest::click;
using Scene = kvcfgtest::MouseScene;

namespace {

// In the sanitizer build the table takes every second call of each path (the first and the last
// always): the whole table is slow there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCallStep = 2;
#else
constexpr int kCallStep = 1;
#endif

// The profile the mouse and the window are on when each case begins.
constexpr int kHome = 2;

struct Path {
    const char* name;
    // What the step needs first (stored and uploaded, or left as an edit not saved).
    std::function<void(Scene&, TKVCFGMAIN&)> prepare;
    // The step that writes to the mouse.
    std::function<void(Scene&, TKVCFGMAIN&)> write;
};

// Assign button b of the shown profile plays macro m of the current set.
void chooseMacro(TKVCFGMAIN& w, int b, int m) {
    click(w.AssignButtons[static_cast<std::size_t>(b)]);
    TdnMenuItemEx* item =
        w.DNMENUEX1->FindItemByID(static_cast<std::uint32_t>(TButtonAssign::kCodeFirstMacro + m));
    QVERIFY(item != nullptr);
    w.DNMENUEX1->CloseMenu();
    ExecuteItem(*item);
}

void newDpiValue(TKVCFGMAIN& w) {
    w.SelectTab(1);
    w.TrackCPIX[0]->SetValue(w.TrackCPIX[0]->Value() == 1200 ? 1250 : 1200);
}

const std::vector<Path>& paths() {
    static const std::vector<Path> table{
        {"APPLY",
         [](Scene&, TKVCFGMAIN& w) {
             newDpiValue(w);
             chooseMacro(w, 3, 1); // Macro2 on button 4 (a slot the mouse may not hold yet)
         },
         [](Scene&, TKVCFGMAIN& w) { click(w.BtnApply); }},
        {"a profile switch", [](Scene&, TKVCFGMAIN&) {}, [](Scene&, TKVCFGMAIN& w) { click(w.BtnProfile4); }},
        {"a level choice",
         [](Scene&, TKVCFGMAIN& w) {
             w.SelectTab(1);
             click(w.BtnCPIn[4]); // DPI5 off, not saved
         },
         [](Scene& s, TKVCFGMAIN& w) { click(w.DPIL[s.checkedLevel() == 1 ? 2 : 1]); }},
        {"RESTORE",
         [](Scene& s, TKVCFGMAIN& w) {
             newDpiValue(w);
             QVERIFY(s.apply());
         },
         [](Scene&, TKVCFGMAIN& w) { click(w.BtnRestor); }},
        {"RESET ALL",
         [](Scene& s, TKVCFGMAIN& w) {
             newDpiValue(w);
             QVERIFY(s.apply());
         },
         [](Scene&, TKVCFGMAIN& w) { click(w.BtnRestoreall); }},
        {"a colour preview", [](Scene&, TKVCFGMAIN& w) { w.SelectTab(2); },
         [](Scene& s, TKVCFGMAIN& w) {
             // A colour the profile does not have yet.
             const TLEDCONFIG& led = s.dm().FCurrentProfileInfo.ConfigInfo.LEDConfig;
             TColorShape* red = w.ColorSwatches[27];
             click(qRed(red->FillColor()) == led.R && qGreen(red->FillColor()) == led.G ? w.ColorSwatches[5]
                                                                                        : red);
         }},
    };
    return table;
}

// MacroSet.MSDB with Macro1 and Macro2 (before the window opens).
void writeMacro1(Scene& s) {
    TdnMacroSetClass db;
    db.OpenWithDefaultMacroSet(s.dm().GetPersonalDocumentMacroDatabasePath());
    kvtest::setMacroActions(db, 0, {kvtest::keyAction('A', true), kvtest::keyAction('A', false)});
    kvtest::setMacroActions(db, 1, {kvtest::keyAction('B', true), kvtest::keyAction('B', false)});
    db.SaveMacroSetDB();
}

// Assign button 3 of the shown profile plays Macro1: APPLY writes a slot too.
void macroOnAButton(TKVCFGMAIN& w) {
    chooseMacro(w, 2, 0);
}

} // namespace

class TestEveryWriteToTheMouse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // A kill can come at any call: at each call of each path, as the mouse answers it, what the stores
    // hold on disk and the mouse's memory agree but for what "PendingUpload" names on disk (marked
    // before, cleared after). The mouse runs in this process, so that each call is looked at the
    // moment it is answered, while the window waits for it.
    void atEveryCallTheRecordNamesWhatDiffers() {
        Scene s(false, Scene::Mice::InProcess);
        writeMacro1(s);
        QVERIFY(s.plugMouse(kHome));
        TKVCFGMAIN* w = &s.open();
        QVERIFY(s.settled());
        macroOnAButton(*w);
        auto& mouse = static_cast<kvcfgtest::InProcessMouse&>(s.emu());
        for (const Path& path : paths()) {
            if (s.pressedProfile() != kHome)
                click(w->ProfileButtons[kHome]);
            QVERIFY2(s.uploadEverything(), path.name);
            QCOMPARE(s.disagreement(), QString());
            s.answer = mrOk;
            path.prepare(s, *w);

            int calls = 0;
            QString first;
            mouse.observe([&](const sim::FirmwareModel& m, const sim::LogEntry&) {
                ++calls;
                if (!first.isEmpty())
                    return;
                std::optional<Scene::Bytes> preview;
                if (m.ledPreview())
                    preview = Scene::Bytes(m.ledPreview()->begin(), m.ledPreview()->end());
                const QString diff = s.unannouncedIn(
                    [&m](std::size_t address, std::size_t length) { return m.readMemory(address, length); },
                    preview);
                if (!diff.isEmpty())
                    first =
                        QStringLiteral("%1, call %2: %3").arg(QLatin1String(path.name)).arg(calls).arg(diff);
            });
            path.write(s, *w);
            mouse.observe({});
            QVERIFY2(calls > 0, path.name);
            QVERIFY2(first.isEmpty(), qPrintable(first));
            // And once the step is done.
            const QString after = s.unannounced();
            QVERIFY2(after.isEmpty(), qPrintable(QStringLiteral("%1, done: %2").arg(QLatin1String(path.name), after)));
        }
    }

    void everyCallOfEveryWriteFails() {
        Scene s(false);
        writeMacro1(s);
        QVERIFY(s.plugMouse(kHome));
        QVERIFY(s.startMonitor());
        TKVCFGMAIN* w = &s.open();
        QVERIFY(s.settled());
        macroOnAButton(*w);

        // How each call fails: refused, refused with the call after it, or the mouse gone from there on.
        enum class Failure { Refused, RefusedTwice, Unplugged };
        int cases = 0;
        for (const Path& path : paths()) {
            for (const Failure failure : {Failure::Refused, Failure::RefusedTwice, Failure::Unplugged}) {
                const bool unplug = failure == Failure::Unplugged;
                for (int call = 0;; call += kCallStep) {
                    // Each case begins with the mouse, the stores and the window agreeing.
                    if (s.pressedProfile() != kHome)
                        click(w->ProfileButtons[kHome]);
                    QVERIFY2(s.uploadEverything(), path.name);
                    QVERIFY(kvcfgtest::waitLong([&] { return s.windowDiffers().isEmpty(); }));
                    QCOMPARE(s.disagreement(), QString());

                    s.answer = mrOk;
                    path.prepare(s, *w);
                    const std::string command =
                        unplug ? (call == 0 ? std::string("unplug") : "unplug after " + std::to_string(call))
                               : std::string(failure == Failure::Refused ? "fail 1" : "fail 2") + " after " +
                                     std::to_string(call);
                    QVERIFY(s.send(command));
                    path.write(s, *w);
                    // Refused twice at the step's last call: the second failure finds no call.
                    const bool reached = failure == Failure::RefusedTwice ? s.pendingFailures() < 2
                                                                          : !s.failurePending();
                    if (reached && failure == Failure::RefusedTwice)
                        QVERIFY(s.send("fail 0"));
                    if (!reached) {
                        // The step made fewer calls: the failure is taken back, and the next path follows.
                        QVERIFY(s.send("fail 0"));
                        QVERIFY(s.send("unplug"));
                        QVERIFY(s.send("plug"));
                        QVERIFY(kvcfgtest::waitLong([&] { return s.emu().openHandles() > 0; }));
                        break;
                    }
                    ++cases;
                    const QString where = QStringLiteral("%1, %2 at call %3")
                                              .arg(QLatin1String(path.name),
                                                   unplug                           ? "unplugged"
                                                   : failure == Failure::Refused ? "refused"
                                                                                 : "refused twice")
                                              .arg(call);
                    if (unplug) {
                        QVERIFY(kvcfgtest::waitLong([&] { return s.send("plug"); }));
                        QVERIFY(kvcfgtest::waitLong([&] { return s.emu().openHandles() > 0; }));
                    }
                    // Once the step is done (and the mouse back), and again after the edit was given up
                    // or the program killed and it started again: the window and the monitor are on the
                    // mouse's profile and level, and the record names whatever else differs.
                    for (const char* when : {"after the step", "after a new start"}) {
                        if (when != std::string_view("after the step")) {
                            w = (call % 2 == 0) ? &s.closeGivingUpAndStartAgain() : &s.restart();
                            QVERIFY(s.settled());
                        }
                        const QString at = where + QStringLiteral(", %1: ").arg(QLatin1String(when));
                        const bool agrees = kvcfgtest::waitLong([&] { return s.windowDiffers().isEmpty(); });
                        QVERIFY2(agrees, qPrintable(at + s.windowDiffers()));
                        const QString unannounced = s.unannounced();
                        QVERIFY2(unannounced.isEmpty(), qPrintable(at + unannounced));
                    }
                    s.dialogs.clear();
                }
            }
        }
        qInfo() << cases << "cases";
        QVERIFY(cases > 0);
    }
};

QTEST_MAIN(TestEveryWriteToTheMouse)
#include "test_every_write_to_the_mouse.moc"
