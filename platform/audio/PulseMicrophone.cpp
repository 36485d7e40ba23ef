#include "platform/audio/PulseMicrophone.h"

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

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
    double volumeDb = 0.0;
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
        reply->volumeDb = pa_sw_volume_to_dB(pa_cvolume_max(&info->volume));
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

// Every public call ends through one of these (also on its early returns).
class PulseMicrophone::CallEnd {
public:
    explicit CallEnd(PulseMicrophone& mic) : m_mic(mic) {}
    ~CallEnd() {
        m_mic.watchDescriptors();
        m_mic.deliverChanges();
    }
    CallEnd(const CallEnd&) = delete;
    CallEnd& operator=(const CallEnd&) = delete;

private:
    PulseMicrophone& m_mic;
};

PulseMicrophone::~PulseMicrophone() {
    disconnect();
}

void PulseMicrophone::disconnect() {
    m_onChange = nullptr;
    m_pendingChanges = 0;
    dropConnection();
}

void PulseMicrophone::dropConnection() {
    // The watch goes first: the descriptors close with the connection.
    unwatchDescriptors();
    m_subscribed = false;
    m_polled.clear();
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
    dropConnection();
    m_loop = pa_mainloop_new();
    if (!m_loop)
        return false;
    pa_mainloop_set_poll_func(m_loop, &PulseMicrophone::pollAndRecord, this);
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), kClientName);
    if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropConnection();
        return false;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state) || Clock::now() >= deadline || !iterateOnce(m_loop, deadline)) {
            dropConnection();
            return false;
        }
    }
    // A new connection: the registered notification follows the microphone of now.
    if (m_onChange)
        subscribe(deadline);
    return contextReady();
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
    state.volumeDb = reply.volumeDb;
    return state;
}

PulseMicrophone::SourceState PulseMicrophone::currentSource(Clock::time_point deadline) {
    if (!connect(deadline))
        return {};
    const SourceState state = queryDefaultSource(deadline);
    if (state.result == MuteResult::Failed)
        dropConnection(); // dead or silent server: a later call starts over with a fresh connection
    else
        followDefaultSource(state);
    return state;
}

void PulseMicrophone::followDefaultSource(const SourceState& state) {
    if (!m_subscribed)
        return;
    // The answer came after every event taken in so far: it is the default source of now.
    m_defaultMayHaveChanged = false;
    const bool microphone = state.result == MuteResult::Muted || state.result == MuteResult::Unmuted;
    const std::uint32_t now = microphone ? state.index : PA_INVALID_INDEX;
    if (now == m_watchedSource)
        return;
    m_watchedSource = now;
    if (microphone)
        ++m_pendingChanges; // another microphone, with a volume and a mute state of its own
}

MuteResult PulseMicrophone::muteState() {
    const CallEnd end(*this);
    return currentSource(Clock::now() + m_waitLimit).result;
}

std::optional<double> PulseMicrophone::masterVolumeLevel() {
    const CallEnd end(*this);
    const SourceState state = currentSource(Clock::now() + m_waitLimit);
    if (state.result != MuteResult::Muted && state.result != MuteResult::Unmuted)
        return std::nullopt;
    return state.volumeDb;
}

MuteResult PulseMicrophone::toggleMute() {
    const CallEnd end(*this);
    const auto deadline = Clock::now() + m_waitLimit;
    const SourceState state = currentSource(deadline);
    if (state.result == MuteResult::Failed || state.result == MuteResult::NoMicrophone)
        return state.result;

    // Set the opposite on the very source that was read, even if the default changes meanwhile.
    const bool mute = state.result == MuteResult::Unmuted;
    SuccessReply reply;
    pa_operation* op =
        pa_context_set_source_mute_by_index(m_context, state.index, mute ? 1 : 0, onSuccess, &reply);
    if (!finish(op, &reply.done, deadline)) {
        dropConnection();
        return MuteResult::Failed;
    }
    if (!reply.success)
        return MuteResult::Failed; // the source went away between the two requests
    return mute ? MuteResult::Muted : MuteResult::Unmuted;
}

// --- change notification ----------------------------------------------------------------------------

bool PulseMicrophone::registerChangeNotify(std::function<void()> onChange) {
    const CallEnd end(*this);
    m_onChange = std::move(onChange);
    m_pendingChanges = 0;
    m_subscribed = false;
    if (!m_onChange)
        return true;
    const auto deadline = Clock::now() + m_waitLimit;
    // A new connection subscribes by itself; an existing one is subscribed here.
    if (!connect(deadline))
        return false;
    return m_subscribed || subscribe(deadline);
}

