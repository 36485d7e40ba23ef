#pragma once
// Helpers of the monitor's tests: profiles with chosen button functions in the registry, and ports
// that record what the monitor sends instead of reaching another program.

#include "core/settings/DataModule.h"
#include "core/settings/ProfileRecords.h"
#include "monitor/MonitorPorts.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kvtest {

// Gives button `button` of profile `profile` the function row `functionIndex`, in the data module's
// store and in the registry.
inline void setButtonFunction(kv::TDM& dm, int profile, int button, std::uint16_t functionIndex) {
    auto info = std::make_unique<kv::TMouseProfileInfo>();
    dm.ReadProfileInfo(*info, profile);
    info->ConfigInfo.ButtonFuncInfo[button].FunctionIndex = functionIndex;
    dm.SaveBackToProfileInfo(*info, profile);
    dm.SaveProfileInfoToRegistry(profile);
}

inline std::uint16_t workingFunction(const kv::TDM& dm, int button) {
    return dm.FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo[button].FunctionIndex;
}

struct SentMessage {
    bool sent = false; // false: posted
    kv::ipc::WindowHandle window = 0;
    std::uint32_t message = 0;
    std::int64_t wParam = 0;
    std::int64_t lParam = 0;
    bool operator==(const SentMessage&) const = default;
};

// Ports whose configuration window is `configWindow` (0: not running) and that record every message,
// every microphone toggle and what the user is told.
struct RecordingPorts {
    kv::ipc::WindowHandle configWindow = 77;
    std::vector<SentMessage> messages;
    int mutes = 0;
    int lookups = 0;
    std::vector<QString> told; // what the monitor told the user
    // Runs inside a send, as the configuration window's handler would.
    std::function<void(const SentMessage&)> onSend;

    kv::monitor::TMonitorPorts ports() {
        kv::monitor::TMonitorPorts p;
        p.FindConfigWindow = [this] {
            ++lookups;
            return configWindow;
        };
        p.PostMessage = [this](kv::ipc::WindowHandle w, std::uint32_t m, std::int64_t wp, std::int64_t lp) {
            if (w == 0)
                return false;
            messages.push_back({false, w, m, wp, lp});
            return true;
        };
        p.SendMessage = [this](kv::ipc::WindowHandle w, std::uint32_t m, std::int64_t wp, std::int64_t lp) {
            if (w == 0)
                return false;
            messages.push_back({true, w, m, wp, lp});
            if (onSend)
                onSend(messages.back());
            return true;
        };
        p.MicrophoneMute = [this] { ++mutes; };
        p.TellUser = [this](const QString& text) { told.push_back(text); };
        return p;
    }
};

} // namespace kvtest
