// The emulated firmware on its own: feature-report commands against device memory, the input reports
// of device actions, the report descriptor, failure injection, and the control commands.

#include "platform/hid/ReportDescriptor.h"
#include "sim/DeviceServer.h"
#include "sim/EmuControl.h"
#include "sim/FirmwareModel.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>

using namespace kv::sim;
namespace st = kv::hid::status;
using kvtest::controlCommand;
using kvtest::featureReport;

namespace {

// Returns 77 bytes counting up from 0x31 (0x31 to 0x7D), so every byte differs and any shifted,
// truncated or misplaced copy fails the comparison.
Bytes block77() {
    Bytes b(77);
    std::iota(b.begin(), b.end(), std::uint8_t{0x31});
    return b;
}

} // namespace

TEST(FirmwareModel, BlockWrittenWithCommand2ReadsBackThroughALatchedRead) {
    FirmwareModel m;
    const Bytes block = block77();
    // Arguments are report ID, command, address, length and data; 77 bytes go in report 4, which
    // the assertion below shows is padded to 1024 bytes.
    const Bytes write = featureReport(4, 2, 0x90, 77, block);
    ASSERT_EQ(write.size(), 1024u);
    EXPECT_EQ(m.setFeature(write.data(), write.size()), st::Success);
    EXPECT_EQ(m.readMemory(0x90, 77), block);
    // The bytes just before and just after the block stay zero, so the write covers exactly 0x90
    // to 0x90+76.
    EXPECT_EQ(m.memory()[0x8F], 0);
    EXPECT_EQ(m.memory()[0x90 + 77], 0);

    // The read request goes alone in report 2; the answer comes in the report of the block's size class.
    const Bytes read = featureReport(2, 3, 0x90, 77);
    EXPECT_EQ(m.setFeature(read.data(), read.size()), st::Success);
    Bytes reply;
    // The read was requested in report 2, but the answer is fetched as report 4, the 1024-byte
    // size class that the 77-byte block falls in.
    ASSERT_EQ(m.getFeature(4, 1024, &reply), st::Success);
    ASSERT_EQ(reply.size(), 1024u);
    EXPECT_EQ(reply[0], 4);
    // Reply header: byte 0 is the ID, then the command, the address 0x0090 low byte first, the
    // length 77 low byte first, and two 0xFA bytes; the data starts at offset 8.
    EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 8), (Bytes{3, 0x90, 0x00, 77, 0x00, 0xFA, 0xFA}));
    EXPECT_EQ(Bytes(reply.begin() + 8, reply.begin() + 8 + 77), block);
    // Everything past the 77 data bytes, up to byte 1023, is zero padding.
    EXPECT_TRUE(std::all_of(reply.begin() + 8 + 77, reply.end(), [](std::uint8_t b) { return b == 0; }));

    // The latch is used up: the next get answers zeros.
    ASSERT_EQ(m.getFeature(4, 1024, &reply), st::Success);
    EXPECT_TRUE(std::all_of(reply.begin() + 1, reply.end(), [](std::uint8_t b) { return b == 0; }));

    // Every set and get is logged and numbered from #1, including the get that found no latched
    // read.
    ASSERT_EQ(m.log().size(), 4u);
    EXPECT_EQ(m.log()[0].toString(), "#1 set id=4 size=1024 cmd=2 write addr=0x0090 len=77");
    EXPECT_EQ(m.log()[1].toString(), "#2 set id=2 size=16 cmd=3 read addr=0x0090 len=77");
    EXPECT_EQ(m.log()[2].toString(), "#3 get id=4 size=1024 answers read addr=0x0090 len=77");
    EXPECT_EQ(m.log()[3].toString(), "#4 get id=4 size=1024 (no read latched)");
}

