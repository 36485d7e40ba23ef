/*
 * Finds each program's main window by its fixed class name. Raising activates that window, or
 * starts the executable when no window is found.
 */
#include "core/ProgramWindows.h"

#include "core/SharedNames.h"
#include "platform/ipc/ProgramLauncher.h"

namespace kv {

namespace {
bool raiseOrStart(const char* className, const char* exeName) {
    if (const ipc::WindowHandle window = ipc::findWindow(QString::fromLatin1(className)))
        return ipc::activateWindow(window);
    // Success here means only that startProgram returned a value; the new window is not awaited.
    return ipc::startProgram(QString::fromLatin1(exeName)).has_value();
}
} // namespace

ipc::WindowHandle FindMonitorWindow() {
    return ipc::findWindow(QString::fromLatin1(MonitorMainFormClass));
}

ipc::WindowHandle FindConfigWindow() {
    return ipc::findWindow(QString::fromLatin1(ConfigMainFormClass));
}

bool RaiseOrStartMonitor() {
    return raiseOrStart(MonitorMainFormClass, MonitorExeName);
}

bool RaiseOrStartConfig() {
    return raiseOrStart(ConfigMainFormClass, ConfigExeName);
}

} // namespace kv
