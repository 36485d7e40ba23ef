// Encoders and protocol end to end against the emulated mouse (kvmouse-emu, reached through the
// HID transport on the virtual HID backend): a profile and two macros uploaded as the apply does it
// land byte for byte at their addresses in the mouse's memory and read back through the query path;
// a failing slot write is reported.

#include "support/EmuProcess.h"
#include "support/RecordBuilders.h"

#include "core/HidUsage.h"
#include "core/KeyTables.h"
#include "core/device/DeviceEncoders.h"
#include "core/device/DeviceProtocol.h"
#include "core/device/HidTransport.h"
#include "core/settings/FactoryDefaults.h"
#include "core/settings/FunctionTables.h"
#include "platform/hid/HidBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kv;
using Bytes = std::vector<std::uint8_t>;
using kvtest::macroAction;

namespace {

std::unique_ptr<TMACROKEYINFOLIST> twoMacros() {
    auto list = std::make_unique<TMACROKEYINFOLIST>();
    TMACROKEYINFO& m0 = list->MacroInfos[0];
    m0.MacroList[0] = macroAction(kMacroActionKey, 1, VK_A, 0);
    m0.MacroList[1] = macroAction(kMacroActionDelay, 0, 0x2C, 0x01);
    m0.MacroList[2] = macroAction(kMacroActionKey, 0, VK_A, 0);
    m0.MacroListCount = 3;
    m0.nLoopCount = 2;
    m0.setMacroName(u"Macro1");
    TMACROKEYINFO& m1 = list->MacroInfos[1];
    m1.MacroList[0] = macroAction(kMacroActionMouseButton, 1, 1, 0);
    m1.MacroList[1] = macroAction(kMacroActionDelay, 0, 20, 0);
    m1.MacroList[2] = macroAction(kMacroActionMouseButton, 0, 1, 0);
    m1.MacroList[3] = macroAction(kMacroActionKey, 1, VK_RIGHT, 1);
    m1.MacroList[4] = macroAction(kMacroActionKey, 0, VK_RIGHT, 1);
    m1.MacroListCount = 5;
    m1.nLoopRunWhenPressed = 1;
    m1.nMacroIndex = 1;
    m1.setMacroName(u"Macro2");
    list->nMacroInfoCount = 2;
    return list;
}

template <class Block> Bytes bytesOf(const Block& b, std::size_t n = sizeof(Block)) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.data());
    return Bytes(p, p + std::min(n, b.size()));
}

// Runs a hook before each call (to make the mouse refuse a chosen one), then passes it on.
class HookedTransport final : public FeatureReportTransport {
public:
    explicit HookedTransport(FeatureReportTransport& next) : m_next(next) {}
    std::function<void(int)> beforeCall; // with the number of the call, from 0
    int calls = 0;

    TDeviceStatus SetFeatureReport(const std::uint8_t* Report, std::size_t Size) override {
        hook();
        return m_next.SetFeatureReport(Report, Size);
    }
    TDeviceStatus GetFeatureReport(std::uint8_t* Report, std::size_t Size) override {
        hook();
        return m_next.GetFeatureReport(Report, Size);
    }

private:
    FeatureReportTransport& m_next;
    void hook() {
        if (beforeCall)
            beforeCall(calls);
        ++calls;
    }
};

class DeviceUploadTest : public ::testing::Test {
protected:
    kvtest::TempHome home;
    kvtest::EmuProcess emu;
    std::unique_ptr<hid::HidBackend> backend;
    std::unique_ptr<TdnHIDData> dnHIDData1;

    void SetUp() override {
        DeviceUsageAndPage = kMouseVendorCollection;
        ASSERT_TRUE(emu.start({})) << emu.failure();
        backend = hid::createVirtualBackend();
        dnHIDData1 = std::make_unique<TdnHIDData>(QString(), nullptr); // no configured device list
        dnHIDData1->setBackend(backend.get());
    }

    Bytes memory(unsigned address, std::size_t length) { return emu.memory(address, length); }
};

} // namespace

