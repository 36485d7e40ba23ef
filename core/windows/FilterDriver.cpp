/*
 * Drives a filter driver's control device, and its setup on the machine, through ports that can be
 * replaced. The constructor fills missing ports with null ones, reads device lists and driver
 * names from the config, and ties device arrival and removal to a one-shot start timer. When the
 * timer fires, SetMonitorActive opens the device, sends the stored init block and starts two
 * reader threads, which take turns issuing reads and pass each block to the data handler.
 * FParamMutex guards the init block, codes, report lengths and handler shared with the readers,
 * while FGlobalEvent wakes and stops both readers. HidInstallDriver installs or removes the filter
 * on configured devices, by hand or through the package installer.
 */
#include "core/windows/FilterDriver.h"

#include "core/settings/ConfigFile.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <utility>

namespace kv {

namespace {

// The component whose reader runs on this thread (none on other threads).
thread_local const TdnSTDCommand* t_readerOwner = nullptr;

const QString kDeviceSection = QStringLiteral("DEVICE");
const QString kDefaultDriverName = QStringLiteral("mfltdrv00001");
constexpr int kMaxListEntries = 101;

// Keys id1 to id101 are read in order, and the first empty one ends the list. With id1, id2 and
// id4 set, only the first two are read.
QStringList readIdList(const IniFile& ini, const QString& section) {
    QStringList list;
    for (int i = 1; i <= kMaxListEntries; ++i) {
        const QString value = ini.value(section, QStringLiteral("id%1").arg(i));
        if (value.isEmpty())
            break;
        list.append(value);
    }
    return list;
}

// True when any of the device's ids appears in the configured list, ignoring case. An empty list
// on either side gives false.
bool listsMeet(const QStringList& ids, const QStringList& configured) {
    for (const QString& id : ids) {
        if (configured.contains(id, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// An empty folder stays empty, so callers can still detect it after the call.
QString withTrailingSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(u'\\'))
        return folder;
    return folder + u'\\';
}

// The given port is kept; the null fallback is used only when the given one is empty.
template <class Port>
std::shared_ptr<Port> orNull(std::shared_ptr<Port> port, std::shared_ptr<Port> fallback) {
    return port ? std::move(port) : std::move(fallback);
}

} // namespace

const QString TdnSTDCommand::HidSetupClassGuid = QStringLiteral("{745A17A0-74D3-11D0-B6FE-00A0C90F57DA}");

TdnSTDCommand::TdnSTDCommand(QObject* Aowner)
    : TdnSTDCommand(linuxDriverPorts(), IniFile::load(configFilePath()), Aowner) {}

TdnSTDCommand::TdnSTDCommand(TdnSTDCommandPorts Ports, const IniFile& Config, QObject* Aowner)
    : QObject(Aowner), FPorts(std::move(Ports)) {
    // After these fills, the six shared ports, MakeTimer and Pause are all set, so later code
    // calls them unchecked. MakeWatcher is not filled: without it, FHIDEvent stays empty.
    const TdnSTDCommandPorts nulls = nullDriverPorts();
    FPorts.System = orNull(FPorts.System, nulls.System);
    FPorts.Devices = orNull(FPorts.Devices, nulls.Devices);
    FPorts.Services = orNull(FPorts.Services, nulls.Services);
    FPorts.Files = orNull(FPorts.Files, nulls.Files);
    FPorts.Programs = orNull(FPorts.Programs, nulls.Programs);
    FPorts.Control = orNull(FPorts.Control, nulls.Control);
    if (!FPorts.MakeTimer)
        FPorts.MakeTimer = nulls.MakeTimer;
    if (!FPorts.Pause)
        FPorts.Pause = nulls.Pause;

    FActive = false;
    FTimerToStartMonitor = FPorts.MakeTimer();
    FTimerToStartMonitor->setInterval(StartTimerInterval);
    FTimerToStartMonitor->setEnabled(false);
    FTimerToStartMonitor->setOnTimer([this] { StartTimerTick(); });

    ReadConfig(Config);
    // Built once from the config's DeviceName. The default name gives the path \\.\mfltdrv00001.
    FDevicePath = QStringLiteral("\\\\.\\") + FDriverInfo.DeviceName;

    if (FPorts.MakeWatcher)
        FHIDEvent = FPorts.MakeWatcher([this] { DeviceArrival(); }, [this] { DeviceRemoval(); });
}

TdnSTDCommand::~TdnSTDCommand() {
    // No watcher or timer event may reach a component that is going.
    FHIDEvent.reset();
    FTimerToStartMonitor->setEnabled(false);
    FTimerToStartMonitor->setOnTimer({});

    // FGlobalEvent is set before the joins, so readers blocked in waitAny wake and StopReader can
    // finish. The read handle is closed after both threads have ended.
    FGlobalEvent.set();
    StopReader(0);
    StopReader(1);
    CloseReadHandle();
    if (FHidOverlappedWrite != InvalidControlDeviceHandle) {
        FPorts.Control->close(FHidOverlappedWrite);
        FHidOverlappedWrite = InvalidControlDeviceHandle;
    }
    FTimerToStartMonitor.reset();
}

void TdnSTDCommand::ReadConfig(const IniFile& Config) {
    FHidDeviceList = readIdList(Config, QStringLiteral("devicelist"));
    FUsbDeviceList = readIdList(Config, QStringLiteral("usbdevicelist"));

    // Missing keys take defaults built from kDefaultDriverName (plus .inf, plus .sys, or the bare
    // name). WHQL, X32WHQL and UpperFilter default to 0, which selects the manual install and the
    // lower filter.
    FDriverInfo.InfFileName = Config.value(kDeviceSection, QStringLiteral("InfFileName"),
                                           kDefaultDriverName + QStringLiteral(".inf"));
    FDriverInfo.FileName =
        Config.value(kDeviceSection, QStringLiteral("FileName"), kDefaultDriverName + QStringLiteral(".sys"));
    FDriverInfo.ServiceName = Config.value(kDeviceSection, QStringLiteral("ServiceName"), kDefaultDriverName);
    FDriverInfo.ServiceNamex86 =
        Config.value(kDeviceSection, QStringLiteral("ServiceNamex86"), kDefaultDriverName);
    FDriverInfo.ServiceNamex64 =
        Config.value(kDeviceSection, QStringLiteral("ServiceNamex64"), kDefaultDriverName);
    FDriverInfo.DeviceName = Config.value(kDeviceSection, QStringLiteral("DeviceName"), kDefaultDriverName);
    FDriverInfo.WHQL = Config.intValue(kDeviceSection, QStringLiteral("WHQL"), 0);
    FDriverInfo.X32WHQL = Config.intValue(kDeviceSection, QStringLiteral("X32WHQL"), 0);
    FDriverInfo.UpperFilter = Config.intValue(kDeviceSection, QStringLiteral("UpperFilter"), 0);
}

bool TdnSTDCommand::IsPlainName(const QString& Name) {
    if (Name.isEmpty() || Name.size() > 255 || Name == u"." || Name == u"..")
        return false;
    for (const QChar c : Name) {
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c))
            return false;
    }
    // Windows drops trailing dots and blanks: a name made of nothing else names the folder itself.
    qsizetype end = Name.size();
    // For example, "abc." keeps end at 3 and passes, while "..." or " . " bring end to 0 and fail.
    while (end > 0 && (Name.at(end - 1) == u'.' || Name.at(end - 1) == u' '))
        --end;
    return end > 0;
}

// ---- Watcher and start timer ----

void TdnSTDCommand::RestartStartTimer() {
    FTimerToStartMonitor->setEnabled(false);
    FTimerToStartMonitor->setEnabled(true);
}

void TdnSTDCommand::DeviceArrival() {
    if (OnDeviceArrialEvent)
        OnDeviceArrialEvent(FHIDEvent ? FHIDEvent->eventSender() : nullptr);
    RestartStartTimer();
}

void TdnSTDCommand::DeviceRemoval() {
    if (OnDeviceRemovalEvent)
        OnDeviceRemovalEvent(FHIDEvent ? FHIDEvent->eventSender() : nullptr);
    // A removal wakes readers and closes the read handle, but leaves FActive and the threads for
    // the next SetMonitorActive to stop and join.
    FGlobalEvent.set();
    CloseReadHandle();
    RestartStartTimer();
}

void TdnSTDCommand::StartTimerTick() {
    // The timer is disabled before the start, so it fires once per restart.
    FTimerToStartMonitor->setEnabled(false);
    StartMonitorDevice();
}

bool TdnSTDCommand::StartTimerEnabled() const {
    return FTimerToStartMonitor && FTimerToStartMonitor->isEnabled();
}

// ---- Monitoring ----

void TdnSTDCommand::SetDeviceInitData(const void* DeviceInitData, std::uint32_t DeviceInitDataSize,
                                      std::uint32_t DeviceInitIoControlCode, std::uint32_t ReadIoControlCode,
                                      int AInputReportLength, int AOutputReportLength) {
    // Null or empty data leaves every stored parameter unchanged, including the codes and lengths
    // passed with it. Report lengths are clamped to 0..MaxReportLength, so -5 becomes 0.
    if (DeviceInitDataSize == 0 || DeviceInitData == nullptr)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(DeviceInitData);
    std::lock_guard lock(FParamMutex);
    FDeviceInitData.assign(bytes, bytes + DeviceInitDataSize);
    FDeviceDataInitIOCode = DeviceInitIoControlCode;
    FReadIOCode = ReadIoControlCode;
    FInputReportLength = std::clamp(AInputReportLength, 0, MaxReportLength);
    FOutputReportLength = std::clamp(AOutputReportLength, 0, MaxReportLength);
}

std::uint32_t TdnSTDCommand::SetMonitorData() {
    std::vector<std::uint8_t> block;
    std::uint32_t code = 0;
    {
        std::lock_guard lock(FParamMutex);
        // A copy is taken under the lock, so the driver's answer, which DeviceRW writes into the
        // same buffer, never reaches FDeviceInitData. With nothing stored, the request is sent
        // with zero length.
        block = FDeviceInitData;
        code = FDeviceDataInitIOCode;
    }
    return DeviceRW(block.data(), static_cast<int>(block.size()), code);
}

std::uint32_t TdnSTDCommand::SetMonitorData(const void* DeviceInitData, std::uint32_t DeviceInitDataSize,
                                            std::uint32_t DeviceInitIoControlCode,
                                            std::uint32_t ReadIoControlCode, int AInputReportLength,
                                            int AOutputReportLength) {
    SetDeviceInitData(DeviceInitData, DeviceInitDataSize, DeviceInitIoControlCode, ReadIoControlCode,
                      AInputReportLength, AOutputReportLength);
    // Returns 0 without any device call when no data were given.
    if (DeviceInitDataSize == 0 || DeviceInitData == nullptr)
        return 0;
    return SetMonitorData();
}

void TdnSTDCommand::SetOnDataReceived(TDataReceivedEvent Handler) {
    std::lock_guard lock(FParamMutex);
    FOnDataReceived = std::move(Handler);
}

void TdnSTDCommand::StartMonitorDevice() {
    SetMonitorActive(true);
}

void TdnSTDCommand::StopMonitorDevice() {
    SetMonitorActive(false);
}

bool TdnSTDCommand::OnReaderThread() const {
    // t_readerOwner is thread_local, so this is true only on one of this component's reader
    // threads.
    return t_readerOwner == this;
}

void TdnSTDCommand::CloseReadHandle() {
    const ControlDeviceHandle handle = FHidOverlappedRead.exchange(InvalidControlDeviceHandle);
    if (handle != InvalidControlDeviceHandle)
        FPorts.Control->close(handle);
}

void TdnSTDCommand::SetMonitorActive(bool Start) {
    // A reader cannot wait for itself to end: starting and stopping belong to the component's thread.
    if (OnReaderThread())
        return;
    std::vector<std::uint8_t> block;
    std::uint32_t initCode = 0;
    {
        std::lock_guard lock(FParamMutex);
        // Without an init block nothing happens, not even stopping the running readers.
        if (FDeviceInitData.empty())
            return;
        block = FDeviceInitData;
        initCode = FDeviceDataInitIOCode;
    }
    // The handle is closed and FGlobalEvent set before the joins, so a pending read is cancelled
    // and both readers' waits return.
    if (FActive) {
        CloseReadHandle();
        FGlobalEvent.set();
        FActive = false;
        StopReader(0);
        StopReader(1);
    }
    if (!Start)
        return;

    // DeviceName is appended to the device path, so a name that is not plain opens nothing.
    if (!IsPlainName(FDriverInfo.DeviceName))
        return;
    const ControlDeviceHandle handle = FPorts.Control->open(FDevicePath, true);
    if (handle == InvalidControlDeviceHandle)
        return;
    // The handle is stored before the readers start, because each ReadOnce loads it from
    // FHidOverlappedRead.
    FHidOverlappedRead = handle;
    FActive = true;
    // The stored block is sent as a copy, so that the driver's answer never changes what the next
    // start sends.
    DeviceRW(block.data(), static_cast<int>(block.size()), initCode);
    // Old signals are cleared first. Then only FGlobalDataEvent1 is set, so reader 0 takes the
    // first turn.
    FGlobalDataEvent1.reset();
    FGlobalDataEvent2.reset();
    FGlobalEvent.reset();
    FGlobalDataEvent1.set();
    StartReader(0);
    StartReader(1);
}

void TdnSTDCommand::StartReader(int Index) {
    Reader& reader = FReaders.at(static_cast<std::size_t>(Index));
    // A running reader is left alone; a finished thread (Running false but still joinable) is
    // joined before being replaced.
    if (reader.Running)
        return;
    if (reader.Thread.joinable())
        reader.Thread.join();
    reader.StopRequested = false;
    reader.Running = true;
    reader.Thread = std::thread([this, Index] { ReaderProcedure(Index); });
}

void TdnSTDCommand::StopReader(int Index) {
    Reader& reader = FReaders.at(static_cast<std::size_t>(Index));
    if (!reader.Thread.joinable())
        return;
    // StopRequested is checked only between reads. A reader blocked in a wait returns through
    // FGlobalEvent, which the callers set beforehand.
    reader.StopRequested = true;
    reader.Thread.join();
}

bool TdnSTDCommand::ReaderRunning(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(FReaders.size()))
        return false;
    return FReaders.at(static_cast<std::size_t>(Index)).Running;
}

