#pragma once
// TdnSyncEvent, a manual-reset event: set stays set until reset, and any number of threads may wait for
// one of several events at once (the way the driver component's reader threads wait for their turn or
// for the stop event).

#include <chrono>
#include <initializer_list>

namespace kv {

class TdnSyncEvent {
public:
    TdnSyncEvent() = default;
    explicit TdnSyncEvent(bool initiallySet) : m_set(initiallySet) {}
    TdnSyncEvent(const TdnSyncEvent&) = delete;
    TdnSyncEvent& operator=(const TdnSyncEvent&) = delete;

    void set();
    void reset();
    bool isSet() const;

    // Waits until one of the events is set and returns its position in the list (the first set one
    // when several are). A negative timeout waits without limit; -1 when the timeout passed first.
    static int waitAny(std::initializer_list<const TdnSyncEvent*> events,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

private:
    bool m_set = false; // guarded by the events' shared lock
};

} // namespace kv
