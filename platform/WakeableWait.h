#pragma once
// WakeableWait: a wait for one descriptor to become readable that another thread can end at any
// moment. A wake is final: once wake() was called, every wait, now and later, returns Woken at once.
// (An eventfd that the wait polls together with the descriptor.)

namespace kv {

class WakeableWait {
public:
    enum class Result {
        Ready, // the descriptor is readable, hung up or failed, or the time ran out
        Woken, // wake() was called
        Failed // the wait itself failed
    };

    WakeableWait();
    ~WakeableWait();
    WakeableWait(const WakeableWait&) = delete;
    WakeableWait& operator=(const WakeableWait&) = delete;

    // False when the system gave no wake-up descriptor: such a wait could never be woken, do not wait.
    bool valid() const { return m_wakeFd >= 0; }
    // Ends every wait (any thread; safe to call more than once).
    void wake();
    // Waits until `fd` has something, `timeoutMs` milliseconds pass (-1: no limit) or the wait is
    // woken. With `fd` -1 only the time and the wake count. A signal that interrupts the wait does not
    // end it.
    Result wait(int fd, int timeoutMs);

private:
    int m_wakeFd = -1;
};

} // namespace kv
