#include "platform/ipc/MessageSocket.h"

#include "platform/UserPaths.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv::ipc::detail {

bool isPlainName(const QString& name) {
    if (name.isEmpty() || name.size() > 64 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                        u == u'_' || u == u'.' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

QByteArray runtimePath(const QString& name, const char* suffix, QString* error) {
    if (!isPlainName(name)) {
        if (error)
            *error = QStringLiteral("not a usable name: \"%1\"").arg(name);
        return {};
    }
    const QString dir = paths::runtimeDir(error);
    if (dir.isEmpty())
        return {};
    const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + name + QLatin1String(suffix));
    if (static_cast<std::size_t>(path.size()) >= sizeof(sockaddr_un::sun_path)) {
        if (error)
            *error = QStringLiteral("path too long for a socket: %1").arg(QFile::decodeName(path));
        return {};
    }
    return path;
}

bool peerIsOurUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == ::getuid();
}

int connectToWindow(const QByteArray& path) {
    if (path.isEmpty())
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    // A local socket connects at once or not at all (EAGAIN: its backlog is full, as with a hung peer
    // that has stopped accepting; nobody reachable then).
    if (rc != 0 || !peerIsOurUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

ReadResult readFrame(int fd, MessageFrame* frame) {
    // One byte more than a frame, so that a longer packet shows up as too long instead of truncated
    // into something that looks valid.
    std::uint8_t buf[kFrameSize + 1];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return ReadResult::Empty;
            return ReadResult::Closed;
        }
        // A zero-length read is the end of the connection (or an empty packet, which is no frame
        // either: the connection goes in both cases).
        if (n == 0)
            return ReadResult::Closed;
        const auto decoded = decodeFrame(buf, static_cast<std::size_t>(n));
        if (!decoded)
            return ReadResult::Malformed;
        *frame = *decoded;
        return ReadResult::Frame;
    }
}

bool writeFrame(int fd, const MessageFrame& frame, std::chrono::milliseconds wait) {
    const FrameBytes bytes = encodeFrame(frame);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(bytes.size()))
            return true;
        if (n >= 0)
            return false; // a packet socket never sends part of a packet
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno != EINTR)
            return false;
        if (rc > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return false;
    }
}

bool connectionAlive(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) == 0;
}

void closeFd(int fd) {
    if (fd >= 0)
        ::close(fd);
}

} // namespace kv::ipc::detail
