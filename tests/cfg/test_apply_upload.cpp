// APPLY and OK of the configuration window against the emulated mouse: what reaches the stores, the
// desktop's mouse parameters, the mouse's memory (in which order) and the monitor; the progress bar
// and the close after OK; the live writes.
#include "UploadBench.h"

#include "cfg/controls/BitmapStateButton.h"
#include "core/DeviceEncoders.h"
#include "core/ProgramMessages.h"
#include "core/dnMacroClassUnit.h"
#include "core/dnStdCmd.h"
#include "core/pubunit_brightvale.h"
#include "skin/lang/TranslateEngine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>

using kvcfgtest::blockBytes;
using kvcfgtest::isCommand;
using kvcfgtest::MonitorStandIn;
using kvcfgtest::UploadBench;
using Bytes = std::vector<std::uint8_t>;

namespace {

bool contains(const std::vector<std::uint16_t>& list, std::uint16_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Button 8 of the profile plays the macro in slot `slot`.
void assignMacroSlot(kv::TMouseProfileInfo& profile, int slot) {
    kv::TBUTTONFUNCINFO& b = profile.ConfigInfo.ButtonFuncInfo[7];
    b.FunctionGroup = 4;
    b.FunctionType = kv::kFunctionTypeMacro;
    b.MacroKeyInfo.nMacroIndex = slot;
}

} // namespace

class TestApplyUpload : public QObject {
    Q_OBJECT
private slots:
    void applyUploadsTheChangedProfilesAndTheUsedMacroSlotsInOrder() {
        UploadBench bench;
        MonitorStandIn monitor;
        QVERIFY(monitor.listening());
        kv::TDM& dm = bench.dm();
        const int current = dm.FProfileIndex;
        QVERIFY(current != 4);

        // An edit of the working profile, and a changed profile 4 whose button plays macro slot 1.
        dm.FCurrentProfileInfo.ConfigInfo.LEDConfig.R = 0x12;
        dm.FCurrentProfileInfo.ConfigInfo.ReportRate = 250;
        dm.FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex = 1;
        dm.SaveBackToCurrentProfileInfo();
        kv::SettingsChanged = true;
        auto four = bench.readProfile(4);
        four->ConfigInfo.LEDConfig.G = 0x34;
        assignMacroSlot(*four, 1);
        dm.SaveBackToProfileInfo(*four, 4);
        dm.SetProfileChanged(4, true);
        QVERIFY(bench.window().FMacroSetClass->CurrentMacroClass().MacroListCount() >= 2);

        // The mouse has the current profile active at DPI level 3.
        bench.mouse().withModel([&](kv::sim::FirmwareModel& m) {
            m.switchProfile(current);
            m.changeDpiStage(3);
        });
        bench.clearLog();
        const QByteArray fileBefore = kvtest::readFile(UploadBench::fileOf(bench.store(current)));
        kv::MouseParamCopy = {12, 7, 2};
        bench.fixture().mouse().ClearCalls();

        bench.window().BtnApply->click();

        QVERIFY(bench.dialogs.empty());
        QVERIFY(bench.errors.isEmpty());
        QVERIFY(bench.window().BtnApply->isEnabled());
        QVERIFY(!kv::SettingsChanged);
        for (int p = 0; p < kv::kProfileCount; ++p)
            QVERIFY(!dm.IsProfileChanged(p));

        // The blocks of both changed profiles, as the encoders make them from the stores.
        auto uploaded = bench.readProfile(current);
        QCOMPARE(uploaded->ConfigInfo.CurrentCPIIndex, 3);
        for (int p : {current, 4}) {
            auto profile = bench.readProfile(p);
            kv::TDeviceProfileBlocks blocks;
            kv::BuildDeviceProfileBlocks(*profile, blocks);
            QCOMPARE(bench.memory(kv::DeviceButtonTableAddress(p), kv::kDeviceButtonTableSize),
                     blockBytes(blocks.ButtonTable));
            QCOMPARE(bench.memory(kv::DeviceLEDBlockAddress(p), kv::kDeviceLEDBlockSize),
                     blockBytes(blocks.LEDBlock));
            QCOMPARE(bench.memory(kv::DeviceCPITableAddress(p), kv::kDeviceCPITableSize),
                     blockBytes(blocks.CPITable));
            QCOMPARE(bench.memory(kv::DeviceReportRateAddress(p), 1), Bytes{blocks.ReportRateCode});
        }
        QCOMPARE(bench.memory(kv::DeviceLEDBlockAddress(current), 1),
                 Bytes{static_cast<std::uint8_t>(~0x12)});
        QCOMPARE(bench.memory(kv::DeviceReportRateAddress(current), 1), Bytes{4});
        QCOMPARE(bench.memory(kv::DeviceCPITableAddress(current) + 1, 1), Bytes{3});
        QCOMPARE(bench.memory(kv::kDeviceActiveProfileAddress, 1), Bytes{static_cast<std::uint8_t>(current)});

        // Nothing of the unchanged profiles; of the macros only slot 1, as the set's list encodes it.
        const std::vector<std::uint16_t> writes = bench.writes();
        for (int p = 0; p < kv::kProfileCount; ++p) {
            const bool changed = p == current || p == 4;
            QCOMPARE(contains(writes, kv::DeviceButtonTableAddress(p)), changed);
            QCOMPARE(contains(writes, kv::DeviceLEDBlockAddress(p)), changed);
            QCOMPARE(contains(writes, kv::DeviceCPITableAddress(p)), changed);
            QCOMPARE(contains(writes, kv::DeviceReportRateAddress(p)), changed);
        }
        for (int slot = 0; slot < kv::kDeviceMacroSlotCount; ++slot)
            QCOMPARE(contains(writes, kv::DeviceMacroSlotAddress(slot)), slot == 1);
        auto macros = std::make_unique<kv::TMACROKEYINFOLIST>();
        bench.window().FMacroSetClass->CurrentMacroClass().GetMacroKeyInfoList(*macros);
        auto area = std::make_unique<kv::TDeviceMacroArea>();
        kv::BuildDeviceMacroData(*macros, *area);
        const auto slotBytes = static_cast<std::size_t>(kv::DeviceMacroSlotCount(*area, 1));
        QVERIFY(slotBytes > 0);
        QCOMPARE(bench.memory(kv::DeviceMacroSlotAddress(1), slotBytes),
                 Bytes(area->begin() + kv::kDeviceMacroSlotSize,
                       area->begin() + kv::kDeviceMacroSlotSize + static_cast<std::ptrdiff_t>(slotBytes)));

        // The order: command 6 with 0 first; the current profile at 0x43, 6 with 1 and 1 with (1, 0) last.
        const std::vector<kv::sim::LogEntry> commands = bench.commands();
        QVERIFY(commands.size() > 10);
        QVERIFY(isCommand(commands.front(), 6, 0));
        const std::size_t n = commands.size();
        QCOMPARE(commands[n - 3].command, std::uint8_t(2));
        QCOMPARE(commands[n - 3].address, kv::kDeviceActiveProfileAddress);
        QVERIFY(isCommand(commands[n - 2], 6, 1));
        QVERIFY(isCommand(commands[n - 1], 1, 1, 0));
        QCOMPARE(
            std::count_if(commands.begin(), commands.end(), [](const auto& e) { return e.command == 6; }),
            std::ptrdiff_t(2));
        // The upload of a profile writes button table, LED block, DPI table, then the rate code.
        auto at = [&](std::uint16_t address) {
            return std::find_if(commands.begin(), commands.end(),
                                [&](const auto& e) { return e.command == 2 && e.address == address; }) -
                   commands.begin();
        };
        QVERIFY(at(kv::DeviceButtonTableAddress(current)) < at(kv::DeviceLEDBlockAddress(current)));
        QVERIFY(at(kv::DeviceLEDBlockAddress(current)) < at(kv::DeviceCPITableAddress(current)));
        QVERIFY(at(kv::DeviceCPITableAddress(current)) < at(kv::DeviceReportRateAddress(current)));
        QVERIFY(at(kv::DeviceReportRateAddress(4)) < at(kv::DeviceMacroSlotAddress(1)));
        // A pause before each profile and one at the end.
        QCOMPARE(bench.pauses, 3);

        // The stores: the level read back is in the registry value, not in the file written before.
        QCOMPARE(*bench.registryValue(bench.store(current)), UploadBench::bytesOf(*uploaded));
        const QByteArray file = kvtest::readFile(UploadBench::fileOf(bench.store(current)));
        QCOMPARE(file.size(), qsizetype(sizeof(kv::TMouseProfileInfo)));
        QVERIFY(file != fileBefore);
        auto fromFile = std::make_unique<kv::TMouseProfileInfo>();
        std::memcpy(fromFile.get(), file.constData(), sizeof(kv::TMouseProfileInfo));
        QCOMPARE(fromFile->ConfigInfo.LEDConfig.R, std::uint8_t(0x12));
        QCOMPARE(fromFile->ConfigInfo.CurrentCPIIndex, 1);
        QCOMPARE(*bench.registryValue(bench.store(4)), UploadBench::bytesOf(*bench.readProfile(4)));

        // The monitor was told, and the progress bar runs.
        QCOMPARE(monitor.received().size(), std::size_t(1));
        QCOMPARE(monitor.received()[0].message, kv::WM_PROFILE_CHANGED);
        QCOMPARE(monitor.received()[0].wParam, std::int64_t(1));
        QCOMPARE(monitor.received()[0].lParam, std::int64_t(current));
        QVERIFY(monitor.received()[0].sent);
        QVERIFY(!bench.window().ProgressBarTime->isHidden());
        QVERIFY(bench.window().TimerProcess->isActive());
        QCOMPARE(bench.window().TimerProcess->interval(), 100);

        // The desktop's mouse parameters, from a worker thread: row 2 of the acceleration table.
        QVERIFY(kv::TdnThread::WaitForAll(std::chrono::seconds(5)));
        QCOMPARE(bench.fixture().mouse().Calls(),
                 QStringList({QStringLiteral("SetAcceleration 4 6 2"), QStringLiteral("SetPointerSpeed 12"),
                              QStringLiteral("SetWheelScrollLines 7")}));
        for (const std::thread::id& thread : bench.fixture().mouse().CallThreads())
            QVERIFY(thread != std::this_thread::get_id());
    }

