#include "core/device/HidTransport.h"

#include "core/device/HidReadThread.h"
#include "core/settings/ConfigFile.h"
#include "platform/IniFile.h"
#include "platform/hid/HidBackend.h"
#include "platform/hid/ReportDescriptor.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

namespace kv {

static_assert(offsetof(THidReallyData, ReportID) == 0);
static_assert(offsetof(THidReallyData, DATAReally) == 1, "ReportID and DATAReally form one buffer");
static_assert(offsetof(THidReallyData, DATASIZE) == 65536);
static_assert(sizeof(THidReallyData) == 65540);

namespace st = hid::status;

namespace {

const QString kDeviceListSection = QStringLiteral("IncludeHIDDeviceList");
constexpr int kMaxDeviceListEntries = 101;

// ReportID followed by DATAReally, as one run of bytes.
std::uint8_t* reportBytes(THidReallyData& data) {
    return reinterpret_cast<std::uint8_t*>(&data);
}
const std::uint8_t* reportBytes(const THidReallyData& data) {
    return reinterpret_cast<const std::uint8_t*>(&data);
}

bool hasHardwareId(const std::vector<std::string>& ids, const QString& wanted) {
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
        return QString::fromStdString(id).compare(wanted, Qt::CaseInsensitive) == 0;
    });
}

bool anyListedId(const QStringList& list, const std::vector<std::string>& ids) {
    return std::any_of(list.begin(), list.end(),
                       [&](const QString& entry) { return hasHardwareId(ids, entry); });
}

bool isWildcard(const QString& id) {
    return id.isEmpty() || id == QLatin1String("*");
}

template <typename Fn> void guarded(const char* what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        qWarning().noquote() << "HID transport:" << what << "handler failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "HID transport:" << what << "handler failed";
    }
}

// The usage lists of ParseButtonUsages hold this many usages; a collection that can report more is
// parsed as far as that goes.
constexpr std::size_t kUsageListLength = 100;

// The button usages set in the report parsed last, by whichever reader parsed it: one list for the
// program, as the readers of two devices share it.
std::mutex g_previousUsagesMutex;
std::vector<std::uint16_t> g_previousUsages;

bool listHas(const std::vector<std::uint16_t>& list, std::uint16_t usage) {
    return std::find(list.begin(), list.end(), usage) != list.end();
}

// The button usages of one input report, compared with those of the report parsed before: the first
// usage pressed since then in the high word, the first usage released since then in the low word (0
// where there is none). 0, with the previous list left as it was, for a collection without buttons, a
// report whose ID carries none, or a report with more usages set than the list holds.
std::uint32_t ParseButtonUsages(const std::vector<hid::ButtonField>& fields, const std::uint8_t* report,
                                std::size_t size) {
    const std::size_t n = std::min(hid::maxButtonUsages(fields), kUsageListLength);
    if (n == 0)
        return 0;
    std::vector<std::uint16_t> current;
    if (!hid::pressedButtonUsages(fields, report, size, n, &current))
        return 0;
    std::lock_guard lock(g_previousUsagesMutex);
    std::uint16_t pressed = 0;
    std::uint16_t released = 0;
    for (const std::uint16_t usage : current) {
        if (!listHas(g_previousUsages, usage)) {
            pressed = usage;
            break;
        }
    }
    for (const std::uint16_t usage : g_previousUsages) {
        if (!listHas(current, usage)) {
            released = usage;
            break;
        }
    }
    g_previousUsages = std::move(current);
    return (std::uint32_t{pressed} << 16) | released;
}

} // namespace

QString InaccessibleDevicesText(const QString& textTemplate, const QString& deviceTemplate,
                                const std::vector<TdnHIDInaccessibleDevice>& devices) {
    const auto hex = [](std::uint16_t n) { return QStringLiteral("%1").arg(n, 4, 16, QLatin1Char('0')); };
    QStringList named;
    for (const TdnHIDInaccessibleDevice& d : devices)
        named << deviceTemplate.arg(d.DeviceFile, hex(d.VendorID), hex(d.ProductID));
    return textTemplate.arg(named.join(QStringLiteral(", ")));
}

