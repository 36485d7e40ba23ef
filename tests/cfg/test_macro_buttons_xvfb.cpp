// Macro buttons as a user meets them: the configuration window on a private Xvfb (started and stopped
// here, by its pid), the mouse as kvmouse-emu and the monitor kvmon between them (both started and
// stopped here by their pids), the pointer and the keys driven through XTest, the real hook library.
// After each APPLY the mouse's memory is compared with what the buttons show: every macro button's
// entry names a slot that holds the macro its record and caption name, as MacroSet.MSDB has it
// (MacroButtonCheck.h).
#include "CfgTestSupport.h"
#include "MacroButtonCheck.h"
#include "MonitorProcess.h"

#include "cfg/ApplyUpload.h"
#include "cfg/ButtonAssign.h"
#include "cfg/MacroManagerDialog.h"
#include "cfg/MessageDialog.h"
#include "cfg/MouseLink.h"
#include "cfg/controls/BitmapStateButton.h"
#include "core/KeyTables.h"
#include "core/ProgramWindows.h"
#include "core/device/DeviceEncoders.h"
#include "core/hook/HookLibraryApi.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/FunctionTables.h"
#include "skin/PopupMenu.h"
#include "skin/PopupMenuDisplay.h"
#include "skin/PopupMenuList.h"
#include "skin/PopupMenuWindow.h"
#include "skin/TranslatingScene.h"
#include "skin/lang/TranslateEngine.h"
#include "support/EmuProcess.h"
#include "support/RecordBuilders.h"
#include "support/XvfbServer.h"

#include "tests/hook/XTestInjector.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

using namespace kv;
using kvcfgtest::CfgFixture;
using kvcfgtest::waitFor;
using Bytes = std::vector<std::uint8_t>;

