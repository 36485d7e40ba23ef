// bench/monitor: kvmon against kvmouse-emu on the virtual HID backend, with this program as a stand-in
// configuration window. Prints
//   (a) the time from a report of the emulated mouse to the message that reaches the configuration
//       window (reports 10 ms apart): median and 99th percentile, for profile switches (7040, sent; the
//       stand-in answers with the nested 7035 as the configuration program does) and DPI stages (7042,
//       posted);
//   (b) kvmon's resident memory beside that of a bare Qt program with one tray icon, in the same run;
//   (c) kvmon's context switches (all its threads) during an idle spell with the mouse plugged in.
// With --load, (a) is measured a second time on a loaded machine: one busy loop per core (threads of
// this program, ended with it) runs meanwhile.
// Everything runs in a temporary HOME; the processes are started here and stopped by their ids.
//
//   monitor [--rounds N] [--idle-seconds S] [--platform NAME] [--load]

#include "core/ProgramMessages.h"
#include "core/ProgramWindows.h"
#include "core/SharedNames.h"
#include "core/settings/DataModule.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/ipc/WindowLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kv;
using Clock = std::chrono::steady_clock;

namespace {

const QString kProgramDir = QStringLiteral(KV_PROGRAM_DIR);
const QString kBenchDir = QStringLiteral(KV_BENCH_DIR);

[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "bench/monitor: %s\n", qPrintable(why));
    std::exit(1);
}

void setEnv(const char* name, const QString& value) {
    ::setenv(name, value.toLocal8Bit().constData(), 1);
}

