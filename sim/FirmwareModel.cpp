/*
 * Implements the emulated firmware: it builds the report descriptor for the chosen layout, answers
 * set-feature, get-feature and output calls against an 8 KiB memory, and makes the input reports
 * for actions on the mouse. Every host call ends in record(), which numbers it, keeps the log
 * bounded and passes feature calls to the observer. A command 3 set-feature stores a LatchedRead
 * that only the next get-feature with a valid size consumes, so the host must send the two in that
 * order. Injected failures are taken before any check, so such a call leaves memory, latch and LED
 * preview untouched.
 */
#include "sim/FirmwareModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kv::sim {

namespace st = kv::hid::status;

// Sizes count the ID byte; vendorCollectionDescriptor declares one byte fewer per ID (16 here,
// Report Count 15 there), so the two tables must change together.
std::size_t featureReportSize(std::uint8_t reportId) {
    switch (reportId) {
    case 2:
        return 16;
    case 3:
        return 64;
    case 4:
        return 1024;
    case 5:
        return 2048;
    case 6:
        return 4096;
    default:
        return 0;
    }
}

namespace {

// Why a feature report of `len` bytes with ID `reportId` is refused; empty when it has the right size.
std::string featureSizeProblem(std::uint8_t reportId, std::size_t len) {
    // Size 0 doubles as "unknown ID", so IDs 0, 1 and 7 and up are refused here; e.g. ID 3 with
    // len 63 yields "report 3 is 64 bytes, not 63".
    const std::size_t size = featureReportSize(reportId);
    if (size == 0)
        return "no such feature report";
    if (len != size)
        return "report " + std::to_string(reportId) + " is " + std::to_string(size) + " bytes, not " +
               std::to_string(len);
    return {};
}

} // namespace

Bytes vendorCollectionDescriptor() {
    Bytes d = {
        0x06, 0xA0, 0xFF, // Usage Page (0xFFA0)
        0x09, 0x01,       // Usage (1)
        0xA1, 0x01,       // Collection (Application)
        0x15, 0x00,       //   Logical Minimum (0)
        0x26, 0xFF, 0x00, //   Logical Maximum (255)
        0x75, 0x08,       //   Report Size (8)
    };
    // Feature reports 2..6: 15, 63, 1023, 2047, 4095 data bytes behind the ID.
    const std::uint16_t counts[] = {15, 63, 1023, 2047, 4095};
    // counts is indexed by id - 2. Report Count uses the two-byte item 0x96, little-endian: for ID
    // 4, n = 1023 = 0x03FF gives 0xFF then 0x03.
    for (std::uint8_t id = 2; id <= 6; ++id) {
        const std::uint16_t n = counts[id - 2];
        const Bytes item = {0x85,
                            id, // Report ID
                            0x09,
                            id, // Usage
                            0x96,
                            static_cast<std::uint8_t>(n & 0xFF),
                            static_cast<std::uint8_t>(n >> 8), // Report Count
                            0xB1,
                            0x02}; // Feature (Data,Var,Abs)
        d.insert(d.end(), item.begin(), item.end());
    }
    // Input reports 7 and 8: 7 data bytes behind the ID.
    for (std::uint8_t id = 7; id <= 8; ++id) {
        // These rely on the Report Size 8 set in the header, so 7 data bytes plus the ID make
        // kInputReportSize (8).
        const Bytes item = {0x85, id, 0x09, id, 0x95, 0x07, 0x81, 0x02}; // ID, Usage, Count 7, Input
        d.insert(d.end(), item.begin(), item.end());
    }
    d.push_back(0xC0); // End Collection
    return d;
}