void TdnSTDCommand::ReaderProcedure(int Index) {
    t_readerOwner = this;
    Reader& reader = FReaders.at(static_cast<std::size_t>(Index));
    // Each reader waits for its own event, resets it, reads, and only then sets the other's event.
    // So only one reader is inside ReadOnce at a time, while the other may be handling its data.
    TdnSyncEvent& turn = Index == 0 ? FGlobalDataEvent1 : FGlobalDataEvent2;
    TdnSyncEvent& other = Index == 0 ? FGlobalDataEvent2 : FGlobalDataEvent1;
    TdnSyncEvent completion;
    std::vector<std::uint8_t> output;

    while (!reader.StopRequested) {
        // Index 0 is FGlobalEvent, the stop signal. Any nonzero status from ReadOnce ends the
        // reader too.
        if (TdnSyncEvent::waitAny({&FGlobalEvent, &turn}) == 0)
            break;
        turn.reset();
        std::uint32_t bytesRead = 0;
        if (ReadOnce(completion, output, bytesRead) != 0)
            break;
        // The next read starts at once, while this one's data are handed on.
        other.set();
        if (bytesRead > 0) {
            TDataReceivedEvent handler;
            {
                std::lock_guard lock(FParamMutex);
                // The handler is copied under the lock and called outside it, so SetOnDataReceived
                // waits only for the copy, not for a running call.
                handler = FOnDataReceived;
            }
            if (handler) {
                try {
                    handler(output.data(), bytesRead);
                } catch (...) {
                    // A failing handler loses its block; the readers go on.
                }
            }
        }
    }
    // Clearing Running lets StartReader join this thread and start a new one.
    reader.Running = false;
    t_readerOwner = nullptr;
}

