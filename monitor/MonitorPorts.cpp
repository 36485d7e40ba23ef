/*
 * Builds the production set of monitor ports: the real configuration-window lookup and window
 * messaging, a microphone action that does nothing, and log output for user messages.
 */
#include "monitor/MonitorPorts.h"

#include "core/ProgramWindows.h"

#include <QDebug>

namespace kv::monitor {

TMonitorPorts TMonitorPorts::Default() {
    TMonitorPorts ports;
    ports.FindConfigWindow = [] { return kv::FindConfigWindow(); };
    ports.PostMessage = [](ipc::WindowHandle window, std::uint32_t message, std::int64_t wParam,
                           std::int64_t lParam) {
        // A zero handle is refused before the IPC call, so a missing configuration window yields
        // false and nothing is posted.
        return window != 0 && ipc::postMessage(window, message, wParam, lParam);
    };
    ports.SendMessage = [](ipc::WindowHandle window, std::uint32_t message, std::int64_t wParam,
                           std::int64_t lParam) {
        return window != 0 && ipc::sendMessage(window, message, wParam, lParam);
    };
    ports.MicrophoneMute = [] {};
    ports.TellUser = [](const QString& text) { qWarning().noquote() << text; };
    return ports;
}

} // namespace kv::monitor
