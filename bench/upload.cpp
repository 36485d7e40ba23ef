// Upload benchmark: encodes and uploads five full profiles and 30 macros of 59 actions to an emulated
// mouse inside this process, the way the apply does it (begin command, DPI level read, each profile's
// button table, LED block, DPI table and polling-rate code, the macro area, the active profile, end
// commands), and prints:
//  - the number of feature reports, the bytes on the wire and the payload bytes they carry;
//  - the time per upload (encoding and framing included; the 100 ms pauses the apply makes between
//    profiles are not run and are listed apart);
//  - the time to move the same reports, already framed, through the same transport calls (the HID
//    transport's feature calls over the virtual HID protocol), and the ratio of the two; for
//    reference also the same reports through one open handle of the backend (no device search per
//    report) and the time of the encoding and framing alone.
//
// Usage: upload [rounds]   (default 30)

#include "core/HidUsage.h"
#include "core/KeyTables.h"
#include "core/device/DeviceEncoders.h"
#include "core/device/DeviceProtocol.h"
#include "core/device/HidTransport.h"
#include "core/settings/FactoryDefaults.h"
#include "core/settings/FunctionTables.h"
#include "sim/InProcessBackend.h"
#include "tests/support/RecordBuilders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace kv;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kPrescribedPauses = kProfileCount + 1; // one before each profile, one at the end
constexpr int kPauseMs = 100;

// Counts what passes and keeps a copy of every call (for the replay).
class RecordingTransport final : public FeatureReportTransport {
public:
    explicit RecordingTransport(FeatureReportTransport* next) : m_next(next) {}

    struct Call {
        bool get;
        Bytes report;
    };
    std::vector<Call> calls;
    bool keep = false;
    long wireBytes = 0;

    TDeviceStatus SetFeatureReport(const std::uint8_t* Report, std::size_t Size) override {
        note(false, Report, Size);
        return m_next ? m_next->SetFeatureReport(Report, Size) : 0;
    }
    TDeviceStatus GetFeatureReport(std::uint8_t* Report, std::size_t Size) override {
        note(true, Report, Size);
        return m_next ? m_next->GetFeatureReport(Report, Size) : 0;
    }

private:
    FeatureReportTransport* m_next;

    void note(bool get, const std::uint8_t* report, std::size_t size) {
        wireBytes += static_cast<long>(size);
        if (keep)
            calls.push_back({get, Bytes(report, report + size)});
    }
};

// 30 macros of 59 actions: key presses, delays and mouse buttons.
std::unique_ptr<TMACROKEYINFOLIST> makeMacros() {
    auto list = std::make_unique<TMACROKEYINFOLIST>();
    for (int m = 0; m < kMacroCount; ++m) {
        TMACROKEYINFO& macro = list->MacroInfos[m];
        for (int j = 0; j < kDeviceMacroSlotActions; ++j) {
            const int key = VK_A + (m + j / 3) % 26;
            switch (j % 3) {
            case 0:
                macro.MacroList[j] = kvtest::macroAction(kMacroActionKey, 1, key, 0);
                break;
            case 1:
                macro.MacroList[j] = kvtest::macroAction(kMacroActionDelay, 0, 10 + j, 0);
                break;
            default:
                macro.MacroList[j] = kvtest::macroAction(kMacroActionKey, 0, key, 0);
                break;
            }
        }
        macro.MacroListCount = kDeviceMacroSlotActions;
        macro.nLoopCount = static_cast<std::uint16_t>(1 + m % 3);
        macro.nLoopRunWhenPressed = static_cast<std::uint8_t>(m % 2);
        macro.nMacroIndex = static_cast<std::uint16_t>(m);
    }
    list->nMacroInfoCount = kMacroCount;
    return list;
}

