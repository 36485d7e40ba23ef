// kvmouse-emu: an emulated mouse on the virtual HID backend. It serves one FirmwareModel on
// "<name>.sock" in the virtual HID folder and takes control commands on standard input and on the
// control socket "<name>.ctl" beside it (same user only).

#include "platform/hid/virtual/VirtualHidProtocol.h"
#include "sim/DeviceServer.h"
#include "sim/EmuControl.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace kv;

namespace {

const char* kUsage =
    "Usage: kvmouse-emu [options]\n"
    "An emulated mouse for the virtual HID backend (KV_HID_BACKEND=virtual).\n"
    "\n"
    "It serves the device on the socket NAME.sock in the virtual HID folder (${KV_VHID_DIR}, or\n"
    "<runtime folder>/vhid; a folder of ours with mode 0700) and takes control commands on standard\n"
    "input and on the control socket NAME.ctl beside it. It prints \"ready <socket>\" once it serves and\n"
    "runs until \"quit\", SIGINT or SIGTERM (the end of standard input does not stop it).\n"
    "\n"
    "Options:\n"
    "  --name NAME         device name, 1..64 of A-Z a-z 0-9 . _ - (default kvmouse)\n"
    "  --vid N, --pid N    vendor and product ID (default 0x7A4B, 0x0101)\n"
    "  --rev N             device version (default 0x0100)\n"
    "  --interface N       USB interface number 0..255 (adds &MI_nn to the hardware IDs; default none)\n"
    "  --mouse-collection  declare a standard mouse collection (report ID 1) first and the vendor\n"
    "                      collection second (hardware IDs then end in &Col01 / &Col02)\n"
    "  --dir PATH          the virtual HID folder (instead of ${KV_VHID_DIR})\n"
    "  --unplugged         start unplugged (\"plug\" plugs it in)\n"
    "  --send COMMAND      send one control command to the running emulator NAME, print its answer\n"
    "                      and exit (0 for ok, 1 for an error answer, 2 when it cannot be reached)\n"
    "  --help              this text\n"
    "\n";

// sendMode records that --send was given, because the command text itself may be empty.
struct Options {
    sim::DeviceIdentity identity;
    bool mouseCollection = false;
    bool unplugged = false;
    std::string dir;
    std::string send;
    bool sendMode = false;
};

void warn(const std::string& message) {
    std::fprintf(stderr, "kvmouse-emu: %s\n", message.c_str());
}

// Options are read in order, and a repeated option overrides the earlier one. It returns false
// when the program should stop: exit code 0 after --help, 2 for a bad or missing value or an
// unknown option.
bool parseArgs(int argc, char** argv, Options* o, int* exitCode) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                warn(a + " needs a value");
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string v;
        unsigned long n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(sim::EmuControl::helpText(), stdout);
            *exitCode = 0;
            return false;
        } else if (a == "--name") {
            if (!value(&v) || !hid::vhid::isValidDeviceName(v)) {
                warn("--name: not a valid device name");
                *exitCode = 2;
                return false;
            }
            o->identity.name = v;
        } else if (a == "--vid" || a == "--pid" || a == "--rev") {
            if (!value(&v) || !sim::parseNumber(v, 0xFFFF, &n)) {
                warn(a + ": a number 0..0xFFFF is expected");
                *exitCode = 2;
                return false;
            }
            // The nested conditional selects which identity field is assigned, so all three
            // options share one check.
            const auto x = static_cast<std::uint16_t>(n);
            (a == "--vid"   ? o->identity.vendorId
             : a == "--pid" ? o->identity.productId
                            : o->identity.version) = x;
        } else if (a == "--interface") {
            if (!value(&v) || !sim::parseNumber(v, 255, &n)) {
                warn("--interface: a number 0..255 is expected");
                *exitCode = 2;
                return false;
            }
            o->identity.interfaceNumber = static_cast<int>(n);
        } else if (a == "--mouse-collection") {
            o->mouseCollection = true;
        } else if (a == "--unplugged") {
            o->unplugged = true;
        } else if (a == "--dir") {
            // An empty --dir is refused without a message.
            if (!value(&o->dir) || o->dir.empty()) {
                *exitCode = 2;
                return false;
            }
        } else if (a == "--send") {
            if (!value(&o->send)) {
                *exitCode = 2;
                return false;
            }
            o->sendMode = true;
        } else {
            warn("unknown option " + a + " (see --help)");
            *exitCode = 2;
            return false;
        }
    }
    return true;
}

// The copy stops at sun_path - 1 bytes, so the zero-filled struct keeps a terminating zero;
// callers check kMaxSocketPath first.
sockaddr_un addressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
    return addr;
}

