// The command protocol over the HID transport (declared in DeviceProtocol.h): HIDDataFeatureTransport,
// which makes the request records of the transport's feature calls, and the routines with the
// transport as first argument.

#include "core/device/DeviceProtocol.h"
#include "core/device/HidTransport.h"

#include <cstring>
#include <utility>
#include <vector>

namespace kv {

// Keeps only a reference to the HID data object; the request record is not allocated until the
// first call needs it.
HIDDataFeatureTransport::HIDDataFeatureTransport(TdnHIDData& HID) : m_hid(HID) {}

HIDDataFeatureTransport::~HIDDataFeatureTransport() = default;

// Allocates the record once, then re-aims it on every call: vendor usage and page, an empty device
// ID so the configured list alone decides which mice are reached, and handle 0. Data is left as it
// was, so request() and HoldQuery can share the same record.
THIDDataParam& HIDDataFeatureTransport::target() {
    if (!m_request)
        m_request = std::make_unique<THIDDataParam>();
    THIDDataParam& r = *m_request;
    r.UsageAndPage = DeviceUsageAndPage;
    r.DeviceID.clear();
    r.DeviceHandle = 0;
    return r;
}

// Loads a report into the record: Report[0] becomes ReportID, bytes 1..Size-1 go to DATAReally,
// and DATASIZE counts the ID byte too. For a 16-byte report 2, 15 bytes are copied and DATASIZE is
// 16. Size must be at least 1, since Size - 1 would wrap at 0.
THIDDataParam& HIDDataFeatureTransport::request(const std::uint8_t* Report, std::size_t Size) {
    THIDDataParam& r = target();
    r.Data.ReportID = Report[0];
    std::memcpy(r.Data.DATAReally, Report + 1, Size - 1);
    r.Data.DATASIZE = static_cast<std::uint32_t>(Size);
    return r;
}

TDeviceStatus HIDDataFeatureTransport::SetFeatureReport(const std::uint8_t* Report, std::size_t Size) {
    // Null, empty and over-4,096-byte reports are refused with InvalidParameter before the record
    // is touched.
    if (Report == nullptr || Size == 0 || Size > kFeatureReportMaxSize)
        return hid::status::InvalidParameter;
    return m_hid.HidFindAndSetFeatureReport(request(Report, Size));
}

TDeviceStatus HIDDataFeatureTransport::GetFeatureReport(std::uint8_t* Report, std::size_t Size) {
    if (Report == nullptr || Size == 0 || Size > kFeatureReportMaxSize)
        return hid::status::InvalidParameter;
    // The caller's report is loaded first, ID included, so the get asks for the report whose ID
    // stands in Report[0].
    THIDDataParam& r = request(Report, Size);
    const TDeviceStatus status = m_hid.HidFindAndGetFeatureReport(r);
    // On failure nothing is copied back, so Report stays unchanged as FeatureReportTransport
    // promises.
    if (status != hid::status::Success)
        return status;
    Report[0] = r.Data.ReportID;
    std::memcpy(Report + 1, r.Data.DATAReally, Size - 1);
    return status;
}

namespace {

// The hold is the ownership of the locks: they live exactly as long as this object, so destroying
// it ends the hold.
class DeviceLocksHold final : public FeatureReportTransport::TQueryHold {
public:
    explicit DeviceLocksHold(std::vector<std::unique_ptr<hid::DeviceLock>> locks)
        : m_locks(std::move(locks)) {}

private:
    std::vector<std::unique_ptr<hid::DeviceLock>> m_locks;
};

} // namespace

std::unique_ptr<FeatureReportTransport::TQueryHold> HIDDataFeatureTransport::HoldQuery() {
    // The locks are taken for the same target the feature calls use, so the hold covers the mice
    // that a query's set and get reach.
    return std::make_unique<DeviceLocksHold>(m_hid.LockFeatureDevices(target()));
}

// Each routine makes its own request record, as the protocol keeps no state between calls.

TDeviceStatus SendFeatureCommand(TdnHIDData& HID, const TDeviceRequest& Request) {
    // A fresh transport per call: its record is made on first use and freed on return, so nothing
    // carries over between routines.
    HIDDataFeatureTransport t(HID);
    return SendFeatureCommand(t, Request);
}

TDeviceStatus QueryFeatureCommand(TdnHIDData& HID, TDeviceRequest& Request) {
    HIDDataFeatureTransport t(HID);
    return QueryFeatureCommand(t, Request);
}

TDeviceStatus WriteDeviceBlock(TdnHIDData& HID, const void* Data, std::size_t Length, std::uint16_t Address) {
    HIDDataFeatureTransport t(HID);
    return WriteDeviceBlock(t, Data, Length, Address);
}

TDeviceStatus ReadDeviceBlock(TdnHIDData& HID, void* Data, std::size_t Length, std::uint16_t Address) {
    HIDDataFeatureTransport t(HID);
    return ReadDeviceBlock(t, Data, Length, Address);
}

TDeviceStatus WriteDeviceByte(TdnHIDData& HID, std::uint8_t Value, std::uint16_t Address) {
    HIDDataFeatureTransport t(HID);
    return WriteDeviceByte(t, Value, Address);
}

TDeviceStatus WriteDeviceReportRate(TdnHIDData& HID, std::uint8_t Code, std::uint16_t Address) {
    HIDDataFeatureTransport t(HID);
    return WriteDeviceReportRate(t, Code, Address);
}

TDeviceStatus ReadDeviceByte(TdnHIDData& HID, std::uint8_t& Value, std::uint16_t Address) {
    HIDDataFeatureTransport t(HID);
    return ReadDeviceByte(t, Value, Address);
}

TDeviceStatus WriteDeviceButtonTable(TdnHIDData& HID, const TDeviceButtonTable& Table,
                                     std::uint16_t Address) {
    HIDDataFeatureTransport t(HID);
    return WriteDeviceButtonTable(t, Table, Address);
}

TDeviceStatus WriteDeviceCPITable(TdnHIDData& HID, const TDeviceCPITable& Table, std::uint16_t Address) {
    HIDDataFeatureTransport t(HID);
    return WriteDeviceCPITable(t, Table, Address);
}

TDeviceStatus ReadDeviceCPITable(TdnHIDData& HID, TDeviceCPITable& Table, std::uint16_t Address) {
    HIDDataFeatureTransport t(HID);
    return ReadDeviceCPITable(t, Table, Address);
}

TDeviceStatus WriteDeviceLEDConfig(TdnHIDData& HID, const TDeviceLEDBlock& LED, std::uint16_t Address) {
    HIDDataFeatureTransport t(HID);
    return WriteDeviceLEDConfig(t, LED, Address);
}

TDeviceStatus WriteDeviceMacros(TdnHIDData& HID, const TDeviceMacroArea& Area, std::uint16_t BaseAddress) {
    // One transport serves every slot write, so the record is made once for the whole macro area.
    HIDDataFeatureTransport t(HID);
    return WriteDeviceMacros(t, Area, BaseAddress);
}

TDeviceStatus ReadProfileCPIIndex(TdnHIDData& HID, int Profile, int& Index) {
    HIDDataFeatureTransport t(HID);
    return ReadProfileCPIIndex(t, Profile, Index);
}

TDeviceStatus ReadDeviceActiveProfile(TdnHIDData& HID, int& Profile) {
    HIDDataFeatureTransport t(HID);
    return ReadDeviceActiveProfile(t, Profile);
}

TDeviceStatus ReadDeviceCurrentCPIIndex(TdnHIDData& HID, int& Index) {
    // The active-profile read and the DPI read both go through this one transport and its one
    // record.
    HIDDataFeatureTransport t(HID);
    return ReadDeviceCurrentCPIIndex(t, Index);
}

TDeviceStatus SendDeviceCommand1(TdnHIDData& HID, const TDeviceCommand1Params& Params) {
    HIDDataFeatureTransport t(HID);
    return SendDeviceCommand1(t, Params);
}

TDeviceStatus SendLEDCommand(TdnHIDData& HID, const TDeviceLEDCommandParams& Params) {
    HIDDataFeatureTransport t(HID);
    return SendLEDCommand(t, Params);
}

TDeviceStatus SendSensorLiftCommand(TdnHIDData& HID, std::uint8_t Value) {
    HIDDataFeatureTransport t(HID);
    return SendSensorLiftCommand(t, Value);
}

TDeviceStatus SendDeviceCommand6(TdnHIDData& HID, std::uint8_t Value) {
    // As with the other control commands, this call comes down to one set through a temporary
    // transport.
    HIDDataFeatureTransport t(HID);
    return SendDeviceCommand6(t, Value);
}

} // namespace kv
