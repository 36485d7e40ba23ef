/*
 * Starts Xvfb as a child process and learns its display number through -displayfd. The constructor
 * calls start(), which forks, execs Xvfb with the write end of a pipe and reads the number up to a
 * newline. stop(), called by the destructor and by runOnPrivateXvfb, terminates and reaps the
 * child. runOnPrivateXvfb wraps one test run in a server and sets the environment Qt reads.
 */
#include "support/XvfbServer.h"

#include <QStandardPaths>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

XvfbServer::XvfbServer(const std::string& screen) {
    start(screen);
}

XvfbServer::~XvfbServer() {
    stop();
}

bool XvfbServer::start(const std::string& screen) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    // Only this case sets skipReason; every other failure leaves it empty, which runOnPrivateXvfb
    // turns into exit code 1.
    if (xvfb.isEmpty()) {
        m_skipReason = "Xvfb is not installed";
        return false;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const std::string path = xvfb.toStdString();
    m_pid = ::fork();
    if (m_pid == 0) {
        // The server writes the display number it chose to this descriptor.
        const int out = ::dup(fds[1]); // without close-on-exec
        const std::string fd = std::to_string(out);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execl(path.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (m_pid < 0) {
        ::close(fds[0]);
        return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Reads one byte at a time until a newline, the end of the pipe or 15 seconds without data.
    while (::poll(&p, 1, 15000) > 0) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    // No number means Xvfb failed or ended; stop() still signals and reaps the child.
    if (number.empty()) {
        stop();
        return false;
    }
    m_display = ":" + number;
    return true;
}

void XvfbServer::stop() {
    // waitpid blocks until the child is gone; the reset afterwards makes a second call, such as
    // the destructor's after runOnPrivateXvfb, do nothing.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    m_display.clear();
}

int runOnPrivateXvfb(const std::string& screen, const std::function<int(const XvfbServer&)>& run) {
    XvfbServer server(screen);
    if (!server.running()) {
        std::fprintf(stderr, "Xvfb did not start: %s\n", server.skipReason().c_str());
        // A missing Xvfb exits with 0 as a skip; a server that did not start exits with 1.
        return server.skipReason().empty() ? 1 : 0;
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No session bus: Qt must not autolaunch one on our display (a process we would not own).
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    const int result = run(server);
    // Stopped here, before returning, so the destructor then finds nothing to stop.
    server.stop();
    return result;
}

} // namespace kvtest