    void anApplyWithoutEditsUploadsTheCurrentProfileOnly() {
        UploadBench bench;
        const int current = bench.dm().FProfileIndex;
        bench.clearLog();
        QVERIFY(bench.window().ApplyUpload().ApplySettings());
        const std::vector<std::uint16_t> writes = bench.writes();
        for (int p = 0; p < kv::kProfileCount; ++p)
            QCOMPARE(contains(writes, kv::DeviceButtonTableAddress(p)), p == current);
        // No button plays a macro: no slot is written.
        for (int slot = 0; slot < kv::kDeviceMacroSlotCount; ++slot)
            QVERIFY(!contains(writes, kv::DeviceMacroSlotAddress(slot)));
        // The mouse answered no level (all zero memory): level 0.
        QCOMPARE(bench.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 0);
    }

    void withoutAMouseTheWarningComesAfterEverythingIsSaved() {
        UploadBench bench(false);
        MonitorStandIn monitor;
        kv::TDM& dm = bench.dm();
        const int current = dm.FProfileIndex;
        dm.FCurrentProfileInfo.ConfigInfo.LEDConfig.B = 0x56;
        dm.SaveBackToCurrentProfileInfo();
        kv::SettingsChanged = true;
        kv::MouseParamCopy = {5, 9, 1};
        const QString db = bench.window().FMacroSetClass->BaseMacrosetDBFile();
        QVERIFY(QFile::remove(db));

        bench.window().BtnApply->click();

        QCOMPARE(bench.dialogs.size(), std::size_t(1));
        QCOMPARE(bench.dialogs[0].title, kv::TranslateText(QStringLiteral("WARNING")));
        QCOMPARE(bench.dialogs[0].text, kv::TranslateText(QStringLiteral(
                                            "PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!")));
        QVERIFY(!kv::SettingsChanged);
        QVERIFY(bench.window().ProgressBarTime->isHidden());
        QVERIFY(!bench.window().TimerProcess->isActive());
        QVERIFY(monitor.received().empty());
        QVERIFY(bench.window().BtnApply->isEnabled());
        // The registry value, the profile file and the macro database hold the new state.
        const QByteArray image = UploadBench::bytesOf(dm.FCurrentProfileInfo);
        QCOMPARE(*bench.registryValue(bench.store(current)), image);
        QCOMPARE(kvtest::readFile(UploadBench::fileOf(bench.store(current))), image);
        QVERIFY(QFile::exists(db));
        QVERIFY(kv::TdnThread::WaitForAll(std::chrono::seconds(5)));
        QCOMPARE(bench.fixture().mouse().PointerSpeed(), 5);
        QCOMPARE(bench.fixture().mouse().WheelScrollLines(), 9);
        QCOMPARE(bench.fixture().mouse().Acceleration(), (kv::mouse::PointerAcceleration{7, 0, 1}));

        // OK without a mouse leaves the window open: the close timer does not start.
        bench.window().BtnOK->click();
        QVERIFY(!bench.window().Timer2->isActive());
        QVERIFY(bench.window().BtnOK->isEnabled());
    }