TEST_F(DeviceUploadTest, ProfileAndMacrosLandAtTheirAddresses) {
    constexpr int p = 3;
    auto profile = kvtest::factoryProfile(p, 45000.25);
    auto macros = twoMacros();
    // Button 8 plays the second macro.
    TBUTTONFUNCINFO& b = profile->ConfigInfo.ButtonFuncInfo[7];
    b.FunctionType = kFunctionTypeMacro;
    b.FunctionGroup = 4;
    b.MacroKeyInfo = macros->MacroInfos[1];

    // What the upload sends, in its order.
    TDeviceProfileBlocks blocks;
    BuildDeviceProfileBlocks(*profile, blocks);
    TDeviceMacroArea area;
    BuildDeviceMacroData(*macros, area);
    ASSERT_EQ(SendDeviceCommand6(*dnHIDData1, 0), 0u);
    ASSERT_EQ(WriteDeviceButtonTable(*dnHIDData1, blocks.ButtonTable, DeviceButtonTableAddress(p)), 0u);
    ASSERT_EQ(WriteDeviceLEDConfig(*dnHIDData1, blocks.LEDBlock, DeviceLEDBlockAddress(p)), 0u);
    ASSERT_EQ(WriteDeviceCPITable(*dnHIDData1, blocks.CPITable, DeviceCPITableAddress(p)), 0u);
    ASSERT_EQ(WriteDeviceReportRate(*dnHIDData1, blocks.ReportRateCode, DeviceReportRateAddress(p)), 0u);
    ASSERT_EQ(WriteDeviceMacros(*dnHIDData1, area, kDeviceMacroBaseAddress), 0u);
    ASSERT_EQ(WriteDeviceByte(*dnHIDData1, p, kDeviceActiveProfileAddress), 0u);
    ASSERT_EQ(SendDeviceCommand6(*dnHIDData1, 1), 0u);
    ASSERT_EQ(SendDeviceCommand1(*dnHIDData1, {1, 0}), 0u);

    EXPECT_EQ(memory(0x43, 1), Bytes{p});
    EXPECT_EQ(memory(0x48 + p, 1), Bytes{2}); // 500 reports per second
    EXPECT_EQ(memory(p * 256 + 0x4F, 42), bytesOf(blocks.CPITable));
    EXPECT_EQ(memory(p * 256 + 0x90, 77), bytesOf(blocks.ButtonTable));
    EXPECT_EQ(memory(p * 256 + 0xF1, 6), bytesOf(blocks.LEDBlock));
    EXPECT_EQ(memory(0x500, 12), (Bytes{0x84, 0x04, 0, 6, 0x2C, 0x01, 0x04, 0x04, 0, 7, 2, 0}));
    EXPECT_EQ(memory(0x500 + 200, 18),
              (Bytes{0x81, 1, 0, 6, 20, 0, 0x01, 1, 0, 0x84, 0x4F, 1, 0x04, 0x4F, 1, 7, 0, 0}));
    // Nothing beyond the slots' byte counts, nothing in the unused slots.
    EXPECT_EQ(memory(0x500 + 12, 188), Bytes(188, 0));
    EXPECT_EQ(memory(0x500 + 400, 200 * 28), Bytes(200 * 28, 0));
    // The button playing the second macro names its slot and the slot's byte count; it is device
    // entry 4 (button 8 goes fifth in the mouse's order).
    const Bytes table = memory(p * 256 + 0x90, 77);
    EXPECT_EQ(Bytes(table.begin() + 1 + 4 * 4, table.begin() + 1 + 4 * 5), (Bytes{17, 0x81, 18, 0}));
    EXPECT_EQ(DeviceMacroSlotCount(area, 1), 18);

    // The report classes on the wire: 16-byte control commands, bytes and LED block, 64-byte DPI
    // table and short macro slots, 1,024-byte button table.
    EXPECT_EQ(emu.command("log"), "#1 set id=2 size=16 cmd=6 params=00 00 00 00 00\n"
                                  "#2 set id=4 size=1024 cmd=2 write addr=0x0390 len=77\n"
                                  "#3 set id=2 size=16 cmd=2 write addr=0x03F1 len=6\n"
                                  "#4 set id=3 size=64 cmd=2 write addr=0x034F len=42\n"
                                  "#5 set id=2 size=16 cmd=2 write addr=0x004B len=1\n"
                                  "#6 set id=3 size=64 cmd=2 write addr=0x0500 len=12\n"
                                  "#7 set id=3 size=64 cmd=2 write addr=0x05C8 len=18\n"
                                  "#8 set id=2 size=16 cmd=2 write addr=0x0043 len=1\n"
                                  "#9 set id=2 size=16 cmd=6 params=01 00 00 00 00\n"
                                  "#10 set id=2 size=16 cmd=1 params=01 00 00 00 00\n"
                                  "ok\n");

    // Read back through the query path: the DPI level of the active profile.
    int index = -1;
    EXPECT_EQ(ReadDeviceCurrentCPIIndex(*dnHIDData1, index), 0u);
    EXPECT_EQ(index, p); // the factory defaults make level p current in profile p
    TDeviceCPITable back{};
    EXPECT_EQ(ReadDeviceCPITable(*dnHIDData1, back, DeviceCPITableAddress(p)), 0u);
    EXPECT_EQ(back, blocks.CPITable);
}

TEST_F(DeviceUploadTest, AFailingMiddleSlotIsReportedAndTheOthersAreWritten) {
    auto macros = twoMacros();
    macros->MacroInfos[2] = macros->MacroInfos[0];
    macros->MacroInfos[2].nLoopCount = 5;
    macros->nMacroInfoCount = 3;
    TDeviceMacroArea area;
    BuildDeviceMacroData(*macros, area);
    // The mouse refuses the second write (slot 1).
    HIDDataFeatureTransport transport(*dnHIDData1);
    HookedTransport hooked(transport);
    hooked.beforeCall = [&](int n) {
        if (n == 1)
            emu.command("fail 1 1167");
    };
    EXPECT_EQ(WriteDeviceMacros(hooked, area, kDeviceMacroBaseAddress), 1167u);
    EXPECT_EQ(hooked.calls, 3);
    EXPECT_EQ(memory(0x500, 12), bytesOf(area, 12));
    EXPECT_EQ(memory(0x500 + 200, 18), Bytes(18, 0));
    EXPECT_EQ(memory(0x500 + 400, 12), (Bytes{0x84, 0x04, 0, 6, 0x2C, 0x01, 0x04, 0x04, 0, 7, 5, 0}));

    // A read that fails leaves the caller's value alone.
    emu.command("fail 1 31");
    int index = 4;
    EXPECT_EQ(ReadDeviceCurrentCPIIndex(*dnHIDData1, index), 31u);
    EXPECT_EQ(index, 4);
}

TEST_F(DeviceUploadTest, WithoutAMouseEveryCallFailsAndReadsChangeNothing) {
    ASSERT_EQ(emu.command("unplug"), "ok\n");
    EXPECT_NE(SendDeviceCommand6(*dnHIDData1, 0), 0u);
    EXPECT_NE(WriteDeviceByte(*dnHIDData1, 1, 0x43), 0u);
    std::uint8_t value = 0x5A;
    EXPECT_NE(ReadDeviceByte(*dnHIDData1, value, 0x43), 0u);
    EXPECT_EQ(value, 0x5A);
}
