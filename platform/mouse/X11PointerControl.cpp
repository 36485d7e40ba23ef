/*
 * Turns the stored speed and acceleration into the three numbers of the X pointer control and sets
 * or reads them on an X server. libX11 is loaded at run time through dlopen, once per process, so
 * the program runs where it is absent; every call then fails with a message. Each set or get opens
 * its own display connection in the calling thread and closes it before returning, which keeps
 * calls from different threads apart.
 */
#include "platform/mouse/X11PointerControl.h"

#include <algorithm>
#include <dlfcn.h>
#include <mutex>

namespace kv::mouse {

namespace {

// The few libX11 entry points used, declared by their C signatures (Display is opaque here).
struct XDisplay;
using XOpenDisplayFn = XDisplay* (*)(const char*);
using XCloseDisplayFn = int (*)(XDisplay*);
using XChangePointerControlFn = int (*)(XDisplay*, int, int, int, int, int);
using XGetPointerControlFn = int (*)(XDisplay*, int*, int*, int*);
using XSyncFn = int (*)(XDisplay*, int);

struct X11Library {
    XOpenDisplayFn openDisplay = nullptr;
    XCloseDisplayFn closeDisplay = nullptr;
    XChangePointerControlFn changePointerControl = nullptr;
    XGetPointerControlFn getPointerControl = nullptr;
    XSyncFn sync = nullptr;
    bool loaded = false;
};

// std::call_once makes the first load thread-safe; any later call returns the same table without
// locking.
const X11Library& library() {
    static X11Library lib;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        lib.openDisplay = reinterpret_cast<XOpenDisplayFn>(::dlsym(handle, "XOpenDisplay"));
        lib.closeDisplay = reinterpret_cast<XCloseDisplayFn>(::dlsym(handle, "XCloseDisplay"));
        lib.changePointerControl =
            reinterpret_cast<XChangePointerControlFn>(::dlsym(handle, "XChangePointerControl"));
        lib.getPointerControl = reinterpret_cast<XGetPointerControlFn>(::dlsym(handle, "XGetPointerControl"));
        lib.sync = reinterpret_cast<XSyncFn>(::dlsym(handle, "XSync"));
        // loaded is true only when all five symbols were found; otherwise every Connection fails
        // with "libX11 is not available".
        lib.loaded = lib.openDisplay && lib.closeDisplay && lib.changePointerControl &&
                     lib.getPointerControl && lib.sync;
        // The library stays loaded for the life of the process.
    });
    return lib;
}

// One connection for one call, closed on every path.
class Connection {
public:
    Connection(const X11Library& lib, const QByteArray& display, QString* error) : m_lib(lib) {
        if (!lib.loaded) {
            setError(error, QStringLiteral("libX11 is not available"));
            return;
        }
        // An empty display name passes null, which Xlib resolves through the DISPLAY environment
        // variable.
        m_display = lib.openDisplay(display.isEmpty() ? nullptr : display.constData());
        if (!m_display)
            setError(error, QStringLiteral("cannot open X display %1").arg(QString::fromLocal8Bit(display)));
    }
    ~Connection() {
        if (m_display)
            m_lib.closeDisplay(m_display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    XDisplay* get() const { return m_display; }

    // Writes only when the caller passed an error pointer.
    static void setError(QString* error, const QString& text) {
        if (error)
            *error = text;
    }

private:
    const X11Library& m_lib;
    XDisplay* m_display = nullptr;
};

// The protocol carries the three values as signed 16-bit numbers.
constexpr int kMaxProtocolValue = 32767;

} // namespace

// The pointer moves numerator/denominator times faster once it passes threshold pixels; the
// denominator is always 10. Example: speed 10 with acceleration {6, 10, 1} gives 20/10 above 6
// pixels; speed 5 with level 0 gives 5/10 at a threshold of 1. The largest numerator is 20 * 3 =
// 60.
X11PointerControl pointerControlFor(int speed, const PointerAcceleration& acceleration) {
    const int s = clampPointerSpeed(speed);
    const PointerAcceleration a = clampAcceleration(acceleration);
    X11PointerControl control;
    control.denominator = kDefaultPointerSpeed;
    if (a.level > 0) {
        control.numerator = s * (a.level + 1);
        // A first threshold of 0 is raised to 1.
        control.threshold = std::max(1, a.threshold1);
    } else {
        control.numerator = s;
        control.threshold = 1;
    }
    return control;
}

bool x11SetPointerControl(const QByteArray& display, const X11PointerControl& control, QString* error) {
    // Checked before any connection is opened, since each value must fit the protocol's signed
    // 16-bit range.
    if (control.numerator < 1 || control.denominator < 1 || control.threshold < 0 ||
        control.numerator > kMaxProtocolValue || control.denominator > kMaxProtocolValue ||
        control.threshold > kMaxProtocolValue) {
        Connection::setError(error, QStringLiteral("pointer control values out of range"));
        return false;
    }
    const X11Library& lib = library();
    Connection connection(lib, display, error);
    if (!connection.get())
        return false;
    // In Xlib's XChangePointerControl the two 1s enable changing both acceleration and threshold.
    lib.changePointerControl(connection.get(), 1, 1, control.numerator, control.denominator,
                             control.threshold);
    // XSync with discard 0 waits until the server has handled the change, so it is in force before
    // the connection closes.
    lib.sync(connection.get(), 0);
    return true;
}

std::optional<X11PointerControl> x11GetPointerControl(const QByteArray& display, QString* error) {
    const X11Library& lib = library();
    Connection connection(lib, display, error);
    if (!connection.get())
        return std::nullopt;
    X11PointerControl control;
    // Fills the three fields in the same order that x11SetPointerControl sends them.
    lib.getPointerControl(connection.get(), &control.numerator, &control.denominator, &control.threshold);
    return control;
}

} // namespace kv::mouse