namespace {

using kvtest::delayAction;
using kvtest::keyAction;
using kvtest::setMacroActions;

const kvtest::XvfbServer* g_server = nullptr;
kvtest::XTestInjector* g_x = nullptr;

// Where the main window is put: the assignment menu fits below the pointer on the test screen.
const QPoint kWindowAt(100, 40);
const char* const kScreen = "1280x1400x24";

// Evdev key codes.
constexpr int kKeyX = 45;
constexpr int kKeyY = 21;
constexpr int kKeyA = 30;
constexpr int kKeyB = 48;
constexpr int kKeyC = 46;
constexpr int kKeyLeftShift = 42;

// Assign button 4 (DPI +, in the front view) opens the menu; its own function is never changed.
constexpr int kMenuButton = 4;
constexpr int kMacroEntry = 10;  // "MACRO" of the top level
constexpr int kManagerEntry = 0; // "MACRO MANAGER" of its sub-level

void clickOn(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    g_x->click(at.x(), at.y());
}

QPoint entryCentre(const TdnMenuItemsEx& level, int index) {
    TdnMenuPopup* popup = level.Display() ? level.Display()->Popup() : nullptr;
    if (!popup || !popup->isVisible() || !popup->MenuBox().ItemByIndex(index))
        return {};
    return popup->mapToGlobal(
        popup->MenuBox().EntryRect(*popup->MenuBox().ItemByIndex(index)).center().toPoint());
}

// Opens the macro manager as a user does: a click on an assign button, the pointer onto "MACRO", a
// click on "MACRO MANAGER". The manager runs inside the last click (its dialogs are answered by the
// responder in place).
bool openMacroManager(TKVCFGMAIN& w) {
    clickOn(w.AssignButtons[kMenuButton]);
    if (!waitFor([&] { return w.DNMENUEX1->IsMenuOpen(); }, 10000))
        return false;
    TdnMenuItemsEx& top = w.DNMENUEX1->Items();
    QPoint at;
    if (!waitFor([&] { return !(at = entryCentre(top, kMacroEntry)).isNull(); }, 10000))
        return false;
    g_x->moveTo(at.x(), at.y());
    const TdnMenuItemsEx& macros = top[kMacroEntry].SubItems();
    if (!waitFor([&] { return !(at = entryCentre(macros, kManagerEntry)).isNull(); }, 10000))
        return false;
    g_x->moveTo(at.x(), at.y());
    QTest::qWait(100);
    g_x->clickButton(1);
    return true;
}

bool activate(QWidget& window) {
    window.activateWindow();
    return waitFor([&] { return window.isActiveWindow(); }, 10000);
}

// Clicks a button that ends the dialog and waits until it has.
int clickToClose(QDialog& dialog, QWidget* button) {
    clickOn(button);
    waitFor([&] { return dialog.result() != 0; }, 10000);
    return 0;
}

// A message dialog answered with a click on its OK; its text is noted.
int answerOk(TFrmDialog& question, QStringList& asked) {
    asked << UiScene::storedText(question.LabelText);
    return activate(question) ? clickToClose(question, question.BTNOK) : mrCancel;
}

// A responder that drives the macro manager with `drive` (active when it runs) and answers the
// message dialogs with a click on their OK, noting their texts in `asked`.
TDialogResponder managerResponder(QStringList& asked, const std::function<int(TFrmMacro&)>& drive) {
    return [&asked, drive](QDialog& dialog) {
        if (auto* question = qobject_cast<TFrmDialog*>(&dialog))
            return answerOk(*question, asked);
        auto* m = qobject_cast<TFrmMacro*>(&dialog);
        return m != nullptr && activate(*m) ? drive(*m) : mrCancel;
    };
}

// The row of a macro in the manager's list.
int macroRow(TFrmMacro& m, const QString& name) {
    const QStringList rows = kvcfgtest::rowsOf(m.ListBoxMacroList).split(u'|');
    return static_cast<int>(rows.indexOf(name));
}

void clickMacroRow(TFrmMacro& m, int row) {
    QListWidget* list = m.ListBoxMacroList;
    const QPoint at = list->viewport()->mapToGlobal(list->visualItemRect(list->item(row)).center());
    g_x->click(at.x(), at.y());
    waitFor([&] { return list->currentRow() == row; }, 5000);
}

// Once the recording shows `rows` rows (or a while later), a click on STOP; the rows then shown.
QString stopRecordingAt(TFrmMacro& m, int rows) {
    waitFor([&] { return m.ListBoxMacroKey->count() >= rows; }, 10000);
    clickOn(m.BtnMacroStop);
    waitFor([&] { return !m.IsRecording; }, 10000);
    return kvcfgtest::rowsOf(m.ListBoxMacroKey);
}

// A button record bound to macro `name` of set `set` (as a choice from the menu leaves it).
TBUTTONFUNCINFO macroButton(const TBUTTONFUNCINFO& old, const QString& set, const TMACROKEYINFO& macro,
                            int index) {
    TBUTTONFUNCINFO r = old;
    r.FunctionGroup = kv::kFunctionGroupMacro;
    r.FunctionIndex = TButtonAssign::kMacroFunctionRow;
    r.FunctionType = kFunctionTypeMacro;
    r.FunctionCode = TButtonAssign::kCodeFirstMacro + index;
    r.setMacroSetName(set);
    r.setMacroName(macro.macroName());
    r.MacroKeyInfo = macro;
    r.MacroKeyInfo.nMacroIndex = static_cast<std::uint16_t>(index);
    return r;
}

// The window, the emulated mouse and the monitor over one private HOME.
class Scene {
public:
    Scene() {
        // The key dialogs and the manager load the hook library from the program folder.
        const QString library = QString::fromLatin1(kHookLibraryFileName);
        QFile::copy(kvtest::programDir() + u'/' + library, fx.programDir() + u'/' + library);
        fx.createDataModule();
        dbPath = fx.dm().GetPersonalDocumentMacroDatabasePath();
    }
    ~Scene() {
        fx.destroyWindow();
        monitor.stop();
        emu.stop();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Starts the mouse (on the stored current profile) and the monitor (holding a reader on the mouse),
    // then shows the window.
    bool start() {
        if (!emu.start({}))
            return false;
        // The mouse is on the profile the stores name as current: the window opens on it.
        const std::string profile = "profile " + std::to_string(fx.createDataModule().currentIndex());
        if (emu.command(profile).find("ok") == std::string::npos)
            return false;
        // The monitor's window is found once its start is done; the handle it opens after that is its
        // reader's: what the mouse reports from now on reaches it.
        if (!monitor.start(fx.home().path()) || !waitFor([] { return FindMonitorWindow() != 0; }, 30000) ||
            !waitFor([&] { return emu.openHandles() > 0; }, 30000))
            return false;
        TKVCFGMAIN& w = fx.createWindow();
        w.MouseLink().SetSleeper([this](std::chrono::milliseconds ms) {
            ++pauses;
            std::this_thread::sleep_for(ms);
        });
        w.move(kWindowAt);
        w.show();
        return QTest::qWaitForWindowExposed(&w) && activate(w);
    }

    TKVCFGMAIN& window() { return fx.window(); }
    TDM& dm() { return fx.dm(); }

    // The mouse switches to profile p by itself (its profile button): the monitor tells the window.
    bool mouseSwitchesTo(int p) {
        return emu.command("profile " + std::to_string(p)).find("ok") != std::string::npos &&
               waitFor([&] { return dm().FProfileIndex == p; }, 20000);
    }

    // APPLY clicked; true once its upload (it pauses between the blocks it writes) has ended and the
    // mouse lacks nothing of what is stored.
    bool apply() {
        TKVCFGMAIN& w = window();
        const int before = pauses;
        clickOn(w.BtnApply);
        return waitFor([&] { return pauses > before && !w.ApplyUpload().Uploading(); }, 60000) &&
               !dm().Backlog().NamesAnything();
    }

    // MacroSet.MSDB as it is on disk.
    std::unique_ptr<TdnMacroSetClass> storedDatabase() const {
        auto db = std::make_unique<TdnMacroSetClass>();
        db->LoadMacrosetDB(dbPath);
        return db;
    }

    // Every macro button of the profiles, as kvcfgtest::macroButtonDisagreement compares them with the
    // mouse's memory; the first disagreement, empty when all agree.
    QString disagreement(int& checked, const QList<int>& profiles = {0, 1, 2, 3, 4}) {
        return kvcfgtest::macroButtonDisagreement(
            [this](std::size_t address, std::size_t length) { return emu.memory(address, length); }, window(),
            &checked, profiles);
    }

    CfgFixture fx{kvcfgtest::CfgOptions{.createWindow = false}};
    kvtest::EmuProcess emu;
    kvcfgtest::MonitorProcess monitor;
    QString dbPath;
    int pauses = 0; // of the window's uploads
};

// The default set holds Macro1 (A), Macro2 (B, a delay) and Macro3 (C); in every profile assign button
// 6 plays Macro2 and button 7 Macro3.
void prepareThreeMacros(Scene& s) {
    TdnMacroSetClass db;
    db.OpenWithDefaultMacroSet(s.dbPath);
    db.CreateNewMacro(QStringLiteral("Macro3"));
    setMacroActions(db, 0, {keyAction('A', true), keyAction('A', false)});
    setMacroActions(db, 1, {keyAction('B', true), delayAction(300), keyAction('B', false)});
    setMacroActions(db, 2, {keyAction('C', true), keyAction('C', false)});
    db.SaveMacroSetDB();
    const std::vector<TMACROKEYINFO>& macros = db.CurrentMacroClass().MacroKeyInfoList();
    auto profile = std::make_unique<TMouseProfileInfo>();
    for (int p = 0; p < kProfileCount; ++p) {
        s.dm().ReadProfileInfo(*profile, p);
        TBUTTONFUNCINFO* buttons = profile->ConfigInfo.ButtonFuncInfo;
        buttons[6] = macroButton(buttons[6], TdnMacroSetClass::kDefaultMacroSetName, macros[1], 1);
        buttons[7] = macroButton(buttons[7], TdnMacroSetClass::kDefaultMacroSetName, macros[2], 2);
        s.dm().SaveBackToProfileInfo(*profile, p);
        s.dm().SetProfileChanged(p, true);
    }
    s.dm().ReadCurrentProfileInfo();
}

} // namespace

class TestMacroButtonsXvfb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(g_server && g_server->running() && g_x);
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // The mouse switches profile while the manager is open; Macro1 is deleted there and the manager
    // closed with OK. The macro buttons of every profile follow (Macro2 and Macro3 moved up a slot),
    // the menu lists what is left, the macro the manager ended on goes to the button of the profile it
    // was opened for, and APPLY writes button tables and a macro area that agree.
    void aProfileSwitchOnTheMouseDuringTheManagerLeavesEveryButtonPlayingItsMacro() {
        Scene s;
        prepareThreeMacros(s);
        QVERIFY2(s.start(), s.emu.stderrText().c_str());
        TKVCFGMAIN& w = s.window();
        QVERIFY(s.apply());
        int checked = 0;
        QCOMPARE(s.disagreement(checked), QString());
        QCOMPARE(checked, 2 * kProfileCount);

        const int openedFor = s.dm().FProfileIndex;
        const int target = openedFor == 3 ? 1 : 3;
        struct {
            bool switched = false, deleted = false;
            QString selected; // when OK was clicked
            QStringList asked;
        } seen;
        DialogResponderScope answer(managerResponder(seen.asked, [&](TFrmMacro& m) {
            seen.switched = s.mouseSwitchesTo(target);
            activate(m);
            const int row = macroRow(m, QStringLiteral("Macro1"));
            if (row < 0)
                return mrCancel;
            clickMacroRow(m, row);
            clickOn(m.BSBTNDELETEMACRO);
            seen.deleted = waitFor([&] { return macroRow(m, QStringLiteral("Macro1")) < 0; }, 10000);
            seen.selected =
                kvcfgtest::rowsOf(m.ListBoxMacroList).split(u'|').value(m.ListBoxMacroList->currentRow());
            return clickToClose(m, m.BTNOK);
        }));
        QVERIFY(openMacroManager(w));
        QVERIFY(waitFor([&] { return !seen.asked.isEmpty() && FrmMacro == nullptr; }, 60000));
        QVERIFY(seen.switched);
        QVERIFY(seen.deleted);
        QCOMPARE(seen.asked, QStringList{QStringLiteral("ARE YOU SURE YOU WANT TO DELETE THIS MACRO?")});
        QCOMPARE(s.dm().FProfileIndex, target);

        // The window: the buttons name the slots their macros moved to; the menu lists two macros.
        const QString macro = TranslateText(QStringLiteral("MACRO"));
        QCOMPARE(w.AssignButtons[6]->text(), macro + QStringLiteral(" #1 <Macro2>"));
        QCOMPARE(w.AssignButtons[7]->text(), macro + QStringLiteral(" #2 <Macro3>"));
        const TdnMenuItemsEx& entries = w.DNMENUEX1->FindItemByID(TButtonAssign::kCodeMacro)->SubItems();
        QCOMPARE(entries.Count(), 3);
        QCOMPARE(entries.GetItem(1)->Caption(), macro + QStringLiteral(" #1 <Macro2>"));
        QCOMPARE(entries.GetItem(2)->Caption(), macro + QStringLiteral(" #2 <Macro3>"));

        // The mouse after APPLY.
        QVERIFY(s.apply());
        QCOMPARE(s.storedDatabase()->GetMacroListNamesByMacroSetName(TdnMacroSetClass::kDefaultMacroSetName),
                 (QStringList{QStringLiteral("Macro2"), QStringLiteral("Macro3")}));
        QCOMPARE(s.disagreement(checked), QString());
        QCOMPARE(checked, 2 * kProfileCount + 1);
        QString why;
        const auto opened = kvcfgtest::storedProfile(s.dm(), openedFor, why);
        QVERIFY2(opened != nullptr, qPrintable(why));
        QVERIFY(!seen.selected.isEmpty());
        QCOMPARE(int(opened->ConfigInfo.ButtonFuncInfo[kMenuButton].FunctionGroup), int(kFunctionGroupMacro));
        QCOMPARE(opened->ConfigInfo.ButtonFuncInfo[kMenuButton].macroName(), seen.selected);
    }