std::uint32_t TdnSTDCommand::ReadOnce(TdnSyncEvent& Completion, std::vector<std::uint8_t>& Output,
                                      std::uint32_t& BytesRead) {
    std::uint32_t code = 0;
    int inputLength = 0;
    int outputLength = 0;
    {
        std::lock_guard lock(FParamMutex);
        code = FReadIOCode;
        inputLength = FInputReportLength;
        outputLength = FOutputReportLength;
    }
    const ControlDeviceHandle handle = FHidOverlappedRead.load();
    // The buffers are sized from the lengths read under the lock; a length of 0 gives an empty
    // buffer.
    std::vector<std::uint8_t> input(static_cast<std::size_t>(inputLength), 0);
    Output.assign(static_cast<std::size_t>(outputLength), 0);
    const auto outputSize = static_cast<std::uint32_t>(outputLength);

    TdnOverlapped overlapped;
    overlapped.hEvent = &Completion;
    Completion.reset();
    BytesRead = 0;
    std::uint32_t returned = 0;
    const std::uint32_t status =
        FPorts.Control->deviceIoControl(handle, code, input.data(), static_cast<std::uint32_t>(inputLength),
                                        Output.data(), outputSize, returned, &overlapped);
    // Completed at once: status 0 means success, with returned clamped to the buffer size. Any
    // other status that is not pending is returned and ends the reader.
    if (status != ERROR_IO_PENDING_CODE) {
        if (status == 0)
            BytesRead = std::min(returned, outputSize);
        return status;
    }

    // When stopped while pending, the request is cancelled and 1 is returned, so the reader exits.
    if (TdnSyncEvent::waitAny({&FGlobalEvent, &Completion}) == 0) {
        FPorts.Control->cancelIo(handle, overlapped);
        return 1;
    }
    const TdnOverlappedResult result = FPorts.Control->getOverlappedResult(handle, overlapped);
    // A request that ended aborted or with the device gone stops the reader, whether or not the
    // result query itself succeeded.
    if (result.LastError == ERROR_OPERATION_ABORTED_CODE ||
        result.LastError == ERROR_DEVICE_NOT_CONNECTED_CODE)
        return result.LastError;
    // Any other failure counts as a read of zero bytes; 0 is returned and the reader goes on.
    if (result.Succeeded)
        BytesRead = std::min(result.BytesTransferred, outputSize);
    return 0;
}

