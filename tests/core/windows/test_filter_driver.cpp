// The filter-driver component against a simulated Windows system: its configuration, the start timer
// and the watcher's events, monitoring through the control device with two alternating readers,
// DeviceRW, the device lists, installing and removing the driver by hand or through the package
// installer, names from config.ini that must stay plain, and the Linux wiring, which does nothing.

#include "SimulatedWindows.h"
#include "support/TestSupport.h"

#include "core/windows/FilterDriver.h"
#include "platform/IniFile.h"
#include "platform/UserPaths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace kv;
using namespace std::chrono_literals;
using kvtest::SimRead;

namespace {

const QByteArray kConfig = R"([DEVICE]
InfFileName=mfltdrv00001.inf
[devicelist]
id1=HID\VID_1234&PID_5678&MI_00
id2=HID\VID_1234&PID_9999
[usbdevicelist]
id1=USB\VID_1234&PID_5678
)";

const QString kTarget = QStringLiteral("C:\\Windows\\System32\\Drivers\\mfltdrv00001.sys");
const QString kSource86 = QStringLiteral("C:\\Program Files\\KV\\DRIVERX86\\mfltdrv00001.sys");
const QString kSource64 = QStringLiteral("C:\\Program Files\\KV\\DRIVERX64\\mfltdrv00001.sys");

// Collects the blocks that reach OnDataReceived and the threads they came on.
struct Received {
    std::mutex mutex;
    std::multiset<std::string> blocks;
    std::set<std::thread::id> threads;
    void add(const void* b, std::uint32_t n) {
        std::lock_guard lock(mutex);
        blocks.emplace(static_cast<const char*>(b), n);
        threads.insert(std::this_thread::get_id());
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return blocks.size();
    }
};

std::vector<std::uint8_t> bytes(const char* s) {
    return std::vector<std::uint8_t>(s, s + std::strlen(s));
}

class FilterDriver : public ::testing::Test {
protected:
    kvtest::SimulatedWindows win;
    std::unique_ptr<TdnSTDCommand> cmd;

    void create(const QByteArray& config = kConfig) {
        cmd = std::make_unique<TdnSTDCommand>(win.ports(), IniFile::fromBytes(config));
        win.journal.clear();
    }
    void addDevice(const QString& id, QStringList hardwareIds, QStringList lower = {}, bool problem = false,
                   QStringList upper = {}) {
        win.devices->devices[id] =
            kvtest::SimDevice{std::move(hardwareIds), std::move(upper), std::move(lower), problem};
    }
    // Starts monitoring with a small initialisation block.
    void startMonitor(int inLen = 16, int outLen = 64) {
        const char block[] = "INIT";
        cmd->SetDeviceInitData(block, 4, 0x222004, 0x222008, inLen, outLen);
        cmd->StartMonitorDevice();
    }
};

} // namespace

TEST_F(FilterDriver, ReadsItsSectionsWithDefaultsAndStopsTheListsAtTheFirstEmptyId) {
    create(R"([devicelist]
id1=HID\VID_0001
id2=hid\vid_0002
id3=
id4=HID\VID_0004
[DEVICE]
WHQL=1
UpperFilter=$1
DeviceName=ctl7
)");
    EXPECT_EQ(cmd->GetHIDDeviceList(), (QStringList{"HID\\VID_0001", "hid\\vid_0002"}));
    EXPECT_TRUE(cmd->GetUSBDeviceList().isEmpty());
    const TDriverInfo& info = cmd->DriverInfo();
    EXPECT_EQ(info.InfFileName, "mfltdrv00001.inf");
    EXPECT_EQ(info.FileName, "mfltdrv00001.sys");
    EXPECT_EQ(info.ServiceName, "mfltdrv00001");
    EXPECT_EQ(info.ServiceNamex86, "mfltdrv00001");
    EXPECT_EQ(info.ServiceNamex64, "mfltdrv00001");
    EXPECT_EQ(info.WHQL, 1);
    EXPECT_EQ(info.X32WHQL, 0);
    EXPECT_EQ(info.UpperFilter, 1);
    EXPECT_EQ(cmd->DevicePath(), "\\\\.\\ctl7");

    // Membership ignores letter case; an empty list meets nothing.
    EXPECT_TRUE(cmd->HardwareIdsInConfigHidList({"USB\\X", "HID\\VID_0002"}));
    EXPECT_FALSE(cmd->HardwareIdsInConfigHidList({"HID\\VID_0004"}));
    EXPECT_FALSE(cmd->HardwareIdsInConfigUsbList({"HID\\VID_0001"}));
}

