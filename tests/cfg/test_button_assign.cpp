// Button assignment of the configuration window: each choice of the assignment menu and what it
// stores in the button's record, the click guard, captions and hints, macro buttons and their re-link,
// the macro manager's answer, and the SetButton refresh of the captions.
#include "CfgTestSupport.h"

#include "cfg/ButtonAssign.h"
#include "cfg/ComboKeyDialog.h"
#include "cfg/FireKeyDialog.h"
#include "cfg/MacroManagerDialog.h"
#include "cfg/MessageDialog.h"
#include "cfg/SingleKeyDialog.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/NumberBox.h"
#include "cfg/controls/RadioButton.h"
#include "core/KeyTables.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/FunctionTables.h"
#include "skin/PopupMenu.h"
#include "skin/PopupMenuDisplay.h"
#include "skin/PopupMenuList.h"
#include "skin/PopupMenuWindow.h"
#include "skin/lang/LanguageComponent.h"
#include "skin/lang/TranslateEngine.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

#include <cstring>
#include <memory>

using kvcfgtest::CfgFixture;
using kvcfgtest::Warnings;

namespace {

QString translated(const char* original) {
    return kv::TranslateText(QString::fromUtf8(original));
}

kv::TBUTTONFUNCINFO& rec(int b) {
    return kv::DM->FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo[b];
}

// Chooses menu item `code` for assign button `b`, as the menu reports a choice.
void choose(kv::TKVCFGMAIN& w, int b, std::int32_t code) {
    w.ButtonAssign().FSelectedButtonIndex = b;
    w.ButtonAssign().dnMenuEx1ItemsClick(nullptr, QString(), std::uint32_t(code), nullptr, 0);
}

QString caption(kv::TKVCFGMAIN& w, int b) {
    return w.AssignButtons[std::size_t(b)]->text();
}

QString hint(kv::TKVCFGMAIN& w, int b) {
    w.ButtonAssign().BtnSet1MouseEnter(w.AssignButtons[std::size_t(b)]);
    return kv::TButtonAssign::ButtonHint(w.AssignButtons[std::size_t(b)]);
}

bool sameRecord(const kv::TBUTTONFUNCINFO& a, const kv::TBUTTONFUNCINFO& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

QString clickWarning() {
    return translated("WARNING") + QStringLiteral(" | ") +
           translated("AT LEAST ONE \"CLICK\" FUNCTION TO BE RETAINED.");
}

// Opens the assignment menu as a user does: a click on the assign button, the pointer resting on it.
kv::TdnMenuItemsEx& openMenuOf(kv::TKVCFGMAIN& w, int b) {
    kv::TBitmapStateButton* button = w.AssignButtons[std::size_t(b)];
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return w.DNMENUEX1->Items();
}

// The entries of a level's last showing that carry the selected mark (the marked function).
QStringList marked(const kv::TdnMenuItemsEx& level) {
    QStringList texts;
    const kv::TdnMenuBox* box = level.Display() ? level.Display()->MenuBox() : nullptr;
    for (int i = 0; box != nullptr && i < box->Count(); ++i)
        if (box->ItemByIndex(i)->IsSelected())
            texts << box->ItemByIndex(i)->Text();
    return texts;
}

// The pointer moves onto entry `index` of an open level (a sub-level opens at once).
void hover(const kv::TdnMenuItemsEx& level, int index) {
    QWidget* popup = QApplication::activePopupWidget();
    const kv::TdnMenuBox* box = level.Display() ? level.Display()->MenuBox() : nullptr;
    QVERIFY(popup && box && box->ItemByIndex(index));
    const QPoint global =
        level.Display()->Popup()->mapToGlobal(box->EntryRect(*box->ItemByIndex(index)).center().toPoint());
    QMouseEvent move(QEvent::MouseMove, popup->mapFromGlobal(QPointF(global)), QPointF(global), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &move);
}

// The window on screen, assign button 2 set to MIDDLE BUTTON (top level) and 5 to PASTE (in BASIC).
bool showWithMarkedFunctions(kv::TKVCFGMAIN& w) {
    choose(w, 2, 3);
    choose(w, 5, 803);
    w.show();
    return QTest::qWaitForWindowExposed(&w);
}

// A key pressed while the menu is open (it goes to the topmost pop-up).
void menuKey(Qt::Key key) {
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    QTest::keyClick(popup, key);
}

QString macroWarning() {
    return translated("WARNING!") + QStringLiteral(" | ") +
           translated("YOU CAN ASSIGN MACROS TO BUTTONS SHALL NOT EXCEED 5 .");
}

} // namespace

class TestButtonAssign : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void startupCaptionsFollowTheProfile() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        QCOMPARE(caption(w, 0), translated("CLICK"));
        QCOMPARE(caption(w, 3), translated("FIRE KEY..."));
        QCOMPARE(caption(w, 4), translated("DPI +"));
        QCOMPARE(caption(w, 6), QStringLiteral("1")); // single keys show the key
        QCOMPARE(caption(w, 15), QStringLiteral("0"));
        QCOMPARE(caption(w, 16), QStringLiteral("+"));
        QCOMPARE(hint(w, 6), QStringLiteral("1"));
        QCOMPARE(w.AssignButtons[6]->toolTip(), QStringLiteral("1"));
        QCOMPARE(hint(w, 17), QStringLiteral("-"));
        QCOMPARE(w.AssignButtons[17]->toolTip(), QString()); // the last three show no hint
        QCOMPARE(hint(w, 0), QString());
    }

    // Every choice of the menu that needs no dialog: the stored record, the caption, the store.
    void menuChoicesStoreTheirFunction_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("caption");
        QTest::newRow("CLICK") << 1 << 1 << 0 << 1 << "CLICK";
        QTest::newRow("RIGHT CLICK") << 2 << 1 << 1 << 2 << "RIGHT CLICK";
        QTest::newRow("MIDDLE BUTTON") << 3 << 1 << 2 << 3 << "MIDDLE BUTTON";
        QTest::newRow("FORWARD") << 4 << 1 << 3 << 5 << "FORWARD";
        QTest::newRow("BACKWARD") << 5 << 1 << 4 << 4 << "BACKWARD";
        QTest::newRow("CUT") << 801 << 3 << 7 << 15 << "CUT";
        QTest::newRow("SAVE") << 808 << 3 << 14 << 15 << "SAVE";
        QTest::newRow("SWITCH WINDOW") << 901 << 3 << 15 << 15 << "SWITCH WINDOW";
        QTest::newRow("LOCK PC") << 906 << 3 << 20 << 15 << "LOCK PC";
        QTest::newRow("PLAY/PAUSE") << 1001 << 10 << 21 << 14 << "PLAY/PAUSE";
        QTest::newRow("VOLUME UP") << 1005 << 10 << 25 << 14 << "VOLUME UP";
        QTest::newRow("MUTE") << 1007 << 10 << 27 << 14 << "MUTE";
        QTest::newRow("MUTE(MICROPHONE)") << 1008 << 11 << 28 << 19 << "MUTE(MICROPHONE)";
        QTest::newRow("REFRESH") << 1009 << 10 << 29 << 14 << "REFRESH";
        QTest::newRow("DPI SWITCH") << 13 << 1 << 32 << 8 << "DPI SWITCH";
        QTest::newRow("DPI +") << 14 << 1 << 33 << 10 << "DPI +";
        QTest::newRow("DPI -") << 15 << 1 << 34 << 9 << "DPI -";
        QTest::newRow("PROFILE SWITCH") << 16 << 1 << 35 << 13 << "PROFILE SWITCH";
        QTest::newRow("DISABLE") << 17 << 10 << 17 << 0 << "DISABLE";
    }
    void menuChoicesStoreTheirFunction() {
        QFETCH(int, code);
        QFETCH(int, group);
        QFETCH(int, row);
        QFETCH(int, type);
        QFETCH(QString, caption);
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TDM& dm = fx.dm();
        const int b = 6; // a single key (digit 1) at first
        const kv::TBUTTONFUNCINFO before = rec(b);
        dm.SetProfileChanged(dm.FProfileIndex, false);
        kv::SettingsChanged = false;

        choose(w, b, code);

        const kv::TBUTTONFUNCINFO& r = rec(b);
        QCOMPARE(int(r.FunctionGroup), group);
        QCOMPARE(int(r.FunctionIndex), row);
        QCOMPARE(r.FunctionType, type);
        QCOMPARE(r.FunctionCode, code);
        QCOMPARE(::caption(w, b), translated(caption.toUtf8().constData()));
        QVERIFY(kv::SettingsChanged);
        // The store holds the working copy and the profile is marked for the upload.
        QVERIFY(dm.IsProfileChanged(dm.FProfileIndex));
        auto stored = std::make_unique<kv::TMouseProfileInfo>();
        QVERIFY(dm.ReadProfileInfo(*stored, dm.FProfileIndex));
        QVERIFY(sameRecord(stored->ConfigInfo.ButtonFuncInfo[b], r));
        // Fields of other choices keep their values.
        QCOMPARE(int(r.SingleKeyInfo.nKeyValue1), int(before.SingleKeyInfo.nKeyValue1));
        QCOMPARE(r.ButtonIndex, before.ButtonIndex);
        // Payloads.
        switch (code) {
        case 1:
            QCOMPARE(r.MouseKeyParam, 1); // not button 0 or 1
            break;
        case 801:
            QCOMPARE(int(r.ComboKeyInfo.nModifier), 2);
            QCOMPARE(int(r.ComboKeyInfo.nKeyValue1), 0x58);
            QCOMPARE(int(r.ComboKeyInfo.nKeyValue2), 0);
            QCOMPARE(hint(w, b), QStringLiteral("Ctrl+X"));
            break;
        case 906:
            QCOMPARE(int(r.ComboKeyInfo.nModifier), 8);
            QCOMPARE(int(r.ComboKeyInfo.nKeyValue1), 0x4C);
            break;
        case 1001:
        case 1005:
        case 1007: {
            const int usage = code == 1001 ? 0xCD : code == 1005 ? 0xE9 : 0xE2;
            QCOMPARE(int(r.MediaKeyInfo.nKeyValue1), usage & 0xFF);
            QCOMPARE(int(r.MediaKeyInfo.nKeyValue2), usage >> 8);
            QCOMPARE(int(r.MediaKeyInfo.nModifier), 0);
            break;
        }
        case 1009:
            QCOMPARE(int(r.MediaKeyInfo.nKeyValue1), 0x27);
            QCOMPARE(int(r.MediaKeyInfo.nKeyValue2), 0x02);
            break;
        case 17:
            QCOMPARE(int(r.MediaKeyInfo.nKeyValue1), 0);
            QCOMPARE(int(r.MediaKeyInfo.nKeyValue2), 0);
            QCOMPARE(hint(w, b), QString());
            break;
        default:
            break;
        }
    }

    void microphoneMuteCarriesTheButtonBit_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QByteArray>("bits");
        QTest::newRow("button 0") << 0 << QByteArray::fromHex("010000");
        QTest::newRow("button 9") << 9 << QByteArray::fromHex("000200");
        QTest::newRow("button 17") << 17 << QByteArray::fromHex("000002");
    }
    void microphoneMuteCarriesTheButtonBit() {
        QFETCH(int, button);
        QFETCH(QByteArray, bits);
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        choose(w, 1, 1); // a second Click button, so that button 0 may change
        choose(w, button, 1008);
        const kv::TBUTTONFUNCINFO& r = rec(button);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(r.RawParams), 3), bits);
        QCOMPARE(int(r.FunctionIndex), kv::kMicrophoneMuteFunctionRow);
        QCOMPARE(r.FunctionType, 19);
    }

    void atLeastOneClickIsKept() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        Warnings warnings;
        QCOMPARE(w.ButtonAssign().GetClickButtonCount(), 1);
        const kv::TBUTTONFUNCINFO first = rec(0);
        for (const int code : {2, 1, 17}) { // CLICK itself too
            kv::SettingsChanged = false;
            choose(w, 0, code);
            QVERIFY(sameRecord(rec(0), first));
            QVERIFY(kv::SettingsChanged); // marked all the same
        }
        QCOMPARE(warnings.seen(), QStringList({clickWarning(), clickWarning(), clickWarning()}));

        // A second Click button: CLICK on button 1 keeps parameter 0, on others 1.
        choose(w, 1, 1);
        QCOMPARE(rec(1).MouseKeyParam, 0);
        choose(w, 4, 1);
        QCOMPARE(rec(4).MouseKeyParam, 1);
        QCOMPARE(w.ButtonAssign().GetClickButtonCount(), 3);
        choose(w, 0, 2);
        choose(w, 4, 3);
        QCOMPARE(int(rec(0).FunctionIndex), 1);
        QCOMPARE(int(rec(4).FunctionIndex), 2);
        // Now button 1 is the last one.
        const kv::TBUTTONFUNCINFO last = rec(1);
        choose(w, 1, 5);
        QVERIFY(sameRecord(rec(1), last));
        QCOMPARE(warnings.seen().size(), 4);
    }

    // The dialogs of a choice: OK stores their result, cancel leaves the button as it was.
    void keyDialogsStoreTheirResultOnOk() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        {
            kv::DialogResponderScope answer([](QDialog& dialog) {
                auto* form = qobject_cast<kv::TFrmSingleKey*>(&dialog);
                form->FSingleKey.nKeyValue1 = kv::VK_F1;
                form->BTNOK->click();
                return 0;
            });
            choose(w, 2, 6);
        }
        QCOMPARE(int(rec(2).FunctionGroup), 8);
        QCOMPARE(int(rec(2).FunctionIndex), 5);
        QCOMPARE(rec(2).FunctionType, 16);
        QCOMPARE(int(rec(2).SingleKeyInfo.nKeyValue1), int(kv::VK_F1));
        QCOMPARE(caption(w, 2), QStringLiteral("F1"));
        QCOMPARE(hint(w, 2), QStringLiteral("F1"));

        {
            kv::DialogResponderScope answer([](QDialog& dialog) {
                auto* form = qobject_cast<kv::TFrmFire*>(&dialog);
                form->NumBoxFire->SetValue(7);
                form->NumboxDelay->SetValue(9);
                form->RadioButton3->click();
                form->BTNOK->click();
                return 0;
            });
            choose(w, 5, 12);
        }
        QCOMPARE(int(rec(5).FunctionGroup), 13);
        QCOMPARE(int(rec(5).FunctionIndex), 31);
        QCOMPARE(rec(5).FunctionType, 25);
        QCOMPARE(int(rec(5).FireKeyInfo.nLoopCount), 7);
        QCOMPARE(int(rec(5).FireKeyInfo.DelyValue), 9);
        QCOMPARE(int(rec(5).FireKeyInfo.KeyCode), 132);
        QCOMPARE(caption(w, 5), translated("FIRE KEY..."));
    }

    void cancelledDialogsChangeNothing_data() {
        QTest::addColumn<int>("code");
        QTest::newRow("single key") << 6;
        QTest::newRow("combo key") << 7;
        QTest::newRow("fire key") << 12;
    }
    void cancelledDialogsChangeNothing() {
        QFETCH(int, code);
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        const kv::TBUTTONFUNCINFO before = rec(8);
        const QString shown = caption(w, 8);
        kv::SettingsChanged = false;
        int dialogs = 0;
        {
            kv::DialogResponderScope answer([&](QDialog& dialog) {
                ++dialogs;
                // Whatever the dialog recorded meanwhile is dropped.
                if (auto* single = qobject_cast<kv::TFrmSingleKey*>(&dialog))
                    single->FSingleKey.nKeyValue1 = 'Q';
                if (auto* combo = qobject_cast<kv::TFrmCombo*>(&dialog))
                    combo->FComboKey.nKeyValue1 = 'Q';
                return kv::mrCancel;
            });
            choose(w, 8, code);
        }
        QCOMPARE(dialogs, 1);
        QVERIFY(sameRecord(rec(8), before));
        QCOMPARE(caption(w, 8), shown);
        QVERIFY(kv::SettingsChanged);
    }

    // The mouse switched the profile while a dialog was open: the new profile's button stays as it was.
    void aProfileSwitchDuringTheDialogDropsTheChoice() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TDM& dm = fx.dm();
        const int other = dm.FProfileIndex == 0 ? 1 : 0;
        kv::TBUTTONFUNCINFO otherBefore{};
        {
            kv::DialogResponderScope answer([&](QDialog& dialog) {
                w.WMProfileSwitched(other);
                otherBefore = rec(8);
                auto* form = qobject_cast<kv::TFrmSingleKey*>(&dialog);
                form->FSingleKey.nKeyValue1 = 'Q';
                form->BTNOK->click();
                return 0;
            });
            choose(w, 8, 6);
        }
        QCOMPARE(dm.FProfileIndex, other);
        QVERIFY(sameRecord(rec(8), otherBefore));
        QVERIFY(otherBefore.SingleKeyInfo.nKeyValue1 != 'Q');
    }

    // Combination captions longer than 12 characters are cut; the hint shows them whole.
    void comboCaptionsAreCut_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifier");
        QTest::addColumn<int>("key1");
        QTest::addColumn<int>("key2");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("13 characters") << "ABCDEFGHIJKLM" << 0 << 0 << 0 << "ABCDEFGHI..."
                                       << "ABCDEFGHIJKLM";
        QTest::newRow("12 characters") << "ABCDEFGHIJKL" << 0 << 0 << 0 << "ABCDEFGHIJKL"
                                       << "ABCDEFGHIJKL";
        QTest::newRow("from the keys") << "" << 6 << int('S') << 0 << "Ctrl+Shift+S"
                                       << "Ctrl+Shift+S";
        QTest::newRow("all modifiers") << "" << 15 << int('A') << int(kv::VK_F4) << "Alt+Ctrl+..."
                                       << "Alt+Ctrl+Shift+WIN+A+F4";
    }
    void comboCaptionsAreCut() {
        QFETCH(QString, text);
        QFETCH(int, modifier);
        QFETCH(int, key1);
        QFETCH(int, key2);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            auto* form = qobject_cast<kv::TFrmCombo*>(&dialog);
            form->FComboKey = kv::TCOMBOKEYINFO{};
            form->FComboKey.setComboKeyText(text);
            form->FComboKey.nModifier = std::uint16_t(modifier);
            form->FComboKey.nKeyValue1 = std::uint16_t(key1);
            form->FComboKey.nKeyValue2 = std::uint16_t(key2);
            form->BTNOK->click();
            return 0;
        });
        choose(w, 7, 7);
        QCOMPARE(int(rec(7).FunctionGroup), 3);
        QCOMPARE(int(rec(7).FunctionIndex), 6);
        QCOMPARE(rec(7).FunctionType, 15);
        QCOMPARE(::caption(w, 7), caption);
        QCOMPARE(::hint(w, 7), hint);
    }

    void macroFromTheMenuIsBoundByName() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TdnMacroSetClass& db = *w.FMacroSetClass;
        choose(w, 6, 1102); // Macro1
        choose(w, 7, 1103); // Macro2
        const kv::TBUTTONFUNCINFO& r = rec(6);
        QCOMPARE(int(r.FunctionGroup), 4);
        QCOMPARE(int(r.FunctionIndex), 30);
        QCOMPARE(r.FunctionType, 17);
        QCOMPARE(r.FunctionCode, 1102);
        QCOMPARE(r.macroSetName(), QStringLiteral("DefaultMacroSet"));
        QCOMPARE(r.macroName(), QStringLiteral("Macro1"));
        QCOMPARE(int(r.MacroKeyInfo.nMacroIndex), 0);
        QCOMPARE(r.MacroKeyInfo.macroName(), QStringLiteral("Macro1"));
        QCOMPARE(int(rec(7).MacroKeyInfo.nMacroIndex), 1);
        QCOMPARE(w.FCurrentMacro, 1);
        QCOMPARE(caption(w, 6), translated("MACRO") + QStringLiteral(" #1 <Macro1>"));
        QCOMPARE(hint(w, 6), translated("MACRO") + QStringLiteral(" #1 <Macro1 >"));
        QCOMPARE(w.ButtonAssign().GetAssignedMacroCount(), 2);

        // Macro1 moves down: its button follows it (same code, new position and content).
        db.CurrentMacroClass().SetMacroAutoDelay(0, 77);
        db.CurrentMacroClass().MoveDownMacro(0);
        db.SaveBackCurrentMacroClassDataToCurrentMacroList();
        w.ButtonAssign().RelinkMacroButtons();
        w.ButtonAssign().RefreshButtonCaptions();
        QCOMPARE(rec(6).FunctionCode, 1102);
        QCOMPARE(int(rec(6).MacroKeyInfo.nMacroIndex), 1);
        QCOMPARE(int(rec(6).MacroKeyInfo.nAutoAddDelay), 77);
        QCOMPARE(int(rec(7).MacroKeyInfo.nMacroIndex), 0);
        QCOMPARE(caption(w, 6), translated("MACRO") + QStringLiteral(" #2 <Macro1>"));

        // Macro2 renamed: its button becomes a disabled button.
        QVERIFY(db.CurrentMacroClass().ReNameMacro(QStringLiteral("Macro2"), QStringLiteral("Other")));
        db.SaveBackCurrentMacroClassDataToCurrentMacroList();
        w.ButtonAssign().RelinkMacroButtons();
        w.ButtonAssign().RefreshButtonCaptions();
        const kv::TBUTTONFUNCINFO& gone = rec(7);
        QCOMPARE(int(gone.FunctionGroup), 10);
        QCOMPARE(gone.FunctionCode, 17);
        QCOMPARE(int(gone.FunctionIndex), 17);
        QCOMPARE(gone.FunctionType, 0);
        QCOMPARE(int(gone.ButtonIndex), 7);
        QCOMPARE(gone.macroName(), QString());
        QCOMPARE(caption(w, 7), translated("DISABLE"));
        QCOMPARE(int(rec(6).FunctionGroup), 4); // Macro1 is still there

        // A button bound to a set that does not exist.
        rec(8) = rec(6);
        rec(8).setMacroSetName(u"NoSuchSet");
        w.ButtonAssign().RelinkMacroButtons();
        QCOMPARE(int(rec(8).FunctionGroup), 10);
        // The set name is compared ignoring case.
        rec(9) = rec(6);
        rec(9).setMacroSetName(u"defaultmacroset");
        w.ButtonAssign().RelinkMacroButtons();
        QCOMPARE(int(rec(9).FunctionGroup), 4);
        // The current macro set stays the one the menu lists.
        QCOMPARE(db.CurrentMacroSetName(), QStringLiteral("DefaultMacroSet"));
    }

    // Names longer than the record's 30 units keep their binding.
    void longMacroNamesStayBound() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TdnMacroSetClass& db = *w.FMacroSetClass;
        const QString prefix = QStringLiteral("A very long macro name, prefix"); // 30 characters
        QCOMPARE(prefix.size(), 30);
        const QString long1 = prefix + QStringLiteral(" number one");
        const QString long2 = prefix + QStringLiteral(" number two");
        QVERIFY(db.CreateNewMacro(long1)); // position 2, item 1104
        QVERIFY(db.CreateNewMacro(long2)); // position 3, item 1105
        w.RefreshMacroMenu();
        choose(w, 6, 1104);
        choose(w, 7, 1105);
        QCOMPARE(rec(6).macroName(), prefix);
        QCOMPARE(rec(7).macroName(), prefix);
        w.ButtonAssign().RelinkMacroButtons();
        QCOMPARE(int(rec(6).FunctionGroup), 4);
        QCOMPARE(rec(6).MacroKeyInfo.macroName(), long1);
        QCOMPARE(int(rec(6).MacroKeyInfo.nMacroIndex), 2);
        QCOMPARE(rec(7).MacroKeyInfo.macroName(), long2);
        QCOMPARE(int(rec(7).MacroKeyInfo.nMacroIndex), 3);

        // A rename past the 30th character is noticed.
        QVERIFY(db.ReNameMacro(long2, prefix + QStringLiteral(" renamed")));
        w.ButtonAssign().RelinkMacroButtons();
        QCOMPARE(int(rec(7).FunctionGroup), 10);
        QCOMPARE(int(rec(6).FunctionGroup), 4);

        // A record without the full name is bound by its 30 units.
        kv::TBUTTONFUNCINFO bare = rec(6);
        std::memset(static_cast<void*>(&bare.MacroKeyInfo), 0, sizeof(bare.MacroKeyInfo));
        rec(8) = bare;
        w.ButtonAssign().RelinkMacroButtons();
        QCOMPARE(int(rec(8).FunctionGroup), 4);
        QCOMPARE(rec(8).MacroKeyInfo.macroName(), long1);
    }

    void atMostFiveMacrosPerProfile() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TdnMacroSetClass& db = *w.FMacroSetClass;
        for (const char* name : {"Macro3", "Macro4", "Macro5", "Macro6"})
            QVERIFY(db.CreateNewMacro(QString::fromLatin1(name)));
        w.RefreshMacroMenu();
        Warnings warnings;
        for (int k = 0; k < 5; ++k)
            choose(w, 6 + k, 1102 + k);
        QCOMPARE(w.ButtonAssign().GetAssignedMacroCount(), 5);
        QVERIFY(warnings.seen().isEmpty());
        const kv::TBUTTONFUNCINFO before = rec(11);
        choose(w, 11, 1107); // a sixth macro
        QCOMPARE(warnings.seen(), QStringList({macroWarning()}));
        QVERIFY(sameRecord(rec(11), before));
        QCOMPARE(w.ButtonAssign().GetAssignedMacroCount(), 5);
        choose(w, 11, 1102); // one of the five again
        QCOMPARE(int(rec(11).FunctionGroup), 4);
        QCOMPARE(warnings.seen().size(), 1);
    }

    void macroManagerAnswerIsAssigned() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TDM& dm = fx.dm();
        QString nameIn = QStringLiteral("<not called>");
        int result = kv::mrOk;
        QString nameOut;
        w.ButtonAssign().SetMacroManagerCall([&](kv::TdnMacroSetClass& set, QString& name, bool& needUpdate) {
            nameIn = name;
            needUpdate = false;
            Q_UNUSED(set);
            if (result == kv::mrOk)
                name = nameOut;
            return result;
        });
        // OK with Macro2.
        nameOut = QStringLiteral("Macro2");
        choose(w, 9, 1101);
        QCOMPARE(nameIn, QString()); // the button held no macro
        QCOMPARE(w.FMacroPath, dm.FProfileSettingGroup.ProfileSettingList[dm.FProfileIndex].macroFolder());
        QCOMPARE(rec(9).FunctionCode, 1103);
        QCOMPARE(int(rec(9).FunctionGroup), 4);
        QCOMPARE(rec(9).FunctionType, 17);
        QCOMPARE(rec(9).macroName(), QStringLiteral("Macro2"));
        QCOMPARE(rec(9).macroSetName(), QStringLiteral("DefaultMacroSet"));
        QCOMPARE(int(rec(9).MacroKeyInfo.nMacroIndex), 1);
        QCOMPARE(w.FCurrentMacro, 1);
        QCOMPARE(caption(w, 9), translated("MACRO") + QStringLiteral(" #2 <Macro2>"));

        // Cancelled: nothing changes; the manager got the button's macro.
        const kv::TBUTTONFUNCINFO before = rec(9);
        result = kv::mrCancel;
        choose(w, 9, 1101);
        QCOMPARE(nameIn, QStringLiteral("Macro2"));
        QVERIFY(sameRecord(rec(9), before));

        // OK with a macro the set does not hold: the button is disabled.
        result = kv::mrOk;
        nameOut = QStringLiteral("Nowhere");
        choose(w, 9, 1101);
        QCOMPARE(int(rec(9).FunctionGroup), 10);
        QCOMPARE(rec(9).FunctionCode, 17);
        QCOMPARE(rec(9).FunctionType, 0);
        QCOMPARE(caption(w, 9), translated("DISABLE"));
    }

    // Each showing of the menu marks the button's own function, on its level, and nothing else: not
    // the function of the button whose menu was shown before.
    void menuMarksOnlyTheButtonsFunction() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        QVERIFY(showWithMarkedFunctions(w));
        kv::TdnMenuItemsEx& top = w.DNMENUEX1->Items();
        const kv::TdnMenuItemsEx& basic = top[7].SubItems();
        const QStringList middle{translated("MIDDLE BUTTON")};
        const QStringList paste{translated("PASTE")};

        openMenuOf(w, 2);
        QCOMPARE(marked(top), middle);
        hover(top, 7);
        QCOMPARE(marked(basic), QStringList());
        w.DNMENUEX1->CloseMenu();

        openMenuOf(w, 5);
        QCOMPARE(marked(top), QStringList());
        hover(top, 7);
        QCOMPARE(marked(basic), paste);
        menuKey(Qt::Key_Escape);
        menuKey(Qt::Key_Escape);
        QVERIFY(!w.DNMENUEX1->IsMenuOpen());

        openMenuOf(w, 2);
        QCOMPARE(marked(top), middle);
        hover(top, 7);
        QCOMPARE(marked(basic), QStringList());
        w.DNMENUEX1->CloseMenu();
    }

    // An entry walked to with the arrow keys and left with Escape is not marked when its level is
    // shown again, in the same showing of the menu or the next.
    void entriesWalkedToAndLeftAreNotMarked() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        QVERIFY(showWithMarkedFunctions(w));
        kv::TdnMenuItemsEx& top = w.DNMENUEX1->Items();
        const kv::TdnMenuItemsEx& media = top[9].SubItems();

        // In a sub-level.
        openMenuOf(w, 2);
        hover(top, 9);
        menuKey(Qt::Key_Down);
        menuKey(Qt::Key_Down);
        QCOMPARE(marked(media), QStringList{translated("STOP")}); // where the walk is
        menuKey(Qt::Key_Escape);
        QVERIFY(!media.GetIsMenuOpened());
        hover(top, 8);
        hover(top, 9);
        QCOMPARE(marked(media), QStringList());
        menuKey(Qt::Key_Escape);
        menuKey(Qt::Key_Escape);
        QVERIFY(!w.DNMENUEX1->IsMenuOpen());
        openMenuOf(w, 2);
        QCOMPARE(marked(top), QStringList{translated("MIDDLE BUTTON")});
        hover(top, 9);
        QCOMPARE(marked(media), QStringList());
        w.DNMENUEX1->CloseMenu();

        // At the top level, for a button whose function lies in a sub-level.
        openMenuOf(w, 5);
        QCOMPARE(marked(top), QStringList());
        menuKey(Qt::Key_Down);
        QCOMPARE(marked(top), QStringList{translated("CLICK")});
        menuKey(Qt::Key_Escape);
        QVERIFY(!w.DNMENUEX1->IsMenuOpen());
        openMenuOf(w, 5);
        QCOMPARE(marked(top), QStringList());
        w.DNMENUEX1->CloseMenu();
    }

    // A macro deleted in the manager moves the macros after it to other slots: the button's caption
    // and the menu's mark both name the macro the mouse plays, by its slot, as the menu lists it.
    void macroCaptionAndMarkNameTheSlotThatPlays() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.FMacroSetClass->CreateNewMacro(QStringLiteral("Macro3")));
        w.ButtonAssign().RefreshButtonCaptions();
        choose(w, 6, 1103); // Macro2, slot 1
        QCOMPARE(caption(w, 6), translated("MACRO") + QStringLiteral(" #2 <Macro2>"));
        kv::TdnMenuItemsEx& top = openMenuOf(w, 6);
        hover(top, 10);
        QCOMPARE(marked(top[10].SubItems()), QStringList{caption(w, 6)});
        w.DNMENUEX1->CloseMenu();

        // In the manager Macro1 is deleted; the manager is left without OK.
        w.ButtonAssign().SetMacroManagerCall([](kv::TdnMacroSetClass& set, QString&, bool&) {
            set.DeleteMacro(QStringLiteral("Macro1"));
            return kv::mrCancel;
        });
        choose(w, 9, 1101);
        QCOMPARE(int(rec(6).MacroKeyInfo.nMacroIndex), 0);
        const QString plays = translated("MACRO") + QStringLiteral(" #1 <Macro2>");
        QCOMPARE(caption(w, 6), plays);
        openMenuOf(w, 6);
        hover(top, 10);
        QCOMPARE(marked(top[10].SubItems()), QStringList{plays});
        w.DNMENUEX1->CloseMenu();

        // The same after a language switch.
        w.PopBoxLanguage->setCurrentIndex(w.dnLanguage1->GetLanguageIndexByShortID(QStringLiteral("0804")));
        QCOMPARE(caption(w, 6), QString::fromUtf16(u"宏 #1 <Macro2>"));
        openMenuOf(w, 6);
        hover(top, 10);
        QCOMPARE(marked(top[10].SubItems()), QStringList{caption(w, 6)});
        w.DNMENUEX1->CloseMenu();
    }

    // The SetButton command captions buttons 0 .. ButtonCount - 1 from the working profile.
    void setButtonRefreshesTheCaptions() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TMOUSECONFIGINFO& config = fx.dm().FCurrentProfileInfo.ConfigInfo;
        config.ButtonFuncInfo[2].FunctionCode = 0;
        config.ButtonFuncInfo[2].FunctionIndex = 33; // captioned from its row
        config.ButtonFuncInfo[3].FunctionCode = 0;
        config.ButtonFuncInfo[3].FunctionIndex = 60;    // no such row
        config.ButtonFuncInfo[4].FunctionCode = 170101; // no such item
        config.ButtonFuncInfo[5].FunctionCode = 1;      // beyond ButtonCount: left alone
        config.ButtonCount = 5;
        QVERIFY(w.dnCommandSetting1.SetData(fx.dm().FAllProfileSettingInfo));
        QCOMPARE(caption(w, 2), translated("DPI +"));
        QCOMPARE(caption(w, 3), QString());
        QCOMPARE(caption(w, 4), QString());
        QCOMPARE(caption(w, 5), translated("DPI -"));
        // RefreshButtonCaptions covers all 18.
        w.ButtonAssign().RefreshButtonCaptions();
        QCOMPARE(caption(w, 5), translated("CLICK"));
    }

    void captionsFollowTheLanguage() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        choose(w, 6, 1102);
        const int zh = w.dnLanguage1->GetLanguageIndexByShortID(QStringLiteral("0804"));
        QVERIFY(zh > 0);
        w.PopBoxLanguage->setCurrentIndex(zh);
        QCOMPARE(translated("MACRO"), QStringLiteral("宏"));
        QCOMPARE(caption(w, 6), QStringLiteral("宏 #1 <Macro1>"));
        QCOMPARE(caption(w, 0), QStringLiteral("左键单击"));
        const int en = w.dnLanguage1->GetLanguageIndexByShortID(QStringLiteral("0409"));
        w.PopBoxLanguage->setCurrentIndex(en);
        QCOMPARE(caption(w, 6), translated("MACRO") + QStringLiteral(" #1 <Macro1>"));
    }

    // A key's name is no text of the language file: the key L is shown as "L" in every language,
    // although the Chinese table translates the "L" (left button) of the fire dialog.
    void keyCaptionsAreNotTranslated() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        const int zh = w.dnLanguage1->GetLanguageIndexByShortID(QStringLiteral("0804"));
        QVERIFY(zh > 0);
        w.PopBoxLanguage->setCurrentIndex(zh);
        QVERIFY(translated("L") != QStringLiteral("L"));
        {
            kv::DialogResponderScope answer([](QDialog& dialog) {
                auto* form = qobject_cast<kv::TFrmSingleKey*>(&dialog);
                form->FSingleKey.nKeyValue1 = 'L';
                form->BTNOK->click();
                return 0;
            });
            choose(w, 2, 6);
        }
        {
            kv::DialogResponderScope answer([](QDialog& dialog) {
                auto* form = qobject_cast<kv::TFrmCombo*>(&dialog);
                form->FComboKey.nKeyValue1 = 'R';
                form->BTNOK->click();
                return 0;
            });
            choose(w, 5, 7);
        }
        QCOMPARE(caption(w, 2), QStringLiteral("L"));
        QCOMPARE(hint(w, 2), QStringLiteral("L"));
        QCOMPARE(caption(w, 5), QStringLiteral("R"));
        QCOMPARE(hint(w, 5), QStringLiteral("R"));
        // Language switches leave the key names alone, tooltips included.
        const int en = w.dnLanguage1->GetLanguageIndexByShortID(QStringLiteral("0409"));
        w.PopBoxLanguage->setCurrentIndex(en);
        w.PopBoxLanguage->setCurrentIndex(zh);
        QCOMPARE(caption(w, 2), QStringLiteral("L"));
        QCOMPARE(w.AssignButtons[2]->toolTip(), QStringLiteral("L"));
        QCOMPARE(caption(w, 5), QStringLiteral("R"));
        // A menu function on the same button is translated again, now and after a switch.
        choose(w, 2, 3);
        QCOMPARE(caption(w, 2), QString::fromUtf16(u"中键"));
        w.PopBoxLanguage->setCurrentIndex(en);
        QCOMPARE(caption(w, 2), QStringLiteral("MIDDLE BUTTON"));
    }

    // Whatever the manager leaves in the database object is followed on every close, also without OK:
    // the macro buttons, their captions and the macro entry of the menu (else a button would name, and
    // on the next upload play, the macro that took the slot of a deleted one).
    void macroManagerEditsAreFollowedWithoutOk() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TDM& dm = fx.dm();
        choose(w, 6, 1102); // Macro1
        choose(w, 7, 1103); // Macro2
        QCOMPARE(w.DNMENUEX1->FindItemByID(11)->SubItems().Count(), 3);
        int result = kv::mrCancel;
        w.ButtonAssign().SetMacroManagerCall([&](kv::TdnMacroSetClass& set, QString&, bool&) {
            set.DeleteMacro(QStringLiteral("Macro1"));
            return result;
        });
        dm.SetProfileChanged(dm.FProfileIndex, false);
        const kv::TBUTTONFUNCINFO unrelated = rec(9);
        choose(w, 9, 1101);
        QVERIFY(sameRecord(rec(9), unrelated));  // the button the manager was opened for
        QCOMPARE(int(rec(6).FunctionGroup), 10); // its macro is gone
        QCOMPARE(caption(w, 6), translated("DISABLE"));
        QCOMPARE(int(rec(7).FunctionGroup), 4); // Macro2 took slot 0
        QCOMPARE(int(rec(7).MacroKeyInfo.nMacroIndex), 0);
        QCOMPARE(caption(w, 7), translated("MACRO") + QStringLiteral(" #1 <Macro2>"));
        QVERIFY(dm.IsProfileChanged(dm.FProfileIndex));
        const kv::TdnMenuItemsEx& macros = w.DNMENUEX1->FindItemByID(11)->SubItems();
        QCOMPARE(macros.Count(), 2);
        QCOMPARE(macros.GetItem(1)->Caption(), translated("MACRO") + QStringLiteral(" #1 <Macro2>"));

        // Nothing edited: nothing changes, the profile is not marked.
        dm.SetProfileChanged(dm.FProfileIndex, false);
        w.ButtonAssign().SetMacroManagerCall(
            [](kv::TdnMacroSetClass&, QString&, bool&) { return kv::mrCancel; });
        const kv::TBUTTONFUNCINFO seven = rec(7);
        choose(w, 9, 1101);
        QVERIFY(sameRecord(rec(7), seven));
        QVERIFY(!dm.IsProfileChanged(dm.FProfileIndex));
    }

    // A macro deleted in the manager moves the slots of the macros after it: the other profiles'
    // macro buttons follow too, and those profiles are marked for upload.
    void otherProfilesFollowTheMacroDatabase() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TDM& dm = fx.dm();
        choose(w, 7, 1103); // Macro2, slot 1
        const int other = (dm.FProfileIndex + 1) % kv::kProfileCount;
        auto profile = std::make_unique<kv::TMouseProfileInfo>();
        QVERIFY(dm.ReadProfileInfo(*profile, other));
        profile->ConfigInfo.ButtonFuncInfo[7] = rec(7);
        QVERIFY(dm.SaveBackToProfileInfo(*profile, other));
        dm.SetProfileChanged(other, false);
        QCOMPARE(int(rec(7).MacroKeyInfo.nMacroIndex), 1);

        w.ButtonAssign().SetMacroManagerCall([&](kv::TdnMacroSetClass& set, QString&, bool&) {
            set.DeleteMacro(QStringLiteral("Macro1"));
            return kv::mrCancel;
        });
        choose(w, 9, 1101);
        QVERIFY(dm.ReadProfileInfo(*profile, other));
        QCOMPARE(int(profile->ConfigInfo.ButtonFuncInfo[7].FunctionGroup), 4);
        QCOMPARE(int(profile->ConfigInfo.ButtonFuncInfo[7].MacroKeyInfo.nMacroIndex), 0);
        QVERIFY(dm.IsProfileChanged(other));
        QVERIFY(dm.GetAllProfilesMacroIndexList().contains(0));
        QVERIFY(!dm.GetAllProfilesMacroIndexList().contains(1));

        // Nothing moved: the other profile is left alone.
        dm.SetProfileChanged(other, false);
        w.ButtonAssign().SetMacroManagerCall(
            [](kv::TdnMacroSetClass&, QString&, bool&) { return kv::mrCancel; });
        choose(w, 9, 1101);
        QVERIFY(!dm.IsProfileChanged(other));
    }

    // The manager's OK deletes Macro1 (its file is written) and names a sixth macro for a profile that
    // has five: the choice is refused, and by the time the warning is shown every kept profile follows
    // the database already (a program that ends while the warning is open leaves no button naming the
    // slot of a macro that is gone), marked for upload.
    void aRefusedSixthMacroLeavesEveryProfileFollowingTheDatabase() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TDM& dm = fx.dm();
        kv::TdnMacroSetClass& db = *w.FMacroSetClass;
        for (const char* name : {"Macro3", "Macro4", "Macro5", "Macro6", "Macro7"})
            QVERIFY(db.CreateNewMacro(QString::fromLatin1(name)));
        db.SaveMacroSetDB();
        w.RefreshMacroMenu();
        // Another profile plays Macro2 (slot 1), kept in both copies.
        const int other = (dm.FProfileIndex + 1) % kv::kProfileCount;
        auto profile = std::make_unique<kv::TMouseProfileInfo>();
        QVERIFY(dm.ReadProfileInfo(*profile, other));
        choose(w, 11, 1103);
        profile->ConfigInfo.ButtonFuncInfo[7] = rec(11);
        choose(w, 11, kv::TButtonAssign::kCodeDisable);
        QVERIFY(dm.SaveBackToProfileInfo(*profile, other));
        for (int k = 0; k < 5; ++k) // Macro3 .. Macro7
            choose(w, 6 + k, 1104 + k);
        dm.SaveBackAllProfileInfoToRegistry();
        dm.SaveBackAllProfileInfoToFile();
        for (int p = 0; p < kv::kProfileCount; ++p)
            dm.SetProfileChanged(p, false);

        w.ButtonAssign().SetMacroManagerCall([&](kv::TdnMacroSetClass& set, QString& name, bool&) {
            set.DeleteMacro(QStringLiteral("Macro1"));
            set.SaveMacroSetDB();
            name = QStringLiteral("Macro2"); // a sixth macro for this profile
            return kv::mrOk;
        });
        int keptSlot = -1;
        bool marked = false;
        QStringList seen;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            if (auto* one = qobject_cast<kv::TFrmDialog*>(&dialog))
                seen << one->LabelText->text();
            // What a restart would find if the program ended now.
            const kv::TdnProfile& store = *dm.FProfileGroup[static_cast<std::size_t>(other)];
            const QByteArray image =
                dm.Registry().readBinary(store.RootKey(), store.KeyPath(), store.FileName()).value_or(QByteArray());
            kv::TMouseProfileInfo kept{};
            std::memcpy(&kept, image.constData(), std::min<std::size_t>(sizeof(kept), std::size_t(image.size())));
            keptSlot = kept.ConfigInfo.ButtonFuncInfo[7].MacroKeyInfo.nMacroIndex;
            marked = dm.IsProfileChanged(other) && dm.Backlog().NamesAnything();
            return kv::mrOk;
        });
        choose(w, 11, 1101);
        QCOMPARE(seen, QStringList{translated("YOU CAN ASSIGN MACROS TO BUTTONS SHALL NOT EXCEED 5 .")});
        QCOMPARE(keptSlot, 0); // Macro2 moved up
        QVERIFY(marked);
    }

    // While the manager is open the mouse switches profile; Macro1 is deleted there and the manager
    // left without saving. The macro buttons of the profile switched to stay bound as they were (the
    // switch does not re-link them to the unfinished edits), and after the close every button still
    // plays its macro.
    void aProfileSwitchDuringTheManagerKeepsTheButtonsOfAnEditGivenUp() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TDM& dm = fx.dm();
        choose(w, 6, 1102); // Macro1, slot 0
        choose(w, 7, 1103); // Macro2, slot 1
        const int other = (dm.FProfileIndex + 1) % kv::kProfileCount;
        auto profile = std::make_unique<kv::TMouseProfileInfo>();
        QVERIFY(dm.ReadProfileInfo(*profile, other));
        profile->ConfigInfo.ButtonFuncInfo[6] = rec(6);
        profile->ConfigInfo.ButtonFuncInfo[7] = rec(7);
        QVERIFY(dm.SaveBackToProfileInfo(*profile, other));
        const kv::TBUTTONFUNCINFO six = rec(6);
        const kv::TBUTTONFUNCINFO seven = rec(7);

        struct {
            bool boundWhileOpen = false;
            QStringList asked;
        } seen;
        kv::DialogResponderScope answer([&](QDialog& dialog) {
            if (auto* question = qobject_cast<kv::TFrmDialog*>(&dialog)) {
                seen.asked << question->LabelText->text();
                return kv::mrOk;
            }
            auto* m = qobject_cast<kv::TFrmMacro*>(&dialog);
            if (m == nullptr)
                return kv::mrOk; // the hook library's absence
            m->ListBoxMacroList->setCurrentRow(0);
            m->BSBTNDELETEMACRO->click();
            w.WMProfileSwitched(other);
            seen.boundWhileOpen =
                dm.FProfileIndex == other && sameRecord(rec(6), six) && sameRecord(rec(7), seven);
            m->BTNCANCEL->click();
            return 0;
        });
        choose(w, 9, 1101);
        QVERIFY(seen.boundWhileOpen);
        QCOMPARE(seen.asked, QStringList({translated("ARE YOU SURE YOU WANT TO DELETE THIS MACRO?"),
                                          translated("DO YOU WANT TO LEAVE MACRO MANAGER WITHOUT SAVING?")}));
        QCOMPARE(dm.FProfileIndex, other);
        QVERIFY(sameRecord(rec(6), six));
        QVERIFY(sameRecord(rec(7), seven));
        QCOMPARE(caption(w, 6), translated("MACRO") + QStringLiteral(" #1 <Macro1>"));
        QCOMPARE(w.FMacroSetClass->CurrentMacroClass().MacroListCount(), 2);
        QCOMPARE(w.DNMENUEX1->FindItemByID(11)->SubItems().Count(), 3);
    }

    // A button bound to a macro of another set keeps that macro and plays it from a slot of its own,
    // behind the current set's macros; the macro area the upload gets holds it there. A macro chosen
    // from the menu keeps the slot it is listed with.
    void aMacroOfAnotherSetPlaysFromASlotOfItsOwn() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TdnMacroSetClass& db = *w.FMacroSetClass;
        QVERIFY(db.CreateNewMacroSet(QStringLiteral("SetB")));
        QVERIFY(db.CreateNewMacro(QStringLiteral("B0")));
        QVERIFY(db.CreateNewMacro(QStringLiteral("B1")));
        db.CurrentMacroClass().SetMacroAutoDelay(1, 1); // B1's own content
        db.SaveBackCurrentMacroClassDataToCurrentMacroList();
        const kv::TMACROKEYINFO b1 = db.CurrentMacroClass().MacroKeyInfoList()[1];
        db.SwitchToMacroSet(QStringLiteral("DefaultMacroSet"));

        choose(w, 7, 1103); // Macro2, slot 1
        rec(6) = rec(7);
        rec(6).ButtonIndex = 6;
        rec(6).setMacroSetName(u"SetB");
        rec(6).setMacroName(u"B1");
        rec(6).MacroKeyInfo = b1; // position 1 of its own set
        choose(w, 8, 1102);       // Macro1 from the menu: every macro button is re-linked
        QCOMPARE(int(rec(8).MacroKeyInfo.nMacroIndex), 0);
        QCOMPARE(int(rec(7).MacroKeyInfo.nMacroIndex), 1);
        QCOMPARE(int(rec(6).FunctionGroup), 4);
        QCOMPARE(int(rec(6).MacroKeyInfo.nMacroIndex), 2);
        QCOMPARE(rec(6).MacroKeyInfo.macroName(), QStringLiteral("B1"));
        QCOMPARE(int(rec(6).MacroKeyInfo.nAutoAddDelay), 1);
        w.ButtonAssign().RefreshButtonCaptions();
        QCOMPARE(caption(w, 6), translated("MACRO") + QStringLiteral(" #3 <B1>"));
        QCOMPARE(w.ButtonAssign().MarkedMenuItemID(6), -1); // the menu does not list it
        QCOMPARE(w.ButtonAssign().GetAssignedMacroCount(), 3);

        auto area = std::make_unique<kv::TMACROKEYINFOLIST>();
        w.ButtonAssign().GetDeviceMacroKeyInfoList(*area);
        QCOMPARE(area->macroInfoCount(), 3);
        QCOMPARE(area->MacroInfos[0].macroName(), QStringLiteral("Macro1"));
        QCOMPARE(area->MacroInfos[1].macroName(), QStringLiteral("Macro2"));
        QCOMPARE(area->MacroInfos[2].macroName(), QStringLiteral("B1"));
        // The current set stays the one the menu lists.
        QCOMPARE(db.CurrentMacroSetName(), QStringLiteral("DefaultMacroSet"));
    }

    void aButtonClickOpensTheMenuOnItsFunction() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        w.show();
        w.AssignButtons[4]->click();
        QCOMPARE(w.ButtonAssign().FSelectedButtonIndex, 4);
        QVERIFY(w.DNMENUEX1->IsMenuOpen());
        QCOMPARE(kv::TdnMenuEx::SharedSelectedMenuID(), qint64(14)); // DPI +
        w.DNMENUEX1->CloseMenu();
        // The menus report their choice to the assignment.
        QVERIFY(w.DNMENUEX1->OnItemsClick());
        QVERIFY(w.dnMenuEx1111->OnItemsClick());
        QVERIFY(w.DNMENUEX12222->OnItemsClick());
        kv::TdnMenuItemEx* middle = w.DNMENUEX1->FindItemByID(3);
        QVERIFY(middle != nullptr);
        kv::ExecuteItem(*middle);
        QCOMPARE(int(rec(4).FunctionIndex), 2);
        QCOMPARE(caption(w, 4), translated("MIDDLE BUTTON"));
    }

    void menuIdentifiersAreDecoded_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("macroIndex");
        QTest::addColumn<QString>("setName");
        QTest::addColumn<QString>("macroName");
        QTest::newRow("top item") << 5 << -3 << ""
                                  << "";
        QTest::newRow("sub-item") << 803 << 1 << ""
                                  << "";
        QTest::newRow("macro manager") << 1101 << -1 << "DefaultMacroSet"
                                       << "";
        QTest::newRow("first macro") << 1102 << 0 << "DefaultMacroSet"
                                     << "Macro1";
        QTest::newRow("second macro") << 1103 << 1 << "DefaultMacroSet"
                                      << "Macro2";
        QTest::newRow("no such macro") << 1110 << 8 << "DefaultMacroSet"
                                       << "";
        QTest::newRow("third level") << 170102 << -1 << ""
                                     << "";
        QTest::newRow("too large") << 1000000 << -3 << ""
                                   << "";
    }
    void menuIdentifiersAreDecoded() {
        QFETCH(int, code);
        QFETCH(int, macroIndex);
        QFETCH(QString, setName);
        QFETCH(QString, macroName);
        CfgFixture fx;
        const kv::TSelectedMenuItemInfo info = fx.window().ButtonAssign().DecodeMenuItemID(code);
        QCOMPARE(info.AMenuItemId, code);
        QCOMPARE(info.MacroSetIndex, 0);
        QCOMPARE(info.MacroIndex, macroIndex);
        QCOMPARE(info.MacroSetName, setName);
        QCOMPARE(info.MacroName, macroName);
    }

    void functionRowsAndCodes() {
        QCOMPARE(kv::GetRowOfFunctionCode(801), 7);
        QCOMPARE(kv::GetRowOfFunctionCode(11), 30);
        QCOMPARE(kv::GetRowOfFunctionCode(17), 17); // no row: the code itself
        QCOMPARE(kv::GetFunctionCodeOfRow(28), 1008);
        QCOMPARE(kv::GetFunctionCodeOfRow(39), -1);
        QCOMPARE(kv::GetFunctionCodeOfRow(-1), -1);
        kv::TBUTTONFUNCINFO r{};
        r.FunctionType = 16;
        r.SingleKeyInfo.nKeyValue1 = 'A';
        kv::MakeDisabledButtonFunction(r);
        QCOMPARE(int(r.FunctionGroup), 10);
        QCOMPARE(int(r.FunctionIndex), 17);
        QCOMPARE(r.FunctionCode, 17);
        QCOMPARE(r.FunctionType, 16); // left as it was
        QCOMPARE(int(r.SingleKeyInfo.nKeyValue1), int('A'));
    }
};

QTEST_MAIN(TestButtonAssign)
#include "test_button_assign.moc"
