#include "core/MicrophoneMute.h"

namespace kv {

TMicrophoneMute::TMicrophoneMute(audio::MicrophoneControl* control)
    : m_control(control ? *control : audio::defaultMicrophone()) {}

TMicrophoneMute::~TMicrophoneMute() {
    ReleaseCoreAudio();
}

bool TMicrophoneMute::InitCoreAudio() {
    if (!FEndpoint) {
        m_setUpResult = m_control.muteState();
        FEndpoint = m_setUpResult == audio::MuteResult::Muted || m_setUpResult == audio::MuteResult::Unmuted;
    }
    return FEndpoint;
}

audio::MuteResult TMicrophoneMute::MicrophoneMute() {
    if (!FEndpoint && !InitCoreAudio())
        return m_setUpResult; // no server or no microphone: the press does nothing
    return m_control.toggleMute();
}

void TMicrophoneMute::ReleaseCoreAudio() {
    m_control.disconnect();
    FEndpoint = false;
}

} // namespace kv
