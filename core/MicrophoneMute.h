#pragma once
// TMicrophoneMute: the monitor's microphone-mute button. Each press of a mouse button whose function
// is Mute(Microphone) toggles the mute state of the user's default microphone (the sound server's
// default recording source, looked up again on every press, so a microphone plugged in or chosen
// after start is the one that is toggled).
//
// The monitor prepares it at start (InitCoreAudio), calls MicrophoneMute once per press report, and
// releases it at exit (ReleaseCoreAudio, also done by the destructor). Nothing here raises or shows a
// message: without a sound server or without a microphone a press does nothing, and the set-up is
// tried again on the next press. A press never sets the mute state more than once.
//
// Runs on the monitor's main thread; a call holds it for at most about one second (the sound
// backend's wait limit).

#include "platform/audio/MicrophoneControl.h"

namespace kv {

class TMicrophoneMute {
public:
    // control: the microphone to act on; nullptr takes the process-wide one (kv::audio::defaultMicrophone,
    // which tests can replace with a fake). The caller keeps ownership.
    explicit TMicrophoneMute(audio::MicrophoneControl* control = nullptr);
    ~TMicrophoneMute();
    TMicrophoneMute(const TMicrophoneMute&) = delete;
    TMicrophoneMute& operator=(const TMicrophoneMute&) = delete;

    // Set-up: reaches the sound server and looks for a microphone. True when one was found; then the
    // endpoint stays set for the life of the object. Errors are swallowed.
    bool InitCoreAudio();
    // One press: sets up first when no endpoint is set; with an endpoint, reads the mute state and sets
    // the opposite. Returns what happened (the new state, NoMicrophone, or Failed) for logging; the
    // caller may ignore it.
    audio::MuteResult MicrophoneMute();
    // Drops the connection to the sound server and forgets the endpoint.
    void ReleaseCoreAudio();

    bool HasEndpoint() const { return FEndpoint; }

private:
    audio::MicrophoneControl& m_control;
    bool FEndpoint = false;
    audio::MuteResult m_setUpResult = audio::MuteResult::Failed;
};

} // namespace kv