// --- creation and the configured list -------------------------------------------------------------

TdnHIDData::TdnHIDData(QObject* Aowner) : TdnHIDData(configFilePath(), Aowner) {}

TdnHIDData::TdnHIDData(const QString& configIniPath, QObject* Aowner)
    : QObject(Aowner), FHidDeviceList(ReadHIDDeviceList(configIniPath)) {}

TdnHIDData::~TdnHIDData() {
    // Readers first: none may touch this transport once it is gone. Reports they queued are dropped
    // with the object (Qt removes the events posted to it).
    stopOwnReaders();
}

QStringList TdnHIDData::ReadHIDDeviceList(const QString& configIniPath) {
    QStringList list;
    if (configIniPath.isEmpty())
        return list;
    const IniFile ini = IniFile::load(configIniPath);
    for (int n = 1; n <= kMaxDeviceListEntries; ++n) {
        const QString value = ini.value(kDeviceListSection, QStringLiteral("id%1").arg(n), QString());
        if (value.isEmpty())
            break;
        list.append(value);
    }
    return list;
}

hid::HidBackend& TdnHIDData::backend() const {
    return m_backend != nullptr ? *m_backend : hid::defaultBackend();
}

// --- filters ----------------------------------------------------------------------------------------

bool TdnHIDData::passesReadFilter(const QStringList& list, const QString& HIDID,
                                  const std::vector<std::string>& ids) {
    if (list.isEmpty())
        return true;
    if (HIDID != QLatin1String("*"))
        return hasHardwareId(ids, HIDID);
    return anyListedId(list, ids);
}

bool TdnHIDData::passesFeatureFilter(const QStringList& list, const QString& DeviceID,
                                     const std::vector<std::string>& ids) {
    if (!isWildcard(DeviceID))
        return hasHardwareId(ids, DeviceID);
    return list.isEmpty() || anyListedId(list, ids);
}

bool TdnHIDData::passesByHidFilter(const QString& DeviceID, const std::vector<std::string>& ids) {
    return isWildcard(DeviceID) || hasHardwareId(ids, DeviceID);
}

// --- the device search --------------------------------------------------------------------------

