// The input-report readers of the HID transport over in-process emulated mice: reports reach OnData on
// the main thread, a removal is reported once, a stop followed by a new search never delivers a report
// twice, and a destroyed transport has joined its readers and raises nothing afterwards.

#include "HidTestBackends.h"
#include "support/TestSupport.h"

#include "core/device/HidTransport.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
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

// A vendor collection whose reads answer as a script says, one step per read; the descriptor it polls
// is always readable. Every script ends with a step that ends the reader.
class ScriptedBackend final : public hid::HidBackend {
public:
    struct Step {
        hid::Status status;
        Bytes report; // for Success
    };
    std::vector<Step> script;

    std::vector<hid::CollectionInfo> enumerate() override { return {info()}; }
    std::unique_ptr<hid::HidDevice> open(const std::string&, hid::Status* st) override {
        *st = hid::status::Success;
        return std::make_unique<Device>(info(), std::deque<Step>(script.begin(), script.end()));
    }
    std::unique_ptr<hid::HotplugMonitor> createHotplugMonitor(QObject* parent) override {
        return std::make_unique<NoMonitor>(parent);
    }

private:
    static hid::CollectionInfo info() {
        hid::CollectionInfo c;
        c.path = "scripted#1";
        c.hardwareIds = {"HID\\VID_7A4B&PID_0101&REV_0100"};
        c.usagePage = kMouseVendorCollection.UsagePage;
        c.usage = kMouseVendorCollection.Usage;
        c.inputReportByteLength = 8;
        return c;
    }
    class NoMonitor final : public hid::HotplugMonitor {
    public:
        using hid::HotplugMonitor::HotplugMonitor;
        bool isActive() const override { return false; }
        QString lastError() const override { return QStringLiteral("none"); }
    };
    class Device final : public hid::HidDevice {
    public:
        Device(hid::CollectionInfo info, std::deque<Step> steps)
            : m_info(std::move(info)), m_steps(std::move(steps)), m_fd(::eventfd(1, EFD_CLOEXEC)) {}
        ~Device() override { ::close(m_fd); }
        const hid::CollectionInfo& info() const override { return m_info; }
        hid::Status setFeature(const std::uint8_t*, std::size_t) override {
            return hid::status::InvalidFunction;
        }
        hid::Status getFeature(std::uint8_t*, std::size_t) override { return hid::status::InvalidFunction; }
        hid::Status writeOutput(const std::uint8_t*, std::size_t) override {
            return hid::status::InvalidFunction;
        }
        int pollFd() const override { return m_fd; }
        hid::Status readInput(std::uint8_t* buf, std::size_t cap, std::size_t* got) override {
            *got = 0;
            if (m_steps.empty())
                return hid::status::InvalidHandle;
            const Step step = m_steps.front();
            m_steps.pop_front();
            if (step.status == hid::status::Success) {
                *got = std::min(cap, step.report.size());
                std::copy(step.report.begin(), step.report.begin() + static_cast<long>(*got), buf);
            }
            return step.status;
        }

    private:
        hid::CollectionInfo m_info;
        std::deque<Step> m_steps;
        int m_fd;
    };
};

// Counts the debug strings of removed devices (from any thread).
std::atomic<int> g_notConnectedStrings{0};
void countNotConnectedStrings(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.contains(QStringLiteral("ERROR_DEVICE_NOT_CONNECTED++++++++++++++++")))
        ++g_notConnectedStrings;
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
    // Unplugged while their reads wait (a device gone before a read starts ends its reader quietly).
    ASSERT_TRUE(waitWithoutEvents([&] { return hid->waitingReaderCount() == 2; }, 5s));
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

