#pragma once
// The microphone of the user's session: whether there is one, whether it is muted, and a toggle of
// its mute state. One interface, two backends: the sound server through libpulse (PulseAudio, and
// PipeWire through pipewire-pulse), and a fake for tests that must not touch a real microphone.
//
// "The microphone" is the server's default source at the moment of each call. A default source that is
// the monitor of an output (what the server falls back to when no recording device is present) is not
// a microphone.
//
// Threads: an object is used from one thread at a time (from the thread that registered a change
// notification, while one is registered). Every call returns within about the backend's wait limit
// (one second for the sound server), whatever the server does.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kv::audio {

enum class MuteResult {
    Muted,        // the microphone is (now) muted
    Unmuted,      // the microphone is (now) not muted
    NoMicrophone, // the server answers but has no microphone: nothing was changed
    Failed,       // no server, the server died or did not answer in time: nothing known
};

const char* toString(MuteResult result);

class MicrophoneControl {
public:
    virtual ~MicrophoneControl() = default;
    MicrophoneControl() = default;
    MicrophoneControl(const MicrophoneControl&) = delete;
    MicrophoneControl& operator=(const MicrophoneControl&) = delete;

    // The present mute state of the microphone (Muted/Unmuted), or why there is none. Changes nothing.
    virtual MuteResult muteState() = 0;
    bool isMuted() { return muteState() == MuteResult::Muted; }
    // True when the server can be reached and has a microphone. Changes nothing.
    bool isAvailable() {
        const MuteResult state = muteState();
        return state == MuteResult::Muted || state == MuteResult::Unmuted;
    }
    // Reads the mute state of the microphone and sets the opposite, waiting until the server has done
    // it: Muted/Unmuted is the new state. The state is set at most once per call; a call that fails
    // is never repeated by the backend, so a failure may leave the state changed or not.
    virtual MuteResult toggleMute() = 0;
    // Drops the connection to the server (the next call makes a new one) and ends the change
    // notification.
    virtual void disconnect() = 0;

    // Change notification of the microphone, the stand-in of an endpoint-volume callback: after a
    // successful registration, `onChange` runs once for every change that the server reports of the
    // microphone (its volume or its mute state, changed by this program or another). It follows the
    // default source: when another source becomes the microphone, `onChange` runs once for that, and
    // from then on for the changes of the new one alone (none while the default is no microphone). It
    // runs on the registering thread, from that thread's event loop (or at the end of a later call of
    // this object), never inside the backend. A new registration replaces the old one. True when
    // there is a microphone and the server confirmed the registration within the wait limit. When the
    // connection is lost, the call that makes a new one registers again.
    virtual bool registerChangeNotify(std::function<void()> onChange) = 0;
    // The master volume level of the microphone in decibels (-infinity when it is silent); nothing when
    // there is no microphone or no answer. Changes nothing.
    virtual std::optional<double> masterVolumeLevel() = 0;
};

// The libpulse backend. It connects without starting a server and honours PULSE_SERVER; each call
// waits at most waitLimit for the server in all. A connection found dead at the start of a call is
// replaced by a new one in that call.
std::unique_ptr<MicrophoneControl>
createPulseMicrophone(std::chrono::milliseconds waitLimit = std::chrono::seconds(1));

// The process-wide microphone: the libpulse backend, created on first use, or the one a test put in
// place with setMicrophoneOverride (nullptr restores the default; the caller keeps ownership).
MicrophoneControl& defaultMicrophone();
void setMicrophoneOverride(MicrophoneControl* control);

} // namespace kv::audio