namespace {

// Notes a collection whose device file the system would not open for us (each file once).
void noteInaccessible(std::vector<TdnHIDInaccessibleDevice>& list, const hid::CollectionInfo& c) {
    TdnHIDInaccessibleDevice device{QString::fromStdString(c.deviceFile), c.vendorId, c.productId};
    if (std::find(list.begin(), list.end(), device) == list.end())
        list.push_back(std::move(device));
}

// An enumerated collection that passes `filter` and has the requested usage page and usage.
template <typename Filter>
bool listedMatch(const hid::CollectionInfo& c, USAGE_AND_PAGE wanted, Filter& filter) {
    return filter(c.hardwareIds) && c.usagePage == wanted.UsagePage && c.usage == wanted.Usage;
}

// The filter of the feature calls: the request's device ID, else the configured list.
auto featureFilter(const QStringList& list, const THIDDataParam& ReportData) {
    return [&list, &ReportData](const std::vector<std::string>& ids) {
        return TdnHIDData::passesFeatureFilter(list, ReportData.DeviceID, ids);
    };
}

// Calls `action` with an open handle on every present collection that passes `filter` and has the
// requested usage page and usage. `action` returns false to end the search early. `inaccessible` is
// emptied first and gets the collections that passed but whose device the system refused to open.
template <typename Filter, typename Action>
void forEachMatch(hid::HidBackend& backend, USAGE_AND_PAGE wanted,
                  std::vector<TdnHIDInaccessibleDevice>& inaccessible, Filter&& filter, Action&& action) {
    inaccessible.clear();
    for (const hid::CollectionInfo& c : backend.enumerate()) {
        if (!listedMatch(c, wanted, filter))
            continue;
        hid::Status openStatus = st::Success;
        std::unique_ptr<hid::HidDevice> device = backend.open(c.path, &openStatus);
        if (!device) {
            // Gone since the enumeration, or not ours to open: skipped, and a refusal is noted.
            if (openStatus == st::AccessDenied)
                noteInaccessible(inaccessible, c);
            continue;
        }
        if (device->info().usagePage != wanted.UsagePage || device->info().usage != wanted.Usage)
            continue;
        if (!action(c, device))
            return;
    }
}

// forEachMatch over the collections that the feature calls reach: the request's device ID, else the
// configured list.
template <typename Action>
void forEachFeatureMatch(hid::HidBackend& backend, const QStringList& list, const THIDDataParam& ReportData,
                         std::vector<TdnHIDInaccessibleDevice>& inaccessible, Action&& action) {
    forEachMatch(backend, ReportData.UsageAndPage, inaccessible, featureFilter(list, ReportData),
                 std::forward<Action>(action));
}

// Writes `length` bytes from the report ID on to every collection that passes `filter` and whose output
// report holds DATASIZE bytes; true when one of the writes succeeded.
template <typename Filter>
bool writeOutputToMatches(hid::HidBackend& backend, const THIDDataParam& ReportData,
                          std::vector<TdnHIDInaccessibleDevice>& inaccessible, Filter&& filter,
                          std::size_t length) {
    bool written = false;
    const std::size_t size = ReportData.Data.DATASIZE;
    forEachMatch(backend, ReportData.UsageAndPage, inaccessible, std::forward<Filter>(filter),
                 [&](const hid::CollectionInfo&, std::unique_ptr<hid::HidDevice>& device) {
                     if (device->info().outputReportByteLength < size)
                         return true;
                     if (device->writeOutput(reportBytes(ReportData.Data), length) == st::Success)
                         written = true;
                     return true;
                 });
    return written;
}

// The status of a call to several mice so far and one more: a failure of any of them is the call's
// failure (the first one met stays), success only when every mouse reached succeeded.
bool failed(std::uint32_t status) {
    return status != st::Success && status != st::NotFound;
}
std::uint32_t combined(std::uint32_t sofar, std::uint32_t status) {
    return failed(sofar) ? sofar : status;
}
// A matching mouse that could not be opened did not get the call either.
std::uint32_t withInaccessible(std::uint32_t status,
                               const std::vector<TdnHIDInaccessibleDevice>& inaccessible) {
    return inaccessible.empty() ? status : combined(status, st::AccessDenied);
}

} // namespace

void TdnHIDData::HidFindAndReadDevice(USAGE_AND_PAGE UsageAndPage, const QString& HIDID) {
    reapFinishedReaders();
    const QStringList& list = FHidDeviceList;
    forEachMatch(
        backend(), UsageAndPage, m_inaccessible,
        [&](const std::vector<std::string>& ids) { return passesReadFilter(list, HIDID, ids); },
        [&](const hid::CollectionInfo& c, std::unique_ptr<hid::HidDevice>& device) {
            const QString deviceId =
                c.hardwareIds.empty() ? QString() : QString::fromStdString(c.hardwareIds.front());
            // The reader keeps the search's handle as its own.
            m_readers.push_back(std::make_unique<TdnHidDeviceReadThread>(
                this, deviceId, QString::fromStdString(c.path), std::move(device)));
            return true;
        });
}

std::uint32_t TdnHIDData::HidFindAndGetFeatureReport(THIDDataParam& ReportData) {
    std::uint32_t result = st::NotFound;
    const std::size_t size = ReportData.Data.DATASIZE;
    std::vector<std::uint8_t> reply; // the last reply; copied out only when the whole call succeeded
    std::vector<std::string> reached;
    forEachFeatureMatch(backend(), FHidDeviceList, ReportData, m_inaccessible,
                        [&](const hid::CollectionInfo& c, std::unique_ptr<hid::HidDevice>& device) {
                            reached.push_back(c.path);
                            if (device->info().featureReportByteLength < size)
                                return true; // too long for this collection: skipped
                            std::vector<std::uint8_t> buffer(std::max<std::size_t>(size, 1), 0);
                            buffer[0] = ReportData.Data.ReportID;
                            const std::uint32_t status = device->getFeature(buffer.data(), size);
                            if (status == st::Success)
                                reply = std::move(buffer);
                            result = combined(result, status);
                            return true;
                        });
    result = withGroup(withInaccessible(result, m_inaccessible), reached);
    if (result == st::Success)
        std::memcpy(reportBytes(ReportData.Data), reply.data(), size);
    return result;
}

