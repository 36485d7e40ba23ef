// The mouse's command protocol: framing (report class by length, header, payload placement), the
// two primitives, the memory commands and block helpers, the control commands, refusals and failures.

#include "FakeFeatureTransport.h"

#include "core/device/DeviceProtocol.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace kv;
using kvtest::Bytes;
using kvtest::FakeFeatureTransport;
using kvtest::padded;

namespace {

// Builds n bytes counting up from first and wrapping modulo 256, so sequence(4096) runs 1..255, 0,
// 1, and so on. Each payload position then holds a byte that can be recognised when it comes back.
Bytes sequence(std::size_t n, std::uint8_t first = 1) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), first);
    return b;
}

// A nonzero status that tests queue on the fake transport. Each failing call must hand back this
// exact value unchanged.
constexpr TDeviceStatus kNotConnected = 1167;

} // namespace

// ---------------------------------------------------------------------------------------------------
// Golden reports

TEST(DeviceProtocolGolden, ControlCommandsAndOneByteWrite) {
    // Each call here sends exactly one 16-byte report with ID 2. Header byte 1 is the command: 2
    // writes memory, 4 sets the LEDs, 6 and 1 are control commands, and 5 is the sensor-lift
    // command.
    FakeFeatureTransport hid;
    EXPECT_EQ(WriteDeviceByte(hid, 3, 0x43), 0u);
    EXPECT_EQ(SendLEDCommand(hid, {0x00, 0xFF, 0x0F, 2, 3, 9}), 0u);
    EXPECT_EQ(SendDeviceCommand6(hid, 1), 0u);
    EXPECT_EQ(SendDeviceCommand1(hid, {1, 4}), 0u);
    EXPECT_EQ(SendSensorLiftCommand(hid, 7), 0u);
    // The report rate is an ordinary one-byte write. The code 8 goes to address 0x48 + 4 = 0x4C,
    // so the header carries 0x4C, 0x00 and length 1.
    EXPECT_EQ(WriteDeviceReportRate(hid, 8, 0x48 + 4), 0u);

    // A write header is report ID, command 2, little-endian address, little-endian length, then
    // two 0xFA bytes, with data starting at byte 8. For the first row that is address 0x0043,
    // length 1 and value 3.
    const std::vector<Bytes> expected = {
        padded({0x02, 0x02, 0x43, 0x00, 0x01, 0x00, 0xFA, 0xFA, 0x03}, 16),
        padded({0x02, 0x04, 0x00, 0xFF, 0x0F, 0x02, 0x03, 0x00}, 16), // the sixth byte is not sent
        padded({0x02, 0x06, 0x01}, 16),
        padded({0x02, 0x01, 0x01, 0x04}, 16),
        padded({0x02, 0x05, 0x07}, 16),
        padded({0x02, 0x02, 0x4C, 0x00, 0x01, 0x00, 0xFA, 0xFA, 0x08}, 16),
    };
    EXPECT_EQ(hid.sets(), expected);
}

TEST(DeviceProtocolGolden, TablesOfTheMemoryMap) {
    FakeFeatureTransport hid;
    TDeviceCPITable cpi;
    for (std::size_t i = 0; i < cpi.size(); ++i)
        cpi[i] = static_cast<std::uint8_t>(0x10 + i);
    TDeviceButtonTable buttons;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i] = static_cast<std::uint8_t>(0x80 + i);
    const TDeviceLEDBlock led = {0xFE, 0xFD, 0xFC, 1, 2, 3};
    // The CPI table for profile 2 sits at 2 * 256 + 0x4F = 0x024F and has length 0x2A = 42. Its 42
    // data bytes go past the 8 a 16-byte report holds, so it travels as report 3 of 64 bytes.
    EXPECT_EQ(WriteDeviceCPITable(hid, cpi, DeviceCPITableAddress(2)), 0u);
    EXPECT_EQ(WriteDeviceButtonTable(hid, buttons, DeviceButtonTableAddress(0)), 0u);
    EXPECT_EQ(WriteDeviceLEDConfig(hid, led, DeviceLEDBlockAddress(4)), 0u);

    const auto sets = hid.sets();
    ASSERT_EQ(sets.size(), 3u);
    Bytes expectedCpi = {0x03, 0x02, 0x4F, 0x02, 0x2A, 0x00, 0xFA, 0xFA};
    expectedCpi.insert(expectedCpi.end(), cpi.begin(), cpi.end());
    EXPECT_EQ(sets[0], padded(expectedCpi, 64));
    // The 77-byte (0x4D) button table for profile 0 is at 0x0090. It exceeds the 56 data bytes of
    // report 3, so it takes report 4, which is 1,024 bytes.
    Bytes expectedButtons = {0x04, 0x02, 0x90, 0x00, 0x4D, 0x00, 0xFA, 0xFA};
    expectedButtons.insert(expectedButtons.end(), buttons.begin(), buttons.end());
    EXPECT_EQ(sets[1], padded(expectedButtons, 1024));
    EXPECT_EQ(sets[2],
              padded({0x02, 0x02, 0xF1, 0x04, 0x06, 0x00, 0xFA, 0xFA, 0xFE, 0xFD, 0xFC, 1, 2, 3}, 16));
}