TEST_F(FilterDriver, ArrivalsAndRemovalsRestartTheStartTimerWhoseTickStartsNothingWithoutInitData) {
    create();
    ASSERT_NE(win.timer, nullptr);
    ASSERT_NE(win.watcher, nullptr);
    EXPECT_EQ(win.timer->interval(), 1500ms);
    EXPECT_FALSE(win.timer->isEnabled());

    QObject* arrivalSender = nullptr;
    QObject* removalSender = nullptr;
    cmd->OnDeviceArrialEvent = [&](QObject* s) { arrivalSender = s; };
    cmd->OnDeviceRemovalEvent = [&](QObject* s) { removalSender = s; };

    win.watcher->arrival();
    EXPECT_EQ(arrivalSender, &win.watcher->sender);
    EXPECT_TRUE(win.timer->isEnabled());
    EXPECT_EQ(win.timer->starts, 1);

    // The tick disables the timer and tries to start monitoring, which does nothing without data.
    ASSERT_TRUE(win.timer->fire());
    EXPECT_FALSE(win.timer->isEnabled());
    EXPECT_FALSE(cmd->Active());
    EXPECT_FALSE(cmd->ReaderRunning(0));
    EXPECT_FALSE(cmd->ReaderRunning(1));
    EXPECT_TRUE(win.journal.entries().isEmpty());

    win.watcher->removal();
    EXPECT_EQ(removalSender, &win.watcher->sender);
    EXPECT_TRUE(win.timer->isEnabled());
    EXPECT_EQ(win.timer->starts, 2);
    EXPECT_TRUE(win.journal.entries().isEmpty());
}

TEST_F(FilterDriver, MonitoringOpensTheControlDeviceSendsTheBlockAndAlternatesTheReaders) {
    create();
    Received received;
    cmd->SetOnDataReceived([&](const void* b, std::uint32_t n) { received.add(b, n); });
    win.control->syncReply = bytes("XXXX"); // the driver's answer must not change the stored block
    win.control->script({SimRead::Immediate, bytes("one")});
    win.control->script({SimRead::Pending, bytes("two")});
    win.control->script({SimRead::Immediate, {}});
    win.control->script({SimRead::Immediate, bytes("three")});

    startMonitor(16, 64);
    EXPECT_TRUE(cmd->Active());
    ASSERT_TRUE(
        kvtest::waitFor([&] { return received.count() == 3 && win.control->pendingOutstanding(); }, 5s));
    EXPECT_EQ(received.blocks, (std::multiset<std::string>{"one", "two", "three"}));
    EXPECT_EQ(received.threads.size(), 2u);

    // One read at a time, issued in turn by the two readers, with the stored codes and lengths.
    const auto reads = win.control->reads();
    ASSERT_EQ(reads.size(), 5u);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].code, 0x222008u);
        EXPECT_EQ(reads[i].inputLength, 16u);
        EXPECT_EQ(reads[i].outputLength, 64u);
        if (i > 0) {
            EXPECT_NE(reads[i].thread, reads[i - 1].thread) << i;
        }
    }
    EXPECT_EQ(win.journal.matching("open"),
              (QStringList{"open \\\\.\\mfltdrv00001 overlapped", "open \\\\.\\mfltdrv00001 sync"}));
    EXPECT_EQ(win.control->syncInputs(), (std::vector<std::vector<std::uint8_t>>{bytes("INIT")}));
    EXPECT_EQ(win.control->syncCodes(), (std::vector<std::uint32_t>{0x222004}));

    // Stopping cancels the pending read, ends both readers and closes the device.
    cmd->StopMonitorDevice();
    EXPECT_FALSE(cmd->Active());
    EXPECT_FALSE(cmd->ReaderRunning(0));
    EXPECT_FALSE(cmd->ReaderRunning(1));
    EXPECT_EQ(win.control->cancels(), 1);
    EXPECT_EQ(win.control->openHandles(), 0);

    // A new start sends the block as it was set, not the driver's answer.
    cmd->StartMonitorDevice();
    EXPECT_TRUE(cmd->Active());
    ASSERT_TRUE(kvtest::waitFor([&] { return win.control->pendingOutstanding(); }, 5s));
    EXPECT_EQ(win.control->syncInputs().back(), bytes("INIT"));
    cmd.reset(); // destruction stops the readers and closes the device
    EXPECT_EQ(win.control->openHandles(), 0);
}

