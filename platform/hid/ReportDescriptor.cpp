#include "platform/hid/ReportDescriptor.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace kv::hid {

namespace {

enum class ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

enum MainTag : std::uint8_t {
    Input = 0x8,
    Output = 0x9,
    Collection = 0xA,
    Feature = 0xB,
    EndCollection = 0xC
};

enum GlobalTag : std::uint8_t {
    UsagePage = 0x0,
    LogicalMinimum = 0x1,
    LogicalMaximum = 0x2,
    PhysicalMinimum = 0x3,
    PhysicalMaximum = 0x4,
    UnitExponent = 0x5,
    Unit = 0x6,
    ReportSize = 0x7,
    ReportId = 0x8,
    ReportCount = 0x9,
    Push = 0xA,
    Pop = 0xB,
};

enum LocalTag : std::uint8_t { Usage = 0x0, UsageMinimum = 0x1, UsageMaximum = 0x2 };

// Flags of an input, output or feature item.
constexpr std::uint32_t kConstantFlag = 0x1;
constexpr std::uint32_t kVariableFlag = 0x2;

constexpr std::uint16_t kButtonPage = 0x09;
// Usage items kept per main item, and button fields kept per top-level collection; anything beyond is
// left undescribed (the descriptor is not refused for it).
constexpr std::size_t kMaxFieldUsages = 256;
constexpr std::size_t kMaxButtonFields = 256;

constexpr std::uint8_t kLongItemPrefix = 0xFE;

// Bits a single report may hold: its byte length with the report-ID byte must stay within
// kMaxReportBytes.
constexpr std::uint64_t kMaxReportBits = (std::uint64_t{kMaxReportBytes} - 1) * 8;

enum Kind { KindInput = 0, KindOutput = 1, KindFeature = 2, KindCount = 3 };

struct GlobalState {
    std::uint32_t usagePage = 0;
    std::int32_t logicalMinimum = 0;
    std::int32_t logicalMaximum = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

// A usage item as declared: a 4-byte usage carries its own usage page in the high 16 bits; the others
// take the usage page in effect when the main item comes.
struct DeclaredUsage {
    bool extended = false;
    std::uint32_t usage = 0;
};

struct DeclaredRange {
    DeclaredUsage first;
    std::uint16_t last = 0;
};

struct LocalState {
    bool hasUsage = false;
    DeclaredUsage firstUsage; // names the collection that follows
    std::vector<DeclaredRange> usages;
    bool minimumPending = false;
    DeclaredUsage minimum;
};

struct PendingCollection {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    // bits per report ID and kind, in the order report IDs are met
    std::map<std::uint8_t, std::array<std::uint64_t, KindCount>> bits;
    std::vector<ButtonField> inputButtons;
};

// The usage page and usage of a declared usage, with `usagePage` in effect.
std::pair<std::uint16_t, std::uint16_t> resolve(const DeclaredUsage& u, std::uint32_t usagePage) {
    if (u.extended)
        return {static_cast<std::uint16_t>(u.usage >> 16), static_cast<std::uint16_t>(u.usage & 0xFFFFu)};
    return {static_cast<std::uint16_t>(usagePage), static_cast<std::uint16_t>(u.usage)};
}

// A data value of an item, sign-extended from its size.
std::int32_t signedValue(std::uint32_t value, std::size_t dataSize) {
    switch (dataSize) {
    case 1:
        return static_cast<std::int8_t>(value);
    case 2:
        return static_cast<std::int16_t>(value);
    default:
        return static_cast<std::int32_t>(value);
    }
}

class Parser {
public:
    Parser(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    ParsedDescriptor run();

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_itemOffset = 0;

    GlobalState m_global;
    std::vector<GlobalState> m_stack;
    LocalState m_local;
    int m_depth = 0;
    bool m_numbered = false;       // a Report ID item was seen
    bool m_unnumberedData = false; // report data was declared without a report ID
    std::vector<PendingCollection> m_collections;
    // owner top-level collection of each report ID, per kind (-1: none yet)
    std::array<std::array<int, 256>, KindCount> m_owner{};

    Status m_status = status::Success;
    std::string m_error;

    bool fail(Status st, const char* why) {
        if (m_status == status::Success) {
            m_status = st;
            m_error = why;
        }
        return false;
    }

    bool mainItem(std::uint8_t tag, std::uint32_t value);
    bool globalItem(std::uint8_t tag, std::uint32_t value, std::size_t dataSize);
    void localItem(std::uint8_t tag, std::uint32_t value, std::size_t dataSize);
    // Adds the bits of a report item to its report; *offset is where they start in it.
    bool addReportBits(Kind kind, std::uint64_t* offset);
    void describeButtons(std::uint32_t flags, std::uint64_t offset);
};

ParsedDescriptor Parser::run() {
    ParsedDescriptor out;
    for (auto& perKind : m_owner)
        perKind.fill(-1);

    bool ok = true;
    if (m_data == nullptr || m_size == 0)
        ok = fail(status::InvalidParameter, "empty descriptor");
    else if (m_size > kMaxDescriptorBytes)
        ok = fail(status::InvalidParameter, "descriptor longer than the HID limit");

    std::size_t pos = 0;
    while (ok && pos < m_size) {
        m_itemOffset = pos;
        const std::uint8_t prefix = m_data[pos];
        const std::size_t left = m_size - pos - 1; // bytes after the prefix
        if (prefix == kLongItemPrefix) {
            // Long item: size byte, tag byte, data. No long item is defined; skip it.
            if (left < 2) {
                ok = fail(status::CrcError, "long item cut short");
                break;
            }
            const std::size_t dataSize = m_data[pos + 1];
            if (left - 2 < dataSize) {
                ok = fail(status::CrcError, "long item cut short");
                break;
            }
            pos += 3 + dataSize;
            continue;
        }
        std::size_t dataSize = prefix & 0x3u;
        if (dataSize == 3)
            dataSize = 4;
        if (left < dataSize) {
            ok = fail(status::CrcError, "item cut short");
            break;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < dataSize; ++i)
            value |= std::uint32_t{m_data[pos + 1 + i]} << (8 * i);
        const auto type = static_cast<ItemType>((prefix >> 2) & 0x3u);
        const std::uint8_t tag = static_cast<std::uint8_t>(prefix >> 4);
        pos += 1 + dataSize;

        switch (type) {
        case ItemType::Main:
            ok = mainItem(tag, value);
            break;
        case ItemType::Global:
            ok = globalItem(tag, value, dataSize);
            break;
        case ItemType::Local:
            localItem(tag, value, dataSize);
            break;
        case ItemType::Reserved:
            break; // reserved short items carry nothing we use
        }
    }

    if (ok && m_depth != 0) {
        m_itemOffset = m_size;
        ok = fail(status::CrcError, "collection left open at the end of the descriptor");
    }
    if (ok && m_collections.empty()) {
        m_itemOffset = m_size;
        ok = fail(status::CrcError, "no top-level collection");
    }

    if (!ok) {
        out.status = m_status;
        out.error = m_error;
        out.errorOffset = m_itemOffset;
        return out;
    }

    out.collections.reserve(m_collections.size());
    for (const PendingCollection& pending : m_collections) {
        TopLevelCollection tlc;
        tlc.usagePage = pending.usagePage;
        tlc.usage = pending.usage;
        tlc.numbered = m_numbered;
        std::array<std::uint64_t, KindCount> longest{};
        for (const auto& [id, bits] : pending.bits) {
            ReportLengths r;
            r.reportId = id;
            r.inputBits = static_cast<std::uint32_t>(bits[KindInput]);
            r.outputBits = static_cast<std::uint32_t>(bits[KindOutput]);
            r.featureBits = static_cast<std::uint32_t>(bits[KindFeature]);
            tlc.reports.push_back(r);
            for (int k = 0; k < KindCount; ++k)
                longest[k] = std::max(longest[k], bits[k]);
        }
        // The report-ID byte is counted whether or not the descriptor numbers its reports.
        const auto byteLength = [](std::uint64_t bits) -> std::uint16_t {
            return bits == 0 ? 0 : static_cast<std::uint16_t>((bits + 7) / 8 + 1);
        };
        tlc.inputReportByteLength = byteLength(longest[KindInput]);
        tlc.outputReportByteLength = byteLength(longest[KindOutput]);
        tlc.featureReportByteLength = byteLength(longest[KindFeature]);
        tlc.inputButtons = pending.inputButtons;
        out.collections.push_back(std::move(tlc));
    }
    return out;
}

bool Parser::mainItem(std::uint8_t tag, std::uint32_t value) {
    bool ok = true;
    std::uint64_t offset = 0;
    switch (tag) {
    case Input:
        ok = addReportBits(KindInput, &offset);
        if (ok)
            describeButtons(value, offset);
        break;
    case Output:
        ok = addReportBits(KindOutput, &offset);
        break;
    case Feature:
        ok = addReportBits(KindFeature, &offset);
        break;
    case Collection:
        if (m_depth >= kMaxCollectionDepth) {
            ok = fail(status::InvalidParameter, "collections nested too deep");
            break;
        }
        if (m_depth == 0) {
            if (m_collections.size() >= static_cast<std::size_t>(kMaxTopLevelCollections)) {
                ok = fail(status::InvalidParameter, "too many top-level collections");
                break;
            }
            PendingCollection c;
            if (m_local.hasUsage)
                std::tie(c.usagePage, c.usage) = resolve(m_local.firstUsage, m_global.usagePage);
            m_collections.push_back(std::move(c));
        }
        ++m_depth;
        break;
    case EndCollection:
        if (m_depth == 0) {
            ok = fail(status::CrcError, "end of collection without a collection");
            break;
        }
        --m_depth;
        break;
    default:
        ok = fail(status::CrcError, "unknown main item");
        break;
    }
    m_local = LocalState{}; // local items end with every main item
    return ok;
}

bool Parser::addReportBits(Kind kind, std::uint64_t* offset) {
    if (m_depth == 0)
        return fail(status::CrcError, "report item outside every collection");
    // Both factors are 32-bit: the product fits in 64 bits.
    const std::uint64_t bits = std::uint64_t{m_global.reportSize} * m_global.reportCount;
    if (bits == 0)
        return true;
    if (m_global.reportId == 0) {
        if (m_numbered)
            return fail(status::CrcError, "report without an ID in a descriptor that numbers its reports");
        m_unnumberedData = true;
    }
    const auto id = static_cast<std::uint8_t>(m_global.reportId);
    const int self = static_cast<int>(m_collections.size()) - 1;
    int& owner = m_owner[kind][id];
    if (owner >= 0 && owner != self)
        return fail(status::CrcError, "report ID used by two top-level collections");
    owner = self;
    std::uint64_t& sum = m_collections.back().bits[id][kind];
    if (bits > kMaxReportBits || sum > kMaxReportBits - bits)
        return fail(status::InvalidParameter, "report longer than the HID limit");
    *offset = sum;
    sum += bits;
    return true;
}

void Parser::describeButtons(std::uint32_t flags, std::uint64_t offset) {
    const std::uint64_t bits = std::uint64_t{m_global.reportSize} * m_global.reportCount;
    if ((flags & kConstantFlag) != 0 || bits == 0 || m_local.usages.empty())
        return; // padding, or nothing to name
    std::vector<ButtonField>& fields = m_collections.back().inputButtons;
    if (fields.size() >= kMaxButtonFields)
        return;
    ButtonField field;
    bool buttons = false;
    for (const DeclaredRange& r : m_local.usages) {
        const auto [page, first] = resolve(r.first, m_global.usagePage);
        field.usages.push_back({page, first, r.last});
        buttons = buttons || page == kButtonPage;
    }
    if (!buttons)
        return;
    // Within kMaxReportBits (checked by addReportBits), so every count fits in 32 bits.
    field.reportId = static_cast<std::uint8_t>(m_global.reportId);
    field.bitOffset = static_cast<std::uint32_t>(offset);
    field.bitSize = m_global.reportSize;
    field.count = m_global.reportCount;
    field.array = (flags & kVariableFlag) == 0;
    field.logicalMinimum = m_global.logicalMinimum;
    field.logicalMaximum = m_global.logicalMaximum;
    fields.push_back(std::move(field));
}

bool Parser::globalItem(std::uint8_t tag, std::uint32_t value, std::size_t dataSize) {
    switch (tag) {
    case UsagePage:
        if (value > 0xFFFFu)
            return fail(status::CrcError, "usage page out of range");
        m_global.usagePage = value;
        return true;
    case LogicalMinimum:
        m_global.logicalMinimum = signedValue(value, dataSize);
        return true;
    case LogicalMaximum:
        m_global.logicalMaximum = signedValue(value, dataSize);
        return true;
    case PhysicalMinimum:
    case PhysicalMaximum:
    case UnitExponent:
    case Unit:
        return true; // no bearing on report lengths or buttons
    case ReportSize:
        m_global.reportSize = value;
        return true;
    case ReportCount:
        m_global.reportCount = value;
        return true;
    case ReportId:
        if (value == 0 || value > 0xFFu)
            return fail(status::CrcError, "report ID out of range");
        if (m_unnumberedData)
            return fail(status::CrcError, "report ID after reports without an ID");
        m_numbered = true;
        m_global.reportId = value;
        return true;
    case Push:
        if (m_stack.size() >= static_cast<std::size_t>(kMaxGlobalStack))
            return fail(status::InvalidParameter, "global stack too deep");
        m_stack.push_back(m_global);
        return true;
    case Pop:
        if (m_stack.empty())
            return fail(status::CrcError, "pop without a push");
        m_global = m_stack.back();
        m_stack.pop_back();
        return true;
    default:
        return fail(status::CrcError, "unknown global item");
    }
}

void Parser::localItem(std::uint8_t tag, std::uint32_t value, std::size_t dataSize) {
    if (tag != Usage && tag != UsageMinimum && tag != UsageMaximum)
        return;
    const DeclaredUsage declared{dataSize == 4, value};
    // The first usage names the collection that follows.
    if (tag != UsageMaximum && !m_local.hasUsage) {
        m_local.hasUsage = true;
        m_local.firstUsage = declared;
    }
    // The usages of the next report item: single usages and minimum..maximum ranges, in order.
    if (tag == UsageMinimum) {
        m_local.minimumPending = true;
        m_local.minimum = declared;
        return;
    }
    if (m_local.usages.size() >= kMaxFieldUsages)
        return;
    if (tag == Usage) {
        m_local.usages.push_back({declared, static_cast<std::uint16_t>(value & 0xFFFFu)});
        return;
    }
    // Usage Maximum: closes the range its minimum opened (a maximum below the minimum names nothing).
    if (m_local.minimumPending) {
        m_local.minimumPending = false;
        const auto first = static_cast<std::uint16_t>(m_local.minimum.usage & 0xFFFFu);
        const auto last = static_cast<std::uint16_t>(value & 0xFFFFu);
        if (first <= last)
            m_local.usages.push_back({m_local.minimum, last});
    }
}

} // namespace

ParsedDescriptor parseReportDescriptor(const std::uint8_t* data, std::size_t size) {
    return Parser(data, size).run();
}

CollectionInfo collectionInfoOf(std::string path, HardwareIdSource device, const TopLevelCollection& tlc) {
    device.usagePage = tlc.usagePage;
    device.usage = tlc.usage;
    CollectionInfo ci;
    ci.deviceFile = path.substr(0, path.rfind('#'));
    ci.path = std::move(path);
    ci.hardwareIds = hidHardwareIds(device);
    ci.vendorId = device.vendorId;
    ci.productId = device.productId;
    ci.version = device.revision;
    ci.interfaceNumber = device.interfaceNumber;
    ci.collectionIndex = device.collectionIndex;
    ci.collectionCount = device.collectionCount;
    ci.usagePage = tlc.usagePage;
    ci.usage = tlc.usage;
    ci.inputReportByteLength = tlc.inputReportByteLength;
    ci.outputReportByteLength = tlc.outputReportByteLength;
    ci.featureReportByteLength = tlc.featureReportByteLength;
    ci.inputButtons = tlc.inputButtons;
    return ci;
}

// --- buttons of a report ---------------------------------------------------------------------------

namespace {

// `bitSize` bits (at most 32 are looked at) from bit `bit` of data[0..size), least significant first;
// bits beyond the data read as 0.
std::uint32_t bitsAt(const std::uint8_t* data, std::size_t size, std::uint64_t bit, std::uint32_t bitSize) {
    const std::uint32_t n = std::min<std::uint32_t>(bitSize, 32);
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t at = bit + i;
        if (at / 8 >= size)
            break;
        v |= std::uint32_t{(data[at / 8] >> (at % 8)) & 1u} << i;
    }
    return v;
}

// Usage `index` of a field's list (index counted over all its ranges); nullopt past its end.
std::optional<UsageRange> usageAt(const std::vector<UsageRange>& usages, std::uint64_t index) {
    for (const UsageRange& r : usages) {
        const std::uint64_t n = std::uint64_t{r.last} - r.first + 1;
        if (index < n)
            return UsageRange{r.page, static_cast<std::uint16_t>(r.first + index), 0};
        index -= n;
    }
    return std::nullopt;
}

} // namespace

std::size_t maxButtonUsages(const std::vector<ButtonField>& fields) {
    std::size_t n = 0;
    for (const ButtonField& f : fields)
        n += f.count;
    return n;
}

bool pressedButtonUsages(const std::vector<ButtonField>& fields, const std::uint8_t* report, std::size_t size,
                         std::size_t max, std::vector<std::uint16_t>* out) {
    out->clear();
    if (report == nullptr || size == 0)
        return false;
    const std::uint8_t* data = report + 1;
    const std::size_t dataSize = size - 1;
    bool reportHasButtons = false;
    for (const ButtonField& f : fields) {
        if (f.reportId != report[0] || f.bitSize == 0)
            continue;
        reportHasButtons = true;
        // Only elements that start inside the report are looked at: a shorter report sets nothing more.
        const std::uint64_t dataBits = std::uint64_t{dataSize} * 8;
        const std::uint64_t inside =
            f.bitOffset >= dataBits ? 0 : (dataBits - f.bitOffset + f.bitSize - 1) / f.bitSize;
        const std::uint64_t elements = std::min<std::uint64_t>(f.count, inside);
        for (std::uint64_t j = 0; j < elements; ++j) {
            const std::uint32_t raw = bitsAt(data, dataSize, f.bitOffset + j * f.bitSize, f.bitSize);
            std::optional<UsageRange> usage;
            if (f.array) {
                std::int64_t v = raw;
                if (f.logicalMinimum < 0 && f.bitSize < 32 && (raw >> (f.bitSize - 1)) != 0)
                    v -= std::int64_t{1} << f.bitSize; // a signed index
                if (v < f.logicalMinimum || v > f.logicalMaximum)
                    continue; // no usage in this element
                usage = usageAt(f.usages, static_cast<std::uint64_t>(v - f.logicalMinimum));
            } else if (raw != 0) {
                usage = usageAt(f.usages, j);
                if (!usage && !f.usages.empty()) // the last usage stands for the elements beyond the list
                    usage = UsageRange{f.usages.back().page, f.usages.back().last, 0};
            }
            if (!usage || usage->page != kButtonPage || usage->first == 0)
                continue;
            if (out->size() >= max) {
                out->clear();
                return false; // more usages than the caller takes
            }
            out->push_back(usage->first);
        }
    }
    return reportHasButtons;
}

} // namespace kv::hid
