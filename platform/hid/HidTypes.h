#pragma once
// What the programs need of the operating system's HID support: enumeration of top-level
// collections, open handles with feature/output/input reports, and device arrival/removal.
// Every call answers with a 32-bit status in the Windows style the device code was written for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::hid {

using Status = std::uint32_t;

// The status values used across the HID code. 0 is success; everything else is a failure.
namespace status {
constexpr Status Success = 0;
constexpr Status InvalidFunction = 1;       // operation not supported by this device/handle
constexpr Status FileNotFound = 2;          // no such device path
constexpr Status TooManyOpenFiles = 4;      // out of file descriptors
constexpr Status AccessDenied = 5;          // permission refused
constexpr Status InvalidHandle = 6;         // handle not open / already closed
constexpr Status NotEnoughMemory = 8;
constexpr Status NotReady = 21;             // device busy / try again
constexpr Status CrcError = 23;             // malformed reply / frame from the device
constexpr Status GenFailure = 31;           // device I/O error
constexpr Status InvalidParameter = 87;     // bad length, bad report ID, oversize request
constexpr Status InsufficientBuffer = 122;  // caller's buffer too small for the report
constexpr Status Timeout = 1460;            // the device did not answer in time
constexpr Status OperationAborted = 995;    // the read was cancelled (stop)
constexpr Status IoPending = 997;           // non-blocking read: nothing available yet
constexpr Status DeviceNotConnected = 1167; // the device is gone
constexpr Status NotFound = 1168;           // no matching device/collection
} // namespace status

// Maps an errno value to the status above; one pinned table shared by every backend.
Status statusFromErrno(int err);

// A run of usages: first..last of one usage page.
struct UsageRange {
    std::uint16_t page = 0;
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    bool operator==(const UsageRange&) const = default;
};

// One input field of a collection that carries buttons (usage page 9), as its report descriptor
// declares it. Bits are counted from the first data byte of the report, the one behind the report ID.
struct ButtonField {
    std::uint8_t reportId = 0;   // 0 for an unnumbered report
    std::uint32_t bitOffset = 0; // of the first element
    std::uint32_t bitSize = 0;   // of one element
    std::uint32_t count = 0;     // elements
    // Array: each element holds the index (logicalMinimum = the first usage) of one pressed usage.
    // Variable: element j is the on/off state of usage j of `usages` (the last usage stands for the
    // elements beyond the list).
    bool array = false;
    std::int32_t logicalMinimum = 0;
    std::int32_t logicalMaximum = 0;
    // The usages of the elements, in order; only those of page 9 count as buttons.
    std::vector<UsageRange> usages;
    bool operator==(const ButtonField&) const = default;
};

// One top-level collection of one HID interface, as enumeration reports it.
struct CollectionInfo {
    std::string path;                      // opens exactly this collection: "<device file>#<k>"
    std::string deviceFile;                // the file the system opens for it (a /dev/hidraw node, a
                                           // socket): what a message about the device names
    std::vector<std::string> hardwareIds;  // Windows form, most specific first:
                                           // HID\VID_vvvv&PID_pppp&REV_rrrr[&MI_ii][&Colnn], ...
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0;
    int interfaceNumber = -1;              // USB interface number, -1 when unknown
    int collectionIndex = 0;               // 1-based index among the interface's top-level collections
    int collectionCount = 1;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    // Byte lengths as the Windows capabilities report them: the longest report of each kind plus the
    // report-ID byte (which is counted even for unnumbered reports). 0 when the collection has none.
    std::uint16_t inputReportByteLength = 0;
    std::uint16_t outputReportByteLength = 0;
    std::uint16_t featureReportByteLength = 0;
    // The button fields of its input reports, in descriptor order (empty: no buttons).
    std::vector<ButtonField> inputButtons;
};

} // namespace kv::hid
