/*
 * Frames the mouse's requests as HID feature reports, and builds memory reads, memory writes and
 * control commands on top of them. A request is an 8-byte header plus a payload. The report ID
 * takes the place of the header's last byte, and the report uses the smallest class, 16 to 4096
 * bytes, that holds header plus payload. A write goes out in one set-feature call. A read sends a
 * 16-byte query report and then fetches the reply with a get-feature call sized by the requested
 * length, both under the transport's query hold. The block and value helpers build headers from
 * memory-map addresses. They return the transport's status, or their own refusal code before
 * anything is sent, or a bad-reply code for a value that names nothing.
 */
#include "core/device/DeviceProtocol.h"

#include "platform/hid/HidTypes.h"

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

constexpr TDeviceStatus kSuccess = hid::status::Success;
// A request that does not fit a report or the request buffer: nothing is sent.
constexpr TDeviceStatus kRefused = hid::status::InvalidParameter;
// The mouse answered a value that names nothing (a profile number outside 0..4).
constexpr TDeviceStatus kBadReply = hid::status::CrcError;

constexpr std::uint8_t kQueryReportID = 2;
constexpr std::size_t kQueryReportSize = 16;

struct ReportClass {
    std::size_t maxTotal;
    std::uint8_t id;
};
// Report classes by total size (header included), smallest first. The first class that holds the
// total gives both the ID and the buffer size.
constexpr ReportClass kReportClasses[] = {{16, 2}, {64, 3}, {1024, 4}, {2048, 5}, {4096, 6}};

} // namespace

// A 77-byte button table plus the 8-byte header is 85 bytes, which is past 64 and within 1024, so
// it gets ID 4. A total over 4096 falls back to ID 2.
std::uint8_t ReportIDForLength(std::size_t Total) {
    for (const ReportClass& c : kReportClasses) {
        if (Total <= c.maxTotal)
            return c.id;
    }
    return kReportClasses[0].id;
}

// An ID not in the table gives the 16-byte size of ID 2.
std::size_t ReportBufferSize(std::uint8_t ReportID) {
    for (const ReportClass& c : kReportClasses) {
        if (c.id == ReportID)
            return c.maxTotal;
    }
    return kReportClasses[0].maxTotal;
}

std::size_t RequestPayloadLength(std::span<const std::uint8_t, kDeviceHeaderSize> Header) {
    // Bit 7 of the command byte is ignored when choosing the length rule. Command 0 gives the
    // length in header byte 2, and the memory commands give it as a little-endian 16-bit value in
    // bytes 3 and 4. Other commands carry no payload.
    switch (Header[0] & 0x7F) {
    case 0:
        return Header[2];
    case kDeviceCommandWriteMemory:
    case kDeviceCommandReadMemory:
        return static_cast<std::size_t>(Header[3] | (Header[4] << 8));
    default:
        return 0;
    }
}

void PutReportID(std::uint8_t ReportID, std::span<const std::uint8_t, kDeviceHeaderSize> Header,
                 std::uint8_t* Report) {
    // The report is the ID followed by header bytes 0..6, so header byte 7 is not sent, and the
    // payload starts at offset 8 just as in the request.
    Report[0] = ReportID;
    std::memcpy(Report + 1, Header.data(), kDeviceHeaderSize - 1);
}

void StripReportID(const std::uint8_t* Report, std::span<std::uint8_t, kDeviceHeaderSize> Header) {
    std::memcpy(Header.data(), Report + 1, kDeviceHeaderSize - 1);
    // Header byte 7 never travels, so it comes back as zero.
    Header[kDeviceHeaderSize - 1] = 0;
}

