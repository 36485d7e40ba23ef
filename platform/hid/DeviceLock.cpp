#include "platform/hid/DeviceLock.h"

#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::hid {

std::unique_ptr<DeviceLock> DeviceLock::onDeviceFile(const std::string& path) {
    // Close-on-exec: a program started meanwhile must not inherit (and so keep) the lock. Non-blocking
    // open: a device node must not wait for its device; the lock's wait comes after.
    return lockOpenFile(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

std::unique_ptr<DeviceLock> DeviceLock::onLockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return nullptr;
    }
    return lockOpenFile(fd);
}

std::unique_ptr<DeviceLock> DeviceLock::lockOpenFile(int fd) {
    if (fd < 0)
        return nullptr;
    if (!waitForFileLock(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<DeviceLock>(new DeviceLock(fd));
}

DeviceLock::~DeviceLock() {
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}

} // namespace kv::hid
