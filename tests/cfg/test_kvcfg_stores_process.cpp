// The stored settings as kvcfg meets them when it starts, the real program on a private X server with
// a stand-in monitor and kvmouse-emu: a damaged image is told each time it is set aside, also when the
// same damage is found again after it was told, and a setting group edited by hand neither stops the
// start nor fails an APPLY.
#include "KvcfgProcess.h"

#include "core/SharedNames.h"
#include "core/macro/MacroDatabase.h"
#include "core/settings/DamagedImages.h"
#include "core/settings/DataModule.h"
#include "platform/UserPaths.h"
#include "platform/ipc/WindowLink.h"
#include "support/EmuProcess.h"
#include "support/XvfbServer.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <optional>

using namespace kvcfgtest;

namespace {

// The data module as the programs make it, in this process (the shipped config.ini).
struct ProgramDataModule {
    ProgramDataModule() {
        kv::paths::setProgramDirOverride(kvtest::programDir());
        dm = std::make_unique<kv::TDM>();
    }
    ~ProgramDataModule() {
        dm.reset();
        kv::paths::setProgramDirOverride(QString());
    }
    std::unique_ptr<kv::TDM> dm;
};

// A private X server with the pointer to click on it, a stand-in monitor and the emulated mouse.
class Desk {
public:
    Desk() : xvfb("1024x768x24") {}

    // Empty when everything runs; else why not. (Only Xvfb that is not installed is a reason to skip:
    // xvfb.skipReason().)
    QString failure() {
        if (!xvfb.running())
            return QString::fromStdString(xvfb.skipReason().empty() ? "Xvfb did not start"
                                                                    : xvfb.skipReason());
        if (!monitor.listening())
            return QStringLiteral("the stand-in monitor does not listen");
        if (!emu.start({}))
            return QString::fromStdString(emu.failure());
        if (!x.open(xvfb.display()))
            return QStringLiteral("no XTest on the X server");
        return QString();
    }

    // Starts kvcfg and waits until its window is shown.
    std::optional<TopLevel> start(QProcess& program) {
        prepare(program, xvfb.display());
        program.start();
        std::optional<TopLevel> window;
        if (program.waitForStarted(10000))
            waitFor([&] { return (window = findWindow(x, isMainWindow)).has_value(); }, 60000);
        return window;
    }

    std::optional<TopLevel> dialog() { return findWindow(x, isMessageDialog); }

    // The warning that comes, answered with OK; false when none comes.
    bool answerWarning() {
        if (!waitFor([&] { return dialog().has_value(); }, 20000))
            return false;
        clickAt(x, *dialog(), kDialogOK);
        return waitFor([&] { return !dialog().has_value(); }, 20000);
    }

    // APPLY, up to the monitor being told (the stores are saved before that).
    bool apply(const TopLevel& window) {
        const int before = profileChangedMessages(monitor);
        clickAt(x, window, kApply);
        return waitFor([&] { return profileChangedMessages(monitor) > before; }, 20000);
    }

    // Ends kvcfg as the monitor's Exit does.
    bool end(QProcess& program) {
        kv::ipc::postMessage(kv::ipc::findWindow(QString::fromLatin1(kv::ConfigMainFormClass)),
                             kv::WM_MONITOR_EXIT, 0, 0);
        return endedWithin(program, 30000);
    }

    kvtest::XvfbServer xvfb;
    kvtest::TempHome home;
    MonitorStandIn monitor;
    kvtest::EmuProcess emu;
    kvtest::XTestInjector x;
};

} // namespace

class TestKvcfgStoresProcess : public QObject {
    Q_OBJECT
private slots:
    // MacroSet.MSDB emptied before each of three starts: every start tells it (the macros recorded
    // since the start before would otherwise be gone without a word) and puts a whole database in its
    // place; the copy keeps what was found.
    void anEmptiedMacroDatabaseIsToldAtEveryStart() {
        Desk desk;
        if (!desk.xvfb.skipReason().empty())
            QSKIP(desk.xvfb.skipReason().c_str());
        const QString why = desk.failure();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QString database = desk.home.documentsDir() + QStringLiteral("/Profile/MacroDB/MacroSet.MSDB");
        for (int start = 1; start <= 3; ++start) {
            QVERIFY(kvtest::writeFile(database, QByteArray()));
            QProcess program;
            const std::optional<TopLevel> window = desk.start(program);
            QVERIFY2(window, qPrintable(QStringLiteral("start %1").arg(start)));
            QVERIFY2(desk.answerWarning(), qPrintable(QStringLiteral("start %1 told nothing").arg(start)));
            QVERIFY(desk.end(program));
            QCOMPARE(QFileInfo(database).size(), kv::TdnMacroSetClass::kDatabaseSize);
            QVERIFY(QFileInfo(database + QStringLiteral(".bad")).isFile());
            QCOMPARE(QFileInfo(database + QStringLiteral(".bad")).size(), 0);
        }
    }

