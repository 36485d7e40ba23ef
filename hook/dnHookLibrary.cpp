// libdnHook.so: the keyboard and mouse hooks of our programs. While a hook is on, an application-wide
// event filter sees the key and mouse events that reach our own top-level windows, turns each into
// the low-level record of the hook interface and calls the installed callback on the main thread; a
// callback that sets the block flag swallows the event.
//
// A keyboard hook only observes, unless its owner asks it to hold the keyboard (a recorder): then the
// recording window grabs the keyboard on the display server and shortcuts are held back, so that every
// key reaches the recorder; keys typed into a focused text or number box of ours stay the box's and
// are not reported, and so do the keys of a menu of ours while it is open (a box's context menu: it
// takes the grab while it is open, and the recording window takes it back when the menu closes).
//
// Keys are reported as virtual-key codes with the set-1 scan code and the extended flag, left and
// right modifiers apart; a held key's auto-repeat arrives as repeated key-downs (no repeated ups). On
// X11 the server sends a release before each repeated press; while a keyboard hook is on, the
// program's X connection asks for detectable auto-repeat, which drops those releases, and the setting
// is restored when the hook goes. Where the server cannot, a release is held back for a moment: a
// press of the same key with the same time makes it auto-repeat.
// Capture outside our own windows is not offered.

#include "hook/dnHookLibrary.h"

#include "core/hook/HookLibraryApi.h"
#include "hook/dnHookKeyMap.h"
#include "hook/dnHookX11.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <time.h>
#include <unordered_map>
#include <unordered_set>

#define KV_HOOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace kv;

class HookFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A key release held back until the next key event or a moment later (see the top).
struct PendingRelease {
    QPointer<QWindow> window;
    std::unique_ptr<QKeyEvent> event;
    TKBDLLHOOKSTRUCT record{};
    quint32 native = 0;
};

struct HookState {
    TKeyboardHookCallback keyboard = nullptr;
    void* keyboardUser = nullptr;
    TMouseHookCallback mouse = nullptr;
    void* mouseUser = nullptr;
    HookFilter* filter = nullptr;
    bool filterInstalled = false;
    // The keyboard hook records: the recording window holds the keyboard.
    bool hold = false;
    QPointer<QWindow> grabWindow;
    // Callbacks running now. The filter stays installed until the last returns: the application
    // must not rearrange its filters while it walks them.
    int callbackDepth = 0;
    // Whether the last key-down of a key (by native code) was swallowed: its repeats' releases too.
    std::unordered_map<quint32, bool> downBlocked;
    // Keys (by native code) whose press went to a box or menu of ours, not to the recorder: so does
    // their release.
    std::unordered_set<quint32> keptFromRecorder;
    // Detectable auto-repeat: on while the keyboard hook is, and the setting it replaced.
    bool detectableRepeat = false;
    bool detectableBefore = false;
    std::unique_ptr<PendingRelease> pending;
    QTimer* pendingTimer = nullptr;
    // A held-back release being handed to its window: not a new key.
    bool replaying = false;

    ~HookState();
};

HookState& state() {
    static HookState s;
    return s;
}

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void releaseGrab(HookState& s) {
    if (s.grabWindow)
        s.grabWindow->setKeyboardGrabEnabled(false);
    s.grabWindow = nullptr;
}

// A pop-up menu of ours takes the keyboard while it is open and lets it go when it closes, also when
// the recording window held it before: the recording window takes it back.
void regrabKeyboard(HookState& s) {
    if (s.grabWindow && !s.grabWindow->setKeyboardGrabEnabled(true))
        s.grabWindow = nullptr;
}

// The keyboard goes to the recording window: the given one, else the active modal dialog, else the
// active window. The grab is the display server's: inside the window, keys still go to its focused
// widget.
void grabKeyboard(QWidget* preferred) {
    HookState& s = state();
    QWindow* window = nullptr;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QWidget* w = preferred;
        if (w == nullptr)
            w = QApplication::activeModalWidget();
        if (w == nullptr)
            w = QApplication::activeWindow();
        if (w != nullptr && w->isVisible())
            window = w->windowHandle();
    } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        window = QGuiApplication::focusWindow();
    }
    if (window == nullptr || s.grabWindow.data() == window)
        return;
    releaseGrab(s);
    if (window->setKeyboardGrabEnabled(true))
        s.grabWindow = window;
}

