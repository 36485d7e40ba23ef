#pragma once
// How the two programs find, notify, start and raise each other's main window.

#include "platform/ipc/WindowLink.h"

namespace kv {

// The monitor's main window (class MonitorMainFormClass, any title); 0 when the monitor is not running.
ipc::WindowHandle FindMonitorWindow();
// The configuration program's main window (class ConfigMainFormClass); 0 when it is not running.
ipc::WindowHandle FindConfigWindow();

// Raises the other program's main window when it runs, otherwise starts it from the program folder.
// A failed start is not reported (false is returned, nothing else happens).
bool RaiseOrStartMonitor();
bool RaiseOrStartConfig();

} // namespace kv
