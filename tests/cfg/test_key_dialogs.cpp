// The dialogs that capture keys: single key, key combination and fire key. Each runs over the stand-in
// hook library of the hook component's tests, put into the program folder, whose installed callback
// the tests feed with key events while the dialog is shown.
#include "CfgTestSupport.h"

#include "cfg/ComboKeyDialog.h"
#include "cfg/FireKeyDialog.h"
#include "cfg/KVApplication.h"
#include "cfg/SingleKeyDialog.h"
#include "cfg/controls/NumberBox.h"
#include "cfg/controls/RadioButton.h"
#include "core/KeyTables.h"
#include "core/hook/HookComponent.h"
#include "core/settings/FunctionTables.h"
#include "skin/lang/TranslateEngine.h"

#define KV_FAKE_HOOK_LIBRARY_ONLY
#include "tests/core/hook/FakeHookLibrary.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>

#include <cstring>

using kvcfgtest::CfgFixture;
using kvcfgtest::CfgOptions;

namespace {

// The dialogs under test are shown on their own, so the fixture is built with createWindow off and
// no main window is created first.
CfgOptions withoutWindow() {
    CfgOptions options;
    options.createWindow = false;
    return options;
}

// The stand-in hook library in a fixture's program folder.
class FakeHook {
public:
    explicit FakeHook(const CfgFixture& fx)
        : m_path(fx.programDir() + QStringLiteral("/") + QString::fromLatin1(kv::kHookLibraryFileName)) {
        QFile::copy(QStringLiteral(KV_FAKE_HOOK_LIB), m_path);
    }
    // Gives back the reference that state() took through dlopen. The library stays mapped while
    // the dialog or anything else still holds it.
    ~FakeHook() {
        if (m_handle != nullptr)
            ::dlclose(m_handle);
    }
    // Copying is deleted because two copies would each dlclose the same handle.
    FakeHook(const FakeHook&) = delete;
    FakeHook& operator=(const FakeHook&) = delete;

    // The library's state once a dialog has loaded it (held mapped from then on).
    FakeHookState* state() {
        // RTLD_NOLOAD makes dlopen return a handle only when the library is already loaded, so the
        // test never loads it itself. This stays null until a dialog has loaded the library; once
        // found, the handle is kept.
        if (m_handle == nullptr)
            m_handle = ::dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (m_handle == nullptr)
            return nullptr;
        // FakeHookGetState is looked up by name on every call. A missing symbol gives null rather
        // than a state.
        auto get = reinterpret_cast<FakeHookGetStateFn>(::dlsym(m_handle, "FakeHookGetState"));
        return get != nullptr ? get() : nullptr;
    }
    // Recording means a keyboard callback is installed in the library's state. It reads false both
    // before the library is loaded and after the dialog removes its callback.
    bool recording() { return state() != nullptr && state()->keyboard != nullptr; }