TEST_F(FilterDriver, AFailedOrAbortedReadStopsOnlyItsReader) {
    struct Ending {
        const char* name;
        SimRead read;
    };
    const Ending endings[] = {
        {"error at once", {SimRead::Immediate, {}, 31}},
        {"aborted", {SimRead::Pending, {}, 0, true, 995}},
        {"device gone, query failed", {SimRead::Pending, {}, 0, false, 1167}},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        kvtest::SimulatedWindows local;
        auto c = std::make_unique<TdnSTDCommand>(local.ports(), IniFile::fromBytes(kConfig));
        local.control->script(e.read);
        const char block[] = "I";
        c->SetDeviceInitData(block, 1, 1, 2, 8, 8);
        c->StartMonitorDevice();
        ASSERT_TRUE(kvtest::waitFor([&] { return !c->ReaderRunning(0); }, 5s));
        EXPECT_TRUE(c->ReaderRunning(1)); // waits for a turn that does not come
        EXPECT_TRUE(c->Active());
        EXPECT_EQ(local.control->reads().size(), 1u);
        c->StopMonitorDevice();
        EXPECT_FALSE(c->ReaderRunning(1));
        EXPECT_EQ(local.control->openHandles(), 0);
    }
}

TEST_F(FilterDriver, ARemovalStopsTheReadersAndTheNextTickStartsMonitoringAgain) {
    create();
    startMonitor();
    ASSERT_TRUE(kvtest::waitFor([&] { return win.control->pendingOutstanding(); }, 5s));

    win.watcher->removal();
    EXPECT_TRUE(cmd->Active()); // stays as it was
    EXPECT_FALSE(cmd->ReadHandleOpen());
    ASSERT_TRUE(kvtest::waitFor([&] { return !cmd->ReaderRunning(0) && !cmd->ReaderRunning(1); }, 5s));
    EXPECT_EQ(win.control->openHandles(), 0);
    EXPECT_TRUE(win.timer->isEnabled());

    win.journal.clear();
    ASSERT_TRUE(win.timer->fire());
    EXPECT_TRUE(cmd->Active());
    EXPECT_EQ(win.journal.matching("open").size(), 2u);
    ASSERT_TRUE(kvtest::waitFor([&] { return win.control->pendingOutstanding(); }, 5s));
    EXPECT_TRUE(cmd->ReaderRunning(0));
    EXPECT_TRUE(cmd->ReaderRunning(1));
}

TEST_F(FilterDriver, MonitoringNeedsInitDataAndAControlDevice) {
    create();
    cmd->StartMonitorDevice();
    cmd->SetDeviceInitData(nullptr, 0, 1, 2, 3, 4); // size 0: nothing stored
    cmd->StartMonitorDevice();
    EXPECT_FALSE(cmd->Active());
    EXPECT_TRUE(win.journal.entries().isEmpty());

    win.control->devicePaths.clear(); // no driver loaded
    startMonitor();
    EXPECT_FALSE(cmd->Active());
    EXPECT_FALSE(cmd->ReaderRunning(0));
    EXPECT_EQ(win.journal.entries(), QStringList{"open \\\\.\\mfltdrv00001 overlapped"});
}

TEST_F(FilterDriver, ReadLengthsAreBoundedByTheLargestReport) {
    create();
    startMonitor(-5, 50000);
    ASSERT_TRUE(kvtest::waitFor([&] { return win.control->pendingOutstanding(); }, 5s));
    EXPECT_EQ(win.control->reads().at(0).inputLength, 0u);
    EXPECT_EQ(win.control->reads().at(0).outputLength, 10241u);
}