TEST(FirmwareModel, ControlCommandsAreLoggedWithTheirParameters) {
    FirmwareModel m;
    // Command 6 carries its five parameters in bytes 2 to 6; the log line below prints exactly
    // those five bytes.
    Bytes r = featureReport(2, 6, 0, 0);
    r[2] = 1;
    r[6] = 0;
    r[7] = 0;
    EXPECT_EQ(m.setFeature(r.data(), r.size()), st::Success);
    // The same layout built by hand: byte 0 is report ID 2, byte 1 is command 4, bytes 2 to 6 are
    // the parameters.
    Bytes led(16, 0);
    led[0] = 2;
    led[1] = 4;
    led[2] = 0x00;
    led[3] = 0xFF;
    led[4] = 0x0F;
    led[5] = 2;
    led[6] = 3;
    EXPECT_EQ(m.setFeature(led.data(), led.size()), st::Success);
    ASSERT_EQ(m.log().size(), 2u);
    EXPECT_EQ(m.log()[0].toString(), "#1 set id=2 size=16 cmd=6 params=01 00 00 00 00");
    EXPECT_EQ(m.log()[1].toString(), "#2 set id=2 size=16 cmd=4 params=00 FF 0F 02 03");
    // Neither control command writes device memory.
    EXPECT_TRUE(std::all_of(m.memory().begin(), m.memory().end(), [](std::uint8_t b) { return b == 0; }));
}

// The colour shown with command 4 stays until the mouse takes its stored settings (command 1) or its own
// profile button switches; nothing else, and no call that fails, changes it.
TEST(FirmwareModel, LedPreviewLastsUntilCommand1OrAProfileSwitchOnTheMouse) {
    using Preview = std::optional<FirmwareModel::LedPreview>;
    // Five bytes, the same count as a control command's parameters; the two values differ in every
    // field, so a mix-up of them shows.
    const FirmwareModel::LedPreview red{0x00, 0xFF, 0xFF, 0x02, 0x03};
    const FirmwareModel::LedPreview green{0xFF, 0x00, 0xFF, 0x04, 0x01};
    FirmwareModel m;
    auto send = [&m](const Bytes& report) { return m.setFeature(report.data(), report.size()); };
    // Dropping one byte makes the report shorter than report 2's fixed size, which the model
    // refuses with InvalidParameter.
    Bytes tooShort = controlCommand(4, green);
    tooShort.pop_back();
    // Each step runs its action, and then the preview is compared with what it should be. The
    // steps share one model, so each one depends on the state the earlier ones left.
    struct Step {
        const char* what;
        std::function<void()> act;
        Preview expected;
    };
    const Step steps[] = {
        {"a new mouse", [] {}, std::nullopt},
        {"command 6", [&] { EXPECT_EQ(send(controlCommand(6, {1})), st::Success); }, std::nullopt},
        {"command 4", [&] { EXPECT_EQ(send(controlCommand(4, red)), st::Success); }, red},
        {"command 4 failed by injection",
         [&] {
             // The injected failure is used up by this very call, so green never reaches the
             // preview.
             m.failNextFeatureCalls(1, st::NotReady);
             EXPECT_EQ(send(controlCommand(4, green)), st::NotReady);
         },
         red},
        {"command 4 in a report of the wrong size", [&] { EXPECT_EQ(send(tooShort), st::InvalidParameter); },
         red},
        {"command 4 with another colour", [&] { EXPECT_EQ(send(controlCommand(4, green)), st::Success); },
         green},
        {"commands 5, 6, a write, a read and a DPI stage change",
         [&] {
             EXPECT_EQ(send(controlCommand(5, {1})), st::Success);
             EXPECT_EQ(send(controlCommand(6, {0})), st::Success);
             EXPECT_EQ(send(featureReport(2, 2, 0x43, 1, {1})), st::Success);
             EXPECT_EQ(send(featureReport(2, 3, 0x43, 1)), st::Success);
             // A DPI stage change is a device action, not a feature call, and still leaves the
             // preview alone.
             EXPECT_TRUE(m.changeDpiStage(1));
         },
         green},
        {"command 1 failed by injection",
         [&] {
             m.failNextFeatureCalls(1, st::NotReady);
             EXPECT_EQ(send(controlCommand(1)), st::NotReady);
         },
         green},
        {"command 1", [&] { EXPECT_EQ(send(controlCommand(1)), st::Success); }, std::nullopt},
        {"command 4 once more", [&] { EXPECT_EQ(send(controlCommand(4, red)), st::Success); }, red},
        {"a switch to a profile the mouse lacks", [&] { EXPECT_FALSE(m.switchProfile(5)); }, red},
        {"a profile switch on the mouse", [&] { EXPECT_TRUE(m.switchProfile(3)); }, std::nullopt},
    };
    // The step's name is streamed into the failure message, so a mismatch names the step that
    // caused it.
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(m.ledPreview(), step.expected) << step.what;
    }
    // Shown, not stored: the memory holds only the write, the profile and the DPI stage.
    EXPECT_EQ(std::count_if(m.memory().begin(), m.memory().end(), [](std::uint8_t b) { return b != 0; }), 2);
}

