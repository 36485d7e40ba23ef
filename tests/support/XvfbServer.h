#pragma once
// A private X server for a test program: Xvfb on a display number it picks itself (-displayfd), not
// listening on TCP, started by the constructor and stopped by its process id in the destructor.

#include <functional>
#include <string>
#include <sys/types.h>

namespace kvtest {

class XvfbServer {
public:
    // Starts Xvfb with one screen of `screen` ("WIDTHxHEIGHTxDEPTH").
    explicit XvfbServer(const std::string& screen = "800x600x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // ":N" while running.
    const std::string& display() const { return m_display; }
    // Set when Xvfb is not installed (a reason to skip rather than fail).
    const std::string& skipReason() const { return m_skipReason; }

    // Ends the server (SIGTERM) and waits for it; nothing when it is not running.
    void stop();

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_skipReason;

    bool start(const std::string& screen);
};

// The main of a test program on a private Xvfb of one `screen`: starts the server, points DISPLAY and
// the Qt platform (xcb) at it, keeps Qt from starting a session bus there, runs `run` (which makes
// the application and runs the tests) and stops the server. Without Xvfb installed the program ends
// with 0 (a skip); a server that does not start ends it with 1.
int runOnPrivateXvfb(const std::string& screen, const std::function<int(const XvfbServer&)>& run);

} // namespace kvtest