TEST_F(FilterDriver, DeviceRWSendsOneRequestAndAnswersNotReadyWithoutTheDevice) {
    create();
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    win.control->syncReply = {9, 8};
    EXPECT_EQ(cmd->DeviceRW(buffer, 4, 0x77), 0u);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(buffer[1], 8);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(win.control->syncCodes(), (std::vector<std::uint32_t>{0x77}));
    EXPECT_EQ(win.control->openHandles(), 0);

    win.control->syncStatus = 1;
    EXPECT_EQ(cmd->DeviceRW(buffer, 4, 0x77), 1u);
    EXPECT_EQ(cmd->DeviceRW(buffer, -1, 0x77), 87u);
    win.control->devicePaths.clear();
    EXPECT_EQ(cmd->DeviceRW(buffer, 4, 0x77), 21u);
    EXPECT_EQ(win.control->openHandles(), 0);

    // SetMonitorData sends the stored block (and stores a new one first).
    win.control->devicePaths = {QStringLiteral("\\\\.\\mfltdrv00001")};
    win.control->syncStatus = 0;
    const char block[] = "AB";
    EXPECT_EQ(cmd->SetMonitorData(block, 2, 0x10, 0x20, 1, 1), 0u);
    EXPECT_EQ(cmd->SetMonitorData(), 0u);
    const auto inputs = win.control->syncInputs();
    ASSERT_GE(inputs.size(), 2u);
    EXPECT_EQ(inputs[inputs.size() - 1], bytes("AB"));
    EXPECT_EQ(inputs[inputs.size() - 2], bytes("AB"));
    EXPECT_EQ(win.control->syncCodes().back(), 0x10u);
}

TEST_F(FilterDriver, FindsListedDevicesAmongThePresentHidDevices) {
    addDevice("A", {"HID\\VID_1234&PID_5678&MI_00&Col01", "hid\\vid_1234&pid_5678&mi_00"});
    addDevice("B", {"HID\\VID_0000&PID_0001"});
    create();
    EXPECT_TRUE(cmd->IsHIDDeviceExist());
    EXPECT_TRUE(cmd->ISHIDDeviceExist("HID\\VID_0000&PID_0001"));
    EXPECT_TRUE(cmd->ISHIDDeviceExist("hid\\VID_1234&PID_5678&MI_00&COL01"));
    EXPECT_FALSE(cmd->ISHIDDeviceExist("HID\\VID_0000"));
    EXPECT_EQ(win.journal.entries().first(), "enum {745A17A0-74D3-11D0-B6FE-00A0C90F57DA}");

    win.devices->devices.erase("A");
    EXPECT_FALSE(cmd->IsHIDDeviceExist());
}

TEST_F(FilterDriver, ManualInstallCopiesTheDriverCreatesTheServiceAndFiltersOnlyListedDevices) {
    addDevice("A-new", {"USB\\VID_1234&PID_5678"});
    addDevice("B-other", {"USB\\VID_0000&PID_0000"});
    addDevice("C-filtered", {"usb\\vid_1234&pid_5678"}, {"MFLTDRV00001"});
    win.system->windows7(false);
    win.files->add(kSource86);
    create();

    cmd->HidInstallDriver(true);
    const QString create = QStringLiteral("scm create mfltdrv00001 type=1 start=3 error=1 bin=%1 "
                                          "display=mfltdrv00001_Display")
                               .arg(kTarget);
    EXPECT_EQ(win.journal.entries(), (QStringList{
                                         "enum {745A17A0-74D3-11D0-B6FE-00A0C90F57DA}",
                                         "delete " + kTarget,
                                         "copy " + kSource86 + " -> " + kTarget,
                                         "scm manager",
                                         "scm openService mfltdrv00001",
                                         create,
                                         "scm close",
                                         "setprop A-new LowerFilters [mfltdrv00001]",
                                         "disable A-new",
                                         "pause 100",
                                         "enable A-new",
                                     }));
    EXPECT_TRUE(win.files->exists(kTarget));
    EXPECT_EQ(win.devices->devices["A-new"].lowerFilters, QStringList{"mfltdrv00001"});
    EXPECT_TRUE(win.devices->devices["B-other"].lowerFilters.isEmpty());

    // Installed devices are left alone; one whose node reports a problem is repaired, the service
    // updated in place.
    win.journal.clear();
    cmd->HidInstallDriver(true);
    EXPECT_EQ(win.journal.entries().size(), 1);
    win.devices->devices["C-filtered"].problem = true;
    win.devices->devices["C-filtered"].lowerFilters = QStringList{"other", "mfltdrv00001"};
    cmd->HidInstallDriver(true);
    EXPECT_TRUE(win.journal.entries().contains(
        QStringLiteral(
            "scm change mfltdrv00001 type=1 start=3 error=1 bin=%1 display=mfltdrv00001_DisplayChange")
            .arg(kTarget)));
    EXPECT_EQ(win.devices->devices["C-filtered"].lowerFilters, QStringList{"mfltdrv00001"});
}

