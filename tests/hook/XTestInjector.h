#pragma once
// Types keys into an X server through the XTest extension, as a second client (kept apart from the
// tests: the X11 headers define macros that clash with C++ code).

#include <string>

namespace kvtest {

class XTestInjector {
public:
    XTestInjector() = default;
    ~XTestInjector();
    XTestInjector(const XTestInjector&) = delete;
    XTestInjector& operator=(const XTestInjector&) = delete;

    // Connects to the display; false when it cannot or the server lacks XTest.
    bool open(const std::string& display);
    // Presses or releases the key of an evdev key code (X key code = evdev + 8) and waits until the
    // server has taken it.
    void press(int evdevCode);
    void release(int evdevCode);
    void tap(int evdevCode);
    // Whether Num Lock is locked on.
    bool numLockOn();
    // Whether another client could grab the keyboard now (nobody holds it).
    bool keyboardFree();

    // Turns the server's key auto-repeat on or off; returns whether it is on afterwards.
    bool setAutoRepeat(bool on);
    // The server's delay before a held key repeats, in milliseconds (-1 when unknown).
    int repeatDelay();

    // Moves the pointer to a point of the screen, and presses and releases a button (1 left) there.
    void moveTo(int x, int y);
    void click(int button = 1);
    void doubleClick(int button = 1);

    // Whether the X connection `display` (an Xlib display, such as Qt's) has detectable auto-repeat
    // on: 1 on, 0 off, -1 unknown.
    static int detectableAutoRepeat(void* display);

private:
    void* m_display = nullptr;
};

} // namespace kvtest
