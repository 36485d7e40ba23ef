// Arbitrary bytes as packets from another program: the frame decoder must refuse everything that is
// not exactly one frame of a known kind, and a frame it accepts must encode back to the same bytes.
#include "platform/ipc/MessageFrame.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kv::ipc;
    // The whole input as one packet.
    if (const auto frame = decodeFrame(data, size)) {
        if (size != kFrameSize)
            std::abort();
        const FrameBytes again = encodeFrame(*frame);
        if (std::memcmp(again.data(), data, kFrameSize) != 0)
            std::abort();
        if (decodeFrame(again.data(), again.size()) != frame)
            std::abort();
    }
    // The input cut into packets: the first byte of each piece gives the length of the next packet.
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t len = data[pos++] % 40;
        const std::size_t take = len < size - pos ? len : size - pos;
        const auto frame = decodeFrame(data + pos, take);
        if (frame && (take != kFrameSize || static_cast<std::uint8_t>(frame->kind) != data[pos + 4]))
            std::abort();
        pos += take;
    }
    return 0;
}