TEST_F(FilterDriver, ManualInstallOn64BitWindowsAsUpperFilter) {
    addDevice("A", {"USB\\VID_1234&PID_5678"}, {}, false, {"kbdclass"});
    win.system->windows7(true);
    win.files->add(kSource64);
    create(R"([DEVICE]
UpperFilter=1
[usbdevicelist]
id1=USB\VID_1234&PID_5678
)");
    cmd->HidInstallDriver(true);
    EXPECT_TRUE(win.journal.entries().contains("copy " + kSource64 + " -> " + kTarget));
    EXPECT_EQ(win.devices->devices["A"].upperFilters, QStringList{"mfltdrv00001"});
}

TEST_F(FilterDriver, ManualInstallFailuresLeaveTheDeviceUnfiltered) {
    struct Failure {
        const char* name;
        std::function<void(kvtest::SimulatedWindows&)> arrange;
    };
    const Failure failures[] = {
        {"driver binary missing", [](kvtest::SimulatedWindows&) {}},
        {"manager refuses",
         [](kvtest::SimulatedWindows& w) {
             w.files->add(kSource86);
             w.services->managerOpens = false;
         }},
        {"creation fails",
         [](kvtest::SimulatedWindows& w) {
             w.files->add(kSource86);
             w.services->createStatus = 5;
         }},
        {"existing service cannot be changed",
         [](kvtest::SimulatedWindows& w) {
             w.files->add(kSource86);
             w.services->services["mfltdrv00001"] = {};
             w.services->changeWorks = false;
         }},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        kvtest::SimulatedWindows local;
        local.devices->devices["A"] = kvtest::SimDevice{{"USB\\VID_1234&PID_5678"}, {}, {}, false};
        f.arrange(local);
        TdnSTDCommand c(local.ports(), IniFile::fromBytes(kConfig));
        c.HidInstallDriver(true);
        EXPECT_EQ(local.journal.matching("scm manager").size(), 1); // tried even without the binary
        EXPECT_TRUE(local.journal.matching("setprop").isEmpty());
        EXPECT_TRUE(local.journal.matching("disable").isEmpty());
    }

    // A service that is there already counts as created.
    kvtest::SimulatedWindows local;
    local.devices->devices["A"] = kvtest::SimDevice{{"USB\\VID_1234&PID_5678"}, {}, {}, false};
    local.files->add(kSource86);
    local.services->createStatus = 1073;
    TdnSTDCommand c(local.ports(), IniFile::fromBytes(kConfig));
    c.HidInstallDriver(true);
    EXPECT_EQ(local.journal.matching("setprop"), QStringList{"setprop A LowerFilters [mfltdrv00001]"});
}

TEST_F(FilterDriver, ManualRemovalDeletesTheServiceAndClearsTheFilterOfFilteredDevices) {
    addDevice("A", {"USB\\VID_1234&PID_5678"}, {"mfltdrv00001"});
    addDevice("B", {"USB\\VID_1234&PID_5678"});
    win.services->services["mfltdrv00001"] = {};
    win.files->add(kTarget);
    create();
    cmd->HidInstallDriver(false);
    EXPECT_EQ(win.journal.entries(), (QStringList{
                                         "enum {745A17A0-74D3-11D0-B6FE-00A0C90F57DA}",
                                         "scm manager",
                                         "scm delete mfltdrv00001",
                                         "scm close",
                                         "setprop A LowerFilters []",
                                         "disable A",
                                         "pause 100",
                                         "enable A",
                                     }));
    EXPECT_TRUE(win.files->exists(kTarget)); // the driver binary stays
    EXPECT_TRUE(win.services->services.empty());

    // When the service cannot be deleted, the filter stays.
    addDevice("A", {"USB\\VID_1234&PID_5678"}, {"mfltdrv00001"});
    win.journal.clear();
    cmd->HidInstallDriver(false);
    EXPECT_TRUE(win.journal.matching("setprop").isEmpty());
    EXPECT_EQ(win.devices->devices["A"].lowerFilters, QStringList{"mfltdrv00001"});
}

