#include "core/device/HidReadThread.h"

#include "core/device/HidTransport.h"
#include "platform/ThreadName.h"

#include <QLoggingCategory>

#include <algorithm>
#include <mutex>

namespace kv {

namespace st = hid::status;

namespace {

// The readers' debug strings: off unless a developer asks for them
// (QT_LOGGING_RULES="kv.device.reader.debug=true").
Q_LOGGING_CATEGORY(lcReader, "kv.device.reader", QtWarningMsg)

std::atomic<std::uint64_t> g_generation{1};

// Every reader of the program, so that one stop reaches all of them.
std::mutex g_readersMutex;
std::vector<TdnHidDeviceReadThread*> g_readers;

// After a read error that is neither "nothing waiting" nor "gone", the reader pauses this long before
// it reads again, so that a device stuck in an error state cannot make it spin.
constexpr int kErrorPauseMs = 10;

} // namespace

std::uint64_t TdnHidDeviceReadThread::CurrentGeneration() {
    return g_generation.load(std::memory_order_acquire);
}

std::uint64_t TdnHidDeviceReadThread::BeginNewGeneration() {
    return g_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
}

void TdnHidDeviceReadThread::TerminateAll() {
    std::lock_guard lock(g_readersMutex);
    for (TdnHidDeviceReadThread* r : g_readers)
        r->Terminate();
}

TdnHidDeviceReadThread::TdnHidDeviceReadThread(TdnHIDData* AHIDData, QString ADeviceID, QString ADevicePath,
                                               std::unique_ptr<hid::HidDevice> ADevice)
    : FHIDData(AHIDData), FDeviceID(std::move(ADeviceID)), FDevicePath(std::move(ADevicePath)),
      FDeviceHandle(std::move(ADevice)), m_generation(CurrentGeneration()) {
    if (FDeviceHandle)
        FInputReportLength = FDeviceHandle->info().inputReportByteLength;
    m_inputButtons = std::make_shared<const std::vector<hid::ButtonField>>(
        FDeviceHandle ? FDeviceHandle->info().inputButtons : std::vector<hid::ButtonField>{});
    FReport.resize(FInputReportLength);
    {
        std::lock_guard lock(g_readersMutex);
        g_readers.push_back(this);
    }
    if (!FDeviceHandle || !m_wait.valid()) {
        // Nothing to read from (or no way to be woken): the reader ends at once, raising nothing.
        m_finished.store(true, std::memory_order_release);
        return;
    }
    m_thread = std::thread([this] { Execute(); });
}

TdnHidDeviceReadThread::~TdnHidDeviceReadThread() {
    Terminate();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // cannot happen through the transport; never join oneself
        else
            m_thread.join();
    }
    {
        std::lock_guard lock(g_readersMutex);
        std::erase(g_readers, this);
    }
    FDeviceHandle.reset();
}

void TdnHidDeviceReadThread::Terminate() {
    if (m_terminated.exchange(true, std::memory_order_acq_rel))
        return;
    m_wait.wake();
}

void TdnHidDeviceReadThread::WaitFor() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool TdnHidDeviceReadThread::WaitForInput(bool waitOnDevice, int timeoutMs) {
    if (m_terminated.load(std::memory_order_acquire))
        return false;
    const WakeableWait::Result r = m_wait.wait(waitOnDevice ? FDeviceHandle->pollFd() : -1, timeoutMs);
    // Ready: a timeout, or the device has a report, hung up or failed (readInput tells which).
    return r == WakeableWait::Result::Ready && !m_terminated.load(std::memory_order_acquire);
}

void TdnHidDeviceReadThread::Execute() {
    setCurrentThreadName("hid-reader");
    // A collection without input reports has nothing to read: the reader only waits for its stop.
    if (FInputReportLength == 0 || FDeviceHandle->pollFd() < 0) {
        WaitForInput(false, -1);
        m_finished.store(true, std::memory_order_release);
        return;
    }
    // True while a read waits for its report; its result then tells what happened during the wait.
    bool outstanding = false;
    while (!m_terminated.load(std::memory_order_acquire)) {
        std::size_t got = 0;
        const hid::Status status = FDeviceHandle->readInput(FReport.data(), FReport.size(), &got);
        if (status == st::Success) {
            outstanding = false;
            if (got == 0)
                continue; // an empty read raises nothing
            FHIDData->m_reportsTaken.fetch_add(1, std::memory_order_relaxed);
            FHIDData->queueReport(
                this, m_generation,
                std::vector<std::uint8_t>(FReport.begin(), FReport.begin() + static_cast<long>(got)));
            continue;
        }
        if (status == st::IoPending) {
            // Nothing there yet: the read waits until the device has something or the reader is stopped.
            outstanding = true;
            m_waiting.store(true, std::memory_order_release);
            const bool goOn = WaitForInput(true, -1);
            m_waiting.store(false, std::memory_order_release);
            if (!goOn)
                break;
            continue;
        }
        if (status == st::DeviceNotConnected || status == st::OperationAborted) {
            // Removed while the read waited: reported. Gone before the read started: the reader just ends.
            if (outstanding) {
                qCDebug(lcReader, "ERROR_DEVICE_NOT_CONNECTED++++++++++++++++");
                FHIDData->queueNotConnected(this, m_generation);
            }
            break;
        }
        if (status == st::InvalidHandle)
            break;
        // Any other read error is ignored: pause briefly, then read again.
        outstanding = false;
        if (!WaitForInput(false, kErrorPauseMs))
            break;
    }
    // The handle stays open until the reader object goes (the transport reaps it on its own thread).
    m_finished.store(true, std::memory_order_release);
}

} // namespace kv
