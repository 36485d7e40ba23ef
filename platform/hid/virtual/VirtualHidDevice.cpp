/*
 * Client side of a request/reply protocol over a connected socket, plus the HID handle built on
 * it. Channel numbers each request, sends it with sendFrame and reads frames with receiveFrame
 * until the reply with the same sequence arrives, passing any input reports seen meanwhile to a
 * sink. queryCollections and openOnSocket both run one INFO round trip through requestCollections,
 * which decodes the device information and parses its report descriptor into one CollectionInfo
 * per top-level collection; openOnSocket then sends OPEN and hands the socket to a
 * VirtualHidDevice. That handle serializes all channel use under one mutex, queues input caught
 * during requests, and signals it through an eventfd that an epoll descriptor watches together
 * with the socket.
 */
#include "platform/hid/virtual/VirtualHidDevice.h"

#include "platform/hid/HardwareIds.h"
#include "platform/hid/ReportDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kv::hid::vhid {

// --- Channel -----------------------------------------------------------------------------------

Channel::Channel(int fd) : m_fd(fd) {}

// The socket is closed only while the channel still owns it; release() sets m_fd to -1, so a
// socket handed on stays open.
Channel::~Channel() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// The receive deadline starts after the send has finished, so a slow send and a slow reply can
// each use up to m_timeoutMs.
Status Channel::call(FrameType type, std::vector<std::uint8_t> payload, Frame* reply,
                     const InputSink& onInput) {
    // Once the peer has been seen gone, every later call fails at once without touching the
    // socket.
    if (m_gone || m_fd < 0)
        return status::DeviceNotConnected;
    Frame request;
    request.type = type;
    // Sequences rise by one per request and skip 0 on wrap: after 0xFFFFFFFF comes 1, so no
    // request carries 0.
    request.sequence = m_nextSequence++;
    if (m_nextSequence == 0)
        m_nextSequence = 1;
    request.payload = std::move(payload);
    Status st = sendFrame(m_fd, request, m_timeoutMs);
    // Only a vanished peer marks the channel gone; a timeout or a full send buffer leaves it
    // usable.
    if (st == status::DeviceNotConnected)
        m_gone = true;
    if (st != status::Success)
        return st;

    const FrameType expected = replyTypeOf(type);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
    for (;;) {
        Frame f;
        st = receiveFrame(m_fd, &f);
        // Nothing is waiting yet, so poll for readability for the time left and try again; an
        // EINTR from poll just loops.
        if (st == status::IoPending) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return status::Timeout;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR)
                return statusFromErrno(errno);
            continue;
        }
        if (st == status::DeviceNotConnected)
            m_gone = true;
        if (st != status::Success)
            return st;
        // A device that keeps sending other frames must not hold the caller past the deadline.
        const bool late = std::chrono::steady_clock::now() >= deadline;
        // Input reports may interleave with the reply; they are passed on, or dropped when onInput
        // is empty, and end the wait only once the deadline has passed.
        if (f.type == FrameType::Input) {
            if (onInput)
                onInput(std::move(f.payload));
            if (late)
                return status::Timeout;
            continue;
        }
        // Unsigned distance decides age. For request 5, a reply numbered 3 gives 3 - 5 =
        // 0xFFFFFFFE, above the half-range mark, so it is older and skipped. A reply numbered 7
        // gives 2 and falls through to the mismatch check.
        if (isReplyType(f.type) && f.sequence != request.sequence &&
            f.sequence - request.sequence > 0x80000000u) {
            if (late)
                return status::Timeout;
            continue; // a late reply to an earlier request that timed out
        }
        // A request-type frame from the device, a reply of another type, or a reply numbered ahead
        // of the request is treated as a protocol error.
        if (f.type != expected || f.sequence != request.sequence)
            return status::CrcError;
        *reply = std::move(f);
        return status::Success;
    }
}

Status Channel::takeInput(std::vector<std::uint8_t>* report) {
    if (m_gone || m_fd < 0)
        return status::DeviceNotConnected;
    // Stale replies are skipped, but only so many per call: the read never blocks.
    for (int skipped = 0; skipped < 64; ++skipped) {
        Frame f;
        const Status st = receiveFrame(m_fd, &f);
        if (st == status::DeviceNotConnected)
            m_gone = true;
        if (st != status::Success)
            return st;
        if (f.type == FrameType::Input) {
            *report = std::move(f.payload);
            return status::Success;
        }
        // m_nextSequence is one past the last request sent. A reply numbered 5 when the next is 6
        // gives 0xFFFFFFFF and counts as late; a reply numbered 6 or beyond is an error.
        if (isReplyType(f.type) && f.sequence - m_nextSequence > 0x80000000u)
            continue; // a late reply to a request that timed out
        return status::CrcError;
    }
    // After 64 stale replies in a row with no input, this reports nothing waiting instead of
    // reading on; the caller can try again.
    return status::IoPending;
}

// --- paths and collections ----------------------------------------------------------------------

std::string collectionPath(const std::string& socketPath, int index) {
    return socketPath + "#" + std::to_string(index);
}

