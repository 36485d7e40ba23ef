#pragma once
// An emulated mouse inside the test process for the configuration window: its transport talks to the
// mouse, its pauses are skipped, and the test reads the mouse's memory and command log.
//
//     DeviceRig rig;            // before the fixture, so that it outlives the window
//     CfgFixture fx;
//     rig.attach(fx.window());

#include "cfg/ApplyUpload.h"
#include "cfg/MainWindow.h"
#include "cfg/MouseLink.h"
#include "core/device/HidTransport.h"
#include "core/settings/DataModule.h"
#include "sim/InProcessBackend.h"

#include <chrono>
#include <vector>

namespace kvcfgtest {

class DeviceRig {
public:
    DeviceRig() : m_mouse(m_backend.addDevice({})) {}

    // The window talks to this mouse, which is on the window's profile (as the window would have
    // found it at its start).
    void attach(kv::TKVCFGMAIN& window) {
        window.dnHIDData1->setBackend(&m_backend);
        m_mouse.withModel([](kv::sim::FirmwareModel& m) { m.switchProfile(kv::DM->currentIndex()); });
        window.MouseLink().SetSleeper([](std::chrono::milliseconds) {});
    }

    std::vector<std::uint8_t> memory(std::size_t address, std::size_t length) {
        std::vector<std::uint8_t> out;
        m_mouse.withModel([&](kv::sim::FirmwareModel& m) { out = m.readMemory(address, length); });
        return out;
    }

    std::vector<kv::sim::LogEntry> log() {
        std::vector<kv::sim::LogEntry> out;
        m_mouse.withModel([&](kv::sim::FirmwareModel& m) { out.assign(m.log().begin(), m.log().end()); });
        return out;
    }

    // The set-feature calls of one command, in order.
    std::vector<kv::sim::LogEntry> commands(std::uint8_t command) {
        std::vector<kv::sim::LogEntry> out;
        for (const kv::sim::LogEntry& e : log())
            if (e.kind == kv::sim::LogEntry::Kind::SetFeature && e.command == command)
                out.push_back(e);
        return out;
    }

    void clearLog() {
        m_mouse.withModel([](kv::sim::FirmwareModel& m) { m.clearLog(); });
    }

private:
    kv::sim::InProcessBackend m_backend;
    kv::sim::DeviceServer& m_mouse;
};

} // namespace kvcfgtest
