/*
 * Sends fake key, pointer and button events to an X server through XTest, and reads its keyboard
 * state, over one display connection that open() makes and m_display holds as an untyped pointer.
 * open() must succeed before any other member is called: every member but the static
 * detectableAutoRepeat uses m_display without a null check. Each single event ends with XSync, so
 * the server has handled it before the call returns. tap, clickButton, click and doubleClick only
 * chain those single calls in order. The destructor closes the connection if open() made one.
 */
#include "XTestInjector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kvtest {

namespace {
// Keeps X11 types out of the header, which stores the display as void*.
Display* dpy(void* d) {
    return static_cast<Display*>(d);
}

// Windows of other clients may go away between listing and asking about them; Xlib's default
// handler would end the test program on the BadWindow that follows.
int ignoreXError(Display*, XErrorEvent*) {
    // Returning 0 drops the error; topLevels installs this handler only around its queries.
    return 0;
}
} // namespace

XTestInjector::~XTestInjector() {
    if (m_display != nullptr)
        XCloseDisplay(dpy(m_display));
}

bool XTestInjector::open(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    // A connection without XTest is closed rather than kept, so m_display stays null after any
    // failure.
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        XCloseDisplay(d);
        return false;
    }
    m_display = d;
    return true;
}

void XTestInjector::press(int evdevCode) {
    // An X key code is the evdev code plus 8, e.g. evdev 30 (A) becomes X key code 38; CurrentTime
    // sends it with no delay.
    XTestFakeKeyEvent(dpy(m_display), static_cast<unsigned>(evdevCode + 8), True, CurrentTime);
    XSync(dpy(m_display), False);
}

void XTestInjector::release(int evdevCode) {
    XTestFakeKeyEvent(dpy(m_display), static_cast<unsigned>(evdevCode + 8), False, CurrentTime);
    XSync(dpy(m_display), False);
}

void XTestInjector::tap(int evdevCode) {
    press(evdevCode);
    release(evdevCode);
}

void XTestInjector::moveTo(int x, int y) {
    Display* d = dpy(m_display);
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XSync(d, False);
}

void XTestInjector::pressButton(int button) {
    XTestFakeButtonEvent(dpy(m_display), static_cast<unsigned>(button), True, CurrentTime);
    XSync(dpy(m_display), False);
}

void XTestInjector::releaseButton(int button) {
    XTestFakeButtonEvent(dpy(m_display), static_cast<unsigned>(button), False, CurrentTime);
    XSync(dpy(m_display), False);
}

void XTestInjector::clickButton(int button) {
    pressButton(button);
    releaseButton(button);
}

void XTestInjector::click(int x, int y, int button) {
    moveTo(x, y);
    clickButton(button);
}

std::vector<XTestInjector::TopLevel> XTestInjector::topLevels() {
    Display* d = dpy(m_display);
    std::vector<TopLevel> out;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Flushing first makes errors from earlier requests reach the previous handler, not the
    // ignoring one.
    XSync(d, False);
    const auto previousHandler = XSetErrorHandler(ignoreXError);
    // XQueryTree lists the root's children in stacking order, bottom first, which is the order
    // topLevels returns.
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) {
        XSetErrorHandler(previousHandler);
        return out;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        // A window that is gone (the query fails) or is not viewable is skipped.
        if (XGetWindowAttributes(d, children[i], &a) == 0 || a.map_state != IsViewable)
            continue;
        TopLevel w;
        w.id = children[i];
        w.x = a.x;
        w.y = a.y;
        w.width = a.width;
        w.height = a.height;
        char* name = nullptr;
        // XFetchName allocates the name, so it is copied into the string and then freed.
        if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
            w.name = name;
            XFree(name);
        }
        out.push_back(w);
    }
    if (children != nullptr)
        XFree(children);
    // This sync makes errors from the queries above arrive while ignoreXError is still installed.
    XSync(d, False);
    XSetErrorHandler(previousHandler);
    return out;
}

bool XTestInjector::numLockOn() {
    XkbStateRec state{};
    XkbGetState(dpy(m_display), XkbUseCoreKbd, &state);
    // The Num Lock modifier mask comes from its keysym; with no modifier bound to it the mask is 0
    // and the result is false.
    const unsigned mask = XkbKeysymToModifiers(dpy(m_display), XK_Num_Lock);
    return mask != 0 && (state.locked_mods & mask) != 0;
}

bool XTestInjector::keyboardFree() {
    Display* d = dpy(m_display);
    // A successful grab is released at once, so only the result remains: GrabSuccess means no
    // other client held the keyboard.
    const int result =
        XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess)
        XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    return result == GrabSuccess;
}

bool XTestInjector::setAutoRepeat(bool on) {
    Display* d = dpy(m_display);
    XKeyboardControl control{};
    control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl(d, KBAutoRepeatMode, &control);
    XKeyboardState state{};
    // Reads the setting back, so the result shows what the server actually applied.
    XGetKeyboardControl(d, &state);
    return state.global_auto_repeat == AutoRepeatModeOn;
}

int XTestInjector::repeatDelay() {
    unsigned delay = 0, interval = 0;
    // XKB reports the delay in milliseconds; a failed query gives -1.
    if (!XkbGetAutoRepeatRate(dpy(m_display), XkbUseCoreKbd, &delay, &interval))
        return -1;
    return static_cast<int>(delay);
}

void XTestInjector::doubleClick(int button) {
    clickButton(button);
    clickButton(button);
}

int XTestInjector::detectableAutoRepeat(void* display) {
    if (display == nullptr)
        return -1;
    Bool supported = False;
    // The returned Bool is the current setting and `supported` tells whether the server has the
    // feature; without it the result is -1.
    const Bool on = XkbGetDetectableAutoRepeat(static_cast<Display*>(display), &supported);
    return supported ? (on ? 1 : 0) : -1;
}

} // namespace kvtest
