#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {
constexpr char kTemporaryPrefix[] = "/.kvtmp-";
// A temporary file of the earlier form (no writer named) is abandoned once it is this old: a write
// takes milliseconds.
constexpr qint64 kUnnamedWriterAgeSeconds = 60;

std::mutex g_failureMutex;
std::function<bool(const QString&)> g_failure;

bool injectedFailure(const QString& path) {
    std::lock_guard lock(g_failureMutex);
    return g_failure && g_failure(path);
}

QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool fail(QString* error, const QString& path, const QString& reason) {
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, reason);
    return false;
}

// The file that a write of `path` replaces: the target of a symbolic link, else `path` itself.
QString finalPath(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

// A temporary file beside `target` holding all of `bytes`, flushed to the disk. Its name on success;
// empty (reason in *error, nothing left behind) on failure.
QByteArray writeTemporary(const QString& target, const QByteArray& bytes, QString* error) {
    const QByteArray native = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    struct stat old {};
    const bool replacing = ::stat(native.constData(), &old) == 0 && S_ISREG(old.st_mode);

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + kTemporaryPrefix + QByteArray::number(::getpid()) + '-' +
               QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        fail(error, target, reasonOf(errno));
        return {};
    }
    auto abandon = [&](int cause) {
        ::close(fd);
        ::unlink(temp.constData());
        fail(error, target, reasonOf(cause));
        return QByteArray();
    };
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
        return abandon(errno);
    // The kernel may take only a part of the bytes (a disk that fills up, a file size limit): go on
    // with the rest until it refuses with its reason.
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        if (n == 0)
            return abandon(ENOSPC);
        data += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int cause = errno;
        ::unlink(temp.constData());
        fail(error, target, reasonOf(cause));
        return {};
    }
    return temp;
}

} // namespace

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool allOf(QByteArrayView s, bool (*test)(char)) {
    return !s.empty() && std::all_of(s.begin(), s.end(), test);
}

// True while a process of that id exists (also one of another user, which we may not signal).
bool processExists(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

enum class Leftover { NotOurs, InUse, Abandoned };

// What a file of `name` in one of our folders is, by its name and its age.
Leftover classifyTemporary(const QByteArray& name, const struct stat& st) {
    constexpr QByteArrayView prefix(kTemporaryPrefix + 1); // without the "/"
    if (!S_ISREG(st.st_mode) || !name.startsWith(prefix))
        return Leftover::NotOurs;
    const QByteArrayView rest = QByteArrayView(name).sliced(prefix.size());
    const qsizetype dash = rest.indexOf('-');
    if (dash < 0) {
        if (rest.size() > 16 || !allOf(rest, isHexDigit))
            return Leftover::NotOurs;
        const qint64 age = static_cast<qint64>(std::time(nullptr)) - static_cast<qint64>(st.st_mtime);
        return age >= kUnnamedWriterAgeSeconds ? Leftover::Abandoned : Leftover::InUse;
    }
    const QByteArrayView pidText = rest.first(dash);
    const QByteArrayView random = rest.sliced(dash + 1);
    if (pidText.size() > 10 || !allOf(pidText, isDigit) || random.size() > 16 || !allOf(random, isHexDigit))
        return Leftover::NotOurs;
    bool ok = false;
    const qlonglong pid = pidText.toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return Leftover::NotOurs;
    const auto writer = static_cast<pid_t>(pid);
    return writer == ::getpid() || processExists(writer) ? Leftover::InUse : Leftover::Abandoned;
}

} // namespace

int removeAbandonedTemporaryFiles(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    DIR* dir = ::opendir(native.constData());
    if (dir == nullptr)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(QByteArrayView(kTemporaryPrefix + 1)))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (classifyTemporary(name, st) == Leftover::Abandoned &&
            ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool isTemporaryFileName(const QString& name) {
    return name.startsWith(QLatin1String(kTemporaryPrefix + 1));
}

void setAtomicWriteFailure(std::function<bool(const QString& path)> fails) {
    std::lock_guard lock(g_failureMutex);
    g_failure = std::move(fails);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    const QString target = finalPath(path);
    const QByteArray temp = writeTemporary(target, bytes, error);
    if (temp.isEmpty())
        return false;
    if (injectedFailure(path)) {
        ::unlink(temp.constData());
        return fail(error, path, QStringLiteral("No space left on device (injected)"));
    }
    if (::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) {
        const int cause = errno;
        ::unlink(temp.constData());
        return fail(error, path, reasonOf(cause));
    }
    return true;
}

CreateFileResult createFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0)
        return CreateFileResult::Existed;
    const QByteArray temp = writeTemporary(path, bytes, error);
    if (temp.isEmpty())
        return CreateFileResult::Failed;
    if (injectedFailure(path)) {
        ::unlink(temp.constData());
        fail(error, path, QStringLiteral("No space left on device (injected)"));
        return CreateFileResult::Failed;
    }
    // Put in place only when nothing of that name exists, in one step.
    const bool renamed =
        ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, native.constData(), RENAME_NOREPLACE) == 0;
    int cause = renamed ? 0 : errno;
    bool linked = false;
    if (!renamed && (cause == EINVAL || cause == ENOSYS)) {
        // A file system without that kind of rename: a hard link fails the same way on an existing name.
        linked = ::link(temp.constData(), native.constData()) == 0;
        cause = linked ? 0 : errno;
    }
    if (!renamed)
        ::unlink(temp.constData());
    if (renamed || linked)
        return CreateFileResult::Created;
    if (cause == EEXIST)
        return CreateFileResult::Existed;
    fail(error, path, reasonOf(cause));
    return CreateFileResult::Failed;
}

} // namespace kv