// Report 1 carries 3 button bits, 5 padding bits, then relative X, Y and wheel bytes: 4 data bytes
// behind the ID.
Bytes mouseCollectionDescriptor() {
    return {
        0x05, 0x01, // Usage Page (Generic Desktop)
        0x09, 0x02, // Usage (Mouse)
        0xA1, 0x01, // Collection (Application)
        0x85, 0x01, //   Report ID (1)
        0x09, 0x01, //   Usage (Pointer)
        0xA1, 0x00, //   Collection (Physical)
        0x05, 0x09, //     Usage Page (Button)
        0x19, 0x01, //     Usage Minimum (1)
        0x29, 0x03, //     Usage Maximum (3)
        0x15, 0x00, //     Logical Minimum (0)
        0x25, 0x01, //     Logical Maximum (1)
        0x95, 0x03, //     Report Count (3)
        0x75, 0x01, //     Report Size (1)
        0x81, 0x02, //     Input (Data,Var,Abs)
        0x95, 0x01, //     Report Count (1)
        0x75, 0x05, //     Report Size (5)
        0x81, 0x03, //     Input (Const)
        0x05, 0x01, //     Usage Page (Generic Desktop)
        0x09, 0x30, //     Usage (X)
        0x09, 0x31, //     Usage (Y)
        0x09, 0x38, //     Usage (Wheel)
        0x15, 0x81, //     Logical Minimum (-127)
        0x25, 0x7F, //     Logical Maximum (127)
        0x75, 0x08, //     Report Size (8)
        0x95, 0x03, //     Report Count (3)
        0x81, 0x06, //     Input (Data,Var,Rel)
        0xC0,       //   End Collection
        0xC0,       // End Collection
    };
}

// Worked example: a set of report 6 (4096 bytes) with command 3, address 0x0100, length 32 as call
// 5 gives "#5 set id=6 size=4096 cmd=3 read addr=0x0100 len=32".
std::string LogEntry::toString() const {
    char buf[160];
    std::string s;
    const char* kind = this->kind == Kind::SetFeature   ? "set"
                       : this->kind == Kind::GetFeature ? "get"
                                                        : "output";
    std::snprintf(buf, sizeof buf, "#%llu %s id=%u size=%zu", static_cast<unsigned long long>(number), kind,
                  reportId, size);
    s = buf;
    const bool refused = status != st::Success;
    // Header details are shown for accepted and injected sets, and for refusals without a note,
    // but not for sets refused by a check with a reason, whose header may be meaningless.
    if (this->kind == Kind::SetFeature && (!refused || note.empty() || note == "injected")) {
        if (command == 2 || command == 3) {
            std::snprintf(buf, sizeof buf, " cmd=%u %s addr=0x%04X len=%u", command,
                          command == 2 ? "write" : "read", address, length);
        } else {
            std::snprintf(buf, sizeof buf, " cmd=%u params=%02X %02X %02X %02X %02X", command, header[1],
                          header[2], header[3], header[4], header[5]);
        }
        s += buf;
    } else if (this->kind == Kind::GetFeature && !refused) {
        if (latched) {
            std::snprintf(buf, sizeof buf, " answers read addr=0x%04X len=%u", address, length);
            s += buf;
        } else {
            s += " (no read latched)";
        }
    }
    // Status and note are appended only for refused calls, so a successful line never shows a
    // status.
    if (refused) {
        std::snprintf(buf, sizeof buf, " -> status %u", status);
        s += buf;
        if (!note.empty())
            s += " (" + note + ")";
    }
    return s;
}

// MouseThenVendor concatenates the two descriptors, so report ID 1 is declared before the vendor
// IDs.
FirmwareModel::FirmwareModel(Layout layout) {
    if (layout == Layout::MouseThenVendor) {
        m_descriptor = mouseCollectionDescriptor();
        const Bytes vendor = vendorCollectionDescriptor();
        m_descriptor.insert(m_descriptor.end(), vendor.begin(), vendor.end());
    } else {
        m_descriptor = vendorCollectionDescriptor();
    }
}

// Numbers come from a pre-incremented counter that clearLog and trimming never reset, so they
// start at 1 and stay unique. At kMaxLogEntries the oldest entry is dropped before the push.
// Output calls are logged but never reach the observer. The returned reference points into the
// deque and is valid only until the next record or clearLog.
LogEntry& FirmwareModel::record(LogEntry e) {
    e.number = ++m_counter;
    if (m_log.size() >= kMaxLogEntries)
        m_log.pop_front();
    m_log.push_back(std::move(e));
    if (m_observer && m_log.back().kind != LogEntry::Kind::Output)
        m_observer(*this, m_log.back());
    return m_log.back();
}

