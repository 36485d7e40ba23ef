// The report-descriptor parser: the mouse's own descriptor, a device with a standard mouse collection
// beside the vendor one, an unnumbered descriptor, and a table of damaged descriptors that must be
// refused without reading past their end.

#include "platform/hid/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using kv::hid::ParsedDescriptor;
using kv::hid::parseReportDescriptor;
using kv::hid::ReportLengths;
using kv::hid::Status;
namespace st = kv::hid::status;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes repeat(const Bytes& part, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The vendor collection of the mouse: feature reports 2..6 of 16, 64, 1024, 2048 and 4096 bytes
// with the ID, input reports 7 and 8 of 8 bytes with the ID.
const Bytes kVendorCollection = {
    0x06, 0xA0, 0xFF,       // Usage Page (0xFFA0)
    0x09, 0x01,             // Usage (1)
    0xA1, 0x01,             // Collection (Application)
    0x15, 0x00,             //   Logical Minimum (0)
    0x26, 0xFF, 0x00,       //   Logical Maximum (255)
    0x75, 0x08,             //   Report Size (8)
    0x85, 0x02,             //   Report ID (2)
    0x95, 0x0F,             //   Report Count (15)
    0x09, 0x01,             //   Usage (1)
    0xB1, 0x02,             //   Feature (Data, Var, Abs)
    0x85, 0x03,             //   Report ID (3)
    0x95, 0x3F,             //   Report Count (63)
    0x09, 0x01, 0xB1, 0x02, //   Usage, Feature
    0x85, 0x04,             //   Report ID (4)
    0x96, 0xFF, 0x03,       //   Report Count (1023)
    0x09, 0x01, 0xB1, 0x02, //   Usage, Feature
    0x85, 0x05,             //   Report ID (5)
    0x96, 0xFF, 0x07,       //   Report Count (2047)
    0x09, 0x01, 0xB1, 0x02, //   Usage, Feature
    0x85, 0x06,             //   Report ID (6)
    0x96, 0xFF, 0x0F,       //   Report Count (4095)
    0x09, 0x01, 0xB1, 0x02, //   Usage, Feature
    0x85, 0x07,             //   Report ID (7)
    0x95, 0x07,             //   Report Count (7)
    0x09, 0x01, 0x81, 0x02, //   Usage, Input
    0x85, 0x08,             //   Report ID (8)
    0x95, 0x07,             //   Report Count (7)
    0x09, 0x01, 0x81, 0x02, //   Usage, Input
    0xC0,                   // End Collection
};

// A standard three-button mouse; with reportId != 0 its report is numbered.
Bytes mouseCollection(std::uint8_t reportId) {
    Bytes head = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01}; // Generic Desktop, Mouse, Collection (Application)
    if (reportId != 0)
        head.insert(head.end(), {0x85, reportId});
    const Bytes body = {
        0x09, 0x01, 0xA1, 0x00,                         // Usage (Pointer), Collection (Physical)
        0x05, 0x09, 0x19, 0x01, 0x29, 0x05,             //   Buttons 1..5
        0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, //   5 x 1 bit
        0x81, 0x02,                                     //   Input
        0x95, 0x01, 0x75, 0x03, 0x81, 0x01,             //   3 bits padding
        0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38, //   X, Y, Wheel
        0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, //   3 x 8 bits
        0x81, 0x06,                                     //   Input (relative)
        0xC0,                                           // End Collection
        0xC0,                                           // End Collection
    };
    return cat({head, body});
}

const ReportLengths* findReport(const kv::hid::TopLevelCollection& c, std::uint8_t id) {
    for (const ReportLengths& r : c.reports)
        if (r.reportId == id)
            return &r;
    return nullptr;
}

ParsedDescriptor parse(const Bytes& b) {
    return parseReportDescriptor(b.data(), b.size());
}

} // namespace

