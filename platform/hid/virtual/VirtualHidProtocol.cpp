/*
 * Defines the wire format and socket plumbing of the virtual HID protocol. Each frame is one
 * SOCK_SEQPACKET record: a little-endian header of magic, type, a zero byte, payload length,
 * sequence and status, followed by the payload. decodeFrame checks every field and the payload
 * shape for each type before anything uses them. receiveFrame never blocks, sendFrame waits only
 * in a bounded poll, and both map a closed peer to DeviceNotConnected. connectDevice accepts a
 * connection only from a peer with the same effective uid, while deviceDir, socketPathFor and
 * isValidDeviceName decide where device sockets live.
 */
#include "platform/hid/virtual/VirtualHidProtocol.h"

#include "platform/UserPaths.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv::hid::vhid {

namespace {

// Written low byte first: 0x1234 goes out as 0x34, 0x12.
void putU16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x & 0xFF));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}

// Written low byte first: 0x01020304 goes out as 04 03 02 01.
void putU32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<std::uint8_t>((x >> (8 * i)) & 0xFF));
}

std::uint16_t getU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t getU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Only the listed enum values pass, so an unknown byte from the wire is refused before it is used
// as a FrameType.
bool isKnownType(std::uint8_t t) {
    switch (static_cast<FrameType>(t)) {
    case FrameType::InfoRequest:
    case FrameType::OpenRequest:
    case FrameType::SetFeature:
    case FrameType::GetFeature:
    case FrameType::Output:
    case FrameType::Input:
    case FrameType::InfoReply:
    case FrameType::OpenReply:
    case FrameType::SetFeatureReply:
    case FrameType::GetFeatureReply:
    case FrameType::OutputReply:
        return true;
    }
    return false;
}

// The payload shape of each frame type, checked on receipt so that later code can rely on it.
bool payloadFits(const Frame& f) {
    const std::size_t n = f.payload.size();
    // A failed reply must carry no payload, whatever its type.
    if (isReplyType(f.type) && f.status != status::Success && n != 0)
        return false;
    switch (f.type) {
    case FrameType::InfoRequest:
        return n == 0 && f.status == status::Success;
    case FrameType::OpenRequest:
        return n == 1 && f.status == status::Success;
    case FrameType::SetFeature:
    case FrameType::Output:
    case FrameType::Input:
        return n >= 1 && f.status == status::Success;
    case FrameType::GetFeature:
        // The payload is the report id, a zero byte, and a little-endian wanted length within
        // 1..kMaxPayload.
        return n == 4 && f.status == status::Success && f.payload[1] == 0 && getU16(&f.payload[2]) >= 1 &&
               getU16(&f.payload[2]) <= kMaxPayload;
    case FrameType::InfoReply:
        // A successful INFO reply needs at least the fixed fields; decodeInfo checks the rest.
        return f.status != status::Success || n >= kInfoFixedBytes;
    case FrameType::OpenReply:
    case FrameType::SetFeatureReply:
    case FrameType::OutputReply:
        return n == 0;
    case FrameType::GetFeatureReply:
        return f.status != status::Success || n >= 1;
    }
    return false;
}

// The status of a failed socket call. On a socket EPIPE means the peer closed its end, not a request
// the device refused.
Status socketStatus(int err) {
    return err == EPIPE ? status::DeviceNotConnected : statusFromErrno(err);
}

} // namespace

// Reply types are those with bit 0x80 set; replyTypeOf sets that bit on a request type.
bool isReplyType(FrameType t) {
    return (static_cast<std::uint8_t>(t) & 0x80) != 0;
}

FrameType replyTypeOf(FrameType request) {
    return static_cast<FrameType>(static_cast<std::uint8_t>(request) | 0x80);
}

// Fails only on an oversize payload. out is cleared first, so a reused buffer holds just this
// frame.
bool encodeFrame(const Frame& frame, std::vector<std::uint8_t>* out) {
    if (frame.payload.size() > kMaxPayload)
        return false;
    out->clear();
    out->reserve(kHeaderSize + frame.payload.size());
    putU32(*out, kMagic);
    out->push_back(static_cast<std::uint8_t>(frame.type));
    // This is the reserved byte; decodeFrame refuses any frame where it is not zero.
    out->push_back(0);
    putU16(*out, static_cast<std::uint16_t>(frame.payload.size()));
    putU32(*out, frame.sequence);
    putU32(*out, frame.status);
    out->insert(out->end(), frame.payload.begin(), frame.payload.end());
    return true;
}