// Qt's X connection (an Xlib display); null on other display servers.
void* x11Display() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->display() : nullptr;
}

void setDetectableRepeat(HookState& s, bool on) {
    if (on == s.detectableRepeat)
        return;
    if (on) {
        bool before = false;
        s.detectableRepeat = hook::x11::SetDetectableAutoRepeat(x11Display(), true, &before);
        s.detectableBefore = before;
    } else {
        if (!s.detectableBefore)
            hook::x11::SetDetectableAutoRepeat(x11Display(), false, nullptr);
        s.detectableRepeat = false;
    }
}

// The focused widget of `window` takes typed text (an enabled box that is not read-only).
bool typingIntoBox(QWindow* window) {
    QObject* focus = window->focusObject();
    if (focus == nullptr || focus == window)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImReadOnly);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool() && !query.value(Qt::ImReadOnly).toBool();
}

// A pop-up menu of ours is open (a box's context menu): keys go to it.
bool menuOpen() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QApplication::activePopupWidget() != nullptr;
}

// A key a recorder does not get because it is typed into a box or a menu of ours: a press goes there
// while a box has the focus or a menu is open, and a release goes where its press went (the release
// of a key pressed for the recorder, or held since before it started, is the recorder's).
bool keyKeptFromRecorder(HookState& s, QWindow* window, bool up, quint32 native) {
    if (up)
        return s.keptFromRecorder.erase(native) != 0;
    if (!typingIntoBox(window) && !menuOpen())
        return false;
    s.keptFromRecorder.insert(native);
    return true;
}

void updateFilter(HookState& s) {
    QCoreApplication* app = QCoreApplication::instance();
    const bool wanted = s.keyboard != nullptr || s.mouse != nullptr;
    if (wanted && !s.filterInstalled && app != nullptr) {
        if (s.filter == nullptr)
            s.filter = new HookFilter;
        app->installEventFilter(s.filter);
        s.filterInstalled = true;
    } else if (!wanted && s.filterInstalled && s.callbackDepth == 0) {
        if (app != nullptr)
            app->removeEventFilter(s.filter);
        s.filterInstalled = false;
    }
}

HookState::~HookState() {
    // The library is unmapped after this: nothing of it may stay installed.
    keyboard = nullptr;
    mouse = nullptr;
    callbackDepth = 0;
    pending.reset();
    if (QCoreApplication::instance() != nullptr && onMainThread()) {
        releaseGrab(*this);
        setDetectableRepeat(*this, false);
        updateFilter(*this);
    }
    delete pendingTimer;
    pendingTimer = nullptr;
    delete filter;
    filter = nullptr;
}

