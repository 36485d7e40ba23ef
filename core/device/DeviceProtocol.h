#pragma once
// The mouse's command protocol: an 8-byte command header, optionally
// followed by a payload, packed into one HID feature report whose report ID and size follow from the
// length of the request; on top of it the memory commands, the block helpers of the memory map and the
// short control commands.
//
// Command header, little-endian:
//   memory write (2) / read (3): [command, address lo, hi, length lo, hi, 0xFA, 0xFA, 0xFA]
//   other commands:              [command, p0, p1, p2, p3, p4, 0, 0]
// Feature report: byte 0 the report ID, bytes 1-7 header bytes 0-6 (header byte 7 is never sent),
// bytes 8.. the payload, the rest zero up to the report's size:
//   total (payload + 8) up to 16 -> ID 2 (16 bytes), up to 64 -> ID 3 (64), up to 1,024 -> ID 4,
//   up to 2,048 -> ID 5, up to 4,096 -> ID 6; above 4,096 -> ID 2.
// A request carries at most 2,048 payload bytes; a read asks for at most 2,040, so that its reply
// (copied back into the request whole) stays within the request. Anything longer is refused: the
// routine returns a non-zero status and sends nothing.
//
// Every routine returns the transport's 32-bit status (0 = success) and keeps no state. A failing
// read leaves the caller's buffer as it was.
//
// Classes: FeatureReportTransport (what the routines send through), TDeviceRequest (one request) and
// HIDDataFeatureTransport, the routines over the HID transport (DeviceProtocolHid.cpp).

#include "core/device/DeviceEncoders.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kv {

using TDeviceStatus = std::uint32_t;
inline constexpr TDeviceStatus kDeviceSuccess = 0;

// ---------------------------------------------------------------------------------------------------
// The transport seam

// The two feature-report calls of the HID transport that the protocol needs, and the hold that keeps
// a query's two calls together. The transport sends to, and reads from, every present mouse with the
// vendor collection (usage page 0xFFA0, usage 1) whose feature reports are at least Size bytes long.
class FeatureReportTransport {
public:
    // What HoldQuery gives; the hold ends when it is destroyed.
    class TQueryHold {
    public:
        virtual ~TQueryHold() = default;
    };

    virtual ~FeatureReportTransport() = default;
    // Waits until no other program (of this account or another) can put a request of its own between
    // the two calls of a query (QueryFeatureCommand) to the mice this transport reaches, and keeps it
    // so until the hold is destroyed: the mouse latches one read at a time, and the get fetches
    // whichever read was latched last. Null (the default): a transport no other program shares.
    virtual std::unique_ptr<TQueryHold> HoldQuery() { return nullptr; }
    // Sends Size bytes (Report[0] is the report ID, Size counts it) as one feature report.
    virtual TDeviceStatus SetFeatureReport(const std::uint8_t* Report, std::size_t Size) = 0;
    // Fetches the feature report whose ID stands in Report[0]: on success the first Size bytes of
    // Report hold it as the device returned it (report ID first); on failure Report is unchanged.
    virtual TDeviceStatus GetFeatureReport(std::uint8_t* Report, std::size_t Size) = 0;
};

// ---------------------------------------------------------------------------------------------------
// Framing

inline constexpr std::size_t kDeviceHeaderSize = 8;
inline constexpr std::size_t kDeviceRequestPayloadSize = 2048; // room behind the header
inline constexpr std::size_t kDeviceReadMaxLength = 2040;      // a reply must fit the request
inline constexpr std::size_t kFeatureReportMaxSize = 4096;
inline constexpr std::uint8_t kDeviceMemoryMarker = 0xFA; // header bytes 5-7 of commands 2 and 3

// Command numbers.
inline constexpr std::uint8_t kDeviceCommand1 = 1;
inline constexpr std::uint8_t kDeviceCommandWriteMemory = 2;
inline constexpr std::uint8_t kDeviceCommandReadMemory = 3;
inline constexpr std::uint8_t kDeviceCommandLED = 4;
inline constexpr std::uint8_t kDeviceCommandSensorLift = 5;
inline constexpr std::uint8_t kDeviceCommand6 = 6;

// A request: the command header followed by room for the payload (or, after a query, the reply).
struct TDeviceRequest {
    std::array<std::uint8_t, kDeviceHeaderSize> Header{};
    std::array<std::uint8_t, kDeviceRequestPayloadSize> Payload{};
};

using TFeatureReportBuffer = std::array<std::uint8_t, kFeatureReportMaxSize>;

// Report ID of a report that carries Total bytes (header and payload).
std::uint8_t ReportIDForLength(std::size_t Total);
// Report size of an ID, the ID byte included (16 for an unknown ID).
std::size_t ReportBufferSize(std::uint8_t ReportID);
// The payload length a header announces, by its command (top bit ignored): command 0 -> header byte
// 2, commands 2 and 3 -> header bytes 3-4, any other -> 0.
std::size_t RequestPayloadLength(std::span<const std::uint8_t, kDeviceHeaderSize> Header);
// Report[0] := ReportID, Report[1..7] := Header[0..6] (header byte 7 dropped).
void PutReportID(std::uint8_t ReportID, std::span<const std::uint8_t, kDeviceHeaderSize> Header,
                 std::uint8_t* Report);
