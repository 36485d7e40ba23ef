// The macro manager and the new-macro dialog: macros created, selected, deleted and renamed, the
// database file written on OK only, recording through the hook library (a fake one that the test
// feeds), mouse actions, edit tools, delays, loop options, the limits and the press and release check.
#include "CfgTestSupport.h"
#include "WindowClicks.h"

#include "cfg/ButtonAssign.h"
#include "cfg/ConfirmDialog.h"
#include "cfg/KVApplication.h"
#include "cfg/MacroEditorController.h"
#include "cfg/MacroManagerDialog.h"
#include "cfg/MessageDialog.h"
#include "cfg/NewMacroDialog.h"
#include "cfg/controls/ControlProps.h"
#include "cfg/controls/NumberBox.h"
#include "core/KeyTables.h"
#include "core/hook/HookLibraryApi.h"
#include "core/macro/MacroClasses.h"
#include "skin/PopupMenu.h"
#include "skin/TranslatingScene.h"

#define KV_FAKE_HOOK_LIBRARY_ONLY
#include "tests/core/hook/FakeHookLibrary.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>

#include <dlfcn.h>

#include <deque>
#include <optional>

using namespace kv;
using kvcfgtest::rowsOf;

namespace {

// Windows-style virtual-key codes for the letters A, B and C. actionsOf prints a code as two hex
// digits, so a press of kVkA reads "kd41", and the manager's action list shows it as "KeyDown A".
constexpr std::uint32_t kVkA = 0x41;
constexpr std::uint32_t kVkB = 0x42;
constexpr std::uint32_t kVkC = 0x43;

// A private program folder holding the fake hook library, and a macro database with the default set
// ("Macro1", "Macro2") in the private documents folder.
struct MacroEnv {
    // A fixture with no main window, so the manager can be opened on its own. Its program folder
    // and home are private to each test, which keeps the database file and the copied hook library
    // from leaking between tests.
    kvcfgtest::CfgFixture fx{kvcfgtest::CfgOptions{.createWindow = false}};
    QString dbPath;
    TdnMacroSetClass db;

    // OpenWithDefaultMacroSet needs the documents folder to exist, which is why mkpath runs first.
    // The tests expect a 584644-byte file at dbPath as soon as this returns, and compare later
    // reads with it byte for byte.
    explicit MacroEnv(bool withHook = true) {
        // Tests of the new-macro dialog pass false because they never record. Without the copied
        // library, hook() always returns nullptr.
        if (withHook)
            QFile::copy(QStringLiteral(KV_FAKE_HOOK_LIB),
                        fx.programDir() + QStringLiteral("/") + QString::fromLatin1(kHookLibraryFileName));
        QDir().mkpath(fx.home().documentsDir());
        dbPath = fx.home().documentsDir() + QStringLiteral("/MacroSet.MSDB");
        db.OpenWithDefaultMacroSet(dbPath);
    }
    // Raw bytes of the database file. Comparing them before and after shows whether anything was
    // written, for example that edits stay in memory until OK.
    QByteArray file() const { return kvtest::readFile(dbPath); }
    // The macro class of the current set. setActions, currentActions and the index checks go
    // through it rather than through the set list that storedActions reads.
    TdnMacroClass& macros() { return db.CurrentMacroClass(); }
    // The fake library's state while a component holds it loaded.
    FakeHookState* hook() const {
        // RTLD_NOLOAD makes dlopen return a handle only when something has already loaded the
        // library. So a non-null result shows that the manager (or its recorder) loaded the fake,
        // and nullptr shows that nothing has.
        const QByteArray path = QFile::encodeName(fx.programDir() + QStringLiteral("/") +
                                                  QString::fromLatin1(kHookLibraryFileName));
        void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return nullptr;
        // The fake exports FakeHookGetState. A missing symbol gives nullptr instead of a crash,
        // and the test's own QVERIFY on the result then fails.
        auto get = reinterpret_cast<FakeHookGetStateFn>(::dlsym(handle, "FakeHookGetState"));
        FakeHookState* state = get != nullptr ? get() : nullptr;
        ::dlclose(handle); // the component keeps its own reference
        return state;
    }
};

// One key event through the installed keyboard callback.
void feedKey(FakeHookState* s, std::uint32_t vk, bool up, std::uint32_t time, bool extended = false) {
    // Builds the record the keyboard callback receives. The extended and up bits are OR-ed into
    // flags, and time is in milliseconds: the recorder turns the gap between two records into a
    // delay, e.g. a press at 1000 and a release at 1120 give "Delay 120".
    TKBDLLHOOKSTRUCT rec{};
    rec.vkCode = vk;
    rec.flags = (extended ? LLKHF_EXTENDED : 0u) | (up ? LLKHF_UP : 0u);
    rec.time = time;
    // The callback's block flag is written but not read. The tests check only what the manager
    // records.
    bool block = false;
    // When no callback is installed (no recording running) the key is silently dropped. Tests can
    // therefore feed keys freely and check that nothing was recorded.
    if (s != nullptr && s->keyboard != nullptr)
        s->keyboard(s->keyboardUser, HC_ACTION, up ? WM_KEYUP : WM_KEYDOWN, &rec, &block);
}

// A real mouse press and release at the button's centre, so the button's own click handling runs,
// unlike calling its slot directly.
void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// "RECORD DELAYS BETWEEN ACTION" pressed or released (a click stores it with the current macro).
void setAutoDelay(TFrmMacro& w, bool on) {
    // A click toggles the button and stores the option with the current macro. Clicking only on a
    // mismatch makes the call idempotent, which matters because each shown macro sets the button
    // from its own stored flag.
    if (w.BtnAutoDelay->IsPressed() != on)
        click(w.BtnAutoDelay);
}

// Actions as short words: "kd41" key 0x41 down, "ku0de" key 0x0D extended up, "d120" delay,
// "md1" / "mu1" mouse button 1 down / up.
QString actionsOf(const TMACROKEYINFO& m) {
    // Rebuilds the compact word form from a macro so tests can compare a whole action list as one
    // string. Key words are k, then d or u, then VALUE1 as two lowercase hex digits, then e when
    // VALUE2 is nonzero. Delays print valueWord() in decimal, and mouse words print the button
    // number in decimal.
    QStringList out;
    for (int k = 0; k < m.macroListCount(); ++k) {
        const TMACROKEY& a = m.MacroList[k];
        switch (a.nKeyType) {
        case kMacroActionKey:
            out << QStringLiteral("k%1%2%3")
                       .arg(a.nKeyState ? QStringLiteral("d") : QStringLiteral("u"))
                       .arg(a.VALUE1, 2, 16, QChar(u'0'))
                       .arg(a.VALUE2 ? QStringLiteral("e") : QString());
            break;
        case kMacroActionDelay:
            out << QStringLiteral("d%1").arg(a.valueWord());
            break;
        case kMacroActionMouseButton:
            out << QStringLiteral("m%1%2")
                       .arg(a.nKeyState ? QStringLiteral("d") : QStringLiteral("u"))
                       .arg(a.VALUE1);
            break;
        // Any other action type prints "?", so an unexpected action makes the string comparison
        // fail visibly instead of vanishing.
        default:
            out << QStringLiteral("?");
        }
    }
    return out.join(u' ');
}

// The inverse of actionsOf. r is taken by value so the macro's name, index and options survive,
// and only the first n actions and MacroListCount are replaced. "kd0de" becomes a key action,
// down, 0x0D, extended. "md4" is mouse button 4 down. Any other word, such as "d120", is a delay
// of the number after its first letter. An empty string yields zero actions.
TMACROKEYINFO parseInto(TMACROKEYINFO r, const QString& words) {
    int n = 0;
    // SkipEmptyParts lets callers build lists with repeated("d10 "), where the trailing space
    // would otherwise produce an empty word parsed as delay 0.
    for (const QString& word : words.split(u' ', Qt::SkipEmptyParts)) {
        TMACROKEY a{};
        if (word.startsWith(u'k')) {
            a.nKeyType = kMacroActionKey;
            a.nKeyState = word.at(1) == u'd' ? 1 : 0;
            a.VALUE1 = static_cast<std::uint8_t>(word.mid(2, 2).toUInt(nullptr, 16));
            a.VALUE2 = word.endsWith(u'e') ? 1 : 0;
        } else if (word.startsWith(u'm')) {
            a.nKeyType = kMacroActionMouseButton;
            a.nKeyState = word.at(1) == u'd' ? 1 : 0;
            a.VALUE1 = static_cast<std::uint8_t>(word.mid(2).toUInt());
        } else {
            a.nKeyType = kMacroActionDelay;
            a.setValueWord(static_cast<std::uint16_t>(word.mid(1).toUInt()));
        }
        r.MacroList[n++] = a;
    }
    r.MacroListCount = n;
    return r;
}

// Gives macro `index` the actions of `words` (and makes it the current macro).
void setActions(MacroEnv& env, int index, const QString& words) {
    // Selecting the index first makes GetCurrentMacroKeyItem and CurrentMacroAction refer to that
    // macro. The macro is left current, which later steps rely on.
    env.macros().setMacroListIndex(index);
    TMACROKEYINFO r{};
    QVERIFY(env.macros().GetCurrentMacroKeyItem(r));
    env.macros().CurrentMacroAction()->SetMacroKeyInfo(parseInto(r, words));
    // Copies the edited macro back into the set. Without this, storedActions and the next
    // SaveMacroSetDB would still see the old actions.
    env.db.SaveBackCurrentMacroClassDataToCurrentMacroList();
}

// The current macro as the macro class holds it. Compared with storedActions, it shows whether an
// edit reached the set as well.
QString currentActions(MacroEnv& env) {
    TMACROKEYINFO r{};
    env.macros().GetCurrentMacroKeyItem(r);
    return actionsOf(r);
}

// The macro as the current set of the database holds it (what the next save writes).
QString storedActions(MacroEnv& env, int index) {
    const TdnMacroListOfMacroSet& set = env.db.MacroSetList().at(0);
    return index < set.macroArrayCount() ? actionsOf(set.MacroArrays[index]) : QStringLiteral("<none>");
}

QStringList macroNames(const TdnMacroClass& macros) {
    QStringList names;
    for (const TMACROKEYINFO& m : macros.MacroKeyInfoList())
        names << m.macroName();
    return names;
}

// Each row of the macro list is a widget holding a TImageControl bound as "ERRORICON". The result
// is whether that icon is visible, or false if the row has no such child.
bool errorIconShown(QListWidget* list, int row) {
    QWidget* widget = list->itemWidget(list->item(row));
    for (auto* icon : widget->findChildren<TImageControl*>())
        if (BindingName(icon) == QStringLiteral("ERRORICON"))
            return !icon->isHidden();
    return false;
}

// Answers every dialog the manager opens: the manager itself runs `manager`, the new-macro dialog
// takes the next name (nullopt: CANCEL), the message dialogs the next reply. Shown dialogs are logged.
struct Answers {
    // Runs inside the manager while it is modal. The 0 returned for the manager lets the manager's
    // own OK, CANCEL or close buttons decide what ShowMacroManagerDialog returns.
    std::function<void(TFrmMacro&)> manager;
    // One entry is consumed per new-macro dialog, in order. std::nullopt, or an empty queue,
    // clicks CANCEL.
    std::deque<std::optional<QString>> names;
    // One reply per message dialog, in order. When the queue runs out, mrCancel is returned.
    std::deque<int> replies;
    // A log in display order: "CREATE" for each new-macro dialog, and "title|text" or
    // "title|text|text2" for the message dialogs, using the stored untranslated texts.
    QStringList seen;

