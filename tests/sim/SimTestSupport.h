#pragma once
// What the tests of the emulated mouse share: feature reports and control commands as the host builds
// them, and waiting for the next input report on an open handle.

#include "platform/hid/HidBackend.h"
#include "sim/FirmwareModel.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace kvtest {

// A feature report of report ID `id`: the ID, header bytes 1..7 (command, address and length low byte
// first, 0xFA 0xFA), the payload, zero padding to the report's size.
inline kv::sim::Bytes featureReport(std::uint8_t id, std::uint8_t cmd, std::uint16_t address,
                                    std::uint16_t length, const kv::sim::Bytes& payload = {}) {
    kv::sim::Bytes r(kv::sim::featureReportSize(id), 0);
    r[0] = id;
    r[1] = cmd;
    r[2] = static_cast<std::uint8_t>(address & 0xFF);
    r[3] = static_cast<std::uint8_t>(address >> 8);
    r[4] = static_cast<std::uint8_t>(length & 0xFF);
    r[5] = static_cast<std::uint8_t>(length >> 8);
    r[6] = 0xFA;
    r[7] = 0xFA;
    std::copy(payload.begin(), payload.end(), r.begin() + 8);
    return r;
}

// A control command as the host sends it: report 2 with the command in byte 1 and its parameters p0..p4
// in bytes 2..6.
inline kv::sim::Bytes controlCommand(std::uint8_t cmd, const std::array<std::uint8_t, 5>& params = {}) {
    kv::sim::Bytes r(kv::sim::featureReportSize(2), 0);
    r[0] = 2;
    r[1] = cmd;
    std::copy(params.begin(), params.end(), r.begin() + 2);
    return r;
}

// Waits for one input report on a handle, as a reader does (poll on its fd, then a non-blocking read);
// empty when none comes in time.
inline kv::sim::Bytes nextInput(kv::hid::HidDevice& dev, int timeoutMs = 3000) {
    pollfd p{dev.pollFd(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return {};
    std::uint8_t buf[64];
    std::size_t got = 0;
    if (dev.readInput(buf, dev.info().inputReportByteLength, &got) != kv::hid::status::Success)
        return {};
    return kv::sim::Bytes(buf, buf + got);
}

} // namespace kvtest
