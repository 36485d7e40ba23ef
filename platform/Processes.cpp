#include "platform/Processes.h"

#include "platform/RegularFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <unistd.h>

namespace kv {

namespace {

// The start time of process `pid` from /proc/<pid>/stat (its 22nd field); 0 when there is none.
qint64 startedAt(qint64 pid) {
    QByteArray stat;
    if (readRegularFile(QStringLiteral("/proc/%1/stat").arg(pid), 4096, &stat) != RegularFileStatus::Read)
        return 0;
    // The second field is the program's name in parentheses and may hold blanks: count after it.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    constexpr qsizetype kStartTime = 22 - 3; // fields 3.. follow the name
    if (fields.size() <= kStartTime)
        return 0;
    bool ok = false;
    const qint64 started = fields.at(kStartTime).toLongLong(&ok);
    return ok ? started : 0;
}

} // namespace

ProcessIdentity currentProcess() {
    const qint64 pid = ::getpid();
    return {pid, startedAt(pid)};
}

bool isRunning(const ProcessIdentity& process) {
    if (process.Pid <= 0)
        return false;
    const qint64 started = startedAt(process.Pid);
    return started != 0 && started == process.Started;
}

} // namespace kv
