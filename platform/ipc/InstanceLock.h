#pragma once
// Keeps one instance of a program per user: an exclusive flock on <runtime>/<name>.lock. The kernel
// releases it when the process ends in any way, so no stale lock can keep a program from starting.

#include <QString>

namespace kv::ipc {

class InstanceLock {
public:
    enum class Result {
        Acquired,       // this process is the one instance
        AlreadyRunning, // another process holds the lock: end at once
        Failed,         // the lock could not be taken or checked (refused runtime folder, bad name ...)
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock named `name` without waiting. On Failed, *error tells why.
    Result acquire(const QString& name, QString* error = nullptr);
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace kv::ipc
