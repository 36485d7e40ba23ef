// Key recording and macro editing as a user does them: the real hook library in the program folder,
// the real dialogs on a private Xvfb (started and stopped here, by its pid) with the server's key
// auto-repeat on, keys held and typed and the mouse clicked through XTest. The program's connection
// to the server passes a go-between that delivers key releases apart from what follows them, as a
// busy machine does.
#include "CfgTestSupport.h"

#include "cfg/ComboKeyDialog.h"
#include "cfg/FireKeyDialog.h"
#include "cfg/KeyCaptureDialog.h"
#include "cfg/MacroManagerDialog.h"
#include "cfg/MessageDialog.h"
#include "cfg/NewMacroDialog.h"
#include "cfg/SingleKeyDialog.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/NumberBox.h"
#include "cfg/controls/RadioButton.h"
#include "core/KeyTables.h"
#include "core/hook/HookComponent.h"
#include "core/macro/MacroClasses.h"
#include "skin/TranslatingScene.h"
#include "support/RecordBuilders.h"
#include "support/XReleaseDelayProxy.h"
#include "support/XvfbServer.h"

#include "XTestInjector.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace kv;
using namespace std::chrono_literals;
using kvcfgtest::rowsOf;

namespace {

// Evdev key codes (the X key code is the evdev code + 8).
constexpr int kKeyEscape = 1;
constexpr int kKey5 = 6;
constexpr int kKey7 = 8;
constexpr int kKeyBackspace = 14;
constexpr int kKeyTab = 15;
constexpr int kKeyEnter = 28;
constexpr int kKeyLeftCtrl = 29;
constexpr int kKeyA = 30;
constexpr int kKeyLeftShift = 42;
constexpr int kKeyV = 47;
constexpr int kKeyB = 48;
constexpr int kKeyEnd = 107;
// Longer than the server waits before it repeats a held key.
constexpr auto kHold = 1500ms;

kvtest::XTestInjector* g_keys = nullptr;

void pause(std::chrono::milliseconds ms) {
    kvtest::waitFor([] { return false; }, ms);
}

void tap(int evdev) {
    g_keys->tap(evdev);
}

void hold(int evdev) {
    g_keys->press(evdev);
    pause(kHold);
    g_keys->release(evdev);
}

// Types the digits of `digits` on the main block.
void type(const QString& digits) {
    static const int keys[] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10}; // 0, 1 .. 9
    for (QChar c : digits)
        if (c.isDigit())
            tap(keys[c.digitValue()]);
}

void clickAt(QWidget* widget, QPoint at, bool twice = false) {
    const QPoint global = widget->mapToGlobal(at);
    g_keys->moveTo(global.x(), global.y());
    if (twice)
        g_keys->doubleClick();
    else
        g_keys->clickButton(1);
}

void click(QWidget* widget) {
    clickAt(widget, widget->rect().center());
}

bool activate(QWidget& window) {
    window.activateWindow();
    return kvcfgtest::waitFor([&] { return window.isActiveWindow(); }, 10000);
}

// The dialog as a Form once it is the active window; null for another dialog or when it is not.
template <class Form> Form* activeForm(QDialog& dialog) {
    auto* form = qobject_cast<Form*>(&dialog);
    return form != nullptr && activate(*form) ? form : nullptr;
}

// Puts a logger in front of the recorder event of a key dialog's hook: "A down" / "A up" for each
// press and release the single-key recorder reports, the text of each combination.
void logRecorderEvents(TdnHook& hook, QStringList& events) {
    if (const TOnRecordKeyboardSingleKey handler = hook.OnRecordKeyboardSingleKey)
        hook.OnRecordKeyboardSingleKey =
            [&events, handler](TdnHook* sender, std::int32_t key, std::uint32_t scan, std::int32_t state,
                               std::int32_t ext, const QString& text, bool& blocked) {
                events << text + (state != 0 ? QStringLiteral(" down") : QStringLiteral(" up"));
                handler(sender, key, scan, state, ext, text, blocked);
            };
    if (const TOnRecordKeyboardComboKey handler = hook.OnRecordKeyboardComboKey)
        hook.OnRecordKeyboardComboKey = [&events, handler](TdnHook* sender, std::int32_t k1, std::int32_t e1,
                                                           std::int32_t k2, std::int32_t e2,
                                                           std::int32_t modifier, const QString& text) {
            events << text;
            handler(sender, k1, e1, k2, e2, modifier, text);
        };
}

