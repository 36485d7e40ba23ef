/*
 * Helpers shared by the test programs: a temporary home that points HOME and the XDG variables
 * into a temporary folder and puts their old values back, a QCoreApplication on demand, polling
 * waits, ending QProcess programs by signal, whole-file reads and writes, and helpers that fork.
 * runTogether forks one child per work and releases them all at once through a pipe, holdInChild
 * keeps a child alive holding what it took until killChild, and runInChild gives a child's exit
 * code with the text it produced. A child's result travels as its exit status, so a work's value
 * is kept modulo 256, and an exception that escapes it becomes 255.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

QString programDir() {
    return QStringLiteral(KV_PROGRAM_DIR);
}

TempHome::TempHome() {
    m_dir.setAutoRemove(true);
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("config"));
    root.mkpath(QStringLiteral("runtime"));
    // The runtime folder is made owner-only (mode 0700).
    QFile::setPermissions(runtimeDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setEnv("HOME", m_dir.path());
    setEnv("XDG_CONFIG_HOME", configHome());
    setEnv("XDG_RUNTIME_DIR", runtimeDir());
    setEnv("XDG_DOCUMENTS_DIR", documentsDir());
    // An empty value unsets the variable, so an inherited KV_VHID_DIR never reaches the tests.
    setEnv("KV_VHID_DIR", QString());
}

TempHome::~TempHome() {
    // Each variable gets back the value it had before the first setEnv of its name, or is unset
    // when it had none.
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

QString TempHome::configHome() const {
    return m_dir.filePath(QStringLiteral("config"));
}
QString TempHome::runtimeDir() const {
    return m_dir.filePath(QStringLiteral("runtime"));
}
QString TempHome::documentsDir() const {
    return m_dir.filePath(QStringLiteral("Documents"));
}

void TempHome::setEnv(const char* name, const QString& value) {
    // Only the first change of a name records its old value, so setting it twice still restores
    // the value from before this TempHome.
    if (!m_saved.count(name)) {
        const char* old = std::getenv(name);
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value.isEmpty())
        ::unsetenv(name);
    else
        ::setenv(name, value.toLocal8Bit().constData(), 1);
}

QCoreApplication* coreApp() {
    if (QCoreApplication* existing = QCoreApplication::instance())
        return existing;
    // Static because QCoreApplication keeps using argc and argv for its whole life; the
    // application made here is not deleted by this code.
    static int argc = 1;
    static char arg0[] = "kvtest";
    static char* argv[] = {arg0, nullptr};
    return new QCoreApplication(argc, argv);
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        // pred is asked once more at the deadline, so a condition met during the last sleep still
        // counts.
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        // Events run only when an application exists, letting queued signals and timers make pred
        // true.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool signalProgram(QProcess& process, int sig) {
    const qint64 pid = process.processId();
    if (pid <= 0 || process.state() == QProcess::NotRunning)
        return false;
    return ::kill(static_cast<pid_t>(pid), sig) == 0;
}

bool endProgram(QProcess& process, std::chrono::milliseconds grace) {
    // A program that is not running counts as ended: true.
    if (!signalProgram(process, SIGTERM))
        return true;
    // True when it ended within grace of SIGTERM; false only when SIGKILL was needed.
    if (process.waitForFinished(static_cast<int>(grace.count())) || process.state() == QProcess::NotRunning)
        return true;
    signalProgram(process, SIGKILL);
    process.waitForFinished(5000);
    return false;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

namespace {

int waitChild(pid_t pid) {
    int status = 0;
    // A wait cut short by a signal is retried; a child ended by a signal gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool readAll(int fd, std::string& out) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // True at end of file, false on a read error; what was read so far stays in out.
        if (n <= 0)
            return n == 0;
        out.append(buffer, static_cast<size_t>(n));
    }
}

int guarded(const std::function<int()>& work) {
    try {
        // Masked because it becomes the exit status: 256 would read back as 0, and -1 as 255.
        return work() & 0xFF;
    } catch (...) {
        return 255;
    }
}

} // namespace

std::vector<int> runTogether(int count, const std::function<int()>& work) {
    return runTogether(std::vector<std::function<int()>>(static_cast<size_t>(count), work));
}

std::vector<int> runTogether(const std::vector<std::function<int()>>& works) {
    const int count = static_cast<int>(works.size());
    int ready[2];
    int go[2];
    // When a pipe cannot be made, every work gets -1 and no child is forked.
    if (::pipe(ready) != 0 || ::pipe(go) != 0)
        return std::vector<int>(works.size(), -1);
    std::vector<pid_t> children;
    for (const std::function<int()>& work : works) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            const char one = 1;
            (void)!::write(ready[1], &one, 1);
            char c = 0;
            // Released when the test closes its end: every child wakes at once.
            while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(guarded(work));
        }
        children.push_back(pid);
    }
    ::close(ready[1]);
    ::close(go[0]);
    // Takes one ready byte per work, so the children have started before any is released.
    for (int i = 0; i < count; ++i) {
        char c = 0;
        if (::read(ready[0], &c, 1) != 1)
            break;
    }
    ::close(go[1]);
    ::close(ready[0]);
    std::vector<int> results;
    for (const pid_t pid : children)
        results.push_back(pid > 0 ? waitChild(pid) : -1);
    return results;
}

int holdInChild(const std::function<bool()>& take) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    // The child runs take and, when it succeeds, sends a byte and pauses until killed, so what it
    // took stays held; a failed or throwing take exits with 1, the parent reads end of file, reaps
    // it and returns -1.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        bool taken = false;
        try {
            taken = take();
        } catch (...) {
        }
        if (!taken)
            ::_exit(1);
        const char one = 1;
        (void)!::write(ready[1], &one, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ssize_t got = 0;
    do
        got = pid > 0 ? ::read(ready[0], &c, 1) : 0;
    while (got < 0 && errno == EINTR);
    ::close(ready[0]);
    if (got == 1)
        return pid;
    if (pid > 0)
        waitChild(pid);
    return -1;
}

void killChild(int pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    waitChild(pid);
}

bool lockedElsewhere(const std::string& path) {
    // A file that cannot be opened counts as not locked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also ends a lock just taken
    return locked;
}

ChildResult runInChild(const std::function<int(std::string& out)>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string out;
        const int result = guarded([&] { return work(out); });
        size_t written = 0;
        // Short writes continue until all the text is sent; a failed write stops, and the exit
        // code is kept.
        while (written < out.size()) {
            const ssize_t n = ::write(pipeFds[1], out.data() + written, out.size() - written);
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        ::_exit(result);
    }
    ::close(pipeFds[1]);
    ChildResult child;
    if (pid > 0)
        readAll(pipeFds[0], child.out);
    ::close(pipeFds[0]);
    child.result = pid > 0 ? waitChild(pid) : -1;
    return child;
}

} // namespace kvtest