// ---------------------------------------------------------------------------------------------------
// Report class by payload length

TEST(DeviceProtocolFraming, ReportClassByPayloadLength) {
    // Each report carries 8 bytes of ID and header, so its data capacity is its size minus 8. That
    // gives 8, 56, 1,016 and 2,040 bytes. Lengths 2,041 to 2,048 use the 4,096-byte report 6. A
    // length of 0 or one above 2,048 is refused before any call is made.
    const struct {
        std::size_t length;
        int id; // 0: refused
        std::size_t size;
    } rows[] = {{1, 2, 16},      {8, 2, 16},      {9, 3, 64},      {56, 3, 64},
                {57, 4, 1024},   {1016, 4, 1024}, {1017, 5, 2048}, {2040, 5, 2048},
                {2041, 6, 4096}, {2048, 6, 4096}, {2049, 0, 0},    {0, 0, 0}};
    const Bytes data = sequence(4096);
    for (const auto& row : rows) {
        FakeFeatureTransport hid;
        const TDeviceStatus st = WriteDeviceBlock(hid, data.data(), row.length, 0x1234);
        if (row.id == 0) {
            EXPECT_NE(st, 0u) << row.length;
            EXPECT_TRUE(hid.calls.empty()) << row.length;
            continue;
        }
        ASSERT_EQ(st, 0u) << row.length;
        ASSERT_EQ(hid.calls.size(), 1u);
        const Bytes& r = hid.calls[0].report;
        ASSERT_EQ(r.size(), row.size) << row.length;
        EXPECT_EQ(r[0], row.id) << row.length;
        // After the ID come command 2, address 0x1234 as 0x34 0x12, and the length as low then
        // high byte. For example, 2,040 becomes 0xF8 0x07.
        const Bytes header = {2,
                              0x34,
                              0x12,
                              static_cast<std::uint8_t>(row.length & 0xFF),
                              static_cast<std::uint8_t>(row.length >> 8),
                              0xFA,
                              0xFA};
        EXPECT_EQ(Bytes(r.begin() + 1, r.begin() + 8), header) << row.length;
        EXPECT_EQ(Bytes(r.begin() + 8, r.begin() + 8 + static_cast<long>(row.length)),
                  Bytes(data.begin(), data.begin() + static_cast<long>(row.length)))
            << row.length;
        // Everything past the payload must be zero padding up to the report size.
        for (std::size_t i = 8 + row.length; i < r.size(); ++i)
            ASSERT_EQ(r[i], 0) << row.length << " at " << i;
    }
}

