/*
 * Serves one firmware model to virtual HID clients over Unix sequenced-packet sockets, either
 * accepted from a socket file or handed in through adopt. The constructor parses the model's
 * report descriptor once, maps every report ID to the 1-based collection that declares it, and
 * starts a single server thread. Public calls take m_mutex, change state and call wake(), so the
 * thread's poll returns and rebuilds its descriptor set. Descriptors to drop are queued in
 * m_toClose, or shut down and marked closing, and the thread closes them on its next pass.
 * Requests on a connection are answered in handleReadable, which echoes each request's sequence
 * number.
 */
#include "sim/DeviceServer.h"

#include "platform/hid/ReportDescriptor.h"
#include "platform/hid/virtual/VirtualHidProtocol.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv::sim {

namespace st = kv::hid::status;
using kv::hid::vhid::Frame;
using kv::hid::vhid::FrameType;

namespace {

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
std::uint16_t getU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Adopted sockets may arrive blocking; accepted ones are already made non-blocking by accept4, so
// this gives both kinds the same behaviour on the server thread.
void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

DeviceServer::DeviceServer(const DeviceIdentity& identity, FirmwareModel::Layout layout)
    : m_identity(identity), m_model(layout) {
    const Bytes& descriptor = m_model.reportDescriptor();
    const hid::ParsedDescriptor parsed = hid::parseReportDescriptor(descriptor.data(), descriptor.size());
    if (parsed.status != st::Success || parsed.collections.empty())
        throw std::logic_error("the emulated device's report descriptor is refused: " + parsed.error);
    // Collections are numbered from 1 because 0 in Connection::collection means no collection
    // opened yet; when two collections declare the same report ID, the later one owns it.
    m_collectionCount = static_cast<int>(parsed.collections.size());
    for (int i = 0; i < m_collectionCount; ++i) {
        for (const hid::ReportLengths& r : parsed.collections[static_cast<std::size_t>(i)].reports) {
            if (r.featureBits > 0)
                m_featureOwner[r.reportId] = i + 1;
            if (r.inputBits > 0)
                m_inputOwner[r.reportId] = i + 1;
            if (r.outputBits > 0)
                m_outputOwner[r.reportId] = i + 1;
        }
    }
    // The info reply is encoded once here and sent unchanged for every InfoRequest.
    hid::vhid::DeviceInfo info;
    info.vendorId = identity.vendorId;
    info.productId = identity.productId;
    info.version = identity.version;
    info.interfaceNumber = identity.interfaceNumber;
    info.name = identity.name;
    info.descriptor = descriptor;
    m_infoPayload = hid::vhid::encodeInfo(info);

    // Non-blocking, so wake() never stalls a caller; the thread is started only after every member
    // it reads has been set.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    m_thread = std::thread([this] { run(); });
}

// Once the thread has been joined, nothing else will close the queued or open descriptors, so the
// destructor closes the listener, every connection and m_toClose itself.
DeviceServer::~DeviceServer() {
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    dropListener();
    for (Connection& c : m_connections)
        m_toClose.push_back(c.fd);
    m_connections.clear();
    for (const int fd : m_toClose)
        ::close(fd);
    m_toClose.clear();
    ::close(m_wakeFd);
}

void DeviceServer::setLogger(std::function<void(const std::string&)> logger) {
    std::lock_guard lock(m_mutex);
    m_logger = std::move(logger);
}

// Every caller holds m_mutex, so the logger runs under the server's lock.
void DeviceServer::log(const std::string& message) {
    if (m_logger)
        m_logger(message);
}

// Writes add to the eventfd counter, and one read in run() clears it, so several wakes before the
// thread runs cost a single pass.
void DeviceServer::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_wakeFd, &one, sizeof one);
}

// Any earlier listener is dropped first; while unplugged only the path is kept and plug() binds it
// later, so true is returned without a socket.
bool DeviceServer::listen(const std::string& path, std::string* error) {
    std::lock_guard lock(m_mutex);
    dropListener();
    m_socketPath = path;
    if (!m_plugged)
        return true;
    return bindListener(error);
}

std::string DeviceServer::socketPath() const {
    std::lock_guard lock(m_mutex);
    return m_socketPath;
}

