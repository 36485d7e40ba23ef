#pragma once
// FolderLock: the lock a program holds on one of its folders while it changes what lies there in more
// than one step, so that the other program never acts on a half-done change (a damaged file moved
// aside before defaults take its place). It is the kernel's lock on the folder itself (flock): it ends
// with its holder, however the holder ends, so no stale lock is left behind. A thread that holds the
// lock of a folder may take it again (a step done under the lock calls another that takes it): the
// inner one neither waits nor lets go; the lock ends with the outermost.

#include <QString>

#include <cstdint>

namespace kv {

class FolderLock {
public:
    // Waits until the lock of `folder` is ours. A folder that cannot be opened gives no lock (isHeld()
    // false) and no wait.
    explicit FolderLock(const QString& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    // The folder, as the kernel knows it (a folder reached by two paths is one lock).
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

} // namespace kv
