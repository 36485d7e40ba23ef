#pragma once
// The Windows-version classifier (WindowsVersionValues, WindowsSystemInfoPort and its null
// NullWindowsSystemInfo, and the classifying routines): sorts the running Windows into one of 21 codes.
// The driver component uses it to pick the driver folder of 64-bit Windows XP (code 13).
//
// Everything it asks of the system goes through WindowsSystemInfoPort. The Linux programs use the
// null port, which reports no Windows platform at all: the classifier then answers 0 (not
// recognised). Tests put a simulated Windows system in its place.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace kv {

// Platform IDs of the version record.
constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1; // Windows 95, 98, Me
constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

// Product type of the extended version record.
constexpr std::uint8_t VER_NT_WORKSTATION = 1;
constexpr std::uint8_t VER_NT_DOMAIN_CONTROLLER = 2;
constexpr std::uint8_t VER_NT_SERVER = 3;

// Native processor architectures.
constexpr std::uint16_t PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr std::uint16_t PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr std::uint16_t PROCESSOR_ARCHITECTURE_AMD64 = 9;

// The version values the program takes from the system when it starts.
struct WindowsVersionValues {
    std::uint32_t PlatformId = 0;
    std::uint32_t MajorVersion = 0;
    std::uint32_t MinorVersion = 0;
    QString CSDVersion; // service-pack string as reported (not trimmed)
};

// What the classifier and the driver component ask of Windows.
class WindowsSystemInfoPort {
public:
    virtual ~WindowsSystemInfoPort() = default;

    // Platform ID, version and service-pack string of the running system.
    virtual WindowsVersionValues versionValues() const = 0;
    // The SM_SERVERR2 system metric (non-zero on Windows Server 2003 R2).
    virtual int serverR2Metric() const = 0;
    // The native processor architecture; nullopt when the system offers no way to ask (the
    // architecture then counts as x86).
    virtual std::optional<std::uint16_t> nativeProcessorArchitecture() const = 0;
    // The product type of the extended version record; nullopt when that query fails.
    virtual std::optional<std::uint8_t> productType() const = 0;
    // True when this 32-bit program runs under the 64-bit system's 32-bit layer.
    virtual bool isWow64Process() const = 0;
};

// The port of the Linux programs: no Windows platform, no metrics, no architecture, no product type.
class NullWindowsSystemInfo final : public WindowsSystemInfoPort {
public:
    WindowsVersionValues versionValues() const override { return {}; }
    int serverR2Metric() const override { return 0; }
    std::optional<std::uint16_t> nativeProcessorArchitecture() const override { return std::nullopt; }
    std::optional<std::uint8_t> productType() const override { return std::nullopt; }
    bool isWow64Process() const override { return false; }
};

// Release codes.
enum TWindowsVersionCode : std::uint8_t {
    WinUnknown = 0,
    Win95 = 1,
    Win95OSR2 = 2,
    Win98 = 3,
    Win98SE = 4,
    WinMe = 5,
    WinNT31 = 6,
    WinNT35 = 7,
    WinNT351 = 8,
    WinNT4 = 9,
    Win2000 = 10,
    WinXP = 11,
    WinServer2003 = 12,
    WinXP64 = 13,
    WinServer2003R2 = 14,
    WinVista = 15,
    WinServer2008 = 16,
    Win7 = 17,
    Win8 = 18,
    WinServer2008R2 = 19,
    WinServer2012 = 20,
};

// Classifies the system that `system` describes. Only Windows 5.2 asks for the R2 metric and the
// native architecture; only 5.2, 6.0, 6.1 and 6.2 ask for the product type.
std::uint8_t GetWindowsVersionCode(const WindowsSystemInfoPort& system);
// Classifies the running system through the process-wide port.
std::uint8_t GetWindowsVersionCode();

// The process-wide port (the null port unless one was put in place).
std::shared_ptr<const WindowsSystemInfoPort> windowsSystemInfo();
// Puts a port in place for the whole process; an empty pointer restores the null port.
void setWindowsSystemInfo(std::shared_ptr<const WindowsSystemInfoPort> port);

} // namespace kv