bool DeviceServer::bindListener(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = m_socketPath + ": " + why;
        return false;
    };
    if (m_socketPath.empty() || m_socketPath.size() > hid::vhid::kMaxSocketPath)
        return fail("not a usable socket path (at most 107 bytes)");
    // Something is there already: a device that is still served, or a stale socket file.
    struct stat existing {};
    if (::lstat(m_socketPath.c_str(), &existing) == 0) {
        hid::Status probe = st::Success;
        const int other = hid::vhid::connectDevice(m_socketPath, &probe);
        // A successful connect, or one refused with AccessDenied, means a live server owns the
        // path; only an unreachable socket file is treated as stale and removed.
        if (other >= 0 || probe == st::AccessDenied) {
            if (other >= 0)
                ::close(other);
            return fail("another device is served here already");
        }
        if (!S_ISSOCK(existing.st_mode))
            return fail("exists and is not a socket; refusing to replace it");
        ::unlink(m_socketPath.c_str());
    }
    // The socket is made under a name of its own and renamed into place once it listens, so that
    // whoever sees it appear can connect at once (as a device node is usable when it appears).
    static std::atomic<unsigned> serial{0};
    // The folder keeps its trailing '/'; for a path with no '/', rfind gives npos and npos + 1 is
    // 0, so the temporary name lands in the working directory like the path itself.
    const std::string folder = m_socketPath.substr(0, m_socketPath.rfind('/') + 1);
    // The pid and a process-wide counter keep temporary names distinct between servers in one
    // process and across processes.
    const std::string building =
        folder + ".bind-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    if (building.size() > hid::vhid::kMaxSocketPath)
        return fail("not a usable socket path (its folder is too long)");
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(std::strerror(errno));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zeroed and building was checked against kMaxSocketPath, so the byte after the copied
    // name stays zero.
    std::memcpy(addr.sun_path, building.data(), building.size());
    // Only the temporary name is removed on failure; whatever is at m_socketPath is left as it is.
    const auto undo = [&](int e) {
        ::close(fd);
        ::unlink(building.c_str());
        return fail(std::strerror(e));
    };
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return undo(errno);
    ::chmod(building.c_str(), 0600);
    if (::listen(fd, 16) != 0)
        return undo(errno);
    struct stat bound {};
    // rename keeps the inode, so recording it now lets dropListener later tell its own file from
    // one put there by someone else; 0 when lstat fails.
    m_boundInode = ::lstat(building.c_str(), &bound) == 0 ? bound.st_ino : 0;
    if (::rename(building.c_str(), m_socketPath.c_str()) != 0)
        return undo(errno);
    m_listenFd = fd;
    // The thread must rebuild its poll set to include the new listening socket.
    wake();
    return true;
}

// The descriptor is queued rather than closed because the server thread may be polling it; keeping
// it open until the thread's next pass also stops its number being reused meanwhile.
void DeviceServer::dropListener() {
    if (m_listenFd < 0)
        return;
    // Remove the socket file only while it is still the one we made.
    struct stat byPath {};
    if (::lstat(m_socketPath.c_str(), &byPath) == 0 && S_ISSOCK(byPath.st_mode) &&
        byPath.st_ino == m_boundInode)
        ::unlink(m_socketPath.c_str());
    m_toClose.push_back(m_listenFd);
    m_listenFd = -1;
    wake();
}