bool splitCollectionPath(const std::string& path, std::string* socketPath, int* index) {
    // The split is at the last '#', so a socket path that itself contains '#' still round-trips; a
    // '#' at position 0 would leave an empty socket path.
    const auto hash = path.rfind('#');
    if (hash == std::string::npos || hash == 0)
        return false;
    const std::string digits = path.substr(hash + 1);
    // Only the plain decimal form is accepted: one to three digits with no leading zero. So "#02"
    // fails and each index has exactly one path.
    if (digits.empty() || digits.size() > 3 || digits[0] == '0')
        return false;
    int v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > kMaxTopLevelCollections)
        return false;
    *socketPath = path.substr(0, hash);
    *index = v;
    return true;
}

Status collectionsOf(const DeviceInfo& info, const std::string& socketPath,
                     std::vector<CollectionInfo>* out) {
    out->clear();
    // The descriptor is parsed here, so a malformed one fails the whole query with CrcError and
    // leaves out empty.
    const ParsedDescriptor parsed = parseReportDescriptor(info.descriptor.data(), info.descriptor.size());
    if (parsed.status != status::Success || parsed.collections.empty())
        return status::CrcError;
    const int count = static_cast<int>(parsed.collections.size());
    for (int i = 0; i < count; ++i) {
        const TopLevelCollection& c = parsed.collections[static_cast<std::size_t>(i)];
        HardwareIdSource ids;
        ids.vendorId = info.vendorId;
        ids.productId = info.productId;
        ids.revision = info.version;
        ids.interfaceNumber = info.interfaceNumber;
        ids.composite =
            info.interfaceNumber >= 0; // an emulated device names its interface only when composite
        // Each entry carries its 1-based position, which is the same index its path uses, and the
        // total count.
        ids.collectionIndex = i + 1;
        ids.collectionCount = count;
        out->push_back(collectionInfoOf(collectionPath(socketPath, i + 1), ids, c));
    }
    return status::Success;
}

namespace {

// One request and its reply: the transport's failure, else the device's own status.
Status request(Channel& channel, FrameType type, std::vector<std::uint8_t> payload, Frame* reply,
               const Channel::InputSink& onInput = {}) {
    const Status st = channel.call(type, std::move(payload), reply, onInput);
    // A device-side failure turns into that status, so callers see Success only when both the
    // transport and the device succeeded.
    return st != status::Success ? st : reply->status;
}

// Asks the device on the channel for its information (one INFO round trip) and gives its collections.
Status requestCollections(Channel& channel, const std::string& socketPath, std::vector<CollectionInfo>* out) {
    Frame reply;
    Status st = request(channel, FrameType::InfoRequest, {}, &reply);
    DeviceInfo info;
    if (st == status::Success)
        st = decodeInfo(reply.payload, &info);
    if (st == status::Success)
        st = collectionsOf(info, socketPath, out);
    return st;
}

} // namespace

Status queryCollections(int fd, const std::string& socketPath, std::vector<CollectionInfo>* out,
                        int timeoutMs) {
    Channel channel(fd);
    channel.setTimeout(timeoutMs);
    const Status st = requestCollections(channel, socketPath, out);
    // Without release, the channel's destructor would close the caller's socket.
    channel.release(); // the caller keeps the socket
    return st;
}

// --- the handle -----------------------------------------------------------------------------------

namespace {

// The one mutex guards both the channel and m_queue, so requests never interleave on the socket.
// Input that arrives during a request is queued by sink() and handed out first by readInput.
class VirtualHidDevice final : public HidDevice {
public:
    VirtualHidDevice(int fd, CollectionInfo info, int timeoutMs) : m_channel(fd), m_info(std::move(info)) {
        m_channel.setTimeout(timeoutMs);
        // Failures here are not fatal: the descriptor stays -1, the eventfd signalling is skipped,
        // and pollFd returns -1 if epoll failed.
        m_event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        if (m_epoll >= 0) {
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.fd = fd;
            ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
            if (m_event >= 0) {
                ev.events = EPOLLIN;
                ev.data.fd = m_event;
                ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_event, &ev);
            }
        }
    }

    // Only the epoll and eventfd descriptors are closed here; m_channel's destructor closes the
    // socket afterwards.
    ~VirtualHidDevice() override {
        if (m_epoll >= 0)
            ::close(m_epoll);
        if (m_event >= 0)
            ::close(m_event);
    }

    const CollectionInfo& info() const override { return m_info; }

    Status setFeature(const std::uint8_t* data, std::size_t len) override {
        return sendReport(FrameType::SetFeature, data, len);
    }

    Status writeOutput(const std::uint8_t* data, std::size_t len) override {
        return sendReport(FrameType::Output, data, len);
    }

