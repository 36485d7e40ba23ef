// No macro button plays another macro than its record names, whatever happened to the macro database
// between the buttons' last store and the upload: a macro deleted and the settings then given up (the
// window closed without saving, or the program killed) before a new start, a profile file loaded
// after its macro went, more macros played than the mouse has slots, a menu choice that moves another
// button's macro. Each case through the real window, its menu, the macro manager and the file
// buttons, against the emulated mouse; afterwards every macro button of every profile is compared in
// its caption, both stored copies, the mouse's button table and the slot's content with
// MacroSet.MSDB. Also the mark of the mouse's macro area, which keeps a change of what the played
// slots hold owed until an upload of it reached the mouse.
#include "MacroButtonCheck.h"
#include "UploadBench.h"
#include "WindowClicks.h"

#include "cfg/ButtonAssign.h"
#include "cfg/MacroManagerDialog.h"
#include "cfg/MessageDialog.h"
#include "cfg/ProfileActions.h"
#include "cfg/controls/BitmapStateButton.h"
#include "core/device/DeviceEncoders.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/FunctionTables.h"
#include "skin/PopupMenu.h"
#include "skin/lang/TranslateEngine.h"
#include "support/RecordBuilders.h"

#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using kv::TButtonAssign;
using kvcfgtest::macroCaption;
using kvcfgtest::UploadBench;
using kvcfgtest::chooseFromMenu;
using kvcfgtest::click;
using kvtest::keyAction;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The assign button the macro manager is opened from where no button's own macro is meant (OK
// assigns it the macro the manager ends on).
constexpr int kManagerButton = 12;

QString translated(const char* original) {
    return kv::TranslateText(QString::fromUtf8(original));
}


QString caption(kv::TKVCFGMAIN& w, int b) {
    return w.AssignButtons[static_cast<std::size_t>(b)]->text();
}

kv::TKVCFGMAIN& shown(kv::TKVCFGMAIN& w) {
    w.show();
    return w;
}

