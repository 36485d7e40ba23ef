// Stored images found damaged at start, as the user meets them in the configuration window: each copy
// set aside is told in a warning that names the file and the copy, once when both programs (the
// monitor and the window) find it while the window runs; and a macro database that had to be replaced
// leaves no button claiming a macro that is gone. (That the same damage is told again once the window
// was closed is seen with the real program, tests/cfg/test_kvcfg_stores_process.cpp.)
#include "CfgTestSupport.h"
#include "WindowClicks.h"

#include "cfg/ButtonAssign.h"
#include "cfg/DamagedImagesReport.h"
#include "cfg/MessageDialog.h"
#include "cfg/controls/BitmapStateButton.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/DataModule.h"
#include "skin/lang/TranslateEngine.h"

#include <QDebug>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using kvcfgtest::CfgFixture;
using kvcfgtest::CfgOptions;
using kvcfgtest::Warnings;

namespace {

QString warning(const kv::TDamagedImage& image) {
    return kv::TranslateText(QStringLiteral("WARNING")) + QStringLiteral(" | ") +
           kv::DamagedImageMessage(image);
}

// Shows the window as the program does and lets the event loop run for a while.
void showAndSettle(kv::TKVCFGMAIN& window) {
    window.show();
    kvcfgtest::waitFor([] { return false; }, 300);
}

QString caption(kv::TKVCFGMAIN& w, int b) {
    return w.AssignButtons[std::size_t(b)]->text();
}

} // namespace

class TestDamagedStores : public QObject {
    Q_OBJECT
private slots:
    // The registry value of profile 4 cut short: the monitor (started first, as at login) and the
    // window both find it; the window tells it once. The monitor started again while this program
    // runs sets the very same damage aside again: nothing more is told.
    void aProfileCutShortIsToldOnceWhileTheWindowRuns() {
        CfgFixture fx(CfgOptions{.createWindow = false});
        QString key;
        QByteArray whole;
        {
            kv::TDM first;
            first.SaveBackAllProfileInfoToRegistry();
            key = first.dnProfileGame4.KeyPath();
            whole = *first.Registry().readBinary(kv::registry::HKEY_CURRENT_USER, key,
                                                 first.dnProfileGame4.FileName());
            QVERIFY(first.Registry().writeBinary(kv::registry::HKEY_CURRENT_USER, key,
                                                 first.dnProfileGame4.FileName(), whole.left(1000)));
        }
        { kv::TDM monitor; }

        Warnings warnings;
        kv::TDM& dm = fx.createDataModule();
        const QString file =
            dm.Registry().valueFile(kv::registry::HKEY_CURRENT_USER, key, QStringLiteral("profile4.pfd"),
                                    kv::registry::ValueType::Binary);
        const QString copy =
            dm.Registry().valueFile(kv::registry::HKEY_CURRENT_USER, key, QStringLiteral("profile4.pfd.bad"),
                                    kv::registry::ValueType::Binary);
        QVERIFY(file.endsWith(QStringLiteral("/profile4.pfd.bin")));
        QVERIFY(QFile::exists(copy));
        showAndSettle(fx.createWindow());
        QCOMPARE(warnings.seen(), QStringList{warning({file, copy})});
        QVERIFY(warnings.seen()[0].contains(QStringLiteral("profile4.pfd.bad.bin")));

        fx.destroyWindow();
        { kv::TDM monitor; }
        QVERIFY(QFile::exists(copy));
        showAndSettle(fx.createWindow());
        QCOMPARE(warnings.seen().size(), 1);
    }