    int operator()(QDialog& dialog) {
        if (auto* m = qobject_cast<TFrmMacro*>(&dialog)) {
            if (manager)
                manager(*m);
            return 0;
        }
        if (auto* c = qobject_cast<TFrmCreat*>(&dialog)) {
            seen << QStringLiteral("CREATE");
            // The front is read before popping, so an explicit nullopt in the queue and an
            // exhausted queue are handled the same way.
            const std::optional<QString> name = names.empty() ? std::nullopt : names.front();
            if (!names.empty())
                names.pop_front();
            if (!name) {
                click(c->BTNCANCEL);
            } else {
                c->TextboxMacroName->setText(*name);
                click(c->BTNOK);
            }
            return 0;
        }
        if (auto* d = qobject_cast<TFrmDialog*>(&dialog))
            seen << UiScene::storedText(d->LabelTitle) + u'|' + UiScene::storedText(d->LabelText);
        else if (auto* d2 = qobject_cast<TFrmDialog2*>(&dialog))
            seen << UiScene::storedText(d2->LabelTitle) + u'|' + UiScene::storedText(d2->LabelText) + u'|' +
                        UiScene::storedText(d2->LabelText2);
        // The reply is taken after logging, so even a dialog answered by default shows up in seen.
        const int reply = replies.empty() ? mrCancel : replies.front();
        if (!replies.empty())
            replies.pop_front();
        return reply;
    }
};

} // namespace

class TestMacroManager : public QObject {
    Q_OBJECT

private slots:
    // ---- the new-macro dialog

    void newMacroDialogReturnsTheTypedName_data() {
        // typed goes into the name box, and how is "ok", "enter" or "cancel". result is what
        // ShowCreateMacroDialog returns: 1 for OK or Enter, 2 for CANCEL. name is the string
        // expected in the out-parameter.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("name");
        // "Z" plus 59 "q" is 60 characters. The dialog keeps the first 50, i.e. "Z" and 49 "q".
        const QString sixty = QStringLiteral("Z") + QString(59, u'q');
        QTest::newRow("60 characters give their first 50") << sixty << "ok" << 1 << sixty.left(50);
        QTest::newRow("Enter in the name box") << "Fire burst"
                                               << "enter" << 1 << "Fire burst";
        QTest::newRow("CANCEL after typing") << "Typed"
                                             << "cancel" << 2 << "";
        // OK with an empty box still returns 1. Refusing empty names is left to the callers.
        QTest::newRow("OK with an empty box") << ""
                                              << "ok" << 1 << "";
    }

    void newMacroDialogReturnsTheTypedName() {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(QString, name);
        MacroEnv env(false);
        bool focused = false;
        DialogResponderScope answer([&](QDialog& dialog) {
            auto* c = qobject_cast<TFrmCreat*>(&dialog);
            // Any other dialog gets -1. None is expected here, so a stray dialog shows up as a
            // wrong result.
            if (!c)
                return -1;
            // Checked while the dialog is open: the name box must be the focus proxy, so typing
            // goes straight into it, and the dialog must have its fixed 478x292 size.
            focused = c->focusProxy() == c->TextboxMacroName && c->size() == QSize(478, 292);
            c->TextboxMacroName->setText(typed);
            if (how == QStringLiteral("enter"))
                QTest::keyClick(c->TextboxMacroName, Qt::Key_Return);
            else
                click(how == QStringLiteral("ok") ? c->BTNOK : c->BTNCANCEL);
            return 0;
        });
        // A sentinel that every data row overwrites. The CANCEL row expects "", so the
        // out-parameter is cleared even when the dialog is cancelled.
        QString returned = QStringLiteral("unchanged");
        QCOMPARE(ShowCreateMacroDialog(returned, QString()), result);
        QCOMPARE(returned, name);
        QVERIFY(focused);
    }