// Five profiles with all 18 buttons assigned: the factory buttons, then macros, a combination and a
// media key on some of them.
std::vector<std::unique_ptr<TMouseProfileInfo>> makeProfiles(const TMACROKEYINFOLIST& macros) {
    std::vector<std::unique_ptr<TMouseProfileInfo>> profiles;
    for (int p = 0; p < kProfileCount; ++p) {
        auto profile = kvtest::factoryProfile(p, 45000.0 + p);
        TBUTTONFUNCINFO* b = profile->ConfigInfo.ButtonFuncInfo;
        for (int k = 0; k < 6; ++k) {
            b[6 + k].FunctionType = kFunctionTypeMacro;
            b[6 + k].MacroKeyInfo = macros.MacroInfos[p * 6 + k];
        }
        b[12].FunctionType = kFunctionTypeKeyCombination;
        b[12].ComboKeyInfo.nModifier = 2;
        b[12].ComboKeyInfo.nKeyValue1 = 'C';
        b[13].FunctionType = kFunctionTypeMediaKey;
        b[13].MediaKeyInfo.nKeyValue1 = 0xCD;
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

// Payload bytes of one upload (blocks written and read, without headers and padding).
long payloadBytesOfUpload(const TDeviceMacroArea& area) {
    long bytes = 1 + kDeviceCPITableSize; // the DPI level read: active profile, its DPI table
    bytes += kProfileCount * (kDeviceButtonTableSize + kDeviceLEDBlockSize + kDeviceCPITableSize + 1);
    for (int i = 0; i < kDeviceMacroSlotCount; ++i)
        bytes += std::max(0, DeviceMacroSlotCount(area, i));
    return bytes + 1; // the active profile number
}

// One upload as the apply does it, without its pauses (`hid` is the transport or a stand-in).
template <class Transport>
void upload(Transport& hid, const std::vector<std::unique_ptr<TMouseProfileInfo>>& profiles,
            const TMACROKEYINFOLIST& macros, int active) {
    SendDeviceCommand6(hid, 0);
    int level = 0;
    ReadDeviceCurrentCPIIndex(hid, level);
    TDeviceProfileBlocks blocks;
    for (int p = 0; p < kProfileCount; ++p) {
        BuildDeviceProfileBlocks(*profiles[static_cast<std::size_t>(p)], blocks);
        WriteDeviceButtonTable(hid, blocks.ButtonTable, DeviceButtonTableAddress(p));
        WriteDeviceLEDConfig(hid, blocks.LEDBlock, DeviceLEDBlockAddress(p));
        WriteDeviceCPITable(hid, blocks.CPITable, DeviceCPITableAddress(p));
        WriteDeviceReportRate(hid, blocks.ReportRateCode, DeviceReportRateAddress(p));
    }
    auto area = std::make_unique<TDeviceMacroArea>();
    BuildDeviceMacroData(macros, *area);
    WriteDeviceMacros(hid, *area, kDeviceMacroBaseAddress);
    WriteDeviceByte(hid, static_cast<std::uint8_t>(active), kDeviceActiveProfileAddress);
    SendDeviceCommand6(hid, 1);
    SendDeviceCommand1(hid, {1, 0});
}

// The recorded reports sent again through the transport's feature calls as they are.
void replay(TdnHIDData& hid, THIDDataParam& request, const std::vector<RecordingTransport::Call>& calls) {
    request.UsageAndPage = DeviceUsageAndPage;
    for (const auto& c : calls) {
        request.Data.ReportID = c.report[0];
        std::memcpy(request.Data.DATAReally, c.report.data() + 1, c.report.size() - 1);
        request.Data.DATASIZE = static_cast<std::uint32_t>(c.report.size());
        if (c.get)
            hid.HidFindAndGetFeatureReport(request);
        else
            hid.HidFindAndSetFeatureReport(request);
    }
}

void replayOnHandle(hid::HidDevice& device, const std::vector<RecordingTransport::Call>& calls) {
    Bytes buffer;
    for (const auto& c : calls) {
        if (c.get) {
            buffer = c.report;
            device.getFeature(buffer.data(), buffer.size());
        } else {
            device.setFeature(c.report.data(), c.report.size());
        }
    }
}

template <class F> double microseconds(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    sim::InProcessBackend backend;
    sim::DeviceServer& mouse = backend.addDevice(sim::DeviceIdentity{});
    DeviceUsageAndPage = kMouseVendorCollection;
    TdnHIDData hidData(QString(), nullptr); // no configured device list
    hidData.setBackend(&backend);
    HIDDataFeatureTransport transport(hidData);
    const auto request = std::make_unique<THIDDataParam>();

    const auto macros = makeMacros();
    const auto profiles = makeProfiles(*macros);
    const int active = 2;

    // One upload, recorded.
    RecordingTransport recorder(&transport);
    recorder.keep = true;
    upload(recorder, profiles, *macros, active);
    recorder.keep = false;

    // The mouse's memory holds what was encoded.
    auto area = std::make_unique<TDeviceMacroArea>();
    BuildDeviceMacroData(*macros, *area);
    bool memoryOk = true;
    mouse.withModel([&](sim::FirmwareModel& model) {
        TDeviceProfileBlocks blocks;
        for (int p = 0; p < kProfileCount; ++p) {
            BuildDeviceProfileBlocks(*profiles[static_cast<std::size_t>(p)], blocks);
            memoryOk = memoryOk &&
                       model.readMemory(DeviceButtonTableAddress(p), kDeviceButtonTableSize) ==
                           Bytes(blocks.ButtonTable.begin(), blocks.ButtonTable.end()) &&
                       model.readMemory(DeviceCPITableAddress(p), kDeviceCPITableSize) ==
                           Bytes(blocks.CPITable.begin(), blocks.CPITable.end());
        }
        for (int i = 0; i < kDeviceMacroSlotCount; ++i) {
            const auto* slot = area->data() + kDeviceMacroSlotSize * i;
            memoryOk = memoryOk && model.readMemory(DeviceMacroSlotAddress(i), kDeviceMacroSlotSize) ==
                                       Bytes(slot, slot + kDeviceMacroSlotSize);
        }
        memoryOk = memoryOk && model.readMemory(kDeviceActiveProfileAddress, 1) ==
                                   Bytes{static_cast<std::uint8_t>(active)};
    });

    const long payload = payloadBytesOfUpload(*area);
    const auto calls = recorder.calls;
    long sets = 0;
    long gets = 0;
    for (const auto& c : calls)
        (c.get ? gets : sets) += 1;

    hid::Status openStatus = 0;
    const auto collections = backend.enumerate();
    std::unique_ptr<hid::HidDevice> handle =
        collections.empty() ? nullptr : backend.open(collections.front().path, &openStatus);

    // Rounds alternate between the measurements so that drift hits all of them alike.
    std::vector<double> uploadUs;
    std::vector<double> replayUs;
    std::vector<double> handleUs;
    std::vector<double> encodeUs;
    RecordingTransport nothing(nullptr);
    for (int r = 0; r < rounds; ++r) {
        uploadUs.push_back(microseconds([&] { upload(hidData, profiles, *macros, active); }));
        replayUs.push_back(microseconds([&] { replay(hidData, *request, calls); }));
        if (handle)
            handleUs.push_back(microseconds([&] { replayOnHandle(*handle, calls); }));
        encodeUs.push_back(microseconds([&] { upload(nothing, profiles, *macros, active); }));
    }

    const double up = median(uploadUs);
    const double moved = median(replayUs);
    std::printf("upload of %d profiles and %d macros of %d actions, %d rounds (medians)\n", kProfileCount,
                kMacroCount, kDeviceMacroSlotActions, rounds);
    std::printf("  memory of the emulated mouse after the upload: %s\n", memoryOk ? "as encoded" : "DIFFERS");
    std::printf("  feature reports per upload:     %ld (%ld set, %ld get)\n", sets + gets, sets, gets);
    std::printf("  bytes on the wire per upload:   %ld\n", recorder.wireBytes);
    std::printf("  payload bytes per upload:       %ld (%.1f %% of the wire)\n", payload,
                100.0 * static_cast<double>(payload) / static_cast<double>(recorder.wireBytes));
    std::printf("  prescribed pauses (not run):    %d x %d ms = %d ms per upload\n", kPrescribedPauses,
                kPauseMs, kPrescribedPauses * kPauseMs);
    std::printf("  time per upload, without pauses:           %10.1f us\n", up);
    std::printf("  same reports, framed, transport calls:     %10.1f us\n", moved);
    std::printf("  ratio upload / moving the bytes:            %10.2f\n", moved > 0 ? up / moved : 0.0);
    if (handle) {
        const double raw = median(handleUs);
        std::printf("  same reports through one open handle:      %10.1f us (ratio %.2f)\n", raw,
                    raw > 0 ? up / raw : 0.0);
    }
    std::printf("  encoding and framing alone:                %10.1f us\n", median(encodeUs));
    return memoryOk ? 0 : 1;
}