bool PulseMicrophone::subscribe(Clock::time_point deadline) {
    m_subscribed = false;
    const SourceState state = queryDefaultSource(deadline);
    if (state.result != MuteResult::Muted && state.result != MuteResult::Unmuted)
        return false; // no microphone to follow (or no answer)
    m_watchedSource = state.index;
    m_defaultMayHaveChanged = false;
    pa_context_set_subscribe_callback(m_context, &PulseMicrophone::onSubscription, this);
    SuccessReply reply;
    // The server's events tell when another source becomes the default.
    pa_operation* op = pa_context_subscribe(
        m_context,
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
        onSuccess, &reply);
    if (!finish(op, &reply.done, deadline) || !reply.success)
        return false;
    m_subscribed = true;
    return true;
}

void PulseMicrophone::onSubscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                                     void* self) {
    auto* mic = static_cast<PulseMicrophone*>(self);
    if (!mic->m_subscribed)
        return;
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // Only noted here: the callback runs once the main loop has returned (deliverChanges), and the new
    // default source is asked for then (followDefaultSource).
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_CHANGE &&
        index == mic->m_watchedSource)
        ++mic->m_pendingChanges;
    else if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
             (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind != PA_SUBSCRIPTION_EVENT_CHANGE))
        mic->m_defaultMayHaveChanged = true; // a new default, or a source that came or went
}

void PulseMicrophone::deliverChanges() {
    while (m_pendingChanges > 0 && m_onChange) {
        --m_pendingChanges;
        const std::function<void()> onChange = m_onChange; // it may register anew
        onChange();
    }
    m_pendingChanges = 0;
}

int PulseMicrophone::pollAndRecord(pollfd* fds, unsigned long count, int timeout, void* self) {
    auto* mic = static_cast<PulseMicrophone*>(self);
    mic->m_polled.assign(fds, fds + count);
    return ::poll(fds, count, timeout);
}

void PulseMicrophone::watchDescriptors() {
    // Only while a subscription runs, and only where an event loop can watch (the registering thread).
    if (!m_subscribed || !contextReady() || !QAbstractEventDispatcher::instance()) {
        unwatchDescriptors();
        return;
    }
    std::vector<int> wanted;
    for (const pollfd& p : m_polled) {
        if ((p.events & POLLIN) != 0 && p.fd >= 0)
            wanted.push_back(p.fd);
    }
    std::vector<QSocketNotifier*> kept;
    std::vector<QSocketNotifier*> gone;
    for (QSocketNotifier* n : m_notifiers) {
        const auto at = std::find(wanted.begin(), wanted.end(), static_cast<int>(n->socket()));
        if (at != wanted.end()) {
            wanted.erase(at);
            kept.push_back(n);
        } else {
            gone.push_back(n);
        }
    }
    m_notifiers = std::move(gone);
    unwatchDescriptors();
    m_notifiers = std::move(kept);
    for (const int fd : wanted) {
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(n, &QSocketNotifier::activated, n, [this] { descriptorReady(); });
        m_notifiers.push_back(n);
    }
}

void PulseMicrophone::unwatchDescriptors() {
    for (QSocketNotifier* n : m_notifiers) {
        n->setEnabled(false);
        // A notifier that is being handled is deleted once its signal has returned.
        if (m_inDescriptorReady)
            n->deleteLater();
        else
            delete n;
    }
    m_notifiers.clear();
}

void PulseMicrophone::descriptorReady() {
    if (m_inDescriptorReady || !m_loop)
        return;
    m_inDescriptorReady = true;
    // What has arrived, without waiting: a change event, or the end of the connection.
    constexpr int kMaxPasses = 16;
    for (int pass = 0; pass < kMaxPasses && contextReady(); ++pass) {
        if (pa_mainloop_iterate(m_loop, 0, nullptr) <= 0)
            break;
    }
    if (contextReady() && m_defaultMayHaveChanged) {
        // The server's default source may be another one now: the notification follows it.
        const SourceState state = queryDefaultSource(Clock::now() + m_waitLimit);
        if (state.result != MuteResult::Failed)
            followDefaultSource(state);
    }
    if (!contextReady())
        dropConnection(); // the next call connects (and subscribes) again
    else
        watchDescriptors();
    m_inDescriptorReady = false;
    deliverChanges();
}

std::unique_ptr<MicrophoneControl> createPulseMicrophone(std::chrono::milliseconds waitLimit) {
    return std::make_unique<PulseMicrophone>(waitLimit);
}

} // namespace kv::audio