    void aNameIsNeverCutInsideACharacterPair() {
        // 49 ASCII letters followed by one four-byte UTF-8 sequence, which QString stores as a
        // surrogate pair at positions 49 and 50. A plain cut at 50 would keep half the pair, so
        // CutMacroName drops both units.
        QString name = QString(49, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
        QCOMPARE(TFrmCreat::CutMacroName(name), QString(49, u'a'));
    }

    // ---- the window's look

    // The line the background draws under the title runs between the title (with the minimize and
    // close buttons beside it) and every control below it, as in the smaller dialogs: this window is
    // taller than the background is drawn for, and its line must not come down among the lists and
    // options.
    void managerTitleLineRunsBetweenTheTitleAndEveryControl() {
        // Unlike MacroEnv, this fixture creates the main window, because the manager is opened
        // from its assign menu and the skin folder comes from the window.
        kvcfgtest::CfgFixture fx; // the window sets the skin folder
        TKVCFGMAIN& w = fx.window();
        bool shown = false;
        QSize size;
        int titleBottom = -1;
        // Dialog coordinates of the pixel rows that belong to the drawn line. Its extent is
        // checked both against the title above and against every control below.
        QList<int> lineRows; // the rows of the line under the title, in the dialog
        QList<QPair<QString, QRect>> controls;
        DialogResponderScope answer([&](QDialog& dialog) {
            auto* m = qobject_cast<TFrmMacro*>(&dialog);
            // The only other dialog expected is the notice about the missing hook library.
            // Answering mrOk lets the manager open regardless.
            if (m == nullptr)
                return mrOk; // the hook library's absence
            shown = true;
            size = m->size();
            // The lowest bottom edge among the title, minimize and close buttons is where the line
            // should begin.
            const QList<QWidget*> title{m->LabelTitle, m->BTNMIN, m->BTNCLOSE};
            for (QWidget* part : title)
                titleBottom = std::max(titleBottom, part->geometry().bottom());
            // The background as drawn, down its middle: the rows from the title down to the rounded
            // edge at its foot that are clearly lighter than the background under the title.
            const QImage back = m->ImageBack->grab().toImage();
            const QPoint origin = m->ImageBack->pos();
            const int x = back.width() / 2;
            // The background pixel just under the title is the reference. Rows more than 8 grey
            // levels lighter count as line. Stopping 12 pixels above the image's foot keeps the
            // lighter rounded edge from being counted. Dialog y is converted to image y by
            // subtracting the image's position.
            const int dark = qGray(back.pixel(x, titleBottom + 1 - origin.y()));
            for (int y = titleBottom + 1; y < origin.y() + back.height() - 12; ++y)
                if (qGray(back.pixel(x, y - origin.y())) > dark + 8)
                    lineRows << y;
            // Only direct, visible children are collected, without the background image and the
            // title parts. Each must start below the last line row.
            for (QObject* child : m->children()) {
                auto* control = qobject_cast<QWidget*>(child);
                if (control != nullptr && control != m->ImageBack && !title.contains(control) &&
                    control->isVisibleTo(m))
                    controls.append({control->objectName(), control->geometry()});
            }
            // Closing from inside the handler ends the modal run, so chooseFromMenu returns.
            click(m->BTNCLOSE);
            return 0;
        });
        // Assign button 9 with the macro-manager menu code opens TFrmMacro through the same path a
        // user's menu choice takes.
        kvcfgtest::chooseFromMenu(w, 9, TButtonAssign::kCodeMacroManager);
        QVERIFY(shown);

        // The manager's fixed size. The line check above is measured against a window of exactly
        // this height.
        QCOMPARE(size, QSize(757, 582));
        QVERIFY2(!lineRows.isEmpty(), "no line under the title");
        const QString line = QStringLiteral("line %1..%2").arg(lineRows.first()).arg(lineRows.last());
        // The line must start within 12 rows of the title's bottom, so a line drawn lower among
        // the lists fails here.
        QVERIFY2(lineRows.first() - titleBottom <= 12, qPrintable(line)); // right under the title
        QStringList names;
        for (const auto& [name, place] : controls) {
            names << name;
            QVERIFY2(place.top() > lineRows.last(), qPrintable(QStringLiteral("%1 at %2..%3, %4")
                                                                   .arg(name)
                                                                   .arg(place.top())
                                                                   .arg(place.bottom())
                                                                   .arg(line)));
        }
        // These names must be among the checked controls. Otherwise an empty or wrongly filtered
        // list would pass the loop above without checking anything.
        for (const char* name : {"LabelMacroName", "ListBoxMacroList", "LabelOption", "BtnCustomDelay"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
        // First and last line rows at most 2 apart (three rows at most), so a wide lighter band is
        // not mistaken for the line.
        QVERIFY2(lineRows.last() - lineRows.first() <= 2, qPrintable(line)); // one line, not a band
    }

    // ---- macros, OK and CANCEL

    void newSelectsOrCreatesDeleteAsksAndOnlyOkWritesTheFile() {
        // The manager is shown with ShowMacroManagerDialog on MacroEnv's database. Each click is
        // checked against both the list widget and the macro class.
        MacroEnv env;
        const QByteArray before = env.file();
        // The file has a fixed size. It stays 584644 bytes after the save below, even though the
        // macros changed.
        QCOMPARE(before.size(), qsizetype(584644));
        Answers answers;
        // The first name is new and is created. The second matches an existing macro, which only
        // selects it. The third entry cancels the dialog.
        answers.names = {QStringLiteral("Combo"), QStringLiteral("Macro1"), std::nullopt};
        // The first delete question is answered CANCEL and the second OK, so only the second click
        // removes Macro2.
        answers.replies = {mrCancel, mrOk};
        answers.manager = [&](TFrmMacro& w) {
            QCOMPARE(rowsOf(w.ListBoxMacroList), QStringLiteral("Macro1|Macro2"));
            click(w.BSBTNNEWMACRO); // a new name: created and current
            QCOMPARE(rowsOf(w.ListBoxMacroList), QStringLiteral("Macro1|Macro2|Combo"));
            QCOMPARE(w.ListBoxMacroList->currentRow(), 2);
            QCOMPARE(env.macros().MacroListIndex(), 2);
            click(w.BSBTNNEWMACRO); // a name of the list: that macro is selected
            QCOMPARE(w.ListBoxMacroList->count(), 3);
            QCOMPARE(w.ListBoxMacroList->currentRow(), 0);
            QCOMPARE(env.macros().MacroListIndex(), 0);
            click(w.BSBTNNEWMACRO); // cancelled: nothing
            QCOMPARE(w.ListBoxMacroList->count(), 3);

            w.ListBoxMacroList->setCurrentRow(1);
            QVERIFY(w.BSBTNDELETEMACRO->isEnabled());
            click(w.BSBTNDELETEMACRO); // answered CANCEL
            QCOMPARE(rowsOf(w.ListBoxMacroList), QStringLiteral("Macro1|Macro2|Combo"));
            click(w.BSBTNDELETEMACRO); // answered OK
            QCOMPARE(rowsOf(w.ListBoxMacroList), QStringLiteral("Macro1|Combo"));
            // After Macro2 at row 1 is deleted, Combo moves up to row 1 and stays the current
            // macro.
            QCOMPARE(env.macros().MacroListIndex(), 1);
            // The set holds the edits, the file does not until OK.
            QCOMPARE(env.db.GetMacroListNamesByMacroSetName(QStringLiteral("DefaultMacroSet")),
                     QStringList({"Macro1", "Combo"}));
            QCOMPARE(env.file(), before);
            click(w.BTNOK);
        };
        DialogResponderScope scope([&](QDialog& d) { return answers(d); });
        QString name;
        // Starts as true so that the false seen afterwards shows the dialog actually wrote the
        // flag.
        bool needUpdate = true;
        QCOMPARE(ShowMacroManagerDialog(env.db, name, needUpdate), mrOk);
        // The out-parameter receives the name of the current macro when OK is pressed, here Combo.
        QCOMPARE(name, QStringLiteral("Combo"));
        QCOMPARE(needUpdate, false);
        QCOMPARE(answers.seen,
                 QStringList({"CREATE", "CREATE", "CREATE",
                              "DELETE THIS MACRO?|ARE YOU SURE YOU WANT TO DELETE THIS MACRO?",
                              "DELETE THIS MACRO?|ARE YOU SURE YOU WANT TO DELETE THIS MACRO?"}));

        // The file now holds the two macros in their new slots.
        QCOMPARE(env.file().size(), qsizetype(584644));
        TdnMacroSetClass reread;
        reread.LoadMacrosetDB(env.dbPath);
        reread.SwitchToMacroSet(QStringLiteral("DefaultMacroSet"));
        QCOMPARE(macroNames(reread.CurrentMacroClass()), QStringList({"Macro1", "Combo"}));
        // Combo's stored slot index follows its new row. It was created as the third macro, and it
        // is slot 1 once Macro2 is gone.
        QCOMPARE(reread.CurrentMacroClass().MacroKeyInfoList().at(1).nMacroIndex, std::uint16_t(1));
    }

    // CANCEL asks first; answered with OK it gives every edit up: the database object returns to what
    // it held when the window opened (its macros, their actions, the current macro), the file is left
    // as it was. The close button does the same without asking.
    void cancelAsksFirstAndGivesTheEditsUp() {
        MacroEnv env;
        // Macro2 gets three actions and Macro1 is made current before saving, so the file and the
        // in-memory object start from a known state the test can compare against.
        setActions(env, 1, QStringLiteral("kd41 d20 ku41"));
        env.macros().setMacroListIndex(0);
        env.db.SaveMacroSetDB();
        const QByteArray before = env.file();
        Answers answers;
        answers.names = {QStringLiteral("Extra")};
        // Both answers are for the leave-without-saving question: CANCEL keeps the window open, OK
        // lets it close.
        answers.replies = {mrCancel, mrOk};
        bool stayedOpen = false;
        QString editedWhileOpen;
        answers.manager = [&](TFrmMacro& w) {
            click(w.BSBTNNEWMACRO);
            w.ListBoxMacroList->setCurrentRow(1);
            // With Macro2 just selected, the delete tool removes its first action, kd41. The set
            // shows "d20 ku41" while the window is open.
            click(w.bsbtnDeleteAction); // Macro2 loses its first action
            // Taken while the manager is still open, so it proves the edits really reached the set
            // before CANCEL undoes them.
            editedWhileOpen = macroNames(env.macros()).join(u',') + u' ' + storedActions(env, 1);
            click(w.BTNCANCEL); // "no": the window stays
            stayedOpen = w.result() == 0 && w.isVisible();
            click(w.BTNCANCEL); // "yes"
        };
        DialogResponderScope scope([&](QDialog& d) { return answers(d); });
        QString name = QStringLiteral("Macro2");
        bool needUpdate = true;
        QCOMPARE(ShowMacroManagerDialog(env.db, name, needUpdate), mrCancel);
        QVERIFY(stayedOpen);
        QCOMPARE(editedWhileOpen, QStringLiteral("Macro1,Macro2,Extra d20 ku41"));
        QCOMPARE(name, QStringLiteral("Macro2"));
        // mid(1) skips the "CREATE" logged for Extra, leaving the two leave questions.
        QCOMPARE(answers.seen.mid(1),
                 QStringList({"WARNING|DO YOU WANT TO LEAVE MACRO MANAGER WITHOUT SAVING?",
                              "WARNING|DO YOU WANT TO LEAVE MACRO MANAGER WITHOUT SAVING?"}));
        QCOMPARE(env.file(), before);
        QCOMPARE(macroNames(env.macros()), QStringList({"Macro1", "Macro2"}));
        QCOMPARE(storedActions(env, 1), QStringLiteral("kd41 d20 ku41"));
        // The macro class is restored as well as the set, so both views give back Macro2's
        // original three actions.
        QCOMPARE(actionsOf(env.macros().MacroKeyInfoList().at(1)), QStringLiteral("kd41 d20 ku41"));
        QCOMPARE(env.macros().MacroListIndex(), 0);
        // The next save writes what the file held.
        env.db.SaveMacroSetDB();
        QCOMPARE(env.file(), before);

        // The close button closes at once, without a question, and gives the edits up too.
        Answers closing;
        // No replies are queued, so any message dialog the close button raised would show up in
        // seen.
        closing.names = {QStringLiteral("Other")};
        closing.manager = [](TFrmMacro& w) {
            click(w.BSBTNNEWMACRO);
            click(w.BTNCLOSE);
        };
        DialogResponderScope scope2([&](QDialog& d) { return closing(d); });
        QCOMPARE(ShowMacroManagerDialog(env.db, name, needUpdate), mrCancel);
        QCOMPARE(closing.seen, QStringList{QStringLiteral("CREATE")});
        QCOMPARE(env.file(), before);
        QCOMPARE(macroNames(env.macros()), QStringList({"Macro1", "Macro2"}));
    }

    void openingWithANameSelectsThatMacro_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("returned");
        // Given name, the list row expected at opening, and the name returned on OK. An unknown or
        // empty name falls back to row 0, Macro1.
        QTest::newRow("existing") << "Macro2" << 1 << "Macro2";
        QTest::newRow("unknown") << "Nope" << 0 << "Macro1";
        QTest::newRow("empty") << "" << 0 << "Macro1";
    }

    void openingWithANameSelectsThatMacro() {
        QFETCH(QString, given);
        QFETCH(int, row);
        QFETCH(QString, returned);
        MacroEnv env;
        // Only Macro2 gets actions. Macro1 has none, so the action list is empty unless row 1 was
        // selected at opening.
        setActions(env, 1, QStringLiteral("kd41 d5 ku41"));
        env.macros().setMacroListIndex(0);
        Answers answers;
        int seenRow = -1;
        QString shown;
        answers.manager = [&](TFrmMacro& w) {
            seenRow = w.ListBoxMacroList->currentRow();
            shown = rowsOf(w.ListBoxMacroKey);
            click(w.BTNOK);
        };
        DialogResponderScope scope([&](QDialog& d) { return answers(d); });
        QString name = given;
        bool needUpdate = true;
        QCOMPARE(ShowMacroManagerDialog(env.db, name, needUpdate), mrOk);
        QCOMPARE(seenRow, row);
        QCOMPARE(shown, row == 1 ? QStringLiteral("KeyDown A|Delay 5|KeyUp A") : QString());
        QCOMPARE(name, returned);
    }

    void okThatCannotWriteTheFileReportsAndStaysOpen() {
        MacroEnv env;
        QStringList errors;
        // Save errors go through the application's exception handler. Collecting them shows that
        // exactly one report was made for the failed OK.
        TKVApplication::SetExceptionHandler([&](const QString& message) { errors << message; });
        // A folder where the file should be: nothing can be written there.
        QVERIFY(QFile::remove(env.dbPath));
        // A directory at the file's path makes the save fail.
        QVERIFY(QDir().mkdir(env.dbPath));
        Answers answers;
        bool stayedOpen = false;
        answers.manager = [&](TFrmMacro& w) {
            click(w.BTNOK);
            stayedOpen = w.result() == 0 && w.isVisible();
            // Removing the directory lets the second OK save, and the dialog then closes with
            // mrOk.
            QDir().rmdir(env.dbPath);
            click(w.BTNOK);
        };
        DialogResponderScope scope([&](QDialog& d) { return answers(d); });
        QString name;
        bool needUpdate = false;
        const int result = ShowMacroManagerDialog(env.db, name, needUpdate);
        // The handler is reset before any check can return early, so later tests do not report
        // into this list.
        TKVApplication::SetExceptionHandler({});
        QVERIFY(stayedOpen);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(result, mrOk);
        // The file the second OK wrote has the usual fixed size.
        QCOMPARE(env.file().size(), qsizetype(584644));
    }

    void thirtyMacrosRefuseNewWithoutOpeningTheDialog() {
        MacroEnv env;
        // Two default macros plus 28 created make 30, the most the set takes.
        for (int i = 3; i <= 30; ++i)
            QVERIFY(env.db.CreateNewMacro(QStringLiteral("Macro%1").arg(i)));
        Answers answers;
        answers.replies = {mrOk};
        DialogResponderScope scope([&](QDialog& d) { return answers(d); });
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();
        click(w.BSBTNNEWMACRO);
        // With 30 macros, NEW shows only this warning and opens no new-macro dialog, since
        // "CREATE" is absent from seen.
        QCOMPARE(answers.seen, QStringList({"WARNING|TOO MANY MACROS TO BE CREATE!"}));
        QCOMPARE(w.ListBoxMacroList->count(), 30);
    }

    void deletingTheOnlyMacroEmptiesAndDisablesTheLists() {
        MacroEnv env;
        // Macro1 is left as the only macro, with two actions, so deleting it empties the set.
        env.db.DeleteMacro(QStringLiteral("Macro2"));
        setActions(env, 0, QStringLiteral("kd41 ku41"));
        Answers answers;
        answers.replies = {mrOk};
        DialogResponderScope scope([&](QDialog& d) { return answers(d); });
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();
        QCOMPARE(w.ListBoxMacroKey->count(), 2);
        click(w.BSBTNDELETEMACRO);
        QCOMPARE(w.ListBoxMacroList->count(), 0);
        QVERIFY(!w.ListBoxMacroList->isEnabled());
        QCOMPARE(w.ListBoxMacroKey->count(), 0);
        QVERIFY(!w.BSBTNDELETEMACRO->isEnabled());
        QCOMPARE(w.lableTotalActions->text(), QStringLiteral("0"));

        // Without a macro nothing records, and the tools and mouse actions do nothing.
        click(w.BtnMacroStart);
        QVERIFY(!w.IsRecording);
        QVERIFY(!w.BtnMacroStart->IsPressed());
        FakeHookState* hook = env.hook();
        // The hook library is loaded (the manager holds it), but no keyboard callback is
        // installed, which shows that START began no recording.
        QVERIFY(hook != nullptr);
        QVERIFY(hook->keyboard == nullptr);
        click(w.BSBTNInsertAction);
        QVERIFY(!w.IsRecording);
        click(w.bsbtnDeleteAction);
        // Adding a mouse action with no macro selected must not create or change anything, so the
        // macro count stays 0.
        w.InsertMouseAction(TMacroEditorController::kLeftButton, true);
        QCOMPARE(env.macros().MacroListCount(), 0);
    }

    // ---- recording

    void recordingAKeyThroughTheHook_data() {
        QTest::addColumn<bool>("autoDelay");
        QTest::addColumn<int>("defaultDelay");
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("stored");
        // Rows: auto delay on or off, the default delay (0 for none), the live action list while
        // recording, and the stored words after STOP.
        QTest::newRow("with delays") << true << 0 << "KeyDown A|Delay 120|KeyUp A"
                                     << "kd41 d120 ku41";
        QTest::newRow("without delays") << false << 0 << "KeyDown A|KeyUp A"
                                        << "kd41 ku41";
        QTest::newRow("default delay 25") << true << 25 << "KeyDown A|Delay 25|KeyUp A"
                                          << "kd41 d25 ku41";
    }

    void recordingAKeyThroughTheHook() {
        QFETCH(bool, autoDelay);
        QFETCH(int, defaultDelay);
        QFETCH(QString, live);
        QFETCH(QString, stored);
        MacroEnv env;
        setActions(env, 0, QStringLiteral("kd42 ku42"));
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();
        QCOMPARE(rowsOf(w.ListBoxMacroKey), QStringLiteral("KeyDown B|KeyUp B"));
        setAutoDelay(w, autoDelay);
        if (defaultDelay > 0) {
            click(w.BtnCustomDelay);
            // Pressing the default-delay button enables the number box that holds its value.
            QVERIFY(w.NumBoxDelay->isEnabled());
            w.NumBoxDelay->SetValue(defaultDelay);
        }
        click(w.BtnMacroStart);
        QVERIFY(w.IsRecording);
        QVERIFY(w.BtnMacroStart->IsPressed());
        QVERIFY(w.BtnMacroStop->isEnabled());
        // While recording, every button that could close the window, add a macro or delete an
        // action is disabled.
        for (QAbstractButton* b :
             {static_cast<QAbstractButton*>(w.BTNOK), static_cast<QAbstractButton*>(w.BTNCANCEL),
              static_cast<QAbstractButton*>(w.BTNCLOSE), static_cast<QAbstractButton*>(w.BSBTNNEWMACRO),
              static_cast<QAbstractButton*>(w.bsbtnDeleteAction)})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(!w.ListBoxMacroList->isEnabled());
        // START clears the live action list. The insert tool, tested below, keeps it.
        QCOMPARE(w.ListBoxMacroKey->count(), 0);

        FakeHookState* hook = env.hook();
        QVERIFY(hook != nullptr && hook->keyboard != nullptr);
        feedKey(hook, kVkA, false, 1000);
        // A second press of A without a release is the keyboard's auto-repeat. It is recorded
        // once, and the delay is still measured from the first press.
        feedKey(hook, kVkA, false, 1030); // the keyboard's repeat: one press
        feedKey(hook, kVkA, true, 1120);
        QCOMPARE(rowsOf(w.ListBoxMacroKey), live);
        // The macro itself changes only when the recording stops.
        QCOMPARE(currentActions(env), QStringLiteral("kd42 ku42"));

        click(w.BtnMacroStop);
        QVERIFY(!w.IsRecording);
        QVERIFY(!w.BtnMacroStart->IsPressed());
        QVERIFY(!w.BtnMacroStop->isEnabled());
        QVERIFY(w.BTNOK->isEnabled());
        QVERIFY(w.ListBoxMacroList->isEnabled());
        QVERIFY(hook->keyboard == nullptr);
        QCOMPARE(currentActions(env), stored);
        QCOMPARE(storedActions(env, 0), stored);
        TMACROKEYINFO r{};
        env.macros().GetCurrentMacroKeyItem(r);
        // The auto-delay choice is stored with the recorded macro as 1 or 0.
        QCOMPARE(r.nAutoAddDelay, std::uint16_t(autoDelay ? 1 : 0));
        QCOMPARE(w.lableTotalActions->text(), QString::number(w.ListBoxMacroKey->count()));
        // The sum of all delays: the measured 120, the default 25, or 0 when delays are off.
        QCOMPARE(w.LabelAllDelayTime->text(),
                 QString::number(autoDelay ? (defaultDelay ? defaultDelay : 120) : 0));
    }

    void aPressLeftOpenAtTheEndIsRemoved() {
        MacroEnv env;
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();
        setAutoDelay(w, true);
        click(w.BtnMacroStart);
        FakeHookState* hook = env.hook();
        // A is pressed at 100 and never released. The check at STOP removes that press but keeps
        // the 50 ms gap after it, which gives "d50 kd42 d50 ku42".
        feedKey(hook, kVkA, false, 100);
        feedKey(hook, kVkB, false, 150);
        feedKey(hook, kVkB, true, 200);
        click(w.BtnMacroStop);
        QCOMPARE(currentActions(env), QStringLiteral("d50 kd42 d50 ku42"));
        QVERIFY(!errorIconShown(w.ListBoxMacroList, 0));
        QCOMPARE(env.macros().MacroKeyInfoList().at(0).HaveErrors, 0);
    }

    void recordAfterInsertsBehindTheSelectedAction() {
        MacroEnv env;
        setActions(env, 0, QStringLiteral("kd41 ku41 kd42 ku42"));
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();
        setAutoDelay(w, true);
        // Row 2 is "KeyDown B". Recorded actions are inserted after it and before "KeyUp B".
        w.ListBoxMacroKey->setCurrentRow(2);
        click(w.BSBTNInsertAction);
        QVERIFY(w.IsRecording);
        QCOMPARE(w.ListBoxMacroKey->count(), 4); // not emptied
        FakeHookState* hook = env.hook();
        // The first recorded entry gets no delay before it. The 50 between the C press and release
        // is 2050 minus 2000.
        feedKey(hook, kVkC, false, 2000);
        feedKey(hook, kVkC, true, 2050);
        QCOMPARE(rowsOf(w.ListBoxMacroKey),
                 QStringLiteral("KeyDown A|KeyUp A|KeyDown B|KeyDown C|Delay 50|KeyUp C|KeyUp B"));
        click(w.BtnMacroStop);
        QCOMPARE(currentActions(env), QStringLiteral("kd41 ku41 kd42 kd43 d50 ku43 ku42"));
        QCOMPARE(storedActions(env, 0), QStringLiteral("kd41 ku41 kd42 kd43 d50 ku43 ku42"));
    }

    void aRecordingKeepsItsFirst59Actions() {
        MacroEnv env;
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();
        setAutoDelay(w, true);
        click(w.BtnMacroStart);
        FakeHookState* hook = env.hook();
        std::uint32_t t = 1000;
        // Each round gives kd41, d20, ku41, d30, i.e. 160 actions in all, which are cut to 59. Row
        // 58 is 58 mod 4 = 2 into its group, so the list ends on "ku41".
        for (int i = 0; i < 40; ++i) {
            feedKey(hook, kVkA, false, t);
            feedKey(hook, kVkA, true, t + 20);
            t += 50;
        }
        QCOMPARE(w.ListBoxMacroKey->count(), 59);
        QVERIFY(!w.LayoutActionsFull->isHidden());
        click(w.BtnMacroStop);
        TMACROKEYINFO r{};
        env.macros().GetCurrentMacroKeyItem(r);
        QCOMPARE(r.macroListCount(), 59);
        const QStringList words = actionsOf(r).split(u' ');
        QCOMPARE(words.mid(0, 5).join(u' '), QStringLiteral("kd41 d20 ku41 d30 kd41"));
        QCOMPARE(words.last(), QStringLiteral("ku41"));

        // Record after a macro of 57 actions: only two more fit, and the press they leave open goes.
        setActions(env, 1, QStringLiteral("d10 ").repeated(57));
        w.RefreshMacroList();
        setAutoDelay(w, true);
        w.ListBoxMacroKey->setCurrentRow(56);
        click(w.BSBTNInsertAction);
        feedKey(hook, kVkA, false, 9000);
        // The press and the 100 ms delay fill rows 57 and 58, and the release no longer fits. At
        // STOP the open press is removed, so only "d100" is added.
        feedKey(hook, kVkA, true, 9100);
        QCOMPARE(w.ListBoxMacroKey->count(), 59);
        QVERIFY(!w.LayoutActionsFull->isHidden());
        click(w.BtnMacroStop);
        QCOMPARE(currentActions(env), (QStringLiteral("d10 ").repeated(57) + QStringLiteral("d100")));
    }

    // ---- mouse actions

    void mouseActionsFollowTheCurrentAction_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("selectRow");
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("autoDelay");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("current");
        // item is the menu entry (1 left, 2 right, 3 middle), and the button numbers stored are 1,
        // 2 and 4. current is the action row selected afterwards, which is the last one inserted.
        QTest::newRow("left with delay into an empty macro") << "" << -1 << 1 << true << "md1 d10 mu1" << 2;
        QTest::newRow("right without delay") << "" << -1 << 2 << false << "md2 mu2" << 1;
        // With row 0 selected, the down and up pair goes behind "kd41", and row 2 ("mu4") becomes
        // current.
        QTest::newRow("middle behind the first action")
            << "kd41 ku41" << 0 << 3 << false << "kd41 md4 mu4 ku41" << 2;
    }

    void mouseActionsFollowTheCurrentAction() {
        QFETCH(QString, before);
        QFETCH(int, selectRow);
        QFETCH(int, item);
        QFETCH(bool, autoDelay);
        QFETCH(QString, after);
        QFETCH(int, current);
        MacroEnv env;
        setActions(env, 0, before);
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();
        setAutoDelay(w, autoDelay);
        if (selectRow >= 0)
            w.ListBoxMacroKey->setCurrentRow(selectRow);
        // Entries are zero-based while ItemID counts from 1. The ItemID check guards this mapping
        // before ExecuteItem.
        TdnMenuItemEx* menuItem = w.dnMenuExMouseEvent->Items().GetItem(item - 1);
        QCOMPARE(menuItem->ItemID(), std::uint32_t(item));
        ExecuteItem(*menuItem);
        QCOMPARE(currentActions(env), after);
        QCOMPARE(storedActions(env, 0), after);
        QCOMPARE(w.ListBoxMacroKey->currentRow(), current);
        QCOMPARE(env.macros().CurrentMacroAction()->ActionIndex(), current);
    }

    void mouseActionsStayWithin59() {
        MacroEnv env;
        const QString fiftySeven = QStringLiteral("d7 ").repeated(57).trimmed();
        setActions(env, 0, fiftySeven);
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();
        // On 57 actions, this call would make 60 and is refused outright, so no partial pair is
        // added.
        w.InsertMouseAction(TMacroEditorController::kLeftButton, true); // 60: refused
        QCOMPARE(currentActions(env), fiftySeven);
        w.InsertMouseAction(TMacroEditorController::kLeftButton, false); // 59
        QCOMPARE(env.macros().CurrentMacroAction()->GetCount(), 59);
        QCOMPARE(w.ListBoxMacroKey->count(), 59);
        // rowsOf joins rows with '|'. Rows 1 and 2 are the new pair, inserted behind the first
        // delay.
        QCOMPARE(rowsOf(w.ListBoxMacroKey).section(u'|', 1, 2),
                 QStringLiteral("MouseDown Mouse Left Click|MouseUp Mouse Left Click"));
    }

    // ---- edit tools

    void editToolsWorkOnTheSelectedActionAndKeepTheSetInStep() {
        MacroEnv env;
        setActions(env, 0, QStringLiteral("kd41 d5 ku41"));
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();

        w.ListBoxMacroKey->setCurrentRow(1);
        // Moving the delay down swaps it with "ku41", and the selection follows it to row 2.
        click(w.bsbtnMoveDownAction);
        QCOMPARE(currentActions(env), QStringLiteral("kd41 ku41 d5"));
        QCOMPARE(w.ListBoxMacroKey->currentRow(), 2);
        click(w.bsbtnMoveUpAction);
        QCOMPARE(currentActions(env), QStringLiteral("kd41 d5 ku41"));
        QCOMPARE(w.ListBoxMacroKey->currentRow(), 1);

        click(w.bsbtnCopyAction);
        w.ListBoxMacroKey->setCurrentRow(0);
        click(w.BSBTNPasteaction);
        // Pasting at row 0 puts the copied delay ahead of "kd41". A copy stays on the clipboard,
        // so a second paste adds another.
        click(w.BSBTNPasteaction); // a copy pastes again
        QCOMPARE(currentActions(env), QStringLiteral("d5 d5 kd41 d5 ku41"));
        QCOMPARE(rowsOf(w.ListBoxMacroKey), QStringLiteral("Delay 5|Delay 5|KeyDown A|Delay 5|KeyUp A"));

        // Deleting the release leaves the press open: the check removes it, and the set gets the
        // same macro as the list shows.
        w.ListBoxMacroKey->setCurrentRow(4);
        click(w.bsbtnDeleteAction);
        // Deleting "ku41" leaves "kd41" unreleased. The check run after every edit removes it, and
        // the set gets the same three delays as the list.
        QCOMPARE(currentActions(env), QStringLiteral("d5 d5 d5"));
        QCOMPARE(storedActions(env, 0), QStringLiteral("d5 d5 d5"));
        QCOMPARE(env.macros().MacroKeyInfoList().at(0).HaveErrors, 0);

        w.ListBoxMacroKey->setCurrentRow(0);
        click(w.bsbtnCutAction);
        QCOMPARE(currentActions(env), QStringLiteral("d5 d5"));
        click(w.BSBTNPasteaction);
        QCOMPARE(currentActions(env), QStringLiteral("d5 d5 d5"));
        // A cut pastes only once. The second paste leaves three delays, which is 15 ms in total.
        click(w.BSBTNPasteaction); // a cut pastes once
        QCOMPARE(currentActions(env), QStringLiteral("d5 d5 d5"));
        QCOMPARE(w.LabelAllDelayTime->text(), QStringLiteral("15"));
        QCOMPARE(w.lableTotalActions->text(), QStringLiteral("3"));
    }

    void delayRowsAreEditedInPlace_data() {
        QTest::addColumn<int>("entered");
        QTest::addColumn<int>("stored");
        // entered is passed to CommitDelayEdit and stored is what the macro keeps. Values are
        // clamped to 1..65535.
        QTest::newRow("300") << 300 << 300;
        QTest::newRow("70000 is the largest delay") << 70000 << 65535;
        QTest::newRow("0 is the smallest") << 0 << 1;
    }

    void delayRowsAreEditedInPlace() {
        QFETCH(int, entered);
        QFETCH(int, stored);
        MacroEnv env;
        setActions(env, 0, QStringLiteral("kd41 d120 ku41"));
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();
        // A key row opens no editor.
        w.ListBoxMacroKey->setCurrentRow(0);
        // The double-click handler is called directly. On a key row it must not create a spin box.
        w.ListBoxMacroKeyDblClick();
        QWidget* keyRow = w.ListBoxMacroKey->itemWidget(w.ListBoxMacroKey->item(0));
        QVERIFY(keyRow->findChild<QSpinBox*>() == nullptr);

        w.ListBoxMacroKey->setCurrentRow(1);
        w.ListBoxMacroKeyDblClick();
        QWidget* row = w.ListBoxMacroKey->itemWidget(w.ListBoxMacroKey->item(1));
        auto* edit = row->findChild<QSpinBox*>(QStringLiteral("TextEditDelay"));
        QVERIFY(edit != nullptr);
        QCOMPARE(BindingName(edit), QStringLiteral("DELAYEDIT"));
        QVERIFY(!edit->isHidden());
        QCOMPARE(edit->value(), 120);
        w.CommitDelayEdit(entered);
        QVERIFY(edit->isHidden());
        QCOMPARE(currentActions(env), QStringLiteral("kd41 d%1 ku41").arg(stored));
        QCOMPARE(storedActions(env, 0), QStringLiteral("kd41 d%1 ku41").arg(stored));
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("Text"))->text(), QString::number(stored));

