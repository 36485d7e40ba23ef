#pragma once
// A private PulseAudio daemon for tests: started with no default script, only the modules a scene
// needs and a native-protocol socket inside a temporary folder, stopped by its process id. The
// client side is pointed at it through PULSE_SERVER, which is restored afterwards; tests must check
// isPrivateServer() before they touch a microphone, so that a real one is never muted.

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kvtest {

class PulseDaemon {
public:
    enum class Scene {
        Microphone,  // a null source "kvtest_mic" (the default) beside a null output "kvtest_out"
        MonitorOnly, // only the null output; the default source is its monitor
        NoSources,   // no module at all but the socket: there is no default source
    };

    // folder: the temporary folder that holds the socket, the daemon's state and its log.
    explicit PulseDaemon(const QString& folder) : m_folder(folder) {
        const char* old = std::getenv("PULSE_SERVER");
        if (old)
            m_savedServer = old;
        ::setenv("PULSE_SERVER", server().toLocal8Bit().constData(), 1);
    }
    ~PulseDaemon() {
        stop(SIGTERM);
        if (m_savedServer)
            ::setenv("PULSE_SERVER", m_savedServer->c_str(), 1);
        else
            ::unsetenv("PULSE_SERVER");
    }
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    QString socketPath() const { return m_folder + QStringLiteral("/pulse-native"); }
    QString server() const { return QStringLiteral("unix:") + socketPath(); }

    // True only when the client side would talk to a server inside our temporary folder.
    bool isPrivateServer() const {
        const char* value = std::getenv("PULSE_SERVER");
        if (!value)
            return false;
        const QString s = QString::fromLocal8Bit(value);
        return s.startsWith(QStringLiteral("unix:") + m_folder + QLatin1Char('/')) &&
               !s.contains(QLatin1Char(' '));
    }

    static bool installed() {
        return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
    }

    // Starts the daemon and waits until its socket takes connections (the modules are loaded by then).
    bool start(Scene scene) {
        if (m_process.state() != QProcess::NotRunning || !isPrivateServer())
            return false;
        QDir().mkpath(m_folder + QStringLiteral("/pulse-state"));
        QDir().mkpath(m_folder + QStringLiteral("/pulse-runtime"));
        QStringList script;
        if (scene == Scene::Microphone)
            script << QStringLiteral("load-module module-null-source source_name=kvtest_mic");
        if (scene != Scene::NoSources)
            script << QStringLiteral("load-module module-null-sink sink_name=kvtest_out");
        if (scene == Scene::Microphone)
            script << QStringLiteral("set-default-source kvtest_mic");
        if (scene == Scene::MonitorOnly)
            script << QStringLiteral("set-default-source kvtest_out.monitor");
        // The socket last: once it answers, everything above is in place.
        script << QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=") +
                      socketPath();
        const QString scriptPath = m_folder + QStringLiteral("/pulse-test.pa");
        if (!writeFile(scriptPath, script.join(QLatin1Char('\n')).toUtf8() + '\n'))
            return false;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_folder);
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder + QStringLiteral("/pulse-runtime"));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder + QStringLiteral("/pulse-state"));
        // Never reach a desktop session: no display, and a bus address that leads nowhere (so that no
        // bus daemon is launched for us).
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + m_folder + "/no-bus");
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + m_folder + "/no-bus");
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_folder);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setStandardOutputFile(logPath(), QIODevice::Append);
        m_process.setStandardErrorFile(logPath(), QIODevice::Append);
        // Running as root (CI containers) is allowed outside system mode; the daemon only warns.
        m_process.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--fail=yes"),
                         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit=yes"),
                         QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                         QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                         QStringLiteral("--no-cpu-limit=yes"), QStringLiteral("--log-target=stderr"),
                         QStringLiteral("--log-level=error"), QStringLiteral("-F"), scriptPath});
        if (!m_process.waitForStarted(5000))
            return false;
        const bool up = waitFor([&] { return m_process.state() == QProcess::Running && socketAnswers(); },
                                std::chrono::seconds(20));
        if (!up)
            stop(SIGKILL);
        return up;
    }

    // Ends the daemon by its process id with the given signal and waits for it.
    void stop(int signal) {
        if (!kvtest::signalProgram(m_process, signal))
            return;
        if (!m_process.waitForFinished(10000) && kvtest::signalProgram(m_process, SIGKILL))
            m_process.waitForFinished(5000);
    }

    // Runs pactl against this daemon; its standard output, trimmed, or nothing when it failed.
    std::optional<QString> pactl(const QStringList& args) const {
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), server()} + args);
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // "yes" / "no" as pactl reports the mute state of a source, "" when it cannot tell.
    QString sourceMute(const QString& source) const {
        const QString out = pactl({QStringLiteral("get-source-mute"), source}).value_or(QString());
        return out.startsWith(QStringLiteral("Mute: ")) ? out.mid(6) : QString();
    }

    QString log() const { return QString::fromUtf8(readFile(logPath())); }

private:
    QString logPath() const { return m_folder + QStringLiteral("/pulse.log"); }

    bool socketAnswers() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = socketPath().toLocal8Bit();
        if (static_cast<std::size_t>(path.size()) >= sizeof(addr.sun_path)) {
            ::close(fd);
            return false;
        }
        std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        ::close(fd);
        return ok;
    }

    QString m_folder;
    std::optional<std::string> m_savedServer;
    QProcess m_process;
};

} // namespace kvtest