// The peer check runs before the lock is taken, and a refused descriptor is always closed, so the
// caller never keeps ownership of fd once this returns.
bool DeviceServer::adopt(int fd, std::string* error) {
    std::string why;
    if (hid::vhid::checkPeerUid(fd, &why) != st::Success) {
        ::close(fd);
        if (error)
            *error = why;
        std::lock_guard lock(m_mutex);
        log("refused a connection: " + why);
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (!m_plugged || m_connections.size() >= kMaxConnections) {
        ::close(fd);
        if (error)
            *error = m_plugged ? "too many connections" : "the device is unplugged";
        return false;
    }
    setNonBlocking(fd);
    // A new connection starts with collection 0, so it gets no input reports until it sends an
    // OpenRequest.
    m_connections.push_back({fd, 0, false});
    wake();
    return true;
}

bool DeviceServer::unplug() {
    std::lock_guard lock(m_mutex);
    return unplugLocked();
}

// Also cancels a pending unplugAfter; cut connections stay in m_connections until the thread
// erases them.
bool DeviceServer::unplugLocked() {
    if (!m_plugged)
        return false;
    m_plugged = false;
    m_unplugAfter = 0;
    dropListener();
    for (Connection& c : m_connections)
        cut(c);
    wake();
    return true;
}

bool DeviceServer::plug(std::string* error) {
    std::lock_guard lock(m_mutex);
    if (m_plugged)
        return false;
    // Without a socket path nothing is bound; a failed bind leaves the device unplugged and error
    // set.
    if (!m_socketPath.empty() && !bindListener(error))
        return false;
    m_plugged = true;
    m_unplugAfter = 0;
    wake();
    return true;
}

bool DeviceServer::isPlugged() const {
    std::lock_guard lock(m_mutex);
    return m_plugged;
}

bool DeviceServer::unplugAfter(int calls) {
    std::lock_guard lock(m_mutex);
    if (!m_plugged || calls < 1)
        return false;
    m_unplugAfter = calls;
    return true;
}

int DeviceServer::pendingUnplug() const {
    std::lock_guard lock(m_mutex);
    return m_unplugAfter;
}

// Connections already cut are still in the vector until the thread's next pass, so they are left
// out of the count.
std::size_t DeviceServer::connectionCount() const {
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (const Connection& c : m_connections)
        n += c.closing ? 0 : 1;
    return n;
}

std::size_t DeviceServer::openHandleCount() const {
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (const Connection& c : m_connections)
        n += (!c.closing && c.collection > 0) ? 1 : 0;
    return n;
}

void DeviceServer::withModel(const std::function<void(FirmwareModel&)>& fn) {
    std::lock_guard lock(m_mutex);
    fn(m_model);
}

// shutdown ends the connection for the peer at once, while the descriptor stays open and its
// number stays reserved until run() closes it; a second cut does nothing.
void DeviceServer::cut(Connection& c) {
    if (c.closing)
        return;
    ::shutdown(c.fd, SHUT_RDWR);
    c.closing = true;
    wake();
}

std::size_t DeviceServer::sendInput(const Bytes& report) {
    std::lock_guard lock(m_mutex);
    return sendInputLocked(report);
}

// Byte 0 is the report ID. Example: with ID 7 owned by collection 2, only handles opened on
// collection 2 get the report; an ID no collection declares goes to every opened handle. The count
// includes only sends that succeeded.
std::size_t DeviceServer::sendInputLocked(const Bytes& report) {
    if (report.empty() || report.size() > hid::vhid::kMaxPayload || !m_plugged)
        return 0;
    const auto owner = m_inputOwner.find(report[0]);
    const int collection = owner == m_inputOwner.end() ? 0 : owner->second;
    Frame f;
    f.type = FrameType::Input;
    f.payload = report;
    std::size_t reached = 0;
    for (Connection& c : m_connections) {
        if (c.closing || c.collection == 0 || (collection != 0 && c.collection != collection))
            continue;
        const hid::Status s = hid::vhid::sendFrame(c.fd, f, 0);
        if (s == st::Success)
            ++reached;
        else if (s != st::NotReady) // a full socket loses the report, as a device whose reports nobody reads
            cut(c);
    }
    return reached;
}

bool DeviceServer::pressButton(int index, std::size_t* reached) {
    std::lock_guard lock(m_mutex);
    const std::vector<Bytes> reports = m_model.pressButton(index);
    if (reports.empty())
        return false;
    std::size_t n = 0;
    // Each call overwrites n, so *reached reports the handles reached by the last report of the
    // press.
    for (const Bytes& r : reports)
        n = sendInputLocked(r);
    if (reached)
        *reached = n;
    return true;
}

bool DeviceServer::switchProfile(int profile, std::size_t* reached) {
    std::lock_guard lock(m_mutex);
    const auto report = m_model.switchProfile(profile);
    if (!report)
        return false;
    const std::size_t n = sendInputLocked(*report);
    if (reached)
        *reached = n;
    return true;
}

bool DeviceServer::changeDpiStage(int stage, std::size_t* reached) {
    std::lock_guard lock(m_mutex);
    const auto report = m_model.changeDpiStage(stage);
    if (!report)
        return false;
    const std::size_t n = sendInputLocked(*report);
    if (reached)
        *reached = n;
    return true;
}

void DeviceServer::handleReadable(Connection& c) {
    // At most 16 frames per readiness, so one busy client cannot hold the thread; poll reports the
    // socket readable again for the rest.
    for (int i = 0; i < 16 && !c.closing; ++i) {
        Frame f;
        hid::Status s = hid::vhid::receiveFrame(c.fd, &f);
        if (s == st::IoPending)
            return;
        // Every other failure cuts the connection, but only a CRC error is logged.
        if (s != st::Success) {
            if (s == st::CrcError)
                log("refused a malformed frame; connection closed");
            cut(c);
            return;
        }
        Frame reply;
        reply.sequence = f.sequence;
        switch (f.type) {
        case FrameType::InfoRequest:
            reply.type = FrameType::InfoReply;
            reply.payload = m_infoPayload;
            break;
        case FrameType::OpenRequest: {
            reply.type = FrameType::OpenReply;
            const int index = f.payload[0];
            // A connection opens one collection at most; a second OpenRequest, or an index outside
            // 1..m_collectionCount, is refused and the binding stays as it was.
            if (c.collection != 0 || index < 1 || index > m_collectionCount)
                reply.status = st::InvalidParameter;
            else
                c.collection = index;
            break;
        }
        case FrameType::SetFeature:
        case FrameType::Output: {
            const bool feature = f.type == FrameType::SetFeature;
            reply.type = hid::vhid::replyTypeOf(f.type);
            const auto& owners = feature ? m_featureOwner : m_outputOwner;
            // The report ID must belong to the collection this handle opened; feature and output
            // reports are checked against separate maps.
            const auto owner = owners.find(f.payload[0]);
            if (c.collection == 0)
                reply.status = st::InvalidHandle;
            else if (owner == owners.end() || owner->second != c.collection)
                reply.status = st::InvalidParameter; // not a report of this collection
            else if (feature)
                reply.status = m_model.setFeature(f.payload.data(), f.payload.size());
            else
                reply.status = m_model.writeOutput(f.payload.data(), f.payload.size());
            break;
        }
        case FrameType::GetFeature: {
            reply.type = FrameType::GetFeatureReply;
            const std::uint8_t id = f.payload[0];
            // The requested length is read little-endian from payload bytes 2 and 3.
            const std::size_t len = getU16(&f.payload[2]);
            const auto owner = m_featureOwner.find(id);
            if (c.collection == 0) {
                reply.status = st::InvalidHandle;
            } else if (owner == m_featureOwner.end() || owner->second != c.collection) {
                reply.status = st::InvalidParameter;
            } else {
                Bytes out;
                reply.status = m_model.getFeature(id, len, &out);
                if (reply.status == st::Success)
                    reply.payload = std::move(out);
            }
            break;
        }
        default:
            log("refused a frame a device does not take; connection closed");
            cut(c);
            return;
        }
        // A reply too large for one frame becomes GenFailure, and a failed reply carries no
        // payload.
        if (reply.status == st::Success && reply.payload.size() > hid::vhid::kMaxPayload)
            reply.status = st::GenFailure;
        if (reply.status != st::Success)
            reply.payload.clear();
        s = hid::vhid::sendFrame(c.fd, reply, kReplySendTimeoutMs);
        if (s != st::Success) {
            cut(c);
            return;
        }
        const bool featureCall = f.type == FrameType::SetFeature || f.type == FrameType::GetFeature;
        // Only set and get feature calls count, and only after their reply has gone out: with
        // unplugAfter(2), the second such call is answered and the device disappears before any
        // later call.
        if (featureCall && m_unplugAfter > 0 && --m_unplugAfter == 0) {
            unplugLocked(); // cuts this connection too
            return;
        }
    }
}

// Each pass, under the lock, closes queued descriptors, erases cut connections and builds the poll
// set with the eventfd always at index 0, then the listener and each live connection. Because
// descriptors are closed only here, every number in fds still refers to the same socket while the
// lock is released for poll.
void DeviceServer::run() {
    std::vector<pollfd> fds;
    while (!m_stop) {
        fds.clear();
        {
            std::lock_guard lock(m_mutex);
            for (const int fd : m_toClose)
                ::close(fd);
            m_toClose.clear();
            for (auto it = m_connections.begin(); it != m_connections.end();) {
                if (it->closing) {
                    ::close(it->fd);
                    it = m_connections.erase(it);
                } else {
                    ++it;
                }
            }
            fds.push_back({m_wakeFd, POLLIN, 0});
            if (m_listenFd >= 0)
                fds.push_back({m_listenFd, POLLIN, 0});
            for (const Connection& c : m_connections)
                fds.push_back({c.fd, POLLIN, 0});
        }
        // No timeout: the loop waits only for socket activity or a wake().
        const int r = ::poll(fds.data(), fds.size(), -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            // Any poll error other than an interrupt ends the server thread.
            break;
        }
        if (fds[0].revents != 0) {
            std::uint64_t v = 0;
            [[maybe_unused]] const auto n = ::read(m_wakeFd, &v, sizeof v);
        }
        if (m_stop)
            break;
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == m_listenFd) {
                // Accepts until accept4 fails, which on this non-blocking listener includes having
                // no connection left waiting; the limit counts connections already cut.
                for (;;) {
                    const int cfd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (cfd < 0)
                        break;
                    std::string why;
                    if (hid::vhid::checkPeerUid(cfd, &why) != st::Success) {
                        log("refused a connection: " + why);
                        ::close(cfd);
                        continue;
                    }
                    if (m_connections.size() >= kMaxConnections) {
                        log("refused a connection: too many connections");
                        ::close(cfd);
                        continue;
                    }
                    m_connections.push_back({cfd, 0, false});
                }
                continue;
            }
            // The listener or a connection may have changed since poll, so the descriptor is
            // looked up again and one that was cut is skipped.
            for (Connection& c : m_connections) {
                if (c.fd == fds[i].fd && !c.closing) {
                    handleReadable(c);
                    break;
                }
            }
        }
    }
}

} // namespace kv::sim