        // The spin box itself commits its change.
        w.ListBoxMacroKeyDblClick();
        // Changing the spin box's value commits at once and hides the editor, without
        // CommitDelayEdit being called.
        edit->setValue(42);
        QVERIFY(edit->isHidden());
        QCOMPARE(currentActions(env), QStringLiteral("kd41 d42 ku41"));

        // A value typed and then left is taken too.
        w.ListBoxMacroKeyDblClick();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("77"));
        // A synthetic focus-out stands in for the user clicking elsewhere. The typed 77 is
        // committed on it.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(edit, &focusOut);
        QVERIFY(edit->isHidden());
        QCOMPARE(currentActions(env), QStringLiteral("kd41 d77 ku41"));
    }

    // ---- options

    void loopAndDelayOptionsAreStoredWithTheMacro() {
        MacroEnv env;
        setActions(env, 0, QStringLiteral("kd41 d5 ku41"));
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();
        // Reads the stored options of set 0's first macro as "run-when-pressed/loop count",
        // straight from the set rather than through the window.
        const auto loop = [&] {
            const TMACROKEYINFO& m = env.db.MacroSetList().at(0).MacroArrays[0];
            return QStringLiteral("%1/%2").arg(m.nLoopRunWhenPressed).arg(m.nLoopCount);
        };
        QVERIFY(w.BtnAutoDelay->IsPressed() == false); // the macro was created without auto delay
        QVERIFY(!w.BoxMacroLoop->isEnabled());

        // Turning on run-while-pressed stores 1/0. Turning on the loop count then releases it and
        // stores 0/1, with the box starting at 1.
        click(w.BTNLOOPRUN);
        QCOMPARE(loop(), QStringLiteral("1/0"));
        click(w.BtnMacroLoop);
        QVERIFY(!w.BTNLOOPRUN->IsPressed());
        QVERIFY(w.BoxMacroLoop->isEnabled());
        QCOMPARE(w.BoxMacroLoop->Value(), 1.0);
        QCOMPARE(loop(), QStringLiteral("0/1"));
        w.ListBoxMacroKey->setCurrentRow(2);
        w.BoxMacroLoop->SetValue(7);
        QCOMPARE(loop(), QStringLiteral("0/7"));
        // The tools still act on the selected action after the option was stored.
        QCOMPARE(env.macros().CurrentMacroAction()->ActionIndex(), 2);
        click(w.BTNLOOPRUN);
        QVERIFY(!w.BtnMacroLoop->IsPressed());
        QVERIFY(!w.BoxMacroLoop->isEnabled());
        QCOMPARE(loop(), QStringLiteral("1/0"));

        // The default-delay button also presses auto delay on screen, but the stored flag stays 0
        // until auto delay itself is clicked.
        click(w.BtnCustomDelay);
        QVERIFY(w.BtnAutoDelay->IsPressed());
        QVERIFY(w.NumBoxDelay->isEnabled());
        QCOMPARE(env.db.MacroSetList().at(0).MacroArrays[0].nAutoAddDelay, std::uint16_t(0));
        click(w.BtnAutoDelay); // released: the default delay goes too
        QVERIFY(!w.BtnCustomDelay->IsPressed());
        QVERIFY(!w.NumBoxDelay->isEnabled());
        QCOMPARE(env.db.MacroSetList().at(0).MacroArrays[0].nAutoAddDelay, std::uint16_t(0));
        click(w.BtnAutoDelay);
        QCOMPARE(env.db.MacroSetList().at(0).MacroArrays[0].nAutoAddDelay, std::uint16_t(1));

        // Showing a macro sets the controls from it.
        env.macros().SetMacroLoopValue(1, 0, 5);
        env.db.SaveBackCurrentMacroClassDataToCurrentMacroList();
        w.ListBoxMacroList->setCurrentRow(1);
        QVERIFY(w.BtnMacroLoop->IsPressed());
        QVERIFY(!w.BTNLOOPRUN->IsPressed());
        QCOMPARE(w.BoxMacroLoop->Value(), 5.0);
        QVERIFY(!w.BtnAutoDelay->IsPressed());
        w.ListBoxMacroList->setCurrentRow(0);
        QVERIFY(w.BTNLOOPRUN->IsPressed());
        QVERIFY(!w.BtnMacroLoop->IsPressed());
        // Macro1's stored count of 0 is shown as 1, the box's minimum. The loop() check after it
        // shows that showing a macro wrote nothing back.
        QCOMPARE(w.BoxMacroLoop->Value(), 1.0); // 0 shows as the minimum
        QVERIFY(w.BtnAutoDelay->IsPressed());
        // Showing changed nothing stored.
        QCOMPARE(loop(), QStringLiteral("1/0"));
    }

    // ---- the check, the apply into the profile, renaming

    void unbalancedMacrosAreFlaggedUntilTheCheckRemovesThePress() {
        MacroEnv env;
        // BTNAPPLYClick writes into DM->FCurrentProfileInfo, so the data module must exist.
        env.fx.createDataModule();
        setActions(env, 1, QStringLiteral("kd41"));
        // A lone press counts as one error. The flag is then saved to the set, where the list's
        // error icon reads it.
        QCOMPARE(env.macros().CurrentMacroAction()->CheckErrors(), 1);
        env.db.SaveBackCurrentMacroClassDataToCurrentMacroList();
        env.macros().setMacroListIndex(0);

        Answers answers;
        answers.replies = {mrCancel, mrOk};
        DialogResponderScope scope([&](QDialog& d) { return answers(d); });
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();
        QVERIFY(!errorIconShown(w.ListBoxMacroList, 0));
        QVERIFY(errorIconShown(w.ListBoxMacroList, 1));

        // A byte copy of the profile's macro list. After APPLY is answered CANCEL, the list must
        // be identical, not just equal in count.
        const TMACROKEYINFOLIST before = DM->FCurrentProfileInfo.MacroKeyInfoList;
        w.BTNAPPLYClick(); // answered CANCEL
        QVERIFY(!w.FNeedUpdate);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&DM->FCurrentProfileInfo.MacroKeyInfoList),
                            sizeof(TMACROKEYINFOLIST)),
                 QByteArray(reinterpret_cast<const char*>(&before), sizeof(TMACROKEYINFOLIST)));
        w.BTNAPPLYClick(); // answered OK
        // Answered OK, APPLY copies both macros, the flagged one included, into the profile and
        // sets FNeedUpdate.
        QVERIFY(w.FNeedUpdate);
        QCOMPARE(DM->FCurrentProfileInfo.MacroKeyInfoList.macroInfoCount(), 2);
        QCOMPARE(DM->FCurrentProfileInfo.MacroKeyInfoList.MacroInfos[1].macroName(),
                 QStringLiteral("Macro2"));
        QCOMPARE(
            answers.seen,
            QStringList(2, QStringLiteral("WARNING|UNREASONABLE MACRO DETECTED,|DO YOU WISH TO CONTINUE?")));

        // Any edit runs the check: the open press goes and the flag with it.
        w.ListBoxMacroList->setCurrentRow(1);
        // Any edit runs the check, even a move on a one-action macro. The lone press is removed,
        // so the macro is empty and the flag is cleared.
        click(w.bsbtnMoveDownAction);
        QCOMPARE(currentActions(env), QString());
        QVERIFY(!errorIconShown(w.ListBoxMacroList, 1));
        QVERIFY(!env.db.MacroSetList().at(0).MacroArrays[1].HaveErrors);
    }

    void renamingRefusesEmptyAndTakenNames() {
        MacroEnv env;
        TFrmMacro w(env.db);
        w.show();
        w.RefreshMacroList();
        // Menu entry 1 starts a rename. The macro list is disabled until the name is committed.
        w.dnMenuMacroItemsClick(1); // RENAME
        QVERIFY(!w.ListBoxMacroList->isEnabled());
        QVERIFY(w.TextBoxSelectedMacroName->isEnabled());
        w.TextBoxSelectedMacroName->setText(QStringLiteral("Renamed"));
        w.CommitMacroRename();
        QVERIFY(w.ListBoxMacroList->isEnabled());
        QCOMPARE(rowsOf(w.ListBoxMacroList), QStringLiteral("Renamed|Macro2"));
        QCOMPARE(env.db.GetMacroListNamesByMacroSetName(QStringLiteral("DefaultMacroSet")),
                 QStringList({"Renamed", "Macro2"}));

        w.ListBoxMacroList->setCurrentRow(1);
        // A name already taken, or an empty one, is refused. The box is reset to the macro's
        // current name, and the list keeps its names.
        for (const QString& refused : {QStringLiteral("Renamed"), QString()}) {
            w.dnMenuMacroItemsClick(1);
            w.TextBoxSelectedMacroName->setText(refused);
            w.CommitMacroRename();
            QCOMPARE(w.TextBoxSelectedMacroName->text(), QStringLiteral("Macro2"));
            QCOMPARE(rowsOf(w.ListBoxMacroList), QStringLiteral("Renamed|Macro2"));
        }

        // UP moves the macro (its slot changes with it) and keeps it current.
        w.dnMenuMacroItemsClick(2);
        QCOMPARE(rowsOf(w.ListBoxMacroList), QStringLiteral("Macro2|Renamed"));
        QCOMPARE(w.ListBoxMacroList->currentRow(), 0);
        QCOMPARE(env.macros().MacroListIndex(), 0);
        QCOMPARE(env.macros().MacroKeyInfoList().at(0).nMacroIndex, std::uint16_t(0));
    }

    // ---- the controller without a window

    void recordedEntriesBecomeActions_data() {
        // Entry words are k, state, extended flag, then hex key code; or t followed by
        // milliseconds. "k1041" is a press of 0x41, not extended.
        QTest::addColumn<QString>("entries"); // k<state><ext><hex vk> or t<ms>
        QTest::addColumn<bool>("autoDelay");
        QTest::addColumn<int>("defaultDelay");
        QTest::addColumn<QString>("actions");
        // The repeated press is taken once. The 0 ms gap becomes a 1 ms delay, matching the delay
        // editor's minimum.
        QTest::newRow("a repeated entry once") << "k1041 k1041 t0 k0041" << true << 0 << "kd41 d1 ku41";
        QTest::newRow("without delays") << "k1041 t300 k0041" << false << 0 << "kd41 ku41";
        QTest::newRow("default delay") << "k1041 t300 k0041" << true << 9 << "kd41 d9 ku41";
        // Keypad Enter (extended) and Enter: a release of one is never taken for a press of the other.
        QTest::newRow("two keys of one code")
            << "k110d k100d k010d k000d" << true << 0 << "kd0de kd0d ku0de ku0d";
        QTest::newRow("keys the mouse cannot type are left out")
            << "k10af t5 k00af k1041" << true << 0 << "d5 kd41";
    }

    void recordedEntriesBecomeActions() {
        QFETCH(QString, entries);
        QFETCH(bool, autoDelay);
        QFETCH(int, defaultDelay);
        QFETCH(QString, actions);
        std::vector<TMACROKEYHOOK> list;
        for (const QString& word : entries.split(u' ')) {
            TMACROKEYHOOK e;
            if (word.startsWith(u't')) {
                e.nKeyType = 0;
                e.nKeyValue = static_cast<std::uint16_t>(word.mid(1).toUInt());
            } else {
                e.nKeyType = 1;
                e.nKeyState = word.at(1) == u'1' ? 1 : 0;
                e.nKeyValueExtended = word.at(2) == u'1' ? 1 : 0;
                e.nKeyValue = static_cast<std::uint16_t>(word.mid(3).toUInt(nullptr, 16));
            }
            list.push_back(e);
        }
        TMacroRecordOptions options;
        options.AutoDelay = autoDelay;
        options.CustomDelay = defaultDelay > 0;
        options.CustomDelayMs = defaultDelay;
        TMACROKEYINFO current{};
        current.setMacroName(u"Keep");
        // BuildRecordedMacro starts from current, so the name and other fields are kept and only
        // actions and options come from the recording.
        const TMACROKEYINFO r = TMacroEditorController::BuildRecordedMacro(current, list, options);
        QCOMPARE(actionsOf(r), actions);
        QCOMPARE(r.macroName(), QStringLiteral("Keep"));
        QCOMPARE(r.nAutoAddDelay, std::uint16_t(autoDelay ? 1 : 0));
    }

    void recordingOptionsAndLimits() {
        std::vector<TMACROKEYHOOK> many;
        // 100 alternating presses and releases of A are cut to 59 actions, as in the window.
        for (int i = 0; i < 100; ++i) {
            TMACROKEYHOOK e;
            e.nKeyType = 1;
            e.nKeyState = i % 2 == 0 ? 1 : 0;
            e.nKeyValue = kVkA;
            many.push_back(e);
        }
        TMacroRecordOptions options;
        options.MacroLoop = true;
        // A fractional loop value is truncated, so 7.9 gives 7.
        options.LoopValue = 7.9;
        TMACROKEYINFO r = TMacroEditorController::BuildRecordedMacro(TMACROKEYINFO{}, many, options);
        QCOMPARE(r.macroListCount(), 59);
        QCOMPARE(r.nLoopCount, std::uint16_t(7));
        options.MacroLoop = false;
        // Rebuilding from r with an empty list clears its actions. With the loop off, the count
        // drops to 0.
        r = TMacroEditorController::BuildRecordedMacro(r, {}, options);
        QCOMPARE(r.nLoopCount, std::uint16_t(0));
        QCOMPARE(r.macroListCount(), 0);

        // The live view's delay rows.
        TMacroRecordOptions live;
        // With default options, a gap becomes a live delay row only when it is above 0 and below
        // 10000 and the third argument is nonzero. The default delay replaces a zero gap, and
        // turning auto delay off gives no row at all.
        QVERIFY(TMacroEditorController::LiveDelay(120, live, 1) == std::optional<std::uint32_t>(120));
        QVERIFY(TMacroEditorController::LiveDelay(120, live, 0) == std::nullopt);
        QVERIFY(TMacroEditorController::LiveDelay(0, live, 1) == std::nullopt);
        QVERIFY(TMacroEditorController::LiveDelay(10000, live, 1) == std::nullopt);
        live.CustomDelay = true;
        live.CustomDelayMs = 25;
        QVERIFY(TMacroEditorController::LiveDelay(0, live, 1) == std::optional<std::uint32_t>(25));
        live.AutoDelay = false;
        QVERIFY(TMacroEditorController::LiveDelay(120, live, 1) == std::nullopt);
    }
};

// Creates the QApplication and runs every private slot in order. Each _data slot feeds its test
// one row at a time.
QTEST_MAIN(TestMacroManager)
#include "test_macro_manager.moc"
