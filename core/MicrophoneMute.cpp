/*
 * Wraps a MicrophoneControl so that each press toggles the mute state, with set-up done lazily.
 * The first muteState read that answers Muted or Unmuted marks the endpoint, and later presses go
 * straight to toggleMute.
 */
#include "core/MicrophoneMute.h"

#include <utility>

namespace kv {

long TMyEndpointVolumeCallback::OnNotify() {
    ++m_notifyCount;
    FVolumeUpdating = true;
    FVolumeUpdating = false;
    return 0;
}

// A null control binds the reference to audio::defaultMicrophone(); because m_control is a
// reference, the control given must outlive this object.
TMicrophoneMute::TMicrophoneMute(audio::MicrophoneControl* control,
                                 std::shared_ptr<TMyEndpointVolumeCallback> callback)
    : m_control(control ? *control : audio::defaultMicrophone()), m_volumeCallback(std::move(callback)) {}

TMicrophoneMute::~TMicrophoneMute() {
    ReleaseCoreAudio();
}

bool TMicrophoneMute::InitCoreAudio() {
    if (FEndpoint)
        return true;
    m_setUpResult = m_control.muteState();
    // Any other answer, such as NoMicrophone or Failed, leaves FEndpoint false and stays in
    // m_setUpResult so that MicrophoneMute can return it.
    FEndpoint = m_setUpResult == audio::MuteResult::Muted || m_setUpResult == audio::MuteResult::Unmuted;
    if (!FEndpoint)
        return false;
    bool registered = true;
    if (m_volumeCallback) {
        // The lambda holds its own shared_ptr copy, so the callback object lives as long as the
        // lambda does.
        registered = m_control.registerChangeNotify([callback = m_volumeCallback] { callback->OnNotify(); });
    }
    if (registered)
        ReadMasterVolumeLevel(); // nothing uses the level
    return true;
}

std::optional<double> TMicrophoneMute::ReadMasterVolumeLevel() {
    return m_control.masterVolumeLevel();
}

audio::MuteResult TMicrophoneMute::MicrophoneMute() {
    if (!FEndpoint && !InitCoreAudio())
        return m_setUpResult; // no server or no microphone: the press does nothing
    // Reached only with an endpoint set; a failed set-up returns above without touching the mute
    // state.
    return m_control.toggleMute();
}

void TMicrophoneMute::ReleaseCoreAudio() {
    m_control.disconnect();
    // With FEndpoint cleared, the next press runs InitCoreAudio again.
    FEndpoint = false;
}

} // namespace kv
