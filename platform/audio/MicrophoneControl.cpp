/*
 * Names each MuteResult for messages and holds the process-wide microphone: an override set by
 * setMicrophoneOverride wins, and otherwise a libpulse backend is made on first use and kept; one
 * mutex guards both pointers.
 */
#include "platform/audio/MicrophoneControl.h"

#include <mutex>

namespace kv::audio {

const char* toString(MuteResult result) {
    switch (result) {
    case MuteResult::Muted:
        return "muted";
    case MuteResult::Unmuted:
        return "unmuted";
    case MuteResult::NoMicrophone:
        return "no microphone";
    case MuteResult::Failed:
        return "failed";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

namespace {
std::mutex g_mutex;
MicrophoneControl* g_override = nullptr;
std::unique_ptr<MicrophoneControl> g_default;
} // namespace

MicrophoneControl& defaultMicrophone() {
    std::lock_guard lock(g_mutex);
    if (g_override)
        return *g_override;
    if (!g_default)
        g_default = createPulseMicrophone();
    return *g_default;
}

void setMicrophoneOverride(MicrophoneControl* control) {
    std::lock_guard lock(g_mutex);
    g_override = control;
}

} // namespace kv::audio
