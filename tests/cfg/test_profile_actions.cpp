// The configuration window's actions on whole profiles against the emulated mouse: switching, the two
// resets with their confirmations, import and export through the file dialogs, the close question,
// and a mouse plugged in.
#include "UploadBench.h"

#include "cfg/MouseLink.h"
#include "cfg/ProfileActions.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/ControlProps.h"
#include "cfg/controls/TrackBar.h"
#include "core/ProgramMessages.h"
#include "core/device/DeviceArrivalWatcher.h"
#include "core/device/DeviceEncoders.h"
#include "core/settings/FactoryDefaults.h"
#include "core/settings/ProfileFiles.h"
#include "skin/lang/TranslateEngine.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <functional>

using kvcfgtest::blockBytes;
using kvcfgtest::isCommand;
using kvcfgtest::MonitorStandIn;
using kvcfgtest::pressedProfileButton;
using kvcfgtest::UploadBench;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes cpiTableOf(const kv::TMouseProfileInfo& profile) {
    kv::TDeviceCPITable table{};
    kv::BuildDeviceCPITable(profile, table);
    return blockBytes(table);
}

QString text(const char* original) {
    return kv::TranslateText(QString::fromLatin1(original));
}

// What a desktop dialog that `open` shows looked like: not a part of `window` (so not drawn with its
// style sheet for the dark skin), the colour of its texts, the window it belongs to. The dialog is
// closed again (rejected) once seen.
struct SeenDesktopDialog {
    bool seen = false;
    QString className;
    bool insideWindow = true;
    QList<QColor> textColors;
    QWindow* transientParent = nullptr;
};

SeenDesktopDialog seeDesktopDialog(QWidget& window, const std::function<void()>& open) {
    SeenDesktopDialog result;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || result.seen)
            return;
        result.seen = true;
        result.className = QString::fromLatin1(dialog->metaObject()->className());
        result.insideWindow = false;
        for (QWidget* up = dialog->parentWidget(); up; up = up->parentWidget())
            result.insideWindow = result.insideWindow || up == &window;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                result.textColors << label->palette().color(label->foregroundRole());
        if (dialog->windowHandle())
            result.transientParent = dialog->windowHandle()->transientParent();
        dialog->reject();
    });
    poll.start();
    open();
    return result;
}

// The skin's text colour (light, for the dark window).
const QColor kSkinTextColor(0xd8, 0xdc, 0xe2);

// A click with the pointer in the middle of a control, as the user makes it.
void click(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

int profileChangedMessages(const MonitorStandIn& monitor) {
    return static_cast<int>(std::count_if(monitor.received().begin(), monitor.received().end(),
                                           [](const auto& m) { return m.message == kv::WM_PROFILE_CHANGED; }));
}

} // namespace

class TestProfileActions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void aProfileButtonSwitchesOnScreenInTheMouseAndTellsTheMonitor() {
        UploadBench bench;
        MonitorStandIn monitor;
        kv::TKVCFGMAIN& w = bench.window();
        kv::TDM& dm = bench.dm();
        auto three = bench.readProfile(3);
        three->ConfigInfo.PointerSpeed = 17;
        three->ConfigInfo.LEDConfig.G = 0x77;
        dm.SaveBackToProfileInfo(*three, 3);
        bench.clearLog();

        w.BtnProfile4->click();

