#pragma once
// TMicrophoneMute: the monitor's microphone-mute button. Each press of a mouse button whose function
// is Mute(Microphone) toggles the mute state of the user's default microphone (the sound server's
// default recording source, looked up again on every press, so a microphone plugged in or chosen
// after start is the one that is toggled).
//
// The monitor prepares it at start (InitCoreAudio), calls MicrophoneMute once per press report, and
// releases it at exit (ReleaseCoreAudio, also done by the destructor). Nothing here raises or shows a
// message: without a sound server or without a microphone a press does nothing, and the set-up is
// tried again on the next press. A press never sets the mute state more than once. Once set up, the
// endpoint-volume callback (when one was given) hears of every change of the microphone's volume or
// mute state, from the event loop of the monitor's main thread.
//
// TMyEndpointVolumeCallback is the endpoint-volume callback.
//
// Runs on the monitor's main thread; every exchange with the sound server in a call holds it for at
// most about one second (the sound backend's wait limit), and a set-up step that fails ends the set-up.

#include "platform/audio/MicrophoneControl.h"

#include <atomic>
#include <memory>
#include <optional>

namespace kv {

// The endpoint-volume callback: OnNotify runs for every change of the microphone that the sound server
// reports. It raises the monitor's FVolumeUpdating flag and lowers it at once (nothing reads it), and
// answers 0 (success).
class TMyEndpointVolumeCallback {
public:
    explicit TMyEndpointVolumeCallback(std::atomic<bool>& AVolumeUpdating)
        : FVolumeUpdating(AVolumeUpdating) {}
    long OnNotify();
    // Notifications so far (diagnostics and tests).
    int NotifyCount() const { return m_notifyCount.load(); }

private:
    std::atomic<bool>& FVolumeUpdating;
    std::atomic<int> m_notifyCount{0};
};

class TMicrophoneMute {
public:
    // control: the microphone to act on; nullptr takes the process-wide one (kv::audio::defaultMicrophone,
    // which tests can replace with a fake). The caller keeps ownership.
    // callback: registered with the microphone at set-up (nullptr: none).
    explicit TMicrophoneMute(audio::MicrophoneControl* control = nullptr,
                             std::shared_ptr<TMyEndpointVolumeCallback> callback = nullptr);
    ~TMicrophoneMute();
    TMicrophoneMute(const TMicrophoneMute&) = delete;
    TMicrophoneMute& operator=(const TMicrophoneMute&) = delete;

    // Set-up: reaches the sound server and looks for a microphone. True when one was found; then the
    // endpoint stays set for the life of the object, the callback is registered for its changes
    // (RegisterControlChangeNotify) and, when that worked, its volume is read (ReadMasterVolumeLevel).
    // Errors are swallowed.
    bool InitCoreAudio();
    // The microphone's master volume level in decibels; nothing when it cannot be read.
    std::optional<double> ReadMasterVolumeLevel();
    // One press: sets up first when no endpoint is set; with an endpoint, reads the mute state and sets
    // the opposite. Returns what happened (the new state, NoMicrophone, or Failed) for logging; the
    // caller may ignore it.
    audio::MuteResult MicrophoneMute();
    // Drops the connection to the sound server and forgets the endpoint.
    void ReleaseCoreAudio();

    bool HasEndpoint() const { return FEndpoint; }

private:
    audio::MicrophoneControl& m_control;
    std::shared_ptr<TMyEndpointVolumeCallback> m_volumeCallback;
    bool FEndpoint = false;
    audio::MuteResult m_setUpResult = audio::MuteResult::Failed;
};

} // namespace kv