TEST(DeviceProtocolFraming, HelpersAndPayloadLengthByCommand) {
    // Here the argument is a whole report size, not a payload length. An oversized 4,097 falls
    // back to ID 2, and an unknown ID such as 9 gets the 16-byte buffer size.
    EXPECT_EQ(ReportIDForLength(16), 2);
    EXPECT_EQ(ReportIDForLength(17), 3);
    EXPECT_EQ(ReportIDForLength(4096), 6);
    EXPECT_EQ(ReportIDForLength(4097), 2);
    EXPECT_EQ(ReportBufferSize(4), 1024u);
    EXPECT_EQ(ReportBufferSize(9), 16u);

    using H = std::array<std::uint8_t, 8>;
    // The payload length depends on the command. Command 0 uses header byte 2, commands 2 and 3
    // read bytes 3 and 4 as a little-endian value, and command 6 carries none.
    EXPECT_EQ(RequestPayloadLength(H{0, 9, 30, 1, 1, 0, 0, 0}), 30u);            // command 0: byte 2
    // 0x82 is handled as command 2, so bytes 0x10 and 0x02 give a length of 0x0210.
    EXPECT_EQ(RequestPayloadLength(H{0x82, 0, 0, 0x10, 0x02, 0, 0, 0}), 0x210u); // top bit ignored
    EXPECT_EQ(RequestPayloadLength(H{3, 0, 0, 42, 0, 0, 0, 0}), 42u);
    EXPECT_EQ(RequestPayloadLength(H{6, 9, 9, 9, 9, 9, 0, 0}), 0u);

    // On the wire the ID takes the first byte, so only header bytes 0 to 6 fit in front of the
    // payload and header byte 7 is dropped.
    std::uint8_t report[8] = {};
    PutReportID(5, H{1, 2, 3, 4, 5, 6, 7, 8}, report);
    EXPECT_EQ(Bytes(report, report + 8), (Bytes{5, 1, 2, 3, 4, 5, 6, 7}));
    H back{};
    back.fill(0xEE);
    // Reading the report back cannot recover the dropped byte, so StripReportID sets it to 0
    // rather than leaving the old 0xEE.
    StripReportID(report, back);
    EXPECT_EQ(back, (H{1, 2, 3, 4, 5, 6, 7, 0}));

    // Command 0 announces its payload in header byte 2; the payload follows the header.
    FakeFeatureTransport hid;
    TDeviceRequest request;
    request.Header = {0, 0xAA, 20, 0, 0, 0, 0, 0};
    for (int i = 0; i < 30; ++i)
        request.Payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(SendFeatureCommand(hid, request), 0u);
    // Only the 20 announced bytes are sent, out of the 30 that were filled. Because 20 exceeds 8,
    // the report is ID 3 of 64 bytes.
    Bytes expected = {3, 0, 0xAA, 20, 0, 0, 0, 0};
    const Bytes twenty = sequence(20);
    expected.insert(expected.end(), twenty.begin(), twenty.end());
    EXPECT_EQ(hid.sets(), std::vector<Bytes>{padded(expected, 64)});

    // A request that announces more than it can carry is refused.
    request.Header = {2, 0, 0, 0x01, 0x08, 0xFA, 0xFA, 0xFA}; // 2,049 bytes
    // The header announces 0x0801 = 2,049 bytes. The call count staying at 1 shows the refusal
    // happens before anything is sent.
    EXPECT_NE(SendFeatureCommand(hid, request), 0u);
    EXPECT_EQ(hid.calls.size(), 1u);
}

// ---------------------------------------------------------------------------------------------------
// Queries and reads

TEST(DeviceProtocolQuery, FortyTwoBytesAreAsked16AndFetchedAsReport3) {
    FakeFeatureTransport hid;
    TDeviceCPITable table;
    table.fill(0xEE);
    // A read is two calls. First a 16-byte set with command 3 announces the address and length,
    // then a get is sized for the reply, and 42 bytes select report 3.
    ASSERT_EQ(ReadDeviceCPITable(hid, table, DeviceCPITableAddress(1)), 0u);

    ASSERT_EQ(hid.calls.size(), 2u);
    EXPECT_FALSE(hid.calls[0].get);
    EXPECT_EQ(hid.calls[0].report, padded({0x02, 0x03, 0x4F, 0x01, 0x2A, 0x00, 0xFA, 0xFA}, 16));
    EXPECT_TRUE(hid.calls[1].get);
    EXPECT_EQ(hid.calls[1].report, padded({0x03, 0x03, 0x4F, 0x01, 0x2A, 0x00, 0xFA, 0xFA}, 64));
    // These expected values imply the fake's default reply puts 0xC0 + i at offset i. The table
    // therefore takes reply bytes 8 to 49.
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i], static_cast<std::uint8_t>(0xC0 + 8 + i)) << i; // reply bytes 8..49
}

