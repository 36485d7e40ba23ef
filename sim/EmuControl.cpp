/*
 * Turns one control line into calls on a DeviceServer and its firmware model, returning the text
 * to print, an ok flag and a quit flag. Each command's word count and number ranges are checked
 * before anything is called, so a refused line changes nothing. The answer always ends with one
 * line, "ok" or "error: ...". Model state is read and changed through withModel, so it happens
 * under the server's lock.
 */
#include "sim/EmuControl.h"

#include "platform/hid/virtual/VirtualHidProtocol.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

namespace kv::sim {

namespace {

// Splits on any run of whitespace; a blank line gives no words.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// The 0x prefix is taken off only when digits follow: "0x0F" gives 15, "F" gives 15, while "0x"
// alone and "100" are refused.
bool parseHexByte(std::string text, std::uint8_t* out) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = text.substr(2);
    if (text.empty() || text.size() > 2)
        return false;
    unsigned v = 0;
    for (const char c : text) {
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v |= static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
    }
    *out = static_cast<std::uint8_t>(v);
    return true;
}

// " 0F": a space, then the byte in two capital hex digits.
void appendHexByte(std::string* out, std::uint8_t byte) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", byte);
    *out += hex;
}

// "sent to 1 handle", otherwise the plural, such as "sent to 0 handles".
std::string handles(std::size_t n) {
    return "sent to " + std::to_string(n) + (n == 1 ? " handle\n" : " handles\n");
}

} // namespace

// Decimal, or hex after 0x; signs and spaces are refused. At most 10 digits, so even 10 hex digits
// (40 bits) cannot overflow the 64-bit accumulator before the check against max. Example: "0x1F"
// gives 31 and is accepted when max is at least 31.
bool parseNumber(const std::string& text, unsigned long max, unsigned long* out) {
    std::string digits = text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    }
    if (digits.empty() || digits.size() > 10)
        return false;
    unsigned long long v = 0;
    for (const char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    if (v > max)
        return false;
    *out = static_cast<unsigned long>(v);
    return true;
}

const char* EmuControl::helpText() {
    return "Control commands (one per line; numbers in decimal or 0x-hex; the answer ends with a line\n"
           "\"ok\" or \"error: ...\"):\n"
           "  press N          the button with key index N (0..23) is pressed and released:\n"
           "                   report 7 with bit N of its 24-bit mask set, then report 7 with mask 0\n"
           "  profile P        the mouse switches to profile P (0..4): report 8 01 P; P is stored at 0x43\n"
           "  dpi S            the mouse changes its DPI stage to S (0..4): report 8 02 S; S is stored as\n"
           "                   byte 1 of the active profile's DPI table\n"
           "  raw XX XX ...    sends one input report as given (hex bytes, report ID first, 1..4096 bytes)\n"
           "  unplug [after K] the device goes away: its socket is removed, open handles fail with\n"
           "                   \"device not connected\" (1167); with \"after K\", once K more feature\n"
           "                   calls have been answered\n"
           "  plug             the device comes back (memory is kept)\n"
           "  dump [A [L]]     hex dump of L bytes of device memory from address A (default: all 8192)\n"
           "  fail N [S] [after K]\n"
           "                   the next N feature calls fail with status S (default 31); with\n"
           "                   \"after K\", those after the next K calls\n"
           "  log [clear]      prints (or clears) the command log of feature and output calls\n"
           "  status           plugged or not, connections, open handles, pending failures and unplug,\n"
           "                   and the LED preview shown (\"led preview none\", or p0..p4 of the last\n"
           "                   command 4 in hex, until command 1 or a profile switch on the mouse)\n"
           "  help             this text\n"
           "  quit             ends the emulator\n";
}

