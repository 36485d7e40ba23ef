#include "core/windows/SyncEvent.h"

#include <condition_variable>
#include <mutex>

namespace kv {

namespace {
// All events share one lock and one condition: waiting for any of several events then needs no
// registration with each of them. Sets are rare, so waking every waiter costs nothing here.
std::mutex g_eventMutex;
std::condition_variable g_eventChanged;
} // namespace

void TdnSyncEvent::set() {
    {
        std::lock_guard lock(g_eventMutex);
        m_set = true;
    }
    g_eventChanged.notify_all();
}

void TdnSyncEvent::reset() {
    std::lock_guard lock(g_eventMutex);
    m_set = false;
}

bool TdnSyncEvent::isSet() const {
    std::lock_guard lock(g_eventMutex);
    return m_set;
}

int TdnSyncEvent::waitAny(std::initializer_list<const TdnSyncEvent*> events,
                          std::chrono::milliseconds timeout) {
    int found = -1;
    const auto anySet = [&] {
        int i = 0;
        for (const TdnSyncEvent* e : events) {
            if (e != nullptr && e->m_set) {
                found = i;
                return true;
            }
            ++i;
        }
        return false;
    };
    std::unique_lock lock(g_eventMutex);
    if (timeout.count() < 0)
        g_eventChanged.wait(lock, anySet);
    else if (!g_eventChanged.wait_for(lock, timeout, anySet))
        return -1;
    return found;
}

} // namespace kv