TEST(ReportDescriptor, VendorCollectionOfTheMouse) {
    const ParsedDescriptor d = parse(kVendorCollection);
    ASSERT_EQ(d.status, st::Success) << d.error;
    ASSERT_EQ(d.collections.size(), 1u);
    const auto& c = d.collections[0];
    EXPECT_EQ(c.usagePage, 0xFFA0);
    EXPECT_EQ(c.usage, 1);
    EXPECT_TRUE(c.numbered);
    EXPECT_EQ(c.featureReportByteLength, 4096);
    EXPECT_EQ(c.inputReportByteLength, 8);
    EXPECT_EQ(c.outputReportByteLength, 0);

    const struct {
        std::uint8_t id;
        std::uint32_t featureBytes, inputBytes;
    } expected[] = {{2, 15, 0}, {3, 63, 0}, {4, 1023, 0}, {5, 2047, 0}, {6, 4095, 0}, {7, 0, 7}, {8, 0, 7}};
    ASSERT_EQ(c.reports.size(), std::size(expected));
    for (const auto& e : expected) {
        const ReportLengths* r = findReport(c, e.id);
        ASSERT_NE(r, nullptr) << int(e.id);
        EXPECT_EQ(r->featureBits, e.featureBytes * 8) << int(e.id);
        EXPECT_EQ(r->inputBits, e.inputBytes * 8) << int(e.id);
        EXPECT_EQ(r->outputBits, 0u) << int(e.id);
    }
}

TEST(ReportDescriptor, MouseBesideVendorCollection) {
    const ParsedDescriptor d = parse(cat({mouseCollection(1), kVendorCollection}));
    ASSERT_EQ(d.status, st::Success) << d.error;
    ASSERT_EQ(d.collections.size(), 2u);

    const auto& mouse = d.collections[0];
    EXPECT_EQ(mouse.usagePage, 0x01);
    EXPECT_EQ(mouse.usage, 0x02);
    EXPECT_EQ(mouse.inputReportByteLength, 5); // 5 + 3 + 24 bits = 4 bytes, + ID
    EXPECT_EQ(mouse.featureReportByteLength, 0);
    ASSERT_EQ(mouse.reports.size(), 1u);
    EXPECT_EQ(mouse.reports[0].reportId, 1);

    const auto& vendor = d.collections[1];
    EXPECT_EQ(vendor.usagePage, 0xFFA0);
    EXPECT_EQ(vendor.usage, 1);
    EXPECT_EQ(vendor.featureReportByteLength, 4096);
    EXPECT_EQ(vendor.inputReportByteLength, 8);
    EXPECT_EQ(findReport(vendor, 1), nullptr); // the mouse's report stays with the mouse
}

TEST(ReportDescriptor, UnnumberedDescriptorStillCountsTheIdByte) {
    const ParsedDescriptor d = parse(mouseCollection(0));
    ASSERT_EQ(d.status, st::Success) << d.error;
    ASSERT_EQ(d.collections.size(), 1u);
    const auto& c = d.collections[0];
    EXPECT_FALSE(c.numbered);
    EXPECT_EQ(c.inputReportByteLength, 5);
    ASSERT_EQ(c.reports.size(), 1u);
    EXPECT_EQ(c.reports[0].reportId, 0);
    EXPECT_EQ(c.reports[0].inputBits, 32u);
}