// The reverse: Header[0..6] := Report[1..7], Header[7] := 0.
void StripReportID(const std::uint8_t* Report, std::span<std::uint8_t, kDeviceHeaderSize> Header);

// The feature report of a request: its size (bytes 0..size-1 of Report written, the rest untouched),
// or 0 when the request is refused (payload above 2,048 bytes).
std::size_t PackFeatureReport(const TDeviceRequest& Request, TFeatureReportBuffer& Report);
// The report that asks for the reply of a query: the reply's ID, the header, zeros. Its size, or 0
// when the reply would not fit the request (a payload above 2,040 bytes).
std::size_t PackQueryReply(std::span<const std::uint8_t, kDeviceHeaderSize> Header,
                           TFeatureReportBuffer& Report);
// Copies a reply of Size bytes (report ID first, Size at most 2,056) into a request: the header gets
// reply bytes 1-7 and a zero, the payload reply bytes 8 onwards.
void UnpackFeatureReply(const std::uint8_t* Reply, std::size_t Size, TDeviceRequest& Request);

// Headers of the commands.
std::array<std::uint8_t, kDeviceHeaderSize> MemoryCommandHeader(std::uint8_t Command, std::uint16_t Address,
                                                                std::uint16_t Length);
std::array<std::uint8_t, kDeviceHeaderSize> ControlCommandHeader(std::uint8_t Command,
                                                                 std::span<const std::uint8_t> Params);

// ---------------------------------------------------------------------------------------------------
// The two primitives

// Packs and sends the request as one feature report.
TDeviceStatus SendFeatureCommand(FeatureReportTransport& HID, const TDeviceRequest& Request);
// Sends the header alone as report 2, then fetches the reply report (its ID and size by the length
// the header announces), the two under the transport's HoldQuery. On success the request holds the
// reply's header and data; on failure it is unchanged.
TDeviceStatus QueryFeatureCommand(FeatureReportTransport& HID, TDeviceRequest& Request);

// ---------------------------------------------------------------------------------------------------
// Memory commands and block helpers

// Command 2 with the first Length (1..2,048) bytes of Data.
TDeviceStatus WriteDeviceBlock(FeatureReportTransport& HID, const void* Data, std::size_t Length,
                               std::uint16_t Address);
// Command 3: on success Length (1..2,040) bytes of the reply's data go to Data; else Data is untouched.
TDeviceStatus ReadDeviceBlock(FeatureReportTransport& HID, void* Data, std::size_t Length,
                              std::uint16_t Address);

TDeviceStatus WriteDeviceByte(FeatureReportTransport& HID, std::uint8_t Value, std::uint16_t Address);
TDeviceStatus WriteDeviceReportRate(FeatureReportTransport& HID, std::uint8_t Code, std::uint16_t Address);
TDeviceStatus ReadDeviceByte(FeatureReportTransport& HID, std::uint8_t& Value, std::uint16_t Address);
TDeviceStatus WriteDeviceButtonTable(FeatureReportTransport& HID, const TDeviceButtonTable& Table,
                                     std::uint16_t Address);
TDeviceStatus WriteDeviceCPITable(FeatureReportTransport& HID, const TDeviceCPITable& Table,
                                  std::uint16_t Address);
TDeviceStatus ReadDeviceCPITable(FeatureReportTransport& HID, TDeviceCPITable& Table, std::uint16_t Address);
// The LED block with the colour already complemented (BuildDeviceLEDBlock).
TDeviceStatus WriteDeviceLEDConfig(FeatureReportTransport& HID, const TDeviceLEDBlock& LED,
                                   std::uint16_t Address);

// Writes every slot of the macro area whose byte count is above 0, in slot order, slot i at
// BaseAddress + 200 i. A count above 180 (or a slot whose address would pass 0xFFFF) is refused and
// not sent; the other slots are still written. Returns the first non-zero status, 0 when every write
// succeeded or no slot had bytes.
TDeviceStatus WriteDeviceMacros(FeatureReportTransport& HID, const TDeviceMacroArea& Area,
                                std::uint16_t BaseAddress);

// The current DPI level (byte 1 of the DPI table) of profile 0..4, clamped to 0..4. Index changes
// only on success.
TDeviceStatus ReadProfileCPIIndex(FeatureReportTransport& HID, int Profile, int& Index);
// The profile the mouse has active (its byte at 0x43). Profile changes only on success; a number
// outside 0..4 from the mouse fails the call.
TDeviceStatus ReadDeviceActiveProfile(FeatureReportTransport& HID, int& Profile);
// The current DPI level of the profile the mouse has active (read at 0x43). Index changes only when
// both reads succeeded; a profile number outside 0..4 from the mouse fails the call.
TDeviceStatus ReadDeviceCurrentCPIIndex(FeatureReportTransport& HID, int& Index);