    void aStoreThatCannotBeWrittenIsReportedAndStopsTheApply() {
        UploadBench bench;
        const int current = bench.dm().FProfileIndex;
        kv::SettingsChanged = true;
        // A folder where the profile file should be: the file cannot be replaced.
        const QString file = UploadBench::fileOf(bench.store(current));
        QFile::remove(file);
        QVERIFY(QDir().mkpath(file + QStringLiteral("/blocked")));
        bench.clearLog();

        bench.window().BtnApply->click();
        QCOMPARE(bench.errors.size(), 1);
        QVERIFY(kv::SettingsChanged);
        QVERIFY(bench.commands().empty());
        QVERIFY(bench.dialogs.empty());
        // Both buttons stay usable.
        QVERIFY(bench.window().BtnApply->isEnabled());
        bench.window().BtnOK->click();
        QCOMPARE(bench.errors.size(), 2);
        QVERIFY(bench.window().BtnOK->isEnabled());
        QVERIFY(!bench.window().Timer2->isActive());
    }

    void theProgressBarStepsThenHoldsAtNinetyThenHides() {
        UploadBench bench;
        kv::TKVCFGMAIN& w = bench.window();
        kv::PollingRateChanged = true;
        QVERIFY(w.ApplyUpload().ApplySettings());
        QCOMPARE(w.TimerProcess->interval(), 200);
        w.TimerProcess->stop(); // the ticks are driven by hand from here
        QVERIFY(!w.ProgressBarTime->isHidden());
        w.ProgressBarTime->setValue(0);
        for (int expected = 10; expected <= 90; expected += 10) {
            w.ApplyUpload().TimerProcessTimer();
            QCOMPARE(w.ProgressBarTime->value(), expected);
        }
        w.ApplyUpload().TimerProcessTimer();
        QCOMPARE(w.ProgressBarTime->value(), 91);
        QCOMPARE(w.TimerProcess->interval(), 1000);
        QVERIFY(w.TimerProcess->isActive());
        w.ApplyUpload().TimerProcessTimer();
        QVERIFY(w.ProgressBarTime->isHidden());
        QCOMPARE(w.ProgressBarTime->value(), 0);
        QVERIFY(!w.TimerProcess->isActive());

        // A run that starts elsewhere skips the hold.
        w.ProgressBarTime->setVisible(true);
        w.ProgressBarTime->setValue(85);
        w.ApplyUpload().TimerProcessTimer();
        QCOMPARE(w.ProgressBarTime->value(), 95);
        w.ApplyUpload().TimerProcessTimer();
        QVERIFY(w.ProgressBarTime->isHidden());
        kv::PollingRateChanged = false;
    }