    // X and Y recorded into Macro2, then CANCEL and OK on "leave without saving": the manager's edits
    // are gone from the database and its file, the reopened manager shows Macro2 as it was, and the
    // next APPLY gives the mouse the old Macro2.
    void leavingWithoutSavingGivesTheEditsUp() {
        Scene s;
        prepareThreeMacros(s);
        QVERIFY2(s.start(), s.emu.stderrText().c_str());
        TKVCFGMAIN& w = s.window();
        const QByteArray fileBefore = kvtest::readFile(s.dbPath);

        struct {
            QString recorded, reopened;
            QStringList asked;
            int managers = 0;
        } seen;
        DialogResponderScope answer(managerResponder(seen.asked, [&](TFrmMacro& m) {
            ++seen.managers;
            const int row = macroRow(m, QStringLiteral("Macro2"));
            if (row < 0)
                return mrCancel;
            clickMacroRow(m, row);
            if (seen.managers == 2) {
                seen.reopened = kvcfgtest::rowsOf(m.ListBoxMacroKey);
                return clickToClose(m, m.BTNCANCEL);
            }
            clickOn(m.BtnMacroStart);
            if (!waitFor([&] { return m.IsRecording; }, 5000))
                return mrCancel;
            g_x->tap(kKeyX);
            g_x->tap(kKeyY);
            seen.recorded = stopRecordingAt(m, 4);
            return clickToClose(m, m.BTNCANCEL);
        }));
        QVERIFY(openMacroManager(w));
        QVERIFY(waitFor([&] { return seen.managers == 1 && FrmMacro == nullptr; }, 60000));
        QVERIFY2(seen.recorded.startsWith(QStringLiteral("KeyDown X|")), qPrintable(seen.recorded));
        QCOMPARE(seen.asked,
                 QStringList{QStringLiteral("DO YOU WANT TO LEAVE MACRO MANAGER WITHOUT SAVING?")});

        // The database and the file hold Macro2 as it was.
        TMACROKEYINFO macro2{};
        QVERIFY(w.FMacroSetClass->CurrentMacroClass().GetMacroKeyItem(1, macro2));
        QCOMPARE(macro2.macroListCount(), 3);
        QCOMPARE(int(macro2.MacroList[0].VALUE1), int('B'));
        QCOMPARE(kvtest::readFile(s.dbPath), fileBefore);
        QCOMPARE(w.AssignButtons[6]->text(),
                 TranslateText(QStringLiteral("MACRO")) + QStringLiteral(" #2 <Macro2>"));

        // Reopened, the manager shows it as it was.
        QVERIFY(openMacroManager(w));
        QVERIFY(waitFor([&] { return seen.managers == 2 && FrmMacro == nullptr; }, 60000));
        QCOMPARE(seen.reopened, QStringLiteral("KeyDown B|Delay 300|KeyUp B"));

        // APPLY: the mouse gets the old Macro2, and the file is written as it was.
        QVERIFY(s.apply());
        QCOMPARE(kvtest::readFile(s.dbPath), fileBefore);
        int checked = 0;
        QCOMPARE(s.disagreement(checked), QString());
        QCOMPARE(checked, 2 * kProfileCount);
        QCOMPARE(s.emu.memory(DeviceMacroSlotAddress(1), 3), (Bytes{0x84, 0x05, 0x00})); // B down
    }

