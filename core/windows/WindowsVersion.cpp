/*
 * Sorts the running Windows into a release code from the values a system-information port reports,
 * and keeps the one process-wide port. The platform ID picks the 9x or the NT classifier, and the
 * NT path asks the port more only for 5.2 and 6.x. The port is made lazily and can be swapped at
 * any time under a lock.
 */
#include "core/windows/WindowsVersion.h"

#include <mutex>
#include <utility>

namespace kv {

namespace {

std::mutex g_portMutex;
std::shared_ptr<const WindowsSystemInfoPort> g_port;

// Blanks and control characters at both ends go; letter case stays.
QString trimBlanks(const QString& s) {
    // Every character at or below U+0020 counts as blank, so " B\t" becomes "B".
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= u' ')
        --end;
    return s.mid(begin, end - begin);
}

bool isWorkstation(const WindowsSystemInfoPort& system) {
    const std::optional<std::uint8_t> type = system.productType();
    // A failed product-type query counts as not a workstation, so such a 6.x system is classed as
    // a server.
    return type.has_value() && *type == VER_NT_WORKSTATION;
}

// Only the minor version picks the family: minor 10 with "A" gives Win98SE (4), and minor 90 gives
// WinMe whatever the service pack.
std::uint8_t classify9x(std::uint32_t minor, const QString& servicePack) {
    if (minor <= 9)
        return (servicePack == u"B" || servicePack == u"C") ? Win95OSR2 : Win95;
    if (minor <= 89)
        return (servicePack == u"A" || servicePack == u"B") ? Win98SE : Win98;
    if (minor == 90)
        return WinMe;
    return WinUnknown;
}

std::uint8_t classifyServer2003Family(const WindowsSystemInfoPort& system) {
    // The R2 metric is checked first, so an R2 system is never reported as WinXP64.
    if (system.serverR2Metric() != 0)
        return WinServer2003R2;
    // A missing architecture counts as x86 and gives WinServer2003 without asking for the product
    // type.
    const std::uint16_t arch = system.nativeProcessorArchitecture().value_or(PROCESSOR_ARCHITECTURE_INTEL);
    if (arch == PROCESSOR_ARCHITECTURE_INTEL)
        return WinServer2003;
    return isWorkstation(system) ? WinXP64 : WinServer2003;
}

std::uint8_t classifyNT(const WindowsSystemInfoPort& system, std::uint32_t major, std::uint32_t minor) {
    switch (major) {
    case 3:
        if (minor == 1)
            return WinNT31;
        if (minor == 5)
            return WinNT35;
        if (minor == 51)
            return WinNT351;
        return WinUnknown;
    case 4:
        return WinNT4;
    case 5:
        if (minor == 0)
            return Win2000;
        if (minor == 1)
            return WinXP;
        if (minor == 2)
            return classifyServer2003Family(system);
        return WinUnknown;
    case 6:
        // 6.1 servers are 19 and 6.2 workstations 18: the codes do not follow the release order.
        if (minor == 0)
            return isWorkstation(system) ? WinVista : WinServer2008;
        if (minor == 1)
            return isWorkstation(system) ? Win7 : WinServer2008R2;
        if (minor == 2)
            return isWorkstation(system) ? Win8 : WinServer2012;
        return WinUnknown;
    default:
        return WinUnknown;
    }
}

} // namespace

std::uint8_t GetWindowsVersionCode(const WindowsSystemInfoPort& system) {
    const WindowsVersionValues v = system.versionValues();
    switch (v.PlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
        return classify9x(v.MinorVersion, trimBlanks(v.CSDVersion));
    case VER_PLATFORM_WIN32_NT:
        return classifyNT(system, v.MajorVersion, v.MinorVersion);
    default:
        return WinUnknown;
    }
}

std::uint8_t GetWindowsVersionCode() {
    return GetWindowsVersionCode(*windowsSystemInfo());
}

std::shared_ptr<const WindowsSystemInfoPort> windowsSystemInfo() {
    std::lock_guard lock(g_portMutex);
    // The null port is made on first use and again after an empty pointer was set, so callers
    // never get null.
    if (!g_port)
        g_port = std::make_shared<NullWindowsSystemInfo>();
    // Each caller gets its own reference, so a port replaced meanwhile stays alive while it is
    // used.
    return g_port;
}

void setWindowsSystemInfo(std::shared_ptr<const WindowsSystemInfoPort> port) {
    std::lock_guard lock(g_portMutex);
    g_port = std::move(port);
}

} // namespace kv