std::uint32_t TdnHIDData::HidFindAndSetFeatureReport(THIDDataParam& ReportData) {
    std::uint32_t result = st::NotFound;
    const std::size_t size = ReportData.Data.DATASIZE;
    std::vector<std::string> reached;
    forEachFeatureMatch(backend(), FHidDeviceList, ReportData, m_inaccessible,
                        [&](const hid::CollectionInfo& c, std::unique_ptr<hid::HidDevice>& device) {
                            reached.push_back(c.path);
                            if (device->info().featureReportByteLength < size)
                                return true;
                            result = combined(result, device->setFeature(reportBytes(ReportData.Data), size));
                            return true;
                        });
    return withGroup(withInaccessible(result, m_inaccessible), reached);
}

std::vector<std::string> TdnHIDData::MatchingCollections(const THIDDataParam& ReportData) {
    std::vector<std::string> paths;
    forEachFeatureMatch(backend(), FHidDeviceList, ReportData, m_inaccessible,
                        [&](const hid::CollectionInfo& c, std::unique_ptr<hid::HidDevice>&) {
                            paths.push_back(c.path);
                            return true;
                        });
    return paths;
}

void TdnHIDData::HoldDeviceGroup(const THIDDataParam& ReportData) {
    m_group = MatchingCollections(ReportData);
}

void TdnHIDData::ReleaseDeviceGroup() {
    m_group.reset();
}

std::vector<std::unique_ptr<hid::DeviceLock>>
TdnHIDData::LockFeatureDevices(const THIDDataParam& ReportData) {
    // By device file: the collections of one device share its lock, which one thread may take once.
    std::vector<std::string> files;
    auto filter = featureFilter(FHidDeviceList, ReportData);
    for (const hid::CollectionInfo& c : backend().enumerate())
        if (listedMatch(c, ReportData.UsageAndPage, filter))
            files.push_back(c.deviceFile);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    std::vector<std::unique_ptr<hid::DeviceLock>> locks;
    for (const std::string& file : files)
        if (std::unique_ptr<hid::DeviceLock> lock = backend().lockDevice(file))
            locks.push_back(std::move(lock));
    return locks;
}

std::uint32_t TdnHIDData::withGroup(std::uint32_t status, const std::vector<std::string>& reached) const {
    if (!m_group)
        return status;
    for (const std::string& path : *m_group)
        if (std::find(reached.begin(), reached.end(), path) == reached.end())
            return combined(status, st::DeviceNotConnected);
    return status;
}

bool TdnHIDData::IsDeviceExist(const THIDDataParam& ReportData) {
    bool found = false;
    forEachFeatureMatch(backend(), FHidDeviceList, ReportData, m_inaccessible,
                        [&](const hid::CollectionInfo&, std::unique_ptr<hid::HidDevice>&) {
                            found = true;
                            return false; // the answer cannot change any more
                        });
    return found;
}

bool TdnHIDData::HidFindAndWriteDevice(const THIDDataParam& ReportData) {
    // DATASIZE counts the bytes after the report ID here: the report ID and DATASIZE data bytes go out
    // (at most 65,536 bytes: the whole buffer).
    return writeOutputToMatches(
        backend(), ReportData, m_inaccessible,
        [&](const std::vector<std::string>& ids) {
            return passesFeatureFilter(FHidDeviceList, ReportData.DeviceID, ids);
        },
        std::size_t{ReportData.Data.DATASIZE} + 1);
}