// Worked example: after failNextFeatureCalls(2, s, 1) the first call passes (after 1 to 0), the
// next two fail (count 2 to 1 to 0), and later calls are answered as usual.
bool FirmwareModel::takeInjectedFailure(LogEntry* e) {
    if (m_failCount <= 0)
        return false;
    if (m_failAfter > 0) {
        --m_failAfter;
        return false;
    }
    --m_failCount;
    e->status = m_failStatus;
    e->note = "injected";
    return true;
}

// Negative arguments clamp to 0; Success is replaced by GenFailure so an injected call always
// reports a failure.
void FirmwareModel::failNextFeatureCalls(int count, Status status, int after) {
    m_failCount = std::max(0, count);
    m_failAfter = std::max(0, after);
    m_failStatus = status == st::Success ? st::GenFailure : status;
}

// The header is parsed before any check so that refused and injected calls still log what was
// asked. The order is: empty report, injected failure, size, command checks, then the change to
// state.
Status FirmwareModel::setFeature(const std::uint8_t* data, std::size_t len) {
    LogEntry e;
    e.kind = LogEntry::Kind::SetFeature;
    e.size = len;
    if (data == nullptr || len == 0) {
        e.status = st::InvalidParameter;
        e.note = "empty report";
        return record(std::move(e)).status;
    }
    e.reportId = data[0];
    // Reports shorter than 7 bytes keep command 0; every accepted size is at least 16, so accepted
    // reports always have a parsed header.
    if (len >= 7) {
        e.command = data[1];
        std::memcpy(e.header.data(), data + 1, 6);
        if (e.command == 2 || e.command == 3) {
            // Little-endian: bytes 0x00 0x01 give address 0x0100.
            e.address = static_cast<std::uint16_t>(data[2] | (data[3] << 8));
            e.length = static_cast<std::uint16_t>(data[4] | (data[5] << 8));
        }
    }
    if (takeInjectedFailure(&e))
        return record(std::move(e)).status;
    auto refuse = [&](const std::string& why) {
        e.status = st::InvalidParameter;
        e.note = why;
        return record(std::move(e)).status;
    };
    if (const std::string why = featureSizeProblem(e.reportId, len); !why.empty())
        return refuse(why);
    if (e.command == 2 || e.command == 3) {
        // The sum is taken in size_t so it cannot wrap; e.g. address 0x1F00 with length 0x0200
        // ends at 0x2100 > 8192 and is refused.
        if (e.address + std::size_t{e.length} > kMemorySize)
            return refuse("outside the device memory");
        if (e.command == 2) {
            // The payload starts at byte 8, so report 2 (16 bytes) can write at most 8 bytes and
            // report 6 at most 4088.
            if (8 + std::size_t{e.length} > len)
                return refuse("block longer than the report");
            std::memcpy(m_memory.data() + e.address, data + 8, e.length);
        } else {
            // A read must fit behind 8 bytes of the largest report (4096), so length 1..4088. The
            // latch keeps 7 header bytes, including byte 7, which e.header lacks.
            if (e.length == 0 || 8 + std::size_t{e.length} > featureReportSize(6))
                return refuse("read length out of range");
            LatchedRead r;
            std::memcpy(r.header.data(), data + 1, 7);
            r.address = e.address;
            r.length = e.length;
            // A new latch replaces an earlier one that no get-feature has answered yet.
            m_latched = r;
        }
    } else if (e.command == 4) {
        LedPreview preview; // p0..p4: report bytes 2..6
        // header[0] is the command, so header[1..5] are report bytes 2..6, which are p0..p4.
        std::copy(e.header.begin() + 1, e.header.end(), preview.begin());
        m_ledPreview = preview;
    } else if (e.command == 1) {
        m_ledPreview.reset();
    }
    return record(std::move(e)).status;
}