// Opens its own handle for each call and closes it again. The same buffer serves as input and
// output, so the driver's answer overwrites Buffer. An unplain name or a failed open returns
// ERROR_NOT_READY_CODE.
std::uint32_t TdnSTDCommand::DeviceRW(void* Buffer, int Count, std::uint32_t IoControlCode) {
    if (Count < 0 || (Count > 0 && Buffer == nullptr))
        return ERROR_INVALID_PARAMETER_CODE;
    if (!IsPlainName(FDriverInfo.DeviceName))
        return ERROR_NOT_READY_CODE;
    FHidOverlappedWrite = FPorts.Control->open(FDevicePath, false);
    if (FHidOverlappedWrite == InvalidControlDeviceHandle)
        return ERROR_NOT_READY_CODE;
    std::uint32_t returned = 0;
    const auto size = static_cast<std::uint32_t>(Count);
    const std::uint32_t status = FPorts.Control->deviceIoControl(FHidOverlappedWrite, IoControlCode, Buffer,
                                                                 size, Buffer, size, returned, nullptr);
    FPorts.Control->close(FHidOverlappedWrite);
    FHidOverlappedWrite = InvalidControlDeviceHandle;
    return status;
}

// ---- Device lists ----

bool TdnSTDCommand::HardwareIdsInConfigHidList(const QStringList& strHardwareIDs) const {
    return listsMeet(strHardwareIDs, FHidDeviceList);
}

