// The input-report readers of the HID transport over in-process emulated mice: reports reach OnData on
// the main thread, a removal is reported once, a stop followed by a new search never delivers a report
// twice, and a destroyed transport has joined its readers and raises nothing afterwards.

#include "HidTestBackends.h"
#include "support/TestSupport.h"

#include "core/dnHIDData.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kv;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Delivery {
    QString deviceId;
    QString path;
    std::uint8_t reportId = 0;
    Bytes data;
    bool onMainThread = false;
};

// Waits without running the event loop (so that queued deliveries stay queued).
bool waitWithoutEvents(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs the event loop for a while, so that anything still queued arrives.
void settle(std::chrono::milliseconds d = 100ms) {
    kvtest::waitFor([] { return false; }, d);
}

class HidReaderTest : public ::testing::Test {
protected:
    sim::InProcessBackend backend;
    std::unique_ptr<TdnHIDData> hid;
    std::vector<Delivery> deliveries;
    std::vector<QString> removals;

    void SetUp() override { kvtest::coreApp(); }
    void TearDown() override { hid.reset(); }

    sim::DeviceServer& addMouse(const char* name, std::uint16_t pid = 0x0101) {
        sim::DeviceIdentity id;
        id.name = name;
        id.productId = pid;
        return backend.addDevice(id);
    }

    void makeTransport() {
        hid = std::make_unique<TdnHIDData>(QString(), nullptr);
        hid->setBackend(&backend);
        hid->OnData = [this](const QString& id, const QString& path, std::uint8_t reportId,
                             const std::uint8_t* data, std::uint16_t size) {
            deliveries.push_back({id, path, reportId, Bytes(data, data + size),
                                  QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
        hid->OnDeviceNotConnected = [this](const QString&, const QString& path) { removals.push_back(path); };
    }

    void search() { hid->HidFindAndReadDevice(kMouseVendorCollection, QStringLiteral("*")); }
};

TEST_F(HidReaderTest, ProfileReportReachesOnDataOnTheMainThread) {
    sim::DeviceServer& mouse = addMouse("m");
    makeTransport();
    search();
    ASSERT_EQ(hid->runningReaderCount(), 1);

    std::size_t reached = 0;
    ASSERT_TRUE(mouse.switchProfile(3, &reached));
    EXPECT_EQ(reached, 1u);
    ASSERT_TRUE(kvtest::waitFor([&] { return !deliveries.empty(); }, 5s));
    const Delivery& d = deliveries.front();
    EXPECT_EQ(d.reportId, 8);
    EXPECT_EQ(d.data, (Bytes{1, 3, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(d.onMainThread);
    EXPECT_EQ(d.deviceId, QStringLiteral("HID\\VID_7A4B&PID_0101&REV_0100"));
    EXPECT_EQ(d.path, QStringLiteral("inproc:m#1"));

    // A button press: the press and the release, in order.
    ASSERT_TRUE(mouse.pressButton(2));
    ASSERT_TRUE(kvtest::waitFor([&] { return deliveries.size() == 3; }, 5s));
    EXPECT_EQ(deliveries[1].reportId, 7);
    EXPECT_EQ(deliveries[1].data.size(), 7u);
    EXPECT_EQ(deliveries[1].data[0], 4); // 1 shl 2
    EXPECT_EQ(deliveries[2].data, Bytes(7, 0));
    settle(50ms);
    EXPECT_EQ(deliveries.size(), 3u);
}

TEST_F(HidReaderTest, TwoDevicesTwoReadersEachWithItsOwnNames) {
    sim::DeviceServer& a = addMouse("a", 0x0101);
    sim::DeviceServer& b = addMouse("b", 0x0102);
    makeTransport();
    search();
    EXPECT_EQ(hid->runningReaderCount(), 2);
    a.changeDpiStage(2);
    ASSERT_TRUE(kvtest::waitFor([&] { return deliveries.size() == 1; }, 5s));
    b.switchProfile(4);
    ASSERT_TRUE(kvtest::waitFor([&] { return deliveries.size() == 2; }, 5s));
    EXPECT_EQ(deliveries[0].path, QStringLiteral("inproc:a#1"));
    EXPECT_EQ(deliveries[0].data[0], 2);
    EXPECT_EQ(deliveries[1].path, QStringLiteral("inproc:b#1"));
    EXPECT_EQ(deliveries[1].deviceId, QStringLiteral("HID\\VID_7A4B&PID_0102&REV_0100"));
    EXPECT_EQ(deliveries[1].data[1], 4);
}

TEST_F(HidReaderTest, UnplugIsReportedOnceAndEndsTheReader) {
    addMouse("a", 0x0101);
    sim::DeviceServer& b = addMouse("b", 0x0102);
    makeTransport();
    search();
    ASSERT_EQ(hid->runningReaderCount(), 2);
    backend.unplug(0);
    ASSERT_TRUE(kvtest::waitFor([&] { return !removals.empty(); }, 5s));
    settle();
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0], QStringLiteral("inproc:a#1"));
    EXPECT_EQ(hid->runningReaderCount(), 1);

    // The other reader goes on.
    b.switchProfile(1);
    ASSERT_TRUE(kvtest::waitFor([&] { return deliveries.size() == 1; }, 5s));

    // Plugged in again: a new search reads it again.
    backend.plug(0);
    hid->HidStopRead();
    search();
    EXPECT_EQ(hid->runningReaderCount(), 2);
    backend.device(0).switchProfile(2);
    ASSERT_TRUE(kvtest::waitFor([&] { return deliveries.size() == 2; }, 5s));
    EXPECT_EQ(deliveries[1].path, QStringLiteral("inproc:a#1"));
    EXPECT_EQ(removals.size(), 1u);
}

TEST_F(HidReaderTest, StopAndNewSearchWithADeliveryPendingNeverDeliverTwice) {
    sim::DeviceServer& mouse = addMouse("m");
    makeTransport();
    search();

    // Report A is taken by the reader and waits in the queue for the main thread.
    mouse.switchProfile(1);
    ASSERT_TRUE(waitWithoutEvents([&] { return hid->reportsTaken() == 1; }, 5s));
    hid->HidStopRead();
    EXPECT_EQ(hid->runningReaderCount(), 0);
    // The stopped reader let go of the device.
    EXPECT_TRUE(waitWithoutEvents([&] { return mouse.openHandleCount() == 0; }, 5s));
    search();
    ASSERT_EQ(hid->runningReaderCount(), 1);

    // Report B comes after the new search.
    std::size_t reached = 0;
    mouse.switchProfile(2, &reached);
    EXPECT_EQ(reached, 1u); // one reader only
    ASSERT_TRUE(kvtest::waitFor([&] { return !deliveries.empty(); }, 5s));
    settle();
    // A was handed over by a stopped reader: dropped. B: exactly once.
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].data[1], 2);
}

TEST_F(HidReaderTest, StopReachesTheReadersOfEveryTransport) {
    addMouse("m");
    makeTransport();
    TdnHIDData other(QString(), nullptr);
    other.setBackend(&backend);
    other.HidFindAndReadDevice(kMouseVendorCollection, QStringLiteral("*"));
    search();
    ASSERT_EQ(other.runningReaderCount(), 1);
    hid->HidStopRead();
    EXPECT_EQ(hid->runningReaderCount(), 0);
    EXPECT_TRUE(waitWithoutEvents([&] { return other.runningReaderCount() == 0; }, 5s));
}

TEST_F(HidReaderTest, DestroyedTransportJoinsItsReadersAndRaisesNothingAfterwards) {
    sim::DeviceServer& mouse = addMouse("m");
    makeTransport();
    search();
    mouse.switchProfile(3);
    ASSERT_TRUE(waitWithoutEvents([&] { return hid->reportsTaken() == 1; }, 5s));
    // Reports keep coming while the transport goes.
    std::atomic<bool> flood{true};
    std::thread sender([&] {
        while (flood)
            mouse.changeDpiStage(1);
    });
    std::this_thread::sleep_for(5ms);
    hid.reset();
    // Joined: the readers' handles are closed (the device sees it a moment later).
    EXPECT_TRUE(waitWithoutEvents([&] { return mouse.openHandleCount() == 0; }, 5s));
    flood = false;
    sender.join();
    // The removal of the device after the transport is gone reaches nobody either.
    backend.unplug(0);
    settle();
    EXPECT_TRUE(deliveries.empty());
    EXPECT_TRUE(removals.empty());
}

TEST_F(HidReaderTest, ThrowingHandlerDoesNotStopTheReader) {
    sim::DeviceServer& mouse = addMouse("m");
    makeTransport();
    int calls = 0;
    hid->OnData = [&](const QString&, const QString&, std::uint8_t, const std::uint8_t*, std::uint16_t) {
        ++calls;
        throw std::runtime_error("handler failure");
    };
    int parsed = 0;
    hid->OnParsedData = [&](const QString&, const QString&, std::uint8_t reportId, std::uint32_t buttons) {
        EXPECT_EQ(reportId, 8);
        EXPECT_EQ(buttons, 0u); // no button usages in the vendor reports
        ++parsed;
    };
    search();
    mouse.switchProfile(0);
    mouse.switchProfile(1);
    ASSERT_TRUE(kvtest::waitFor([&] { return calls == 2 && parsed == 2; }, 5s));
    EXPECT_EQ(hid->runningReaderCount(), 1);
}

TEST_F(HidReaderTest, FastOnDataRunsOnTheReaderThread) {
    sim::DeviceServer& mouse = addMouse("m");
    makeTransport();
    hid->setFastOnData(true);
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{true};
    hid->OnData = [&](const QString&, const QString&, std::uint8_t, const std::uint8_t*, std::uint16_t size) {
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        EXPECT_EQ(size, 7);
        ++calls;
    };
    search();
    mouse.switchProfile(2);
    ASSERT_TRUE(waitWithoutEvents([&] { return calls == 1; }, 5s));
    EXPECT_FALSE(onMain);
}

} // namespace