    // Shift held when START is clicked and let go before any other key, then a, b and Shift+c, STOP,
    // OK and APPLY into Macro2 (button 6): the list, MacroSet.MSDB and the mouse's slot hold Shift's
    // press and release, then the keys and Shift's second press in the order typed: the mouse types
    // "abC", as the user did.
    void aModifierLetGoFirstIsRecordedAndTheMouseTypesWhatWasTyped() {
        Scene s;
        prepareThreeMacros(s);
        QVERIFY2(s.start(), s.emu.stderrText().c_str());
        TKVCFGMAIN& w = s.window();
        struct {
            QString live;
            QStringList asked;
            bool closed = false;
        } seen;
        DialogResponderScope answer(managerResponder(seen.asked, [&](TFrmMacro& m) {
            const int row = macroRow(m, QStringLiteral("Macro2"));
            if (row < 0)
                return mrCancel;
            clickMacroRow(m, row);
            if (m.BtnAutoDelay->IsPressed())
                clickOn(m.BtnAutoDelay); // keys only: the mouse's slot is known to the byte
            if (!waitFor([&] { return !m.BtnAutoDelay->IsPressed(); }, 5000))
                return mrCancel;
            g_x->press(kKeyLeftShift);
            clickOn(m.BtnMacroStart);
            const bool recording = waitFor([&] { return m.IsRecording; }, 10000);
            g_x->release(kKeyLeftShift);
            if (!recording)
                return mrCancel;
            g_x->tap(kKeyA);
            g_x->tap(kKeyB);
            g_x->press(kKeyLeftShift);
            g_x->tap(kKeyC);
            g_x->release(kKeyLeftShift);
            seen.live = stopRecordingAt(m, 10);
            return clickToClose(m, m.BTNOK);
        }));
        QVERIFY(openMacroManager(w));
        QVERIFY(waitFor([&] { return !seen.live.isEmpty() && FrmMacro == nullptr; }, 60000));
        QCOMPARE(seen.live,
                 QStringLiteral("KeyDown L SHIFT|KeyUp L SHIFT|KeyDown A|KeyUp A|KeyDown B|KeyUp B|"
                                "KeyDown L SHIFT|KeyDown C|KeyUp C|KeyUp L SHIFT"));
        QCOMPARE(seen.asked, QStringList());

        const std::vector<TMACROKEY> typed = {keyAction(VK_LSHIFT, true), keyAction(VK_LSHIFT, false),
                                              keyAction('A', true),       keyAction('A', false),
                                              keyAction('B', true),       keyAction('B', false),
                                              keyAction(VK_LSHIFT, true), keyAction('C', true),
                                              keyAction('C', false),      keyAction(VK_LSHIFT, false)};
        const auto file = s.storedDatabase();
        const int set = file->IndexOfMacroSet(TdnMacroSetClass::kDefaultMacroSetName);
        QVERIFY(set >= 0);
        TMACROKEYINFO macro2 = file->MacroSetList()[static_cast<std::size_t>(set)].MacroArrays[1];
        QCOMPARE(macro2.macroName(), QStringLiteral("Macro2"));
        QCOMPARE(macro2.macroListCount(), int(typed.size()));
        for (std::size_t k = 0; k < typed.size(); ++k) {
            const TMACROKEY& a = macro2.MacroList[k];
            QCOMPARE(QString::asprintf("%d %d %02x", a.nKeyType, a.nKeyState, a.VALUE1),
                     QString::asprintf("%d %d %02x", typed[k].nKeyType, typed[k].nKeyState, typed[k].VALUE1));
        }

        // The mouse after APPLY: Macro2's slot holds those events.
        std::copy(typed.begin(), typed.end(), macro2.MacroList);
        const Bytes expected = kvcfgtest::macroSlotBytes(macro2);
        clickOn(w.BtnApply);
        QVERIFY(waitFor([&] { return s.emu.memory(DeviceMacroSlotAddress(1), expected.size()) == expected; },
                        60000));
    }