// Waits, with the event loop running, until pred() holds; false after the timeout. Each turn blocks
// until an event comes (a timer bounds the wait), so a message is seen as soon as it arrives.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.setSingleShot(true);
    while (!pred()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        wake.start(static_cast<int>(std::min<qint64>(left, 100)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// One value of a /proc status file (the number before the unit); -1 when there is none.
long long procStatus(const QString& file, const QByteArray& key) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

long long residentKiB(qint64 pid) {
    return procStatus(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS");
}

// Context switches of every thread of the process, and the number of threads.
std::pair<long long, int> contextSwitches(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    long long sum = 0;
    int threads = 0;
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString status = tasks.filePath(tid + QStringLiteral("/status"));
        const long long v = procStatus(status, "voluntary_ctxt_switches");
        const long long n = procStatus(status, "nonvoluntary_ctxt_switches");
        if (v >= 0 && n >= 0) {
            sum += v + n;
            ++threads;
        }
    }
    return {sum, threads};
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void stopProcess(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate(); // SIGTERM
    if (!p.waitForFinished(5000)) {
        p.kill(); // SIGKILL
        p.waitForFinished(5000);
    }
}

// The emulated mouse, driven through its standard input.
class Emulator {
public:
    bool start(const QProcessEnvironment& env) {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(kProgramDir + QStringLiteral("/kvmouse-emu"), {});
        if (!m_process.waitForStarted(5000))
            return false;
        return readLine(5000).startsWith("ready ");
    }
    void stop() { stopProcess(m_process); }

    // Writes one command at once (the answer is read later with answer()).
    void write(const QByteArray& command) {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(2000);
    }
    // The answer of the last command, up to its "ok" / "error" line.
    QByteArray answer() {
        QByteArray all;
        for (;;) {
            const QByteArray line = readLine(5000);
            all += line + '\n';
            if (line == "ok" || line.startsWith("error") || line.isEmpty())
                return all;
        }
    }
    QByteArray command(const QByteArray& line) {
        write(line);
        return answer();
    }
    int openHandles() {
        const QByteArray a = command("status");
        const int at = a.indexOf("open handles ");
        return at < 0 ? -1 : a.mid(at + 13).split('\n').value(0).toInt();
    }

private:
    QByteArray readLine(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine()) {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0 || !m_process.waitForReadyRead(static_cast<int>(left)))
                return {};
        }
        return m_process.readLine().trimmed();
    }
    QProcess m_process;
};

struct Options {
    int rounds = 300;
    int idleSeconds = 10;
    QString platform = QStringLiteral("offscreen");
    bool load = false;
};

// One busy loop per core while it lives.
class BusyLoops {
public:
    explicit BusyLoops(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
        }
    }
    ~BusyLoops() {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;
    std::size_t count() const { return m_threads.size(); }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// The one-minute load average.
QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').value(0));
}

Options parse(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        bool ok = true;
        if (a == QLatin1String("--rounds")) {
            o.rounds = value.toInt(&ok);
            ++i;
        } else if (a == QLatin1String("--idle-seconds")) {
            o.idleSeconds = value.toInt(&ok);
            ++i;
        } else if (a == QLatin1String("--platform")) {
            o.platform = value;
            ++i;
        } else if (a == QLatin1String("--load")) {
            o.load = true;
        } else {
            ok = false;
        }
        if (!ok || o.rounds < 1 || o.idleSeconds < 1 || o.platform.isEmpty())
            fail(QStringLiteral("usage: monitor [--rounds N] [--idle-seconds S] [--platform NAME] [--load]"));
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());

    // A private HOME and runtime folder for everything started here.
    QTemporaryDir home;
    if (!home.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setEnv("HOME", home.path());
    setEnv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
    setEnv("XDG_RUNTIME_DIR", runtime);
    setEnv("XDG_DOCUMENTS_DIR", home.filePath(QStringLiteral("Documents")));
    ::unsetenv("KV_VHID_DIR");
    setEnv("KV_HID_BACKEND", QStringLiteral("virtual"));
    setEnv("PULSE_SERVER", QStringLiteral("unix:") + home.filePath(QStringLiteral("no-pulse-server")));
    setEnv("QT_QPA_PLATFORM", options.platform);
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    // The stand-in configuration window and its data module.
    TDM dm;
    dm.SwitchToProfile(0);
    dm.SaveBackAllProfileSettingInfo();
    std::optional<Clock::time_point> received;
    std::uint32_t receivedMessage = 0;
    int nestedAnswered = 0;
    ipc::WindowEndpoint standIn(QString::fromLatin1(ConfigMainFormClass), configWindowMessages());
    standIn.setHandler([&](const ipc::WindowMessage& m) -> std::int64_t {
        const auto now = Clock::now();
        received = now;
        receivedMessage = m.message;
        if (m.message == WM_PROFILE_SWITCHED && TDM::IsProfileIndexInRange(static_cast<int>(m.wParam))) {
            // As the configuration program: make the profile current and tell the monitor, nested.
            dm.SwitchToProfile(static_cast<int>(m.wParam));
            dm.SaveBackAllProfileSettingInfo();
            if (ipc::sendMessage(FindMonitorWindow(), WM_PROFILE_CHANGED, 1, m.wParam))
                ++nestedAnswered;
        }
        return 0;
    });
    QString error;
    if (!standIn.listen(&error))
        fail(QStringLiteral("stand-in window: ") + error);

    Emulator emu;
    if (!emu.start(env))
        fail(QStringLiteral("kvmouse-emu did not start"));

    QProcess monitor;
    monitor.setProcessEnvironment(env);
    monitor.setStandardInputFile(QProcess::nullDevice());
    monitor.setStandardOutputFile(home.filePath(QStringLiteral("kvmon.log")));
    monitor.setStandardErrorFile(home.filePath(QStringLiteral("kvmon.log")));
    monitor.start(kProgramDir + QStringLiteral("/kvmon"), {});
    if (!monitor.waitForStarted(5000) || !waitUntil([] { return FindMonitorWindow() != 0; }, 20000))
        fail(QStringLiteral("kvmon did not start"));
    // The monitor looks for the mouse about 3 s after its start.
    if (!waitUntil([&] { return emu.openHandles() == 1; }, 20000))
        fail(QStringLiteral("kvmon did not open the mouse"));
    const qint64 monitorPid = monitor.processId();

    // (c) Idle: nothing touches the monitor meanwhile.
    const auto [switchesBefore, threads] = contextSwitches(monitorPid);
    QThread::sleep(static_cast<unsigned long>(options.idleSeconds));
    const auto [switchesAfter, threadsAfter] = contextSwitches(monitorPid);
    const long long idleSwitches = switchesAfter - switchesBefore;

    // (b) Memory, beside a bare tray program started now.
    QProcess bare;
    bare.setProcessEnvironment(env);
    bare.start(kBenchDir + QStringLiteral("/bare_tray"), {});
    if (!bare.waitForStarted(5000) || !bare.waitForReadyRead(10000))
        fail(QStringLiteral("bare_tray did not start"));
    QThread::msleep(500);
    const long long monitorKiB = residentKiB(monitorPid);
    const long long bareKiB = residentKiB(bare.processId());
    stopProcess(bare);

    // (a) Report -> message.
    auto measure = [&](const char* what, std::uint32_t message, int stages) {
        std::vector<double> ms;
        ms.reserve(static_cast<std::size_t>(options.rounds));
        for (int i = 0; i < options.rounds; ++i) {
            received.reset();
            const int nestedBefore = nestedAnswered;
            const QByteArray command = QByteArray(what) + ' ' + QByteArray::number((i + 1) % stages);
            const auto t0 = Clock::now();
            emu.write(command);
            const bool got = waitUntil(
                [&] {
                    return received && receivedMessage == message &&
                           (message != WM_PROFILE_SWITCHED || nestedAnswered > nestedBefore);
                },
                5000);
            if (!got)
                fail(QStringLiteral("no message for \"%1\"").arg(QString::fromLatin1(command)));
            ms.push_back(std::chrono::duration<double, std::milli>(*received - t0).count());
            emu.answer();
            // Reports come one at a time, as from a hand on the mouse: the monitor finishes the work
            // after each message (its disk writes) before the next report.
            waitUntil([] { return false; }, 10);
        }
        return ms;
    };
    const std::vector<double> profile = measure("profile", WM_PROFILE_SWITCHED, 5);
    const std::vector<double> dpi = measure("dpi", WM_CPI_LEVEL_CHANGED, 5);
    std::vector<double> loadedProfile;
    std::vector<double> loadedDpi;
    std::size_t busyLoops = 0;
    QString loadedAverage;
    if (options.load) {
        const BusyLoops busy(std::max(1u, std::thread::hardware_concurrency()));
        busyLoops = busy.count();
        QThread::sleep(2); // let the load settle in
        loadedProfile = measure("profile", WM_PROFILE_SWITCHED, 5);
        loadedDpi = measure("dpi", WM_CPI_LEVEL_CHANGED, 5);
        loadedAverage = loadAverage();
    }

    stopProcess(monitor);
    emu.stop();

    std::printf("kvmon on the virtual HID backend (QT_QPA_PLATFORM=%s), %d rounds each\n",
                qPrintable(options.platform), options.rounds);
    std::printf(
        "(a) report -> message at the configuration window (from the emulator's command; reports 10 ms "
        "apart):\n");
    const auto figures = [](const char* what, const std::vector<double>& ms) {
        std::printf("    %s median %.3f ms, 99th percentile %.3f ms\n", what, median(ms),
                    percentile(ms, 0.99));
    };
    figures("profile switch (7040, sent):", profile);
    figures("DPI stage (7042, posted):   ", dpi);
    if (options.load) {
        std::printf("    loaded: %zu busy loops (one per core), load average %s at the end:\n", busyLoops,
                    qPrintable(loadedAverage));
        figures("profile switch (7040, sent):", loadedProfile);
        figures("DPI stage (7042, posted):   ", loadedDpi);
    }
    std::printf("    target: median <= 2 ms, 99th percentile <= 10 ms\n");
    std::printf(
        "(b) resident memory: kvmon %.1f MiB, bare Qt tray program %.1f MiB, ratio %.2f (target <= 1.30)\n",
        monitorKiB / 1024.0, bareKiB / 1024.0,
        bareKiB > 0 ? static_cast<double>(monitorKiB) / static_cast<double>(bareKiB) : 0.0);
    std::printf(
        "(c) context switches of kvmon in %d s idle with the mouse plugged in: %lld (%d threads; target <= 5 "
        "in 10 s)\n",
        options.idleSeconds, idleSwitches, std::max(threads, threadsAfter));
    return 0;
}
