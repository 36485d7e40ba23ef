#pragma once
// The real kvmon beside a window under test: started from the build's program folder on the virtual
// HID backend, offscreen, away from any sound server, its messages in <home>/kvmon.log; stopped by its
// process id (SIGTERM ends it as Exit does, SIGKILL when it does not end).

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

#include <csignal>

namespace kvcfgtest {

class MonitorProcess {
public:
    ~MonitorProcess() { stop(); }

    // True once it runs (it may not have found the mouse yet).
    bool start(const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KV_HID_BACKEND"), QStringLiteral("virtual"));
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + home + QStringLiteral("/no-pulse-server"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_log = home + QStringLiteral("/kvmon.log");
        m_process.setStandardErrorFile(m_log, QIODevice::Append);
        m_process.start(kvtest::programDir() + QStringLiteral("/kvmon"), {});
        return m_process.waitForStarted(10000);
    }

    // Ends it at once, as a crash would (it cleans nothing up).
    void kill() {
        if (kvtest::signalProgram(m_process, SIGKILL))
            m_process.waitForFinished(5000);
    }

    void stop() {
        kvtest::endProgram(m_process, std::chrono::seconds(10));
        // A case that failed shows what the monitor said meanwhile.
        if (!m_log.isEmpty() && QTest::currentTestFailed()) {
            QFile log(m_log);
            if (log.open(QIODevice::ReadOnly))
                qWarning("kvmon said:\n%s", log.readAll().constData());
        }
        m_log.clear();
    }

private:
    QProcess m_process;
    QString m_log;
};

} // namespace kvcfgtest