// A click on the macro's row of the manager's list.
void selectMacro(kv::TFrmMacro& m, const QString& name) {
    QListWidget* list = m.ListBoxMacroList;
    const int row = static_cast<int>(kvcfgtest::rowsOf(list).split(u'|').indexOf(name));
    QVERIFY(row >= 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    QCOMPARE(list->currentRow(), row);
}

// The macro manager opened from assign button b's menu and driven by `drive`; its questions are
// answered OK and noted with the other dialogs of the bench.
void inManager(UploadBench& bench, int b, const std::function<void(kv::TFrmMacro&)>& drive) {
    bool opened = false;
    kv::DialogResponderScope answer([&](QDialog& dialog) {
        if (auto* m = qobject_cast<kv::TFrmMacro*>(&dialog)) {
            opened = true;
            drive(*m);
            return 0;
        }
        if (auto* d = qobject_cast<kv::TFrmDialog*>(&dialog))
            bench.dialogs.push_back({d->LabelTitle->text(), d->LabelText->text(), QString()});
        return int(kv::mrOk);
    });
    chooseFromMenu(bench.window(), b, TButtonAssign::kCodeMacroManager);
    QVERIFY(opened);
}

// Macro `name` deleted in the manager, which is then closed with OK (MacroSet.MSDB is written).
std::function<void(kv::TFrmMacro&)> deleteMacro(const QString& name) {
    return [name](kv::TFrmMacro& m) {
        selectMacro(m, name);
        click(m.BSBTNDELETEMACRO);
        click(m.BTNOK);
    };
}

// In the manager `action` is clicked on Macro3; then Macro2 is selected again and OK closes it.
std::function<void(kv::TFrmMacro&)> onMacro3(kv::TBitmapStateButton* kv::TFrmMacro::*action) {
    return [action](kv::TFrmMacro& m) {
        selectMacro(m, QStringLiteral("Macro3"));
        click(m.*action);
        selectMacro(m, QStringLiteral("Macro2"));
        click(m.BTNOK);
    };
}

// The window closed and the settings question answered CANCEL; then a new start on the same folders.
kv::TKVCFGMAIN& closeWithoutSavingAndStartAgain(UploadBench& bench) {
    bench.answer = kv::mrCancel;
    click(bench.window().BtnClose);
    bench.answer = kv::mrOk;
    return shown(bench.restart());
}

QString disagreement(UploadBench& bench, int* checked = nullptr) {
    return kvcfgtest::macroButtonDisagreement(
        [&bench](std::size_t address, std::size_t length) { return bench.memory(address, length); },
        bench.window(), checked);
}

// Assign button b of stored profile p is the disabled button, and the mouse's entry for it is empty.
void verifyDisabled(UploadBench& bench, int p, int b) {
    QString why;
    const auto profile = kvcfgtest::storedProfile(bench.dm(), p, why);
    QVERIFY2(profile != nullptr, qPrintable(why));
    const kv::TBUTTONFUNCINFO& r = profile->ConfigInfo.ButtonFuncInfo[b];
    QCOMPARE(int(r.FunctionGroup), int(kv::kFunctionGroupMediaKey));
    QCOMPARE(r.FunctionCode, TButtonAssign::kCodeDisable);
    int entry = 0;
    while (kv::kUploadButtonOrder[static_cast<std::size_t>(entry)] != b + 1)
        ++entry;
    const Bytes table = bench.memory(kv::DeviceButtonTableAddress(p), kv::kDeviceButtonTableSize);
    QCOMPARE(Bytes(table.begin() + 1 + 4 * entry, table.begin() + 5 + 4 * entry), Bytes(4, 0));
}

QStringList storedMacroNames(UploadBench& bench) {
    kv::TdnMacroSetClass file;
    file.LoadMacrosetDB(bench.dm().GetPersonalDocumentMacroDatabasePath());
    return file.GetMacroListNamesByMacroSetName(kv::TdnMacroSetClass::kDefaultMacroSetName);
}

// Every profile owed to the mouse (as on a new mouse), so that the first APPLY writes them all.
void oweEveryProfile(UploadBench& bench) {
    for (int p = 0; p < kv::kProfileCount; ++p)
        bench.dm().SetProfileChanged(p, true);
}

// MacroSet.MSDB with the default set's Macro1 (A), Macro2 (B) and Macro3 (C); every profile owed.
void writeThreeMacros(UploadBench& bench) {
    oweEveryProfile(bench);
    kv::TdnMacroSetClass db;
    db.OpenWithDefaultMacroSet(bench.dm().GetPersonalDocumentMacroDatabasePath());
    db.CreateNewMacro(QStringLiteral("Macro3"));
    for (int k = 0; k < 3; ++k)
        kvtest::setMacroActions(db, k, {keyAction('A' + k, true), keyAction('A' + k, false)});
    db.SaveMacroSetDB();
}

// MacroSet.MSDB with a full default set, M01 .. M30 (each its own key), and the set SetA with A1.
void writeFullSetAndAnother(UploadBench& bench) {
    kv::TdnMacroSetClass db;
    db.LoadMacrosetDB(bench.dm().GetPersonalDocumentMacroDatabasePath());
    db.CreateNewMacroSet(kv::TdnMacroSetClass::kDefaultMacroSetName);
    for (int k = 0; k < kv::kMacroCount; ++k) {
        db.CreateNewMacro(QStringLiteral("M%1").arg(k + 1, 2, 10, QLatin1Char('0')));
        const int key = k < 26 ? 'A' + k : '0' + k - 26;
        kvtest::setMacroActions(db, k, {keyAction(key, true), keyAction(key, false)});
    }
    db.CreateNewMacroSet(QStringLiteral("SetA"));
    db.CreateNewMacro(QStringLiteral("A1"));
    kvtest::setMacroActions(db, 0, {keyAction(0x60, true), keyAction(0x60, false)});
    db.SwitchToMacroSet(kv::TdnMacroSetClass::kDefaultMacroSetName);
    db.SaveMacroSetDB();
}

// A button bound to macro `name` of set `set`, naming slot `slot` (as a profile made elsewhere has it).
kv::TBUTTONFUNCINFO macroButton(const kv::TBUTTONFUNCINFO& old, const QString& set, const QString& name,
                                int slot) {
    kv::TBUTTONFUNCINFO r = old;
    r.FunctionGroup = kv::kFunctionGroupMacro;
    r.FunctionIndex = TButtonAssign::kMacroFunctionRow;
    r.FunctionType = kv::kFunctionTypeMacro;
    r.FunctionCode = TButtonAssign::kCodeFirstMacro + slot;
    r.setMacroSetName(set);
    r.setMacroName(name);
    std::memset(static_cast<void*>(&r.MacroKeyInfo), 0, sizeof r.MacroKeyInfo);
    r.MacroKeyInfo.setMacroName(name);
    r.MacroKeyInfo.nMacroIndex = static_cast<std::uint16_t>(slot);
    return r;
}

// Stored profiles (both copies, owed to the mouse) whose assign buttons 6 .. 11 play the default
// set's macros 6p .. 6p + 5, so that all 30 are played; `edit` adds to profile p before it is stored.
void storeThirtyPlayed(UploadBench& bench,
                       const std::function<void(kv::TMouseProfileInfo&, int)>& edit = {}) {
    kv::TDM& dm = bench.dm();
    auto profile = std::make_unique<kv::TMouseProfileInfo>();
    for (int p = 0; p < kv::kProfileCount; ++p) {
        dm.ReadProfileInfo(*profile, p);
        kv::TBUTTONFUNCINFO* buttons = profile->ConfigInfo.ButtonFuncInfo;
        for (int k = 0; k < 6; ++k) {
            const int slot = 6 * p + k;
            buttons[6 + k] = macroButton(buttons[6 + k], kv::TdnMacroSetClass::kDefaultMacroSetName,
                                         QStringLiteral("M%1").arg(slot + 1, 2, 10, QLatin1Char('0')), slot);
        }
        if (edit)
            edit(*profile, p);
        dm.SaveBackToProfileInfo(*profile, p);
        dm.SetProfileChanged(p, true);
    }
    dm.SaveBackAllProfileInfoToRegistry();
    dm.SaveBackAllProfileInfoToFile();
    dm.ReadCurrentProfileInfo();
}

// The warning that names the buttons that found no slot.
kvcfgtest::ShownDialog noSlotWarning(const QString& buttons) {
    return {translated("WARNING"), kv::TranslateText(QString::fromLatin1(kv::kNoMacroSlotText)).arg(buttons),
            QString()};
}

bool shownOnce(const UploadBench& bench, const kvcfgtest::ShownDialog& wanted) {
    return std::count_if(bench.dialogs.begin(), bench.dialogs.end(), [&](const kvcfgtest::ShownDialog& d) {
               return d.title == wanted.title && d.text == wanted.text;
           }) == 1;
}

// The value "PendingUpload" beside the stores names the macro area.
bool macroAreaKeptOwed(UploadBench& bench) {
    const std::optional<std::int32_t> value = bench.dm().Registry().readInteger(
        kv::registry::HKEY_CURRENT_USER, bench.dm().FOptionsFromConfigFile.ProfileRegFolder,
        kv::TMouseBacklog::kValueName);
    return value && (static_cast<std::uint32_t>(*value) & kv::TMouseBacklog::kMacroAreaBit) != 0;
}

} // namespace