TEST(DeviceProtocolQuery, ReplyHeaderAndDataGoBackIntoTheRequest) {
    FakeFeatureTransport hid;
    // The reply overwrites header bytes 1 to 7 with 0x51..0x57 and every later byte with its own
    // offset truncated to 8 bits.
    hid.reply = [](const Bytes& in) {
        Bytes out = in;
        for (std::size_t i = 1; i < 8; ++i)
            out[i] = static_cast<std::uint8_t>(0x50 + i);
        for (std::size_t i = 8; i < out.size(); ++i)
            out[i] = static_cast<std::uint8_t>(i);
        return out;
    };
    TDeviceRequest request;
    request.Header = MemoryCommandHeader(kDeviceCommandReadMemory, 0x0500, 2040);
    request.Payload.fill(0xEE);
    ASSERT_EQ(QueryFeatureCommand(hid, request), 0u);
    EXPECT_EQ(hid.calls[1].report.size(), 2048u);
    EXPECT_EQ(hid.calls[1].report[0], 5);
    // Reply bytes 1 to 7 become Header[0..6], and Header[7] is zeroed because the wire does not
    // carry it.
    EXPECT_EQ(request.Header, (std::array<std::uint8_t, 8>{0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0}));
    EXPECT_EQ(request.Payload[0], 8);
    // The copy covers exactly the announced 2,040 bytes. Offset 2,047 truncates to 0xFF, and
    // Payload[2040] onward keeps its 0xEE.
    EXPECT_EQ(request.Payload[2039], static_cast<std::uint8_t>(2047));
    EXPECT_EQ(request.Payload[2040], 0xEE); // past the reply: untouched
}

TEST(DeviceProtocolQuery, ReadsThatDoNotFitAreRefusedBeforeAnythingIsSent) {
    FakeFeatureTransport hid;
    Bytes buffer(4096, 0xEE);
    EXPECT_NE(ReadDeviceBlock(hid, buffer.data(), 0, 0x100), 0u);
    // The read limit is 2,040 bytes (report 5). That is below the 2,048 that writes accept through
    // report 6, so 2,041 fails here as well as in the 2,048-byte query below.
    EXPECT_NE(ReadDeviceBlock(hid, buffer.data(), 2041, 0x100), 0u);
    TDeviceRequest request;
    request.Header = MemoryCommandHeader(kDeviceCommandReadMemory, 0, 2048);
    const TDeviceRequest before = request;
    EXPECT_NE(QueryFeatureCommand(hid, request), 0u);
    EXPECT_TRUE(hid.calls.empty());
    EXPECT_EQ(buffer, Bytes(4096, 0xEE));
    EXPECT_EQ(request.Header, before.Header);

    // The largest accepted read fills exactly 2,040 bytes of the buffer and leaves the byte after
    // it unchanged.
    ASSERT_EQ(ReadDeviceBlock(hid, buffer.data(), 2040, 0x100), 0u);
    EXPECT_EQ(buffer[2039], static_cast<std::uint8_t>(0xC0 + 8 + 2039));
    EXPECT_EQ(buffer[2040], 0xEE);
}

