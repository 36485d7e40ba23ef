#pragma once
// Message numbers the window-link tests and their helper program agree on.

#include <cstdint>
#include <set>

namespace kvtest::ipcmsg {

inline constexpr std::uint32_t kNested = 7040;     // peer: post kOrdered(kMarkerPost), then send kNestedBack
inline constexpr std::uint32_t kNestedBack = 7035; // sent back from inside kNested
inline constexpr std::uint32_t kPostMeN = 9001;    // peer: post kOrdered 0..wParam-1 to its partner
inline constexpr std::uint32_t kOrdered = 9002;    // a numbered post; the receiver checks the order
inline constexpr std::uint32_t kQueryOrdered = 9003; // peer: how many posts came in order (-1: disorder)
inline constexpr std::uint32_t kEcho = 9005;         // peer: answers wParam * 2 + lParam
inline constexpr std::uint32_t kVanish = 9006;       // peer: ends at once, without answering
inline constexpr std::uint32_t kQuit = 9007;         // peer: ends cleanly
inline constexpr std::uint32_t kInternal = 7524;     // never accepted from another program

inline constexpr std::int64_t kMarkerPost = 777;

inline std::set<std::uint32_t> acceptedByPeer() {
    return {kNested, kPostMeN, kOrdered, kQueryOrdered, kEcho, kVanish, kQuit};
}

} // namespace kvtest::ipcmsg
