// Records on a virtual HID socket come from another process: whatever the bytes, decoding stays
// inside them and either refuses them or gives a frame that encodes back to the same bytes. Decoded
// device information and feature reports are pushed on through the collection builder and the
// emulated firmware.
#include "platform/hid/virtual/VirtualHidDevice.h"
#include "platform/hid/virtual/VirtualHidProtocol.h"
#include "sim/FirmwareModel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::hid;
    using namespace kv::hid::vhid;
    Frame f;
    if (decodeFrame(data, size, &f) != status::Success)
        return 0;
    std::vector<std::uint8_t> again;
    if (!encodeFrame(f, &again) || again.size() != size || !std::equal(again.begin(), again.end(), data))
        std::abort();
    if (f.type == FrameType::InfoReply && f.status == status::Success) {
        DeviceInfo info;
        if (decodeInfo(f.payload, &info) == status::Success) {
            if (encodeInfo(info) != f.payload)
                std::abort();
            std::vector<CollectionInfo> collections;
            if (collectionsOf(info, "/fuzz.sock", &collections) == status::Success) {
                for (const CollectionInfo& c : collections) {
                    std::string base;
                    int index = 0;
                    if (!splitCollectionPath(c.path, &base, &index) || base != "/fuzz.sock" ||
                        index != c.collectionIndex || c.hardwareIds.empty())
                        std::abort();
                }
            } else if (!collections.empty()) {
                std::abort();
            }
        }
    }
    if (f.type == FrameType::SetFeature) {
        kv::sim::FirmwareModel model;
        model.setFeature(f.payload.data(), f.payload.size());
        const std::uint8_t id = f.payload[0];
        kv::sim::Bytes out;
        const std::size_t len = kv::sim::featureReportSize(id);
        if (model.getFeature(id, len, &out) == status::Success && out.size() != len)
            std::abort();
    }
    return 0;
}
