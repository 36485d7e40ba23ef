#include "platform/ipc/WindowLink.h"

#include "platform/ipc/MessageSocket.h"
#include "platform/ipc/WindowEndpoint.h"

#include <cerrno>
#include <map>
#include <poll.h>
#include <set>
#include <vector>

namespace kv::ipc {

namespace {

// One connection of ours to another program's window.
struct Link {
    int fd = -1;
    QByteArray path;
    std::set<std::uint32_t> pending;               // sequences of our sends that wait for an answer
    std::map<std::uint32_t, std::int64_t> arrived; // answers that came while an inner send waited
    bool broken = false; // closed or misbehaving; kept only until no send of ours waits on it
};

struct LinkTable {
    std::map<WindowHandle, Link> links;
    std::map<QByteArray, WindowHandle> byPath;
    WindowHandle nextHandle = 1;
    std::uint32_t nextSequence = 1;
    std::chrono::milliseconds timeout = kDefaultSendTimeout;

    ~LinkTable() {
        for (auto& [handle, link] : links)
            detail::closeFd(link.fd);
    }
};

LinkTable& table() {
    static LinkTable t;
    return t;
}

void dropLink(WindowHandle handle) {
    auto& t = table();
    const auto it = t.links.find(handle);
    if (it == t.links.end())
        return;
    detail::closeFd(it->second.fd);
    if (const auto byPath = t.byPath.find(it->second.path);
        byPath != t.byPath.end() && byPath->second == handle)
        t.byPath.erase(byPath);
    t.links.erase(it);
}

// A link that failed: dropped at once unless a send of ours (further out on the call stack) still
// waits on it; that send drops it when it returns.
void retireLink(WindowHandle handle) {
    auto& t = table();
    const auto it = t.links.find(handle);
    if (it == t.links.end())
        return;
    if (it->second.pending.empty()) {
        dropLink(handle);
        return;
    }
    it->second.broken = true;
    if (const auto byPath = t.byPath.find(it->second.path);
        byPath != t.byPath.end() && byPath->second == handle)
        t.byPath.erase(byPath);
}

Link* findLink(WindowHandle handle) {
    auto& t = table();
    const auto it = t.links.find(handle);
    return it == t.links.end() ? nullptr : &it->second;
}

std::uint32_t nextSequence() {
    auto& t = table();
    const std::uint32_t seq = t.nextSequence++;
    if (t.nextSequence == 0)
        t.nextSequence = 1;
    return seq;
}

// Reads every answer queued on the link (answers queued before a hang-up included). A link that
// closed or carried something that is no answer is marked broken.
void drainLink(Link& link) {
    while (!link.broken) {
        MessageFrame frame;
        switch (detail::readFrame(link.fd, &frame)) {
        case detail::ReadResult::Empty:
            return;
        case detail::ReadResult::Closed:
        case detail::ReadResult::Malformed:
            link.broken = true;
            return;
        case detail::ReadResult::Frame:
            break;
        }
        if (frame.kind != FrameKind::Reply) {
            link.broken = true;
            return;
        }
        // An answer nobody waits for any more (its send timed out) is dropped.
        if (link.pending.count(frame.sequence))
            link.arrived[frame.sequence] = frame.wParam;
    }
}

bool waitForReply(WindowHandle handle, std::uint32_t sequence, std::chrono::steady_clock::time_point deadline,
                  std::int64_t* result) {
    std::vector<pollfd> fds;
    for (;;) {
        Link* link = findLink(handle);
        if (!link)
            return false;
        if (const auto got = link->arrived.find(sequence); got != link->arrived.end()) {
            if (result)
                *result = got->second;
            return true;
        }
        if (link->broken)
            return false;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;

        const std::vector<detail::EndpointTarget> targets = detail::endpointTargets();
        fds.clear();
        fds.push_back({link->fd, POLLIN, 0});
        for (const auto& target : targets)
            fds.push_back({target.fd, POLLIN, 0});
        const int rc = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (rc == 0)
            continue; // the deadline check above ends the wait
        if (fds[0].revents != 0) {
            drainLink(*link);
            continue;
        }
        // Serve one incoming step, then look again: a handler may have changed every socket.
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents != 0) {
                detail::serveEndpointTarget(targets[i - 1]);
                break;
            }
        }
    }
}

} // namespace

WindowHandle findWindow(const QString& className) {
    const QByteArray path = detail::runtimePath(className, ".sock", nullptr);
    if (path.isEmpty())
        return 0;
    auto& t = table();
    if (const auto it = t.byPath.find(path); it != t.byPath.end()) {
        const WindowHandle handle = it->second;
        const Link& link = t.links.at(handle);
        if (!link.broken && detail::connectionAlive(link.fd))
            return handle;
        retireLink(handle);
    }
    const int fd = detail::connectToWindow(path);
    if (fd < 0)
        return 0;
    const WindowHandle handle = t.nextHandle++;
    Link link;
    link.fd = fd;
    link.path = path;
    t.links.emplace(handle, std::move(link));
    t.byPath.emplace(path, handle);
    return handle;
}

namespace {
bool postFrame(WindowHandle window, std::uint32_t message, std::int64_t wParam, std::int64_t lParam) {
    Link* link = findLink(window);
    if (!link || link->broken)
        return false;
    const MessageFrame frame{message, FrameKind::Post, 0, wParam, lParam};
    // The sender never waits: a receiver whose queue is full misses this message.
    if (detail::writeFrame(link->fd, frame, std::chrono::milliseconds(0)))
        return true;
    if (!detail::connectionAlive(link->fd))
        retireLink(window);
    return false;
}
} // namespace

bool postMessage(WindowHandle window, std::uint32_t message, std::int64_t wParam, std::int64_t lParam) {
    if (message == kActivateRequest)
        return false;
    return postFrame(window, message, wParam, lParam);
}

bool activateWindow(WindowHandle window) {
    return postFrame(window, kActivateRequest, 0, 0);
}

bool sendMessage(WindowHandle window, std::uint32_t message, std::int64_t wParam, std::int64_t lParam,
                 std::int64_t* result) {
    if (message == kActivateRequest)
        return false;
    Link* link = findLink(window);
    if (!link || link->broken)
        return false;
    const auto timeout = table().timeout;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::uint32_t sequence = nextSequence();
    const MessageFrame frame{message, FrameKind::Send, sequence, wParam, lParam};
    if (!detail::writeFrame(link->fd, frame, timeout)) {
        retireLink(window);
        return false;
    }
    link->pending.insert(sequence);
    const bool ok = waitForReply(window, sequence, deadline, result);
    if (Link* after = findLink(window)) {
        after->pending.erase(sequence);
        after->arrived.erase(sequence);
        if (after->broken)
            retireLink(window);
    }
    return ok;
}

void setSendTimeout(std::chrono::milliseconds timeout) {
    table().timeout = timeout.count() > 0 ? timeout : kDefaultSendTimeout;
}

std::chrono::milliseconds sendTimeout() {
    return table().timeout;
}

} // namespace kv::ipc
