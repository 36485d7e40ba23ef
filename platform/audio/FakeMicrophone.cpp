/*
 * Holds a scripted microphone state for tests. Every query goes through current(), which also
 * marks the connection as up or down to match the server.
 */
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

// The state flips and the notification runs before the lost-answer check, so a toggle that reports
// Failed still leaves the state changed and notified.
MuteResult FakeMicrophone::toggleMute() {
    ++m_toggleCalls;
    const MuteResult state = current();
    if (state != MuteResult::Muted && state != MuteResult::Unmuted)
        return state;
    m_muted = !m_muted;
    ++m_setCount;
    notify();
    if (m_loseNextAnswer) {
        m_loseNextAnswer = false;
        m_connected = false;
        return MuteResult::Failed;
    }
    return m_muted ? MuteResult::Muted : MuteResult::Unmuted;
}

// With the callback dropped, later changes notify no one until the next registration.
void FakeMicrophone::disconnect() {
    ++m_disconnectCalls;
    m_connected = false;
    m_onChange = nullptr;
}

bool FakeMicrophone::registerChangeNotify(std::function<void()> onChange) {
    ++m_registrations;
    const MuteResult state = current();
    if (state != MuteResult::Muted && state != MuteResult::Unmuted)
        return false;
    m_onChange = std::move(onChange);
    return true;
}

std::optional<double> FakeMicrophone::masterVolumeLevel() {
    ++m_volumeReads;
    const MuteResult state = current();
    if (state != MuteResult::Muted && state != MuteResult::Unmuted)
        return std::nullopt;
    return m_volumeDb;
}

void FakeMicrophone::changeFromOutside(bool muted) {
    m_muted = muted;
    notify();
}

void FakeMicrophone::notify() {
    // A copy is run, so the callback may disconnect or register another one while it runs.
    if (const std::function<void()> onChange = m_onChange)
        onChange();
}

} // namespace kv::audio