    // profile4.pfd.bin cut short: told at the next start. An APPLY stores it whole; cut short the same
    // way again, it is told again at the next start.
    void aProfileCutShortAgainAfterAnApplyIsToldAgain() {
        Desk desk;
        if (!desk.xvfb.skipReason().empty())
            QSKIP(desk.xvfb.skipReason().c_str());
        const QString why = desk.failure();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QString value;
        {
            QProcess program;
            const std::optional<TopLevel> window = desk.start(program);
            QVERIFY(window);
            QVERIFY(desk.apply(*window));
            QVERIFY(desk.end(program));
            ProgramDataModule stored;
            value = stored.dm->Registry().valueFile(
                kv::registry::HKEY_CURRENT_USER, stored.dm->dnProfileGame4.KeyPath(),
                stored.dm->dnProfileGame4.FileName(), kv::registry::ValueType::Binary);
        }
        QVERIFY(value.endsWith(QStringLiteral("/profile4.pfd.bin")));
        const QByteArray whole = kvtest::readFile(value);
        QCOMPARE(whole.size(), kv::TDM::kProfileSize);
        const QString copy =
            QString(value).replace(QStringLiteral(".pfd.bin"), QStringLiteral(".pfd.bad.bin"));
        for (int cut = 1; cut <= 2; ++cut) {
            QVERIFY(kvtest::writeFile(value, whole.left(1000)));
            QProcess program;
            const std::optional<TopLevel> window = desk.start(program);
            QVERIFY(window);
            QVERIFY2(desk.answerWarning(), qPrintable(QStringLiteral("cut %1 was not told").arg(cut)));
            QCOMPARE(kvtest::readFile(copy), whole.left(1000));
            QVERIFY(desk.apply(*window));
            QCOMPARE(kvtest::readFile(value).size(), kv::TDM::kProfileSize);
            QVERIFY(desk.end(program));
        }
    }

    // A setting group edited by hand: a profile kept in a file whose folder names a profile file, one
    // kept in a file named like the macro folder, and a registry profile of that name. The window
    // comes up and tells that the group was damaged; APPLY stores every profile as a file of its own
    // (no "Is a directory") and the repaired group, and the macro database stays whole. Nothing is
    // told again afterwards, though the monitor found the group too after the window had told it.
    void aHandEditedSettingGroupIsToldAndApplyStoresEveryProfile() {
        Desk desk;
        if (!desk.xvfb.skipReason().empty())
            QSKIP(desk.xvfb.skipReason().c_str());
        const QString why = desk.failure();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QString profiles;
        QString database;
        {
            ProgramDataModule first;
            kv::TDM& dm = *first.dm;
            dm.SaveBackAllProfileInfoToRegistry();
            dm.SaveBackAllProfileInfoToFile();
            kv::TdnMacroSetClass macros;
            database = dm.GetPersonalDocumentMacroDatabasePath();
            macros.OpenWithDefaultMacroSet(database);
            profiles = dm.GetPersonalDocumentProfilePath();
            kv::TProfileSettingGroup& group = dm.FProfileSettingGroup;
            group.ProfileSettingList[0].StorageMode = kv::kStorageFile;
            group.ProfileSettingList[0].setFilePath(profiles + QStringLiteral("Profile2.pfd"));
            group.ProfileSettingList[2].StorageMode = kv::kStorageFile;
            group.ProfileSettingList[2].setFileName(u"MacroDB");
            group.ProfileSettingList[3].setFileName(u"MacroDB");
            dm.SaveProfileGroupSettingInfoToRegistry();
        }
        const QByteArray macros = kvtest::readFile(database);

        QProcess program;
        const std::optional<TopLevel> window = desk.start(program);
        QVERIFY(window);
        QVERIFY(desk.answerWarning());
        // The monitor that the window starts finds the very same group after the window told it.
        { ProgramDataModule monitor; }
        QVERIFY(desk.apply(*window));
        QVERIFY(!desk.dialog());
        QVERIFY(desk.end(program));

        for (int n = 1; n <= kv::kProfileCount; ++n)
            QCOMPARE(QFileInfo(profiles + QStringLiteral("Profile%1.pfd").arg(n)).size(),
                     kv::TDM::kProfileSize);
        QVERIFY(QFileInfo(profiles + QStringLiteral("MacroDB")).isDir());
        QCOMPARE(kvtest::readFile(database), macros);
        // The next start has nothing to repair: the group holds the names and folders in use.
        ProgramDataModule next;
        QVERIFY(kv::TDamagedImages().TakeUnreported().empty());
        for (int p = 0; p < kv::kProfileCount; ++p) {
            const kv::TPROFILESETTINGINFO& entry = next.dm->FProfileSettingGroup.ProfileSettingList[p];
            QCOMPARE(entry.fileName(), QStringLiteral("Profile%1.pfd").arg(p + 1));
            QCOMPARE(entry.filePath(), profiles);
        }
    }
};

QTEST_MAIN(TestKvcfgStoresProcess)
#include "test_kvcfg_stores_process.moc"