// Milliseconds of the event, or of a monotonic clock for events that carry no time.
std::uint32_t eventTime(const QInputEvent* event) {
    if (event->timestamp() != 0)
        return static_cast<std::uint32_t>(event->timestamp());
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

// Calls the keyboard callback with a record; returns its block flag.
bool reportKey(const TKBDLLHOOKSTRUCT& record, quint32 native) {
    HookState& s = state();
    const bool up = (record.flags & LLKHF_UP) != 0;
    bool block = false;
    const TKeyboardHookCallback callback = s.keyboard;
    void* const user = s.keyboardUser;
    ++s.callbackDepth;
    callback(user, HC_ACTION, up ? WM_KEYUP : WM_KEYDOWN, &record, &block);
    if (--s.callbackDepth == 0)
        updateFilter(s);
    if (up)
        s.downBlocked.erase(native);
    else
        s.downBlocked[native] = block;
    return block;
}

// Reports a held-back release and, unless the callback swallows it, hands it to its window.
void flushPendingRelease() {
    HookState& s = state();
    if (s.pendingTimer != nullptr)
        s.pendingTimer->stop();
    const std::unique_ptr<PendingRelease> p = std::move(s.pending);
    if (!p || s.keyboard == nullptr)
        return;
    if (reportKey(p->record, p->native) || !p->window)
        return;
    s.replaying = true;
    QCoreApplication::sendEvent(p->window.data(), p->event.get());
    s.replaying = false;
}

void holdBackRelease(QWindow* window, const QKeyEvent* event, const TKBDLLHOOKSTRUCT& record) {
    HookState& s = state();
    s.pending = std::make_unique<PendingRelease>();
    s.pending->window = window;
    s.pending->event.reset(event->clone());
    s.pending->record = record;
    s.pending->native = event->nativeScanCode();
    if (s.pendingTimer == nullptr) {
        s.pendingTimer = new QTimer;
        s.pendingTimer->setSingleShot(true);
        s.pendingTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(s.pendingTimer, &QTimer::timeout, [] { flushPendingRelease(); });
    }
    // The server sends a repeat's release and press together.
    s.pendingTimer->start(20);
}

bool keyEvent(QWindow* window, QKeyEvent* event) {
    HookState& s = state();
    const bool up = event->type() == QEvent::KeyRelease;
    const quint32 native = event->nativeScanCode();
    if (s.pending) {
        if (!up && native == s.pending->native && eventTime(event) == s.pending->record.time) {
            s.pending.reset(); // auto-repeat: the release goes, the press is a repeated key-down
            s.pendingTimer->stop();
        } else {
            flushPendingRelease();
            if (s.keyboard == nullptr)
                return false;
        }
    }
    if (up && event->isAutoRepeat()) {
        // Auto-repeat is a run of key-downs: its releases are not reported.
        const auto it = s.downBlocked.find(native);
        return it != s.downBlocked.end() && it->second;
    }
    if (s.hold && keyKeptFromRecorder(s, window, up, native))
        return false; // the box's or the menu's key
    const int key = event->key();
    const bool numLockOn =
        (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Period || key == Qt::Key_Comma;
    const hook::HookKey k = hook::KeyFromLinuxCode(hook::LinuxCodeFromNativeScanCode(native), numLockOn);
    if (k.vkCode == 0)
        return false;

    TKBDLLHOOKSTRUCT record{};
    record.vkCode = k.vkCode;
    record.scanCode = k.scanCode;
    record.flags = (k.extended ? LLKHF_EXTENDED : 0u) | (up ? LLKHF_UP : 0u);
    record.time = eventTime(event);
    if (up && !s.detectableRepeat) {
        holdBackRelease(window, event, record);
        return true;
    }
    return reportKey(record, native);
}

bool callMouse(std::uint32_t message, std::uint32_t mouseData, const QPointF& global,
               const QInputEvent* event) {
    HookState& s = state();
    TMSLLHOOKSTRUCT record{};
    const QPoint p = global.toPoint();
    record.pt.x = p.x();
    record.pt.y = p.y();
    record.mouseData = mouseData;
    record.flags = 0;
    record.time = eventTime(event);
    bool block = false;
    const TMouseHookCallback callback = s.mouse;
    void* const user = s.mouseUser;
    ++s.callbackDepth;
    callback(user, HC_ACTION, message, &record, &block);
    if (--s.callbackDepth == 0)
        updateFilter(s);
    return block;
}

bool mouseEvent(QMouseEvent* event) {
    if (event->type() == QEvent::MouseMove)
        return callMouse(WM_MOUSEMOVE, 0, event->globalPosition(), event);
    const bool down = event->type() == QEvent::MouseButtonPress;
    std::uint32_t message = 0;
    std::uint32_t data = 0;
    switch (event->button()) {
    case Qt::LeftButton:
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case Qt::RightButton:
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    case Qt::MiddleButton:
        message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    case Qt::BackButton:
        message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
        data = 1u << 16;
        break;
    case Qt::ForwardButton:
        message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
        data = 2u << 16;
        break;
    default:
        return false;
    }
    return callMouse(message, data, event->globalPosition(), event);
}

std::uint32_t wheelData(int delta) {
    const int clamped = std::clamp(delta, -32768, 32767);
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped))) << 16;
}

bool wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    bool block = false;
    if (delta.y() != 0)
        block = callMouse(WM_MOUSEWHEEL, wheelData(delta.y()), event->globalPosition(), event) || block;
    if (delta.x() != 0 && state().mouse != nullptr)
        block = callMouse(WM_MOUSEHWHEEL, wheelData(delta.x()), event->globalPosition(), event) || block;
    return block;
}

