#pragma once
// The kernel's exclusive lock (flock) on an open file, as the programs' locks take it (a folder's
// lock, a device's lock): it belongs to the open file, so it ends when that is closed, however its
// holder ends.

namespace kv {

// Waits until the exclusive lock of the open file `fd` is ours (a wait cut short by a signal goes on).
// False when it cannot be had; the file stays open either way.
bool waitForFileLock(int fd);

} // namespace kv
