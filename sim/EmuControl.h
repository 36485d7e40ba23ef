#pragma once
// The control commands of the emulated mouse, one command per line (standard input or the control
// socket). The answer is zero or more lines of output followed by a last line "ok" or "error: <why>".

#include "sim/DeviceServer.h"

#include <string>

namespace kv::sim {

class EmuControl {
public:
    explicit EmuControl(DeviceServer& server) : m_server(server) {}

    struct Result {
        std::string output; // every line ends with '\n'; the last one is "ok" or "error: ..."
        bool ok = true;
        bool quit = false;
    };
    Result execute(const std::string& line);

    static const char* helpText();
    // Longest command line taken (a raw report of 4,096 bytes written as "XX " each fits).
    static constexpr std::size_t kMaxLineBytes = 16384;

private:
    DeviceServer& m_server;
};

// "0x1f", "1F" (hex when the text says so), "31" -> number; false for anything else or above `max`.
bool parseNumber(const std::string& text, unsigned long max, unsigned long* out);

} // namespace kv::sim
