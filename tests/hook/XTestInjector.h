#pragma once
// Types keys and moves and clicks the pointer on an X server through the XTest extension, as a second
// client (kept apart from the tests: the X11 headers define macros that clash with C++ code).

#include <string>
#include <vector>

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
    // Moves the pointer to screen pixel (x, y); presses or releases pointer button `button` (1 left,
    // 2 middle, 3 right); each waits until the server has taken it.
    void moveTo(int x, int y);
    void pressButton(int button);
    void releaseButton(int button);
    void clickButton(int button);
    // Moves the pointer to (x, y) on the screen and clicks `button` there (press, then release),
    // waiting until the server has taken each.
    void click(int x, int y, int button = 1);

    // A mapped top-level window: its place on the screen and its name.
    struct TopLevel {
        unsigned long id = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        std::string name;
    };
    // The mapped top-level windows, bottom first (without a window manager they are the root's
    // children, placed where the programs put them).
    std::vector<TopLevel> topLevels();

    // Whether Num Lock is locked on.
    bool numLockOn();
    // Whether another client could grab the keyboard now (nobody holds it).
    bool keyboardFree();

    // Turns the server's key auto-repeat on or off; returns whether it is on afterwards.
    bool setAutoRepeat(bool on);
    // The server's delay before a held key repeats, in milliseconds (-1 when unknown).
    int repeatDelay();

    // Two clicks of `button` in quick succession where the pointer is.
    void doubleClick(int button = 1);

    // Whether the X connection `display` (an Xlib display, such as Qt's) has detectable auto-repeat
    // on: 1 on, 0 off, -1 unknown.
    static int detectableAutoRepeat(void* display);

private:
    void* m_display = nullptr;
};

} // namespace kvtest
