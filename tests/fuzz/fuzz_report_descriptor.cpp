// Report descriptors come from the device: whatever the bytes, the parser must stay inside them,
// end, and either refuse them or give lengths that agree with its own report table, with every button
// field inside its report.
#include "platform/hid/ReportDescriptor.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::hid;
    const ParsedDescriptor p = parseReportDescriptor(data, size);
    if (p.status != status::Success) {
        if (!p.collections.empty() || p.error.empty() || p.errorOffset > size)
            std::abort();
        return 0;
    }
    if (p.collections.empty() || p.collections.size() > static_cast<std::size_t>(kMaxTopLevelCollections))
        std::abort();
    for (const TopLevelCollection& c : p.collections) {
        std::uint32_t in = 0, out = 0, feat = 0;
        for (const ReportLengths& r : c.reports) {
            if (c.numbered != (r.reportId != 0))
                std::abort();
            in = std::max(in, r.inputBits);
            out = std::max(out, r.outputBits);
            feat = std::max(feat, r.featureBits);
        }
        const auto bytes = [](std::uint32_t bits) -> std::uint32_t { return bits ? (bits + 7) / 8 + 1 : 0; };
        if (bytes(in) != c.inputReportByteLength || bytes(out) != c.outputReportByteLength ||
            bytes(feat) != c.featureReportByteLength)
            std::abort();
        if (bytes(in) > kMaxReportBytes || bytes(out) > kMaxReportBytes || bytes(feat) > kMaxReportBytes)
            std::abort();
        // Every button field lies inside its input report.
        for (const ButtonField& f : c.inputButtons) {
            const auto r = std::find_if(c.reports.begin(), c.reports.end(),
                                        [&](const ReportLengths& l) { return l.reportId == f.reportId; });
            if (r == c.reports.end() || f.usages.empty() ||
                std::uint64_t{f.bitOffset} + std::uint64_t{f.count} * f.bitSize > r->inputBits)
                std::abort();
        }
        // Decoding a report (the descriptor's own bytes serve as one) stays inside it and within the limit.
        if (!c.inputButtons.empty()) {
            std::vector<std::uint8_t> report(data,
                                             data + std::min<std::size_t>(size, c.inputReportByteLength));
            report[0] = c.inputButtons.front().reportId;
            std::vector<std::uint16_t> usages;
            const std::size_t max = std::min<std::size_t>(maxButtonUsages(c.inputButtons), 100);
            if (pressedButtonUsages(c.inputButtons, report.data(), report.size(), max, &usages) &&
                usages.size() > max)
                std::abort();
        }
    }
    return 0;
}
