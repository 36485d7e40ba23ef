/*
 * Takes the exclusive flock of an open file, retrying whenever a signal interrupts the wait.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <sys/file.h>

namespace kv {

bool waitForFileLock(int fd) {
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace kv