std::size_t PackFeatureReport(const TDeviceRequest& Request, TFeatureReportBuffer& Report) {
    const std::size_t length = RequestPayloadLength(Request.Header);
    // A payload longer than the request buffer returns 0, which SendFeatureCommand treats as a
    // refused request.
    if (length > kDeviceRequestPayloadSize)
        return 0;
    const std::uint8_t id = ReportIDForLength(length + kDeviceHeaderSize);
    const std::size_t size = ReportBufferSize(id);
    PutReportID(id, Request.Header, Report.data());
    std::memcpy(Report.data() + kDeviceHeaderSize, Request.Payload.data(), length);
    // Zero-fills the rest of the chosen report: a 1-byte write is 9 bytes in total, class ID 2, so
    // bytes 9..15 are zeroed and 16 is returned.
    std::memset(Report.data() + kDeviceHeaderSize + length, 0, size - kDeviceHeaderSize - length);
    return size;
}

std::size_t PackQueryReply(std::span<const std::uint8_t, kDeviceHeaderSize> Header,
                           TFeatureReportBuffer& Report) {
    const std::size_t length = RequestPayloadLength(Header);
    const std::uint8_t id = ReportIDForLength(length + kDeviceHeaderSize);
    const std::size_t size = ReportBufferSize(id);
    // The reply is copied back into the request whole: it must fit there.
    if (length > kDeviceReadMaxLength || size > sizeof(TDeviceRequest))
        return 0;
    PutReportID(id, Header, Report.data());
    // The reply buffer is sized by the requested read length and starts as the header with a zero
    // payload, for GetFeatureReport to fill.
    std::memset(Report.data() + kDeviceHeaderSize, 0, size - kDeviceHeaderSize);
    return size;
}

void UnpackFeatureReply(const std::uint8_t* Reply, std::size_t Size, TDeviceRequest& Request) {
    // A reply shorter than a header leaves the request untouched.
    if (Size < kDeviceHeaderSize)
        return;
    StripReportID(Reply, Request.Header);
    // Copies at most the request's payload capacity, whatever the reply size.
    const std::size_t data = std::min(Size - kDeviceHeaderSize, kDeviceRequestPayloadSize);
    std::memcpy(Request.Payload.data(), Reply + kDeviceHeaderSize, data);
}

std::array<std::uint8_t, kDeviceHeaderSize> MemoryCommandHeader(std::uint8_t Command, std::uint16_t Address,
                                                                std::uint16_t Length) {
    // Address and length go little-endian into bytes 1..4, and the marker fills bytes 5..7. Of
    // those, only 5 and 6 are sent, because byte 7 is replaced by the report ID.
    return {Command,
            static_cast<std::uint8_t>(Address & 0xFF),
            static_cast<std::uint8_t>(Address >> 8),
            static_cast<std::uint8_t>(Length & 0xFF),
            static_cast<std::uint8_t>(Length >> 8),
            kDeviceMemoryMarker,
            kDeviceMemoryMarker,
            kDeviceMemoryMarker};
}

std::array<std::uint8_t, kDeviceHeaderSize> ControlCommandHeader(std::uint8_t Command,
                                                                 std::span<const std::uint8_t> Params) {
    std::array<std::uint8_t, kDeviceHeaderSize> header{};
    header[0] = Command;
    // p0..p4; header bytes 6 and 7 stay zero.
    const std::size_t n = std::min<std::size_t>(Params.size(), 5);
    std::copy_n(Params.begin(), n, header.begin() + 1);
    return header;
}

TDeviceStatus SendFeatureCommand(FeatureReportTransport& HID, const TDeviceRequest& Request) {
    TFeatureReportBuffer report;
    const std::size_t size = PackFeatureReport(Request, report);
    // A zero size means PackFeatureReport refused the request, so nothing reaches the transport.
    if (size == 0)
        return kRefused;
    return HID.SetFeatureReport(report.data(), size);
}

