#include "platform/FolderLock.h"

#include "platform/FileLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace kv {

namespace {

// The folder locks this thread holds: the descriptor that holds each, and how many FolderLocks share it.
struct HeldLock {
    std::uint64_t device;
    std::uint64_t inode;
    int fd;
    int holders;
};
thread_local std::vector<HeldLock> heldLocks;

std::vector<HeldLock>::iterator findHeld(std::uint64_t device, std::uint64_t inode) {
    return std::find_if(heldLocks.begin(), heldLocks.end(),
                        [&](const HeldLock& h) { return h.device == device && h.inode == inode; });
}

} // namespace

FolderLock::FolderLock(const QString& folder) {
    // Close-on-exec: a program started meanwhile must not inherit (and so keep) the lock.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    // A second descriptor's lock would wait for this thread's own: the held one is shared instead.
    if (const auto held = findHeld(st.st_dev, st.st_ino); held != heldLocks.end()) {
        ::close(fd);
        ++held->holders;
        m_fd = held->fd;
        m_device = st.st_dev;
        m_inode = st.st_ino;
        return;
    }
    if (!waitForFileLock(fd)) {
        ::close(fd);
        return;
    }
    heldLocks.push_back({st.st_dev, st.st_ino, fd, 1});
    m_fd = fd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
}

FolderLock::~FolderLock() {
    if (m_fd < 0)
        return;
    const auto held = findHeld(m_device, m_inode);
    if (held != heldLocks.end() && --held->holders > 0)
        return;
    if (held != heldLocks.end())
        heldLocks.erase(held);
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}

} // namespace kv
