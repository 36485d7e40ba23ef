#pragma once
// A go-between for a test program's X connections: it serves a display of its own and passes every
// byte to and from a real server (an XvfbServer), but delivers each key release on its own and a
// moment before what follows it. That is how a busy or remote connection delivers a held key's
// auto-repeat: the release of each repeated press reaches the program before the press of the same
// time does, so the toolkit cannot tell it from the key being let go.
//
// One thread, started by the constructor and joined by the destructor; the display is served on an
// abstract Unix socket (nothing is created in the file system). Bytes only: file handles sent along
// (shared-memory images) do not pass, so Qt's clients set QT_XCB_NO_MITSHM.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kvtest {

class XReleaseDelayProxy {
public:
    // Serves a free display ":N" (N from 600 up) for the server of `serverDisplay` (":M").
    XReleaseDelayProxy(const std::string& serverDisplay, std::chrono::milliseconds releaseDelay);
    ~XReleaseDelayProxy();
    XReleaseDelayProxy(const XReleaseDelayProxy&) = delete;
    XReleaseDelayProxy& operator=(const XReleaseDelayProxy&) = delete;

    bool running() const { return m_listen >= 0; }
    // ":N" while running.
    const std::string& display() const { return m_display; }

private:
    void run();

    int m_serverNumber = -1;
    std::chrono::milliseconds m_delay;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::string m_display;
    std::thread m_thread;
};

} // namespace kvtest
