#pragma once
// A process as the kernel knows it: its id and the moment it started, so that an id given to a later
// process is never taken for the one that had it before.

#include <QtGlobal>

namespace kv {

struct ProcessIdentity {
    qint64 Pid = 0;
    qint64 Started = 0; // in clock ticks since the machine started
    bool operator==(const ProcessIdentity&) const = default;
};

// This process.
ProcessIdentity currentProcess();

// Whether that process still runs (a process of another user counts).
bool isRunning(const ProcessIdentity& process);

} // namespace kv
