/*
 * Connects the shared system mouse parameters to this application. On X11 it names the display
 * taken from DISPLAY, and it installs a callback that copies wheel scroll lines and double-click
 * time into Qt's style hints. It then applies the local settings.
 */
#include "cfg/AppMouseSettings.h"

#include "platform/mouse/MouseParameters.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace kv {

void InstallApplicationMouseSettings() {
    mouse::SystemMouseParameters& system = mouse::defaultMouseParameters();
    // Only the xcb platform is given a display; on any other platform none is set.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        system.SetX11Display(qgetenv("DISPLAY"));
    system.SetLocalApplier([](int wheelScrollLines, int doubleClickTime) {
        if (QStyleHints* hints = QGuiApplication::styleHints()) {
            hints->setWheelScrollLines(wheelScrollLines);
            hints->setMouseDoubleClickInterval(doubleClickTime);
        }
    });
    // Comes after SetLocalApplier, so the callback installed above is already in place when the
    // local settings are applied.
    system.ApplyLocalSettings();
}

} // namespace kv
