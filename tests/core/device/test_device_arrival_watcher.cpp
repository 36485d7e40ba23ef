// The device arrival watcher: the change notice soon after creation and the one start arrival about
// 1,500 ms later (also without a hotplug source), arrivals and removals of in-process devices and of a
// kvmouse-emu process, and handlers that throw.

#include "HidTestBackends.h"
#include "support/EmuProcess.h"
#include "support/TestSupport.h"

#include "core/device/DeviceArrivalWatcher.h"
#include "platform/hid/HidBackend.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <stdexcept>

using namespace kv;
using namespace std::chrono_literals;

namespace {

struct Counts {
    int arrivals = 0;
    int removals = 0;
    int changes = 0;
    qint64 firstArrivalMs = -1;
    QObject* lastSender = nullptr;
};

void count(TdnHIDEvent& w, Counts& c, const QElapsedTimer* clock = nullptr) {
    w.OnDeviceArrival = [&c, clock](QObject* sender) {
        if (c.arrivals++ == 0 && clock)
            c.firstArrivalMs = clock->elapsed();
        c.lastSender = sender;
    };
    w.OnDeviceRemove = [&c](QObject* sender) {
        ++c.removals;
        c.lastSender = sender;
    };
    w.OnDeviceChange = [&c](QObject*) { ++c.changes; };
}

// The start arrival comes once, 1,500 ms after creation; tests of later events wait for it first and
// then count from zero.
void passStartArrival(Counts& c) {
    ASSERT_TRUE(kvtest::waitFor([&] { return c.arrivals == 1; }, 5s));
    c = Counts{};
}

class HidEventTest : public ::testing::Test {
protected:
    void SetUp() override { kvtest::coreApp(); }
};

TEST_F(HidEventTest, OneChangeAtOnceAndOneStartArrivalAfter1500ms) {
    sim::InProcessBackend backend;
    backend.addDevice(sim::DeviceIdentity{});
    kvtest::HookedBackend noHotplug(backend);
    noHotplug.hotplugWorks = false;

    QElapsedTimer clock;
    clock.start();
    TdnHIDEvent watcher(backend, nullptr);
    TdnHIDEvent blind(noHotplug, nullptr); // its notifications cannot be set up
    Counts c;
    Counts b;
    count(watcher, c, &clock);
    count(blind, b, &clock);
    EXPECT_TRUE(watcher.isWatching());
    EXPECT_FALSE(blind.isWatching());
    EXPECT_EQ(watcher.UsbGuid(), QStringLiteral("{4d1e55b2-f16f-11cf-88cb-001111000030}"));

    ASSERT_TRUE(kvtest::waitFor([&] { return c.changes == 1 && b.changes == 1; }, 1s));
    EXPECT_EQ(c.arrivals, 0);
    ASSERT_TRUE(kvtest::waitFor([&] { return c.arrivals == 1 && b.arrivals == 1; }, 5s));
    EXPECT_GE(c.firstArrivalMs, 1400);
    EXPECT_EQ(c.lastSender, &watcher);
    EXPECT_EQ(b.lastSender, &blind);
    // The start timer fires once only, and nothing else comes while no device changes.
    kvtest::waitFor([] { return false; }, 1700ms);
    EXPECT_EQ(c.arrivals, 1);
    EXPECT_EQ(c.changes, 1);
    EXPECT_EQ(c.removals, 0);
    EXPECT_EQ(b.arrivals, 1);
}

TEST_F(HidEventTest, PlugAndUnplugOfInProcessDevices) {
    sim::InProcessBackend backend;
    backend.addDevice(sim::DeviceIdentity{});
    TdnHIDEvent watcher(backend, nullptr);
    Counts c;
    count(watcher, c);
    passStartArrival(c);

    backend.unplug(0);
    ASSERT_TRUE(kvtest::waitFor([&] { return c.removals == 1; }, 2s));
    EXPECT_EQ(c.lastSender, &watcher);
    backend.plug(0);
    ASSERT_TRUE(kvtest::waitFor([&] { return c.arrivals == 1; }, 2s));
    EXPECT_EQ(c.changes, 2); // one per change
}

TEST_F(HidEventTest, ThrowingHandlersDoNotEndTheWatcher) {
    sim::InProcessBackend backend;
    backend.addDevice(sim::DeviceIdentity{});
    TdnHIDEvent watcher(backend, nullptr);
    int arrivals = 0;
    int removals = 0;
    int changes = 0;
    watcher.OnDeviceArrival = [&](QObject*) {
        ++arrivals;
        throw std::runtime_error("arrival handler failure");
    };
    ASSERT_TRUE(kvtest::waitFor([&] { return arrivals == 1; }, 5s)); // the start arrival
    arrivals = 0;
    watcher.OnDeviceRemove = [&](QObject*) {
        ++removals;
        throw 42;
    };
    watcher.OnDeviceChange = [&](QObject*) {
        ++changes;
        throw std::logic_error("change handler failure");
    };
    changes = 0;
    for (int round = 1; round <= 2; ++round) {
        backend.unplug(0);
        ASSERT_TRUE(kvtest::waitFor([&] { return removals == round; }, 2s));
        backend.plug(0);
        ASSERT_TRUE(kvtest::waitFor([&] { return arrivals == round; }, 2s));
    }
    EXPECT_EQ(changes, 4);
}

TEST_F(HidEventTest, NoEventAfterDestruction) {
    sim::InProcessBackend backend;
    backend.addDevice(sim::DeviceIdentity{});
    int events = 0;
    {
        TdnHIDEvent watcher(backend, nullptr);
        watcher.OnDeviceArrival = [&](QObject*) { ++events; };
        watcher.OnDeviceRemove = [&](QObject*) { ++events; };
        watcher.OnDeviceChange = [&](QObject*) { ++events; };
        backend.unplug(0); // queued, not yet delivered
    }
    backend.plug(0);
    kvtest::waitFor([] { return false; }, 100ms);
    EXPECT_EQ(events, 0);
}

// The emulator process on the virtual backend's folder: its plug and unplug commands, and a second
// emulated mouse that starts and ends.
TEST_F(HidEventTest, ArrivalAndRemovalOfTheEmulatorProcess) {
    kvtest::TempHome home;
    kvtest::EmuProcess emu;
    ASSERT_TRUE(emu.start({})) << emu.failure();
    std::unique_ptr<hid::HidBackend> backend = hid::createVirtualBackend();
    TdnHIDEvent watcher(*backend, nullptr);
    ASSERT_TRUE(watcher.isWatching());
    Counts c;
    count(watcher, c);
    passStartArrival(c);

    EXPECT_NE(emu.command("unplug").find("ok"), std::string::npos);
    ASSERT_TRUE(kvtest::waitFor([&] { return c.removals == 1; }, 5s));
    EXPECT_EQ(c.arrivals, 0);
    EXPECT_NE(emu.command("plug").find("ok"), std::string::npos);
    ASSERT_TRUE(kvtest::waitFor([&] { return c.arrivals == 1; }, 5s));

    kvtest::EmuProcess second;
    ASSERT_TRUE(second.start({"--name", "second"})) << second.failure();
    ASSERT_TRUE(kvtest::waitFor([&] { return c.arrivals == 2; }, 5s));
    second.stop();
    ASSERT_TRUE(kvtest::waitFor([&] { return c.removals == 2; }, 5s));
    EXPECT_EQ(c.lastSender, &watcher);
}

} // namespace