TEST(FirmwareModel, MalformedFeatureReportsAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        Bytes report;
    };
    // Cut to 63 bytes, which is shorter than the size that report ID 3 requires.
    Bytes wrongSize = featureReport(3, 2, 0x10, 4, {1, 2, 3, 4});
    wrongSize.resize(63);
    Bytes unknownId = featureReport(2, 2, 0x10, 1, {9});
    unknownId[0] = 9;
    // Each case gets a fresh model. It must be refused with status 87, leave memory all zero,
    // latch no read, and log the refusal first. Bounds: 8190+4 and 8000+200 run past the end of
    // memory. Report 2 is 16 bytes with 8 of header, so it carries at most 8 data bytes and a
    // length of 9 is too many. The largest report is 4096 bytes, so it carries at most 4088, and
    // 4089 is one too many.
    const Case cases[] = {
        {"report shorter than its ID says", wrongSize},
        {"unknown report ID", unknownId},
        {"block longer than the report", featureReport(2, 2, 0x10, 9, {1, 2, 3, 4, 5, 6, 7, 8})},
        {"write past the end of memory", featureReport(3, 2, 8190, 4, {1, 2, 3, 4})},
        {"read past the end of memory", featureReport(2, 3, 8000, 200)},
        {"read of zero bytes", featureReport(2, 3, 0x10, 0)},
        {"read longer than the largest report", featureReport(2, 3, 0, 4089)},
    };
    for (const Case& c : cases) {
        FirmwareModel m;
        EXPECT_EQ(m.setFeature(c.report.data(), c.report.size()), st::InvalidParameter) << c.what;
        EXPECT_TRUE(std::all_of(m.memory().begin(), m.memory().end(), [](std::uint8_t b) { return b == 0; }))
            << c.what;
        Bytes reply;
        ASSERT_EQ(m.getFeature(2, 16, &reply), st::Success) << c.what;
        // Byte 1 is the latched command; zero means the refused read left nothing to answer.
        EXPECT_EQ(reply[1], 0) << c.what << ": a refused read must not be latched";
        EXPECT_NE(m.log().front().toString().find("-> status 87"), std::string::npos) << c.what;
    }
    FirmwareModel m;
    Bytes reply{0xEE};
    // A get with 64 bytes for ID 2, whose size is 16, is refused, and so is ID 7, which the
    // descriptor declares only as an input report; both leave the caller's buffer as it was.
    EXPECT_EQ(m.getFeature(2, 64, &reply), st::InvalidParameter);
    EXPECT_EQ(m.getFeature(7, 8, &reply), st::InvalidParameter);
    EXPECT_EQ(reply, Bytes{0xEE});
    EXPECT_EQ(m.setFeature(nullptr, 0), st::InvalidParameter);
    const Bytes out{1, 2};
    // Output reports are answered with InvalidFunction; the descriptor test below finds an output
    // length of 0.
    EXPECT_EQ(m.writeOutput(out.data(), out.size()), st::InvalidFunction);
}

