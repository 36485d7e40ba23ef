#pragma once
// DeviceLock: the lock on one HID device that the programs hold around an exchange of reports that
// must not be split by another program's (a read of the mouse's memory: the set-feature that asks,
// the get-feature that fetches the answer the mouse latched for it). It is the kernel's exclusive lock
// (flock) on a file that stands for the device: the device node itself, which every account that uses
// the device may open, or a lock file beside the device's socket. Taking it waits while another
// holder has it; it ends with its holder however the holder ends, so no stale lock is left behind.
//
// flock locks belong to an open file, not to a process: two locks on one device exclude each other
// also within one process, so a thread must never take the same device twice. Which file stands for
// a device is the backend's business (HidBackend::lockDevice).

#include <memory>
#include <string>

namespace kv::hid {

class DeviceLock {
public:
    // Waits until the lock on the existing file at `path` (a device node) is ours. Null when the file
    // cannot be opened (gone, or not ours to open): nothing is held and nothing waited for.
    static std::unique_ptr<DeviceLock> onDeviceFile(const std::string& path);
    // The same on a lock file of this account: made with mode 0600 when it is missing; null when it
    // cannot be made, or what is there is no regular file of ours (a link, another account's file).
    static std::unique_ptr<DeviceLock> onLockFile(const std::string& path);

    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    explicit DeviceLock(int fd) : m_fd(fd) {}
    // Takes the open file `fd` (closed on every path) and waits for its lock.
    static std::unique_ptr<DeviceLock> lockOpenFile(int fd);

    int m_fd;
};

} // namespace kv::hid