    void okClosesTheWindowOnceTheProgressBarIsGone() {
        UploadBench bench;
        kv::TKVCFGMAIN& w = bench.window();
        QApplication::setQuitOnLastWindowClosed(false);
        w.show();
        QVERIFY(w.isVisible());
        w.BtnOK->click();
        QVERIFY(w.BtnOK->isEnabled());
        QVERIFY(w.Timer2->isActive());
        QCOMPARE(w.Timer2->interval(), 500);
        // The bar still runs: the tick waits.
        QVERIFY(!w.ProgressBarTime->isHidden());
        w.ApplyUpload().Timer2Timer();
        QVERIFY(w.isVisible());
        QVERIFY(w.Timer2->isActive());
        // The timers run by themselves: the bar goes at its next tick (it holds no longer), then the
        // window.
        w.ProgressBarTime->setValue(95);
        QVERIFY(kvcfgtest::waitFor([&] { return !w.isVisible(); }, 10000));
        QVERIFY(w.ProgressBarTime->isHidden());
        QVERIFY(!w.Timer2->isActive());
    }

    void liveWritesSendTheBlockThenCommandOneAndTellTheMonitor() {
        UploadBench bench;
        MonitorStandIn monitor;
        kv::TKVCFGMAIN& w = bench.window();
        const int current = bench.dm().FProfileIndex;
        bench.clearLog();

        kv::TDeviceCPITable table{};
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<std::uint8_t>(i + 1);
        w.ApplyUpload().WriteCPITableLive(table, 3);
        QCOMPARE(bench.memory(kv::DeviceCPITableAddress(3), table.size()), blockBytes(table));

        kv::TLEDCONFIG led{};
        led.R = 0x10;
        led.G = 0x20;
        led.B = 0x30;
        led.BRIGHT_LEVEL = 2;
        led.BREATH_SPEED = 1;
        w.ApplyUpload().WriteLEDConfigLive(led, 1);
        QCOMPARE(bench.memory(kv::DeviceLEDBlockAddress(1), 5), (Bytes{0xEF, 0xDF, 0xCF, 2, 1}));

        const std::vector<kv::sim::LogEntry> commands = bench.commands();
        QCOMPARE(commands.size(), std::size_t(4));
        QCOMPARE(commands[0].command, std::uint8_t(2));
        QCOMPARE(commands[0].address, kv::DeviceCPITableAddress(3));
        QCOMPARE(commands[2].command, std::uint8_t(2));
        QCOMPARE(commands[2].address, kv::DeviceLEDBlockAddress(1));
        QVERIFY(isCommand(commands[1], 1, 1, 0));
        QVERIFY(isCommand(commands[3], 1, 1, 0));
        QCOMPARE(bench.pauses, 4);
        QCOMPARE(monitor.received().size(), std::size_t(2));
        for (const auto& message : monitor.received()) {
            QCOMPARE(message.message, kv::WM_PROFILE_CHANGED);
            QCOMPARE(message.wParam, std::int64_t(1));
            QCOMPARE(message.lParam, std::int64_t(current));
        }
    }