// The latch is consumed only after the injection and size checks pass. The copy is clipped to len
// - 8: a 4000-byte read answered by report 3 (64 bytes) returns only 56 bytes, and the rest is
// lost because the latch is cleared. The size check guarantees len >= 16, so len - 8 cannot wrap.
Status FirmwareModel::getFeature(std::uint8_t reportId, std::size_t len, Bytes* out) {
    LogEntry e;
    e.kind = LogEntry::Kind::GetFeature;
    e.reportId = reportId;
    e.size = len;
    if (takeInjectedFailure(&e))
        return record(std::move(e)).status;
    if (std::string why = featureSizeProblem(reportId, len); !why.empty()) {
        e.status = st::InvalidParameter;
        e.note = std::move(why);
        return record(std::move(e)).status;
    }
    Bytes report(len, 0);
    report[0] = reportId;
    if (m_latched) {
        const LatchedRead r = *m_latched;
        m_latched.reset();
        std::memcpy(report.data() + 1, r.header.data(), 7);
        const std::size_t n = std::min<std::size_t>(r.length, len - 8);
        std::memcpy(report.data() + 8, m_memory.data() + r.address, n);
        e.latched = true;
        // The get's log entry takes the latched read's command and header so toString can show
        // which read it answered.
        e.command = r.header[0];
        std::memcpy(e.header.data(), r.header.data(), 6);
        e.address = r.address;
        e.length = r.length;
    }
    *out = std::move(report);
    return record(std::move(e)).status;
}

// Always refused with InvalidFunction but still logged and numbered; Output entries do not reach
// the observer.
Status FirmwareModel::writeOutput(const std::uint8_t* data, std::size_t len) {
    LogEntry e;
    e.kind = LogEntry::Kind::Output;
    e.size = len;
    e.reportId = (data != nullptr && len > 0) ? data[0] : 0;
    e.status = st::InvalidFunction;
    e.note = "the device has no output reports";
    return record(std::move(e)).status;
}

// The mask is spread little-endian over bytes 1..3; e.g. index 10 gives mask 0x400, so bytes 0x00
// 0x04 0x00. The release report is all zeros behind the ID. Memory is not touched.
std::vector<Bytes> FirmwareModel::pressButton(int index) const {
    if (index < 0 || index > 23)
        return {};
    const std::uint32_t mask = 1u << index;
    Bytes press(kInputReportSize, 0);
    press[0] = kButtonReportId;
    press[1] = static_cast<std::uint8_t>(mask & 0xFF);
    press[2] = static_cast<std::uint8_t>((mask >> 8) & 0xFF);
    press[3] = static_cast<std::uint8_t>((mask >> 16) & 0xFF);
    Bytes release(kInputReportSize, 0);
    release[0] = kButtonReportId;
    return {press, release};
}

std::optional<Bytes> FirmwareModel::switchProfile(int profile) {
    if (profile < 0 || profile > 4)
        return std::nullopt;
    // Storing the profile also changes which DPI table changeDpiStage writes.
    m_memory[kActiveProfileAddress] = static_cast<std::uint8_t>(profile);
    m_ledPreview.reset();
    Bytes r(kInputReportSize, 0);
    r[0] = kEventReportId;
    r[1] = 1;
    r[2] = static_cast<std::uint8_t>(profile);
    return r;
}

std::optional<Bytes> FirmwareModel::changeDpiStage(int stage) {
    if (stage < 0 || stage > 4)
        return std::nullopt;
    const std::uint8_t active = m_memory[kActiveProfileAddress];
    // The stage goes to active * 0x100 + 0x4F + 1; e.g. profile 2 gives 0x250. If the host wrote a
    // value above 4 at 0x43, nothing is stored, but the report is still returned.
    if (active <= 4)
        m_memory[active * 0x100u + kDpiTableAddress + 1] = static_cast<std::uint8_t>(stage);
    Bytes r(kInputReportSize, 0);
    r[0] = kEventReportId;
    r[1] = 2;
    r[2] = static_cast<std::uint8_t>(stage);
    return r;
}

// Clipped to memory: address 8190 with length 10 yields 2 bytes; an address at or past 8192 yields
// none.
Bytes FirmwareModel::readMemory(std::size_t address, std::size_t length) const {
    if (address >= kMemorySize)
        return {};
    const std::size_t n = std::min(length, kMemorySize - address);
    return Bytes(m_memory.begin() + static_cast<std::ptrdiff_t>(address),
                 m_memory.begin() + static_cast<std::ptrdiff_t>(address + n));
}

} // namespace kv::sim