TDeviceStatus QueryFeatureCommand(FeatureReportTransport& HID, TDeviceRequest& Request) {
    const std::array<std::uint8_t, kDeviceHeaderSize> header = Request.Header;
    TFeatureReportBuffer reply;
    // The reply size is fixed before anything is sent, so a read too long for the request is
    // refused without touching the mouse.
    const std::size_t replySize = PackQueryReply(header, reply);
    if (replySize == 0)
        return kRefused;

    // The query itself is always a 16-byte report of ID 2 that carries only the header, whatever
    // the read length.
    std::array<std::uint8_t, kQueryReportSize> ask{};
    PutReportID(kQueryReportID, header, ask.data());
    // From the set that latches the read to the get that fetches it, no other program's request.
    const std::unique_ptr<FeatureReportTransport::TQueryHold> hold = HID.HoldQuery();
    TDeviceStatus status = HID.SetFeatureReport(ask.data(), ask.size());
    if (status != kSuccess)
        return status;

    status = HID.GetFeatureReport(reply.data(), replySize);
    if (status != kSuccess)
        return status;
    // Request is overwritten, header and then payload, only after both calls succeed. A failed set
    // or get leaves it as it was.
    UnpackFeatureReply(reply.data(), replySize, Request);
    return kSuccess;
}

TDeviceStatus WriteDeviceBlock(FeatureReportTransport& HID, const void* Data, std::size_t Length,
                               std::uint16_t Address) {
    // A zero length, a null source or a block larger than the request payload is refused before
    // any report is sent.
    if (Length == 0 || Length > kDeviceRequestPayloadSize || Data == nullptr)
        return kRefused;
    TDeviceRequest request;
    request.Header =
        MemoryCommandHeader(kDeviceCommandWriteMemory, Address, static_cast<std::uint16_t>(Length));
    std::memcpy(request.Payload.data(), Data, Length);
    return SendFeatureCommand(HID, request);
}

TDeviceStatus ReadDeviceBlock(FeatureReportTransport& HID, void* Data, std::size_t Length,
                              std::uint16_t Address) {
    // Reads are bounded by kDeviceReadMaxLength, the same limit PackQueryReply checks, rather than
    // by the payload size.
    if (Length == 0 || Length > kDeviceReadMaxLength || Data == nullptr)
        return kRefused;
    TDeviceRequest request;
    request.Header =
        MemoryCommandHeader(kDeviceCommandReadMemory, Address, static_cast<std::uint16_t>(Length));
    const TDeviceStatus status = QueryFeatureCommand(HID, request);
    if (status != kSuccess)
        return status;
    // Only the requested bytes are copied out, and Data is left untouched on any failure.
    std::memcpy(Data, request.Payload.data(), Length);
    return kSuccess;
}

TDeviceStatus WriteDeviceByte(FeatureReportTransport& HID, std::uint8_t Value, std::uint16_t Address) {
    return WriteDeviceBlock(HID, &Value, 1, Address);
}

TDeviceStatus WriteDeviceReportRate(FeatureReportTransport& HID, std::uint8_t Code, std::uint16_t Address) {
    return WriteDeviceByte(HID, Code, Address);
}

TDeviceStatus ReadDeviceByte(FeatureReportTransport& HID, std::uint8_t& Value, std::uint16_t Address) {
    return ReadDeviceBlock(HID, &Value, 1, Address);
}

TDeviceStatus WriteDeviceButtonTable(FeatureReportTransport& HID, const TDeviceButtonTable& Table,
                                     std::uint16_t Address) {
    return WriteDeviceBlock(HID, Table.data(), Table.size(), Address);
}

TDeviceStatus WriteDeviceCPITable(FeatureReportTransport& HID, const TDeviceCPITable& Table,
                                  std::uint16_t Address) {
    return WriteDeviceBlock(HID, Table.data(), Table.size(), Address);
}

TDeviceStatus ReadDeviceCPITable(FeatureReportTransport& HID, TDeviceCPITable& Table, std::uint16_t Address) {
    return ReadDeviceBlock(HID, Table.data(), Table.size(), Address);
}

TDeviceStatus WriteDeviceLEDConfig(FeatureReportTransport& HID, const TDeviceLEDBlock& LED,
                                   std::uint16_t Address) {
    return WriteDeviceBlock(HID, LED.data(), LED.size(), Address);
}