TEST(DeviceProtocolQuery, AFailingSetOrGetLeavesTheCallersBufferUnchanged) {
    // Pass 0 fails the set, leaving one call. Pass 1 lets the set through and fails the get,
    // leaving two calls. Either way the status is returned unchanged and nothing is copied out.
    for (int failing = 0; failing < 2; ++failing) {
        FakeFeatureTransport hid;
        hid.statuses = failing == 0 ? std::deque<TDeviceStatus>{kNotConnected}
                                    : std::deque<TDeviceStatus>{0, kNotConnected};
        TDeviceCPITable table;
        table.fill(0xEE);
        EXPECT_EQ(ReadDeviceCPITable(hid, table, 0x4F), kNotConnected) << failing;
        EXPECT_EQ(table, [] {
            TDeviceCPITable t;
            t.fill(0xEE);
            return t;
        }()) << failing;
        EXPECT_EQ(hid.calls.size(), static_cast<std::size_t>(failing + 1));

        TDeviceRequest request;
        request.Header = MemoryCommandHeader(kDeviceCommandReadMemory, 0x43, 1);
        request.Payload.fill(0x11);
        const TDeviceRequest before = request;
        // The statuses are requeued so that the query meets a failure at the same step as the
        // table read did.
        hid.statuses = failing == 0 ? std::deque<TDeviceStatus>{31} : std::deque<TDeviceStatus>{0, 31};
        EXPECT_EQ(QueryFeatureCommand(hid, request), 31u);
        EXPECT_EQ(request.Header, before.Header);
        EXPECT_EQ(request.Payload, before.Payload);
    }
}

TEST(DeviceProtocolQuery, CurrentDPILevelOfTheActiveProfile) {
    // A device whose active profile is 2 and whose DPI tables hold 3 + profile as current level.
    auto device = [](std::uint8_t active, std::uint8_t levelOffset) {
        // A fake mouse driven by the address in the request. Address 0x43 replies with the active
        // profile in byte 8. A table address replies with levelOffset plus the profile (the
        // address's high byte) in byte 9, which is table byte 1.
        return [=](const Bytes& in) {
            Bytes out = in;
            const unsigned address = in[2] | (in[3] << 8);
            if (address == 0x43)
                out[8] = active;
            else
                out[9] = static_cast<std::uint8_t>(levelOffset + (address >> 8));
            return out;
        };
    };
    {
        FakeFeatureTransport hid;
        hid.reply = device(2, 1);
        int index = -1;
        // Active profile 2 with offset 1 gives level 3. The third call is the set announcing the
        // 42-byte table at 0x024F.
        EXPECT_EQ(ReadDeviceCurrentCPIIndex(hid, index), 0u);
        EXPECT_EQ(index, 3);
        ASSERT_EQ(hid.calls.size(), 4u);
        EXPECT_EQ(hid.calls[2].report, padded({0x02, 0x03, 0x4F, 0x02, 0x2A, 0x00, 0xFA, 0xFA}, 16));
    }
    {
        FakeFeatureTransport hid; // a level out of range from the mouse: clamped
        hid.reply = device(4, 200);
        int index = -1;
        EXPECT_EQ(ReadDeviceCurrentCPIIndex(hid, index), 0u);
        // The mouse reports 200 + 4 = 204, but the result comes back as 4.
        EXPECT_EQ(index, 4);
    }
    {
        FakeFeatureTransport hid; // a profile number out of range from the mouse: fails, reads no table
        hid.reply = device(7, 0);
        int index = 1;
        // Profile 7 is rejected after the two calls for address 0x43, so no table is read and
        // index keeps its value.
        EXPECT_NE(ReadDeviceCurrentCPIIndex(hid, index), 0u);
        EXPECT_EQ(index, 1);
        EXPECT_EQ(hid.calls.size(), 2u);
    }
    {
        FakeFeatureTransport hid; // the second read fails: its status, the value unchanged
        hid.reply = device(2, 1);
        // The fourth call, which is the get of the table, fails.
        hid.statuses = {0, 0, 0, kNotConnected};
        int index = 1;
        EXPECT_EQ(ReadDeviceCurrentCPIIndex(hid, index), kNotConnected);
        EXPECT_EQ(index, 1);
    }
    {
        FakeFeatureTransport hid; // the first read fails: nothing more is asked
        hid.statuses = {kNotConnected};
        int index = 1;
        EXPECT_EQ(ReadDeviceCurrentCPIIndex(hid, index), kNotConnected);
        EXPECT_EQ(index, 1);
        EXPECT_EQ(hid.calls.size(), 1u);
        // Profiles 5 and -1 are refused with no call. Together with profile 4 working above, this
        // means profiles 0 to 4 are accepted.
        EXPECT_NE(ReadProfileCPIIndex(hid, 5, index), 0u);
        EXPECT_NE(ReadProfileCPIIndex(hid, -1, index), 0u);
        EXPECT_EQ(hid.calls.size(), 1u);
    }
}

