#pragma once
// Parser of HID report descriptors. The descriptor comes from the device and is outside input:
// the parser is bounded in every dimension and refuses what does not add up.

#include "platform/hid/HardwareIds.h"
#include "platform/hid/HidTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::hid {

struct ReportLengths {
    std::uint8_t reportId = 0; // 0 for an unnumbered report
    std::uint32_t inputBits = 0;
    std::uint32_t outputBits = 0;
    std::uint32_t featureBits = 0;
};

struct TopLevelCollection {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    bool numbered = false;              // reports carry a report-ID byte
    std::vector<ReportLengths> reports; // one entry per report ID used in this collection
    // Windows-style byte lengths: longest report of the kind + 1 (report-ID byte); 0 when none.
    std::uint16_t inputReportByteLength = 0;
    std::uint16_t outputReportByteLength = 0;
    std::uint16_t featureReportByteLength = 0;
    // Input fields of usage page 9 (buttons), in descriptor order.
    std::vector<ButtonField> inputButtons;
};

struct ParsedDescriptor {
    Status status = status::Success; // InvalidParameter / CrcError for a refused descriptor
    std::vector<TopLevelCollection> collections;
    // For a refused descriptor: what was wrong and the byte offset of the item that showed it.
    std::string error;
    std::size_t errorOffset = 0;
};

// Limits of the parser (anything beyond is refused, never truncated silently).
constexpr std::size_t kMaxDescriptorBytes = 4096; // HID_MAX_DESCRIPTOR_SIZE
constexpr int kMaxCollectionDepth = 32;
constexpr int kMaxTopLevelCollections = 64;
constexpr int kMaxGlobalStack = 16;
constexpr std::uint32_t kMaxReportBytes = 65535; // a report longer than this is refused

// Parses a whole descriptor. Collections at nesting depth 0 are the top-level collections; report
// bits are summed per report ID and kind (input, output, feature) inside the top-level collection
// that declares them. Every input item that is not constant and names a usage of page 9 becomes a
// ButtonField of its collection (up to 256 per collection, each with up to 256 usage items; what lies
// beyond is left undescribed, never refused). Refused, with no collection returned:
//  - InvalidParameter: no data, more than kMaxDescriptorBytes, or a limit above exceeded (nesting,
//    top-level collections, global stack, a report longer than kMaxReportBytes with its ID byte);
//  - CrcError: anything that does not add up (an item cut short, an unknown main or global item, a
//    pop without a push, an end without a collection, a collection left open, a main item outside
//    every collection, report ID 0 or above 255, reports with and without IDs in one descriptor, one
//    report ID of one kind used by two top-level collections, no top-level collection at all).
ParsedDescriptor parseReportDescriptor(const std::uint8_t* data, std::size_t size);

// The enumeration entry of top-level collection `tlc`, opened by `path` ("<device file>#<k>"): the
// hardware IDs and identity of `device` (with the collection's index and count among its interface's
// collections), and the collection's usages, report lengths and input button fields.
CollectionInfo collectionInfoOf(std::string path, HardwareIdSource device, const TopLevelCollection& tlc);

// The most button usages the input reports of `fields` can carry at once (the sum of their element
// counts).
std::size_t maxButtonUsages(const std::vector<ButtonField>& fields);

// The button usages that are set in one input report (report ID first, as the backends give it; a
// report shorter than its collection's reads as if zero-padded), in field and element order. False
// (and nothing in *out) when no field of `fields` belongs to the report's ID, or when more than `max`
// usages are set.
bool pressedButtonUsages(const std::vector<ButtonField>& fields, const std::uint8_t* report, std::size_t size,
                         std::size_t max, std::vector<std::uint16_t>* out);

} // namespace kv::hid