Status decodeFrame(const std::uint8_t* data, std::size_t size, Frame* out) {
    // Every malformed input (size, magic, type, reserved byte, length or payload shape) gives
    // CrcError and leaves out untouched.
    if (data == nullptr || size < kHeaderSize || size > kMaxFrame)
        return status::CrcError;
    if (getU32(data) != kMagic || !isKnownType(data[4]) || data[5] != 0)
        return status::CrcError;
    const std::size_t len = getU16(data + 6);
    // The declared length must match the bytes after the header exactly, so trailing or missing
    // bytes are refused.
    if (len > kMaxPayload || len != size - kHeaderSize)
        return status::CrcError;
    Frame f;
    f.type = static_cast<FrameType>(data[4]);
    f.sequence = getU32(data + 8);
    f.status = getU32(data + 12);
    f.payload.assign(data + kHeaderSize, data + kHeaderSize + len);
    if (!payloadFits(f))
        return status::CrcError;
    *out = std::move(f);
    return status::Success;
}

// The layout is six little-endian 16-bit fields (vendor, product, version, interface, name length,
// descriptor length), then the name bytes, then the descriptor.
std::vector<std::uint8_t> encodeInfo(const DeviceInfo& info) {
    std::vector<std::uint8_t> v;
    // Names longer than kMaxNameBytes are cut, so the name limit in decodeInfo holds.
    const std::size_t nameLen = std::min(info.name.size(), kMaxNameBytes);
    putU16(v, info.vendorId);
    putU16(v, info.productId);
    putU16(v, info.version);
    // The sign survives the round trip: interface -1 goes out as 0xFFFF and decodeInfo reads it
    // back as -1.
    putU16(v, static_cast<std::uint16_t>(static_cast<std::int16_t>(info.interfaceNumber)));
    putU16(v, static_cast<std::uint16_t>(nameLen));
    putU16(v, static_cast<std::uint16_t>(info.descriptor.size()));
    v.insert(v.end(), info.name.begin(), info.name.begin() + static_cast<std::ptrdiff_t>(nameLen));
    v.insert(v.end(), info.descriptor.begin(), info.descriptor.end());
    return v;
}

Status decodeInfo(const std::vector<std::uint8_t>& payload, DeviceInfo* out) {
    if (payload.size() < kInfoFixedBytes || payload.size() > kMaxPayload)
        return status::CrcError;
    const std::uint8_t* p = payload.data();
    const std::size_t nameLen = getU16(p + 8);
    const std::size_t descLen = getU16(p + 10);
    // The two lengths must add up to the payload exactly, and an empty descriptor is refused.
    if (nameLen > kMaxNameBytes || descLen == 0 || kInfoFixedBytes + nameLen + descLen != payload.size())
        return status::CrcError;
    const auto iface = static_cast<std::int16_t>(getU16(p + 6));
    // -1 stands for no interface; any other value must be within 0..255.
    if (iface < -1 || iface > 255)
        return status::CrcError;
    DeviceInfo info;
    info.vendorId = getU16(p);
    info.productId = getU16(p + 2);
    info.version = getU16(p + 4);
    info.interfaceNumber = iface;
    info.name.assign(reinterpret_cast<const char*>(p + kInfoFixedBytes), nameLen);
    info.descriptor.assign(p + kInfoFixedBytes + nameLen, p + payload.size());
    *out = std::move(info);
    return status::Success;
}

// Reads one whole record into a kMaxFrame buffer, the largest frame decodeFrame accepts.
Status receiveFrame(int fd, Frame* out) {
    std::uint8_t buf[kMaxFrame];
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n;
    do {
        // MSG_DONTWAIT keeps the read non-blocking whatever the socket's flags; EINTR retries it.
        n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return socketStatus(errno); // nothing waiting: IoPending
    if (n == 0) {
        // Either the peer closed the connection or it sent an empty record (malformed).
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        // A zero-timeout poll tells the two cases apart: POLLHUP or POLLRDHUP means the peer is
        // gone, and otherwise the empty record is malformed.
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP)) != 0)
            return status::DeviceNotConnected;
        return status::CrcError;
    }
    // A record larger than buf, or any ancillary data (no control buffer is given), sets these
    // flags; the frame is then refused rather than decoded in part.
    if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0)
        return status::CrcError;
    return decodeFrame(buf, static_cast<std::size_t>(n), out);
}

