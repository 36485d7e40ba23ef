/*
 * Waits with poll on an eventfd together with the caller's descriptor. wake() adds 1 to the
 * eventfd counter and nothing reads it back, so the eventfd stays readable and every later wait
 * sees it.
 */
#include "platform/WakeableWait.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kv {

WakeableWait::WakeableWait() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeableWait::~WakeableWait() {
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void WakeableWait::wake() {
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(m_wakeFd, &one, sizeof one);
    }
}

WakeableWait::Result WakeableWait::wait(int fd, int timeoutMs) {
    for (;;) {
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
        const int r = ::poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return Result::Failed;
        }
        // The wake is tested first, so it wins when the descriptor is ready as well.
        return (fds[0].revents & POLLIN) != 0 ? Result::Woken : Result::Ready;
    }
}

} // namespace kv