    Status getFeature(std::uint8_t* data, std::size_t len) override {
        if (data == nullptr || len == 0 || len > kMaxPayload)
            return status::InvalidParameter;
        std::lock_guard lock(m_mutex);
        // The payload is the report id, a zero byte, then the wanted length in little-endian
        // order; len 300 gives {id, 0, 0x2C, 0x01}.
        std::vector<std::uint8_t> payload{data[0], 0, static_cast<std::uint8_t>(len & 0xFF),
                                          static_cast<std::uint8_t>(len >> 8)};
        Frame reply;
        if (const Status st = request(m_channel, FrameType::GetFeature, std::move(payload), &reply, sink());
            st != status::Success)
            return st;
        if (reply.payload.size() > len)
            return status::CrcError; // longer than asked for: refused, the buffer stays as it was
        std::memcpy(data, reply.payload.data(), reply.payload.size());
        // A shorter reply is zero-padded: len 8 with a 5-byte reply leaves bytes 5..7 zero.
        std::memset(data + reply.payload.size(), 0, len - reply.payload.size());
        return status::Success;
    }

    int pollFd() const override { return m_epoll; }

    // Copies at most cap bytes of one report and drops the rest; cap 0 with a null buf just
    // consumes a report.
    Status readInput(std::uint8_t* buf, std::size_t cap, std::size_t* got) override {
        if (got == nullptr || (buf == nullptr && cap != 0))
            return status::InvalidParameter;
        *got = 0;
        std::lock_guard lock(m_mutex);
        std::vector<std::uint8_t> report;
        // Queued reports arrived before anything still on the socket, so handing them out first
        // keeps the order.
        if (!m_queue.empty()) {
            report = std::move(m_queue.front());
            m_queue.pop_front();
            // Reading the eventfd resets its counter to zero, so epoll stops signalling once the
            // queue is empty.
            if (m_queue.empty())
                clearEvent();
        } else {
            const Status st = m_channel.takeInput(&report);
            if (st != status::Success)
                return st;
        }
        *got = std::min(cap, report.size());
        if (*got > 0)
            std::memcpy(buf, report.data(), *got);
        return status::Success;
    }

private:
    // Declared first, so it is destroyed last, after the destructor body has closed the epoll and
    // eventfd descriptors.
    Channel m_channel;
    CollectionInfo m_info;
    std::mutex m_mutex;
    std::deque<std::vector<std::uint8_t>> m_queue;
    // This is the eventfd whose non-zero counter means m_queue holds reports.
    int m_event = -1;
    int m_epoll = -1;

    Status sendReport(FrameType type, const std::uint8_t* data, std::size_t len) {
        if (data == nullptr || len == 0 || len > kMaxPayload)
            return status::InvalidParameter;
        std::lock_guard lock(m_mutex);
        Frame reply;
        return request(m_channel, type, std::vector<std::uint8_t>(data, data + len), &reply, sink());
    }

    // The sink runs inside channel calls that already hold m_mutex, so it uses m_queue without
    // locking.
    Channel::InputSink sink() {
        return [this](std::vector<std::uint8_t>&& report) {
            // A full queue drops its oldest report; with a limit of 64, the 65th report evicts the
            // first.
            if (m_queue.size() >= kMaxQueuedInputReports)
                m_queue.pop_front();
            m_queue.push_back(std::move(report));
            if (m_event >= 0) {
                const std::uint64_t one = 1;
                [[maybe_unused]] const auto n = ::write(m_event, &one, sizeof one);
            }
        };
    }

    void clearEvent() {
        if (m_event >= 0) {
            std::uint64_t v = 0;
            [[maybe_unused]] const auto n = ::read(m_event, &v, sizeof v);
        }
    }
};

} // namespace

std::unique_ptr<HidDevice> wrapBoundSocket(int fd, CollectionInfo info, int timeoutMs) {
    return std::make_unique<VirtualHidDevice>(fd, std::move(info), timeoutMs);
}

// The temporary channel owns fd until release. Every failure returns before that point, so the
// channel's destructor closes fd.
std::unique_ptr<HidDevice> openOnSocket(int fd, const std::string& socketPath, int index, Status* st,
                                        int timeoutMs) {
    auto fail = [&](Status s) -> std::unique_ptr<HidDevice> {
        if (st)
            *st = s;
        return nullptr;
    };
    Channel channel(fd);
    channel.setTimeout(timeoutMs);
    std::vector<CollectionInfo> collections;
    // The INFO round trip uses sequence 1 and OPEN uses sequence 2 on this channel.
    if (const Status s = requestCollections(channel, socketPath, &collections); s != status::Success)
        return fail(s);
    // The index is 1-based; one past the device's collections gives FileNotFound without sending
    // OPEN.
    if (index < 1 || index > static_cast<int>(collections.size()))
        return fail(status::FileNotFound);
    Frame reply;
    if (const Status s = request(channel, FrameType::OpenRequest, {static_cast<std::uint8_t>(index)}, &reply);
        s != status::Success)
        return fail(s);
    // The handle continues the connection; it takes the socket over from the channel.
    const int owned = channel.release();
    if (st)
        *st = status::Success;
    // The handle builds its own Channel on the same socket, so its sequence numbering restarts at
    // 1.
    return std::make_unique<VirtualHidDevice>(
        owned, std::move(collections[static_cast<std::size_t>(index - 1)]), timeoutMs);
}

} // namespace kv::hid::vhid
