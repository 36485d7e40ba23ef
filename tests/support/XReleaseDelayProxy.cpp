/*
 * Relays a test program's X connections on a display of its own to a real server, holding back
 * whatever follows a key release. The constructor binds the first free abstract display socket
 * from 600 to 699, opens a wake pipe and starts run() on a thread. run() polls the wake pipe, the
 * listening socket and both ends of every connection. It passes client bytes through unchanged and
 * cuts the server stream into whole messages with nextMessage, so it can sleep after forwarding
 * each key release. The destructor writes to the wake pipe, joins the thread and closes the socket
 * and pipe.
 */
#include "support/XReleaseDelayProxy.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

namespace kvtest {

namespace {

// `prefix` followed by the number in decimal. Appended, not `prefix + std::to_string(n)`: g++ 12 warns
// wrongly (-Wrestrict) about that concatenation in optimised builds.
std::string numbered(const char* prefix, int n) {
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

// The address of display n: the abstract twin of /tmp/.X11-unix/Xn.
socklen_t displayAddress(int n, sockaddr_un& address) {
    // Zeroing keeps sun_path[0] at 0, which makes the name abstract; the length counts that zero
    // and the name bytes but no terminator, so the bound name is exactly that text.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string name = numbered("/tmp/.X11-unix/X", n);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

int connectToDisplay(int n) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    const socklen_t length = displayAddress(n, address);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Repeats until partial writes have sent everything; an error or a zero-byte write gives false,
// and the caller then drops the connection.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::uint32_t le32(const std::uint8_t* p) {
    // The top byte is widened before the shift by 24, so it never shifts into the sign bit of an
    // int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The size of the complete server message at the front of `b`, 0 while it is incomplete: first the
// connection setup reply, then errors and events of 32 bytes, replies and generic events of 32 bytes
// plus their length (little-endian, as the client on this machine asks).
std::size_t nextMessage(const std::vector<std::uint8_t>& b, bool setupDone) {
    std::size_t size = 0;
    if (!setupDone) {
        if (b.size() < 8)
            return 0;
        // The setup reply gives its extra length in 4-byte units at bytes 6 and 7, so bytes 6=0x02
        // and 7=0x01 give 8 + 4 * 258 = 1040 bytes.
        size = 8 + 4u * (b[6] | (b[7] << 8));
    } else {
        if (b.size() < 32)
            return 0;
        // Masking the high bit counts an event sent by another client as its plain type; a reply
        // with length 3 at byte 4 gives 32 + 12 = 44 bytes.
        const int type = b[0] & 0x7f;
        size = 32;
        if (type == 1 || type == 35)
            size += 4u * le32(&b[4]);
    }
    return b.size() >= size ? size : 0;
}

constexpr int kKeyRelease = 3;

// One relayed client with its own server connection; fromServer keeps server bytes until they form
// a whole message, and setupDone turns true after the first one.
struct Connection {
    int client = -1;
    int server = -1;
    bool setupDone = false;
    std::vector<std::uint8_t> fromServer;
};

} // namespace

XReleaseDelayProxy::XReleaseDelayProxy(const std::string& serverDisplay,
                                       std::chrono::milliseconds releaseDelay)
    : m_delay(releaseDelay) {
    // Any other form leaves the proxy not running, with no socket and no thread.
    if (serverDisplay.size() < 2 || serverDisplay[0] != ':')
        return;
    m_serverNumber = std::stoi(serverDisplay.substr(1));
    // A bind fails while another socket holds that abstract name, so the first number free on this
    // machine wins.
    for (int n = 600; n < 700 && m_listen < 0; ++n) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        const socklen_t length = displayAddress(n, address);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
            ::listen(fd, 4) == 0) {
            m_listen = fd;
            m_display = numbered(":", n);
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    // On failure running() is false, display() is empty and no thread starts, so the destructor
    // joins nothing.
    if (m_listen < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        m_display.clear();
        return;
    }
    m_thread = std::thread([this] { run(); });
}

XReleaseDelayProxy::~XReleaseDelayProxy() {
    // Only a started thread is joinable; the byte on the wake pipe wakes poll, and run() then
    // leaves its loop.
    if (m_thread.joinable()) {
        const char stop = 1;
        (void)::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

void XReleaseDelayProxy::run() {
    std::vector<Connection> connections;
    const auto drop = [](Connection& c) {
        ::close(c.client);
        ::close(c.server);
        c.client = c.server = -1;
    };
    for (;;) {
        // The array is rebuilt on every pass because connections change; index 0 is the wake pipe,
        // 1 the listener, 2+2i and 3+2i the client and server of connection i.
        std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Connection& c : connections) {
            fds.push_back({c.client, POLLIN, 0});
            fds.push_back({c.server, POLLIN, 0});
        }
        // A failed poll, such as one cut short by a signal, is simply retried.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents != 0)
            break;
        std::uint8_t chunk[65536];
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            if (fds[2 + 2 * i].revents != 0) {
                const ssize_t n = ::read(c.client, chunk, sizeof chunk);
                if (n <= 0 || !writeAll(c.server, chunk, static_cast<std::size_t>(n))) {
                    drop(c);
                    continue;
                }
            }
            if (fds[3 + 2 * i].revents != 0) {
                const ssize_t n = ::read(c.server, chunk, sizeof chunk);
                if (n <= 0) {
                    drop(c);
                    continue;
                }
                c.fromServer.insert(c.fromServer.end(), chunk, chunk + n);
                std::size_t size = 0;
                while ((size = nextMessage(c.fromServer, c.setupDone)) > 0) {
                    // Checked before the erase below shifts the buffer; the first message is the
                    // setup reply, never a release.
                    const bool release = c.setupDone && (c.fromServer[0] & 0x7f) == kKeyRelease;
                    if (!writeAll(c.client, c.fromServer.data(), size)) {
                        drop(c);
                        break;
                    }
                    c.setupDone = true;
                    c.fromServer.erase(c.fromServer.begin(), c.fromServer.begin() + static_cast<long>(size));
                    // The sleep stops the whole thread, so the release reaches the client alone
                    // and every connection's next bytes wait behind it.
                    if (release)
                        std::this_thread::sleep_for(m_delay);
                }
            }
        }
        // Dropped connections are removed only after the loop, so the indexes into fds stay in
        // step with connections during it.
        std::erase_if(connections, [](const Connection& c) { return c.client < 0; });
        if (fds[1].revents != 0) {
            Connection c;
            c.client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            // Each accepted client gets its own server connection; when either side fails, both
            // are closed and nothing is kept.
            c.server = connectToDisplay(m_serverNumber);
            if (c.client >= 0 && c.server >= 0) {
                connections.push_back(std::move(c));
            } else {
                for (int fd : {c.client, c.server})
                    if (fd >= 0)
                        ::close(fd);
            }
        }
    }
    // On stop, every remaining connection is closed on both ends.
    for (Connection& c : connections)
        drop(c);
}

} // namespace kvtest
