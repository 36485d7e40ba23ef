// The monitor's main form in this process (offscreen): the tray icon and its menu, the language of its
// texts, Config (start or raise the configuration program), Exit, the hidden about panel. This test is
// also the configuration window where one is needed.

#include "core/ProgramMessages.h"
#include "core/ProgramWindows.h"
#include "core/SharedNames.h"
#include "core/hook/HookComponent.h"
#include "core/settings/DataModule.h"
#include "core/settings/FunctionTables.h"
#include "monitor/DeviceInput.h"
#include "monitor/MonitorForm.h"
#include "monitor/ProgramMessageHandler.h"
#include "platform/UserPaths.h"
#include "platform/audio/FakeMicrophone.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/ipc/WindowLink.h"
#include "skin/lang/LanguageComponent.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include "MonitorTestSupport.h"

#include <memory>

using namespace kv;
using namespace std::chrono_literals;

class TestMonitorForm : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<kvtest::TempHome> home;
    std::unique_ptr<QTemporaryDir> programFolder;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TKVMONMAIN> form;

    QString programFile(const QString& name) const { return QDir(programFolder->path()).filePath(name); }

    // The program folder of an installation: the build's shipped files, linked.
    void linkFromBuild(const QString& name) {
        QVERIFY(QFile::link(QDir(kvtest::programDir()).filePath(name), programFile(name)));
    }

    void makeForm() {
        dm = std::make_unique<TDM>();
        form = std::make_unique<TKVMONMAIN>(*dm);
    }

    // A data module whose current profile 0 has the microphone mute on button 4.
    void makeDataModuleWithMuteButton() {
        dm = std::make_unique<TDM>();
        kvtest::setButtonFunction(*dm, 0, 4, kMicrophoneMuteFunctionRow);
        QVERIFY(dm->SwitchToProfile(0));
    }

    // A configuration program that only tells that it was started.
    void writeConfigStub() {
        const QString stub = programFile(QStringLiteral("kvcfg"));
        QVERIFY(kvtest::writeFile(stub, "#!/bin/sh\necho started > \"$KV_STUB_OUT\"\n"));
        QVERIFY(QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("KV_STUB_OUT", programFile(QStringLiteral("stub.out")).toLocal8Bit());
    }

    // A stand-in configuration window that keeps every message it receives (null when it cannot listen).
    static std::unique_ptr<ipc::WindowEndpoint> listeningConfigWindow(QList<ipc::WindowMessage>& received) {
        auto config = std::make_unique<ipc::WindowEndpoint>(QString::fromLatin1(ConfigMainFormClass),
                                                            configWindowMessages());
        config->setHandler([&received](const ipc::WindowMessage& m) {
            received.append(m);
            return std::int64_t{0};
        });
        if (!config->listen())
            return nullptr;
        return config;
    }

    static int languageIndex(const TKVMONMAIN& f, const char* name) {
        return f.dnLanguage1->GetLanguageIndexByShortID(QString::fromLatin1(name));
    }

private slots:
    void init() {
        home = std::make_unique<kvtest::TempHome>();
        programFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(programFolder->isValid());
        for (const char* name : {"config.ini", "dn.local", "images", "libdnHook.so"})
            linkFromBuild(QString::fromLatin1(name));
        paths::setProgramDirOverride(programFolder->path());
        // Never a real mouse or sound server.
        qputenv("KV_HID_BACKEND", "virtual");
        qputenv("PULSE_SERVER", ("unix:" + home->path() + "/no-pulse-server").toLocal8Bit());
    }

    void cleanup() {
        form.reset();
        dm.reset();
        paths::setProgramDirOverride(QString());
        qunsetenv("PULSE_SERVER");
        qunsetenv("KV_STUB_OUT");
        programFolder.reset();
        home.reset();
    }

    void trayAndMenu() {
        makeForm();
        QVERIFY(!form->isVisible());
        QCOMPARE(form->size(), QSize(504, 400));
        // The icon of the program folder (64 x 64), not the one drawn in.
        QVERIFY(form->TrayIconImage().availableSizes().contains(QSize(64, 64)));
        QCOMPARE(form->TrayIcon1->contextMenu(), form->MyPopupMenu);
        const QList<QAction*> items = form->MyPopupMenu->actions();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0], form->Config1);
        QCOMPARE(items[1], form->About1);
        QCOMPARE(items[2], form->Exit1);
        QVERIFY(form->Config1->isVisible());
        QVERIFY(!form->About1->isVisible());
        QVERIFY(form->Exit1->isVisible());
        QCOMPARE(form->TrayIcon1->toolTip(), QStringLiteral("GAMING MOUSE DRIVER"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("GAMING MOUSE MONITOR"));
        // The configuration program finds the monitor's window.
        QVERIFY(FindMonitorWindow() != 0);
    }

    void trayIconWithoutTheFile() {
        QVERIFY(QFile::remove(programFile(QStringLiteral("images"))));
        makeForm();
        QVERIFY(!form->TrayIconImage().isNull());
        QVERIFY(!form->TrayIconImage().availableSizes().contains(QSize(64, 64)));
    }

    void hardwareIdListStopsAtTheFirstGap() {
        QVERIFY(QFile::remove(programFile(QStringLiteral("config.ini"))));
        QVERIFY(kvtest::writeFile(
            programFile(QStringLiteral("config.ini")),
            "[IncludeHIDDeviceList]\nid1=HID\\VID_7A4B&PID_0101\nid3=HID\\VID_1111&PID_2222\n"));
        makeForm();
        QCOMPARE(form->IncludeHidDeviceList(), QStringList{QStringLiteral("HID\\VID_7A4B&PID_0101")});
    }

    void languageFollowsTheAllSettingsRecord() {
        makeForm();
        const int chinese = languageIndex(*form, "CH");
        const int us = languageIndex(*form, "US");
        QVERIFY(chinese >= 0 && us >= 0);

        // The configuration program chose the language and tells the monitor (a sent message, served
        // here while this process waits).
        {
            TDM config;
            config.FAllProfileSettingInfo.CurrentLanguage = static_cast<std::uint8_t>(chinese);
            config.SaveBackAllProfileSettingInfo();
        }
        QVERIFY(ipc::sendMessage(FindMonitorWindow(), WM_LANGUAGE_CHANGED, chinese, 0));
        QCOMPARE(form->dnLanguage1->Lang(), QStringLiteral("CH"));
        QCOMPARE(form->Config1->text(), QStringLiteral("打开配置"));
        QCOMPARE(form->About1->text(), QStringLiteral("关于软件"));
        QCOMPARE(form->Exit1->text(), QStringLiteral("退出软件"));
        QCOMPARE(form->TrayIcon1->toolTip(), QStringLiteral("GAMING MOUSE DRIVER"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("GAMING MOUSE MONITOR"));

        // "US" has no line for the menu: the original texts.
        {
            TDM config;
            config.FAllProfileSettingInfo.CurrentLanguage = static_cast<std::uint8_t>(us);
            config.SaveBackAllProfileSettingInfo();
        }
        QVERIFY(ipc::sendMessage(FindMonitorWindow(), WM_LANGUAGE_CHANGED, us, 0));
        QCOMPARE(form->dnLanguage1->Lang(), QStringLiteral("US"));
        QCOMPARE(form->Config1->text(), QStringLiteral("Config"));
        QCOMPARE(form->Exit1->text(), QStringLiteral("Exit"));

        // A language index the monitor does not list: ignored.
        QVERIFY(ipc::sendMessage(FindMonitorWindow(), WM_LANGUAGE_CHANGED, 200, 0));
        QCOMPARE(form->dnLanguage1->Lang(), QStringLiteral("US"));
    }

    void configStartsTheConfigurationProgram() {
        writeConfigStub();
        makeForm();
        const QString marker = programFile(QStringLiteral("stub.out"));
        form->Config1->trigger();
        QVERIFY(kvtest::waitFor([&] { return QFileInfo::exists(marker); }, 10s));

        // A click on the tray icon does the same.
        QVERIFY(QFile::remove(marker));
        emit form->TrayIcon1->activated(QSystemTrayIcon::Trigger);
        QVERIFY(kvtest::waitFor([&] { return QFileInfo::exists(marker); }, 10s));
    }

    void configRaisesARunningConfigurationWindow() {
        writeConfigStub();
        ipc::WindowEndpoint config(QString::fromLatin1(ConfigMainFormClass), configWindowMessages());
        QVERIFY(config.listen());
        QSignalSpy activated(&config, &ipc::WindowEndpoint::activateRequested);
        makeForm();
        form->Config1->trigger();
        QVERIFY(kvtest::waitFor([&] { return activated.count() == 1; }, 10s));
        QVERIFY(!QFileInfo::exists(programFile(QStringLiteral("stub.out"))));
    }

    void exitTellsTheConfigurationProgram() {
        QList<ipc::WindowMessage> received;
        const auto config = listeningConfigWindow(received);
        QVERIFY(config);
        makeForm();
        QSignalSpy terminated(form.get(), &TKVMONMAIN::terminateRequested);
        form->Exit1->trigger();
        QCOMPARE(terminated.count(), 1);
        QVERIFY(kvtest::waitFor([&] { return !received.isEmpty(); }, 10s));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].message, WM_MONITOR_EXIT);
        QCOMPARE(received[0].wParam, 0);
        QCOMPARE(received[0].lParam, 0);
        QVERIFY(!received[0].sent);
    }

    void exitWithoutTheConfigurationProgram() {
        makeForm();
        QSignalSpy terminated(form.get(), &TKVMONMAIN::terminateRequested);
        form->Exit1->trigger();
        QCOMPARE(terminated.count(), 1);
    }

    void deviceActionsStayInternal() {
        audio::FakeMicrophone microphone;
        audio::setMicrophoneOverride(&microphone);
        makeDataModuleWithMuteButton();
        form = std::make_unique<TKVMONMAIN>(*dm);

        // Another program cannot post the monitor's own message: its connection is closed.
        const ipc::WindowHandle window = FindMonitorWindow();
        QVERIFY(window != 0);
        ipc::postMessage(window, WM_DEVICE_ACTION, 4, 1);
        QVERIFY(kvtest::waitFor([&] { return form->Endpoint().connectionCount() == 0; }, 5s));
        QCOMPARE(microphone.toggleCalls(), 0);

        // The monitor's own post toggles the microphone once per press.
        form->DeviceInput().PostDeviceAction(4, 1);
        QVERIFY(kvtest::waitFor([&] { return microphone.toggleCalls() == 1; }, 5s));
        QVERIFY(microphone.muted());
        form.reset();
        audio::setMicrophoneOverride(nullptr);
    }

    void missingHookLibrary() {
        QVERIFY(QFile::remove(programFile(QStringLiteral("libdnHook.so"))));
        QStringList shown;
        TdnHook::SetShowMessageHandler(
            [&](const QString& text, const QString& caption) { shown << caption + ": " + text; });
        makeForm();
        TdnHook::SetShowMessageHandler(nullptr);
        QCOMPARE(shown, QStringList{QStringLiteral("Error: dnHook.dll can not be found!")});
        QVERIFY(!form->dnHook1->DLLLoaded());
        // The monitor goes on: its window answers.
        QVERIFY(ipc::sendMessage(FindMonitorWindow(), WM_PROFILE_CHANGED, 1, 0));

        // The monitor's own message box: the error icon, and the monitor is not blocked.
        ShowMonitorMessage(QStringLiteral("dnHook.dll can not be found!"), QStringLiteral("Error"));
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b != nullptr && b->isVisible())
                box = b;
        QVERIFY(box != nullptr);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->windowTitle(), QStringLiteral("Error"));
        QCOMPARE(box->text(), QStringLiteral("dnHook.dll can not be found!"));
        box->close();
    }

    // The published handlers that nothing is bound to, called as a component would call them.
    void unboundHandlers() {
        audio::FakeMicrophone microphone;
        audio::setMicrophoneOverride(&microphone);
        makeDataModuleWithMuteButton();
        QList<ipc::WindowMessage> received;
        const auto config = listeningConfigWindow(received);
        QVERIFY(config);
        form = std::make_unique<TKVMONMAIN>(*dm);

        // The filter driver's data block: button 4 (code 4537), then profile 1 (4554, counted although
        // inactive), then an inactive entry that ends the walk.
        QByteArray block(3211, '\0');
        const auto entry = [&](int i, std::uint16_t code, bool active) {
            char* e = block.data() + 1 + i * 321;
            e[318] = static_cast<char>(code & 0xFF);
            e[319] = static_cast<char>(code >> 8);
            e[320] = active ? 1 : 0;
        };
        block[0] = 3;
        entry(0, 4537, true);
        entry(1, 4554, false);
        entry(2, 4533, false);
        form->dnSTDCommand1DataReceived(block.constData(), static_cast<std::uint32_t>(block.size()));
        QVERIFY(kvtest::waitFor([&] { return microphone.toggleCalls() == 1 && !received.isEmpty(); }, 5s));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].message, WM_PROFILE_SWITCHED);
        QCOMPARE(received[0].wParam, 1);
        QCOMPARE(dm->FProfileIndex, 1);
        // A block of another size carries nothing.
        entry(1, 4537, true);
        form->dnSTDCommand1DataReceived(block.constData(), 3210);
        kvtest::waitFor([] { return false; }, 100ms);
        QCOMPARE(microphone.toggleCalls(), 1);

        form->About1Click();
        QVERIFY(form->isVisible());
        form->BtnCloseClick();
        QVERIFY(!form->isVisible());

        // One turn of the queue, then 10 ms.
        bool ran = false;
        QMetaObject::invokeMethod(
            form.get(), [&] { ran = true; }, Qt::QueuedConnection);
        QElapsedTimer clock;
        clock.start();
        form->ProcessMessageAndSleep10ms();
        QVERIFY(ran);
        QVERIFY(clock.elapsed() >= 10);

        form.reset();
        audio::setMicrophoneOverride(nullptr);
    }

    // Button1Click / Button2Click start and stop the mouse-macro recorder of the hook component: the
    // clicks in between, on the monitor's own window, are recorded.
    void mouseMacroRecorderButtons() {
        makeForm();
        QVERIFY(form->dnHook1->DLLLoaded());
        form->About1Click();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        std::vector<std::pair<TMouseButtons, std::int32_t>> recorded;
        form->dnHook1->OnRecordMouseMacroKey =
            [&](TdnHook*, std::int32_t type, TMouseButtons button, std::int32_t state, std::uint16_t,
                std::uint16_t, double, const QString&, const QString&, const TMouseMacroKeyList&) {
                if (type == 1)
                    recorded.emplace_back(button, state);
            };
        int stopped = 0;
        form->dnHook1->OnStopRecordMouseMacroKey = [&](TdnHook*, const TMouseMacroKeyList&) { ++stopped; };
        const QPoint inside(20, 300);
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, inside);
        QVERIFY(recorded.empty());

        form->Button1Click();
        QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, inside);
        form->Button2Click();
        QCOMPARE(stopped, 1);
        const std::vector<std::pair<TMouseButtons, std::int32_t>> expected = {{RCLICK, 1}, {RCLICK, 0}};
        QCOMPARE(recorded, expected);
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, inside);
        QCOMPARE(recorded, expected);
    }

    void aboutPanel() {
        makeForm();
        // Activation by the configuration program leaves the hidden form hidden.
        QVERIFY(ipc::activateWindow(FindMonitorWindow()));
        kvtest::waitFor([] { return false; }, 100ms);
        QVERIFY(!form->isVisible());

        form->About1Click();
        QVERIFY(form->isVisible());
        QCOMPARE(form->Label2->text(), QStringLiteral("Hardware Core:1.00.00"));
        QVERIFY(!form->ImageMain->pixmap().isNull());
        form->BtnOK->click();
        QVERIFY(!form->isVisible());
    }
};

QTEST_MAIN(TestMonitorForm)
#include "test_monitor_form.moc"
