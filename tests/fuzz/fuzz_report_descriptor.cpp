// Report descriptors come from the device: whatever the bytes, the parser must stay inside them,
// end, and either refuse them or give lengths that agree with its own report table.
#include "platform/hid/ReportDescriptor.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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
    }
    return 0;
}