// ---------------------------------------------------------------------------------------------------
// Control commands (each a 16-byte report 2)

using TDeviceCommand1Params = std::array<std::uint8_t, 2>;
using TDeviceLEDCommandParams = std::array<std::uint8_t, 6>;

// Command 1 with p0, p1.
TDeviceStatus SendDeviceCommand1(FeatureReportTransport& HID, const TDeviceCommand1Params& Params);
// Command 4 (LED preview) with p0..p4 = Params[0..4]; Params[5] is not sent. The previewed colour's
// LED block (BuildDeviceLEDBlock: colour complemented, brightness, breathing speed) is such an argument.
TDeviceStatus SendLEDCommand(FeatureReportTransport& HID, const TDeviceLEDCommandParams& Params);
// Command 5 (lift-off) with p0 = Value.
TDeviceStatus SendSensorLiftCommand(FeatureReportTransport& HID, std::uint8_t Value);
// Command 6 with p0 = Value (0 before an upload writes anything, 1 after it).
TDeviceStatus SendDeviceCommand6(FeatureReportTransport& HID, std::uint8_t Value);

// ---------------------------------------------------------------------------------------------------
// Over the HID transport

class TdnHIDData;
struct THIDDataParam;

// The transport's feature calls as the protocol makes them: every report goes to the mouse's vendor
// collection (DeviceUsageAndPage), no hardware-ID filter of its own (the configured list decides),
// device handle 0, DATASIZE the report size with its ID byte.
class HIDDataFeatureTransport final : public FeatureReportTransport {
public:
    explicit HIDDataFeatureTransport(TdnHIDData& HID);
    ~HIDDataFeatureTransport() override;
    HIDDataFeatureTransport(const HIDDataFeatureTransport&) = delete;
    HIDDataFeatureTransport& operator=(const HIDDataFeatureTransport&) = delete;

    TDeviceStatus SetFeatureReport(const std::uint8_t* Report, std::size_t Size) override;
    TDeviceStatus GetFeatureReport(std::uint8_t* Report, std::size_t Size) override;
    // The device locks of the mice the calls reach (TdnHIDData::LockFeatureDevices).
    std::unique_ptr<TQueryHold> HoldQuery() override;

private:
    TdnHIDData& m_hid;
    std::unique_ptr<THIDDataParam> m_request; // 64 KiB: made on first use, reused by every call

    // The request record aimed at the mouse's vendor collection, its report left as it was.
    THIDDataParam& target();
    THIDDataParam& request(const std::uint8_t* Report, std::size_t Size);
};

// Every routine above, called with the window's transport (dnHIDData1) as the programs do.
TDeviceStatus SendFeatureCommand(TdnHIDData& HID, const TDeviceRequest& Request);
TDeviceStatus QueryFeatureCommand(TdnHIDData& HID, TDeviceRequest& Request);
TDeviceStatus WriteDeviceBlock(TdnHIDData& HID, const void* Data, std::size_t Length, std::uint16_t Address);
TDeviceStatus ReadDeviceBlock(TdnHIDData& HID, void* Data, std::size_t Length, std::uint16_t Address);
TDeviceStatus WriteDeviceByte(TdnHIDData& HID, std::uint8_t Value, std::uint16_t Address);
TDeviceStatus WriteDeviceReportRate(TdnHIDData& HID, std::uint8_t Code, std::uint16_t Address);
TDeviceStatus ReadDeviceByte(TdnHIDData& HID, std::uint8_t& Value, std::uint16_t Address);
TDeviceStatus WriteDeviceButtonTable(TdnHIDData& HID, const TDeviceButtonTable& Table, std::uint16_t Address);
TDeviceStatus WriteDeviceCPITable(TdnHIDData& HID, const TDeviceCPITable& Table, std::uint16_t Address);
TDeviceStatus ReadDeviceCPITable(TdnHIDData& HID, TDeviceCPITable& Table, std::uint16_t Address);
TDeviceStatus WriteDeviceLEDConfig(TdnHIDData& HID, const TDeviceLEDBlock& LED, std::uint16_t Address);
TDeviceStatus WriteDeviceMacros(TdnHIDData& HID, const TDeviceMacroArea& Area, std::uint16_t BaseAddress);
TDeviceStatus ReadProfileCPIIndex(TdnHIDData& HID, int Profile, int& Index);
TDeviceStatus ReadDeviceActiveProfile(TdnHIDData& HID, int& Profile);
TDeviceStatus ReadDeviceCurrentCPIIndex(TdnHIDData& HID, int& Index);
TDeviceStatus SendDeviceCommand1(TdnHIDData& HID, const TDeviceCommand1Params& Params);
TDeviceStatus SendLEDCommand(TdnHIDData& HID, const TDeviceLEDCommandParams& Params);
TDeviceStatus SendSensorLiftCommand(TdnHIDData& HID, std::uint8_t Value);
TDeviceStatus SendDeviceCommand6(TdnHIDData& HID, std::uint8_t Value);

} // namespace kv