TEST_F(FilterDriver, PackageInstallerRunsFromTheFolderOfTheSystem) {
    struct Case {
        const char* name;
        std::function<void(kvtest::SimSystemInfo&)> system;
        const char* config;
        bool install;
        QString expected;
    };
    const QString kv = QStringLiteral("C:\\Program Files\\KV\\");
    const Case cases[] = {
        {"64-bit install", [](kvtest::SimSystemInfo& s) { s.windows7(true); }, "WHQL=1\n", true,
         "run " + kv +
             "DRIVERX64\\DIFxCmd.exe [/i|mfltdrv00001.inf|DRIVER_PACKAGE_SILENT|DRIVER_PACKAGE_FORCE] in " +
             kv + "DRIVERX64\\"},
        {"64-bit removal", [](kvtest::SimSystemInfo& s) { s.windows7(true); }, "WHQL=1\n", false,
         "run " + kv +
             "DRIVERX64\\DIFxCmd.exe [/u|mfltdrv00001.inf|DRIVER_PACKAGE_SILENT|DRIVER_PACKAGE_FORCE|"
             "DRIVER_PACKAGE_DELETE_FILES] in " +
             kv + "DRIVERX64\\"},
        {"XP x64 install", [](kvtest::SimSystemInfo& s) { s.windowsXP64(); }, "WHQL=1\n", true,
         "run " + kv + "XP64\\DIFxCmd.exe [/i|mfltdrv00001.inf] in " + kv + "XP64\\"},
        {"XP x64 removal", [](kvtest::SimSystemInfo& s) { s.windowsXP64(); }, "WHQL=1\n", false,
         "run " + kv + "XP64\\DIFxCmd.exe [/u|mfltdrv00001.inf] in " + kv + "XP64\\"},
        {"32-bit with X32WHQL", [](kvtest::SimSystemInfo& s) { s.windows7(false); }, "WHQL=1\nX32WHQL=1\n",
         true,
         "run " + kv +
             "DRIVERX86\\DIFxCmd.exe [/i|mfltdrv00001.inf|DRIVER_PACKAGE_SILENT|DRIVER_PACKAGE_FORCE] in " +
             kv + "DRIVERX86\\"},
        {"32-bit without X32WHQL: by hand", [](kvtest::SimSystemInfo& s) { s.windows7(false); }, "WHQL=1\n",
         true, QString()},
        {"64-bit without WHQL: by hand", [](kvtest::SimSystemInfo& s) { s.windows7(true); }, "X32WHQL=1\n",
         true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::SimulatedWindows local;
        c.system(*local.system);
        local.devices->devices["A"] = kvtest::SimDevice{
            {"USB\\VID_1234&PID_5678"}, {}, c.install ? QStringList{} : QStringList{"mfltdrv00001"}};
        local.services->services["mfltdrv00001"] = {};
        const QByteArray config =
            QByteArray("[DEVICE]\n") + c.config + "[usbdevicelist]\nid1=USB\\VID_1234&PID_5678\n";
        TdnSTDCommand cmd(local.ports(), IniFile::fromBytes(config));
        cmd.HidInstallDriver(c.install);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(local.journal.matching("run").isEmpty());
            EXPECT_FALSE(local.journal.matching("scm").isEmpty());
        } else {
            EXPECT_EQ(local.journal.matching("run"), QStringList{c.expected});
            EXPECT_TRUE(local.journal.matching("scm").isEmpty());
            EXPECT_TRUE(local.journal.matching("setprop").isEmpty());
        }
    }
}