TEST(FirmwareModel, InjectedFailuresHitTheNextFeatureCallsOnly) {
    FirmwareModel m;
    // Both sets and gets count as feature calls, so the two failures land on one set and one get.
    m.failNextFeatureCalls(2, st::NotReady);
    const Bytes w = featureReport(2, 2, 0x43, 1, {3});
    EXPECT_EQ(m.setFeature(w.data(), w.size()), st::NotReady);
    Bytes reply{0xEE};
    EXPECT_EQ(m.getFeature(2, 16, &reply), st::NotReady);
    EXPECT_EQ(reply, Bytes{0xEE});
    EXPECT_EQ(m.memory()[0x43], 0);
    // The counter reaches zero once the failures are used, and the next call goes through
    // normally.
    EXPECT_EQ(m.pendingFailures(), 0);
    EXPECT_EQ(m.setFeature(w.data(), w.size()), st::Success);
    EXPECT_EQ(m.memory()[0x43], 3);
    // Injected failures are logged with the numeric status and marked "(injected)".
    EXPECT_EQ(m.log()[0].toString(),
              "#1 set id=2 size=16 cmd=2 write addr=0x0043 len=1 -> status 21 (injected)");

    // After K: the next K calls are answered, then the failures begin.
    m.failNextFeatureCalls(1, st::NotReady, 2);
    EXPECT_EQ(m.setFeature(w.data(), w.size()), st::Success);
    EXPECT_EQ(m.setFeature(w.data(), w.size()), st::Success);
    EXPECT_EQ(m.pendingFailures(), 1);
    EXPECT_EQ(m.setFeature(w.data(), w.size()), st::NotReady);
    EXPECT_EQ(m.setFeature(w.data(), w.size()), st::Success);
}

