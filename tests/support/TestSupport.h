#pragma once
// Shared test helpers: a private HOME for each test, the Qt application, waiting for a condition, and
// the build's folders.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class QCoreApplication;
class QProcess;

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

// The program folder of this build (binaries and shipped data).
QString programDir();

// Points HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and the documents folder into a fresh temporary
// folder for the lifetime of the object, and restores the previous environment afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString configHome() const;
    QString runtimeDir() const;
    QString documentsDir() const;

private:
    QTemporaryDir m_dir;
    std::map<std::string, std::optional<std::string>> m_saved;
    void setEnv(const char* name, const QString& value);
};

// The program's QCoreApplication: the one that exists, or one made on first use and kept to the end of
// the process (queued calls, timers and sockets need one).
QCoreApplication* coreApp();

// Spins the Qt event loop (when one exists) until pred() is true or the timeout passes.
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// Sends `sig` to the program of `process` while it runs; false when it does not. (A QProcess whose
// program has ended, even one the event loop has not reported yet, gives process id 0, and a signal to 0
// would reach the whole process group: the test runner and every other test.)
bool signalProgram(QProcess& process, int sig);
// Ends the program of `process`: SIGTERM, and SIGKILL when it has not ended after `grace`. True when
// it ended on the first signal (or had ended already).
bool endProgram(QProcess& process, std::chrono::milliseconds grace);

// Reads a whole file; empty when it is missing.
QByteArray readFile(const QString& path);
// Writes a whole file, creating its folder; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

// Runs `work` in `count` child processes that all start it at the same moment (each waits until every
// one is ready, then they are released together), as programs started together race. The exit code of
// each child in order: what `work` returned (0..255), 255 when it threw, -1 when the child died.
std::vector<int> runTogether(int count, const std::function<int()>& work);
// The same with a work of its own for each child (programs that race, each doing its own part).
std::vector<int> runTogether(const std::vector<std::function<int()>>& works);

// Runs `take` in a child process that then stays until it is killed: a program that holds something
// (a lock) and dies holding it. Its process id once `take` returned true there; -1 when it returned
// false or no child could be made. End it with killChild.
int holdInChild(const std::function<bool()>& take);
// Kills a child of holdInChild and waits until it is gone (and so is everything it held).
void killChild(int pid);
// True when another open file holds the lock (flock) on the file at `path` now.
bool lockedElsewhere(const std::string& path);

// Runs `work` in one child process (for changes that must not touch the test itself: resource limits,
// namespaces). Its result and the text it put into `out`; result -1 when the child died.
struct ChildResult {
    int result = -1;
    std::string out;
};
ChildResult runInChild(const std::function<int(std::string& out)>& work);

} // namespace kvtest
