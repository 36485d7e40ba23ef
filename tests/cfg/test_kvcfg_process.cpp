// The program kvcfg as a process: one instance per user, start-up with the monitor raised, and the
// monitor's exit.
#include "CfgTestSupport.h"

#include "core/ProgramMessages.h"
#include "core/SharedNames.h"
#include "platform/ipc/InstanceLock.h"
#include "platform/ipc/WindowLink.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

QString kvcfgPath() {
    return kvtest::programDir() + QStringLiteral("/kvcfg");
}

void prepare(QProcess& process) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KV_HID_BACKEND"), QStringLiteral("virtual"));
    process.setProcessEnvironment(env);
    process.setProgram(kvcfgPath());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
};

QTEST_MAIN(TestKvcfgProcess)
#include "test_kvcfg_process.moc"
