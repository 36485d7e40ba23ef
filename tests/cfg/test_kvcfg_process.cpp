// The program kvcfg as a process: one instance per user, start-up with the monitor raised, the
// monitor's exit, and an upload to kvmouse-emu that the mouse's unplug cuts short, driven with the
// pointer on a private X server.
#include "KvcfgProcess.h"

#include "cfg/MessageDialog.h"
#include "core/ProgramMessages.h"
#include "core/SharedNames.h"
#include "core/device/DeviceEncoders.h"
#include "core/settings/DataModule.h"
#include "platform/UserPaths.h"
#include "platform/ipc/InstanceLock.h"
#include "platform/ipc/WindowLink.h"
#include "support/EmuProcess.h"
#include "support/XvfbServer.h"
#include "tests/hook/XTestInjector.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace kvcfgtest;

// Every profile is in the mouse, byte for byte as the encoders make it from its store (read as a new
// start of a program reads it).
void expectEveryProfileInTheMouse(kvtest::EmuProcess& emu) {
    kv::paths::setProgramDirOverride(kvtest::programDir());
    auto dm = std::make_unique<kv::TDM>();
    auto profile = std::make_unique<kv::TMouseProfileInfo>();
    kv::TDeviceProfileBlocks blocks;
    for (int p = 0; p < kv::kProfileCount; ++p) {
        dm->ReadProfileInfo(*profile, p);
        kv::BuildDeviceProfileBlocks(*profile, blocks);
        QCOMPARE(emu.memory(kv::DeviceButtonTableAddress(p), kv::kDeviceButtonTableSize),
                 Bytes(blocks.ButtonTable.begin(), blocks.ButtonTable.end()));
        QCOMPARE(emu.memory(kv::DeviceLEDBlockAddress(p), kv::kDeviceLEDBlockSize),
                 Bytes(blocks.LEDBlock.begin(), blocks.LEDBlock.end()));
        QCOMPARE(emu.memory(kv::DeviceCPITableAddress(p), kv::kDeviceCPITableSize),
                 Bytes(blocks.CPITable.begin(), blocks.CPITable.end()));
        QCOMPARE(emu.memory(kv::DeviceReportRateAddress(p), 1), Bytes{blocks.ReportRateCode});
    }
    dm.reset();
    kv::paths::setProgramDirOverride(QString());
}

} // namespace

class TestKvcfgProcess : public QObject {
    Q_OBJECT
private slots:
    void secondInstanceEndsAtOnceWithStatusZero() {
        kvtest::TempHome home;
        kv::ipc::InstanceLock held;
        QCOMPARE(held.acquire(QString::fromLatin1(kv::ConfigMainFormClass)),
                 kv::ipc::InstanceLock::Result::Acquired);
        QProcess second;
        prepare(second);
        second.start();
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // It made no window and touched nothing of the user's.
        QCOMPARE(kv::ipc::findWindow(QString::fromLatin1(kv::ConfigMainFormClass)), kv::ipc::WindowHandle(0));
        QVERIFY(!QFileInfo::exists(home.configHome() + QStringLiteral("/kvmouse")));
    }

