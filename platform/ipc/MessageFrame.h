#pragma once
// One window message on the wire between two programs: a fixed 25-byte little-endian frame
// {u32 message, u8 kind, u32 sequence, i64 wParam, i64 lParam}. Anything that is not exactly such a
// frame, with a known kind, is refused.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace kv::ipc {

enum class FrameKind : std::uint8_t {
    Post = 1,  // queued into the receiver's event loop; no answer
    Send = 2,  // the receiver runs its handler and answers with a Reply of the same sequence
    Reply = 3, // answer to a Send; wParam carries the handler's result
};

struct MessageFrame {
    std::uint32_t message = 0;
    FrameKind kind = FrameKind::Post;
    std::uint32_t sequence = 0;
    std::int64_t wParam = 0;
    std::int64_t lParam = 0;

    bool operator==(const MessageFrame&) const = default;
};

inline constexpr std::size_t kFrameSize = 25;
using FrameBytes = std::array<std::uint8_t, kFrameSize>;

FrameBytes encodeFrame(const MessageFrame& frame);
// The frame held by exactly `size` bytes; nothing for any other size or an unknown kind.
std::optional<MessageFrame> decodeFrame(const std::uint8_t* data, std::size_t size);

// Message number of the request "show and raise your main window". It lies outside the range of
// ordinary window messages, is handled by the receiving endpoint itself and can be neither posted nor
// sent as an ordinary message.
inline constexpr std::uint32_t kActivateRequest = 0xFFFF'FF01u;

} // namespace kv::ipc