    // Profile 3 is read from its registry value; its file copy was cut short. The start reads the value
    // only and tells nothing; a save that writes the file over (APPLY, OK at the close question) keeps
    // the damaged file beside it first, and the window tells it once, naming both.
    void aFileCopyCutShortIsToldWhenASaveWritesOverIt() {
        const std::vector<std::pair<const char*, kv::TBitmapStateButton* kv::TKVCFGMAIN::*>> saves = {
            {"APPLY", &kv::TKVCFGMAIN::BtnApply}, {"close, then OK", &kv::TKVCFGMAIN::BtnClose}};
        for (const auto& [name, button] : saves) {
            qInfo() << name;
            CfgFixture fx(CfgOptions{.createWindow = false});
            QString file;
            {
                kv::TDM first;
                first.SaveBackAllProfileInfoToRegistry();
                first.SaveBackAllProfileInfoToFile();
                const kv::TdnProfile& store = *first.FProfileGroup[2];
                QCOMPARE(first.FProfileSettingGroup.ProfileSettingList[2].storageMode(),
                         kv::kStorageRegistry);
                file = store.FilePath() + store.FileName();
            }
            const QByteArray damaged = kvtest::readFile(file).left(100);
            QVERIFY(kvtest::writeFile(file, damaged));
            const QString copy = file + QStringLiteral(".bad");

            Warnings warnings;
            kv::TKVCFGMAIN& w = fx.createWindow();
            showAndSettle(w);
            QCOMPARE(fx.dm().currentIndex(), 2);
            QVERIFY(warnings.seen().isEmpty());
            kvcfgtest::click(w.*button);
            kvcfgtest::waitFor([&] { return !warnings.seen().filter(QStringLiteral(".bad")).isEmpty(); });
            QCOMPARE(warnings.seen().filter(QStringLiteral(".bad")),
                     QStringList{warning({file, copy, true})});
            QCOMPARE(kvtest::readFile(copy), damaged);
            QCOMPARE(kvtest::readFile(file).size(), kv::TDM::kProfileSize);
        }
    }

    // MacroSet.MSDB cut short: the database starts anew (a new, empty "Macro1" and "Macro2"), the copy
    // is told, and the buttons that played the lost macros, in the shown profile and in another one,
    // are disabled instead of claiming "MACRO #1 <Macro1>".
    void aMacroDatabaseCutShortLeavesNoButtonClaimingItsMacros() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        kv::TDM& dm = fx.dm();
        w.ButtonAssign().FSelectedButtonIndex = 6;
        w.ButtonAssign().dnMenuEx1ItemsClick(nullptr, QString(), 1102, nullptr, 0); // Macro1
        QCOMPARE(caption(w, 6), kv::TranslateText(QStringLiteral("MACRO")) + QStringLiteral(" #1 <Macro1>"));
        const int other = (dm.FProfileIndex + 1) % kv::kProfileCount;
        auto profile = std::make_unique<kv::TMouseProfileInfo>();
        dm.ReadProfileInfo(*profile, other);
        profile->ConfigInfo.ButtonFuncInfo[2] = dm.FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo[6];
        profile->ConfigInfo.ButtonFuncInfo[2].ButtonIndex = 2;
        dm.SaveBackToProfileInfo(*profile, other);
        dm.SaveCurrentProfileInfoToRegistry();
        dm.SaveProfileInfoToRegistry(other);
        const QString db = w.FMacroSetClass->BaseMacrosetDBFile();
        fx.destroyWindow();
        {
            QFile file(db);
            QVERIFY(file.resize(1000));
        }
        for (int p = 0; p < kv::kProfileCount; ++p)
            dm.SetProfileChanged(p, false);

        Warnings warnings;
        kv::TKVCFGMAIN& again = fx.createWindow();
        QVERIFY(kv::SettingsChanged);
        showAndSettle(again);
        QCOMPARE(warnings.seen(), QStringList{warning({db, db + QStringLiteral(".bad")})});
        QCOMPARE(caption(again, 6), kv::TranslateText(QStringLiteral("DISABLE")));
        QCOMPARE(dm.FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo[6].FunctionCode,
                 kv::TButtonAssign::kCodeDisable);
        QVERIFY(dm.IsProfileChanged(dm.FProfileIndex));
        dm.ReadProfileInfo(*profile, other);
        QCOMPARE(profile->ConfigInfo.ButtonFuncInfo[2].FunctionCode, kv::TButtonAssign::kCodeDisable);
        QVERIFY(dm.IsProfileChanged(other));
        // The new database has its default macros, empty.
        QCOMPARE(again.FMacroSetClass->CurrentMacroClass().MacroListCount(), 2);