// Buttons: where the descriptor puts them, and which of them a report sets.
TEST(ReportDescriptor, ButtonFieldsOfTheInputReports) {
    using kv::hid::ButtonField;
    using kv::hid::UsageRange;
    {
        // The mouse's vendor collection has no buttons; a standard mouse has five at the start of
        // report 1, the padding and the axes are no buttons.
        const ParsedDescriptor d = parse(cat({mouseCollection(1), kVendorCollection}));
        ASSERT_EQ(d.status, st::Success) << d.error;
        EXPECT_TRUE(d.collections[1].inputButtons.empty());
        ASSERT_EQ(d.collections[0].inputButtons.size(), 1u);
        const ButtonField& f = d.collections[0].inputButtons[0];
        EXPECT_EQ(f.reportId, 1);
        EXPECT_EQ(f.bitOffset, 0u);
        EXPECT_EQ(f.bitSize, 1u);
        EXPECT_EQ(f.count, 5u);
        EXPECT_FALSE(f.array);
        EXPECT_EQ(f.usages, (std::vector<UsageRange>{{0x09, 1, 5}}));
    }

    // Report 3: 8 bits of a vendor byte, then buttons 1..3 and 9 (a range and a single usage, the page
    // given after the usages), 4 bits of padding, then an array of two 8-bit button indexes 1..20; an
    // output item with button usages and a feature report of buttons are not input.
    const Bytes d = {
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,                   //   vendor page, Collection (Application)
        0x85, 0x03,                                                 //   Report ID (3)
        0x75, 0x08, 0x95, 0x01, 0x09, 0x05, 0x81, 0x02,             // one vendor byte
        0x19, 0x01, 0x29, 0x03, 0x09, 0x09,                         //   Usage Min 1, Max 3, Usage 9
        0x05, 0x09,                                                 //   Usage Page (Button), after the usages
        0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x04, 0x81, 0x02, // 4 x 1 bit
        0x95, 0x04, 0x81, 0x03,                                     //   4 bits padding
        0x19, 0x01, 0x29, 0x14, 0x15, 0x01, 0x25, 0x14, 0x75, 0x08, 0x95, 0x02, 0x81, 0x00, // array
        0x19, 0x01, 0x29, 0x02, 0x75, 0x01, 0x95, 0x02, 0x91, 0x02,                         // output
        0x95, 0x06, 0x91, 0x03,                                     //   output padding
        0x85, 0x04, 0x19, 0x01, 0x29, 0x08, 0x95, 0x08, 0xB1, 0x02, // feature report 4
        0xC0,
    };
    const ParsedDescriptor p = parse(d);
    ASSERT_EQ(p.status, st::Success) << p.error;
    const std::vector<ButtonField>& fields = p.collections.at(0).inputButtons;
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].reportId, 3);
    EXPECT_EQ(fields[0].bitOffset, 8u);
    EXPECT_EQ(fields[0].count, 4u);
    EXPECT_EQ(fields[0].usages, (std::vector<UsageRange>{{0x09, 1, 3}, {0x09, 9, 9}}));
    EXPECT_EQ(fields[1].bitOffset, 16u);
    EXPECT_EQ(fields[1].bitSize, 8u);
    EXPECT_EQ(fields[1].count, 2u);
    EXPECT_TRUE(fields[1].array);
    EXPECT_EQ(fields[1].logicalMinimum, 1);
    EXPECT_EQ(fields[1].logicalMaximum, 20);
    EXPECT_EQ(kv::hid::maxButtonUsages(fields), 6u);

    struct Case {
        const char* what;
        Bytes report;
        std::size_t max;
        bool ok;
        std::vector<std::uint16_t> usages;
    };
    const Case cases[] = {
        {"nothing pressed", {3, 0xFF, 0x00, 0, 0}, 6, true, {}},
        {"the range and the single usage", {3, 0x00, 0x0F, 0, 0}, 6, true, {1, 2, 3, 9}},
        {"padding bits are no buttons", {3, 0x00, 0xF2, 0, 0}, 6, true, {2}},
        {"array indexes", {3, 0x00, 0x01, 7, 20}, 6, true, {1, 7, 20}},
        {"array index 0 and 21 name nothing", {3, 0x00, 0x00, 0, 21}, 6, true, {}},
        {"a short report reads as zero-padded", {3, 0x00, 0x08}, 6, true, {9}},
        {"more pressed than the list takes", {3, 0x00, 0x0F, 4, 5}, 5, false, {}},
        {"a report without buttons", {4, 0xFF}, 6, false, {}},
        {"a report ID of no field", {7, 0x00, 0x0F, 0, 0}, 6, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> got = {99};
        EXPECT_EQ(kv::hid::pressedButtonUsages(fields, c.report.data(), c.report.size(), c.max, &got), c.ok)
            << c.what;
        EXPECT_EQ(got, c.usages) << c.what;
    }
}

