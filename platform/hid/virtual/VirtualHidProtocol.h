#pragma once
// Wire protocol between the virtual HID backend (client) and an emulated device (server).
//
// Transport: one AF_UNIX SOCK_SEQPACKET socket per emulated device, "<name>.sock" in the virtual HID
// folder (${KV_VHID_DIR}, default <runtime>/vhid; a private folder: 0700 and ours). Both sides check the
// peer's uid (SO_PEERCRED) right after the connection is made and refuse any uid but their own.
// One connection is one handle: the client connects, asks for the device information, binds the
// connection to one top-level collection (OPEN) and then makes feature/output calls on it; the device
// pushes input reports to every connection bound to the collection that owns the report ID.
//
// Every record on the socket is exactly one frame: a 16-byte header followed by the payload.
//
//   offset size  field
//   0      4     magic 0x3148564B (the bytes "KVH1"), little-endian
//   4      1     type (below)
//   5      1     flags, always 0
//   6      2     payload length, 0..4096, little-endian; must equal record length - 16
//   8      4     sequence: chosen by the client for a request (1, 2, 3 ... per connection), echoed by
//                its reply; 0 for pushed input reports
//   12     4     status: the 32-bit status of a reply (0 = success); 0 in requests and input frames
//
// Types and payloads (all integers little-endian):
//   0x01 INFO request     empty
//   0x81 INFO reply       u16 vendor ID, u16 product ID, u16 version, i16 interface number (-1: none),
//                         u16 name length n (0..64), u16 descriptor length d (1..4084 - n),
//                         n bytes of name (UTF-8), d bytes of the report descriptor; 12 + n + d bytes
//   0x02 OPEN request     u8 collection (1-based index of the top-level collection)
//   0x82 OPEN reply       empty
// Reports always begin with their report ID; a device without report IDs puts a 0 in front, as the
// handles hand reports to their callers.
//   0x03 SET FEATURE      the feature report, 1..4096 bytes, report ID first
//   0x83 SET reply        empty
//   0x04 GET FEATURE      u8 report ID, u8 0, u16 length (1..4096; the report ID byte counts)
//   0x84 GET reply        on success the report as the device returns it (1..length bytes, report ID
//                         first); on failure empty
//   0x05 OUTPUT           the output report, 1..4096 bytes, report ID first
//   0x85 OUTPUT reply     empty
//   0x10 INPUT            an input report pushed by the device, 1..4096 bytes, report ID first
//
// A reply's type is its request's type | 0x80. A failed reply carries a non-zero status and no payload.
// Anything else - a record shorter than the header, longer than 16 + 4096 bytes, a length field that
// does not match the record, an unknown magic, type or flag, a payload of the wrong shape - is a
// malformed frame: the receiver refuses it (the client's call fails with CrcError; the device closes
// the connection) and never reads outside the record. Every wait for a reply has a timeout.

#include "platform/hid/HidTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::hid::vhid {

constexpr std::uint32_t kMagic = 0x3148564B;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kMaxPayload = 4096;
constexpr std::size_t kMaxFrame = kHeaderSize + kMaxPayload;
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kInfoFixedBytes = 12;
// How long a client waits for a reply (milliseconds) unless told otherwise.
constexpr int kDefaultReplyTimeoutMs = 2000;

enum class FrameType : std::uint8_t {
    InfoRequest = 0x01,
    OpenRequest = 0x02,
    SetFeature = 0x03,
    GetFeature = 0x04,
    Output = 0x05,
    Input = 0x10,
    InfoReply = 0x81,
    OpenReply = 0x82,
    SetFeatureReply = 0x83,
    GetFeatureReply = 0x84,
    OutputReply = 0x85,
};

struct Frame {
    FrameType type = FrameType::InfoRequest;
    std::uint32_t sequence = 0;
    Status status = status::Success;
    std::vector<std::uint8_t> payload;
};

// What a device tells about itself.
struct DeviceInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0;
    int interfaceNumber = -1; // -1: not a part of a composite device
    std::string name;
    std::vector<std::uint8_t> descriptor;
};

// Encodes a frame into one record. False when the payload is too long.
bool encodeFrame(const Frame& frame, std::vector<std::uint8_t>* out);
// Decodes one received record of `size` bytes (the real size, also when the receive buffer was
// smaller). Returns Success or CrcError for a malformed record; never reads past `size` or kMaxFrame.
Status decodeFrame(const std::uint8_t* data, std::size_t size, Frame* out);

bool isReplyType(FrameType t);
FrameType replyTypeOf(FrameType request);

std::vector<std::uint8_t> encodeInfo(const DeviceInfo& info);
// CrcError when the payload does not add up.
Status decodeInfo(const std::vector<std::uint8_t>& payload, DeviceInfo* out);

// --- socket helpers shared by both sides -------------------------------------------------------

// Receives one record without blocking into a frame. Success, IoPending (nothing waiting),
// DeviceNotConnected (peer closed), CrcError (malformed record) or a status from errno.
Status receiveFrame(int fd, Frame* out);
// Sends one frame; waits at most timeoutMs for room in the socket (timeoutMs 0: do not wait).
Status sendFrame(int fd, const Frame& frame, int timeoutMs);

// The uid of the socket's peer must be our own effective uid. AccessDenied otherwise.
Status checkPeerUid(int fd, std::string* error = nullptr);

// Connects to the device socket at `path` (non-blocking mode is set on the returned fd) and checks the
// peer. Returns the fd, or -1 with *st set.
int connectDevice(const std::string& path, Status* st, std::string* error = nullptr);

// The folder of the device sockets: ${KV_VHID_DIR}, or <runtime>/vhid. Made sure to be a private folder
// of ours; empty with the reason in *error when it is not.
std::string deviceDir(std::string* error = nullptr);
// The socket file of a device name: "<dir>/<name>.sock".
std::string socketPathFor(const std::string& dir, const std::string& name);
// A device name is 1..64 of [A-Za-z0-9._-], not starting with '.'.
bool isValidDeviceName(const std::string& name);
// Longest path a socket address can hold.
constexpr std::size_t kMaxSocketPath = 107;

} // namespace kv::hid::vhid
