#pragma once
// TdnHidDeviceReadThread, the input-report reader of one HID collection: a thread of its own that waits
// (poll) on the device's descriptor and on a wake-up descriptor, takes every input report the device
// sends and hands it to the transport that started it. It never waits for another thread.
//
// Each read first looks for a report without waiting; only when none is there does the read wait
// (it is outstanding). A device that goes away while a read waits ends the reader with the debug
// string "ERROR_DEVICE_NOT_CONNECTED++++++++++++++++" (logging category kv.device.reader, off by
// default) and OnDeviceNotConnected; a device that is already gone when a read starts (right after a
// report, or at the first read) ends it quietly.
//
// Stopping is a flag, a write to the wake-up descriptor and a join. Every reader carries the stop
// generation that was current when it started; HidStopRead begins a new generation, so a report that a
// stopped reader had already handed over is recognised as stale and dropped.

#include "platform/WakeableWait.h"
#include "platform/hid/HidBackend.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace kv {

class TdnHIDData;

class TdnHidDeviceReadThread {
public:
    // Takes over an open handle on the collection and starts reading at once. A null handle gives a
    // reader that ends at once and raises nothing.
    TdnHidDeviceReadThread(TdnHIDData* AHIDData, QString ADeviceID, QString ADevicePath,
                           std::unique_ptr<hid::HidDevice> ADevice);
    // Stops and joins the thread.
    ~TdnHidDeviceReadThread();

    TdnHidDeviceReadThread(const TdnHidDeviceReadThread&) = delete;
    TdnHidDeviceReadThread& operator=(const TdnHidDeviceReadThread&) = delete;

    // Asks the reader to end (any thread); it ends at its next wake-up, at once when it waits.
    void Terminate();
    // Waits until the thread has ended. Does nothing on the reader's own thread or when already joined.
    void WaitFor();
    // The reading loop has ended (stop, removal or a fatal read error).
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }
    // A read is outstanding: the reader waits for a report (diagnostics and tests).
    bool Waiting() const { return m_waiting.load(std::memory_order_acquire); }

    const QString& DeviceID() const { return FDeviceID; }
    const QString& DevicePath() const { return FDevicePath; }
    // The button fields of the collection's input reports (shared: a queued report takes them along).
    const std::shared_ptr<const std::vector<hid::ButtonField>>& InputButtons() const {
        return m_inputButtons;
    }
    std::uint64_t Generation() const { return m_generation; }

    // The stop generation of the program; HidStopRead begins a new one.
    static std::uint64_t CurrentGeneration();
    static std::uint64_t BeginNewGeneration();
    // Asks every reader of the program to end (it does not wait).
    static void TerminateAll();

private:
    TdnHIDData* FHIDData;
    const QString FDeviceID;
    const QString FDevicePath;
    std::unique_ptr<hid::HidDevice> FDeviceHandle;
    std::size_t FInputReportLength = 0;
    std::vector<std::uint8_t> FReport;
    std::shared_ptr<const std::vector<hid::ButtonField>> m_inputButtons;
    const std::uint64_t m_generation;

    WakeableWait m_wait; // the reader's waits, woken by Terminate
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_waiting{false};
    std::thread m_thread;

    void Execute();
    // Waits until the device has something or the reader is told to stop; false when it must end.
    bool WaitForInput(bool waitOnDevice, int timeoutMs);
};

} // namespace kv