TEST(ReportDescriptor, ItemsThatShapeLengthsWithoutBeingReports) {
    const Bytes d = {
        0x0B, 0x01, 0x00, 0xA0, 0xFF, // Usage (0xFFA0:0001), page carried in the usage itself
        0xA1, 0x01,                   // Collection (Application)
        0xFE, 0x02, 0x10, 0xAA, 0xBB, //   a long item: skipped
        0x85, 0x09,                   //   Report ID (9)
        0x75, 0x08, 0x95, 0x04,       //   4 bytes
        0xA4,                         //   Push
        0x75, 0x10, 0x95, 0x02,       //     2 x 16 bits
        0x91, 0x02,                   //     Output: 4 bytes
        0xB4,                         //   Pop: back to 4 x 8 bits
        0x91, 0x02,                   //   Output: 4 more bytes of report 9
        0xB1, 0x02,                   //   Feature: 4 bytes of report 9
        0x75, 0x00, 0x81, 0x03,       //   zero-size input: no report at all
        0xA1, 0x02,                   //   Collection (Logical), nested
        0x81, 0x02,                   //     Input 0 bits (size still 0)
        0x75, 0x08, 0x81, 0x02,       //     Input: 4 bytes of report 9
        0xC0,                         //   End
        0x0C,                         //   reserved short item: ignored
        0xC0,                         // End Collection
    };
    const ParsedDescriptor p = parse(d);
    ASSERT_EQ(p.status, st::Success) << p.error;
    ASSERT_EQ(p.collections.size(), 1u);
    const auto& c = p.collections[0];
    EXPECT_EQ(c.usagePage, 0xFFA0);
    EXPECT_EQ(c.usage, 1);
    EXPECT_EQ(c.outputReportByteLength, 9);
    EXPECT_EQ(c.featureReportByteLength, 5);
    EXPECT_EQ(c.inputReportByteLength, 5);
    ASSERT_EQ(c.reports.size(), 1u);
}

TEST(ReportDescriptor, LongestReportAtTheLimitIsAccepted) {
    // 65,534 data bytes + the ID byte = 65,535, the most a report may have.
    const Bytes d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                     0x08, 0x96, 0xFE, 0xFF, 0xB1, 0x02, 0xC0};
    const ParsedDescriptor p = parse(d);
    ASSERT_EQ(p.status, st::Success) << p.error;
    EXPECT_EQ(p.collections[0].featureReportByteLength, 65535);
}

namespace {
struct Damaged {
    const char* name;
    Bytes bytes;
    Status expected;
};
} // namespace

