#pragma once
// The microphone through libpulse: the server's default source "@DEFAULT_SOURCE@".
//
// A private, unthreaded libpulse main loop runs only inside the calls, on the caller's thread, and
// every wait in a call shares one deadline (the wait limit), so the caller is never held longer than
// that. The connection is made without starting a server (PULSE_SERVER, the client configuration or
// the user's runtime socket decide where it goes) and is kept between calls; when the server went
// away it is replaced at the start of the next call.
//
// The change notification is a subscription to the server's source and server events on that same
// connection. It follows the default source: a server event (a new default) or a source that comes or
// goes makes it ask for the default source again once the main loop has returned, and every call that
// asks for the default source anyway brings it up to date.
// Between calls, the registering thread's Qt event loop watches the connection's descriptors (socket
// notifiers on the descriptors the main loop polls) and runs the main loop without waiting when one
// becomes readable; the events of the microphone are handed to the callback after the main loop has
// returned, never from inside it.

#include "platform/audio/MicrophoneControl.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <poll.h>
#include <pulse/def.h>

class QSocketNotifier;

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
    bool registerChangeNotify(std::function<void()> onChange) override;
    std::optional<double> masterVolumeLevel() override;

private:
    using Clock = std::chrono::steady_clock;

    // What the server says about its default source.
    struct SourceState {
        MuteResult result = MuteResult::Failed; // Muted/Unmuted when it is a microphone
        std::uint32_t index = 0;
        double volumeDb = 0.0;
    };

    // Ends every public call: hands pending change events to the callback and fits the descriptor
    // watch to the connection as it is now.
    class CallEnd;

    // Makes sure there is a ready connection (a new one is subscribed again when a callback is
    // registered); false when none could be had before the deadline.
    bool connect(Clock::time_point deadline);
    // Drops the connection; the registered callback stays for the next one.
    void dropConnection();
    bool subscribe(Clock::time_point deadline);
    SourceState queryDefaultSource(Clock::time_point deadline);
    // Connects (when needed) and asks for the default source; a failure drops the connection.
    SourceState currentSource(Clock::time_point deadline);
    // The subscription follows the default source of `state` (an answer of now); a change of
    // microphone counts as a change of it.
    void followDefaultSource(const SourceState& state);
    // Runs the main loop until *done is true; false when the deadline passed or the connection failed.
    bool runUntil(const bool* done, Clock::time_point deadline);
    // Waits for an operation to finish and releases it (cancelling it when it did not).
    bool finish(pa_operation* op, const bool* done, Clock::time_point deadline);
    bool contextReady() const;

    static int pollAndRecord(pollfd* fds, unsigned long count, int timeout, void* self);
    static void onSubscription(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                               void* self);
    void watchDescriptors();
    void unwatchDescriptors();
    void descriptorReady();
    void deliverChanges();

    std::chrono::milliseconds m_waitLimit;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;

    std::function<void()> m_onChange;
    bool m_subscribed = false;            // on the present connection
    std::uint32_t m_watchedSource = 0;    // index of the microphone the subscription follows (the default)
    bool m_defaultMayHaveChanged = false; // an event since the last answer may mean another default
    int m_pendingChanges = 0;             // change events not yet handed to m_onChange
    std::vector<pollfd> m_polled;         // what the main loop polled last
    std::vector<QSocketNotifier*> m_notifiers;
    bool m_inDescriptorReady = false;
};

} // namespace kv::audio
