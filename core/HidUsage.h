#pragma once
// USAGE_AND_PAGE: the HID collection that every device call of the programs addresses: the mouse's
// vendor collection. The data module sets it when it is created; the HID transport reads it for every
// call.

#include <cstdint>

namespace kv {

struct USAGE_AND_PAGE {
    std::uint16_t Usage;
    std::uint16_t UsagePage;
};

inline constexpr USAGE_AND_PAGE kMouseVendorCollection{0x0001, 0xFFA0};

// Set once at start (before any device thread runs) and only read afterwards.
inline USAGE_AND_PAGE DeviceUsageAndPage{0, 0};

} // namespace kv