// Writes all of `text` to fd, waiting at most 2 s for room. False when the peer does not take it.
bool writeAll(int fd, const std::string& text) {
    // MSG_NOSIGNAL avoids SIGPIPE, and MSG_DONTWAIT keeps a stalled client from blocking the loop.
    // Each wait for room lasts at most 2 s, so a slowly draining peer can take longer in total. A
    // zero-byte send counts as failure.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// Returns the exit code: 0 for an "ok" answer, 1 for "error:", 2 when the emulator cannot be
// reached, the peer check fails or no full answer arrives within 5 s in total.
int sendCommand(const std::string& ctlPath, const std::string& command) {
    if (ctlPath.size() > hid::vhid::kMaxSocketPath) {
        warn(ctlPath + ": path too long");
        return 2;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un addr = addressOf(ctlPath);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        warn(ctlPath + ": " + std::strerror(errno) + " (is the emulator running?)");
        return 2;
    }
    std::string why;
    if (hid::vhid::checkPeerUid(fd, &why) != hid::status::Success) {
        warn(ctlPath + ": " + why);
        ::close(fd);
        return 2;
    }
    if (!writeAll(fd, command + "\n")) {
        warn("cannot send the command");
        ::close(fd);
        return 2;
    }
    std::string in;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // The answer ends with a line "ok" or "error: ...".
        std::size_t start = 0;
        std::size_t nl;
        // The buffer is scanned from the start on each pass. Output is printed up to and including
        // the final line; anything after it is dropped.
        while ((nl = in.find('\n', start)) != std::string::npos) {
            const std::string line = in.substr(start, nl - start);
            start = nl + 1;
            if (line == "ok" || line.rfind("error:", 0) == 0) {
                std::fwrite(in.data(), 1, start, stdout);
                ::close(fd);
                return line == "ok" ? 0 : 1;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            warn("no answer from the emulator");
            ::close(fd);
            return 2;
        }
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // On EOF before the final line, the partial answer is still printed, then the exit code is
        // 2.
        if (n <= 0) {
            std::fwrite(in.data(), 1, in.size(), stdout);
            warn("the emulator closed the connection");
            ::close(fd);
            return 2;
        }
        in.append(buf, static_cast<std::size_t>(n));
    }
}

// A control-socket listener; an existing one that answers means another emulator of that name runs.
int listenControl(const std::string& path, std::string* error) {
    // On EADDRINUSE, a probe connect tells a live emulator (refused) from a stale socket file,
    // which is unlinked so bind can be tried again; a path that is not a socket is left alone and
    // refused.
    if (path.size() > hid::vhid::kMaxSocketPath) {
        *error = path + ": path too long";
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::strerror(errno);
        return -1;
    }
    const sockaddr_un addr = addressOf(path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EADDRINUSE) {
            *error = path + ": " + std::strerror(errno);
            ::close(fd);
            return -1;
        }
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live =
            probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0)
            ::close(probe);
        struct stat st {};
        if (live || ::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
            *error = path + ": " +
                     (live ? "another emulator of this name is running" : "exists and is not a socket");
            ::close(fd);
            return -1;
        }
        ::unlink(path.c_str());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            *error = path + ": " + std::strerror(errno);
            ::close(fd);
            return -1;
        }
    }
    ::chmod(path.c_str(), 0600);
    // If listen fails, the socket file just bound is removed so it does not look like a stale or
    // live emulator later.
    if (::listen(fd, 8) != 0) {
        *error = path + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    return fd;
}

struct LineBuffer {
    std::string data;
    bool overflow = false;

    // Appends bytes and hands every complete line to `fn`. A line longer than the limit is answered once
    // as an error (fn gets an over-long marker) and dropped up to its end.
    template <typename Fn> void feed(const char* p, std::size_t n, Fn&& fn) {
        // Complete lines are handed out before the size check, so only the unfinished tail counts
        // toward the limit. A trailing CR is stripped for CRLF input.
        data.append(p, n);
        std::size_t nl;
        while ((nl = data.find('\n')) != std::string::npos) {
            std::string line = data.substr(0, nl);
            data.erase(0, nl + 1);
            if (overflow) {
                overflow = false;
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            fn(line);
        }
        // Worked example: when the unfinished tail exceeds 16384 bytes it is cleared and fn gets a
        // 16385-space line, which execute answers once. overflow then swallows everything up to
        // the next newline, across later reads, without a second answer.
        if (data.size() > sim::EmuControl::kMaxLineBytes) {
            data.clear();
            if (!overflow)
                fn(std::string(sim::EmuControl::kMaxLineBytes + 1, ' '));
            overflow = true;
        }
    }
};

// fd -1 marks a client closed during this round; it is erased at the end of the loop iteration.
struct Client {
    int fd = -1;
    LineBuffer in;
};

} // namespace

