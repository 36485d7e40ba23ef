#pragma once
// A model of the mouse's firmware as the programs see it over HID: 8 KiB of device memory, the
// feature-report commands, the input reports the mouse sends, and the report descriptor it declares.
//
// Feature reports: IDs 2..6, each exactly 16, 64, 1,024, 2,048 or 4,096 bytes long with the ID byte.
// Bytes 1..7 of a report are the command header without its last byte:
//   byte 1 command; bytes 2-3 address (commands 2, 3) or parameters p0 p1; bytes 4-5 length (2, 3) or
//   p2 p3; byte 6 0xFA (2, 3) or p4; byte 7 0xFA or 0; bytes 8.. the payload.
// Commands: 2 writes the payload at the address; 3 latches a read that the next get-feature answers
// (bytes 1..7 echo the command, bytes 8.. the memory); 4 shows a colour without storing it (the LED
// preview: p0..p4 = not R, not G, not B, brightness level, breathing speed) until command 1 (the mouse
// takes its stored settings again) or a profile switch made on the mouse (an unplug keeps it, as it
// keeps the memory); 5, 6 (and any other) are only logged. A call failed by injection changes nothing.
// A report of the wrong size for its ID, an unknown ID, or a write/read that does not fit the report
// or the memory is refused with InvalidParameter and changes nothing.
// Input reports: 7 carries a 24-bit button mask (a press, then a release with mask 0); 8 carries a
// sub-command: 1 the profile switched (also stored at address 0x43), 2 the DPI stage changed (also
// stored as byte 1 of the active profile's DPI table).

#include "platform/hid/HidTypes.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv::sim {

using Bytes = std::vector<std::uint8_t>;
using kv::hid::Status;

constexpr std::size_t kMemorySize = 8192;
constexpr std::uint16_t kActiveProfileAddress = 0x43;
constexpr std::uint16_t kDpiTableAddress = 0x4F; // + profile x 0x100; byte 1 is the DPI stage
constexpr std::uint8_t kButtonReportId = 7;
constexpr std::uint8_t kEventReportId = 8;
constexpr std::size_t kInputReportSize = 8;
constexpr std::uint8_t kMouseReportId = 1; // the optional standard mouse collection

// Feature report size (report ID included) of ID 2..6; 0 for any other ID.
std::size_t featureReportSize(std::uint8_t reportId);

// One entry of the command log.
struct LogEntry {
    enum class Kind { SetFeature, GetFeature, Output };
    std::uint64_t number = 0; // counts every call from 1
    Kind kind = Kind::SetFeature;
    std::uint8_t reportId = 0;
    std::size_t size = 0;                 // report size in bytes, ID included
    std::uint8_t command = 0;             // byte 1 of the report (for a get-feature: of the latched read)
    std::array<std::uint8_t, 6> header{}; // report bytes 1..6 as sent (for a get: the latched read's)
    std::uint16_t address = 0;            // commands 2 and 3
    std::uint16_t length = 0;             // commands 2 and 3
    bool latched = false;                 // a get-feature answered a latched read
    Status status = kv::hid::status::Success;
    std::string note; // why a call was refused, or "injected"

    std::string toString() const;
};

class FirmwareModel {
public:
    // The report descriptor's shape: the vendor collection alone, or a standard mouse collection
    // (report ID 1) first and the vendor collection second.
    enum class Layout { VendorOnly, MouseThenVendor };

    explicit FirmwareModel(Layout layout = Layout::VendorOnly);

    const Bytes& reportDescriptor() const { return m_descriptor; }

    // Feature and output reports from the host (data[0] is the report ID, len counts it).
    Status setFeature(const std::uint8_t* data, std::size_t len);
    // Answers a get-feature for report `reportId` of `len` bytes into *out (exactly len bytes).
    Status getFeature(std::uint8_t reportId, std::size_t len, Bytes* out);
    Status writeOutput(const std::uint8_t* data, std::size_t len);

    // Input reports the mouse sends for an action on the device.
    // A button press (key index 0..23): the press report, then the release report. Empty when out of range.
    std::vector<Bytes> pressButton(int index) const;
    // The mouse switched to profile 0..4: stores it at 0x43, ends the LED preview and returns report 8
    // (sub-command 1).
    std::optional<Bytes> switchProfile(int profile);
    // The mouse changed its DPI stage 0..4: stores it in the active profile's DPI table and returns
    // report 8 (sub-command 2).
    std::optional<Bytes> changeDpiStage(int stage);

    // The next `count` feature calls (set or get) fail with `status` and change nothing; with `after`,
    // only once that many further calls have been answered as usual (a failure in the middle of a
    // sequence of calls).
    void failNextFeatureCalls(int count, Status status, int after = 0);
    int pendingFailures() const { return m_failCount; }

    // The LED preview the mouse shows now: p0..p4 of the last command 4; none after command 1 or a
    // profile switch made on the mouse (and before any command 4).
    using LedPreview = std::array<std::uint8_t, 5>;
    const std::optional<LedPreview>& ledPreview() const { return m_ledPreview; }

    const std::array<std::uint8_t, kMemorySize>& memory() const { return m_memory; }
    // Bytes of memory [address, address + length) clipped to the memory.
    Bytes readMemory(std::size_t address, std::size_t length) const;

    const std::deque<LogEntry>& log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    // Runs after every feature call (set or get) has been answered, with the memory as the call left
    // it; on the thread that serves the device. Empty: none. (A test looks at what the host has
    // stored at each call, as a host killed right then would leave it.)
    using CallObserver = std::function<void(const FirmwareModel&, const LogEntry&)>;
    void setCallObserver(CallObserver observer) { m_observer = std::move(observer); }
    static constexpr std::size_t kMaxLogEntries = 10000;

private:
    CallObserver m_observer;
    struct LatchedRead {
        std::array<std::uint8_t, 7> header{};
        std::uint16_t address = 0;
        std::uint16_t length = 0;
    };

    Bytes m_descriptor;
    std::array<std::uint8_t, kMemorySize> m_memory{};
    std::optional<LatchedRead> m_latched;
    std::optional<LedPreview> m_ledPreview;
    int m_failCount = 0;
    int m_failAfter = 0; // calls still answered before the injected failures begin
    Status m_failStatus = kv::hid::status::GenFailure;
    std::deque<LogEntry> m_log;
    std::uint64_t m_counter = 0;

    LogEntry& record(LogEntry e);
    bool takeInjectedFailure(LogEntry* e);
};

// The descriptors of the two layouts.
Bytes vendorCollectionDescriptor();
Bytes mouseCollectionDescriptor();

} // namespace kv::sim
