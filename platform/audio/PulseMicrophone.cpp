#include "platform/audio/PulseMicrophone.h"

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <algorithm>
#include <climits>

namespace kv::audio {

namespace {

constexpr const char* kDefaultSource = "@DEFAULT_SOURCE@";
constexpr const char* kClientName = "KVMon";

struct SourceReply {
    bool done = false;
    bool found = false;
    bool monitor = false;
    bool muted = false;
    std::uint32_t index = PA_INVALID_INDEX;
    int error = 0;
};

void onSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* userdata) {
    auto* reply = static_cast<SourceReply*>(userdata);
    if (eol < 0) {
        reply->error = pa_context_errno(context);
        reply->done = true;
        return;
    }
    if (eol > 0) {
        reply->done = true;
        return;
    }
    if (info && !reply->found) {
        reply->found = true;
        reply->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        reply->muted = info->mute != 0;
        reply->index = info->index;
    }
}

struct SuccessReply {
    bool done = false;
    bool success = false;
};

void onSuccess(pa_context*, int success, void* userdata) {
    auto* reply = static_cast<SuccessReply*>(userdata);
    reply->success = success != 0;
    reply->done = true;
}

} // namespace

PulseMicrophone::PulseMicrophone(std::chrono::milliseconds waitLimit) : m_waitLimit(waitLimit) {}

PulseMicrophone::~PulseMicrophone() {
    disconnect();
}

void PulseMicrophone::disconnect() {
    if (m_context) {
        // Pending operations are cancelled here: none of their callbacks can run later.
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_loop) {
        pa_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

bool PulseMicrophone::contextReady() const {
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

namespace {

// One pass of the main loop, waiting no later than the deadline (not at all when it has passed).
bool iterateOnce(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    const auto usec = std::clamp<long long>(left.count(), 0, INT_MAX);
    if (pa_mainloop_prepare(loop, static_cast<int>(usec)) < 0)
        return false;
    if (pa_mainloop_poll(loop) < 0)
        return false;
    return pa_mainloop_dispatch(loop) >= 0;
}

} // namespace

bool PulseMicrophone::runUntil(const bool* done, Clock::time_point deadline) {
    while (!*done) {
        if (!contextReady() || Clock::now() >= deadline)
            return false;
        if (!iterateOnce(m_loop, deadline))
            return false;
    }
    return true;
}

bool PulseMicrophone::finish(pa_operation* op, const bool* done, Clock::time_point deadline) {
    if (!op)
        return false;
    const bool ok = runUntil(done, deadline);
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op); // its callback, which points at the caller's reply, is dropped
    pa_operation_unref(op);
    return ok;
}

bool PulseMicrophone::connect(Clock::time_point deadline) {
    if (contextReady()) {
        // Take in what has arrived since the last call without waiting: a server that went away
        // shows up here as a failed connection.
        iterateOnce(m_loop, Clock::now());
        if (contextReady())
            return true;
    }
    disconnect();
    m_loop = pa_mainloop_new();
    if (!m_loop)
        return false;
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), kClientName);
    if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        disconnect();
        return false;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state) || Clock::now() >= deadline || !iterateOnce(m_loop, deadline)) {
            disconnect();
            return false;
        }
    }
}

PulseMicrophone::SourceState PulseMicrophone::queryDefaultSource(Clock::time_point deadline) {
    SourceState state;
    SourceReply reply;
    pa_operation* op = pa_context_get_source_info_by_name(m_context, kDefaultSource, onSourceInfo, &reply);
    if (!finish(op, &reply.done, deadline))
        return state; // Failed
    if (!reply.found) {
        // No default source at all: the server answers "no such entity".
        state.result = (reply.error == 0 || reply.error == PA_ERR_NOENTITY) ? MuteResult::NoMicrophone
                                                                            : MuteResult::Failed;
        return state;
    }
    if (reply.monitor) {
        // The server fell back to the monitor of an output: there is no microphone to mute.
        state.result = MuteResult::NoMicrophone;
        return state;
    }
    state.result = reply.muted ? MuteResult::Muted : MuteResult::Unmuted;
    state.index = reply.index;
    return state;
}

MuteResult PulseMicrophone::muteState() {
    const auto deadline = Clock::now() + m_waitLimit;
    if (!connect(deadline))
        return MuteResult::Failed;
    const SourceState state = queryDefaultSource(deadline);
    if (state.result == MuteResult::Failed)
        disconnect(); // dead or silent server: a later call starts over with a fresh connection
    return state.result;
}

MuteResult PulseMicrophone::toggleMute() {
    const auto deadline = Clock::now() + m_waitLimit;
    if (!connect(deadline))
        return MuteResult::Failed;
    const SourceState state = queryDefaultSource(deadline);
    if (state.result == MuteResult::Failed) {
        disconnect();
        return MuteResult::Failed;
    }
    if (state.result == MuteResult::NoMicrophone)
        return MuteResult::NoMicrophone;

    // Set the opposite on the very source that was read, even if the default changes meanwhile.
    const bool mute = state.result == MuteResult::Unmuted;
    SuccessReply reply;
    pa_operation* op =
        pa_context_set_source_mute_by_index(m_context, state.index, mute ? 1 : 0, onSuccess, &reply);
    if (!finish(op, &reply.done, deadline)) {
        disconnect();
        return MuteResult::Failed;
    }
    if (!reply.success)
        return MuteResult::Failed; // the source went away between the two requests
    return mute ? MuteResult::Muted : MuteResult::Unmuted;
}

std::unique_ptr<MicrophoneControl> createPulseMicrophone(std::chrono::milliseconds waitLimit) {
    return std::make_unique<PulseMicrophone>(waitLimit);
}

} // namespace kv::audio
