/*
 * Keeps a per-user single-instance lock. acquire opens or creates <runtime>/<name>.lock, checks
 * that it is a regular file owned by the real uid, then tries a non-blocking exclusive flock. The
 * descriptor kept in m_fd is the lock itself, and release or the destructor unlocks and closes it.
 */
#include "platform/ipc/InstanceLock.h"

#include "platform/ipc/MessageSocket.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::ipc {

InstanceLock::~InstanceLock() {
    release();
}

InstanceLock::Result InstanceLock::acquire(const QString& name, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return Result::Failed;
    };
    // A second acquire while the lock is held answers Acquired without opening the file again.
    if (isHeld())
        return Result::Acquired;
    QString pathError;
    const QByteArray path = detail::runtimePath(name, ".lock", &pathError);
    if (path.isEmpty())
        return fail(pathError);
    // Close-on-exec: a program started from here must not inherit (and so keep) our lock.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(QStringLiteral("%1: %2").arg(QFile::decodeName(path),
                                                 QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    // fstat on the descriptor checks the file that was actually opened, whatever the path names
    // afterwards.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return fail(QStringLiteral("%1 is no lock file of ours").arg(QFile::decodeName(path)));
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        // EWOULDBLOCK under LOCK_NB means another open file holds the lock: that is
        // AlreadyRunning, and *error is left untouched.
        if (err == EWOULDBLOCK)
            return Result::AlreadyRunning;
        return fail(QStringLiteral("%1: %2").arg(QFile::decodeName(path),
                                                 QString::fromLocal8Bit(std::strerror(err))));
    }
    m_fd = fd;
    return Result::Acquired;
}

void InstanceLock::release() {
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    // After this, isHeld is false and a further release does nothing.
    m_fd = -1;
}

} // namespace kv::ipc
