#pragma once
// TdnSTDCommand: the component of the maker's device filter driver (its driver record: TDriverInfo). It
// installs, updates and removes the filter driver for the devices listed in config.ini, and can monitor
// the driver through its control device: two reader threads take turns issuing one read request at a
// time and hand each block of data to OnDataReceived.
//
// The configuration program keeps one instance without any event bound and never sets it to work:
// only its creation (config.ini sections "DEVICE", "devicelist", "usbdevicelist"), the restart of its
// 1,500 ms start timer on every arrival or removal that its own device watcher reports, the timer's
// tick (which starts nothing, as no initialisation data was set) and its destruction run. On Linux it
// is wired to null ports (FilterDriverPorts.h), so no driver is ever installed and no device is opened.
//
// Names from config.ini that end up in a path, a service or a program's arguments (the driver
// package, driver binary, service and control-device names) must be plain file names: no folder
// separators, drive colons, wildcard, quote or control characters, not "." or "..". An operation
// that would use any other value does nothing (DeviceRW then answers "not ready").
//
// Threads: create, use and destroy the component on one thread (the main thread). Only
// OnDataReceived runs elsewhere, on a reader thread; starting or stopping the monitor from inside it
// is ignored (a reader cannot wait for itself to end).

#include "core/device/DeviceArrivalWatcher.h"
#include "core/windows/FilterDriverPorts.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kv {

class IniFile;

// Section "DEVICE" of config.ini.
struct TDriverInfo {
    QString InfFileName;          // driver package given to the package installer
    QString FileName;             // driver binary
    QString ServiceName;          // kernel service name and filter name
    QString ServiceNamex86;       // read, not used
    QString ServiceNamex64;       // read, not used
    QString DeviceName;           // name of the control device
    std::int32_t WHQL = 0;        // not 0: install and remove through the package installer
    std::int32_t X32WHQL = 0;     // not 0: the package installer on 32-bit Windows too
    std::int32_t UpperFilter = 0; // 1: upper filter, otherwise lower filter
};

// Called on a reader thread with the bytes of one read; Buffer is valid during the call only.
using TDataReceivedEvent = std::function<void(const void* Buffer, std::uint32_t BufferSize)>;

class TdnSTDCommand : public QObject {
    Q_OBJECT
public:
    // The Linux wiring (linuxDriverPorts()) and the program folder's config.ini.
    explicit TdnSTDCommand(QObject* Aowner = nullptr);
    // Explicit ports and configuration (tests). Missing ports are taken as null ports.
    TdnSTDCommand(TdnSTDCommandPorts Ports, const IniFile& Config, QObject* Aowner = nullptr);
    // Stops the readers (and waits for them), closes the control device and frees the watcher and
    // the timer; no event is raised afterwards.
    ~TdnSTDCommand() override;

    TdnSTDCommand(const TdnSTDCommand&) = delete;
    TdnSTDCommand& operator=(const TdnSTDCommand&) = delete;

    // The interval of the start timer.
    static constexpr std::chrono::milliseconds StartTimerInterval{1500};
    // The largest input or output length of a read request.
    static constexpr int MaxReportLength = 10241;
    // The HID device setup class, for the device enumerations.
    static const QString HidSetupClassGuid;

    // Hardware IDs of "devicelist" and "usbdevicelist".
    const QStringList& GetHIDDeviceList() const { return FHidDeviceList; }
    const QStringList& GetUSBDeviceList() const { return FUsbDeviceList; }
    const TDriverInfo& DriverInfo() const { return FDriverInfo; }
    // "\\.\" followed by DeviceName.
    const QString& DevicePath() const { return FDevicePath; }

    // Size 0: nothing. Otherwise keeps a copy of the block and the two codes and lengths (each
    // length clamped to 0..MaxReportLength).
    void SetDeviceInitData(const void* DeviceInitData, std::uint32_t DeviceInitDataSize,
                           std::uint32_t DeviceInitIoControlCode, std::uint32_t ReadIoControlCode,
                           int AInputReportLength, int AOutputReportLength);
    // Sends the stored initialisation block; the status of DeviceRW.
    std::uint32_t SetMonitorData();
    // SetDeviceInitData, then (size not 0) sends the new block; the status of DeviceRW, 0 when the
    // size was 0.
    std::uint32_t SetMonitorData(const void* DeviceInitData, std::uint32_t DeviceInitDataSize,
                                 std::uint32_t DeviceInitIoControlCode, std::uint32_t ReadIoControlCode,
                                 int AInputReportLength, int AOutputReportLength);
    void StartMonitorDevice();
    void StopMonitorDevice();