        // The stores hold the disabled buttons at once: the next start (the window closed without a
        // save) does not bind them to the new macros of the same names.
        {
            kv::TDM stored;
            for (const auto& [p, b] : {std::pair{dm.FProfileIndex, 6}, std::pair{other, 2}}) {
                stored.ReadProfileInfo(*profile, p);
                QCOMPARE(profile->ConfigInfo.ButtonFuncInfo[b].FunctionCode, kv::TButtonAssign::kCodeDisable);
            }
        }
        fx.destroyWindow();
        kv::TKVCFGMAIN& third = fx.createWindow();
        showAndSettle(third);
        QCOMPARE(caption(third, 6), kv::TranslateText(QStringLiteral("DISABLE")));
        QCOMPARE(warnings.seen().size(), 1);
    }

    // A setting group edited by hand: profile 3 named with 21 characters (the whole name field, without
    // the zero that ends a name) and kept in a folder outside the documents folder, which the start
    // repairs. The window tells the group as damaged and keeps profile 3 under its default name: an
    // edit of it applied is there at the next start, the group names the value and file the profile is
    // stored in, both hold the profile, and nothing more is told.
    void aProfileNameLongerThanItsFieldIsToldAndTheProfileKeepsItsEdits() {
        CfgFixture fx(CfgOptions{.createWindow = false});
        const std::u16string longName = u"TournamentProfile.pfd";
        QCOMPARE(int(longName.size()), kv::kSettingFileNameCapacity);
        {
            kv::TDM first;
            first.SaveBackAllProfileInfoToRegistry();
            first.SaveBackAllProfileInfoToFile();
            kv::TPROFILESETTINGINFO& entry = first.FProfileSettingGroup.ProfileSettingList[2];
            std::copy(longName.begin(), longName.end(), entry.FileName);
            entry.setFilePath(u"/nowhere/else/");
            first.SaveProfileGroupSettingInfoToRegistry();
        }
        const auto groupWarnings = [](const Warnings& warnings) {
            return warnings.seen().filter(QStringLiteral("profilesettinggroup.pfd.bad")).size();
        };

        Warnings warnings;
        {
            kv::TKVCFGMAIN& w = fx.createWindow();
            showAndSettle(w);
            QCOMPARE(groupWarnings(warnings), 1);
            QTest::mouseClick(w.BtnProfile3, Qt::LeftButton);
            QCOMPARE(fx.dm().currentIndex(), 2);
            w.ButtonAssign().FSelectedButtonIndex = 3;
            w.ButtonAssign().dnMenuEx1ItemsClick(nullptr, QString(), 13, nullptr, 0); // DPI SWITCH
            QTest::mouseClick(w.BtnApply, Qt::LeftButton);
        }
        fx.destroyDataModule();

        kv::TKVCFGMAIN& again = fx.createWindow();
        showAndSettle(again);
        kv::TDM& dm = fx.dm();
        auto profile = std::make_unique<kv::TMouseProfileInfo>();
        QVERIFY(dm.ReadProfileInfo(*profile, 2));
        QCOMPARE(profile->ConfigInfo.ButtonFuncInfo[3].FunctionCode, 13);
        const kv::TdnProfile& store = *dm.FProfileGroup[2];
        const kv::TPROFILESETTINGINFO& entry = dm.FProfileSettingGroup.ProfileSettingList[2];
        QCOMPARE(store.FileName(), QStringLiteral("Profile3.pfd"));
        QCOMPARE(entry.fileName(), store.FileName());
        const QByteArray value = dm.Registry()
                                     .readBinary(store.RootKey(), store.KeyPath(), store.FileName())
                                     .value_or(QByteArray());
        QCOMPARE(value.size(), kv::TDM::kProfileSize);
        QCOMPARE(kvtest::readFile(store.FilePath() + store.FileName()), value);
        QCOMPARE(groupWarnings(warnings), 1);
    }
};

QTEST_MAIN(TestDamagedStores)
#include "test_damaged_stores.moc"
