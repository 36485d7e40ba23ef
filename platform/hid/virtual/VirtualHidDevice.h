#pragma once
// The client side of the virtual HID protocol (see VirtualHidProtocol.h): one connection with
// request/reply matching, the open handle built on it, and the collections a device's information
// describes. Used by the virtual backend and by the in-process emulated devices of the tests.

#include "platform/hid/HidBackend.h"
#include "platform/hid/virtual/VirtualHidProtocol.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv::hid::vhid {

// One connection to a device. Owns the socket. Not thread-safe by itself.
class Channel {
public:
    explicit Channel(int fd);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int fd() const { return m_fd; }
    // Gives up the socket without closing it.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void setTimeout(int ms) { m_timeoutMs = ms; }

    using InputSink = std::function<void(std::vector<std::uint8_t>&&)>;
    // Sends a request and waits (at most the timeout) for its reply; input reports that arrive in the
    // meantime go to `onInput` (dropped when it is empty). Returns the transport status; the reply's own
    // status is in reply->status.
    Status call(FrameType type, std::vector<std::uint8_t> payload, Frame* reply, const InputSink& onInput);
    // Takes one waiting input report without blocking: Success, IoPending, DeviceNotConnected, CrcError.
    Status takeInput(std::vector<std::uint8_t>* report);

private:
    int m_fd;
    bool m_gone = false;
    int m_timeoutMs = kDefaultReplyTimeoutMs;
    std::uint32_t m_nextSequence = 1;
};

// Builds the path of one collection of the device at `socketPath` ("<socket>#<index>", 1-based).
std::string collectionPath(const std::string& socketPath, int index);
// Splits such a path; false when it is not one.
bool splitCollectionPath(const std::string& path, std::string* socketPath, int* index);

// One CollectionInfo per top-level collection of the device's descriptor (parsed; a descriptor that is
// refused or has no collection gives CrcError and nothing).
Status collectionsOf(const DeviceInfo& info, const std::string& socketPath, std::vector<CollectionInfo>* out);

// Asks the device on `fd` for its information (one INFO round trip) and gives its collections as
// collectionsOf does. The caller keeps the socket.
Status queryCollections(int fd, const std::string& socketPath, std::vector<CollectionInfo>* out,
                        int timeoutMs = kDefaultReplyTimeoutMs);

// Opens collection `index` of the device on an already connected (and peer-checked) socket: asks for
// the information and binds the connection. Takes ownership of fd; null with *st on failure.
std::unique_ptr<HidDevice> openOnSocket(int fd, const std::string& socketPath, int index, Status* st,
                                        int timeoutMs = kDefaultReplyTimeoutMs);

// Wraps a socket that is already bound to a collection, without any exchange (the first request
// carries sequence 1). Takes ownership of fd.
std::unique_ptr<HidDevice> wrapBoundSocket(int fd, CollectionInfo info,
                                           int timeoutMs = kDefaultReplyTimeoutMs);

// Input reports a handle keeps when nobody reads them (the oldest go first).
constexpr std::size_t kMaxQueuedInputReports = 64;

} // namespace kv::hid::vhid
