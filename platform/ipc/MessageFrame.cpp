/*
 * Converts a MessageFrame to and from its fixed 25-byte little-endian layout. encodeFrame writes
 * the fields at offsets 0, 4, 5, 9 and 17, and decodeFrame reads the same offsets only after
 * checking the exact size and the kind.
 */
#include "platform/ipc/MessageFrame.h"

namespace kv::ipc {

namespace {
// Writes through the unsigned counterpart, least significant byte first, so negative int64 values
// keep their two's-complement bits; put<uint32_t>(0x01020304) writes 04 03 02 01.
template <typename T> void put(std::uint8_t* out, T value) {
    using U = std::make_unsigned_t<T>;
    const U u = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

template <typename T> T get(const std::uint8_t* in) {
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        u |= static_cast<U>(static_cast<U>(in[i]) << (8 * i));
    return static_cast<T>(u);
}
} // namespace

FrameBytes encodeFrame(const MessageFrame& frame) {
    FrameBytes bytes{};
    put(bytes.data() + 0, frame.message);
    bytes[4] = static_cast<std::uint8_t>(frame.kind);
    put(bytes.data() + 5, frame.sequence);
    put(bytes.data() + 9, frame.wParam);
    put(bytes.data() + 17, frame.lParam);
    return bytes;
}

std::optional<MessageFrame> decodeFrame(const std::uint8_t* data, std::size_t size) {
    // Only exactly kFrameSize bytes form a frame; a null pointer or any other length gives
    // nothing.
    if (data == nullptr || size != kFrameSize)
        return std::nullopt;
    const std::uint8_t kind = data[4];
    // Only the contiguous kinds Post..Reply (1..3) pass; 0 and anything above 3 are refused before
    // any field is read.
    if (kind < static_cast<std::uint8_t>(FrameKind::Post) ||
        kind > static_cast<std::uint8_t>(FrameKind::Reply))
        return std::nullopt;
    MessageFrame frame;
    frame.message = get<std::uint32_t>(data + 0);
    frame.kind = static_cast<FrameKind>(kind);
    frame.sequence = get<std::uint32_t>(data + 5);
    frame.wParam = get<std::int64_t>(data + 9);
    frame.lParam = get<std::int64_t>(data + 17);
    return frame;
}

} // namespace kv::ipc
