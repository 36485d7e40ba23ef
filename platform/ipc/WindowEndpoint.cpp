/*
 * Serves one window class over <runtime>/<class>.sock. listen binds a SOCK_SEQPACKET socket, the
 * listening notifier accepts connections from our own user, and each connection's notifier reads
 * frames from it. Post frames are queued and delivered later from the event loop, while Send
 * frames run the handler at once and are answered with a Reply carrying the same sequence. The
 * activate request is accepted only as a Post and becomes activateRequested. Listening endpoints
 * are recorded in a process-wide list, so endpointTargets and serveEndpointTarget can serve them
 * outside the notifiers.
 */
#include "platform/ipc/WindowEndpoint.h"

#include "platform/ipc/MessageSocket.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv::ipc {

namespace {
// The listening endpoints of this process, in the order they started listening.
std::vector<WindowEndpoint*>& liveEndpoints() {
    // Holds raw pointers; close, which the destructor calls, removes the endpoint, so a destroyed
    // endpoint leaves no entry behind.
    static std::vector<WindowEndpoint*> list;
    return list;
}

// serveEndpointTarget calls this before dereferencing a pointer taken from an earlier snapshot.
bool isLive(const WindowEndpoint* endpoint) {
    const auto& list = liveEndpoints();
    return std::find(list.begin(), list.end(), endpoint) != list.end();
}

// How long the answer to a send may wait for room in the socket: the sender is polling for it.
constexpr std::chrono::milliseconds kReplyWriteWait{1000};
// Upper bound on frames read from one connection per notifier wake-up.
constexpr int kFramesPerWakeUp = 64;
} // namespace

WindowEndpoint::WindowEndpoint(const QString& className, std::set<std::uint32_t> acceptedMessages,
                               QObject* parent)
    : QObject(parent), m_className(className), m_accepted(std::move(acceptedMessages)) {
    // The activate request is the endpoint's own; it never reaches the handler.
    m_accepted.erase(kActivateRequest);
}

WindowEndpoint::~WindowEndpoint() {
    close();
}

void WindowEndpoint::setHandler(MessageHandler handler) {
    m_handler = std::move(handler);
}

bool WindowEndpoint::listen(QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Calling listen while already listening succeeds without doing anything.
    if (isListening())
        return true;
    QString pathError;
    const QByteArray path = detail::runtimePath(m_className, ".sock", &pathError);
    if (path.isEmpty())
        return fail(pathError);

    struct stat st {};
    // Only an existing socket file is considered. connectToWindow succeeds only against a listener
    // of our user, so success here means another window of this class is already live.
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(QStringLiteral("%1 exists and is no socket; refusing to replace it")
                            .arg(QFile::decodeName(path)));
        const int probe = detail::connectToWindow(path);
        if (probe >= 0) {
            detail::closeFd(probe);
            return fail(QStringLiteral("another window of class %1 is listening").arg(m_className));
        }
        // Left behind by a process that ended without cleaning up.
        ::unlink(path.constData());
    }

    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    // On any failed step the fd is closed and the errno of that step is reported. The final lstat
    // records the device and inode of the file just bound, so close can later tell this file from
    // a newer one.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::lstat(path.constData(), &st) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return fail(QStringLiteral("%1: %2").arg(QFile::decodeName(path), why));
    }
    m_listenFd = fd;
    m_socketPath = path;
    m_socketDev = st.st_dev;
    m_socketIno = st.st_ino;
    m_listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, [this] { acceptPending(); });
    // The endpoint is registered only after every step has succeeded.
    liveEndpoints().push_back(this);
    return true;
}

void WindowEndpoint::close() {
    auto& list = liveEndpoints();
    // Removed from the list first, so a target snapshot taken earlier is ignored from now on.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // dropConnection erases the entry each time, so this loop ends.
    while (!m_connections.empty())
        dropConnection(m_connections.begin()->first);
    if (m_listenNotifier) {
        m_listenNotifier->setEnabled(false);
        m_listenNotifier->deleteLater();
        m_listenNotifier = nullptr;
    }
    if (m_listenFd >= 0) {
        // Remove the socket file only while it is still ours (not one a later listener made).
        struct stat st {};
        if (::lstat(m_socketPath.constData(), &st) == 0 && st.st_dev == m_socketDev &&
            st.st_ino == m_socketIno)
            ::unlink(m_socketPath.constData());
        detail::closeFd(m_listenFd);
        m_listenFd = -1;
    }
    // Posts still queued are discarded and never reach the handler.
    m_posted.clear();
}

void WindowEndpoint::acceptPending() {
    // Bounded, so that a flood of connections cannot hold the event loop.
    for (int i = 0; i < kMaxConnections && acceptOne(); ++i) {
    }
}

bool WindowEndpoint::acceptOne() {
    if (m_listenFd < 0)
        return false;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // EINTR and ECONNABORTED return true so the loop tries the next pending connection; EAGAIN and
    // other errors end the batch.
    if (fd < 0)
        return errno == EINTR || errno == ECONNABORTED;
    // Peers of another user and connections beyond kMaxConnections are closed at once, but true is
    // returned so later pending ones are still drained.
    if (!detail::peerIsOurUser(fd) || static_cast<int>(m_connections.size()) >= kMaxConnections) {
        detail::closeFd(fd);
        return true;
    }
    // serveEndpointTarget treats connection 0 as the listening socket, so ids handed out here must
    // stay non-zero.
    const std::uint64_t id = m_nextConnectionId++;
    Connection conn;
    conn.fd = fd;
    conn.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // The lambda captures the id rather than an iterator, since m_connections changes as
    // connections come and go.
    connect(conn.notifier, &QSocketNotifier::activated, this, [this, id] { serveConnection(id); });
    m_connections.emplace(id, conn);
    return true;
}