    // One key event through the installed keyboard callback; returns the block flag.
    bool key(std::uint32_t vk, bool extended, bool up) {
        // An event sent while no callback is installed is dropped and reported as not blocked.
        FakeHookState* s = state();
        if (s == nullptr || s->keyboard == nullptr)
            return false;
        kv::TKBDLLHOOKSTRUCT rec{};
        rec.vkCode = vk;
        rec.scanCode = 0;
        // Extended keys carry LLKHF_EXTENDED and releases carry LLKHF_UP, the flags of a low-level
        // keyboard hook record; scanCode stays zero.
        rec.flags = (extended ? kv::LLKHF_EXTENDED : 0u) | (up ? kv::LLKHF_UP : 0u);
        // Starting from 10000, the first event is stamped 10500 and each later one 500 ms after
        // the one before.
        m_time += 500; // keys far apart unless a test asks otherwise
        rec.time = m_time;
        bool block = false;
        // The callback is called at once, in this thread, with the user pointer it was installed
        // with, the message matching the direction and an out flag it may set to block the key.
        s->keyboard(s->keyboardUser, kv::HC_ACTION, up ? kv::WM_KEYUP : kv::WM_KEYDOWN, &rec, &block);
        return block;
    }
    // press and release throw the block flag away; only key() hands it back.
    void press(std::uint32_t vk, bool extended = false) { key(vk, extended, false); }
    void release(std::uint32_t vk, bool extended = false) { key(vk, extended, true); }
    // A press followed by its release, stamped 500 ms apart.
    void tap(std::uint32_t vk, bool extended = false) {
        press(vk, extended);
        release(vk, extended);
    }
    // The next event follows the previous one after `ms` instead of 500 ms.
    void soon(std::uint32_t ms) { m_time -= 500 - ms; }

private:
    // Full path of the copy in the program folder, also used to find the already loaded library.
    QString m_path;
    // Null until state() finds the library loaded; closed in the destructor.
    void* m_handle = nullptr;
    // Stamp of the last event sent. soon(ms) takes 500 - ms off it, so the next key()'s +500 lands
    // ms after the last event. For example, a press at 10500 followed by soon(50) gives 10050, and
    // the next press is stamped 10550, 50 ms later.
    std::uint32_t m_time = 10000;
};

// Where a group box draws its caption, in the box, as its style places it.
QRect groupCaption(const QGroupBox* box) {
    // The option is filled the way a group box fills it for painting (title, alignment, flat flag,
    // frame and label sub-controls), so the style returns the label rectangle it would draw. That
    // rectangle is in the box's own coordinates.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // The flat flag must match the box, since a style may place a flat box's caption elsewhere.
    if (box->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

// A single-key record with only the first key and its extended flag set; every other field is zero
// from value-initialisation.
kv::TSINGLEKEYINFO singleKey(std::uint16_t vk, std::uint16_t extended = 0) {
    kv::TSINGLEKEYINFO info{};
    info.nKeyValue1 = vk;
    info.nKey1Extended = extended;
    return info;
}

} // namespace

// Each slot builds its own fixture and, where capture is needed, its own FakeHook. A
// DialogResponderScope callback then acts on the shown dialog in place of a user, and the slot
// checks what it saw and what the record holds afterwards.
class TestKeyDialogs : public QObject {
    Q_OBJECT
private slots:
    void singleKeyTakesThePressedKey() {
        CfgFixture fx(withoutWindow());
        FakeHook hook(fx);
        kv::TSINGLEKEYINFO info{};
        info.setSingleKeyText(u"Mine");
        QString shownAtStart = QStringLiteral("<none>");
        QString shownAfterPress;
        bool recordingWhileShown = false;
        {
            // Any other dialog fails the cast and is answered with cancel without being touched.
            kv::DialogResponderScope answer([&](QDialog& dialog) {
                auto* form = qobject_cast<kv::TFrmSingleKey*>(&dialog);
                if (form == nullptr)
                    return kv::mrCancel;
                shownAtStart = form->TextSingle->text();
                recordingWhileShown = hook.recording();
                // The text is read between press and release, so the key must be shown as soon as
                // it is pressed.
                hook.press(kv::VK_A);
                shownAfterPress = form->TextSingle->text();
                hook.release(kv::VK_A); // the release repeats the same key
                form->BTNOK->click();
                return 0;
            });
            // The inner block ends the responder's scope before the checks below run.
            QCOMPARE(kv::ShowSingleKeyDialog(info), kv::mrOk);
        }
        QCOMPARE(shownAtStart, QString()); // no key yet
        QVERIFY(recordingWhileShown);
        QCOMPARE(shownAfterPress, QStringLiteral("A"));
        QCOMPARE(int(info.nKeyValue1), kv::VK_A);
        QCOMPARE(int(info.nKey1Extended), 0);
        // The caller's text was set before the dialog opened, and it must survive the key being
        // replaced.
        QCOMPARE(info.singleKeyText(), QStringLiteral("Mine")); // the text is the caller's
        QVERIFY(!hook.recording());                             // stopped when the dialog closed
        // The dialog's global form pointer is cleared by the time the dialog has returned.
        QVERIFY(kv::FrmSingleKey == nullptr);
    }

    // Keys the mouse cannot type as a keyboard key are not taken.
    void singleKeyRefusesKeysOffTheKeyboardPage_data() {
        // Each row holds the key's code, whether it comes with the extended flag, whether the
        // dialog takes it, and the text shown when it does.
        QTest::addColumn<int>("vk");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("text");
        QTest::newRow("right arrow") << int(kv::VK_RIGHT) << true << true << QStringLiteral("RIGHT ARROW");
        QTest::newRow("right ctrl") << int(kv::VK_RCONTROL) << true << true << QStringLiteral("R CTRL");
        QTest::newRow("escape") << int(kv::VK_ESCAPE) << false << true << QStringLiteral("ESC");
        QTest::newRow("play/pause") << int(kv::VK_MEDIA_PLAY_PAUSE) << true << false << QString();
        QTest::newRow("volume up") << int(kv::VK_VOLUME_UP) << true << false << QString();
        QTest::newRow("browser home") << int(kv::VK_BROWSER_HOME) << true << false << QString();
        QTest::newRow("launch mail") << int(kv::VK_LAUNCH_MAIL) << true << false << QString();
        QTest::newRow("no usage") << int(kv::VK_OEM_8) << false << false << QString();
    }
    void singleKeyRefusesKeysOffTheKeyboardPage() {
        QFETCH(int, vk);
        QFETCH(bool, extended);
        QFETCH(bool, taken);
        QFETCH(QString, text);
        CfgFixture fx(withoutWindow());
        FakeHook hook(fx);
        // The record starts on the 1 key, so a refused key shows as no change: text "1", code
        // VK_1, not extended.
        kv::TSINGLEKEYINFO info = singleKey(kv::VK_1);
        QString shown;
        {
            kv::DialogResponderScope answer([&](QDialog& dialog) {
                auto* form = qobject_cast<kv::TFrmSingleKey*>(&dialog);
                // The whole tap goes through the hook before the text is read.
                hook.tap(std::uint32_t(vk), extended);
                shown = form->TextSingle->text();
                form->BTNOK->click();
                return 0;
            });
            QCOMPARE(kv::ShowSingleKeyDialog(info), kv::mrOk);
        }
        // A taken key is stored with its extended flag as 1 or 0, exactly as it was sent.
        if (taken) {
            QCOMPARE(shown, text);
            QCOMPARE(int(info.nKeyValue1), vk);
            QCOMPARE(int(info.nKey1Extended), extended ? 1 : 0);
        } else {
            QCOMPARE(shown, QStringLiteral("1"));
            QCOMPARE(int(info.nKeyValue1), int(kv::VK_1));
            QCOMPARE(int(info.nKey1Extended), 0);
        }
    }

    // Escape pressed to be captured neither closes the dialog nor cancels it.
    void keysDoNotCloseTheDialog() {
        CfgFixture fx(withoutWindow());
        FakeHook hook(fx);
        kv::TSINGLEKEYINFO info{};
        bool stillOpen = false;
        {
            kv::DialogResponderScope answer([&](QDialog& dialog) {
                auto* form = qobject_cast<kv::TFrmSingleKey*>(&dialog);
                // The hook sees Escape first and records it. The Qt clicks of Escape, Return and
                // Space then reach the dialog as ordinary key events.
                hook.press(kv::VK_ESCAPE);
                QTest::keyClick(form, Qt::Key_Escape);
                QTest::keyClick(form, Qt::Key_Return);
                QTest::keyClick(form, Qt::Key_Space);
                // A dialog that has not finished still has result 0, so stillOpen needs both
                // visibility and no result.
                stillOpen = form->isVisible() && form->result() == 0;
                form->BTNOK->click();
                return 0;
            });
            QCOMPARE(kv::ShowSingleKeyDialog(info), kv::mrOk);
        }
        QVERIFY(stillOpen);
        // Escape was captured as the key instead of acting on the dialog.
        QCOMPARE(int(info.nKeyValue1), int(kv::VK_ESCAPE));
    }

    void cancelAnswersTwo() {
        CfgFixture fx(withoutWindow());
        FakeHook hook(fx);
        kv::TSINGLEKEYINFO info = singleKey(kv::VK_1);
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            // The tap gives the dialog a key to drop; only the cancel result and the stopped
            // recording are checked.
            hook.tap(kv::VK_A);
            qobject_cast<kv::TFrmSingleKey*>(&dialog)->BTNCANCEL->click();
            return 0;
        });
        QCOMPARE(kv::ShowSingleKeyDialog(info), kv::mrCancel);
        QVERIFY(!hook.recording());
    }

