#include "platform/FolderLock.h"

#include "platform/FileLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv {

FolderLock::FolderLock(const QString& folder) {
    // Close-on-exec: a program started meanwhile must not inherit (and so keep) the lock.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (!waitForFileLock(fd)) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FolderLock::~FolderLock() {
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}

} // namespace kv
