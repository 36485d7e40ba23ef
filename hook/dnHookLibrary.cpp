// libdnHook.so: the keyboard and mouse hooks of our programs. While a hook is on, an application-wide
// event filter sees the key and mouse events that reach our own top-level windows, turns each into
// the low-level record of the hook interface and calls the installed callback on the main thread; a
// callback that sets the block flag swallows the event. While the keyboard hook is on, the active
// window grabs the keyboard and shortcuts are held back, so that every key reaches the recorder.
//
// Keys are reported as virtual-key codes with the set-1 scan code and the extended flag, left and
// right modifiers apart; a held key's auto-repeat arrives as repeated key-downs (no repeated ups).
// Capture outside our own windows is not offered.

#include "core/dnHookApi.h"
#include "hook/dnHookKeyMap.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <time.h>
#include <unordered_map>

#define KV_HOOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace kv;

class HookFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

struct HookState {
    TKeyboardHookCallback keyboard = nullptr;
    void* keyboardUser = nullptr;
    TMouseHookCallback mouse = nullptr;
    void* mouseUser = nullptr;
    HookFilter* filter = nullptr;
    bool filterInstalled = false;
    QPointer<QWidget> grabWidget;
    QPointer<QWindow> grabWindow;
    // Callbacks running now. The filter stays installed until the last returns: the application
    // must not rearrange its filters while it walks them.
    int callbackDepth = 0;
    // Whether the last key-down of a key (by native code) was swallowed: its repeats' releases too.
    std::unordered_map<quint32, bool> downBlocked;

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
    if (s.grabWidget && QWidget::keyboardGrabber() == s.grabWidget.data())
        s.grabWidget->releaseKeyboard();
    s.grabWidget = nullptr;
    if (s.grabWindow)
        s.grabWindow->setKeyboardGrabEnabled(false);
    s.grabWindow = nullptr;
}

// The keyboard goes to the recording window: the given one, else the active modal dialog, else the
// active window.
void grabKeyboard(QWidget* preferred) {
    HookState& s = state();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QWidget* w = preferred;
        if (w == nullptr)
            w = QApplication::activeModalWidget();
        if (w == nullptr)
            w = QApplication::activeWindow();
        if (w == nullptr || !w->isVisible() || s.grabWidget.data() == w)
            return;
        releaseGrab(s);
        w->grabKeyboard();
        s.grabWidget = w;
        return;
    }
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr && !s.grabWindow) {
        QWindow* win = QGuiApplication::focusWindow();
        if (win != nullptr && win->setKeyboardGrabEnabled(true))
            s.grabWindow = win;
    }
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
    if (QCoreApplication::instance() != nullptr && onMainThread()) {
        releaseGrab(*this);
        updateFilter(*this);
    }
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

bool keyEvent(QKeyEvent* event) {
    HookState& s = state();
    const bool up = event->type() == QEvent::KeyRelease;
    const quint32 native = event->nativeScanCode();
    if (up && event->isAutoRepeat()) {
        // Auto-repeat is a run of key-downs: its releases are not reported.
        const auto it = s.downBlocked.find(native);
        return it != s.downBlocked.end() && it->second;
    }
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
        // Shortcuts would take keys before the window sees them.
        if (s.keyboard != nullptr) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::WindowActivate:
        if (s.keyboard != nullptr && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            grabKeyboard(static_cast<QWidget*>(watched));
        return false;
    case QEvent::Hide:
        if (s.grabWidget && watched == s.grabWidget.data())
            releaseGrab(s);
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Each key event reaches the top-level window first; later deliveries to widgets are not new keys.
        if (s.keyboard == nullptr || !watched->isWindowType())
            return false;
        return keyEvent(static_cast<QKeyEvent*>(event));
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
    s.downBlocked.clear();
    updateFilter(s);
    grabKeyboard(nullptr);
    return 1;
}

KV_HOOK_EXPORT int DisableKeyboardHook() {
    if (!onMainThread())
        return 0;
    HookState& s = state();
    s.keyboard = nullptr;
    s.keyboardUser = nullptr;
    s.downBlocked.clear();
    releaseGrab(s);
    updateFilter(s);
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

// Diagnostics: 1 while the event filter is installed on the application.
KV_HOOK_EXPORT int HookFilterInstalled() {
    return state().filterInstalled ? 1 : 0;
}
