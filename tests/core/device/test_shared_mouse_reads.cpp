// Two programs reading the mouse at the same moment, as the configuration program and the monitor do
// when the mouse is plugged in (each reads the active profile at 0x43 and DPI tables): two processes,
// each with a transport of its own on the virtual backend, read kvmouse-emu as fast as they can, each
// its own address. The mouse latches one read at a time, so every read must still answer with its own
// address's bytes: one program's get must never fetch the other's read, nor find none latched.

#include "support/EmuProcess.h"
#include "support/TestSupport.h"

#include "core/HidUsage.h"
#include "core/device/DeviceEncoders.h"
#include "core/device/DeviceProtocol.h"
#include "core/device/HidTransport.h"
#include "platform/hid/HidBackend.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kv;

namespace {

// Reads per program: enough for the two to overlap many times over.
constexpr int kReads = 800;
constexpr int kProfile = 2;

// A DPI table unlike the zeros of an answer to no read, its first byte no profile number.
TDeviceCPITable knownTable() {
    TDeviceCPITable table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<std::uint8_t>(0x20 + i);
    return table;
}

// One program's reads: `readOnce` kReads times through a transport of its own; it returns "" for a
// right answer, else what was wrong. 0 when every read was right; else 1, with the count and the
// first wrong answer on standard error.
int readOver(const char* what, const std::function<std::string(TdnHIDData&)>& readOnce) {
    const std::unique_ptr<hid::HidBackend> backend = hid::createVirtualBackend();
    TdnHIDData hid(QString(), nullptr);
    hid.setBackend(backend.get());
    int wrong = 0;
    std::string first;
    for (int i = 0; i < kReads; ++i) {
        std::string why = readOnce(hid);
        if (why.empty())
            continue;
        if (wrong++ == 0)
            first = why;
    }
    if (wrong == 0)
        return 0;
    std::fprintf(stderr, "%s: %d of %d reads answered wrong; the first: %s\n", what, wrong, kReads,
                 first.c_str());
    return 1;
}

} // namespace

TEST(SharedMouseReads, EachProgramsReadAnswersWithItsOwnAddress) {
    kvtest::TempHome home;
    kvtest::EmuProcess emu;
    ASSERT_TRUE(emu.start({})) << emu.failure();
    DeviceUsageAndPage = kMouseVendorCollection;

    // The mouse on profile 2, and a DPI table of that profile that no other read answers.
    const TDeviceCPITable table = knownTable();
    {
        const std::unique_ptr<hid::HidBackend> backend = hid::createVirtualBackend();
        TdnHIDData hid(QString(), nullptr);
        hid.setBackend(backend.get());
        ASSERT_EQ(WriteDeviceByte(hid, kProfile, kDeviceActiveProfileAddress), 0u);
        ASSERT_EQ(WriteDeviceCPITable(hid, table, DeviceCPITableAddress(kProfile)), 0u);
    }
    ASSERT_EQ(emu.memory(kDeviceActiveProfileAddress, 1), std::vector<std::uint8_t>{kProfile});

    const auto activeProfile = [](TdnHIDData& hid) -> std::string {
        int profile = -1;
        const TDeviceStatus status = ReadDeviceActiveProfile(hid, profile);
        if (status != 0)
            return "status " + std::to_string(status);
        return profile == kProfile ? std::string() : "profile " + std::to_string(profile);
    };
    const auto dpiTable = [&table](TdnHIDData& hid) -> std::string {
        TDeviceCPITable got{};
        const TDeviceStatus status = ReadDeviceCPITable(hid, got, DeviceCPITableAddress(kProfile));
        if (status != 0)
            return "status " + std::to_string(status);
        if (got == table)
            return {};
        return QByteArray(reinterpret_cast<const char*>(got.data()), got.size()).toHex(' ').toStdString();
    };
    const std::vector<int> results = kvtest::runTogether({
        [&] { return readOver("the reader of the active profile", activeProfile); },
        [&] { return readOver("the reader of the DPI table", dpiTable); },
    });
    EXPECT_EQ(results, (std::vector<int>{0, 0})) << "a read answered with another program's bytes or none";

    // Nothing the reads did changed the mouse.
    EXPECT_EQ(emu.memory(kDeviceActiveProfileAddress, 1), std::vector<std::uint8_t>{kProfile});
}