    // Sets SetA, SetB and DefaultMacroSet: a button bound to SetB's "B1", another to the default set's
    // Macro2 (both at position 1 of their sets). APPLY gives B1 a slot of its own, the button names
    // it, and the mouse plays B1 there while the other button still plays Macro2.
    void aMacroOfAnotherSetPlaysWhatItsButtonShows() {
        Scene s;
        {
            TdnMacroSetClass db;
            db.OpenWithDefaultMacroSet(s.dbPath);
            setMacroActions(db, 1, {keyAction('M', true), keyAction('M', false)});
            db.CreateNewMacroSet(QStringLiteral("SetA"));
            db.CreateNewMacro(QStringLiteral("A1"));
            db.CreateNewMacroSet(QStringLiteral("SetB"));
            db.CreateNewMacro(QStringLiteral("B0"));
            db.CreateNewMacro(QStringLiteral("B1"));
            setMacroActions(db, 1, {keyAction('Z', true), delayAction(20), keyAction('Z', false)});
            const TMACROKEYINFO b1 = db.CurrentMacroClass().MacroKeyInfoList()[1];
            db.SwitchToMacroSet(TdnMacroSetClass::kDefaultMacroSetName);
            const TMACROKEYINFO macro2 = db.CurrentMacroClass().MacroKeyInfoList()[1];
            db.SaveMacroSetDB();
            // The working profile as an earlier re-link left it: both buttons name position 1.
            TBUTTONFUNCINFO* buttons = s.dm().FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo;
            buttons[6] = macroButton(buttons[6], QStringLiteral("SetB"), b1, 1);
            buttons[7] = macroButton(buttons[7], TdnMacroSetClass::kDefaultMacroSetName, macro2, 1);
            s.dm().SaveBackToCurrentProfileInfo();
        }
        QVERIFY2(s.start(), s.emu.stderrText().c_str());
        TKVCFGMAIN& w = s.window();
        QCOMPARE(w.FMacroSetClass->CurrentMacroSetName(), TdnMacroSetClass::kDefaultMacroSetName);

        QVERIFY(s.apply());
        const QString macro = TranslateText(QStringLiteral("MACRO"));
        QCOMPARE(w.AssignButtons[6]->text(), macro + QStringLiteral(" #3 <B1>"));
        QCOMPARE(w.AssignButtons[7]->text(), macro + QStringLiteral(" #2 <Macro2>"));
        int checked = 0;
        QCOMPARE(s.disagreement(checked, {s.dm().FProfileIndex}), QString());
        QCOMPARE(checked, 2);
        QCOMPARE(s.emu.memory(DeviceMacroSlotAddress(2), 3), (Bytes{0x84, 0x1D, 0x00})); // Z down
        QCOMPARE(s.emu.memory(DeviceMacroSlotAddress(1), 3), (Bytes{0x84, 0x10, 0x00})); // M down
        // The menu still lists the current set only, and the set stays current.
        QCOMPARE(w.DNMENUEX1->FindItemByID(TButtonAssign::kCodeMacro)->SubItems().Count(), 3);
        QCOMPARE(w.FMacroSetClass->CurrentMacroSetName(), TdnMacroSetClass::kDefaultMacroSetName);
    }
};

int main(int argc, char** argv) {
    return kvtest::runOnPrivateXvfb(kScreen, [&](const kvtest::XvfbServer& server) {
        g_server = &server;
        QApplication app(argc, argv);
        kvtest::XTestInjector x;
        if (x.open(server.display()))
            g_x = &x;
        TestMacroButtonsXvfb test;
        const int result = QTest::qExec(&test, argc, argv);
        g_x = nullptr;
        return result;
    });
}

#include "test_macro_buttons_xvfb.moc"
