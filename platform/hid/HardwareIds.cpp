/*
 * Builds the ordered hardware-ID list for one HID collection from its USB identifiers, interface
 * and usage, most specific first. hidHardwareIds formats each ID into one buffer and joins a
 * shared base with the optional interface and collection suffix, and systemClassId adds the class
 * ID for standard collections.
 */
#include "platform/hid/HardwareIds.h"

#include <cstdio>

namespace kv::hid {

namespace {

// The class-wide ID Windows adds for the well-known top-level collections.
const char* systemClassId(std::uint16_t usagePage, std::uint16_t usage) {
    if (usagePage == 0x01) { // Generic Desktop
        switch (usage) {
        case 0x02:
            return "HID_DEVICE_SYSTEM_MOUSE";
        case 0x06:
            return "HID_DEVICE_SYSTEM_KEYBOARD";
        case 0x04:
        case 0x05:
            return "HID_DEVICE_SYSTEM_GAME";
        case 0x80:
            return "HID_DEVICE_SYSTEM_CONTROL";
        default:
            return nullptr;
        }
    }
    if (usagePage == 0x0C && usage == 0x01) // Consumer Control
        return "HID_DEVICE_SYSTEM_CONSUMER";
    return nullptr;
}

} // namespace

std::vector<std::string> hidHardwareIds(const HardwareIdSource& src) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "HID\\VID_%04X&PID_%04X", unsigned{src.vendorId}, unsigned{src.productId});
    const std::string base = buf;

    std::string suffix;
    // The interface suffix needs a composite device and a number that fits two hex digits;
    // interface 1 gives &MI_01.
    if (src.composite && src.interfaceNumber >= 0 && src.interfaceNumber <= 0xFF) {
        std::snprintf(buf, sizeof buf, "&MI_%02X", static_cast<unsigned>(src.interfaceNumber));
        suffix += buf;
    }
    // Only with several collections and an index of at most two decimal digits: collection 2 of 3
    // gives &Col02.
    if (src.collectionCount > 1 && src.collectionIndex >= 1 && src.collectionIndex <= 99) {
        std::snprintf(buf, sizeof buf, "&Col%02d", src.collectionIndex);
        suffix += buf;
    }

    std::vector<std::string> ids;
    std::snprintf(buf, sizeof buf, "&REV_%04X", unsigned{src.revision});
    // The revision sits between product and suffix, as in HID\VID_1234&PID_5678&REV_0100&MI_01.
    ids.push_back(base + buf + suffix);
    ids.push_back(base + suffix);
    std::snprintf(buf, sizeof buf, "HID\\VID_%04X&UP:%04X_U:%04X", unsigned{src.vendorId},
                  unsigned{src.usagePage}, unsigned{src.usage});
    ids.emplace_back(buf);
    if (const char* cls = systemClassId(src.usagePage, src.usage))
        ids.emplace_back(cls);
    std::snprintf(buf, sizeof buf, "HID_DEVICE_UP:%04X_U:%04X", unsigned{src.usagePage}, unsigned{src.usage});
    ids.emplace_back(buf);
    ids.emplace_back("HID_DEVICE");
    return ids;
}

} // namespace kv::hid