bool TdnHIDData::HidFindAndWriteDeviceBYHID(const THIDDataParam& ReportData) {
    // DATASIZE counts the report-ID byte here.
    return writeOutputToMatches(
        backend(), ReportData, m_inaccessible,
        [&](const std::vector<std::string>& ids) { return passesByHidFilter(ReportData.DeviceID, ids); },
        ReportData.Data.DATASIZE);
}

// --- readers ---------------------------------------------------------------------------------------

void TdnHIDData::HidStopRead() {
    // A new generation first: whatever a reader hands over from now on, or has handed over and is
    // still waiting in the queue, is stale.
    TdnHidDeviceReadThread::BeginNewGeneration();
    TdnHidDeviceReadThread::TerminateAll();
    stopOwnReaders();
}

void TdnHIDData::stopOwnReaders() {
    for (auto& r : m_readers)
        r->Terminate();
    for (auto& r : m_readers)
        r->WaitFor();
    m_readers.clear();
}

void TdnHIDData::reapFinishedReaders() {
    std::erase_if(m_readers, [](const std::unique_ptr<TdnHidDeviceReadThread>& r) { return r->Finished(); });
}

int TdnHIDData::runningReaderCount() const {
    return static_cast<int>(
        std::count_if(m_readers.begin(), m_readers.end(), [](const auto& r) { return !r->Finished(); }));
}

int TdnHIDData::waitingReaderCount() const {
    return static_cast<int>(
        std::count_if(m_readers.begin(), m_readers.end(), [](const auto& r) { return r->Waiting(); }));
}

std::uint64_t TdnHIDData::reportsTaken() const {
    return m_reportsTaken.load(std::memory_order_relaxed);
}

void TdnHIDData::queueReport(TdnHidDeviceReadThread* reader, std::uint64_t generation,
                             std::vector<std::uint8_t> report) {
    if (FFastOnData.load(std::memory_order_relaxed)) {
        if (generation == TdnHidDeviceReadThread::CurrentGeneration())
            deliverReport(reader->DeviceID(), reader->DevicePath(), *reader->InputButtons(), report.data(),
                          report.size());
        return;
    }
    // The reader may be gone when the main thread gets to the report: everything is taken along.
    QMetaObject::invokeMethod(
        this,
        [this, generation, id = reader->DeviceID(), path = reader->DevicePath(),
         buttons = reader->InputButtons(), report = std::move(report)] {
            if (generation != TdnHidDeviceReadThread::CurrentGeneration())
                return; // handed over by a reader that has been stopped since
            deliverReport(id, path, *buttons, report.data(), report.size());
        },
        Qt::QueuedConnection);
}

void TdnHIDData::queueNotConnected(TdnHidDeviceReadThread* reader, std::uint64_t generation) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, id = reader->DeviceID(), path = reader->DevicePath()] {
            if (generation != TdnHidDeviceReadThread::CurrentGeneration())
                return;
            QPointer<TdnHIDData> self(this);
            if (const TdnHIDDeviceNotConnected handler = OnDeviceNotConnected)
                guarded("OnDeviceNotConnected", [&] { handler(id, path); });
            if (self)
                reapFinishedReaders();
        },
        Qt::QueuedConnection);
}

void TdnHIDData::deliverReport(const QString& deviceId, const QString& devicePath,
                               const std::vector<hid::ButtonField>& buttons, const std::uint8_t* report,
                               std::size_t size) {
    if (size == 0)
        return;
    QPointer<TdnHIDData> self(this);
    const std::uint8_t reportId = report[0];
    // Copies of the handlers: a handler may reassign its own event while it runs.
    if (const TdnHIDDataReceived handler = OnData) {
        const auto dataSize = static_cast<std::uint16_t>(std::min<std::size_t>(size - 1, 0xFFFF));
        guarded("OnData", [&] { handler(deviceId, devicePath, reportId, report + 1, dataSize); });
    }
    if (!self)
        return;
    if (const TdnHIDParsedDataReceived handler = OnParsedData) {
        const std::uint32_t buttonData = ParseButtonUsages(buttons, report, size);
        guarded("OnParsedData", [&] { handler(deviceId, devicePath, reportId, buttonData); });
    }
}

} // namespace kv