    void startsRaisesTheMonitorAndEndsWithIt() {
        kvtest::TempHome home;
        kvcfgtest::MonitorStandIn monitor;
        QVERIFY(monitor.listening());
        QProcess program;
        prepare(program);
        program.start();
        QVERIFY(program.waitForStarted(10000));
        // The window appears for the monitor, and showing it raised the monitor's window.
        kv::ipc::WindowHandle window = 0;
        QVERIFY(kvcfgtest::waitFor(
            [&] {
                window = kv::ipc::findWindow(QString::fromLatin1(kv::ConfigMainFormClass));
                return window != 0 && monitor.activations() > 0;
            },
            60000));
        // Start-up created the default macro database.
        QVERIFY(QFileInfo::exists(home.documentsDir() + QStringLiteral("/Profile/MacroDB/MacroSet.MSDB")));
        // A second start while it runs ends at once and leaves the first as it is.
        QProcess second;
        prepare(second);
        second.start();
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(program.state() == QProcess::Running);

        QVERIFY(kv::ipc::postMessage(window, kv::WM_MONITOR_EXIT, 0, 0));
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished(5000);
            QFAIL("kvcfg did not end after the monitor's exit");
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    void anUnplugDuringTheUploadWarnsAndOkCompletesItOnceTheMouseIsBack() {
        kvtest::XvfbServer xvfb("1024x768x24");
        if (!xvfb.running())
            QSKIP(xvfb.skipReason().empty() ? "Xvfb did not start" : xvfb.skipReason().c_str());
        kvtest::TempHome home;
        kvcfgtest::MonitorStandIn monitor;
        QVERIFY(monitor.listening());
        kvtest::EmuProcess emu;
        QVERIFY2(emu.start({}), emu.failure().c_str());
        kvtest::XTestInjector x;
        QVERIFY(x.open(xvfb.display()));

        QProcess program;
        prepare(program, xvfb.display());
        program.start();
        QVERIFY(program.waitForStarted(10000));
        std::optional<TopLevel> window;
        QVERIFY(
            kvcfgtest::waitFor([&] { return (window = findWindow(x, isMainWindow)).has_value(); }, 60000));
        auto dialog = [&] { return findWindow(x, isMessageDialog); };
        // The start told the monitor the mouse's profile (it had seen none yet).
        QCOMPARE(profileChangedMessages(monitor), 1);
        QCOMPARE(monitor.received().back().lParam, std::int64_t(0));

        // RESET ALL, confirmed: all five profiles are to go to the mouse; PROFILE3 (index 2) becomes current.
        clickAt(x, *window, kResetAll);
        QVERIFY(kvcfgtest::waitFor([&] { return dialog().has_value(); }, 20000));
        clickAt(x, *dialog(), kDialogOK);
        QVERIFY(kvcfgtest::waitFor([&] { return profileChangedMessages(monitor) == 2; }, 20000));
        QVERIFY(!dialog());

        // OK; the mouse goes away in the middle of the upload (the begin command, the level read and
        // the first profile and a half are answered).
        QCOMPARE(emu.command("log clear"), std::string("ok\n"));
        QCOMPARE(emu.command("unplug after 12"), std::string("ok\n"));
        clickAt(x, *window, kOK);

        // The warning comes, the window stays, the monitor hears of nothing.
        QVERIFY(kvcfgtest::waitFor([&] { return dialog().has_value(); }, 20000));
        QVERIFY(emu.command("status").find("plugged no") != std::string::npos);
        QTest::qWait(700); // longer than the close timer's tick
        QVERIFY(program.state() == QProcess::Running);
        QVERIFY(findWindow(x, isMainWindow));
        QCOMPARE(profileChangedMessages(monitor), 2);

        // The mouse is back; the warning goes, and OK now uploads and closes the window.
        QCOMPARE(emu.command("plug"), std::string("ok\n"));
        clickAt(x, *dialog(), kDialogOK);
        QVERIFY(kvcfgtest::waitFor([&] { return !dialog().has_value(); }, 20000));
        clickAt(x, *window, kOK);
        if (!kvcfgtest::waitFor([&] { return program.state() == QProcess::NotRunning; }, 30000)) {
            program.kill();
            program.waitForFinished(5000);
            QFAIL("kvcfg did not close after OK");
        }
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(profileChangedMessages(monitor), 3);
        QCOMPARE(monitor.received().back().lParam, std::int64_t(2));

        expectEveryProfileInTheMouse(emu);
        QCOMPARE(emu.memory(kv::kDeviceActiveProfileAddress, 1), Bytes{2});
    }

    // The mouse switched to profile 1 while no configuration window ran: the window opens there and
    // APPLY keeps the mouse on it. Then an upload that fails is not forgotten: closing asks, and after
    // a new start one APPLY brings every profile into the mouse.
    void opensOnTheMouseProfileAndAFailedUploadIsMadeGoodAfterARestart() {
        kvtest::XvfbServer xvfb("1024x768x24");
        if (!xvfb.running())
            QSKIP(xvfb.skipReason().empty() ? "Xvfb did not start" : xvfb.skipReason().c_str());
        kvtest::TempHome home;
        kvcfgtest::MonitorStandIn monitor;
        QVERIFY(monitor.listening());
        kvtest::EmuProcess emu;
        QVERIFY2(emu.start({}), emu.failure().c_str());
        QVERIFY(emu.command("profile 0").find("ok\n") != std::string::npos);
        kvtest::XTestInjector x;
        QVERIFY(x.open(xvfb.display()));
        auto dialog = [&] { return findWindow(x, isMessageDialog); };
        auto startProgram = [&](QProcess& program, std::optional<TopLevel>& window) {
            prepare(program, xvfb.display());
            program.start();
            QVERIFY(program.waitForStarted(10000));
            QVERIFY(kvcfgtest::waitFor([&] { return (window = findWindow(x, isMainWindow)).has_value(); },
                                       60000));
        };

        QProcess program;
        std::optional<TopLevel> window;
        startProgram(program, window);
        // The start told the monitor the mouse's profile; each APPLY that reaches the mouse tells it again.
        QCOMPARE(profileChangedMessages(monitor), 1);
        QCOMPARE(monitor.received().back().lParam, std::int64_t(0));
        clickAt(x, *window, kApply);
        QVERIFY(kvcfgtest::waitFor([&] { return profileChangedMessages(monitor) == 2; }, 20000));
        QVERIFY(!dialog());
        QCOMPARE(monitor.received().back().lParam, std::int64_t(0));
        QCOMPARE(emu.memory(kv::kDeviceActiveProfileAddress, 1), Bytes{0});

        // RESET ALL (PROFILE3 becomes current), then an APPLY of which nothing but its first call
        // reaches the mouse.
        clickAt(x, *window, kResetAll);
        QVERIFY(kvcfgtest::waitFor([&] { return dialog().has_value(); }, 20000));
        clickAt(x, *dialog(), kDialogOK);
        QVERIFY(kvcfgtest::waitFor([&] { return profileChangedMessages(monitor) == 3; }, 20000));
        QVERIFY(kvcfgtest::waitFor([&] { return !dialog().has_value(); }, 20000));
        QCOMPARE(emu.command("fail 10000 after 1"), std::string("ok\n"));
        clickAt(x, *window, kApply);
        QVERIFY(kvcfgtest::waitFor([&] { return dialog().has_value(); }, 20000));
        clickAt(x, *dialog(), kDialogOK); // the warning
        QVERIFY(kvcfgtest::waitFor([&] { return !dialog().has_value(); }, 20000));
        QCOMPARE(profileChangedMessages(monitor), 3);

        // Closing asks; CANCEL ends the program without another save.
        clickAt(x, *window, kClose);
        QVERIFY(kvcfgtest::waitFor([&] { return dialog().has_value(); }, 20000));
        clickAt(x, *dialog(), kDialogCancel);
        QVERIFY(endedWithin(program, 30000));

        // A new start with the mouse answering again: one APPLY, and the mouse holds all of it.
        QCOMPARE(emu.command("fail 0"), std::string("ok\n"));
        QProcess again;
        startProgram(again, window);
        const int atStart = profileChangedMessages(monitor);
        clickAt(x, *window, kApply);
        QVERIFY(kvcfgtest::waitFor([&] { return profileChangedMessages(monitor) == atStart + 1; }, 20000));
        QVERIFY(!dialog());
        QCOMPARE(monitor.received().back().lParam, std::int64_t(2));
        QCOMPARE(emu.memory(kv::kDeviceActiveProfileAddress, 1), Bytes{2});
        expectEveryProfileInTheMouse(emu);
        QVERIFY(kv::ipc::postMessage(kv::ipc::findWindow(QString::fromLatin1(kv::ConfigMainFormClass)),
                                     kv::WM_MONITOR_EXIT, 0, 0));
        QVERIFY(endedWithin(again, 30000));
    }
};

QTEST_MAIN(TestKvcfgProcess)
#include "test_kvcfg_process.moc"