    // There is no FakeHook here, so no hook library lies in the program folder and no key can be
    // captured.
    void withoutTheHookLibraryTheKeyStays() {
        CfgFixture fx(withoutWindow());
        // Enter with extended 1 must be shown, and kept on OK, just as it was stored.
        kv::TSINGLEKEYINFO info = singleKey(kv::VK_RETURN, 1);
        QString shown;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = qobject_cast<kv::TFrmSingleKey*>(&dialog);
            shown = form->TextSingle->text();
            form->BTNOK->click();
            return 0;
        });
        QCOMPARE(kv::ShowSingleKeyDialog(info), kv::mrOk);
        QCOMPARE(shown, QStringLiteral("ENTER"));
        QCOMPARE(int(info.nKeyValue1), int(kv::VK_RETURN));
        QCOMPARE(int(info.nKey1Extended), 1);
    }

    // The program's message for the missing library: "Error" with the error icon.
    void withoutTheHookLibraryTheDialogShowsAnError() {
        CfgFixture fx(withoutWindow());
        // ShowSystemError is installed as the hook's message handler, so the missing library is
        // reported through the program's own message box. It is cleared at the end so later tests
        // don't inherit it.
        kv::TdnHook::SetShowMessageHandler(&kv::TKVApplication::ShowSystemError);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString caption, text;
        QTimer timer;
        // The message box runs its own modal loop. A timer firing every 20 ms therefore finds it
        // as the active modal widget, records its icon, caption and text, and accepts it, so the
        // test does not wait on it.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                icon = box->icon();
                caption = box->windowTitle();
                text = box->text();
                box->accept();
            }
        });
        timer.start(20);
        kv::TSINGLEKEYINFO info = singleKey(kv::VK_A);
        {
            // The key dialog itself is answered with cancel at once.
            kv::DialogResponderScope answer([](QDialog&) { return kv::mrCancel; });
            QCOMPARE(kv::ShowSingleKeyDialog(info), kv::mrCancel);
        }
        kv::TdnHook::SetShowMessageHandler({});
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(caption, QStringLiteral("Error"));
        QCOMPARE(text, QStringLiteral("dnHook.dll can not be found!"));
    }

    void dialogsShowTheirTextsAndSkin() {
        CfgFixture fx; // the window sets the skin folder
        QSize size;
        QString title;
        bool okSkin = false;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = qobject_cast<kv::TFrmCombo*>(&dialog);
            size = form->size();
            title = form->Label2->text();
            // Both the OK button's bitmap and the background's bitmap must have been loaded from
            // the skin.
            okSkin = !form->BTNOK->Bitmap().isNull() && !form->ImageBack->Bitmap().isNull();
            return kv::mrCancel;
        });
        kv::TCOMBOKEYINFO info{};
        QCOMPARE(kv::ShowComboDialog(info), kv::mrCancel);
        // The combination dialog has a fixed size of 478 by 292, the same size the fire dialog
        // test expects.
        QCOMPARE(size, QSize(478, 292));
        // The label must show the translated text of its phrase.
        QCOMPARE(title, kv::TranslateText(QStringLiteral("ASSIGN COMBO KEY")));
        QVERIFY(okSkin);
    }

    // The combination dialog: modifiers held with a key, or two keys close together.
    void comboTakesTheRecordedCombination() {
        CfgFixture fx(withoutWindow());
        FakeHook hook(fx);
        kv::TCOMBOKEYINFO info{};
        // The record starts on basic combination 1, shown as Ctrl+C, and carries a caller's text
        // that must survive.
        kv::GetBasicComboKey(1, info); // Ctrl+C
        info.setComboKeyText(u"Keep");
        QStringList shown;
        std::vector<kv::TCOMBOKEYINFO> seen;
        {
            kv::DialogResponderScope answer([&](QDialog& dialog) {
                auto* form = qobject_cast<kv::TFrmCombo*>(&dialog);
                shown << form->TextCombo->text();
                // Right Ctrl held, then S.
                hook.press(kv::VK_RCONTROL, true);
                // The S press goes through key() so its block flag can be read; a press taken into
                // a combination reports itself blocked.
                const bool blocked = hook.key('S', false, false);
                hook.release('S');
                hook.release(kv::VK_RCONTROL, true);
                // When the key is not blocked, an empty string is appended instead of "blocked",
                // and the list comparison below fails.
                shown << form->TextCombo->text() << (blocked ? QStringLiteral("blocked") : QString());
                // FComboKey is copied after each combination, so the modifier value of each step
                // can be checked.
                seen.push_back(form->FComboKey);
                // Ctrl and Shift held, then S.
                hook.press(kv::VK_LCONTROL);
                hook.press(kv::VK_LSHIFT);
                hook.tap('S');
                hook.release(kv::VK_LSHIFT);
                hook.release(kv::VK_LCONTROL);
                shown << form->TextCombo->text();
                seen.push_back(form->FComboKey);
                // A media key is refused: the combination stays.
                hook.press(kv::VK_LCONTROL);
                // The volume key pressed with Ctrl held is refused, so the previous combination
                // and its text stay as they were.
                hook.tap(kv::VK_VOLUME_UP, true);
                hook.release(kv::VK_LCONTROL);
                shown << form->TextCombo->text();
                // A and B within 100 ms.
                hook.press('A');
                // soon(50) makes B arrive 50 ms after A, inside the 100 ms window, so the two keys
                // form A+B with no modifier.
                hook.soon(50);
                hook.press('B');
                hook.release('A');
                hook.release('B');
                shown << form->TextCombo->text();
                form->BTNOK->click();
                return 0;
            });
            QCOMPARE(kv::ShowComboDialog(info), kv::mrOk);
        }
        // Six entries: the record's text on opening, Ctrl+S, the block flag, and then the text
        // after each of the three later steps.
        QCOMPARE(shown, QStringList({QStringLiteral("Ctrl+C"), QStringLiteral("Ctrl+S"),
                                     QStringLiteral("blocked"), QStringLiteral("Ctrl+Shift+S"),
                                     QStringLiteral("Ctrl+Shift+S"), QStringLiteral("A+B")}));
        QCOMPARE(int(seen[0].nKeyValue1), int('S'));
        // Right Ctrl counts as Ctrl, giving modifier 2. With Shift added the modifier is 6, so
        // Shift adds 4.
        QCOMPARE(int(seen[0].nModifier), 2);
        QCOMPARE(int(seen[0].nKeyValue2), 0);
        QCOMPARE(int(seen[1].nModifier), 6);
        // The record ends on the last combination captured, A+B with no modifier, while the text
        // stays the caller's.
        QCOMPARE(int(info.nKeyValue1), int('A'));
        QCOMPARE(int(info.nKeyValue2), int('B'));
        QCOMPARE(int(info.nModifier), 0);
        QCOMPARE(info.comboKeyText(), QStringLiteral("Keep"));
        QVERIFY(!hook.recording());
    }

    // The combination dialog opens on the record's combination: the modifiers, the first key's text,
    // then "+" and the second key's text; a key without a text adds nothing of its own, the rest stays.
    void comboShowsTheRecordsCombination_data() {
        QTest::addColumn<int>("modifier");
        QTest::addColumn<int>("key1");
        QTest::addColumn<int>("key2");
        QTest::addColumn<QString>("shown");
        // 2 is Ctrl and 4 is Shift, as the rows below show, and 15 names all four modifiers in the
        // order Alt, Ctrl, Shift, WIN, each followed by "+".
        QTest::newRow("all modifiers and two keys")
            << 15 << int('A') << int(kv::VK_F4) << QStringLiteral("Alt+Ctrl+Shift+WIN+A+F4");
        QTest::newRow("one key") << 0 << int('A') << 0 << QStringLiteral("A");
        // Key 0 has no text, so "Ctrl+" is followed directly by "+X", giving the double plus.
        QTest::newRow("a modifier and a first key without a text")
            << 2 << 0 << int('X') << QStringLiteral("Ctrl++X");
        // A code equal to kKeyTableSize is one past the table's last entry and is treated as a key
        // without a text.
        QTest::newRow("a first key beyond the key table")
            << 4 << kv::kKeyTableSize << int('B') << QStringLiteral("Shift++B");
        QTest::newRow("no modifier and no first key") << 0 << 0 << int('X') << QStringLiteral("+X");
        QTest::newRow("modifiers alone") << 6 << 0 << 0 << QStringLiteral("Ctrl+Shift+");
        // A second key without a text adds neither its text nor the "+" before it, so only Ctrl+C
        // remains.
        QTest::newRow("a second key beyond the key table")
            << 2 << int('C') << kv::kKeyTableSize << QStringLiteral("Ctrl+C");
        QTest::newRow("nothing") << 0 << 0 << 0 << QString();
    }

    void comboShowsTheRecordsCombination() {
        QFETCH(int, modifier);
        QFETCH(int, key1);
        QFETCH(int, key2);
        QFETCH(QString, shown);
        CfgFixture fx(withoutWindow());
        kv::TCOMBOKEYINFO info{};
        info.nModifier = std::uint16_t(modifier);
        info.nKeyValue1 = std::uint16_t(key1);
        info.nKeyValue2 = std::uint16_t(key2);
        QString text;
        // The text is read on opening and the dialog is cancelled, so the record is never changed.
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            text = qobject_cast<kv::TFrmCombo*>(&dialog)->TextCombo->text();
            return kv::mrCancel;
        });
        QCOMPARE(kv::ShowComboDialog(info), kv::mrCancel);
        QCOMPARE(text, shown);
    }

    // Fire dialog: a record never assigned opens on the keyboard key with the default count and delay.
    void fireDialogChoosesWhatIsFired() {
        CfgFixture fx(withoutWindow());
        FakeHook hook(fx);
        // A zeroed record is the never-assigned case.
        kv::TADVANCEDFIREKEYINFO info{};
        // Each default is the opposite of what is expected, so a responder that never ran fails
        // the checks.
        struct Seen {
            bool keyChecked = false, recording = false, textEnabled = false;
            double count = 0, delay = 0;
            QString text;
            int codeAfterA = -1, codeAfterMedia = -1, codeAfterM = -1, codeBack = -1;
            bool recordingAfterM = true, textEnabledAfterM = true;
            int keyAfterM = 0;
            int codeWhileTyping = -1;
        } seen;
        {
            kv::DialogResponderScope answer([&](QDialog& dialog) {
                auto* form = qobject_cast<kv::TFrmFire*>(&dialog);
                seen.keyChecked = form->RadioButton4->isChecked();
                seen.recording = hook.recording();
                seen.textEnabled = form->TextSingle->isEnabled();
                seen.count = form->NumBoxFire->Value();
                seen.delay = form->NumboxDelay->Value();
                seen.text = form->TextSingle->text();
                hook.tap('A');
                seen.codeAfterA = form->FAdvFireKeyInfo.KeyCode;
                // A media key is refused, so the code stays at A's.
                hook.tap(kv::VK_MEDIA_NEXT_TRACK, true);
                seen.codeAfterMedia = form->FAdvFireKeyInfo.KeyCode;
                // Choosing M sets code 132, stops the recorder and disables the key text, while
                // KeyValue keeps A.
                form->RadioButton3->click(); // M
                seen.codeAfterM = form->FAdvFireKeyInfo.KeyCode;
                seen.recordingAfterM = hook.recording();
                seen.textEnabledAfterM = form->TextSingle->isEnabled();
                seen.keyAfterM = form->FAdvFireKeyInfo.KeyValue.nKeyValue1;
                form->RadioButton4->click(); // back to the key: its code again
                seen.codeBack = form->FAdvFireKeyInfo.KeyCode;
                // A digit typed into a number box is a number, not the key to fire.
                form->NumBoxFire->setFocus();
                hook.tap('5');
                seen.codeWhileTyping = form->FAdvFireKeyInfo.KeyCode;
                // Values outside the range are clamped when OK stores them: 0 becomes 1 and 300
                // becomes 255.
                form->NumBoxFire->SetValue(0);    // below the range: 1
                form->NumboxDelay->SetValue(300); // above the range: 255
                form->BTNOK->click();
                return 0;
            });
            QCOMPARE(kv::ShowFireDialog(info), kv::mrOk);
        }
        QVERIFY(seen.keyChecked);
        QVERIFY(seen.recording);
        QVERIFY(seen.textEnabled);
        // A new record opens on count 2, delay 60 and an empty key text.
        QCOMPARE(seen.count, 2.0);
        QCOMPARE(seen.delay, 60.0);
        QCOMPARE(seen.text, QString());
        QCOMPARE(seen.codeAfterA, 0x04);
        QCOMPARE(seen.codeAfterMedia, 0x04);
        QCOMPARE(seen.codeAfterM, 132);
        QVERIFY(!seen.recordingAfterM);
        QVERIFY(!seen.textEnabledAfterM);
        QCOMPARE(seen.keyAfterM, int('A'));
        QCOMPARE(seen.codeBack, 0x04);
        QCOMPARE(seen.codeWhileTyping, 0x04);
        QCOMPARE(int(info.nLoopCount), 1);
        QCOMPARE(int(info.DelyValue), 255);
        QCOMPARE(int(info.KeyCode), 0x04);
        QCOMPARE(int(info.KeyValue.nKeyValue1), int('A'));
        QVERIFY(!hook.recording());
    }

    void fireDialogOpensOnTheStoredButton_data() {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("radio");
        // The codes 129, 130 and 132 are stored for the left, right and middle choices, and each
        // opens with its own radio button checked.
        QTest::newRow("left") << 129 << QStringLiteral("RadioButton1");
        QTest::newRow("right") << 130 << QStringLiteral("RadioButton2");
        QTest::newRow("middle") << 132 << QStringLiteral("RadioButton3");
    }
    void fireDialogOpensOnTheStoredButton() {
        QFETCH(int, keyCode);
        QFETCH(QString, radio);
        CfgFixture fx(withoutWindow());
        FakeHook hook(fx);
        kv::TADVANCEDFIREKEYINFO info{};
        // 300 is above the count box's largest value of 255, as the check below expects.
        info.nLoopCount = 300; // stored out of range: shown as the largest value
        info.DelyValue = 20;
        info.KeyCode = std::uint16_t(keyCode);
        info.KeyValue = singleKey('B');
        bool checked = false, recording = true, textEnabled = true;
        double count = 0, delay = 0;
        {
            kv::DialogResponderScope answer([&](QDialog& dialog) {
                auto* form = qobject_cast<kv::TFrmFire*>(&dialog);
                checked = form->findChild<kv::TRadioButton*>(radio)->isChecked();
                recording = hook.recording();
                textEnabled = form->TextSingle->isEnabled();
                count = form->NumBoxFire->Value();
                delay = form->NumboxDelay->Value();
                // With a button chosen no recorder is installed, so the tapped C changes nothing.
                hook.tap('C'); // no recorder runs: nothing happens
                form->BTNCANCEL->click();
                return 0;
            });
            QCOMPARE(kv::ShowFireDialog(info), kv::mrCancel);
        }
        QVERIFY(checked);
        QVERIFY(!recording);
        QVERIFY(!textEnabled);
        QCOMPARE(count, 255.0);
        QCOMPARE(delay, 20.0);
        QCOMPARE(int(info.KeyCode), keyCode);
        QCOMPARE(int(info.KeyValue.nKeyValue1), int('B'));
        // Cancel keeps the stored 300 even though the box showed 255.
        QCOMPARE(int(info.nLoopCount), 300); // cancel stores nothing from the boxes
    }

    void fireDialogShowsAStoredKey() {
        CfgFixture fx(withoutWindow());
        FakeHook hook(fx);
        kv::TADVANCEDFIREKEYINFO info{};
        info.nLoopCount = 4;
        info.DelyValue = 9;
        // KeyCode 0x28 is stored together with a key that has its extended flag set. On OK the
        // code is recomputed from KeyValue as 0x58, so the stored code does not survive.
        info.KeyCode = 0x28;
        info.KeyValue = singleKey(kv::VK_RETURN, 1); // the keypad's Enter
        QString text;
        bool recording = false;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = qobject_cast<kv::TFrmFire*>(&dialog);
            text = form->TextSingle->text();
            recording = hook.recording();
            form->BTNOK->click();
            return 0;
        });
        QCOMPARE(kv::ShowFireDialog(info), kv::mrOk);
        QCOMPARE(text, QStringLiteral("ENTER"));
        // A stored keyboard key makes the dialog start recording as soon as it opens.
        QVERIFY(recording);
        QCOMPARE(int(info.KeyCode), 0x58); // recomputed from the key
        QCOMPARE(int(info.nLoopCount), 4);
        QCOMPARE(int(info.DelyValue), 9);
    }

    // The fire dialog as it is shown on its skin: the "Type" group's caption stands below the line the
    // background draws under the title (not on it), and the two groups, the title and the buttons lie
    // apart inside the dialog's fixed size.
    void fireDialogGroupsStandBelowTheTitleLine() {
        CfgFixture fx; // the window sets the skin folder
        FakeHook hook(fx);
        kv::TADVANCEDFIREKEYINFO info{};
        // kFireLeft opens the dialog on a button choice, so no recorder changes the look.
        info.KeyCode = kv::TFrmFire::kFireLeft;
        QSize size;
        int titleBottom = -1;
        QList<int> lineRows; // the rows of the line under the title, in the dialog
        QRect caption;       // the "Type" caption, in the dialog
        QString captionText;
        QList<QPair<QString, QRect>> parts;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = qobject_cast<kv::TFrmFire*>(&dialog);
            size = form->size();
            titleBottom = form->LabelTitle->geometry().bottom();
            captionText = form->Expander1->title();
            // groupCaption gives box coordinates; adding the box's position turns them into dialog
            // coordinates, comparable with the title's geometry.
            caption = groupCaption(form->Expander1).translated(form->Expander1->pos());
            // The background as drawn, down the middle of the caption's columns: the rows between the
            // title and the caption's bottom (with room to spare) clearly lighter than the background.
            const QImage back = form->ImageBack->grab().toImage();
            const QPoint origin = form->ImageBack->pos();
            const int x = caption.center().x() - origin.x();
            // The reference grey is read one row below the title, in the caption's centre column.
            // Any row more than 8 levels lighter counts as the line; with a reference of 40, a row
            // at 49 counts and one at 48 does not.
            const int dark = qGray(back.pixel(x, titleBottom + 1 - origin.y()));
            // The scan runs 24 rows past the caption's bottom, so a line drawn through or just
            // under the caption is also found.
            for (int y = titleBottom + 1; y <= caption.bottom() + 24; ++y)
                if (qGray(back.pixel(x, y - origin.y())) > dark + 8)
                    lineRows << y;
            // Five parts are placed: the title, the two groups and the two buttons.
            const QList<QWidget*> placed{form->LabelTitle, form->Expander1, form->Expander2, form->BTNOK,
                                         form->BTNCANCEL};
            for (QWidget* part : placed)
                parts.append({part->objectName(), part->geometry()});
            return kv::mrCancel;
        });
        QCOMPARE(kv::ShowFireDialog(info), kv::mrCancel);

        QCOMPARE(size, QSize(478, 292));
        QCOMPARE(captionText, kv::TranslateText(QStringLiteral("Type")));
        QVERIFY2(!lineRows.isEmpty(), "no line under the title");
        // The caption's top must lie below the last line row found, so a line crossing the caption
        // fails the check.
        QVERIFY2(caption.top() > lineRows.last(), qPrintable(QStringLiteral("caption %1..%2, line %3..%4")
                                                                 .arg(caption.top())
                                                                 .arg(caption.bottom())
                                                                 .arg(lineRows.first())
                                                                 .arg(lineRows.last())));
        // Each part must lie wholly inside the 478 by 292 rectangle and overlap no other part. j
        // starts at i + 1, so each of the ten pairs of the five parts is tested once.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QVERIFY2(QRect(QPoint(0, 0), size).contains(parts[i].second), qPrintable(parts[i].first));
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                QVERIFY2(!parts[i].second.intersects(parts[j].second),
                         qPrintable(parts[i].first + QStringLiteral(" / ") + parts[j].first));
        }
    }

    // Escape cancels the fire dialog, as Cancel does, unless it is a key to record ("Keyboard Key:"
    // chosen and the focus outside the number boxes).
    void escapeCancelsTheFireDialogUnlessItIsTheKeyToRecord_data() {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<bool>("inNumberBox");
        QTest::addColumn<bool>("cancels");
        QTest::newRow("left button") << 129 << false << true;
        QTest::newRow("middle button, in the delay box") << 132 << true << true;
        // Code 0x05 is stored as a keyboard key, so the "Keyboard Key:" choice is the one checked.
        QTest::newRow("keyboard key, typing a count") << 0x05 << true << true;
        QTest::newRow("keyboard key being recorded") << 0x05 << false << false;
    }
    void escapeCancelsTheFireDialogUnlessItIsTheKeyToRecord() {
        QFETCH(int, keyCode);
        QFETCH(bool, inNumberBox);
        QFETCH(bool, cancels);
        CfgFixture fx(withoutWindow());
        FakeHook hook(fx);
        kv::TADVANCEDFIREKEYINFO info{};
        info.nLoopCount = 3;
        info.DelyValue = 40;
        info.KeyCode = std::uint16_t(keyCode);
        info.KeyValue = singleKey('B');
        bool open = false;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = qobject_cast<kv::TFrmFire*>(&dialog);
            kv::TNumberBox* box = form->NumboxDelay;
            if (inNumberBox) {
                // Click, Backspace and 7 change the delay box's text before Escape, which must
                // still cancel and drop the change.
                QTest::mouseClick(box, Qt::LeftButton);
                QTest::keyClick(box, Qt::Key_Backspace);
                QTest::keyClick(box, Qt::Key_7); // a value changed, then given up
            }
            // Only while the key is being recorded does the hook see Escape, before Qt delivers
            // it, as with a real keyboard.
            if (form->RadioButton4->isChecked() && !inNumberBox)
                hook.tap(kv::VK_ESCAPE); // what the hook reports before the window sees the key
            QWidget* target = inNumberBox ? static_cast<QWidget*>(box) : form->focusWidget();
            // Escape goes to the number box, or else to whatever holds the focus, or to the form
            // if nothing does.
            QTest::keyClick(target != nullptr ? target : form, Qt::Key_Escape);
            open = form->isVisible() && form->result() == 0;
            // A dialog still open is closed with OK, so the recorded key is stored.
            if (open)
                form->BTNOK->click();
            return 0;
        });
        const int result = kv::ShowFireDialog(info);
        QCOMPARE(result, cancels ? kv::mrCancel : kv::mrOk);
        QCOMPARE(open, !cancels);
        if (cancels)
            return;
        QCOMPARE(int(info.KeyValue.nKeyValue1), int(kv::VK_ESCAPE));
        // The keyboard code is recomputed from the recorded key, and the delay box was never
        // touched, so 40 stays.
        QCOMPARE(int(info.KeyCode), 0x29); // the keyboard usage of Escape
        QCOMPARE(int(info.DelyValue), 40);
    }

    // Tab while the key is recorded is a key like any other: the focus stays, the number boxes keep
    // their values; a click takes the focus into a box.
    void tabNeverTakesTheFocusIntoANumberBox() {
        CfgFixture fx(withoutWindow());
        FakeHook hook(fx);
        kv::TADVANCEDFIREKEYINFO info{};
        info.nLoopCount = 3;
        info.DelyValue = 60;
        struct {
            QString focusAfterTabs;
            bool boxFocusedByClick = false;
        } seen;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = qobject_cast<kv::TFrmFire*>(&dialog);
            // The focus and click checks need an active window. The wait's result is kept first
            // and joined with the click check later.
            seen.boxFocusedByClick = QTest::qWaitForWindowActive(form);
            QWidget* start = form->focusWidget();
            // Each key goes to the hook and, while held, to the focused widget through Qt, as a
            // real key would. Backtab is Shift+Tab, so the hook sees VK_TAB for it.
            const std::pair<Qt::Key, std::uint32_t> keys[] = {{Qt::Key_Tab, kv::VK_TAB},
                                                              {Qt::Key_5, '5'},
                                                              {Qt::Key_Tab, kv::VK_TAB},
                                                              {Qt::Key_7, '7'},
                                                              {Qt::Key_Backtab, kv::VK_TAB}};
            for (const auto& [key, vk] : keys) {
                hook.press(vk);
                QTest::keyClick(form->focusWidget() != nullptr ? form->focusWidget() : form, key,
                                key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                hook.release(vk);
            }
            // "moved" is recorded unless the focus ends on the widget where it began.
            seen.focusAfterTabs = form->focusWidget() == start && start != nullptr ? start->objectName()
                                                                                   : QStringLiteral("moved");
            // A mouse click is the way into a number box, unlike Tab.
            QTest::mouseClick(form->NumBoxFire, Qt::LeftButton);
            seen.boxFocusedByClick = seen.boxFocusedByClick && form->NumBoxFire->hasFocus();
            form->BTNOK->click();
            return 0;
        });
        QCOMPARE(kv::ShowFireDialog(info), kv::mrOk);
        QCOMPARE(seen.focusAfterTabs, QStringLiteral("TextSingle"));
        QVERIFY(seen.boxFocusedByClick);
        QCOMPARE(int(info.nLoopCount), 3);
        QCOMPARE(int(info.DelyValue), 60);
        // The count and delay stay at 3 and 60, because '5' and '7' went to the recorder and not
        // into the boxes.
        QCOMPARE(int(info.KeyValue.nKeyValue1), int(kv::VK_TAB)); // the last key recorded
    }

    // A number box emptied by the user takes back the value it held before, whether the edit ends at
    // OK, on Enter or by a click elsewhere; a number typed counts as typed.
    void anEmptiedNumberBoxTakesBackItsValue_data() {
        // Each row holds the stored delay, how the edit ends, the text typed after emptying, and
        // the delay expected on OK.
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("100 emptied, OK") << 100 << "ok"
                                         << "" << 100;
        QTest::newRow("60 emptied, Enter") << 60 << "enter"
                                           << "" << 60;
        QTest::newRow("60 emptied, a click elsewhere") << 60 << "click"
                                                       << "" << 60;
        QTest::newRow("100 replaced by 7, OK") << 100 << "ok"
                                               << "7" << 7;
    }
    void anEmptiedNumberBoxTakesBackItsValue() {
        QFETCH(int, delay);
        QFETCH(QString, ending);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        CfgFixture fx(withoutWindow());
        FakeHook hook(fx);
        kv::TADVANCEDFIREKEYINFO info{};
        info.nLoopCount = 3;
        info.DelyValue = std::uint16_t(delay);
        info.KeyCode = 129;
        QString shown;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = qobject_cast<kv::TFrmFire*>(&dialog);
            kv::TNumberBox* box = form->NumboxDelay;
            // Without an active window the clicks and keys would not reach the box. The dialog is
            // then cancelled and the result check fails.
            if (!QTest::qWaitForWindowActive(form))
                return kv::mrCancel;
            QTest::mouseClick(box, Qt::LeftButton);
            // End and then three Backspaces remove up to three digits from the right, enough to
            // empty 100 or 60.
            QTest::keyClick(box, Qt::Key_End);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClicks(box, typed);
            // Enter ends the edit inside the box, while a click at (10, 10) on the form takes the
            // focus out of it.
            if (ending == QStringLiteral("enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (ending == QStringLiteral("click"))
                QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(10, 10));
            // The text is read before OK. With the "ok" ending it is still the edited text, so it
            // is compared only for the other endings.
            shown = box->text();
            form->BTNOK->click();
            return 0;
        });
        QCOMPARE(kv::ShowFireDialog(info), kv::mrOk);
        // An emptied box gives back 100 or 60, while a typed 7 replaces 100.
        QCOMPARE(int(info.DelyValue), stored);
        QCOMPARE(int(info.nLoopCount), 3);
        if (ending != QStringLiteral("ok"))
            QCOMPARE(shown, QString::number(stored));
    }
};

// QTEST_MAIN creates the application object and runs each private slot, with every _data slot
// feeding its rows to the slot of the same name.
QTEST_MAIN(TestKeyDialogs)
#include "test_key_dialogs.moc"
