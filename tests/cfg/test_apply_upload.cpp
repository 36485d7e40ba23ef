// APPLY and OK of the configuration window against the emulated mouse: what reaches the stores, the
// desktop's mouse parameters, the mouse's memory (in which order) and the monitor; the progress bar
// and the close after OK; the live writes.
#include "UploadBench.h"

#include "cfg/MouseLink.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/RadioButton.h"
#include "core/ProgramMessages.h"
#include "core/WorkerThread.h"
#include "core/device/DeviceEncoders.h"
#include "core/device/HidTransport.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/FunctionTables.h"
#include "platform/hid/hidraw/HidrawBackend.h"
#include "skin/lang/TranslateEngine.h"
#include "support/HidrawFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

using kvcfgtest::blockBytes;
using kvcfgtest::isCommand;
using kvcfgtest::MonitorStandIn;
using kvcfgtest::UploadBench;
using Bytes = std::vector<std::uint8_t>;

namespace {

bool contains(const std::vector<std::uint16_t>& list, std::uint16_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Button `button` (8 unless said) of the profile plays the macro in slot `slot`: the default set's
// macro of that position ("Macro2" for slot 1), bound by its name.
void assignMacroSlot(kv::TMouseProfileInfo& profile, int slot, int button = 7) {
    kv::TBUTTONFUNCINFO& b = profile.ConfigInfo.ButtonFuncInfo[button];
    b.FunctionGroup = 4;
    b.FunctionType = kv::kFunctionTypeMacro;
    const QString name = QStringLiteral("Macro%1").arg(slot + 1);
    b.setMacroSetName(kv::TdnMacroSetClass::kDefaultMacroSetName);
    b.setMacroName(name);
    b.MacroKeyInfo.setMacroName(name);
    b.MacroKeyInfo.nMacroIndex = slot;
}

using kv::sim::LogEntry;
using Calls = std::vector<LogEntry>;

// RESET ALL, confirmed (all five profiles marked changed, profile 2 current), and profile 3's button 8
// plays macro slot 1; the log starts afresh.
void resetAllWithAMacro(UploadBench& bench) {
    bench.answer = kv::mrOk;
    bench.window().BtnRestoreall->click();
    auto three = bench.readProfile(3);
    assignMacroSlot(*three, 1);
    bench.dm().SaveBackToProfileInfo(*three, 3);
    bench.dm().SetProfileChanged(3, true);
    bench.dialogs.clear();
    bench.clearLog();
}

// The feature calls (sets and gets) of an APPLY after resetAllWithAMacro, as a clean run makes them.
Calls cleanUploadCalls() {
    UploadBench bench;
    resetAllWithAMacro(bench);
    bench.window().BtnApply->click();
    return bench.log();
}

bool isWrite(const LogEntry& e, std::uint16_t address) {
    return e.kind == LogEntry::Kind::SetFeature && e.command == 2 && e.address == address;
}

// The position of the first call that `match` picks (the calls before it are answered).
int callIndex(const Calls& calls, const std::function<bool(const LogEntry&)>& match) {
    const auto at = std::find_if(calls.begin(), calls.end(), match);
    return at == calls.end() ? -1 : static_cast<int>(at - calls.begin());
}

// A profile's blocks as the mouse holds them, and as the encoders make them from its store: button
// table, LED block, DPI table and polling-rate code in one row.
Bytes mouseBlocks(UploadBench& bench, int p) {
    Bytes out = bench.memory(kv::DeviceButtonTableAddress(p), kv::kDeviceButtonTableSize);
    for (const Bytes& part : {bench.memory(kv::DeviceLEDBlockAddress(p), kv::kDeviceLEDBlockSize),
                              bench.memory(kv::DeviceCPITableAddress(p), kv::kDeviceCPITableSize),
                              bench.memory(kv::DeviceReportRateAddress(p), 1)})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}
Bytes storedBlocks(UploadBench& bench, int p) {
    kv::TDeviceProfileBlocks blocks;
    kv::BuildDeviceProfileBlocks(*bench.readProfile(p), blocks);
    Bytes out = blockBytes(blocks.ButtonTable);
    for (const Bytes& part :
         {blockBytes(blocks.LEDBlock), blockBytes(blocks.CPITable), Bytes{blocks.ReportRateCode}})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}
// Macro slot 1 as the current set encodes it.
Bytes storedMacroSlot1(UploadBench& bench) {
    auto macros = std::make_unique<kv::TMACROKEYINFOLIST>();
    bench.window().FMacroSetClass->CurrentMacroClass().GetMacroKeyInfoList(*macros);
    auto area = std::make_unique<kv::TDeviceMacroArea>();
    kv::BuildDeviceMacroData(*macros, *area);
    const auto* slot = area->data() + kv::kDeviceMacroSlotSize;
    return Bytes(slot, slot + kv::DeviceMacroSlotCount(*area, 1));
}

// A click with the pointer in the middle of a control, as the user makes it.
void click(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

// The warning an upload that did not reach the mouse ends with.
bool warnedOnce(const UploadBench& bench) {
    return bench.dialogs.size() == 1 &&
           bench.dialogs[0].title == kv::TranslateText(QStringLiteral("WARNING")) &&
           bench.dialogs[0].text == kv::TranslateText(QStringLiteral(
                                        "PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!"));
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
        const std::vector<kv::sim::LogEntry> commands = bench.changes();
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

        // The stores: the level read back (an enabled level) is in both copies, byte for byte the
        // same, and the page shows it.
        QCOMPARE(*bench.registryValue(bench.store(current)), UploadBench::bytesOf(*uploaded));
        const QByteArray file = kvtest::readFile(UploadBench::fileOf(bench.store(current)));
        QVERIFY(file != fileBefore);
        QCOMPARE(file, UploadBench::bytesOf(*uploaded));
        QCOMPARE(uploaded->ConfigInfo.LEDConfig.R, std::uint8_t(0x12));
        QVERIFY(bench.window().DPIL[3]->isChecked());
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
        {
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
        }

        // A mouse that was never written holds none of the stores: the start reads so, and the first
        // APPLY sends every profile; it answered no level (all zero memory): level 0.
        UploadBench blank(UploadBench::Mouse::Blank);
        for (int p = 0; p < kv::kProfileCount; ++p)
            QVERIFY(blank.dm().IsProfileChanged(p));
        blank.clearLog();
        QVERIFY(blank.window().ApplyUpload().ApplySettings());
        for (int p = 0; p < kv::kProfileCount; ++p) {
            QVERIFY(contains(blank.writes(), kv::DeviceButtonTableAddress(p)));
            QVERIFY(!blank.dm().IsProfileChanged(p));
        }
        QCOMPARE(blank.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 0);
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
        // Nothing reached the mouse: closing asks about the settings.
        QVERIFY(kv::SettingsChanged);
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

    // The mouse is plugged in but its device node is not the user's to open (no udev rule): APPLY
    // names the node, the way to grant access and the numbers the rule needs; it never asks to
    // connect a mouse that is connected.
    void aMouseThatMayNotBeOpenedIsReportedWithTheWayToGrantAccess() {
        kvtest::SysfsFixture fx;
        kvtest::FixtureDevice mouse = kvtest::mouseDevice();
        mouse.nodeMode = 0;
        QVERIFY(fx.add(mouse));
        auto hidraw = kv::hid::createHidrawBackend(fx.sysfs(), fx.dev());
        UploadBench bench(false);
        bench.window().dnHIDData1->setBackend(hidraw.get());
        const QString node = QString::fromStdString(fx.node(3));
        {
            const kvtest::FilePermissionsHold asAUser;
            bench.window().BtnApply->click();
        }
        QCOMPARE(bench.dialogs.size(), std::size_t(1));
        QCOMPARE(bench.dialogs[0].title, kv::TranslateText(QStringLiteral("WARNING")));
        const QString text = bench.dialogs[0].text;
        QCOMPARE(text,
                 QStringLiteral("YOUR MOUSE IS PLUGGED IN, BUT THIS USER MAY NOT OPEN ") + node +
                     QStringLiteral(" (VENDOR 1d57, PRODUCT fa60). GRANT ACCESS WITH THE UDEV RULE OF THE "
                                    "README, THEN PLUG THE MOUSE IN AGAIN."));
        QVERIFY(!text.contains(QStringLiteral("PLEASE CONNECT")));
        QVERIFY(bench.window().BtnApply->isEnabled());

        // With access granted the node opens; a device that then does not take the upload (this node
        // is no mouse) is the ordinary failed upload.
        QCOMPARE(::chmod(fx.node(3).c_str(), 0600), 0);
        {
            const kvtest::FilePermissionsHold asAUser;
            bench.window().BtnApply->click();
        }
        QCOMPARE(bench.dialogs.size(), std::size_t(2));
        QCOMPARE(bench.dialogs[1].text, kv::TranslateText(QStringLiteral(
                                            "PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!")));
    }

    // Two mice plugged in and refused: the warning names both nodes, each with its own numbers.
    void twoMiceThatMayNotBeOpenedAreNamedEachWithItsNumbers() {
        kvtest::SysfsFixture fx;
        QVERIFY(fx.addTwoRefusedMice());
        auto hidraw = kv::hid::createHidrawBackend(fx.sysfs(), fx.dev());
        UploadBench bench(false);
        bench.window().dnHIDData1->setBackend(hidraw.get());
        {
            const kvtest::FilePermissionsHold asAUser;
            bench.window().BtnApply->click();
        }
        QCOMPARE(bench.dialogs.size(), std::size_t(1));
        QCOMPARE(
            bench.dialogs[0].text,
            QStringLiteral("YOUR MOUSE IS PLUGGED IN, BUT THIS USER MAY NOT OPEN %1 (VENDOR 1d57, PRODUCT "
                           "fa60), %2 (VENDOR 0a12, PRODUCT 3456). GRANT ACCESS WITH THE UDEV RULE OF THE "
                           "README, THEN PLUG THE MOUSE IN AGAIN.")
                .arg(QString::fromStdString(fx.node(3)), QString::fromStdString(fx.node(5))));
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
        QVERIFY(bench.changes().empty());
        QVERIFY(bench.dialogs.empty());
        // Both buttons stay usable.
        QVERIFY(bench.window().BtnApply->isEnabled());
        bench.window().BtnOK->click();
        QCOMPARE(bench.errors.size(), 2);
        QVERIFY(bench.window().BtnOK->isEnabled());
        QVERIFY(!bench.window().Timer2->isActive());
    }

    void anUploadCutShortWarnsAndTheNextApplySendsWhatIsMissing() {
        // After RESET ALL every profile goes to the mouse; one call of that upload fails, or the mouse
        // is unplugged at one and plugged in again after the failed apply.
        const Calls clean = cleanUploadCalls();
        const int last = static_cast<int>(clean.size()) - 1;
        QVERIFY(last > 20);
        QVERIFY(isCommand(clean[static_cast<std::size_t>(last)], 1, 1, 0));
        auto writeOf = [&](std::uint16_t address) {
            return callIndex(clean, [address](const LogEntry& e) { return isWrite(e, address); });
        };
        const QList<int> all{0, 1, 2, 3, 4};
        struct Row {
            const char* what;
            int call;        // the position of the failing call in the clean run
            bool unplug;     // the mouse goes away there (else only that call fails)
            QList<int> kept; // profiles still marked changed after the failed apply
        };
        const Row rows[] = {
            {"the begin command, the first write",
             callIndex(clean, [](const LogEntry& e) { return isCommand(e, 6, 0); }), false, all},
            {"profile 3's LED block, a write in the middle",
             writeOf(kv::DeviceLEDBlockAddress(3)),
             false,
             {3}},
            {"macro slot 1", writeOf(kv::DeviceMacroSlotAddress(1)), false, {}},
            {"command 1, the last write", last, false, all},
            // Not even the profiles written before the unplug count: the upload was never closed.
            {"an unplug at profile 3's button table", writeOf(kv::DeviceButtonTableAddress(3)), true, all},
        };
        QCOMPARE(rows[0].call, 0);
        for (const Row& row : rows) {
            qInfo() << "cut short at" << row.what;
            QVERIFY(row.call >= 0);
            UploadBench bench;
            MonitorStandIn monitor;
            kv::TDM& dm = bench.dm();
            kv::TKVCFGMAIN& w = bench.window();
            resetAllWithAMacro(bench);
            const std::size_t told = monitor.received().size(); // the reset's own notice
            const Bytes buttonsBefore =
                bench.memory(kv::DeviceButtonTableAddress(3), kv::kDeviceButtonTableSize);
            if (row.unplug) {
                QVERIFY(bench.mouse().unplugAfter(row.call));
            } else {
                bench.mouse().withModel([&](kv::sim::FirmwareModel& m) {
                    m.failNextFeatureCalls(1, kv::hid::status::GenFailure, row.call);
                });
            }

            w.BtnApply->click();

            // The planned call failed, and only it (an unplugged mouse takes no more calls).
            const Calls calls = bench.log();
            if (row.unplug) {
                QVERIFY(!bench.mouse().isPlugged());
                QCOMPARE(calls.size(), static_cast<std::size_t>(row.call));
                QCOMPARE(bench.memory(kv::DeviceButtonTableAddress(3), kv::kDeviceButtonTableSize),
                         buttonsBefore);
                bench.backend().plug(0);
            } else {
                QCOMPARE(calls.size(), clean.size());
                const LogEntry& failed = calls[static_cast<std::size_t>(row.call)];
                const LogEntry& planned = clean[static_cast<std::size_t>(row.call)];
                QCOMPARE(failed.note, std::string("injected"));
                QCOMPARE(failed.command, planned.command);
                QCOMPARE(failed.address, planned.address);
                QCOMPARE(std::count_if(calls.begin(), calls.end(),
                                       [](const LogEntry& e) { return e.status != 0; }),
                         std::ptrdiff_t(1));
            }
            // The user is told, the bar stops, the monitor hears of nothing; the stores hold everything.
            QVERIFY(warnedOnce(bench));
            QVERIFY(w.ProgressBarTime->isHidden());
            QVERIFY(!w.TimerProcess->isActive());
            QCOMPARE(monitor.received().size(), told);
            QVERIFY(w.BtnApply->isEnabled());
            for (int p = 0; p < kv::kProfileCount; ++p) {
                QCOMPARE(dm.IsProfileChanged(p), row.kept.contains(p));
                QCOMPARE(*bench.registryValue(bench.store(p)), UploadBench::bytesOf(*bench.readProfile(p)));
            }

            // The next APPLY sends what was missing, and the mouse then holds every profile.
            bench.dialogs.clear();
            bench.clearLog();
            w.BtnApply->click();
            QVERIFY(bench.dialogs.empty());
            QCOMPARE(monitor.received().size(), told + 1);
            QCOMPARE(monitor.received().back().lParam, std::int64_t(2));
            const std::vector<std::uint16_t> writes = bench.writes();
            for (int p = 0; p < kv::kProfileCount; ++p) {
                QVERIFY(!dm.IsProfileChanged(p));
                QCOMPARE(contains(writes, kv::DeviceButtonTableAddress(p)),
                         p == dm.FProfileIndex || row.kept.contains(p));
                QCOMPARE(mouseBlocks(bench, p), storedBlocks(bench, p));
            }
            const Bytes slot = storedMacroSlot1(bench);
            QVERIFY(!slot.empty());
            QCOMPARE(bench.memory(kv::DeviceMacroSlotAddress(1), slot.size()), slot);
            QCOMPARE(bench.memory(kv::kDeviceActiveProfileAddress, 1), Bytes{2});
        }
    }

    // A failed upload is not forgotten: closing asks about the settings, and after a restart the next
    // APPLY sends every profile the failed one owed the mouse.
    void aFailedUploadStaysPendingAcrossARestart() {
        UploadBench bench;
        kv::TKVCFGMAIN& w = bench.window();
        resetAllWithAMacro(bench);
        // The upload begins, then every call fails: nothing reaches the mouse.
        bench.mouse().withModel(
            [](kv::sim::FirmwareModel& m) { m.failNextFeatureCalls(1000, kv::hid::status::GenFailure, 1); });
        w.show();
        w.BtnApply->click();
        QVERIFY(warnedOnce(bench));
        for (int p = 0; p < kv::kProfileCount; ++p)
            QVERIFY(bench.dm().IsProfileChanged(p));

        // Closing asks; CANCEL closes without saving again (everything is stored already).
        bench.answer = kv::mrCancel;
        w.BtnClose->click();
        QCOMPARE(bench.dialogs.size(), std::size_t(2));
        QCOMPARE(bench.dialogs[1].text, kv::TranslateText(QStringLiteral(
                                            "THE SETTINGS WAS CHANGED, SAVE THE CURRENT SETTING ANYWAY?")));
        QVERIFY(!w.isVisible());

        // A new start with the mouse answering: one APPLY and the mouse holds all five profiles and the
        // macro, byte for byte as stored.
        bench.mouse().withModel([](kv::sim::FirmwareModel& m) { m.failNextFeatureCalls(0, 0); });
        // The start reads the mouse: what it already holds (the factory settings it had) is no longer
        // owed; the rest is, the profile whose button plays the macro among them.
        kv::TKVCFGMAIN& again = bench.restart();
        for (int p = 0; p < kv::kProfileCount; ++p)
            QCOMPARE(bench.dm().IsProfileChanged(p), mouseBlocks(bench, p) != storedBlocks(bench, p));
        QVERIFY(bench.dm().IsProfileChanged(3));
        bench.dialogs.clear();
        again.BtnApply->click();
        QVERIFY(bench.dialogs.empty());
        for (int p = 0; p < kv::kProfileCount; ++p) {
            QVERIFY(!bench.dm().IsProfileChanged(p));
            QCOMPARE(mouseBlocks(bench, p), storedBlocks(bench, p));
        }
        const Bytes slot = storedMacroSlot1(bench);
        QVERIFY(!slot.empty());
        QCOMPARE(bench.memory(kv::DeviceMacroSlotAddress(1), slot.size()), slot);
        // Nothing is owed any more, also after another start.
        bench.restart();
        for (int p = 0; p < kv::kProfileCount; ++p)
            QVERIFY(!bench.dm().IsProfileChanged(p));
    }

    // With two mice, a write that fails on the first one found fails the upload as much as one on
    // the last.
    void aFailureOnEitherOfTwoMiceFailsTheUpload() {
        for (const std::size_t failing : {std::size_t(0), std::size_t(1)}) {
            UploadBench bench;
            kv::sim::DeviceServer& second = bench.backend().addDevice({"kvmouse-2"});
            second.withModel(
                [](kv::sim::FirmwareModel& m) { m.switchProfile(UploadBench::kStoredCurrentProfile); });
            bench.backend().device(failing).withModel(
                [](kv::sim::FirmwareModel& m) { m.failNextFeatureCalls(1, kv::hid::status::GenFailure, 4); });
            kv::TKVCFGMAIN& w = bench.window();
            w.BtnApply->click();
            QVERIFY2(warnedOnce(bench), failing == 0 ? "the first mouse failed" : "the second mouse failed");
            QVERIFY(bench.dm().IsProfileChanged(bench.dm().FProfileIndex));
            QVERIFY(kv::SettingsChanged);
        }
    }

    // A level chosen on the page stays the profile's level: through switches away and back, a
    // restart and an apply, on the page, in both stored copies and in the mouse.
    void aChosenLevelStaysTheProfilesLevel() {
        UploadBench bench;
        kv::TKVCFGMAIN& w = bench.window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.SelectTab(1);
        click(w.BtnProfile1);
        click(w.DPIL[1]);
        QCOMPARE(bench.memory(kv::DeviceCPITableAddress(0) + 1, 1), Bytes{1});
        click(w.BtnProfile2);
        click(w.BtnProfile1);
        QVERIFY(w.DPIL[1]->isChecked());
        QVERIFY(!kv::SettingsChanged);

        kv::TKVCFGMAIN& again = bench.restart();
        QCOMPARE(bench.dm().FProfileIndex, 0);
        QVERIFY(again.DPIL[1]->isChecked());
        QVERIFY(again.ApplyUpload().ApplySettings());
        QVERIFY(again.DPIL[1]->isChecked());
        QCOMPARE(bench.memory(kv::DeviceCPITableAddress(0) + 1, 1), Bytes{1});
        QCOMPARE(bench.readProfile(0)->ConfigInfo.CurrentCPIIndex, 1);
        QCOMPARE(*bench.registryValue(bench.store(0)), UploadBench::bytesOf(*bench.readProfile(0)));
        QCOMPARE(kvtest::readFile(UploadBench::fileOf(bench.store(0))),
                 UploadBench::bytesOf(*bench.readProfile(0)));
    }

    // After APPLY the profile's level is an enabled one: the page shows it, both stored copies hold it
    // (the same bytes) and the mouse has it; a level switched off or an empty mouse's answer changes
    // nothing of that.
    void applyLeavesAnEnabledLevelEverywhere() {
        {
            // DPI5 current on PROFILE5, then switched off: the page moves to DPI1; the mouse still
            // holds level 5.
            UploadBench bench;
            kv::TKVCFGMAIN& w = bench.window();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.SelectTab(1);
            click(w.BtnProfile5);
            click(w.DPIL[3]);
            click(w.DPIL[4]);
            QCOMPARE(bench.memory(kv::DeviceCPITableAddress(4) + 1, 1), Bytes{4});
            click(w.BtnCPIn[4]);
            QVERIFY(w.DPIL[0]->isChecked());
            QVERIFY(w.ApplyUpload().ApplySettings());
            QVERIFY(w.DPIL[0]->isChecked());
            QCOMPARE(bench.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 0);
            QCOMPARE(bench.memory(kv::DeviceCPITableAddress(4) + 1, 1), Bytes{0});
            const QByteArray image = UploadBench::bytesOf(*bench.readProfile(4));
            QCOMPARE(*bench.registryValue(bench.store(4)), image);
            QCOMPARE(kvtest::readFile(UploadBench::fileOf(bench.store(4))), image);
        }
        {
            // A mouse with nothing in it answers level 0 for the third profile (level 3 stored): an
            // enabled level, taken at the start, shown, kept by APPLY, and the same in both copies.
            UploadBench bench(UploadBench::Mouse::Blank);
            kv::TKVCFGMAIN& w = bench.window();
            QCOMPARE(bench.dm().FProfileIndex, 2);
            QVERIFY(w.DPIL[0]->isChecked());
            QCOMPARE(bench.readProfile(2)->ConfigInfo.CurrentCPIIndex, 0);
            QVERIFY(w.ApplyUpload().ApplySettings());
            QVERIFY(w.DPIL[0]->isChecked());
            QCOMPARE(bench.memory(kv::DeviceCPITableAddress(2) + 1, 1), Bytes{0});
            const QByteArray image = UploadBench::bytesOf(*bench.readProfile(2));
            QCOMPARE(bench.readProfile(2)->ConfigInfo.CurrentCPIIndex, 0);
            QCOMPARE(*bench.registryValue(bench.store(2)), image);
            QCOMPARE(kvtest::readFile(UploadBench::fileOf(bench.store(2))), image);
        }
    }

    void okWithAFailedUploadLeavesTheWindowOpen() {
        UploadBench bench;
        MonitorStandIn monitor;
        kv::TKVCFGMAIN& w = bench.window();
        QApplication::setQuitOnLastWindowClosed(false);
        w.show();
        bench.clearLog();
        bench.mouse().withModel(
            [](kv::sim::FirmwareModel& m) { m.failNextFeatureCalls(1, kv::hid::status::GenFailure); });

        w.BtnOK->click();

        QVERIFY(isCommand(bench.log().at(0), 6, 0));
        QVERIFY(warnedOnce(bench));
        QVERIFY(!w.Timer2->isActive());
        QVERIFY(w.BtnOK->isEnabled());
        QTest::qWait(700); // longer than the close timer's tick
        QVERIFY(w.isVisible());
        QVERIFY(monitor.received().empty());

        // OK again, with the mouse answering: the window closes once the bar is gone.
        w.BtnOK->click();
        QCOMPARE(bench.dialogs.size(), std::size_t(1));
        QVERIFY(w.Timer2->isActive());
        QVERIFY(kvcfgtest::waitFor([&] { return !w.isVisible(); }, 10000));
        QCOMPARE(monitor.received().size(), std::size_t(1));
    }

    void aMacroIndexOfNoSlotDisablesTheButtonInTheMouse() {
        UploadBench bench;
        kv::TDM& dm = bench.dm();
        const int p = dm.FProfileIndex == 3 ? 4 : 3;
        // A stored profile from a damaged or foreign image: button 8 names macro 41 of 30; button 9
        // plays slot 1.
        auto profile = bench.readProfile(p);
        assignMacroSlot(*profile, 40);
        assignMacroSlot(*profile, 1, 8);
        dm.SaveBackToProfileInfo(*profile, p);
        dm.SetProfileChanged(p, true);
        bench.clearLog();

        QVERIFY(bench.window().ApplyUpload().ApplySettings());

        // Device entry 4 carries button 8: a disabled button; entry 5 carries button 9.
        QCOMPARE(kv::kUploadButtonOrder[4], 8);
        QCOMPARE(kv::kUploadButtonOrder[5], 9);
        const Bytes table = bench.memory(kv::DeviceButtonTableAddress(p), kv::kDeviceButtonTableSize);
        QCOMPARE(Bytes(table.begin() + 1 + 4 * 4, table.begin() + 1 + 4 * 5), (Bytes{0, 0, 0, 0}));
        QCOMPARE(table[1 + 4 * 5], std::uint8_t(kv::kFunctionTypeMacro));
        QCOMPARE(table[1 + 4 * 5 + 1], std::uint8_t(1));
        const Bytes stored = storedBlocks(bench, p);
        QCOMPARE(table, Bytes(stored.begin(), stored.begin() + kv::kDeviceButtonTableSize));
        // Of the macros only slot 1 is written.
        const std::vector<std::uint16_t> writes = bench.writes();
        for (int slot = 0; slot < kv::kDeviceMacroSlotCount; ++slot)
            QCOMPARE(contains(writes, kv::DeviceMacroSlotAddress(slot)), slot == 1);
    }

    void aDpiLevelTheMouseCannotTellLeavesTheProfilesOwn() {
        UploadBench bench;
        kv::TDM& dm = bench.dm();
        dm.FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex = 2;
        bench.clearLog();
        // The begin command is answered, the level read is not.
        bench.mouse().withModel(
            [](kv::sim::FirmwareModel& m) { m.failNextFeatureCalls(1, kv::hid::status::GenFailure, 1); });

        QVERIFY(bench.window().ApplyUpload().ApplySettings());

        QCOMPARE(bench.log().at(1).command, std::uint8_t(3));
        QCOMPARE(bench.log().at(1).note, std::string("injected"));
        QCOMPARE(dm.FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 2);
        QCOMPARE(bench.readProfile(dm.FProfileIndex)->ConfigInfo.CurrentCPIIndex, 2);
        QCOMPARE(bench.memory(kv::DeviceCPITableAddress(dm.FProfileIndex) + 1, 1), Bytes{2});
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

        // A level chosen on the page: the profile's DPI table with that level.
        const int level = bench.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex == 3 ? 1 : 3;
        QVERIFY(bench.dm().FCurrentProfileInfo.ConfigInfo.isEnabledLevel(level));
        QVERIFY(w.MouseLink().ChooseLevel(level));
        kv::TDeviceCPITable table{};
        kv::BuildDeviceCPITable(bench.dm().FCurrentProfileInfo, table);
        QCOMPARE(table[1], std::uint8_t(level));
        QCOMPARE(bench.memory(kv::DeviceCPITableAddress(current), table.size()), blockBytes(table));

        kv::TLEDCONFIG led{};
        led.R = 0x10;
        led.G = 0x20;
        led.B = 0x30;
        led.BRIGHT_LEVEL = 2;
        led.BREATH_SPEED = 1;
        w.MouseLink().WriteLEDConfigLive(led, 1);
        QCOMPARE(bench.memory(kv::DeviceLEDBlockAddress(1), 5), (Bytes{0xEF, 0xDF, 0xCF, 2, 1}));

        const std::vector<kv::sim::LogEntry> commands = bench.changes();
        QCOMPARE(commands.size(), std::size_t(4));
        QCOMPARE(commands[0].command, std::uint8_t(2));
        QCOMPARE(commands[0].address, kv::DeviceCPITableAddress(current));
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