// Holds a key and lets every event of the hold arrive.
void holdAndSettle(int evdev, const std::function<bool()>& reported) {
    hold(evdev);
    kvcfgtest::waitFor(reported);
    pause(200ms); // any late repeat
}

// Clicks a button that ends the dialog, and waits until it has.
int clickToClose(QDialog& dialog, QWidget* button) {
    click(button);
    kvcfgtest::waitFor([&] { return dialog.result() != 0; });
    return 0;
}

// A program folder with the build's hook library, and a macro database with the default set.
struct RecordingEnv {
    kvcfgtest::CfgFixture fx{kvcfgtest::CfgOptions{.createWindow = false}};
    TdnMacroSetClass db;

    RecordingEnv() {
        const QString library = QString::fromLatin1(kHookLibraryFileName);
        QFile::copy(kvtest::programDir() + u'/' + library, fx.programDir() + u'/' + library);
        QDir().mkpath(fx.home().documentsDir());
        db.OpenWithDefaultMacroSet(fx.home().documentsDir() + QStringLiteral("/MacroSet.MSDB"));
    }
    // Gives the first macro the actions of `actions` (and makes it the current macro).
    void setActions(const std::vector<TMACROKEY>& actions) { kvtest::setMacroActions(db, 0, actions); }
};

using kvtest::delayAction;
using kvtest::keyAction;

// Double-clicks action row `row` of the manager: its delay edit opens.
QSpinBox* openDelayEdit(TFrmMacro& w, int row) {
    QListWidget* list = w.ListBoxMacroKey;
    clickAt(list->viewport(), list->visualItemRect(list->item(row)).center(), true);
    auto* edit = list->itemWidget(list->item(row))->findChild<QSpinBox*>(QStringLiteral("TextEditDelay"));
    if (edit == nullptr || !kvcfgtest::waitFor([&] { return edit->isVisible() && edit->hasFocus(); }, 10000))
        return nullptr;
    return edit;
}

// The manager, active, with the delay edit of its action row 1 open; null for another dialog or when
// the edit does not open.
TFrmMacro* editingDelay(QDialog& dialog, QSpinBox*& edit) {
    auto* w = activeForm<TFrmMacro>(dialog);
    edit = w != nullptr ? openDelayEdit(*w, 1) : nullptr;
    return edit != nullptr ? w : nullptr;
}

// A right-click on a number box while its dialog records opens the box's menu; Escape is meant to
// close it, and a click on `outside` then takes the focus from the box. What the user meets: whether
// the menu opened and closed, and whether the dialog held the keyboard again afterwards (no other
// client could grab it, as a window manager's shortcuts would). The menu runs a loop of its own until
// it closes, so it is driven from a timer inside that loop.
struct BoxMenuSeen {
    bool opened = false, closed = false, keyboardHeld = false;
    // What went wrong, empty when nothing did.
    QString fault() const {
        if (!opened)
            return QStringLiteral("no menu opened");
        if (!closed)
            return QStringLiteral("Escape did not close the menu");
        return keyboardHeld ? QString() : QStringLiteral("the dialog lost the keyboard to the menu");
    }
};
BoxMenuSeen escapeFromTheBoxsMenu(QWidget* box, QWidget* outside) {
    BoxMenuSeen seen;
    bool done = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        const QPointer<QWidget> menu = QApplication::activePopupWidget();
        if (menu == nullptr)
            return;
        driver.stop();
        seen.opened = true;
        tap(kKeyEscape);
        seen.closed = kvcfgtest::waitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000);
        if (!seen.closed && menu != nullptr)
            menu->close(); // the test goes on
        done = true;
    });
    driver.start();
    const QPoint at = box->mapToGlobal(box->rect().center());
    g_keys->moveTo(at.x(), at.y());
    g_keys->clickButton(3);
    if (!kvcfgtest::waitFor([&] { return done; }, 15000))
        return seen;
    pause(100ms); // any late key
    seen.keyboardHeld = !g_keys->keyboardFree();
    click(outside);
    kvcfgtest::waitFor([&] { return !box->hasFocus(); });
    return seen;
}

} // namespace