    void theAccelerationTable() {
        const int rows[4][3] = {{0, 0, 0}, {7, 0, 1}, {4, 6, 2}, {4, 0, 1}};
        for (int i = 0; i < 4; ++i) {
            int t1 = -1, t2 = -1, a = -1;
            QVERIFY(kv::TApplyUpload::AccelerationRow(i, t1, t2, a));
            QCOMPARE(t1, rows[i][0]);
            QCOMPARE(t2, rows[i][1]);
            QCOMPARE(a, rows[i][2]);
        }
        int t1 = 0, t2 = 0, a = 0;
        QVERIFY(!kv::TApplyUpload::AccelerationRow(4, t1, t2, a));
        QVERIFY(!kv::TApplyUpload::AccelerationRow(-1, t1, t2, a));
        // An index outside the table sets speed and lines only; a short buffer sets nothing.
        kv::mouse::FakeMouseParametersScope fake;
        kv::TMouseParamCopy copy{15, 4, 9};
        kv::TApplyUpload::SetSystemMouseParam(&copy, sizeof(copy));
        QCOMPARE(fake.fake().Calls(), QStringList({QStringLiteral("SetPointerSpeed 15"),
                                                   QStringLiteral("SetWheelScrollLines 4")}));
        fake.fake().ClearCalls();
        kv::TApplyUpload::SetSystemMouseParam(&copy, 8);
        QVERIFY(fake.fake().Calls().isEmpty());
    }
};

QTEST_MAIN(TestApplyUpload)
#include "test_apply_upload.moc"