TEST(FirmwareModel, DeviceActionsGiveTheMouseInputReports) {
    FirmwareModel m;
    // A press yields a pair: a report 7 with the button's bit set, and then one with it cleared.
    const auto press4 = m.pressButton(4);
    ASSERT_EQ(press4.size(), 2u);
    EXPECT_EQ(press4[0], (Bytes{0x07, 0x10, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(press4[1], (Bytes{0x07, 0, 0, 0, 0, 0, 0, 0}));
    // Button n sets bit n%8 of byte 1+n/8: 4 gives 0x10 in byte 1, 8 gives bit 0 of byte 2, 23
    // gives bit 7 of byte 3. Outside 0 to 23, nothing is reported.
    EXPECT_EQ(m.pressButton(8)[0], (Bytes{0x07, 0x00, 0x01, 0x00, 0, 0, 0, 0}));
    EXPECT_EQ(m.pressButton(23)[0], (Bytes{0x07, 0x00, 0x00, 0x80, 0, 0, 0, 0}));
    EXPECT_TRUE(m.pressButton(24).empty());
    EXPECT_TRUE(m.pressButton(-1).empty());

    // A profile switch returns a report 8 with 1, then the profile number, and stores the number
    // in memory.
    EXPECT_EQ(m.switchProfile(3), (Bytes{0x08, 1, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(m.memory()[kActiveProfileAddress], 3);
    // A profile the mouse lacks yields no report and leaves the stored profile unchanged.
    EXPECT_FALSE(m.switchProfile(5));
    EXPECT_EQ(m.memory()[kActiveProfileAddress], 3);

    EXPECT_EQ(m.changeDpiStage(2), (Bytes{0x08, 2, 2, 0, 0, 0, 0, 0}));
    // The stage is stored in the active profile's block: profile 3 puts it at 3*0x100 past
    // kDpiTableAddress, plus 1.
    EXPECT_EQ(m.memory()[3 * 0x100 + kDpiTableAddress + 1], 2);
    EXPECT_FALSE(m.changeDpiStage(5));
}

TEST(FirmwareModel, DescriptorDeclaresTheVendorCollectionAndItsReports) {
    FirmwareModel m;
    // The model's own descriptor is run through the platform parser, the same one that would read
    // a real device.
    const auto parsed =
        kv::hid::parseReportDescriptor(m.reportDescriptor().data(), m.reportDescriptor().size());
    ASSERT_EQ(parsed.status, st::Success) << parsed.error;
    ASSERT_EQ(parsed.collections.size(), 1u);
    const auto& c = parsed.collections[0];
    EXPECT_EQ(c.usagePage, 0xFFA0);
    EXPECT_EQ(c.usage, 1);
    EXPECT_EQ(c.featureReportByteLength, 4096);
    EXPECT_EQ(c.inputReportByteLength, 8);
    EXPECT_EQ(c.outputReportByteLength, 0);
    // IDs 2 to 6 are feature reports. Their bits in bytes, plus one ID byte, must equal
    // featureReportSize. IDs 7 and 8 are input reports of 56 bits: 7 bytes plus the ID, which
    // matches the input length of 8.
    for (const auto& r : c.reports) {
        if (r.reportId >= 2 && r.reportId <= 6)
            EXPECT_EQ(r.featureBits / 8 + 1, featureReportSize(r.reportId));
        else if (r.reportId == 7 || r.reportId == 8)
            EXPECT_EQ(r.inputBits, 56u);
        else
            ADD_FAILURE() << "unexpected report " << int(r.reportId);
    }

    // This layout puts a standard mouse collection (usage page 1, usage 2) ahead of the vendor
    // one, with 5-byte input reports.
    FirmwareModel two(FirmwareModel::Layout::MouseThenVendor);
    const auto p2 =
        kv::hid::parseReportDescriptor(two.reportDescriptor().data(), two.reportDescriptor().size());
    ASSERT_EQ(p2.status, st::Success) << p2.error;
    ASSERT_EQ(p2.collections.size(), 2u);
    EXPECT_EQ(p2.collections[0].usagePage, 1);
    EXPECT_EQ(p2.collections[0].usage, 2);
    EXPECT_EQ(p2.collections[0].inputReportByteLength, 5);
    EXPECT_EQ(p2.collections[1].usagePage, 0xFFA0);
    EXPECT_EQ(p2.collections[1].featureReportByteLength, 4096);
}

TEST(EmuControl, CommandsAnswerOkOrAnError) {
    // All lines run in order against one server, so later cases see earlier state. "dump 0x43 1"
    // comes after "profile 2", and the status line counts the failures armed just before it. No
    // client has opened a handle, so a press reaches 0 handles.
    DeviceServer server(DeviceIdentity{});
    EmuControl control(server);
    struct Case {
        const char* line;
        bool ok;
        const char* contains;
    };
    const Case cases[] = {
        {"press 4", true, "sent to 0 handles"},
        {"press 0x17", true, ""},
        {"press 24", false, "usage: press"},
        {"press", false, "usage"},
        {"profile 2", true, ""},
        {"profile 5", false, "usage"},
        {"dpi 4", true, ""},
        {"dpi x", false, "usage"},
        {"raw 07 10 00 00 00 00 00 00", true, ""},
        {"raw 07 1g", false, "not a hex byte"},
        {"raw", false, "usage"},
        {"dump 0x43 1", true, "0043: 02"},
        {"dump 8192", false, "usage"},
        {"dump 0 0", false, "usage"},
        {"fail 1 after 3", true, ""},
        {"fail 1 21 after", false, "usage"},
        {"fail 1 after x", false, "usage"},
        {"fail 2 21", true, ""},
        {"fail 2 0", false, "usage"},
        {"fail 2 21 after 5", true, ""},
        {"status", true, "pending failures 2"},
        {"status", true, "\nled preview none\nok\n"},
        {"log", true, ""},
        {"log clear", true, ""},
        {"frobnicate", false, "unknown command"},
        {"", true, ""},
        {"help", true, "press N"},
        {"unplug after 0", false, "usage"},
        {"unplug later", false, "usage"},
        {"unplug after 3", true, ""},
        {"status", true, "unplug after 3 more calls"},
        {"unplug", true, ""},
        {"unplug", false, "already unplugged"},
        {"unplug after 1", false, "already unplugged"},
        {"status", true, "plugged no"},
        {"plug", true, ""},
        {"plug", false, "already plugged"},
    };
    for (const Case& c : cases) {
        // Empty lines, "help" and "log" also end with "ok", and unknown words end with an error.
        const EmuControl::Result r = control.execute(c.line);
        EXPECT_EQ(r.ok, c.ok) << c.line << "\n" << r.output;
        EXPECT_NE(r.output.find(c.contains), std::string::npos) << c.line << "\n" << r.output;
        // The search for the last line starts at size-2 to skip the final newline. If there is no
        // earlier newline, rfind gives npos, +1 wraps to 0, and the whole output is taken.
        const std::string last = r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1);
        EXPECT_TRUE(last == "ok\n" || last.rfind("error: ", 0) == 0) << c.line << "\n" << r.output;
    }
    // A line one byte longer than kMaxLineBytes is refused.
    EXPECT_FALSE(control.execute(std::string(EmuControl::kMaxLineBytes + 1, 'x')).ok);
    // "quit" is reported through the quit flag of the result.
    EXPECT_TRUE(control.execute("quit").quit);
}
