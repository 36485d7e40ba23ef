#include "XTestInjector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kvtest {

namespace {
Display* dpy(void* d) {
    return static_cast<Display*>(d);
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
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        XCloseDisplay(d);
        return false;
    }
    m_display = d;
    return true;
}

void XTestInjector::press(int evdevCode) {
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

bool XTestInjector::numLockOn() {
    XkbStateRec state{};
    XkbGetState(dpy(m_display), XkbUseCoreKbd, &state);
    const unsigned mask = XkbKeysymToModifiers(dpy(m_display), XK_Num_Lock);
    return mask != 0 && (state.locked_mods & mask) != 0;
}

bool XTestInjector::keyboardFree() {
    Display* d = dpy(m_display);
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
    XGetKeyboardControl(d, &state);
    return state.global_auto_repeat == AutoRepeatModeOn;
}

int XTestInjector::repeatDelay() {
    unsigned delay = 0, interval = 0;
    if (!XkbGetAutoRepeatRate(dpy(m_display), XkbUseCoreKbd, &delay, &interval))
        return -1;
    return static_cast<int>(delay);
}

void XTestInjector::moveTo(int x, int y) {
    XTestFakeMotionEvent(dpy(m_display), -1, x, y, CurrentTime);
    XSync(dpy(m_display), False);
}

void XTestInjector::click(int button) {
    XTestFakeButtonEvent(dpy(m_display), static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(dpy(m_display), static_cast<unsigned>(button), False, CurrentTime);
    XSync(dpy(m_display), False);
}

void XTestInjector::doubleClick(int button) {
    click(button);
    click(button);
}

int XTestInjector::detectableAutoRepeat(void* display) {
    if (display == nullptr)
        return -1;
    Bool supported = False;
    const Bool on = XkbGetDetectableAutoRepeat(static_cast<Display*>(display), &supported);
    return supported ? (on ? 1 : 0) : -1;
}

} // namespace kvtest
