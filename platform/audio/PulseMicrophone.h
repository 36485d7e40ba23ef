#pragma once
// The microphone through libpulse: the server's default source "@DEFAULT_SOURCE@".
//
// A private, unthreaded libpulse main loop runs only inside the calls, on the caller's thread, and
// every wait in a call shares one deadline (the wait limit), so the caller is never held longer than
// that. The connection is made without starting a server (PULSE_SERVER, the client configuration or
// the user's runtime socket decide where it goes) and is kept between calls; when the server went
// away it is replaced at the start of the next call.

#include "platform/audio/MicrophoneControl.h"

#include <chrono>
#include <cstdint>

struct pa_mainloop;
struct pa_context;
struct pa_operation;

namespace kv::audio {

class PulseMicrophone final : public MicrophoneControl {
public:
    explicit PulseMicrophone(std::chrono::milliseconds waitLimit);
    ~PulseMicrophone() override;

    MuteResult muteState() override;
    MuteResult toggleMute() override;
    void disconnect() override;

private:
    using Clock = std::chrono::steady_clock;

    // What the server says about its default source.
    struct SourceState {
        MuteResult result = MuteResult::Failed; // Muted/Unmuted when it is a microphone
        std::uint32_t index = 0;
    };

    bool connect(Clock::time_point deadline);
    SourceState queryDefaultSource(Clock::time_point deadline);
    // Runs the main loop until *done is true; false when the deadline passed or the connection failed.
    bool runUntil(const bool* done, Clock::time_point deadline);
    // Waits for an operation to finish and releases it (cancelling it when it did not).
    bool finish(pa_operation* op, const bool* done, Clock::time_point deadline);
    bool contextReady() const;

    std::chrono::milliseconds m_waitLimit;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

} // namespace kv::audio
