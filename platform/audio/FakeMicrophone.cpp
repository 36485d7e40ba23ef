#include "platform/audio/FakeMicrophone.h"

namespace kv::audio {

MuteResult FakeMicrophone::current() {
    m_connected = m_serverUp;
    if (!m_serverUp)
        return MuteResult::Failed;
    if (!m_present)
        return MuteResult::NoMicrophone;
    return m_muted ? MuteResult::Muted : MuteResult::Unmuted;
}

MuteResult FakeMicrophone::muteState() {
    ++m_stateCalls;
    return current();
}

MuteResult FakeMicrophone::toggleMute() {
    ++m_toggleCalls;
    const MuteResult state = current();
    if (state != MuteResult::Muted && state != MuteResult::Unmuted)
        return state;
    m_muted = !m_muted;
    ++m_setCount;
    if (m_loseNextAnswer) {
        m_loseNextAnswer = false;
        m_connected = false;
        return MuteResult::Failed;
    }
    return m_muted ? MuteResult::Muted : MuteResult::Unmuted;
}

void FakeMicrophone::disconnect() {
    ++m_disconnectCalls;
    m_connected = false;
}

} // namespace kv::audio