EmuControl::Result EmuControl::execute(const std::string& line) {
    Result r;
    auto error = [&](const std::string& why) {
        r.output += "error: " + why + "\n";
        r.ok = false;
        return r;
    };
    auto done = [&] {
        r.output += "ok\n";
        return r;
    };
    // Checked before splitting, so an oversize line is refused without being parsed.
    if (line.size() > kMaxLineBytes)
        return error("line too long");
    const std::vector<std::string> w = split(line);
    // A blank line or a first word starting with '#' is a comment and just answers ok.
    if (w.empty() || w[0][0] == '#')
        return done();
    const std::string& cmd = w[0];
    unsigned long a = 0;
    unsigned long b = 0;

    if (cmd == "help") {
        r.output += helpText();
        return done();
    }
    if (cmd == "quit" || cmd == "exit") {
        r.quit = true;
        return done();
    }
    if (cmd == "press" || cmd == "profile" || cmd == "dpi") {
        const unsigned long max = cmd == "press" ? 23 : 4;
        if (w.size() != 2 || !parseNumber(w[1], max, &a))
            return error("usage: " + cmd +
                         (cmd == "press"     ? " N (0..23)"
                          : cmd == "profile" ? " P (0..4)"
                                             : " S (0..4)"));
        std::size_t reached = 0;
        const int v = static_cast<int>(a);
        // The calls' results are not checked; when one fails, reached keeps 0 and the output says
        // "sent to 0 handles".
        if (cmd == "press")
            m_server.pressButton(v, &reached);
        else if (cmd == "profile")
            m_server.switchProfile(v, &reached);
        else
            m_server.changeDpiStage(v, &reached);
        r.output += handles(reached);
        return done();
    }
    if (cmd == "raw") {
        // The word count bounds the report length before any byte is parsed; one bad byte refuses
        // the whole line.
        if (w.size() < 2 || w.size() - 1 > hid::vhid::kMaxPayload)
            return error("usage: raw XX XX ... (1..4096 hex bytes, report ID first)");
        Bytes report;
        for (std::size_t i = 1; i < w.size(); ++i) {
            std::uint8_t byte = 0;
            if (!parseHexByte(w[i], &byte))
                return error("not a hex byte: " + w[i]);
            report.push_back(byte);
        }
        r.output += handles(m_server.sendInput(report));
        return done();
    }
    if (cmd == "unplug") {
        const bool later = w.size() == 3 && w[1] == "after";
        // "unplug" alone or "unplug after K" with K from 1 to 1000000; any other word count or a K
        // of 0 is refused.
        if ((w.size() != 1 && !later) || (later && (!parseNumber(w[2], 1000000, &a) || a == 0)))
            return error("usage: unplug [after K (1..1000000)]");
        if (!(later ? m_server.unplugAfter(static_cast<int>(a)) : m_server.unplug()))
            return error("already unplugged");
        return done();
    }
    if (cmd == "plug") {
        if (w.size() != 1)
            return error("usage: plug");
        // Checked here because plug() also returns false when already plugged, with no reason
        // written to why.
        if (m_server.isPlugged())
            return error("already plugged in");
        std::string why;
        if (!m_server.plug(&why))
            return error(why.empty() ? "cannot plug in" : why);
        return done();
    }
    if (cmd == "dump") {
        a = 0;
        b = kMemorySize;
        // ADDR defaults to 0 and LEN to kMemorySize. The output has 16 bytes per line, each line
        // prefixed by its address in four hex digits, such as "0010: 00 01 ...".
        if (w.size() > 3 || (w.size() >= 2 && !parseNumber(w[1], kMemorySize - 1, &a)) ||
            (w.size() == 3 && (!parseNumber(w[2], kMemorySize, &b) || b == 0)))
            return error("usage: dump [ADDR (0..8191) [LEN (1..8192)]]");
        Bytes bytes;
        m_server.withModel([&](FirmwareModel& m) { bytes = m.readMemory(a, b); });
        char buf[16];
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i % 16 == 0) {
                if (i != 0)
                    r.output += "\n";
                std::snprintf(buf, sizeof buf, "%04zX:", a + i);
                r.output += buf;
            }
            appendHexByte(&r.output, bytes[i]);
        }
        if (!bytes.empty())
            r.output += "\n";
        return done();
    }
    if (cmd == "fail") {
        b = hid::status::GenFailure;
        unsigned long after = 0;
        // fail N [S] [after K]: the words after N, with the optional "after K" taken off the end.
        std::size_t n = w.size();
        // "after K" is recognised only as the last two words: "fail 2 after 3" leaves N alone with
        // K at w[3], and "fail 2 5 after 3" leaves N and S with K at w[4].
        const bool hasAfter = n >= 4 && w[n - 2] == "after";
        if (hasAfter)
            n -= 2;
        // N ranges up to 1000000 and S over any non-zero 32-bit value; without "after", after
        // stays 0.
        if (n < 2 || n > 3 || !parseNumber(w[1], 1000000, &a) ||
            (n == 3 && (!parseNumber(w[2], 0xFFFFFFFFul, &b) || b == 0)) ||
            (hasAfter && !parseNumber(w[n + 1], 1000000, &after)))
            return error("usage: fail N [STATUS (non-zero)] [after K]");
        m_server.withModel([&](FirmwareModel& m) {
            m.failNextFeatureCalls(static_cast<int>(a), static_cast<Status>(b), static_cast<int>(after));
        });
        return done();
    }
    if (cmd == "log") {
        if (w.size() == 2 && w[1] == "clear") {
            m_server.withModel([](FirmwareModel& m) { m.clearLog(); });
            return done();
        }
        if (w.size() != 1)
            return error("usage: log [clear]");
        // The log is formatted inside withModel, so it is read under the lock.
        m_server.withModel([&](FirmwareModel& m) {
            for (const LogEntry& e : m.log())
                r.output += e.toString() + "\n";
        });
        return done();
    }
    if (cmd == "status") {
        int pending = 0;
        std::optional<FirmwareModel::LedPreview> preview;
        // Model values are read in one locked call, while each server value below takes its own
        // lock, so the lines need not describe a single instant.
        m_server.withModel([&](FirmwareModel& m) {
            pending = m.pendingFailures();
            preview = m.ledPreview();
        });
        r.output += std::string("plugged ") + (m_server.isPlugged() ? "yes" : "no") + "\n";
        r.output += "socket " + m_server.socketPath() + "\n";
        r.output += "connections " + std::to_string(m_server.connectionCount()) + "\n";
        r.output += "open handles " + std::to_string(m_server.openHandleCount()) + "\n";
        r.output += "pending failures " + std::to_string(pending) + "\n";
        // The unplug line appears only while an unplug is pending.
        if (const int calls = m_server.pendingUnplug(); calls > 0)
            r.output += "unplug after " + std::to_string(calls) + " more calls\n";
        r.output += "led preview";
        if (preview) {
            for (const std::uint8_t byte : *preview)
                appendHexByte(&r.output, byte);
        } else {
            r.output += " none";
        }
        r.output += "\n";
        return done();
    }
    // Any other first word is refused, with its text quoted back.
    return error("unknown command \"" + cmd + "\" (try help)");
}

} // namespace kv::sim