void WindowEndpoint::serveConnection(std::uint64_t id) {
    // Bounded: a busy peer cannot hold the event loop; the notifier fires again for the rest.
    QPointer<WindowEndpoint> self(this);
    // self is checked because a handler may delete the endpoint. serveOneFrame returns false when
    // nothing is queued or the connection was dropped.
    for (int i = 0; i < kFramesPerWakeUp && self && serveOneFrame(id); ++i) {
    }
}

bool WindowEndpoint::acceptable(const MessageFrame& frame) const {
    // A Send of the activate request is refused here; the constructor also removed it from
    // m_accepted, so no handler sees it.
    if (frame.message == kActivateRequest)
        return frame.kind == FrameKind::Post;
    if (frame.kind != FrameKind::Post && frame.kind != FrameKind::Send)
        return false; // replies belong on the sender's own connection, never here
    return m_accepted.count(frame.message) != 0;
}

bool WindowEndpoint::serveOneFrame(std::uint64_t id) {
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return false;
    const int fd = it->second.fd;
    MessageFrame frame;
    switch (detail::readFrame(fd, &frame)) {
    case detail::ReadResult::Empty:
        return false;
    case detail::ReadResult::Closed:
    case detail::ReadResult::Malformed:
        dropConnection(id);
        return false;
    case detail::ReadResult::Frame:
        break;
    }
    // One unacceptable frame drops the whole connection, not only that frame.
    if (!acceptable(frame)) {
        dropConnection(id);
        return false;
    }
    WindowMessage message{frame.message, frame.wParam, frame.lParam, frame.kind == FrameKind::Send};
    if (!message.sent) {
        enqueuePost(message);
        // Posts return true, so the batch goes on reading from this connection.
        return true;
    }
    // Without a handler, a Send is still answered, with result 0.
    std::int64_t result = 0;
    QPointer<WindowEndpoint> self(this);
    if (m_handler) {
        const MessageHandler handler = m_handler; // the handler may replace itself
        result = handler(message);
    }
    // A null self means the handler destroyed the endpoint, so no member may be touched after
    // this.
    if (!self)
        return false;
    // The handler may have closed the endpoint or this connection meanwhile.
    it = m_connections.find(id);
    if (it == m_connections.end())
        return false;
    // The reply echoes the message number and sequence, puts the result in wParam and 0 in lParam.
    const MessageFrame reply{frame.message, FrameKind::Reply, frame.sequence, result, 0};
    // A reply that cannot be written within kReplyWriteWait ends the connection.
    if (!detail::writeFrame(it->second.fd, reply, kReplyWriteWait)) {
        dropConnection(id);
        return false;
    }
    return true;
}

void WindowEndpoint::dropConnection(std::uint64_t id) {
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    // Copied before erasing, because erase invalidates the iterator.
    Connection conn = it->second;
    m_connections.erase(it);
    if (conn.notifier) {
        // We may be inside this notifier's own signal: it goes later, but stops now.
        conn.notifier->setEnabled(false);
        conn.notifier->deleteLater();
    }
    detail::closeFd(conn.fd);
}

void WindowEndpoint::enqueuePost(const WindowMessage& message) {
    m_posted.push_back(message);
    // Only one deliverPosted is queued at a time; later posts join the same drain.
    if (m_drainScheduled)
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { deliverPosted(); }, Qt::QueuedConnection);
}

void WindowEndpoint::deliverPosted() {
    // Reset before draining, so a post arriving while handlers run schedules another drain instead
    // of waiting for a later one.
    m_drainScheduled = false;
    QPointer<WindowEndpoint> self(this);
    // Messages go out in arrival order. self is checked because a handler, or a slot of
    // activateRequested, may destroy the endpoint.
    while (self && !m_posted.empty()) {
        const WindowMessage message = m_posted.front();
        m_posted.pop_front();
        if (message.message == kActivateRequest) {
            emit activateRequested();
        } else if (m_handler) {
            const MessageHandler handler = m_handler;
            handler(message);
        }
    }
}

namespace detail {

// Snapshot of every listening socket (connection 0) and every connection fd. Entries can go stale,
// so serveEndpointTarget checks liveness, and serveOneFrame looks the id up again.
std::vector<EndpointTarget> endpointTargets() {
    std::vector<EndpointTarget> targets;
    for (WindowEndpoint* endpoint : liveEndpoints()) {
        if (endpoint->m_listenFd >= 0)
            targets.push_back({endpoint, 0, endpoint->m_listenFd});
        for (const auto& [id, conn] : endpoint->m_connections)
            targets.push_back({endpoint, id, conn.fd});
    }
    return targets;
}

void serveEndpointTarget(const EndpointTarget& target) {
    // Skips endpoints closed or destroyed since the snapshot was taken.
    if (!isLive(target.endpoint))
        return;
    if (target.connection == 0) {
        target.endpoint->acceptOne();
        return;
    }
    // An id that has since been dropped is a no-op, because serveOneFrame finds no entry for it.
    target.endpoint->serveOneFrame(target.connection);
}

} // namespace detail

} // namespace kv::ipc
