#pragma once
// What the monitor's controllers reach outside themselves: the configuration program's window and
// the microphone. The defaults are the real ones; tests put recorders in place.

#include "platform/ipc/WindowLink.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kv::monitor {

struct TMonitorPorts {
    // The configuration window (class "TKVCFGMAIN"); 0 when the configuration program is not running.
    std::function<ipc::WindowHandle()> FindConfigWindow;
    // Posts / sends a message to a window; false when it did not get there (no window: nothing happens).
    std::function<bool(ipc::WindowHandle, std::uint32_t, std::int64_t, std::int64_t)> PostMessage;
    std::function<bool(ipc::WindowHandle, std::uint32_t, std::int64_t, std::int64_t)> SendMessage;
    // Toggles the mute state of the microphone (the monitor's MicrophoneMute).
    std::function<void()> MicrophoneMute;
    // Tells the user something the monitor found (the form shows a tray message where the desktop
    // shows them; the default writes one line to the log).
    std::function<void(const QString& text)> TellUser;

    // The real window link, no microphone and the log (the form puts its own in place).
    static TMonitorPorts Default();
};

} // namespace kv::monitor