class TestKeyRecordingXvfb : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (g_keys == nullptr)
            QSKIP("no X server with XTest");
        QVERIFY2(g_keys->setAutoRepeat(true), "the server's key auto-repeat is off");
        const int delay = g_keys->repeatDelay();
        QVERIFY(delay > 0 && std::chrono::milliseconds(delay) < kHold);
    }

    // B held for 1.5 s while the manager records: one press, the hold, one release.
    void aHeldKeyIsRecordedAsOnePressTheHoldAndOneRelease() {
        RecordingEnv env;
        QString live;
        std::vector<TMACROKEY> stored;
        DialogResponderScope answer([&](QDialog& dialog) {
            auto* w = activeForm<TFrmMacro>(dialog);
            if (w == nullptr)
                return mrCancel;
            if (!w->BtnAutoDelay->IsPressed())
                click(w->BtnAutoDelay); // "RECORD DELAYS BETWEEN ACTION"
            kvcfgtest::waitFor([&] { return w->BtnAutoDelay->IsPressed(); });
            click(w->BtnMacroStart);
            if (!kvcfgtest::waitFor([&] { return w->IsRecording; }))
                return mrCancel;
            holdAndSettle(kKeyB, [&] { return w->ListBoxMacroKey->count() >= 3; });
            live = rowsOf(w->ListBoxMacroKey);
            click(w->BtnMacroStop);
            kvcfgtest::waitFor([&] { return !w->IsRecording; });
            if (const auto current = w->Controller().CurrentMacro())
                stored.assign(current->MacroList, current->MacroList + current->macroListCount());
            return mrCancel;
        });
        QString name = QStringLiteral("Macro1");
        bool needUpdate = false;
        QCOMPARE(ShowMacroManagerDialog(env.db, name, needUpdate), mrCancel);

        const QStringList rows = live.split(u'|');
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], QStringLiteral("KeyDown B"));
        QVERIFY2(rows[1].startsWith(QStringLiteral("Delay ")), qPrintable(live));
        QCOMPARE(rows[2], QStringLiteral("KeyUp B"));
        QCOMPARE(int(stored.size()), 3);
        QCOMPARE(int(stored[0].nKeyType), int(kMacroActionKey));
        QCOMPARE(int(stored[0].nKeyState), 1);
        QCOMPARE(int(stored[0].VALUE1), int('B'));
        QCOMPARE(int(stored[1].nKeyType), int(kMacroActionDelay));
        QVERIFY2(stored[1].delayMs() >= 1400 && stored[1].delayMs() <= 3000,
                 qPrintable(QString::number(stored[1].delayMs())));
        QCOMPARE(int(stored[2].nKeyState), 0);
        QCOMPARE(int(stored[2].VALUE1), int('B'));
    }

    // The key dialogs see one press and one release of a held key.
    void aHeldKeyIsOnePressInTheKeyDialogs_data() {
        QTest::addColumn<bool>("single");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("single key") << true << QStringList({"A down", "A up"});
        QTest::newRow("combination") << false << QStringList{QStringLiteral("A")};
    }
    void aHeldKeyIsOnePressInTheKeyDialogs() {
        QFETCH(bool, single);
        QFETCH(QStringList, reported);
        RecordingEnv env;
        QStringList events;
        QString shownKey;
        DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = activeForm<TKeyCaptureDialog>(dialog);
            if (form == nullptr)
                return mrCancel;
            auto* singleForm = qobject_cast<TFrmSingleKey*>(form);
            logRecorderEvents(singleForm != nullptr ? *singleForm->dnHook
                                                    : *qobject_cast<TFrmCombo*>(form)->dnHook,
                              events);
            holdAndSettle(kKeyA, [&] { return events.size() >= reported.size(); });
            shownKey = form->findChild<QLineEdit*>()->text();
            for (auto* button : form->findChildren<TBitmapStateButton*>())
                if (button->objectName().compare(QStringLiteral("BTNOK"), Qt::CaseInsensitive) == 0)
                    return clickToClose(*form, button);
            return mrCancel;
        });
        TSINGLEKEYINFO key{};
        TCOMBOKEYINFO combo{};
        QCOMPARE(single ? ShowSingleKeyDialog(key) : ShowComboDialog(combo), mrOk);
        QCOMPARE(events, reported);
        QCOMPARE(shownKey, QStringLiteral("A"));
        QCOMPARE(int(single ? key.nKeyValue1 : combo.nKeyValue1), int(VK_A));
    }

    // Ctrl held down before the combination dialog opens, then A: Ctrl+A.
    void aModifierHeldBeforeTheComboDialogOpensCounts() {
        RecordingEnv env;
        QString shown;
        g_keys->press(kKeyLeftCtrl);
        DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = activeForm<TFrmCombo>(dialog);
            if (form == nullptr)
                return mrCancel;
            tap(kKeyA);
            g_keys->release(kKeyLeftCtrl);
            kvcfgtest::waitFor([&] { return !form->TextCombo->text().isEmpty(); });
            shown = form->TextCombo->text();
            return clickToClose(*form, form->BTNOK);
        });
        TCOMBOKEYINFO info{};
        const int result = ShowComboDialog(info);
        g_keys->release(kKeyLeftCtrl);
        QCOMPARE(result, mrOk);
        QCOMPARE(shown, QStringLiteral("Ctrl+A"));
        QCOMPARE(int(info.nModifier), 2);
        QCOMPARE(int(info.nKeyValue1), int(VK_A));
    }

    // A button never assigned opens on "Keyboard Key:": the number boxes still take typed numbers, and a
    // click outside them records the key to fire again.
    void theFireDialogsBoxesTakeTypedNumbers() {
        RecordingEnv env;
        struct {
            bool keyChosen = false;
            QString keyWhileTyping = QStringLiteral("<none>");
            QString keyAfter;
        } seen;
        DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = activeForm<TFrmFire>(dialog);
            if (form == nullptr)
                return mrCancel;
            seen.keyChosen = form->RadioButton4->isChecked();
            const auto retype = [&](TNumberBox* box, const QString& digits) {
                click(box);
                kvcfgtest::waitFor([&] { return box->hasFocus(); });
                tap(kKeyEnd);
                for (int i = 0; i < 3; ++i)
                    tap(kKeyBackspace);
                type(digits);
            };
            retype(form->NumBoxFire, QStringLiteral("7"));
            retype(form->NumboxDelay, QStringLiteral("90"));
            kvcfgtest::waitFor([&] { return form->NumboxDelay->Value() == 90; });
            seen.keyWhileTyping = form->TextSingle->text();
            click(form->LabelTitle); // outside the boxes
            kvcfgtest::waitFor([&] { return !form->NumboxDelay->hasFocus(); });
            tap(kKeyB);
            kvcfgtest::waitFor([&] { return !form->TextSingle->text().isEmpty(); });
            seen.keyAfter = form->TextSingle->text();
            return clickToClose(*form, form->BTNOK);
        });
        TADVANCEDFIREKEYINFO info{};
        QCOMPARE(ShowFireDialog(info), mrOk);
        QVERIFY(seen.keyChosen);
        QCOMPARE(seen.keyWhileTyping, QString());
        QCOMPARE(seen.keyAfter, QStringLiteral("B"));
        QCOMPARE(int(info.nLoopCount), 7);
        QCOMPARE(int(info.DelyValue), 90);
        QCOMPARE(int(info.KeyCode), 0x05); // the keyboard usage of B
        QCOMPARE(int(info.KeyValue.nKeyValue1), int('B'));
    }

    // With "Keyboard Key:" chosen every key is recorded, Tab included, press and release, and the
    // keyboard never takes the focus into a number box: typed after a Tab, 5 and 7 are keys to fire,
    // and OK stores the count and delay the boxes showed.
    void tabIsAKeyToFireAndNeverMovesTheFocus() {
        RecordingEnv env;
        QStringList events;
        struct {
            bool boxFocused = false;
            QString focus;
        } seen;
        DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = activeForm<TFrmFire>(dialog);
            if (form == nullptr)
                return mrCancel;
            logRecorderEvents(*form->dnHook1, events);
            seen.focus = form->focusWidget() != nullptr ? form->focusWidget()->objectName() : QString();
            for (const int key : {kKeyTab, kKey5, kKeyTab, kKey7}) {
                const qsizetype before = events.size();
                tap(key);
                kvcfgtest::waitFor([&] { return events.size() >= before + 2; });
                pause(50ms);
                seen.boxFocused =
                    seen.boxFocused || form->NumBoxFire->hasFocus() || form->NumboxDelay->hasFocus();
            }
            return clickToClose(*form, form->BTNOK);
        });
        TADVANCEDFIREKEYINFO info{};
        info.nLoopCount = 3;
        info.DelyValue = 60;
        QCOMPARE(ShowFireDialog(info), mrOk);
        const QString tab = GetKeyDescriptionByVKCode(VK_TAB, 0);
        QCOMPARE(events, QStringList({tab + " down", tab + " up", "5 down", "5 up", tab + " down",
                                      tab + " up", "7 down", "7 up"}));
        QCOMPARE(seen.focus, QStringLiteral("TextSingle"));
        QVERIFY(!seen.boxFocused);
        QCOMPARE(int(info.nLoopCount), 3);
        QCOMPARE(int(info.DelyValue), 60);
        QCOMPARE(int(info.KeyValue.nKeyValue1), int('7'));
    }

    // A fire box emptied with Backspace takes back its value at OK (not the 1 that deleting "100"
    // passes); Escape, with a mouse button chosen, cancels the dialog.
    void anEmptiedFireBoxTakesBackItsValueAndEscapeCancels() {
        RecordingEnv env;
        QString shownAtOk;
        DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = activeForm<TFrmFire>(dialog);
            if (form == nullptr)
                return mrCancel;
            click(form->NumboxDelay);
            kvcfgtest::waitFor([&] { return form->NumboxDelay->hasFocus(); });
            tap(kKeyEnd);
            for (int i = 0; i < 3; ++i)
                tap(kKeyBackspace);
            kvcfgtest::waitFor([&] { return form->NumboxDelay->text().isEmpty(); });
            shownAtOk = form->NumboxDelay->text();
            return clickToClose(*form, form->BTNOK);
        });
        TADVANCEDFIREKEYINFO info{};
        info.KeyCode = TFrmFire::kFireLeft;
        info.nLoopCount = 4;
        info.DelyValue = 100;
        QCOMPARE(ShowFireDialog(info), mrOk);
        QCOMPARE(shownAtOk, QString());
        QCOMPARE(int(info.DelyValue), 100);
        QCOMPARE(int(info.nLoopCount), 4);

        bool closed = false;
        DialogResponderScope escape([&](QDialog& dialog) {
            auto* form = activeForm<TFrmFire>(dialog);
            if (form == nullptr)
                return mrOk;
            tap(kKeyEscape);
            closed = kvcfgtest::waitFor([&] { return form->result() != 0; }, 5000);
            return 0;
        });
        info.DelyValue = 77;
        QCOMPARE(ShowFireDialog(info), mrCancel);
        QVERIFY(closed);
    }

    // Shift held when START is clicked, then a and b: the macro begins with Shift's press and ends
    // with its release, as MacroSet.MSDB holds it after OK.
    void aModifierHeldAtStartBeginsTheMacro() {
        RecordingEnv env;
        QString live;
        DialogResponderScope answer([&](QDialog& dialog) {
            auto* w = activeForm<TFrmMacro>(dialog);
            if (w == nullptr)
                return mrCancel;
            g_keys->press(kKeyLeftShift);
            click(w->BtnMacroStart);
            if (!kvcfgtest::waitFor([&] { return w->IsRecording; })) {
                g_keys->release(kKeyLeftShift);
                return mrCancel;
            }
            tap(kKeyA);
            tap(kKeyB);
            g_keys->release(kKeyLeftShift);
            kvcfgtest::waitFor(
                [&] { return rowsOf(w->ListBoxMacroKey).endsWith(QStringLiteral("KeyUp L SHIFT")); });
            click(w->BtnMacroStop);
            kvcfgtest::waitFor([&] { return !w->IsRecording; });
            live = rowsOf(w->ListBoxMacroKey);
            return clickToClose(*w, w->BTNOK);
        });
        QString name = QStringLiteral("Macro1");
        bool needUpdate = false;
        const int result = ShowMacroManagerDialog(env.db, name, needUpdate);
        g_keys->release(kKeyLeftShift);
        QCOMPARE(result, mrOk);
        QVERIFY2(live.startsWith(QStringLiteral("KeyDown L SHIFT|")), qPrintable(live));

        TdnMacroSetClass stored;
        stored.LoadMacrosetDB(env.db.BaseMacrosetDBFile());
        const TdnMacroListOfMacroSet& set = stored.MacroSetList().at(0);
        const TMACROKEYINFO& macro = set.MacroArrays[0];
        QStringList keys;
        for (int k = 0; k < macro.macroListCount(); ++k) {
            const TMACROKEY& a = macro.MacroList[k];
            if (a.nKeyType == kMacroActionKey)
                keys << QStringLiteral("%1%2")
                            .arg(QChar(a.nKeyState ? u'+' : u'-'))
                            .arg(a.VALUE1, 2, 16, QChar(u'0'));
        }
        QCOMPARE(keys, QStringList({"+a0", "+41", "-41", "+42", "-42", "-a0"}));
    }

    // During a recording with "INSERT DEFAULT DELAY", a right-click on its delay box opens the box's
    // menu: Escape closes it without being recorded, the manager holds the keyboard again, and after a
    // click outside the box A is recorded.
    void aDelayBoxsMenuClosesWithEscapeAndTheRecordingKeepsTheKeyboard() {
        RecordingEnv env;
        BoxMenuSeen menu;
        QString live;
        DialogResponderScope answer([&](QDialog& dialog) {
            auto* w = activeForm<TFrmMacro>(dialog);
            if (w == nullptr)
                return mrCancel;
            click(w->BtnCustomDelay);
            kvcfgtest::waitFor([&] { return w->NumBoxDelay->isEnabled(); });
            click(w->BtnMacroStart);
            if (!kvcfgtest::waitFor([&] { return w->IsRecording; }))
                return mrCancel;
            menu = escapeFromTheBoxsMenu(w->NumBoxDelay, w->LabelTitle);
            tap(kKeyA);
            kvcfgtest::waitFor([&] { return w->ListBoxMacroKey->count() >= 3; });
            live = rowsOf(w->ListBoxMacroKey);
            click(w->BtnMacroStop);
            kvcfgtest::waitFor([&] { return !w->IsRecording; });
            return mrCancel;
        });
        QString name = QStringLiteral("Macro1");
        bool needUpdate = false;
        QCOMPARE(ShowMacroManagerDialog(env.db, name, needUpdate), mrCancel);
        QCOMPARE(menu.fault(), QString());
        QCOMPARE(live, QStringLiteral("KeyDown A|Delay 10|KeyUp A"));
    }

    // The fire dialog records the key to fire: a right-click on its count box opens the box's menu,
    // whose Escape is not the key to fire; the dialog holds the keyboard again, and B is recorded.
    void theFireCountBoxsMenuClosesWithEscapeAndTheKeyIsStillRecorded() {
        RecordingEnv env;
        BoxMenuSeen menu;
        QStringList events;
        DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = activeForm<TFrmFire>(dialog);
            if (form == nullptr)
                return mrCancel;
            logRecorderEvents(*form->dnHook1, events);
            menu = escapeFromTheBoxsMenu(form->NumBoxFire, form->LabelTitle);
            tap(kKeyB);
            kvcfgtest::waitFor([&] { return form->TextSingle->text() == QStringLiteral("B"); });
            return clickToClose(*form, form->BTNOK);
        });
        TADVANCEDFIREKEYINFO info{};
        QCOMPARE(ShowFireDialog(info), mrOk);
        QCOMPARE(menu.fault(), QString());
        QCOMPARE(events, QStringList({"B down", "B up"}));
        QCOMPARE(int(info.KeyValue.nKeyValue1), int('B'));
    }

    // A name pasted into the new-macro box with a line break and a tab is one line: the box shows it
    // so, and the macro is named so in the list and in MacroSet.MSDB.
    void aPastedMacroNameIsOneLine() {
        RecordingEnv env;
        struct {
            QString box, rows;
        } seen;
        DialogResponderScope answer([&](QDialog& dialog) {
            if (auto* create = activeForm<TFrmCreat>(dialog)) {
                QGuiApplication::clipboard()->setText(QStringLiteral("Fire\nBurst\tTwo"));
                kvcfgtest::waitFor([&] { return create->TextboxMacroName->hasFocus(); });
                g_keys->press(kKeyLeftCtrl);
                tap(kKeyV);
                g_keys->release(kKeyLeftCtrl);
                kvcfgtest::waitFor([&] { return !create->TextboxMacroName->text().isEmpty(); });
                seen.box = create->TextboxMacroName->text();
                return clickToClose(*create, create->BTNOK);
            }
            auto* w = activeForm<TFrmMacro>(dialog);
            if (w == nullptr)
                return mrCancel;
            click(w->BSBTNNEWMACRO);
            kvcfgtest::waitFor([&] { return w->ListBoxMacroList->count() == 3; });
            seen.rows = rowsOf(w->ListBoxMacroList);
            activate(*w);
            return clickToClose(*w, w->BTNOK);
        });
        QString name;
        bool needUpdate = false;
        QCOMPARE(ShowMacroManagerDialog(env.db, name, needUpdate), mrOk);
        QCOMPARE(seen.box, QStringLiteral("Fire Burst Two"));
        QCOMPARE(seen.rows, QStringLiteral("Macro1|Macro2|Fire Burst Two"));
        TdnMacroSetClass stored;
        stored.LoadMacrosetDB(env.db.BaseMacrosetDBFile());
        QCOMPARE(stored.GetMacroListNamesByMacroSetIndex(0).value_or(QStringList()),
                 QStringList({"Macro1", "Macro2", "Fire Burst Two"}));
    }

    // The delay edit takes what is typed and keeps it within 1..65535.
    void theDelayEditTakesWhatIsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("300") << "300" << 300;
        QTest::newRow("70000 is the largest delay") << "70000" << 65535;
        QTest::newRow("0 is the smallest") << "0" << 1;
    }
    void theDelayEditTakesWhatIsTyped() {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        RecordingEnv env;
        env.setActions({keyAction('A', true), delayAction(120), keyAction('A', false)});
        QString shown;
        DialogResponderScope answer([&](QDialog& dialog) {
            QSpinBox* edit = nullptr;
            TFrmMacro* w = editingDelay(dialog, edit);
            if (w == nullptr)
                return mrCancel;
            type(typed);
            tap(kKeyEnter);
            kvcfgtest::waitFor([&] { return edit->isHidden(); });
            shown = rowsOf(w->ListBoxMacroKey);
            return mrCancel;
        });
        QString name;
        bool needUpdate = false;
        QCOMPARE(ShowMacroManagerDialog(env.db, name, needUpdate), mrCancel);
        QCOMPARE(shown, QStringLiteral("KeyDown A|Delay %1|KeyUp A").arg(stored));
        TMACROKEYINFO macro{};
        QVERIFY(env.db.CurrentMacroClass().GetCurrentMacroKeyItem(macro));
        QCOMPARE(int(macro.MacroList[1].delayMs()), stored);
    }

    // Escape in a delay edit abandons the edit; elsewhere it asks, as CANCEL does, before the manager
    // goes.
    void escapeAbandonsADelayEditAndElseAsksBeforeLeaving() {
        RecordingEnv env;
        env.setActions({keyAction('A', true), delayAction(120), keyAction('A', false)});
        QStringList asked;
        struct {
            bool editClosed = false, openAfterEditEscape = false, openAfterNo = false;
            QString delayAfterEscape;
        } seen;
        DialogResponderScope answer([&](QDialog& dialog) {
            if (auto* question = qobject_cast<TFrmDialog*>(&dialog)) {
                asked << UiScene::storedText(question->LabelText);
                return asked.size() == 1 ? mrCancel : mrOk; // "no", then "yes"
            }
            QSpinBox* edit = nullptr;
            TFrmMacro* w = editingDelay(dialog, edit);
            if (w == nullptr)
                return mrCancel;
            type(QStringLiteral("555"));
            tap(kKeyEscape);
            seen.editClosed = kvcfgtest::waitFor([&] { return edit->isHidden(); }, 3000);
            pause(100ms);
            seen.openAfterEditEscape = w->isVisible() && w->result() == 0 && asked.isEmpty();
            if (const auto current = w->Controller().CurrentMacro())
                seen.delayAfterEscape =
                    rowsOf(w->ListBoxMacroKey) + u' ' + QString::number(current->MacroList[1].delayMs());

            tap(kKeyEscape); // the question, answered "no"
            kvcfgtest::waitFor([&] { return !asked.isEmpty(); }, 3000);
            pause(100ms);
            seen.openAfterNo = w->isVisible() && w->result() == 0;
            tap(kKeyEscape); // "yes"
            kvcfgtest::waitFor([&] { return w->result() != 0; }, 3000);
            return 0;
        });
        QString name;
        bool needUpdate = false;
        QCOMPARE(ShowMacroManagerDialog(env.db, name, needUpdate), mrCancel);
        QVERIFY(seen.editClosed);
        QVERIFY(seen.openAfterEditEscape);
        QCOMPARE(seen.delayAfterEscape, QStringLiteral("KeyDown A|Delay 120|KeyUp A 120"));
        QVERIFY(seen.openAfterNo);
        QCOMPARE(asked, QStringList({"DO YOU WANT TO LEAVE MACRO MANAGER WITHOUT SAVING?",
                                     "DO YOU WANT TO LEAVE MACRO MANAGER WITHOUT SAVING?"}));
    }
};

int main(int argc, char** argv) {
    kvtest::TempHome home;
    kvtest::XvfbServer server;
    if (!server.running() && server.skipReason().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    int result = 0;
    std::unique_ptr<kvtest::XReleaseDelayProxy> proxy;
    if (server.running()) {
        proxy = std::make_unique<kvtest::XReleaseDelayProxy>(server.display(), 20ms);
        if (!proxy->running()) {
            std::fprintf(stderr, "no display for the go-between\n");
            return 1;
        }
        ::setenv("DISPLAY", proxy->display().c_str(), 1);
        // The go-between passes bytes, not the file handles of shared-memory images.
        ::setenv("QT_XCB_NO_MITSHM", "1", 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No session bus: Qt must not autolaunch one on our display (a process we would not own).
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
    {
        QApplication app(argc, argv);
        kvtest::XTestInjector keys;
        if (server.running() && keys.open(server.display()))
            g_keys = &keys; // without a server every test skips
        TestKeyRecordingXvfb test;
        result = QTest::qExec(&test, argc, argv);
        g_keys = nullptr;
    }
    proxy.reset();
    server.stop();
    return result;
}

#include "test_key_recording_xvfb.moc"