bool HookFilter::eventFilter(QObject* watched, QEvent* event) {
    HookState& s = state();
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Shortcuts would take keys before the recording window sees them.
        if (s.keyboard != nullptr && s.hold) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::WindowActivate:
        if (s.keyboard != nullptr && s.hold && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            grabKeyboard(static_cast<QWidget*>(watched));
        return false;
    case QEvent::Hide:
        if (s.grabWindow && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->windowHandle() == s.grabWindow.data())
                releaseGrab(s);
            else if (widget->windowType() == Qt::Popup && s.hold && !menuOpen())
                regrabKeyboard(s); // the last menu closed and let the keyboard go
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Each key event reaches the top-level window first; later deliveries to widgets are not new keys.
        if (s.keyboard == nullptr || s.replaying || !watched->isWindowType())
            return false;
        return keyEvent(static_cast<QWindow*>(watched), static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        if (s.mouse == nullptr || !watched->isWindowType())
            return false;
        return mouseEvent(static_cast<QMouseEvent*>(event));
    case QEvent::Wheel:
        if (s.mouse == nullptr || !watched->isWindowType())
            return false;
        return wheelEvent(static_cast<QWheelEvent*>(event));
    default:
        // A double click's second press was reported as a press.
        return false;
    }
}

} // namespace

KV_HOOK_EXPORT int EnableKeyboardHook(TKeyboardHookCallback Callback, void* UserData, int /*Reserved*/) {
    if (Callback == nullptr || !onMainThread())
        return 0;
    HookState& s = state();
    s.keyboard = Callback;
    s.keyboardUser = UserData;
    s.hold = false;
    s.downBlocked.clear();
    s.keptFromRecorder.clear();
    s.pending.reset();
    releaseGrab(s);
    setDetectableRepeat(s, true);
    updateFilter(s);
    return 1;
}

KV_HOOK_EXPORT int DisableKeyboardHook() {
    if (!onMainThread())
        return 0;
    HookState& s = state();
    s.keyboard = nullptr;
    s.keyboardUser = nullptr;
    s.hold = false;
    s.downBlocked.clear();
    s.keptFromRecorder.clear();
    // A release still held back is dropped: it was pressed while the hook ran.
    s.pending.reset();
    releaseGrab(s);
    setDetectableRepeat(s, false);
    updateFilter(s);
    return 1;
}

KV_HOOK_EXPORT int SetKeyboardHookHold(int Hold) {
    if (!onMainThread())
        return 0;
    HookState& s = state();
    s.hold = Hold != 0 && s.keyboard != nullptr;
    if (s.hold)
        grabKeyboard(nullptr);
    else
        releaseGrab(s);
    return 1;
}

KV_HOOK_EXPORT int GetHookKeyboardState(std::uint8_t* Keys) {
    if (Keys == nullptr || !onMainThread())
        return 0;
    std::fill(Keys, Keys + 256, std::uint8_t{0});
    std::array<bool, 256> held{};
    bool numLockOn = false;
    if (!hook::x11::QueryHeldKeys(x11Display(), held, numLockOn))
        return 0;
    for (int code = 0; code < 256; ++code) {
        if (!held[static_cast<std::size_t>(code)])
            continue;
        const hook::HookKey k = hook::KeyFromLinuxCode(code, numLockOn);
        if (k.vkCode != 0 && k.vkCode < 256)
            Keys[k.vkCode] = static_cast<std::uint8_t>(Keys[k.vkCode] | (k.extended ? 2 : 1));
    }
    return 1;
}

KV_HOOK_EXPORT int EnableMouseHook(TMouseHookCallback Callback, void* UserData, int /*Reserved*/) {
    if (Callback == nullptr || !onMainThread())
        return 0;
    HookState& s = state();
    s.mouse = Callback;
    s.mouseUser = UserData;
    updateFilter(s);
    return 1;
}

KV_HOOK_EXPORT int DisableMouseHook() {
    if (!onMainThread())
        return 0;
    HookState& s = state();
    s.mouse = nullptr;
    s.mouseUser = nullptr;
    updateFilter(s);
    return 1;
}

bool kv::hook::EventFilterInstalled() {
    return state().filterInstalled;
}