int main(int argc, char** argv) {
    Options opt;
    int exitCode = 0;
    if (!parseArgs(argc, argv, &opt, &exitCode))
        return exitCode;
    // Set before deviceDir, which reads KV_VHID_DIR, so --dir takes effect for both serving and
    // --send.
    if (!opt.dir.empty())
        ::setenv("KV_VHID_DIR", opt.dir.c_str(), 1);

    std::string error;
    const std::string dir = hid::vhid::deviceDir(&error);
    if (dir.empty()) {
        warn("the virtual HID folder is refused: " + error);
        return 2;
    }
    const std::string socketPath = hid::vhid::socketPathFor(dir, opt.identity.name);
    const std::string ctlPath = dir + "/" + opt.identity.name + ".ctl";
    // Send mode returns before signals, the server or any socket is set up.
    if (opt.sendMode)
        return sendCommand(ctlPath, opt.send);

    // Ignoring SIGPIPE adds protection for writes to control clients that have gone away.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGHUP);
    // Blocked before the server's thread starts, so that only the signal fd sees them.
    ::sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int sigFd = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);

    std::unique_ptr<sim::DeviceServer> server;
    try {
        server = std::make_unique<sim::DeviceServer>(
            opt.identity, opt.mouseCollection ? sim::FirmwareModel::Layout::MouseThenVendor
                                              : sim::FirmwareModel::Layout::VendorOnly);
    } catch (const std::exception& e) {
        warn(e.what());
        return 2;
    }
    server->setLogger([](const std::string& m) { warn(m); });
    // The control socket is claimed before the device socket, so a second emulator of the same
    // name stops here before touching the first one's device socket.
    const int ctlFd = listenControl(ctlPath, &error);
    if (ctlFd < 0) {
        warn(error);
        return 2;
    }
    // Unplugged before listen, so no host sees the device plugged in.
    if (opt.unplugged)
        server->unplug();
    if (!server->listen(socketPath, &error)) {
        warn(error);
        ::close(ctlFd);
        ::unlink(ctlPath.c_str());
        return 2;
    }
    // Printed only after listen succeeds, so a parent process can wait for this line before
    // connecting.
    std::printf("ready %s\n", socketPath.c_str());
    std::fflush(stdout);

    sim::EmuControl control(*server);
    bool quit = false;
    bool stdinOpen = true;
    LineBuffer stdinBuffer;
    std::vector<Client> clients;
    constexpr std::size_t kMaxClients = 16;

    while (!quit) {
        std::vector<pollfd> fds;
        fds.push_back({sigFd, POLLIN, 0});
        // poll ignores a negative fd, which keeps the indices fixed: 0 signals, 1 standard input,
        // 2 the control listener, 3 and up the clients.
        fds.push_back({stdinOpen ? 0 : -1, POLLIN, 0});
        fds.push_back({ctlFd, POLLIN, 0});
        for (const Client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            warn(std::string("poll: ") + std::strerror(errno));
            break;
        }
        // Any event on the signal fd ends the loop; the signal is never read.
        if (fds[0].revents != 0)
            break; // SIGINT, SIGTERM or SIGHUP
        if (fds[1].revents != 0) {
            char buf[4096];
            const ssize_t n = ::read(0, buf, sizeof buf);
            // EOF or a read error stops watching standard input but keeps the emulator running;
            // EINTR is retried on the next pass.
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                stdinOpen = false;
            } else if (n > 0) {
                stdinBuffer.feed(buf, static_cast<std::size_t>(n), [&](const std::string& line) {
                    const sim::EmuControl::Result r = control.execute(line);
                    std::fputs(r.output.c_str(), stdout);
                    std::fflush(stdout);
                    // quit is checked only at the top of the loop, so the remaining lines from the
                    // same read still run.
                    quit = quit || r.quit;
                });
            }
        }
        if (fds[2].revents != 0) {
            // The listener is non-blocking, so this drains every pending connection until accept4
            // fails with EAGAIN. Peers of another user or beyond 16 clients are closed.
            for (;;) {
                const int cfd = ::accept4(ctlFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (cfd < 0)
                    break;
                std::string why;
                if (hid::vhid::checkPeerUid(cfd, &why) != hid::status::Success) {
                    warn("refused a control connection: " + why);
                    ::close(cfd);
                    continue;
                }
                if (clients.size() >= kMaxClients) {
                    warn("refused a control connection: too many");
                    ::close(cfd);
                    continue;
                }
                clients.push_back({cfd, {}});
            }
        }
        // Clients accepted in this round are not in fds yet; they are first polled on the next
        // pass.
        for (std::size_t i = 3; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            for (Client& c : clients) {
                if (c.fd != fds[i].fd)
                    continue;
                char buf[4096];
                const ssize_t n = ::read(c.fd, buf, sizeof buf);
                if (n <= 0) {
                    // EINTR or EAGAIN leaves the client open; EOF or any other error closes it.
                    if (n < 0 && (errno == EINTR || errno == EAGAIN))
                        break;
                    ::close(c.fd);
                    c.fd = -1;
                    break;
                }
                c.in.feed(buf, static_cast<std::size_t>(n), [&](const std::string& line) {
                    // After a failed write has closed the client, the remaining lines from the
                    // same read are skipped.
                    if (c.fd < 0)
                        return;
                    const sim::EmuControl::Result r = control.execute(line);
                    quit = quit || r.quit;
                    if (!writeAll(c.fd, r.output)) {
                        ::close(c.fd);
                        c.fd = -1;
                    }
                });
                break;
            }
        }
        // Closed clients are erased only after all fds are handled, so the vector does not change
        // while it is matched against fds.
        std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    }

    for (const Client& c : clients)
        ::close(c.fd);
    ::close(ctlFd);
    ::unlink(ctlPath.c_str());
    server.reset(); // removes the device socket
    return 0;
}
