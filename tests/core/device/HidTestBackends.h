#pragma once
// Helpers of the HID transport and watcher tests: a backend over the in-process emulated mice whose
// devices can vanish at chosen moments (before an open, inside a feature call), a backend whose
// hotplug source cannot be set up, and feature reports in the emulated mouse's framing.

#include "core/device/HidTransport.h"
#include "platform/hid/HidBackend.h"
#include "sim/FirmwareModel.h"
#include "sim/InProcessBackend.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <vector>

namespace kvtest {

// Forwards to an in-process backend; hooks run before every open and before every feature call.
class HookedBackend final : public kv::hid::HidBackend {
public:
    explicit HookedBackend(kv::sim::InProcessBackend& inner) : m_inner(inner) {}

    std::function<void(const std::string& path)> beforeOpen;
    std::function<void()> beforeFeatureCall;
    bool hotplugWorks = true;

    std::vector<kv::hid::CollectionInfo> enumerate() override { return m_inner.enumerate(); }

    std::unique_ptr<kv::hid::HidDevice> open(const std::string& path, kv::hid::Status* st) override {
        if (beforeOpen)
            beforeOpen(path);
        auto device = m_inner.open(path, st);
        if (!device)
            return nullptr;
        return std::make_unique<HookedDevice>(std::move(device), this);
    }

    std::unique_ptr<kv::hid::HotplugMonitor> createHotplugMonitor(QObject* parent) override {
        if (hotplugWorks)
            return m_inner.createHotplugMonitor(parent);
        return std::make_unique<DeadMonitor>(parent);
    }

private:
    kv::sim::InProcessBackend& m_inner;

    class DeadMonitor final : public kv::hid::HotplugMonitor {
    public:
        using kv::hid::HotplugMonitor::HotplugMonitor;
        bool isActive() const override { return false; }
        QString lastError() const override { return QStringLiteral("no hotplug source in this test"); }
    };

    class HookedDevice final : public kv::hid::HidDevice {
    public:
        HookedDevice(std::unique_ptr<kv::hid::HidDevice> inner, HookedBackend* owner)
            : m_inner(std::move(inner)), m_owner(owner) {}
        const kv::hid::CollectionInfo& info() const override { return m_inner->info(); }
        kv::hid::Status setFeature(const std::uint8_t* data, std::size_t len) override {
            hook();
            return m_inner->setFeature(data, len);
        }
        kv::hid::Status getFeature(std::uint8_t* data, std::size_t len) override {
            hook();
            return m_inner->getFeature(data, len);
        }
        kv::hid::Status writeOutput(const std::uint8_t* data, std::size_t len) override {
            return m_inner->writeOutput(data, len);
        }
        int pollFd() const override { return m_inner->pollFd(); }
        kv::hid::Status readInput(std::uint8_t* buf, std::size_t cap, std::size_t* got) override {
            return m_inner->readInput(buf, cap, got);
        }

    private:
        std::unique_ptr<kv::hid::HidDevice> m_inner;
        HookedBackend* m_owner;
        void hook() {
            if (m_owner->beforeFeatureCall)
                m_owner->beforeFeatureCall();
        }
    };
};

// A request for the mouse's vendor collection, any device the configured list lets through.
inline std::unique_ptr<kv::THIDDataParam> vendorRequest() {
    auto p = std::make_unique<kv::THIDDataParam>();
    p->UsageAndPage = kv::kMouseVendorCollection;
    return p;
}

// Fills `p` with a memory write (command 2) of up to 8 bytes in a 16-byte report (ID 2).
inline void memoryWrite(kv::THIDDataParam& p, std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    p.Data = kv::THidReallyData{};
    p.Data.ReportID = 2;
    const std::uint8_t header[7] = {2,
                                    static_cast<std::uint8_t>(address & 0xFF),
                                    static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(bytes.size()),
                                    0,
                                    0xFA,
                                    0xFA};
    std::copy(std::begin(header), std::end(header), p.Data.DATAReally);
    std::copy(bytes.begin(), bytes.end(), p.Data.DATAReally + 7);
    p.Data.DATASIZE = 16;
}

// Fills `p` with a memory read request (command 3) of `length` bytes in a 16-byte report (ID 2).
inline void memoryReadRequest(kv::THIDDataParam& p, std::uint16_t address, std::uint8_t length) {
    memoryWrite(p, address, {});
    p.Data.DATAReally[0] = 3;
    p.Data.DATAReally[3] = length;
}

inline std::vector<std::uint8_t> deviceMemory(kv::sim::DeviceServer& d, std::size_t address, std::size_t n) {
    std::vector<std::uint8_t> out;
    d.withModel([&](kv::sim::FirmwareModel& m) { out = m.readMemory(address, n); });
    return out;
}

inline std::size_t featureCallsLogged(kv::sim::DeviceServer& d) {
    std::size_t n = 0;
    d.withModel([&](kv::sim::FirmwareModel& m) { n = m.log().size(); });
    return n;
}

} // namespace kvtest