        QCOMPARE(dm.FProfileIndex, 3);
        QCOMPARE(dm.FCurrentProfileInfo.ConfigInfo.PointerSpeed, std::uint16_t(17));
        QCOMPARE(kv::MouseParamCopy.PointerSpeed, 17);
        QCOMPARE(kv::LEDPreviewCopy.G, std::uint8_t(0x77));
        // Only the all-settings record was saved: the current profile survives a restart.
        auto all = bench.registryValue(dm.dnProfileAllSettingInfo);
        QVERIFY(all.has_value());
        kv::TALLGAMESINFO saved{};
        std::memcpy(&saved, all->constData(), std::min<std::size_t>(sizeof(saved), std::size_t(all->size())));
        QCOMPARE(saved.CurrentGame, std::uint16_t(3));
        // The mouse: the profile number at 0x43, then command 1 with (1, 3).
        QCOMPARE(bench.memory(kv::kDeviceActiveProfileAddress, 1), Bytes{3});
        const std::vector<kv::sim::LogEntry> commands = bench.changes();
        QCOMPARE(commands.size(), std::size_t(2));
        QCOMPARE(commands[0].address, kv::kDeviceActiveProfileAddress);
        QVERIFY(isCommand(commands[1], 1, 1, 3));
        QCOMPARE(monitor.received().size(), std::size_t(1));
        QCOMPARE(monitor.received()[0].message, kv::WM_PROFILE_CHANGED);
        QCOMPARE(monitor.received()[0].wParam, std::int64_t(1));
        QCOMPARE(monitor.received()[0].lParam, std::int64_t(3));
        QVERIFY(monitor.received()[0].sent);

        // The current profile again: written and told all the same.
        bench.clearLog();
        w.BtnProfile4->click();
        QCOMPARE(bench.changes().size(), std::size_t(2));
        QCOMPARE(monitor.received().size(), std::size_t(2));