    // One synchronous I/O control request on the control device, Buffer as input and output of
    // Count bytes. 21 when the device cannot be opened, 87 for a negative count, else 0 or the error.
    std::uint32_t DeviceRW(void* Buffer, int Count, std::uint32_t IoControlCode);

    // A present device of the HID setup class has a hardware ID in "devicelist".
    bool IsHIDDeviceExist();
    // A present device of the HID setup class has the hardware ID VidPid (case ignored).
    bool ISHIDDeviceExist(const QString& VidPid);
    // One of the IDs is in "devicelist" / "usbdevicelist" (case ignored).
    bool HardwareIdsInConfigHidList(const QStringList& strHardwareIDs) const;
    bool HardwareIdsInConfigUsbList(const QStringList& strHardwareIDs) const;

    // Installs (or repairs) or removes the filter driver on every present HID-class device whose
    // hardware IDs meet "usbdevicelist". Failures are not reported.
    void HidInstallDriver(bool Install);

    // Events (set them on the component's thread).
    TNotifyEvent OnDeviceArrialEvent;
    TNotifyEvent OnDeviceRemovalEvent;
    void SetOnDataReceived(TDataReceivedEvent Handler);

    // State (tests and diagnostics).
    bool Active() const { return FActive.load(); }
    bool StartTimerEnabled() const;
    bool ReaderRunning(int Index) const;
    bool ReadHandleOpen() const { return FHidOverlappedRead.load() != InvalidControlDeviceHandle; }

    // A name from config.ini that may become a file, service or device name.
    static bool IsPlainName(const QString& Name);

private:
    struct Reader {
        std::thread Thread;
        std::atomic<bool> Running{false};
        std::atomic<bool> StopRequested{false};
    };

    void ReadConfig(const IniFile& Config);
    void DeviceArrival();
    void DeviceRemoval();
    void StartTimerTick();
    void RestartStartTimer();

    void SetMonitorActive(bool Start);
    void StartReader(int Index);
    void StopReader(int Index);
    void ReaderProcedure(int Index);
    std::uint32_t ReadOnce(TdnSyncEvent& Completion, std::vector<std::uint8_t>& Output,
                           std::uint32_t& BytesRead);
    void CloseReadHandle();
    bool OnReaderThread() const;

    bool IsWindows64() const;
    bool UseManualInstall() const;
    DeviceRegistryProperty FilterProperty() const;
    void ManualInstall(const QString& Device);
    void PackageInstaller(bool Install);
    void ManualRemoval(const QString& Device);
    bool InstallKernelService(const QString& BinaryPath);
    bool RemoveKernelService();
    void RestartDevice(const QString& Device);

    TdnSTDCommandPorts FPorts;
    TDriverInfo FDriverInfo;
    QStringList FHidDeviceList;
    QStringList FUsbDeviceList;
    QString FDevicePath;

    std::atomic<ControlDeviceHandle> FHidOverlappedRead{InvalidControlDeviceHandle};
    ControlDeviceHandle FHidOverlappedWrite = InvalidControlDeviceHandle;
    std::atomic<bool> FActive{false};

    // The monitoring parameters; readers take them under FParamMutex for each read.
    mutable std::mutex FParamMutex;
    std::vector<std::uint8_t> FDeviceInitData;
    std::uint32_t FDeviceDataInitIOCode = 0;
    std::uint32_t FReadIOCode = 0;
    int FInputReportLength = 0;
    int FOutputReportLength = 0;
    TDataReceivedEvent FOnDataReceived;

    TdnSyncEvent FGlobalEvent;
    TdnSyncEvent FGlobalDataEvent1;
    TdnSyncEvent FGlobalDataEvent2;
    std::array<Reader, 2> FReaders;

    std::unique_ptr<DriverTimer> FTimerToStartMonitor;
    std::unique_ptr<DriverDeviceWatcher> FHIDEvent;
};

} // namespace kv