TEST_F(FilterDriver, NamesFromTheConfigurationThatAreNotPlainFileNamesAreNeverUsed) {
    for (const char* bad : {"..\\..\\evil.inf", "x.inf /q", "C:evil.inf", "a\"b.inf", "..", " . ", "a*.inf",
                            "sub/evil.inf", "tab\there"}) {
        EXPECT_FALSE(TdnSTDCommand::IsPlainName(QString::fromUtf8(bad))) << bad;
    }
    for (const char* good : {"mfltdrv00001.inf", "my driver.sys", "x", "a.b.c"})
        EXPECT_TRUE(TdnSTDCommand::IsPlainName(QString::fromUtf8(good))) << good;

    struct Case {
        const char* name;
        const char* device;
        std::function<void(kvtest::SimSystemInfo&)> system;
        bool install;
    };
    const Case cases[] = {
        {"package outside the folder", "WHQL=1\nInfFileName=..\\..\\other\\evil.inf\n",
         [](kvtest::SimSystemInfo& s) { s.windows7(true); }, true},
        {"package with an option", "WHQL=1\nInfFileName=\"evil.inf\" /q\n",
         [](kvtest::SimSystemInfo& s) { s.windows7(true); }, true},
        {"binary outside the drivers folder", "FileName=..\\..\\hal.dll\n",
         [](kvtest::SimSystemInfo& s) { s.windows7(false); }, true},
        {"service name with a separator", "ServiceName=a\\b\n",
         [](kvtest::SimSystemInfo& s) { s.windows7(false); }, true},
        {"removal with a bad service name", "ServiceName=..\n",
         [](kvtest::SimSystemInfo& s) { s.windows7(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::SimulatedWindows local;
        c.system(*local.system);
        local.files->add(QStringLiteral("C:\\Program Files\\KV\\hal.dll"));
        // Installing finds no filter; removing finds the configured name among the filters.
        local.devices->devices["A"] = kvtest::SimDevice{
            {"USB\\VID_1234&PID_5678"}, {}, c.install ? QStringList{} : QStringList{"..", "a\\b"}};
        const QByteArray config =
            QByteArray("[DEVICE]\n") + c.device + "[usbdevicelist]\nid1=USB\\VID_1234&PID_5678\n";
        TdnSTDCommand cmd(local.ports(), IniFile::fromBytes(config));
        cmd.HidInstallDriver(c.install);
        EXPECT_EQ(local.journal.entries(), QStringList{"enum {745A17A0-74D3-11D0-B6FE-00A0C90F57DA}"});
    }

    // A control-device name that leaves the device namespace is never opened.
    kvtest::SimulatedWindows local;
    local.control->devicePaths.insert(QStringLiteral("\\\\.\\C:"));
    TdnSTDCommand cmd(local.ports(), IniFile::fromBytes("[DEVICE]\nDeviceName=C:\n"));
    std::uint8_t buffer[2] = {};
    EXPECT_EQ(cmd.DeviceRW(buffer, 2, 1), 21u);
    const char block[] = "I";
    cmd.SetDeviceInitData(block, 1, 1, 2, 1, 1);
    cmd.StartMonitorDevice();
    EXPECT_FALSE(cmd.Active());
    EXPECT_TRUE(local.journal.entries().isEmpty());
}

TEST(FilterDriverLinux, TheNullWiringInstallsNothingAndOpensNothing) {
    kvtest::coreApp();
    TdnSTDCommand cmd(nullDriverPorts(), IniFile::fromBytes(kConfig));
    EXPECT_FALSE(cmd.StartTimerEnabled());
    cmd.HidInstallDriver(true);
    cmd.HidInstallDriver(false);
    EXPECT_FALSE(cmd.IsHIDDeviceExist());
    EXPECT_FALSE(cmd.ISHIDDeviceExist("USB\\VID_1234&PID_5678"));
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(cmd.DeviceRW(buffer, 4, 1), 21u);
    EXPECT_EQ(buffer[0], 1);
    const char block[] = "INIT";
    EXPECT_EQ(cmd.SetMonitorData(block, 4, 1, 2, 8, 8), 21u);
    cmd.StartMonitorDevice();
    EXPECT_FALSE(cmd.Active());
    EXPECT_FALSE(cmd.ReaderRunning(0));
    EXPECT_FALSE(cmd.ReaderRunning(1));
    EXPECT_EQ(GetWindowsVersionCode(), WinUnknown);
}

TEST(FilterDriverLinux, TheProgramsComponentFollowsTheArrivalWatcherAndStartsNothing) {
    kvtest::coreApp();
    kvtest::TempHome home;
    qputenv("KV_HID_BACKEND", "virtual");
    paths::setProgramDirOverride(home.path()); // no config.ini: the defaults
    {
        TdnSTDCommand cmd;
        EXPECT_EQ(cmd.DriverInfo().ServiceName, "mfltdrv00001");
        int arrivals = 0;
        cmd.OnDeviceArrialEvent = [&](QObject* sender) {
            EXPECT_NE(sender, nullptr);
            ++arrivals;
        };
        // The watcher's start arrival (about 1.5 s after creation) starts the timer, whose tick 1.5 s
        // later tries to start monitoring and starts nothing.
        ASSERT_TRUE(kvtest::waitFor([&] { return arrivals == 1 && cmd.StartTimerEnabled(); }, 5s));
        ASSERT_TRUE(kvtest::waitFor([&] { return !cmd.StartTimerEnabled(); }, 5s));
        EXPECT_FALSE(cmd.Active());
        EXPECT_FALSE(cmd.ReaderRunning(0));
    }
    paths::setProgramDirOverride(QString());
    qunsetenv("KV_HID_BACKEND");
}
