#pragma once
// TdnHIDData, the HID transport, with its request records THIDDataParam and THidReallyData. Every
// call searches the HID collections present at that moment, keeps those that pass the hardware-ID
// filter and have the requested usage page and usage, and acts on every one of them: a feature report
// is written or read, an output report is written, presence is reported, or an input-report reader is
// started. No device handle is kept between calls.
//
// The configured device list comes from config.ini in the program folder, section
// "IncludeHIDDeviceList", keys "id1" .. "id101", read up to the first empty value, once at creation.
// An empty list lets every device with the requested collection through.
//
// Readers (one thread per matching collection, started by HidFindAndReadDevice) hand every input
// report to the thread that owns the transport (its event loop), where OnData fires. They never wait
// for that thread. HidStopRead ends every reader of the program at once (and waits for them); a
// report that a stopped reader had already queued is dropped, never delivered. The transport joins its
// readers when it is destroyed and raises no event afterwards.
//
// All operations are meant to be called on the thread that owns the transport (the main thread).
// The HID backend is hid::defaultBackend() (KV_HID_BACKEND) unless setBackend() names another.

#include "core/HidUsage.h"
#include "platform/hid/DeviceLock.h"
#include "platform/hid/HidTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv {

namespace hid {
class HidBackend;
}

// One report as the transport exchanges it: ReportID and DATAReally form one contiguous buffer.
// DATASIZE counts the report-ID byte for feature reports and for HidFindAndWriteDeviceBYHID, only the
// bytes after it for HidFindAndWriteDevice.
struct THidReallyData {
    std::uint8_t ReportID = 0;
    std::uint8_t DATAReally[65535] = {};
    std::uint32_t DATASIZE = 0;
};

// The request record of every report call (large: pass by reference, never on a small stack twice).
struct THIDDataParam {
    USAGE_AND_PAGE UsageAndPage{0, 0}; // the collection to look for (DeviceUsageAndPage in the programs)
    QString DeviceID;                  // "" or "*": the configured list decides; else one hardware ID
    THidReallyData Data;               // the report to send, or the buffer of the report received
    std::uint32_t DeviceHandle = 0;    // 0; nothing depends on it
};

// Event types. Data points at the report bytes behind the report ID; it is valid during the call only.
using TdnHIDDataReceived =
    std::function<void(const QString& ADeviceID, const QString& ADevicePath, std::uint8_t ReportID,
                       const std::uint8_t* Data, std::uint16_t Size)>;
using TdnHIDParsedDataReceived = std::function<void(const QString& ADeviceID, const QString& ADevicePath,
                                                    std::uint8_t ReportID, std::uint32_t ButtonData)>;
using TdnHIDDeviceNotConnected = std::function<void(const QString& ADeviceID, const QString& ADevicePath)>;

// A collection of the mouse that is plugged in (it passes the filter and the collection test) but that
// the system does not let this account open: no permission on its device file.
struct TdnHIDInaccessibleDevice {
    QString DeviceFile;         // the file that was refused ("/dev/hidraw3")
    std::uint16_t VendorID = 0; // as the device tells its system (the numbers a udev rule names)
    std::uint16_t ProductID = 0;
    bool operator==(const TdnHIDInaccessibleDevice&) const = default;
};

// `textTemplate` with %1 the refused devices, joined by ", ": each one is `deviceTemplate` with %1 its
// device file, %2 and %3 its vendor and product number as four lower-case hexadecimal digits (the
// form udev rules and lsusb use).
QString InaccessibleDevicesText(const QString& textTemplate, const QString& deviceTemplate,
                                const std::vector<TdnHIDInaccessibleDevice>& devices);

class TdnHidDeviceReadThread;

class TdnHIDData : public QObject {
    Q_OBJECT
public:
    // Reads the configured device list from the program folder's config.ini (configFilePath()).
    explicit TdnHIDData(QObject* Aowner = nullptr);
    // The same with an explicit config.ini (tests); an empty path means "no file".
    TdnHIDData(const QString& configIniPath, QObject* Aowner);
    // Stops and joins this transport's readers; no event is raised afterwards.
    ~TdnHIDData() override;

    TdnHIDData(const TdnHIDData&) = delete;
    TdnHIDData& operator=(const TdnHIDData&) = delete;

    // Starts one reader per matching collection. Filter: an empty configured list takes every
    // collection; otherwise HIDID "*" needs one listed hardware ID, any other HIDID must be one of the
    // collection's hardware IDs.
    void HidFindAndReadDevice(USAGE_AND_PAGE UsageAndPage, const QString& HIDID);

    // Feature reports to/from every matching collection whose feature reports are at least
    // Data.DATASIZE bytes long. 0 when every collection that the call reached succeeded, else the
    // status of the first one that failed (with two mice, a failure on either is the call's; a
    // matching collection that could not be opened gives status::AccessDenied); status::NotFound
    // (1168) when none was reached. A get copies DATASIZE bytes (report ID first) of
    // the last reply into ReportData.Data and leaves it as it was when the call failed.
    std::uint32_t HidFindAndGetFeatureReport(THIDDataParam& ReportData);
    std::uint32_t HidFindAndSetFeatureReport(THIDDataParam& ReportData);