class TestMacroRelink : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Macro1 plays on a button of the shown profile and of another; APPLY. In the manager Macro1 is
    // deleted and OK writes MacroSet.MSDB; then the window is closed without saving (or the program
    // killed) and started again. APPLY: the buttons of Macro1 are disabled in both stored copies and
    // in the mouse, no button plays another macro than it names, and an edit given up stays given up.
    void aDeletedMacroPlaysNowhereAfterARestart() {
        for (const bool closed : {true, false}) {
            qInfo() << (closed ? "closed, CANCEL, started again" : "killed, started again");
            UploadBench bench(true, false);
            writeThreeMacros(bench);
            kv::TKVCFGMAIN* w = &shown(bench.createWindow());
            const int own = bench.dm().FProfileIndex;
            const int other = (own + 1) % kv::kProfileCount;
            chooseFromMenu(*w, 6, 1102); // Macro1
            chooseFromMenu(*w, 7, 1103); // Macro2
            click(w->ProfileButtons[static_cast<std::size_t>(other)]);
            chooseFromMenu(*w, 6, 1102); // Macro1
            chooseFromMenu(*w, 8, 1104); // Macro3
            click(w->ProfileButtons[static_cast<std::size_t>(own)]);
            click(w->BtnApply);
            int checked = 0;
            QCOMPARE(disagreement(bench, &checked), QString());
            QCOMPARE(checked, 4);
            // An edit not saved: the close without saving (or the kill) gives it up, the re-link of the
            // stored copies stores nothing of it.
            const QString tenBefore = caption(*w, 10);
            chooseFromMenu(*w, 10, 13); // DPI SWITCH
            QCOMPARE(caption(*w, 10), translated("DPI SWITCH"));

            inManager(bench, kManagerButton, deleteMacro(QStringLiteral("Macro1")));
            QCOMPARE(storedMacroNames(bench),
                     (QStringList{QStringLiteral("Macro2"), QStringLiteral("Macro3")}));
            if (closed)
                w = &closeWithoutSavingAndStartAgain(bench);
            else
                w = &shown(bench.restart());

            bench.dialogs.clear();
            click(w->BtnApply);
            QVERIFY(bench.dialogs.empty());
            QCOMPARE(disagreement(bench, &checked), QString());
            QCOMPARE(checked, 2); // Macro2 and Macro3 (the manager's choice was not saved)
            verifyDisabled(bench, own, 6);
            verifyDisabled(bench, other, 6);
            QCOMPARE(caption(*w, 6), translated("DISABLE"));
            QCOMPARE(caption(*w, 7), macroCaption(0, QStringLiteral("Macro2")));
            QCOMPARE(caption(*w, 10), tenBefore);
            click(w->ProfileButtons[static_cast<std::size_t>(other)]);
            QCOMPARE(caption(*w, 6), translated("DISABLE"));
            QCOMPARE(caption(*w, 8), macroCaption(1, QStringLiteral("Macro3")));
        }
    }

    // A profile saved with a macro button; the macro deleted (OK); the saved file loaded: the button is
    // disabled in the stores at once, and APPLY after a switch to another profile, or after a close
    // without saving and a new start, gives the mouse no entry that plays another macro.
    void aLoadedProfileFileFollowsTheMacroDatabase() {
        for (const bool closed : {false, true}) {
            qInfo() << (closed ? "closed, CANCEL, started again" : "another profile shown");
            UploadBench bench(true, false);
            writeThreeMacros(bench);
            kv::TKVCFGMAIN* w = &shown(bench.createWindow());
            const int own = bench.dm().FProfileIndex;
            chooseFromMenu(*w, 6, 1102); // Macro1
            chooseFromMenu(*w, 7, 1104); // Macro3
            const QString file = bench.fixture().home().path() + QStringLiteral("/saved.pfd");
            w->ProfileActions().SetSaveDialog(
                [&](const QString&, const QString&, const QString&) { return file; });
            click(w->BtnSave);
            QVERIFY(QFileInfo(file).isFile());

            inManager(bench, kManagerButton, deleteMacro(QStringLiteral("Macro1")));
            w->ProfileActions().SetOpenDialog([&](const QString&, const QString&) { return file; });
            click(w->BtnLoad);
            QCOMPARE(caption(*w, 6), translated("DISABLE"));
            QCOMPARE(caption(*w, 7), macroCaption(1, QStringLiteral("Macro3")));

            if (closed)
                w = &closeWithoutSavingAndStartAgain(bench);
            else
                click(w->ProfileButtons[static_cast<std::size_t>((own + 1) % kv::kProfileCount)]);
            click(w->BtnApply);
            int checked = 0;
            QCOMPARE(disagreement(bench, &checked), QString());
            QCOMPARE(checked, 1); // Macro3
            verifyDisabled(bench, own, 6);
        }
    }

    // All 30 slots are played by the default set's macros, and two profiles made elsewhere have a
    // button of SetA's A1. At the start those buttons are disabled (both stored copies) and the user
    // is told which; after a close without saving and a new start APPLY gives the mouse agreeing
    // buttons only.
    void aMacroThatFindsNoSlotDisablesItsButtonsAndSaysSo() {
        UploadBench bench(true, false);
        writeFullSetAndAnother(bench);
        storeThirtyPlayed(bench, [](kv::TMouseProfileInfo& profile, int p) {
            if (p == 0 || p == 3)
                profile.ConfigInfo.ButtonFuncInfo[12] = macroButton(
                    profile.ConfigInfo.ButtonFuncInfo[12], QStringLiteral("SetA"), QStringLiteral("A1"), 0);
        });
        kv::TKVCFGMAIN* w = &shown(bench.createWindow());
        QTest::qWait(0); // the start's message comes once the window is up
        QVERIFY(shownOnce(bench, noSlotWarning(translated("PROFILE1") + QStringLiteral(" <A1>, ") +
                                               translated("PROFILE4") + QStringLiteral(" <A1>"))));

        w = &closeWithoutSavingAndStartAgain(bench);
        QTest::qWait(0);
        bench.dialogs.clear();
        click(w->BtnApply);
        QVERIFY(bench.dialogs.empty());
        int checked = 0;
        QCOMPARE(disagreement(bench, &checked), QString());
        QCOMPARE(checked, kv::kMacroCount);
        verifyDisabled(bench, 0, 12);
        verifyDisabled(bench, 3, 12);
    }

    // A profile in memory that the start did not see (taken from elsewhere after it) has a button of a
    // macro that is gone and one of a macro that finds no slot: APPLY disables both, in the stores and
    // in the mouse, and names the second.
    void anApplyWritesNoEntryOfAMacroGoneOrWithoutASlot() {
        UploadBench bench(true, false);
        writeFullSetAndAnother(bench);
        storeThirtyPlayed(bench);
        kv::TKVCFGMAIN& w = shown(bench.createWindow());
        const int other = (bench.dm().FProfileIndex + 2) % kv::kProfileCount;
        auto profile = bench.readProfile(other);
        kv::TBUTTONFUNCINFO* buttons = profile->ConfigInfo.ButtonFuncInfo;
        buttons[12] =
            macroButton(buttons[12], kv::TdnMacroSetClass::kDefaultMacroSetName, QStringLiteral("Gone"), 3);
        buttons[13] = macroButton(buttons[13], QStringLiteral("SetA"), QStringLiteral("A1"), 0);
        bench.dm().SaveBackToProfileInfo(*profile, other);
        bench.dm().SetProfileChanged(other, true);
        QTest::qWait(0);
        bench.dialogs.clear();

        click(w.BtnApply);
        QCOMPARE(bench.dialogs.size(), std::size_t(1));
        QVERIFY(shownOnce(bench, noSlotWarning(kv::TranslateText(QStringLiteral("PROFILE%1").arg(other + 1)) +
                                               QStringLiteral(" <A1>"))));
        int checked = 0;
        QCOMPARE(disagreement(bench, &checked), QString());
        QCOMPARE(checked, kv::kMacroCount);
        verifyDisabled(bench, other, 12);
        verifyDisabled(bench, other, 13);
    }

    // The current set is full; another profile plays M01 .. M04, and the shown one has SetA's A1,
    // which plays the first slot no button of the current set plays (M05's). Choosing M05 from the
    // menu for another button moves A1 to the next free slot: its caption and hint say so at once,
    // and the mouse plays it there after APPLY.
    void aMenuChoiceRecaptionsEveryButtonWhoseSlotMoved() {
        UploadBench bench(true, false);
        writeFullSetAndAnother(bench);
        const int own = UploadBench::kStoredCurrentProfile;
        {
            kv::TDM& dm = bench.dm();
            auto profile = std::make_unique<kv::TMouseProfileInfo>();
            for (int p = 0; p < kv::kProfileCount; ++p) {
                dm.ReadProfileInfo(*profile, p);
                kv::TBUTTONFUNCINFO* buttons = profile->ConfigInfo.ButtonFuncInfo;
                for (int k = 0; k < 4 && p == (own + 1) % kv::kProfileCount; ++k)
                    buttons[6 + k] = macroButton(buttons[6 + k], kv::TdnMacroSetClass::kDefaultMacroSetName,
                                                 QStringLiteral("M0%1").arg(k + 1), k);
                if (p == own)
                    buttons[6] = macroButton(buttons[6], QStringLiteral("SetA"), QStringLiteral("A1"), 0);
                dm.SaveBackToProfileInfo(*profile, p);
                dm.SetProfileChanged(p, true);
            }
            dm.SaveBackAllProfileInfoToRegistry();
            dm.SaveBackAllProfileInfoToFile();
            dm.ReadCurrentProfileInfo();
        }
        kv::TKVCFGMAIN& w = shown(bench.createWindow());
        QCOMPARE(bench.dm().FProfileIndex, own);
        QCOMPARE(caption(w, 6), macroCaption(4, QStringLiteral("A1")));

        chooseFromMenu(w, 7, TButtonAssign::kCodeFirstMacro + 4); // M05
        QCOMPARE(caption(w, 7), macroCaption(4, QStringLiteral("M05")));
        QCOMPARE(caption(w, 6), macroCaption(5, QStringLiteral("A1")));
        QCOMPARE(w.ButtonAssign().GetMacroHintText(6), translated("MACRO") + QStringLiteral(" #6 <A1 >"));
        click(w.BtnApply);
        int checked = 0;
        QCOMPARE(disagreement(bench, &checked), QString());
        QCOMPARE(checked, 6);
    }

    // An edit in the manager of a macro some button plays (or a delete that moves it to another slot)
    // leaves the mouse's macro area owed, kept in "PendingUpload" across a close without saving and a
    // new start, until an APPLY reached the mouse; an edit of a macro no stored button plays owes
    // nothing.
    void aChangeOfAPlayedMacroIsOwedToTheMouseUntilAnUpload() {
        struct Row {
            const char* edit;
            std::function<void(kv::TFrmMacro&)> drive; // opened for the button of Macro2; OK ends on it
            int slot;                                  // where Macro2 plays afterwards
            bool owed;
            bool unsavedMacro3 = false; // before the manager, Macro3 chosen for button 8 (not applied)
        };
        const Row rows[] = {
            {"a loop count for the played Macro2",
             [](kv::TFrmMacro& m) {
                 selectMacro(m, QStringLiteral("Macro2"));
                 click(m.BtnMacroLoop);
                 click(m.BTNOK);
             },
             1, true},
            {"a loop count for Macro3, which no button plays", onMacro3(&kv::TFrmMacro::BtnMacroLoop), 1,
             false},
            {"Macro1 deleted: Macro2 moves to slot 0", deleteMacro(QStringLiteral("Macro1")), 0, true},
            {"Macro3, chosen but not applied, deleted", onMacro3(&kv::TFrmMacro::BSBTNDELETEMACRO), 1, false,
             true},
        };
        for (const Row& row : rows) {
            qInfo() << row.edit;
            UploadBench bench(true, false);
            writeThreeMacros(bench);
            kv::TKVCFGMAIN* w = &shown(bench.createWindow());
            chooseFromMenu(*w, 6, 1103); // Macro2
            click(w->BtnApply);
            QVERIFY(!bench.dm().Backlog().IsMacroAreaChanged());
            if (row.unsavedMacro3)
                chooseFromMenu(*w, 8, 1104);

            inManager(bench, 6, row.drive);
            QCOMPARE(caption(*w, 6), macroCaption(row.slot, QStringLiteral("Macro2")));
            QCOMPARE(bench.dm().Backlog().IsMacroAreaChanged(), row.owed);
            QCOMPARE(macroAreaKeptOwed(bench), row.owed);

            w = &closeWithoutSavingAndStartAgain(bench);
            QCOMPARE(bench.dm().Backlog().IsMacroAreaChanged(), row.owed);
            click(w->BtnApply);
            QVERIFY(!bench.dm().Backlog().IsMacroAreaChanged());
            QVERIFY(!macroAreaKeptOwed(bench));
            QCOMPARE(disagreement(bench), QString());
        }
    }

    // The macro area's write fails: the mark stays (also in "PendingUpload"); the next APPLY that
    // reaches the mouse clears it, and the mouse then plays the edited macro.
    void aMacroAreaThatDidNotReachTheMouseStaysOwed() {
        UploadBench bench(true, false);
        writeThreeMacros(bench);
        kv::TKVCFGMAIN& w = shown(bench.createWindow());
        chooseFromMenu(w, 6, 1103); // Macro2, slot 1
        click(w.BtnApply);
        // The calls of an APPLY of the shown profile, as a clean run makes them for a profile the mouse
        // lacks (as after the manager's edit below: the level the mouse keeps is not read back).
        bench.dm().SetProfileChanged(bench.dm().FProfileIndex, true);
        bench.clearLog();
        click(w.BtnApply);
        const std::vector<kv::sim::LogEntry> clean = bench.log();
        const auto write = std::find_if(clean.begin(), clean.end(), [](const kv::sim::LogEntry& e) {
            return e.kind == kv::sim::LogEntry::Kind::SetFeature && e.command == 2 &&
                   e.address == kv::DeviceMacroSlotAddress(1);
        });
        QVERIFY(write != clean.end());

        inManager(bench, 6, [](kv::TFrmMacro& m) {
            click(m.BtnMacroLoop);
            click(m.BTNOK);
        });
        QVERIFY(bench.dm().Backlog().IsMacroAreaChanged());
        bench.mouse().withModel([&](kv::sim::FirmwareModel& m) {
            m.failNextFeatureCalls(1, kv::hid::status::GenFailure, static_cast<int>(write - clean.begin()));
        });
        bench.clearLog();
        bench.dialogs.clear();
        click(w.BtnApply);
        QCOMPARE(bench.dialogs.size(), std::size_t(1)); // the failed upload's warning
        const kv::sim::LogEntry failed = bench.log()[static_cast<std::size_t>(write - clean.begin())];
        QCOMPARE(failed.note, std::string("injected"));
        QCOMPARE(failed.address, kv::DeviceMacroSlotAddress(1));
        QVERIFY(bench.dm().Backlog().IsMacroAreaChanged());
        QVERIFY(macroAreaKeptOwed(bench));

        click(w.BtnApply);
        QVERIFY(!bench.dm().Backlog().IsMacroAreaChanged());
        QVERIFY(!macroAreaKeptOwed(bench));
        QCOMPARE(disagreement(bench), QString());
    }
};

QTEST_MAIN(TestMacroRelink)

#include "test_macro_relink.moc"