// ---------------------------------------------------------------------------------------------------
// The macro area

TEST(DeviceProtocolMacros, OnlySlotsWithBytesAreWrittenAtTheirAddresses) {
    TDeviceMacroArea area{};
    // Slot s holds up to 180 bytes at area offset 180 * s. Because 180 is less than 251, i % 251
    // never repeats within one slot.
    for (std::size_t i = 0; i < kDeviceMacroCountOffset; ++i)
        area[i] = static_cast<std::uint8_t>(i % 251);
    {
        FakeFeatureTransport hid;
        EXPECT_EQ(WriteDeviceMacros(hid, area, kDeviceMacroBaseAddress), 0u); // every count 0
        EXPECT_TRUE(hid.calls.empty());
    }
    SetDeviceMacroSlotCount(area, 0, 3);
    SetDeviceMacroSlotCount(area, 5, 180);
    SetDeviceMacroSlotCount(area, 6, 54);
    SetDeviceMacroSlotCount(area, 7, 181); // damaged: refused, not sent
    SetDeviceMacroSlotCount(area, 8, -3);  // damaged: no bytes
    SetDeviceMacroSlotCount(area, 29, 6);

    FakeFeatureTransport hid;
    // The refused slot 7 makes the whole call fail, yet the slots holding bytes are still written,
    // in slot order. Slot 8 with its negative count and slots with count 0 send nothing.
    EXPECT_NE(WriteDeviceMacros(hid, area, kDeviceMacroBaseAddress), 0u);
    const auto sets = hid.sets();
    ASSERT_EQ(sets.size(), 4u);
    const struct {
        int slot, count, id;
        std::size_t size;
    } expected[] = {{0, 3, 2, 16}, {5, 180, 4, 1024}, {6, 54, 3, 64}, {29, 6, 2, 16}};
    for (std::size_t n = 0; n < 4; ++n) {
        const auto& e = expected[n];
        const Bytes& r = sets[n];
        // Device slots are 200 bytes apart from base 0x500, while area slots are 180 apart. The
        // length byte is the slot count, and that count picks the report class.
        const unsigned address = 0x500 + 200u * static_cast<unsigned>(e.slot);
        ASSERT_EQ(r.size(), e.size) << e.slot;
        Bytes head = {static_cast<std::uint8_t>(e.id),
                      2,
                      static_cast<std::uint8_t>(address & 0xFF),
                      static_cast<std::uint8_t>(address >> 8),
                      static_cast<std::uint8_t>(e.count),
                      0,
                      0xFA,
                      0xFA};
        head.insert(head.end(), area.begin() + 180 * e.slot, area.begin() + 180 * e.slot + e.count);
        EXPECT_EQ(r, padded(head, e.size)) << e.slot;
    }

    // A slot whose address would pass the 16-bit address space is refused.
    FakeFeatureTransport high;
    TDeviceMacroArea one{};
    SetDeviceMacroSlotCount(one, 29, 3);
    // Slot 29 lands at 0xFFFF - 5801 + 5800 = 0xFFFE, so 3 bytes would reach 0x10000. The call is
    // refused with no report sent.
    EXPECT_NE(WriteDeviceMacros(high, one, 0xFFFF - 200 * 29 - 1), 0u);
    EXPECT_TRUE(high.calls.empty());
}

TEST(DeviceProtocolMacros, AFailingMiddleSlotGivesTheFirstFailureAndTheRestIsStillWritten) {
    TDeviceMacroArea area{};
    for (int slot : {1, 2, 3, 4})
        SetDeviceMacroSlotCount(area, slot, 9);
    FakeFeatureTransport hid;
    // The second and fourth writes fail. All four are still sent, and the first failure is the
    // status returned.
    hid.statuses = {0, kNotConnected, 0, 31};
    EXPECT_EQ(WriteDeviceMacros(hid, area, kDeviceMacroBaseAddress), kNotConnected);
    EXPECT_EQ(hid.sets().size(), 4u);
}