TDeviceStatus WriteDeviceMacros(FeatureReportTransport& HID, const TDeviceMacroArea& Area,
                                std::uint16_t BaseAddress) {
    // The first non-success status is kept and returned, but the later slots are still written
    // after a failure.
    TDeviceStatus first = kSuccess;
    for (int i = 0; i < kDeviceMacroSlotCount; ++i) {
        const std::int32_t count = DeviceMacroSlotCount(Area, i);
        // Slots with a zero or negative byte count are unused and skipped.
        if (count <= 0)
            continue;
        // Device slots are 200 bytes apart, while area slots are 180. From base 0x500, slot 2 is
        // written at 0x500 + 400 = 0x690 from area offset 360. The long type keeps the sum from
        // wrapping before the range check.
        const long address = long{BaseAddress} + long{kDeviceMacroSlotStride} * i;
        TDeviceStatus status = kRefused;
        // A count larger than a slot, or a block running past address 0xFFFF, is refused for that
        // slot alone.
        if (count <= kDeviceMacroSlotSize && address + count - 1 <= 0xFFFF)
            status = WriteDeviceBlock(HID, Area.data() + kDeviceMacroSlotSize * i,
                                      static_cast<std::size_t>(count), static_cast<std::uint16_t>(address));
        if (first == kSuccess)
            first = status;
    }
    return first;
}

TDeviceStatus ReadProfileCPIIndex(FeatureReportTransport& HID, int Profile, int& Index) {
    if (Profile < 0 || Profile >= kProfileCount)
        return kRefused;
    TDeviceCPITable table;
    // The whole 42-byte table is read to get a single byte from it, the current level.
    const TDeviceStatus status = ReadDeviceCPITable(HID, table, DeviceCPITableAddress(Profile));
    if (status != kSuccess)
        return status;
    // Byte 1 is clamped to the last level, so a reply of 9 gives 4 with the five levels.
    Index = std::min<int>(table[1], kCPILevelCount - 1);
    return kSuccess;
}

TDeviceStatus ReadDeviceActiveProfile(FeatureReportTransport& HID, int& Profile) {
    std::uint8_t profile = 0;
    const TDeviceStatus status = ReadDeviceByte(HID, profile, kDeviceActiveProfileAddress);
    if (status != kSuccess)
        return status;
    // A profile byte of 5 or more gives kBadReply, and Profile is left unchanged.
    if (profile >= kProfileCount)
        return kBadReply;
    Profile = profile;
    return kSuccess;
}

TDeviceStatus ReadDeviceCurrentCPIIndex(FeatureReportTransport& HID, int& Index) {
    int profile = 0;
    // Two queries in order: the active profile, then that profile's DPI table. A failure of the
    // first stops before the second.
    const TDeviceStatus status = ReadDeviceActiveProfile(HID, profile);
    if (status != kSuccess)
        return status;
    return ReadProfileCPIIndex(HID, profile, Index);
}

TDeviceStatus SendDeviceCommand1(FeatureReportTransport& HID, const TDeviceCommand1Params& Params) {
    TDeviceRequest request;
    // ControlCommandHeader keeps at most five parameters, so any beyond p4 are dropped.
    request.Header = ControlCommandHeader(kDeviceCommand1, Params);
    return SendFeatureCommand(HID, request);
}

TDeviceStatus SendLEDCommand(FeatureReportTransport& HID, const TDeviceLEDCommandParams& Params) {
    TDeviceRequest request;
    // Only the first five LED parameters go into the header.
    request.Header = ControlCommandHeader(kDeviceCommandLED, std::span<const std::uint8_t>(Params).first(5));
    return SendFeatureCommand(HID, request);
}

TDeviceStatus SendSensorLiftCommand(FeatureReportTransport& HID, std::uint8_t Value) {
    TDeviceRequest request;
    // The value goes into header byte 1, and bytes 2..7 stay zero.
    request.Header = ControlCommandHeader(kDeviceCommandSensorLift, std::span<const std::uint8_t>(&Value, 1));
    return SendFeatureCommand(HID, request);
}

TDeviceStatus SendDeviceCommand6(FeatureReportTransport& HID, std::uint8_t Value) {
    TDeviceRequest request;
    request.Header = ControlCommandHeader(kDeviceCommand6, std::span<const std::uint8_t>(&Value, 1));
    return SendFeatureCommand(HID, request);
}

} // namespace kv
