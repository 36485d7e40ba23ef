#pragma once
// A feature-report transport for protocol tests: it records every report sent and every report
// asked for, answers gets from a reply function, and fails the calls it is told to fail.

#include "core/device/DeviceProtocol.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

namespace kvtest {

using Bytes = std::vector<std::uint8_t>;

struct FeatureCall {
    bool get = false;
    Bytes report; // set: the report sent; get: the buffer as handed in (report ID, header, zeros)
};

class FakeFeatureTransport final : public kv::FeatureReportTransport {
public:
    std::vector<FeatureCall> calls;
    // Status of the next calls, in order (set and get alike); empty: success.
    std::deque<kv::TDeviceStatus> statuses;
    // The reply of a get, from the buffer handed in; by default the report with 0xC0 + i at byte i
    // from byte 8 on (so the data show where they were taken from).
    std::function<Bytes(const Bytes&)> reply;

    kv::TDeviceStatus SetFeatureReport(const std::uint8_t* Report, std::size_t Size) override {
        calls.push_back({false, Bytes(Report, Report + Size)});
        return next();
    }

    kv::TDeviceStatus GetFeatureReport(std::uint8_t* Report, std::size_t Size) override {
        const Bytes in(Report, Report + Size);
        calls.push_back({true, in});
        const kv::TDeviceStatus st = next();
        if (st != 0)
            return st;
        Bytes out = reply ? reply(in) : defaultReply(in);
        out.resize(Size);
        std::memcpy(Report, out.data(), Size);
        return 0;
    }

    std::vector<Bytes> sets() const {
        std::vector<Bytes> out;
        for (const FeatureCall& c : calls)
            if (!c.get)
                out.push_back(c.report);
        return out;
    }

    static Bytes defaultReply(const Bytes& in) {
        Bytes out = in;
        for (std::size_t i = 8; i < out.size(); ++i)
            out[i] = static_cast<std::uint8_t>(0xC0 + i);
        return out;
    }

private:
    kv::TDeviceStatus next() {
        if (statuses.empty())
            return 0;
        const kv::TDeviceStatus st = statuses.front();
        statuses.pop_front();
        return st;
    }
};

// n bytes: `head` followed by zeros.
inline Bytes padded(Bytes head, std::size_t n) {
    head.resize(n, 0);
    return head;
}

} // namespace kvtest