        // The monitor's switch goes the same way; a profile outside 0..4 changes nothing.
        QCOMPARE(w.HandleWindowMessage({kv::WM_PROFILE_SWITCHED, 1, 0, true}), std::int64_t(0));
        QCOMPARE(dm.FProfileIndex, 1);
        QCOMPARE(bench.memory(kv::kDeviceActiveProfileAddress, 1), Bytes{1});
        QCOMPARE(monitor.received().back().lParam, std::int64_t(1));
        kv::TBitmapStateButton stray;
        kv::SetTag(&stray, 7);
        bench.clearLog();
        w.ProfileActions().BtnProfile1Click(&stray);
        QCOMPARE(dm.FProfileIndex, 1);
        QVERIFY(bench.changes().empty());
    }

    // The window opens on the profile the mouse is on; without a mouse, on the one the monitor last
    // saw it on ("ProfileID"); else on the stored one. A monitor that holds another profile than the
    // mouse's is told the mouse's. An apply then leaves the mouse where it is.
    void theWindowOpensOnTheProfileTheMouseIsOn_data() {
        QTest::addColumn<bool>("withMouse");
        QTest::addColumn<int>("profileID"); // -1: no such value
        QTest::addColumn<int>("expected");
        QTest::newRow("the mouse's profile, the monitor on another") << true << 3 << 0;
        QTest::newRow("the mouse's profile, the monitor on it too") << true << 0 << 0;
        QTest::newRow("no mouse: the profile the monitor saw") << false << 3 << 3;
        QTest::newRow("no mouse and no ProfileID: the stored one") << false << -1 << 2;
    }
    void theWindowOpensOnTheProfileTheMouseIsOn() {
        QFETCH(bool, withMouse);
        QFETCH(int, profileID);
        QFETCH(int, expected);
        UploadBench bench(withMouse, false);
        MonitorStandIn monitor;
        kv::TDM& dm = bench.dm();
        QCOMPARE(dm.FProfileIndex, UploadBench::kStoredCurrentProfile);
        if (withMouse) // switched on the mouse while no configuration window ran
            bench.mouse().withModel([](kv::sim::FirmwareModel& m) { m.switchProfile(0); });
        if (profileID >= 0)
            QVERIFY(dm.Registry().writeInteger(kv::registry::HKEY_CURRENT_USER,
                                               dm.FOptionsFromConfigFile.ProfileRegFolder,
                                               kv::TDM::kProfileIDName, profileID));

        kv::TKVCFGMAIN& w = bench.createWindow();

        QCOMPARE(dm.FProfileIndex, expected);
        QCOMPARE(pressedProfileButton(w), expected);
        QCOMPARE(int(dm.FAllProfileSettingInfo.CurrentGame), expected);
        QVERIFY(!kv::SettingsChanged);
        if (withMouse && profileID != expected) {
            QCOMPARE(profileChangedMessages(monitor), 1);
            QCOMPARE(monitor.received().back().lParam, std::int64_t(expected));
        } else {
            QCOMPARE(profileChangedMessages(monitor), 0);
        }
        if (!withMouse)
            return;
        // Nothing was written to the mouse by the start, and an apply keeps it on its profile.
        QVERIFY(bench.writes().empty());
        QVERIFY(w.ApplyUpload().ApplySettings());
        QCOMPARE(bench.memory(kv::kDeviceActiveProfileAddress, 1), Bytes{static_cast<std::uint8_t>(expected)});
        QCOMPARE(monitor.received().back().lParam, std::int64_t(expected));
    }

    // A switch in the window that the mouse does not take (unplugged) is told, the monitor hears
    // nothing of it, and the mouse takes it when it is back; without such a switch the window follows
    // the profile the mouse comes back on.
    void aSwitchTheMouseMissedIsToldAndMadeGoodWhenItIsBack() {
        UploadBench bench;
        MonitorStandIn monitor;
        kv::TKVCFGMAIN& w = bench.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bench.backend().unplug(0);

        click(w.BtnProfile4);
        QVERIFY(kvcfgtest::waitFor([&] { return !bench.dialogs.empty(); }));
        QCOMPARE(bench.dialogs.size(), std::size_t(1));
        QCOMPARE(bench.dialogs[0].title, text("WARNING"));
        QCOMPARE(bench.dialogs[0].text, text("PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!"));
        QCOMPARE(pressedProfileButton(w), 3);
        QCOMPARE(profileChangedMessages(monitor), 0);
        QVERIFY(w.MouseLink().ProfileSwitchWaiting());

        bench.clearLog();
        bench.backend().plug(0);
        QVERIFY(kvcfgtest::waitFor([&] { return profileChangedMessages(monitor) == 1; }));
        QCOMPARE(bench.memory(kv::kDeviceActiveProfileAddress, 1), Bytes{3});
        const auto commands = bench.changes();
        QVERIFY(std::any_of(commands.begin(), commands.end(),
                            [](const kv::sim::LogEntry& e) { return isCommand(e, 1, 1, 3); }));
        QCOMPARE(monitor.received().back().lParam, std::int64_t(3));
        QCOMPARE(pressedProfileButton(w), 3);
        // The switch still waits for any other mouse that comes.
        QVERIFY(w.MouseLink().ProfileSwitchWaiting());
        QCOMPARE(bench.dialogs.size(), std::size_t(1));

        // Away again; meanwhile the mouse was switched to profile 2 (elsewhere). Back, the window
        // follows the mouse, and nothing is asked on close.
        bench.backend().unplug(0);
        bench.mouse().withModel([](kv::sim::FirmwareModel& m) { m.switchProfile(1); });
        bench.backend().plug(0);
        QVERIFY(kvcfgtest::waitFor([&] { return bench.dm().FProfileIndex == 1; }));
        QCOMPARE(pressedProfileButton(w), 1);
        QCOMPARE(bench.memory(kv::kDeviceActiveProfileAddress, 1), Bytes{1});
        QCOMPARE(monitor.received().back().lParam, std::int64_t(1));
        click(w.BtnClose);
        QCOMPARE(bench.dialogs.size(), std::size_t(1));
        QVERIFY(!w.isVisible());
    }

    // The mouse is read against the stores at the start, and again when it comes back after it was
    // away (another computer may have written it meanwhile): the profile that differs is recorded. The
    // start's own look at the mouse, which follows no removal, does not read it all again.
    void aMouseWrittenElsewhereWhileAwayIsRecordedWhenBack() {
        UploadBench bench;
        kv::TKVCFGMAIN& w = bench.window();
        const auto buttonTableReads = [&] {
            const std::vector<kv::sim::LogEntry> commands = bench.commands();
            return std::count_if(commands.begin(), commands.end(), [](const kv::sim::LogEntry& e) {
                return e.command == 3 && e.address == kv::DeviceButtonTableAddress(4);
            });
        };
        int arrivals = 0;
        const kv::TNotifyEvent arrival = w.dnHIDEvent1->OnDeviceArrival;
        w.dnHIDEvent1->OnDeviceArrival = [&](QObject* sender) {
            arrival(sender);
            ++arrivals;
        };
        QVERIFY(kvcfgtest::waitFor([&] { return arrivals > 0; }));
        QCOMPARE(buttonTableReads(), 1);
        for (int p = 0; p < kv::kProfileCount; ++p)
            QVERIFY(!bench.dm().IsProfileChanged(p));

        // Away; meanwhile PROFILE5's RIGHT CLICK is disabled elsewhere. Back, PROFILE5 is recorded.
        bench.backend().unplug(0);
        bench.writeElsewhere([](kv::FeatureReportTransport& mouse) {
            QCOMPARE(kv::WriteDeviceByte(mouse, 0, kv::DeviceButtonTableAddress(4) + 5), kv::kDeviceSuccess);
        });
        bench.backend().plug(0);
        QVERIFY(kvcfgtest::waitFor([&] { return arrivals > 1; }));
        for (int p = 0; p < kv::kProfileCount; ++p)
            QCOMPARE(bench.dm().IsProfileChanged(p), p == 4);
        QVERIFY(bench.dm().Backlog().IsKept(4));
    }

    // Refreshes (a start, profile switches in the window and on the mouse, a level the mouse reports,
    // an apply) edit nothing: no value changes and closing asks nothing. RESTORE, RESET ALL and LOAD
    // FILE are edits: closing asks.
    void aRefreshIsNoEdit() {
        UploadBench bench;
        MonitorStandIn monitor;
        kv::TKVCFGMAIN& w = bench.window();
        kv::TDM& dm = bench.dm();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        click(w.BtnProfile4);
        click(w.BtnProfile3);
        QCOMPARE(w.HandleWindowMessage({kv::WM_PROFILE_SWITCHED, 1, 0, true}), std::int64_t(0));
        QCOMPARE(w.HandleWindowMessage({kv::WM_PROFILE_SWITCHED, 2, 0, true}), std::int64_t(0));
        QVERIFY(!kv::SettingsChanged);
        QVERIFY(w.ApplyUpload().ApplySettings());
        click(w.BtnProfile5);
        QVERIFY(!kv::SettingsChanged);
        click(w.BtnClose);
        QVERIFY(bench.dialogs.empty());
        QVERIFY(!w.isVisible());

        // A linked level keeps its X through a switch away and back.
        w.show();
        w.SelectTab(1);
        click(w.CheckCPI[1]); // unlinked
        QVERIFY(!w.CheckCPI[1]->isChecked());
        const std::uint16_t x = dm.FCurrentProfileInfo.ConfigInfo.CPIState[1].X;
        QVERIFY(x != 6900);
        w.TrackCPIY[1]->SetValue(6900);
        click(w.CheckCPI[1]); // linked again: nothing moves by itself
        click(w.BtnProfile4);
        click(w.BtnProfile5);
        QCOMPARE(dm.FCurrentProfileInfo.ConfigInfo.CPIState[1].X, x);
        QCOMPARE(dm.FCurrentProfileInfo.ConfigInfo.CPIState[1].Y, std::uint16_t(6900));
        QCOMPARE(w.TxtCPIXNum[1]->text(), QString::number(x));
        QCOMPARE(w.TxtCPIYNum[1]->text(), QStringLiteral("6900"));
        QCOMPARE(bench.readProfile(4)->ConfigInfo.CPIState[1].X, x);

        // The edits ask; so do RESTORE, RESET ALL and LOAD FILE, each after an apply.
        bench.answer = kv::mrCancel;
        const auto closeAsks = [&] {
            const std::size_t before = bench.dialogs.size();
            w.show();
            click(w.BtnClose);
            return bench.dialogs.size() == before + 1 &&
                   bench.dialogs.back().text == text("THE SETTINGS WAS CHANGED, SAVE THE CURRENT SETTING ANYWAY?");
        };
        QVERIFY(closeAsks());
        const auto confirmed = [&](const std::function<void()>& action) {
            QVERIFY(w.ApplyUpload().ApplySettings());
            bench.answer = kv::mrOk;
            action();
            bench.answer = kv::mrCancel;
        };
        confirmed([&] { click(w.BtnRestor); });
        QVERIFY(closeAsks());
        confirmed([&] { click(w.BtnRestoreall); });
        QVERIFY(closeAsks());
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("keep.pfd"));
        QVERIFY(bench.dm().SaveCurrentProfileInfoToFile(file));
        w.ProfileActions().SetOpenDialog([&](const QString&, const QString&) { return file; });
        confirmed([&] { w.ProfileActions().BtnLoadMouseUp(); });
        QVERIFY(closeAsks());
    }

    void restoreAsksThenResetsTheCurrentProfileAndWritesItsDPITable() {
        UploadBench bench;
        kv::TDM& dm = bench.dm();
        const int current = dm.FProfileIndex;
        dm.FCurrentProfileInfo.ConfigInfo.CPIState[0].X = 4000;
        dm.FCurrentProfileInfo.ConfigInfo.LEDConfig.R = 1;
        dm.SaveCurrentProfileInfoToRegistry();
        dm.SetProfileChanged(current, false);
        const QByteArray edited = UploadBench::bytesOf(dm.FCurrentProfileInfo);
        kv::SettingsChanged = false;
        bench.clearLog();

        // CANCEL: nothing happens.
        bench.answer = kv::mrCancel;
        bench.window().BtnRestor->click();
        QCOMPARE(bench.dialogs.size(), std::size_t(1));
        QCOMPARE(bench.dialogs[0].title, text("RESET THIS PROFILE"));
        QCOMPARE(bench.dialogs[0].text, text("ARE YOU SURE YOU WANT TO RESET THIS PROFILE ?"));
        QCOMPARE(bench.dialogs[0].text2, text("RESET THE CURRENT PROFILE BACK TO FACTORY SETTING."));
        QCOMPARE(UploadBench::bytesOf(dm.FCurrentProfileInfo), edited);
        QVERIFY(!kv::SettingsChanged);
        QVERIFY(bench.changes().empty());

        // OK: the defaults, their DPI table in the mouse, the profile marked for the next apply.
        bench.answer = kv::mrOk;
        bench.window().BtnRestor->click();
        QVERIFY(UploadBench::bytesOf(dm.FCurrentProfileInfo) != edited);
        auto factory = std::make_unique<kv::TMouseProfileInfo>();
        kv::RestoreGameProfileDefaults(*factory, current, 0.0);
        QCOMPARE(dm.FCurrentProfileInfo.ConfigInfo.LEDConfig.R, factory->ConfigInfo.LEDConfig.R);
        QCOMPARE(dm.FCurrentProfileInfo.ConfigInfo.CPIState[0].X, factory->ConfigInfo.CPIState[0].X);
        QVERIFY(dm.IsProfileChanged(current));
        QVERIFY(kv::SettingsChanged);
        QCOMPARE(bench.memory(kv::DeviceCPITableAddress(current), kv::kDeviceCPITableSize),
                 cpiTableOf(dm.FCurrentProfileInfo));
        QCOMPARE(bench.writes(), std::vector<std::uint16_t>{kv::DeviceCPITableAddress(current)});
        QCOMPARE(bench.changes().size(), std::size_t(1)); // no command 1 follows
        QCOMPARE(bench.pauses, 1);
        // The registry keeps the old settings until an apply or the close question.
        QCOMPARE(*bench.registryValue(bench.store(current)), edited);

        // Closing now asks; CANCEL leaves the registry as it was, and the window closes.
        bench.answer = kv::mrCancel;
        bench.window().show();
        bench.window().BtnCancel->click();
        QCOMPARE(bench.dialogs.back().text,
                 text("THE SETTINGS WAS CHANGED, SAVE THE CURRENT SETTING ANYWAY?"));
        QCOMPARE(bench.dialogs.back().title, text("WARNING"));
        QCOMPARE(*bench.registryValue(bench.store(current)), edited);
        QVERIFY(!bench.window().isVisible());
    }

    void resetAllAsksThenResetsEveryProfileAndMakesTheThirdCurrent() {
        UploadBench bench;
        MonitorStandIn monitor;
        kv::TDM& dm = bench.dm();
        bench.window().BtnProfile5->click();
        QCOMPARE(dm.FProfileIndex, 4);
        for (int p = 0; p < kv::kProfileCount; ++p)
            dm.SetProfileChanged(p, false);
        bench.clearLog();

        bench.answer = kv::mrCancel;
        bench.window().BtnRestoreall->click();
        QCOMPARE(bench.dialogs.size(), std::size_t(1));
        QCOMPARE(bench.dialogs[0].title, text("RESET ALL PROFILES"));
        QCOMPARE(bench.dialogs[0].text,
                 text("ARE YOU SURE YOU WANT TO RESET ALL PROFILES BACK TO FACTORY SETTINGS  ?"));
        QCOMPARE(bench.dialogs[0].text2, text("RESET THE CURRENT PROFILE BACK TO FACTORY SETTING."));
        QCOMPARE(dm.FProfileIndex, 4);
        QVERIFY(bench.changes().empty());

        bench.answer = kv::mrOk;
        const std::size_t told = monitor.received().size();
        bench.window().BtnRestoreall->click();
        QCOMPARE(dm.FProfileIndex, 2);
        for (int p = 0; p < kv::kProfileCount; ++p)
            QVERIFY(dm.IsProfileChanged(p));
        QCOMPARE(bench.memory(kv::kDeviceActiveProfileAddress, 1), Bytes{2});
        QCOMPARE(bench.memory(kv::DeviceCPITableAddress(2), kv::kDeviceCPITableSize),
                 cpiTableOf(dm.FCurrentProfileInfo));
        const std::vector<kv::sim::LogEntry> commands = bench.changes();
        QCOMPARE(commands.size(), std::size_t(3));
        QCOMPARE(commands[0].address, kv::kDeviceActiveProfileAddress);
        QVERIFY(isCommand(commands[1], 1, 1, 2));
        QCOMPARE(commands[2].address, kv::DeviceCPITableAddress(2));
        QCOMPARE(monitor.received().size(), told + 1);
        QCOMPARE(monitor.received().back().lParam, std::int64_t(2));

        // The next apply uploads all five profiles.
        bench.clearLog();
        QVERIFY(bench.window().ApplyUpload().ApplySettings());
        const std::vector<std::uint16_t> writes = bench.writes();
        for (int p = 0; p < kv::kProfileCount; ++p)
            QVERIFY(std::find(writes.begin(), writes.end(), kv::DeviceButtonTableAddress(p)) != writes.end());
    }

    void saveAsThenLoadFileGivesTheProfileBack() {
        UploadBench bench;
        kv::TKVCFGMAIN& w = bench.window();
        kv::TDM& dm = bench.dm();
        const int current = dm.FProfileIndex;
        QTemporaryDir outside;
        dm.FCurrentProfileInfo.ConfigInfo.LEDConfig.B = 0x42;
        dm.SaveBackToCurrentProfileInfo();
        const QByteArray exported = bench.store(current).Stream().left(sizeof(kv::TMouseProfileInfo));

        // SAVE AS: the dialog starts in the profile folder; a name without a suffix gets ".pfd".
        QString startedIn;
        QString suffix;
        w.ProfileActions().SetSaveDialog([&](const QString& folder, const QString&, const QString& s) {
            startedIn = folder;
            suffix = s;
            return outside.filePath(QStringLiteral("mine"));
        });
        w.BtnSave->MouseUp(Qt::LeftButton);
        QCOMPARE(startedIn, kv::DialogInitialFolder(w.FProfilePath));
        QVERIFY(startedIn.endsWith(QLatin1Char('/')));
        QCOMPARE(suffix, QStringLiteral("pfd"));
        const QString file = outside.filePath(QStringLiteral("mine.pfd"));
        QCOMPARE(kvtest::readFile(file), exported);

        // Another edit, then LOAD FILE of the exported file brings the profile back.
        dm.FCurrentProfileInfo.ConfigInfo.LEDConfig.B = 0x01;
        dm.SaveBackToCurrentProfileInfo();
        dm.SetProfileChanged(current, false);
        w.ProfileActions().SetOpenDialog([&](const QString& folder, const QString& filter) {
            startedIn = folder;
            Q_UNUSED(filter);
            return file;
        });
        w.BtnLoad->MouseUp(Qt::LeftButton);
        QVERIFY(bench.dialogs.empty());
        QCOMPARE(startedIn, kv::DialogInitialFolder(w.FProfilePath));
        QCOMPARE(dm.FCurrentProfileInfo.ConfigInfo.LEDConfig.B, std::uint8_t(0x42));
        QCOMPARE(bench.store(current).Stream().left(sizeof(kv::TMouseProfileInfo)), exported);
        QCOMPARE(*bench.registryValue(bench.store(current)), exported);
        QVERIFY(dm.IsProfileChanged(current));

        // A cancelled dialog changes nothing.
        w.ProfileActions().SetOpenDialog([](const QString&, const QString&) { return QString(); });
        w.BtnLoad->MouseUp(Qt::LeftButton);
        QVERIFY(bench.dialogs.empty());
        QCOMPARE(dm.FCurrentProfileInfo.ConfigInfo.LEDConfig.B, std::uint8_t(0x42));
    }

    void aFileOfAnotherVersionIsRefusedWithTheWarning() {
        UploadBench bench;
        kv::TKVCFGMAIN& w = bench.window();
        kv::TDM& dm = bench.dm();
        QTemporaryDir outside;
        auto old = std::make_unique<kv::TMouseProfileInfo>(dm.FCurrentProfileInfo);
        old->ProfileHeader.FFileVersion = 258;
        old->ConfigInfo.LEDConfig.R = 0x99;
        const QString file = outside.filePath(QStringLiteral("old.pfd"));
        QVERIFY(kvtest::writeFile(file, UploadBench::bytesOf(*old)));
        const QByteArray before = UploadBench::bytesOf(dm.FCurrentProfileInfo);

        w.ProfileActions().SetOpenDialog([&](const QString&, const QString&) { return file; });
        w.BtnLoad->MouseUp(Qt::LeftButton);
        QCOMPARE(bench.dialogs.size(), std::size_t(1));
        QCOMPARE(bench.dialogs[0].title, text("WARNING"));
        QCOMPARE(bench.dialogs[0].text, text("GAMING MOUSE PROFILE VERSION INCORRECT!"));
        QCOMPARE(UploadBench::bytesOf(dm.FCurrentProfileInfo), before);
    }

    void anExportThatCannotBeWrittenShowsThePlainMessage() {
        UploadBench bench;
        kv::TKVCFGMAIN& w = bench.window();
        QTemporaryDir outside;
        // The chosen folder's parent is a file: the folder cannot be made.
        QVERIFY(kvtest::writeFile(outside.filePath(QStringLiteral("file")), "x"));
        w.ProfileActions().SetSaveDialog([&](const QString&, const QString&, const QString&) {
            return outside.filePath(QStringLiteral("file/sub/p.pfd"));
        });
        QStringList shown;
        w.ProfileActions().SetPlainMessage([&](const QString& message, const QString&) { shown << message; });
        w.BtnSave->MouseUp(Qt::LeftButton);
        QCOMPARE(shown, QStringList{kv::kNoPermissionToSaveMessage});
        QVERIFY(bench.errors.isEmpty());

        // Cancelled: no message.
        w.ProfileActions().SetSaveDialog(
            [](const QString&, const QString&, const QString&) { return QString(); });
        w.BtnSave->MouseUp(Qt::LeftButton);
        QCOMPARE(shown.size(), 1);
    }

    void theDesktopDialogsKeepTheirOwnLook() {
        UploadBench bench;
        kv::TKVCFGMAIN& w = bench.window();
        w.show();
        QTemporaryDir outside;
        QVERIFY(kvtest::writeFile(outside.filePath(QStringLiteral("file")), "x"));

        // LOAD FILE and SAVE AS with the desktop's file dialogs, and the plain message of an export
        // that cannot be written: each above the window, none drawn with the skin's light texts.
        const SeenDesktopDialog open = seeDesktopDialog(w, [&] { w.BtnLoad->MouseUp(Qt::LeftButton); });
        const SeenDesktopDialog save = seeDesktopDialog(w, [&] { w.BtnSave->MouseUp(Qt::LeftButton); });
        w.ProfileActions().SetSaveDialog([&](const QString&, const QString&, const QString&) {
            return outside.filePath(QStringLiteral("file/sub/p.pfd"));
        });
        const SeenDesktopDialog message = seeDesktopDialog(w, [&] { w.BtnSave->MouseUp(Qt::LeftButton); });
        for (const SeenDesktopDialog* seen : {&open, &save, &message}) {
            QVERIFY(seen->seen);
            QVERIFY2(!seen->insideWindow, qPrintable(seen->className));
            QVERIFY(!seen->textColors.isEmpty());
            for (const QColor& color : seen->textColors)
                QVERIFY2(color != kSkinTextColor, qPrintable(seen->className));
            QCOMPARE(seen->transientParent, w.windowHandle());
        }
        QCOMPARE(open.className, QStringLiteral("QFileDialog"));
        QCOMPARE(message.className, QStringLiteral("QMessageBox"));
        // Nothing was chosen: nothing changed.
        QVERIFY(bench.dialogs.empty());
        QVERIFY(bench.errors.isEmpty());
    }

    void theCloseQuestion() {
        UploadBench bench;
        kv::TKVCFGMAIN& w = bench.window();
        kv::TDM& dm = bench.dm();
        const int current = dm.FProfileIndex;

        // Nothing changed: no question, the window closes.
        kv::SettingsChanged = false;
        w.show();
        w.BtnClose->click();
        QVERIFY(bench.dialogs.empty());
        QVERIFY(!w.isVisible());

        // Changed and answered OK: the working copy and every store are saved, then the window closes.
        dm.FCurrentProfileInfo.ConfigInfo.LEDConfig.G = 0x21;
        kv::SettingsChanged = true;
        bench.answer = kv::mrOk;
        w.show();
        w.BtnCancel->click();
        QCOMPARE(bench.dialogs.size(), std::size_t(1));
        QVERIFY(!w.isVisible());
        const QByteArray image = UploadBench::bytesOf(dm.FCurrentProfileInfo);
        QCOMPARE(*bench.registryValue(bench.store(current)), image);
        QCOMPARE(kvtest::readFile(UploadBench::fileOf(bench.store(current))), image);
        QVERIFY(kv::SettingsChanged); // the flag keeps its value

        // A save that fails is reported and the window stays open.
        const QString file = UploadBench::fileOf(bench.store(current));
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file + QStringLiteral("/blocked")));
        w.show();
        w.BtnClose->click();
        QCOMPARE(bench.errors.size(), 1);
        QVERIFY(w.isVisible());

        // After an apply nothing is asked.
        QDir(file).removeRecursively();
        QVERIFY(w.ApplyUpload().ApplySettings());
        const std::size_t asked = bench.dialogs.size();
        w.BtnClose->click();
        QCOMPARE(bench.dialogs.size(), asked);
        QVERIFY(!w.isVisible());
    }

    void aMouseArrivingEnablesApply() {
        UploadBench bench;
        kv::TKVCFGMAIN& w = bench.window();
        w.BtnApply->setEnabled(false);
        QVERIFY(w.dnHIDEvent1->OnDeviceArrival);
        // A mouse plugged in while the window runs.
        bench.backend().unplug(0);
        w.BtnApply->setEnabled(false);
        bench.backend().plug(0);
        QVERIFY(kvcfgtest::waitFor([&] { return w.BtnApply->isEnabled(); }));
    }
};

QTEST_MAIN(TestProfileActions)
#include "test_profile_actions.moc"
