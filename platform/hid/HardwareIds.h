#pragma once
// Hardware-ID lists in the form Windows gives HID collections, so that device lists written for
// Windows ("id1=HID\VID_1234&PID_5678&MI_01") match the same devices here.

#include <cstdint>
#include <string>
#include <vector>

namespace kv::hid {

struct HardwareIdSource {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t revision = 0; // bcdDevice; 0 when unknown
    int interfaceNumber = -1;   // USB interface number; -1 when unknown
    bool composite = false;     // the USB device has more than one interface: IDs carry &MI_ii
    int collectionIndex = 1;    // 1-based
    int collectionCount = 1;    // several top-level collections: IDs carry &Colnn
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};

// Most specific first, upper-case hexadecimal:
//   HID\VID_vvvv&PID_pppp&REV_rrrr[&MI_ii][&Colnn]
//   HID\VID_vvvv&PID_pppp[&MI_ii][&Colnn]
//   HID\VID_vvvv&UP:uuuu_U:uuuu
//   HID_DEVICE_SYSTEM_MOUSE / _KEYBOARD / _GAME / _CONTROL / _CONSUMER (standard collections only)
//   HID_DEVICE_UP:uuuu_U:uuuu
//   HID_DEVICE
std::vector<std::string> hidHardwareIds(const HardwareIdSource& src);

} // namespace kv::hid