// Retries on a full buffer until timeoutMs runs out; with timeoutMs <= 0 there is one try,
// reported as NotReady rather than Timeout.
Status sendFrame(int fd, const Frame& frame, int timeoutMs) {
    std::vector<std::uint8_t> bytes;
    if (!encodeFrame(frame, &bytes))
        return status::InvalidParameter;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(bytes.size()))
            return status::Success;
        if (n >= 0)
            return status::GenFailure; // a record goes whole or not at all
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return socketStatus(errno);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0)
            return timeoutMs <= 0 ? status::NotReady : status::Timeout;
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno != EINTR)
            return statusFromErrno(errno);
        // A hang-up or error while waiting to write means the peer is gone; otherwise the loop
        // sends again.
        if (r > 0 && (p.revents & (POLLHUP | POLLERR)) != 0)
            return status::DeviceNotConnected;
    }
}

// SO_PEERCRED gives the peer's credentials from when it connected; only this process's effective
// uid is accepted.
Status checkPeerUid(int fd, std::string* error) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
        if (error)
            *error = "cannot read the peer's credentials";
        return status::AccessDenied;
    }
    if (cred.uid != ::geteuid()) {
        if (error)
            *error = "peer runs as uid " + std::to_string(cred.uid) + ", not as uid " +
                     std::to_string(::geteuid()) + "; refused";
        return status::AccessDenied;
    }
    return status::Success;
}

int connectDevice(const std::string& path, Status* st, std::string* error) {
    auto fail = [&](Status s, const std::string& why) {
        if (st)
            *st = s;
        if (error)
            *error = path + ": " + why;
        return -1;
    };
    // Bounds the copy into the zeroed sun_path by kMaxSocketPath.
    if (path.empty() || path.size() > kMaxSocketPath)
        return fail(status::InvalidParameter, "not a usable socket path");
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(statusFromErrno(errno), std::strerror(errno));
    // A listener whose backlog is full would block connect(): bound it.
    timeval tv{kDefaultReplyTimeoutMs / 1000, (kDefaultReplyTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // The send timeout above splits milliseconds into seconds and microseconds (1500 ms gives {1,
    // 500000}), and it makes a blocked connect fail with EAGAIN.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int e = errno;
        ::close(fd);
        // Common connect failures get their own status: no socket file, a socket nobody listens
        // on, or a listener that stays busy past the timeout.
        if (e == ENOENT)
            return fail(status::FileNotFound, "no such device");
        if (e == ECONNREFUSED)
            return fail(status::DeviceNotConnected, "nobody serves this device");
        if (e == EAGAIN || e == ETIMEDOUT)
            return fail(status::Timeout, "the device does not accept connections");
        return fail(statusFromErrno(e), std::strerror(e));
    }
    std::string why;
    // The uid check runs before any frame is sent, so nothing reaches a peer run by another user.
    if (const Status s = checkPeerUid(fd, &why); s != status::Success) {
        ::close(fd);
        return fail(s, why);
    }
    // The socket turns non-blocking only after connect, so connect itself can still wait up to the
    // send timeout.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (st)
        *st = status::Success;
    return fd;
}

std::string deviceDir(std::string* error) {
    // KV_VHID_DIR, when set and non-empty, replaces the default <runtime dir>/vhid.
    QString dir = QString::fromLocal8Bit(qgetenv("KV_VHID_DIR"));
    QString why;
    if (dir.isEmpty()) {
        const QString runtime = kv::paths::runtimeDir(&why);
        if (runtime.isEmpty()) {
            if (error)
                *error = why.toStdString();
            return {};
        }
        dir = runtime + QStringLiteral("/vhid");
    }
    // Both the override and the default go through ensurePrivateDir; an empty result with *error
    // set means no usable directory.
    if (!kv::paths::ensurePrivateDir(dir, &why)) {
        if (error)
            *error = why.toStdString();
        return {};
    }
    // encodeName gives the path in the file system's local 8-bit encoding for the socket calls.
    return QFile::encodeName(dir).toStdString();
}

std::string socketPathFor(const std::string& dir, const std::string& name) {
    // For example, dir "/d" and name "pad" give "/d/pad.sock".
    return dir + "/" + name + ".sock";
}

bool isValidDeviceName(const std::string& name) {
    // Names are 1..64 letters, digits, '.', '_' or '-' and may not start with '.'. So no name
    // contains '/', is "." or "..", or makes socketPathFor leave dir.
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace kv::hid::vhid