bool TdnSTDCommand::HardwareIdsInConfigUsbList(const QStringList& strHardwareIDs) const {
    return listsMeet(strHardwareIDs, FUsbDeviceList);
}

bool TdnSTDCommand::IsHIDDeviceExist() {
    for (const QString& device : FPorts.Devices->presentDevices(HidSetupClassGuid)) {
        if (HardwareIdsInConfigHidList(
                FPorts.Devices->multiStringProperty(device, DeviceRegistryProperty::HardwareIds)))
            return true;
    }
    return false;
}

bool TdnSTDCommand::ISHIDDeviceExist(const QString& VidPid) {
    for (const QString& device : FPorts.Devices->presentDevices(HidSetupClassGuid)) {
        const QStringList ids =
            FPorts.Devices->multiStringProperty(device, DeviceRegistryProperty::HardwareIds);
        // One hardware id is matched against VidPid, ignoring case; the configured lists play no
        // part.
        if (ids.contains(VidPid, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// ---- Installing and removing the driver ----

bool TdnSTDCommand::IsWindows64() const {
    // Only a WOW64 process is taken as running on 64-bit Windows, so a native 64-bit process
    // returns false. An unknown architecture falls back to Intel and also gives false.
    if (!FPorts.System->isWow64Process())
        return false;
    const std::uint16_t arch =
        FPorts.System->nativeProcessorArchitecture().value_or(PROCESSOR_ARCHITECTURE_INTEL);
    return arch == PROCESSOR_ARCHITECTURE_AMD64 || arch == PROCESSOR_ARCHITECTURE_IA64;
}

bool TdnSTDCommand::UseManualInstall() const {
    // For example, WHQL=1 with X32WHQL=0 installs by hand outside WOW64, but uses the package
    // installer in a WOW64 process on AMD64.
    return FDriverInfo.WHQL == 0 || (FDriverInfo.X32WHQL == 0 && !IsWindows64());
}

DeviceRegistryProperty TdnSTDCommand::FilterProperty() const {
    // Only UpperFilter 1 selects the upper filters; any other value selects the lower ones.
    return FDriverInfo.UpperFilter == 1 ? DeviceRegistryProperty::UpperFilters
                                        : DeviceRegistryProperty::LowerFilters;
}

void TdnSTDCommand::HidInstallDriver(bool Install) {
    const DeviceRegistryProperty filterProperty = FilterProperty();
    for (const QString& device : FPorts.Devices->presentDevices(HidSetupClassGuid)) {
        const QStringList ids =
            FPorts.Devices->multiStringProperty(device, DeviceRegistryProperty::HardwareIds);
        // Devices are chosen by the USB list here, not by the HID list that IsHIDDeviceExist uses.
        if (!HardwareIdsInConfigUsbList(ids))
            continue;
        const bool filterPresent = FPorts.Devices->multiStringProperty(device, filterProperty)
                                       .contains(FDriverInfo.ServiceName, Qt::CaseInsensitive);
        // A device problem matters only when the filter is already present: it triggers a
        // reinstall.
        const bool problem = filterPresent && FPorts.Devices->hasProblem(device);
        if (Install && (!filterPresent || problem)) {
            if (UseManualInstall())
                ManualInstall(device);
            else
                PackageInstaller(true);
        }
        if (!Install && filterPresent) {
            if (UseManualInstall())
                ManualRemoval(device);
            else
                PackageInstaller(false);
        }
    }
}

void TdnSTDCommand::ManualInstall(const QString& Device) {
    if (!IsPlainName(FDriverInfo.FileName) || !IsPlainName(FDriverInfo.ServiceName))
        return;
    const QString programFolder = withTrailingSeparator(FPorts.Files->programFolder());
    const QString windowsFolder = FPorts.Files->windowsFolder();
    if (programFolder.isEmpty() || windowsFolder.isEmpty())
        return;
    const QString source = programFolder +
                           (IsWindows64() ? QStringLiteral("DRIVERX64\\") : QStringLiteral("DRIVERX86\\")) +
                           FDriverInfo.FileName;
    const QString target = windowsFolder + QStringLiteral("\\System32\\Drivers\\") + FDriverInfo.FileName;
    FPorts.Files->deleteFile(target);
    // The service is installed even when the copy failed. The filter is set and the device
    // restarted only when both steps succeeded.
    const bool copied = FPorts.Files->copyFile(source, target);
    const bool serviceReady = InstallKernelService(target);
    if (copied && serviceReady) {
        // The whole filter list is replaced by the service name alone.
        FPorts.Devices->setMultiStringProperty(Device, FilterProperty(),
                                               QStringList{FDriverInfo.ServiceName});
        RestartDevice(Device);
    }
}

void TdnSTDCommand::ManualRemoval(const QString& Device) {
    if (!IsPlainName(FDriverInfo.ServiceName))
        return;
    if (RemoveKernelService()) {
        // Removal empties the filter list entirely.
        FPorts.Devices->setMultiStringProperty(Device, FilterProperty(), QStringList{});
        RestartDevice(Device);
    }
}

void TdnSTDCommand::PackageInstaller(bool Install) {
    // The package named in config.ini is an argument of the installer: it must be a plain file name
    // in the installer's folder, so that it can never name another file or add options.
    if (!IsPlainName(FDriverInfo.InfFileName))
        return;
    const QString programFolder = withTrailingSeparator(FPorts.Files->programFolder());
    if (programFolder.isEmpty())
        return;
    const bool windows64 = IsWindows64();
    // XP64 uses its own subfolder and leaves out the silent, force and delete-files options.
    const bool xp64 = GetWindowsVersionCode(*FPorts.System) == WinXP64;
    QString subFolder = QStringLiteral("DRIVERX86\\");
    if (windows64)
        subFolder = xp64 ? QStringLiteral("XP64\\") : QStringLiteral("DRIVERX64\\");
    const QString folder = programFolder + subFolder;

    QStringList arguments{Install ? QStringLiteral("/i") : QStringLiteral("/u"), FDriverInfo.InfFileName};
    if (!xp64) {
        arguments << QStringLiteral("DRIVER_PACKAGE_SILENT") << QStringLiteral("DRIVER_PACKAGE_FORCE");
        if (!Install)
            arguments << QStringLiteral("DRIVER_PACKAGE_DELETE_FILES");
    }
    FPorts.Programs->runHiddenAndWait(folder + QStringLiteral("DIFxCmd.exe"), arguments, folder);
}

bool TdnSTDCommand::InstallKernelService(const QString& BinaryPath) {
    const std::unique_ptr<ServiceManagerSession> manager = FPorts.Services->openManager();
    if (!manager)
        return false;
    const QString& name = FDriverInfo.ServiceName;
    KernelServiceConfig config;
    config.BinaryPathName = BinaryPath;
    // An existing service is reconfigured under the "_DisplayChange" display name. A new one gets
    // "_Display", and ERROR_SERVICE_EXISTS_CODE also counts as success.
    if (manager->openService(name)) {
        config.DisplayName = name + QStringLiteral("_DisplayChange");
        return manager->changeServiceConfig(name, config);
    }
    config.DisplayName = name + QStringLiteral("_Display");
    const std::uint32_t status = manager->createService(name, config);
    return status == 0 || status == ERROR_SERVICE_EXISTS_CODE;
}

bool TdnSTDCommand::RemoveKernelService() {
    const std::unique_ptr<ServiceManagerSession> manager = FPorts.Services->openManager();
    return manager && manager->deleteService(FDriverInfo.ServiceName);
}

void TdnSTDCommand::RestartDevice(const QString& Device) {
    FPorts.Devices->changeState(Device, DeviceStateChange::Disable);
    // The Pause port waits 100 ms between disabling and enabling the device.
    FPorts.Pause(std::chrono::milliseconds(100));
    FPorts.Devices->changeState(Device, DeviceStateChange::Enable);
}

} // namespace kv