TEST(ReportDescriptor, DamagedDescriptorsAreRefused) {
    const Bytes open1 = {0x09, 0x01, 0xA1, 0x01};
    const Bytes size8 = {0x75, 0x08};
    const std::vector<Damaged> cases = {
        {"empty", {}, st::InvalidParameter},
        {"longer than the limit", cat({repeat({0x09, 0x01}, 2048), {0x09}}), st::InvalidParameter},
        {"item cut short", {0x06, 0xA0}, st::CrcError},
        {"4-byte item cut short", {0x09, 0x01, 0xA1, 0x01, 0x97, 0x01, 0x02}, st::CrcError},
        {"long item without header", {0xFE, 0x05}, st::CrcError},
        {"long item cut short", {0xFE, 0x05, 0x00, 0x01}, st::CrcError},
        {"collection left open", open1, st::CrcError},
        {"end without collection", {0xC0}, st::CrcError},
        {"pop without push", {0xB4}, st::CrcError},
        {"push too deep", cat({repeat({0xA4}, 17)}), st::InvalidParameter},
        {"nested too deep", cat({repeat({0xA1, 0x00}, 33), repeat({0xC0}, 33)}), st::InvalidParameter},
        {"too many top-level collections", repeat({0xA1, 0x01, 0xC0}, 65), st::InvalidParameter},
        {"report ID 0", cat({open1, {0x85, 0x00, 0xC0}}), st::CrcError},
        {"report ID above 255", cat({open1, {0x86, 0x00, 0x01, 0xC0}}), st::CrcError},
        {"report longer than the limit", cat({open1, size8, {0x96, 0xFF, 0xFF, 0xB1, 0x02, 0xC0}}),
         st::InvalidParameter},
        {"report growing past the limit",
         cat({open1, size8, {0x96, 0x40, 0x9C, 0x81, 0x02, 0x81, 0x02, 0xC0}}), st::InvalidParameter},
        {"size x count overflowing 32 bits",
         cat({open1, {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0xC0}}),
         st::InvalidParameter},
        {"main item outside every collection", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, st::CrcError},
        {"numbered after unnumbered",
         cat({open1, size8, {0x95, 0x01, 0x81, 0x02, 0x85, 0x01, 0x81, 0x02, 0xC0}}), st::CrcError},
        {"unnumbered after numbered (pop drops the ID)",
         cat({open1, size8, {0x95, 0x01, 0xA4, 0x85, 0x01, 0x81, 0x02, 0xB4, 0x81, 0x02, 0xC0}}),
         st::CrcError},
        {"one report ID in two top-level collections",
         cat({open1, size8, {0x95, 0x01, 0x85, 0x01, 0x81, 0x02, 0xC0, 0xA1, 0x01, 0x81, 0x02, 0xC0}}),
         st::CrcError},
        {"unknown main item", cat({open1, {0xD1, 0x00, 0xC0}}), st::CrcError},
        {"unknown global item", {0xC4}, st::CrcError},
        {"usage page above 16 bits", {0x07, 0x00, 0x00, 0x01, 0x00, 0xA1, 0x01, 0xC0}, st::CrcError},
        {"no top-level collection", {0x05, 0x01, 0x09, 0x02}, st::CrcError},
    };
    for (const Damaged& c : cases) {
        // An exact-size copy on the heap: a read past the end shows up under the sanitizers.
        std::unique_ptr<std::uint8_t[]> copy;
        if (!c.bytes.empty()) {
            copy.reset(new std::uint8_t[c.bytes.size()]);
            std::copy(c.bytes.begin(), c.bytes.end(), copy.get());
        }
        const ParsedDescriptor p = parseReportDescriptor(copy.get(), c.bytes.size());
        EXPECT_EQ(p.status, c.expected) << c.name << ": " << p.error;
        EXPECT_TRUE(p.collections.empty()) << c.name;
        EXPECT_FALSE(p.error.empty()) << c.name;
        EXPECT_LE(p.errorOffset, c.bytes.size()) << c.name;
    }
}

TEST(ReportDescriptor, EveryPrefixOfAGoodDescriptorIsRefusedOrComplete) {
    // Cutting the descriptor anywhere must never read past the cut. A cut inside the vendor
    // collection is refused; a cut between whole items after the mouse collection leaves a complete
    // one-collection descriptor (trailing global and local items are harmless).
    const Bytes mouse = mouseCollection(1);
    const Bytes whole = cat({mouse, kVendorCollection});
    for (std::size_t n = 0; n < whole.size(); ++n) {
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        cut.shrink_to_fit();
        const ParsedDescriptor p = parseReportDescriptor(cut.data(), cut.size());
        const bool betweenCollections = n == mouse.size() || n == mouse.size() + 3 || n == mouse.size() + 5;
        if (betweenCollections) {
            EXPECT_EQ(p.status, st::Success) << n;
            EXPECT_EQ(p.collections.size(), 1u) << n;
        } else {
            EXPECT_NE(p.status, st::Success) << n;
            EXPECT_TRUE(p.collections.empty()) << n;
        }
    }
    EXPECT_EQ(parseReportDescriptor(whole.data(), whole.size()).collections.size(), 2u);
}