    // True when at least one collection passes the filter and the collection test.
    bool IsDeviceExist(const THIDDataParam& ReportData);
    // The paths of the collections that the feature calls of ReportData reach now (one per mouse).
    std::vector<std::string> MatchingCollections(const THIDDataParam& ReportData);
    // Holds the group of the collections that the feature calls of ReportData reach now. Until it is
    // released, a feature call fails with status::DeviceNotConnected when one of them is no longer
    // reached, also when the others succeeded: a sequence of calls (an upload) counts a mouse that
    // went away in its middle as a failure. Holding again replaces the group.
    void HoldDeviceGroup(const THIDDataParam& ReportData);
    void ReleaseDeviceGroup();
    // Waits until the device locks (hid::DeviceLock) of the mice that the feature calls of ReportData
    // reach now are ours, and hands them over: another program's (or account's) feature calls that
    // lock them wait until they are destroyed. One lock per device, taken in the order of the device
    // files, so that two programs locking the same mice never wait for each other. A mouse whose lock
    // cannot be taken is left out. Hold them only for a few calls, never while events are processed.
    std::vector<std::unique_ptr<hid::DeviceLock>> LockFeatureDevices(const THIDDataParam& ReportData);
    // Output report of DATASIZE + 1 bytes (the report ID and DATASIZE data bytes) to every match.
    bool HidFindAndWriteDevice(const THIDDataParam& ReportData);
    // Output report of DATASIZE bytes (report ID included); "" or "*" takes every collection.
    bool HidFindAndWriteDeviceBYHID(const THIDDataParam& ReportData);

    // The collections that the last search (any of the calls above) found but could not open because
    // the system refused access, each device file once. Such a collection counts as absent for the
    // calls: this tells why a mouse that is plugged in was not found.
    const std::vector<TdnHIDInaccessibleDevice>& InaccessibleDevices() const { return m_inaccessible; }

    // Ends every running reader of the program (every transport) and waits until they are gone;
    // reports they had queued and not yet delivered are dropped.
    void HidStopRead();

    // The configured list (owned by the transport).
    const QStringList& GetHIDDeviceList() const { return FHidDeviceList; }
    void SetUsageAndPage(USAGE_AND_PAGE AUsageAndPage) { FUsageAndPage = AUsageAndPage; }
    USAGE_AND_PAGE GetUsageAndPage() const { return FUsageAndPage; }
    QString DeviceID() const { return FDeviceID; }
    void setDeviceID(const QString& id) { FDeviceID = id; }

    // False (both programs): OnData/OnParsedData run on the owner's thread. True: on the reader's thread.
    bool FastOnData() const { return FFastOnData.load(); }
    void setFastOnData(bool fast) { FFastOnData.store(fast); }

    // Events; each is raised only when assigned. OnParsedData follows OnData with the report's
    // ButtonData: the first button usage pressed since the report parsed before (by any reader of the
    // program) in the high word, the first one released in the low word; 0 for a collection or report
    // without buttons (the collection's report descriptor tells). OnDeviceNotConnected comes once per
    // reader whose device went away while it was waiting for a report, on the owner's thread (a reader
    // that finds its device already gone as it starts a read ends without it). An exception from a
    // handler is reported (qWarning) and goes no further. A handler that wants the transport gone
    // uses deleteLater(); with FastOnData set, handlers must not call the transport at all.
    TdnHIDDataReceived OnData;
    TdnHIDParsedDataReceived OnParsedData;
    TdnHIDDeviceNotConnected OnDeviceNotConnected;
    TdnHIDDataReceived OnFastData; // declared; never raised

    // Number of readers of this transport still running (diagnostics and tests).
    int runningReaderCount() const;
    // Number of them that wait for a report now (diagnostics and tests).
    int waitingReaderCount() const;
    // Input reports taken from the devices by this transport's readers so far, delivered or not.
    std::uint64_t reportsTaken() const;

    // The HID backend every call uses; the process default when none was set.
    void setBackend(hid::HidBackend* backend) { m_backend = backend; }

    // The filter rules, exposed for tests. `list` is the configured list, `ids` a collection's IDs.
    static bool passesReadFilter(const QStringList& list, const QString& HIDID,
                                 const std::vector<std::string>& ids);
    static bool passesFeatureFilter(const QStringList& list, const QString& DeviceID,
                                    const std::vector<std::string>& ids);
    static bool passesByHidFilter(const QString& DeviceID, const std::vector<std::string>& ids);
    // The configured list of an ini file: "id1" .. "id101" up to the first empty or missing value.
    static QStringList ReadHIDDeviceList(const QString& configIniPath);

private:
    friend class TdnHidDeviceReadThread;

    USAGE_AND_PAGE FUsageAndPage{0, 0};
    QString FDeviceID;
    QStringList FHidDeviceList;
    std::atomic<bool> FFastOnData{false};
    hid::HidBackend* m_backend = nullptr;

    std::vector<TdnHIDInaccessibleDevice> m_inaccessible;
    std::optional<std::vector<std::string>> m_group; // paths of the held group's collections
    std::vector<std::unique_ptr<TdnHidDeviceReadThread>> m_readers;
    std::atomic<std::uint64_t> m_reportsTaken{0};

    hid::HidBackend& backend() const;
    // A call's status with the held group: a collection of the group that the call did not reach
    // fails it.
    std::uint32_t withGroup(std::uint32_t status, const std::vector<std::string>& reached) const;
    void reapFinishedReaders();
    void stopOwnReaders();

    // Called by readers (any thread) to hand a report / a removal to the owner's thread.
    void queueReport(TdnHidDeviceReadThread* reader, std::uint64_t generation,
                     std::vector<std::uint8_t> report);
    void queueNotConnected(TdnHidDeviceReadThread* reader, std::uint64_t generation);
    void deliverReport(const QString& deviceId, const QString& devicePath,
                       const std::vector<hid::ButtonField>& buttons, const std::uint8_t* report,
                       std::size_t size);
};

} // namespace kv