// A removal is reported only for a read that was waiting when the device went: a device that is already
// gone when a read starts (right after a report, or at the very first read) ends the reader quietly.
TEST_F(HidReaderTest, RemovalIsReportedOnlyForAReadThatWasWaiting) {
    namespace st = hid::status;
    const Bytes profileReport = {8, 1, 2, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<ScriptedBackend::Step> script;
        std::size_t removals;
        std::size_t reports;
    };
    const std::vector<Case> cases = {
        {"removed while the read waits", {{st::IoPending, {}}, {st::DeviceNotConnected, {}}}, 1, 0},
        {"aborted while the read waits", {{st::IoPending, {}}, {st::OperationAborted, {}}}, 1, 0},
        {"removed while waiting after a report",
         {{st::Success, profileReport}, {st::IoPending, {}}, {st::DeviceNotConnected, {}}},
         1,
         1},
        {"gone as the read after a report starts",
         {{st::Success, profileReport}, {st::DeviceNotConnected, {}}},
         0,
         1},
        {"gone at the first read", {{st::DeviceNotConnected, {}}}, 0, 0},
        {"aborted at the first read", {{st::OperationAborted, {}}}, 0, 0},
        {"handle no longer valid", {{st::IoPending, {}}, {st::InvalidHandle, {}}}, 0, 0},
    };
    const QtMessageHandler previous = qInstallMessageHandler(countNotConnectedStrings);
    // The debug string is a developer's: a normal run prints nothing, the logging rule shows it.
    for (const bool debugOn : {false, true}) {
        QLoggingCategory::setFilterRules(debugOn ? QStringLiteral("kv.device.reader.debug=true") : QString());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (debugOn ? ", debug strings on" : ", default logging"));
            ScriptedBackend scripted;
            scripted.script = c.script;
            deliveries.clear();
            removals.clear();
            g_notConnectedStrings = 0;
            makeTransport();
            hid->setBackend(&scripted);
            search();
            ASSERT_TRUE(waitWithoutEvents([&] { return hid->runningReaderCount() == 0; }, 5s));
            settle(50ms);
            EXPECT_EQ(removals.size(), c.removals);
            EXPECT_EQ(g_notConnectedStrings.load(), debugOn ? static_cast<int>(c.removals) : 0);
            EXPECT_EQ(deliveries.size(), c.reports);
            hid.reset();
        }
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
}

// A mouse with a standard mouse collection beside its vendor collection: OnParsedData gives the
// buttons of the mouse collection's reports as its report descriptor declares them (the first pressed
// since the report before in the high word, the first released in the low word); the vendor reports
// have none and leave the previous list as it was.
TEST_F(HidReaderTest, ParsedDataTellsTheButtonsPressedAndReleasedSinceTheReportBefore) {
    sim::DeviceIdentity identity;
    identity.name = "m";
    sim::DeviceServer& mouse = backend.addDevice(identity, sim::FirmwareModel::Layout::MouseThenVendor);
    makeTransport();
    std::vector<std::pair<std::uint8_t, std::uint32_t>> parsed;
    hid->OnParsedData = [&](const QString&, const QString&, std::uint8_t reportId, std::uint32_t buttons) {
        parsed.emplace_back(reportId, buttons);
    };
    hid->HidFindAndReadDevice(USAGE_AND_PAGE{0x02, 0x01}, QStringLiteral("*")); // the mouse collection
    search();                                                                   // the vendor collection
    ASSERT_EQ(hid->runningReaderCount(), 2);

    const struct {
        Bytes report;
        std::uint32_t buttons;
    } steps[] = {
        {{1, 0x01, 0, 0, 0}, 0x00010000}, // button 1 pressed
        {{1, 0x03, 5, 0, 0}, 0x00020000}, // button 2 as well (the pointer moves: no button)
        {{8, 1, 2, 0, 0, 0, 0, 0}, 0},    // the vendor collection's profile report
        {{1, 0x02, 0, 0, 0}, 0x00000001}, // button 1 released
        {{1, 0x04, 0, 0, 0}, 0x00030002}, // button 3 pressed, 2 released
        {{1, 0xF8, 0, 0, 0}, 0x00000003}, // padding bits are no buttons: 3 released
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        ASSERT_EQ(mouse.sendInput(steps[i].report), 1u);
        ASSERT_TRUE(kvtest::waitFor([&] { return parsed.size() == i + 1; }, 5s)) << i;
        EXPECT_EQ(parsed[i], std::make_pair(steps[i].report[0], steps[i].buttons)) << i;
    }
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
