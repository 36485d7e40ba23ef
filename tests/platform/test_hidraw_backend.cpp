// The hidraw backend over sysfs fixture trees made here: one entry per top-level collection with the
// Windows-form hardware IDs and report lengths, handles that keep to their own collection's reports,
// a device's lock on its node, and the libudev arrival source on a machine without a udev daemon.

#include "platform/hid/HardwareIds.h"
#include "platform/hid/hidraw/HidrawBackend.h"
#include "platform/hid/hidraw/UdevHotplugMonitor.h"

#include "support/HidrawFixture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace kv::hid;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

using Bytes = kvtest::HidBytes;
using kvtest::FixtureDevice;
using kvtest::keyboardDevice;
using kvtest::kNumberedMouse;
using kvtest::kUnnumberedKeyboard;
using kvtest::kVendorCollection;
using kvtest::mouseDevice;
using kvtest::otherMakersMouseDevice;
using kvtest::SysfsFixture;

Bytes cat(const Bytes& a, const Bytes& b) {
    return kvtest::joinBytes(a, b);
}

void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The other end of a fixture node: what the "device" sends and what it received.
class NodePeer {
public:
    explicit NodePeer(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
    ~NodePeer() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    void send(const Bytes& b) {
        ASSERT_EQ(::write(m_fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    }
    Bytes received() {
        Bytes b(256);
        const ssize_t n = ::read(m_fd, b.data(), b.size());
        b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return b;
    }

private:
    int m_fd;
};

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

} // namespace

TEST(HidrawBackend, OneEntryPerTopLevelCollectionWithWindowsHardwareIds) {
    SysfsFixture fx;
    ASSERT_TRUE(fx.add(mouseDevice()));
    ASSERT_TRUE(fx.add(keyboardDevice()));
    FixtureDevice bt; // not on USB: no interface, no revision
    bt.node = 2;
    bt.bus = 0x0005;
    bt.vendor = 0x046D;
    bt.product = 0xB016;
    bt.descriptor = kVendorCollection;
    ASSERT_TRUE(fx.add(bt));

    auto backend = createHidrawBackend(fx.sysfs(), fx.dev());
    const std::vector<CollectionInfo> all = backend->enumerate();
    ASSERT_EQ(all.size(), 4u);
    // Nodes in number order (2 before 3 before 10), collections in descriptor order.
    EXPECT_EQ(all[0].path, fx.node(2) + "#1");
    EXPECT_EQ(all[1].path, fx.node(3) + "#1");
    EXPECT_EQ(all[2].path, fx.node(3) + "#2");
    EXPECT_EQ(all[3].path, fx.node(10) + "#1");

    const CollectionInfo& mouse = all[1];
    EXPECT_EQ(mouse.usagePage, 0x01);
    EXPECT_EQ(mouse.usage, 0x02);
    EXPECT_EQ(mouse.inputReportByteLength, 5);
    EXPECT_EQ(mouse.featureReportByteLength, 0);
    // Its five buttons, from the device's own descriptor.
    ASSERT_EQ(mouse.inputButtons.size(), 1u);
    EXPECT_EQ(mouse.inputButtons[0].reportId, 1);
    EXPECT_EQ(mouse.inputButtons[0].bitOffset, 0u);
    EXPECT_EQ(mouse.inputButtons[0].count, 5u);
    EXPECT_EQ(mouse.inputButtons[0].usages, (std::vector<UsageRange>{{0x09, 1, 5}}));
    EXPECT_EQ(mouse.hardwareIds, (std::vector<std::string>{
                                     "HID\\VID_1D57&PID_FA60&REV_0105&MI_01&Col01",
                                     "HID\\VID_1D57&PID_FA60&MI_01&Col01",
                                     "HID\\VID_1D57&UP:0001_U:0002",
                                     "HID_DEVICE_SYSTEM_MOUSE",
                                     "HID_DEVICE_UP:0001_U:0002",
                                     "HID_DEVICE",
                                 }));

    const CollectionInfo& vendor = all[2];
    EXPECT_EQ(vendor.usagePage, 0xFFA0);
    EXPECT_EQ(vendor.usage, 0x01);
    EXPECT_EQ(vendor.vendorId, 0x1D57);
    EXPECT_EQ(vendor.productId, 0xFA60);
    EXPECT_EQ(vendor.version, 0x0105);
    EXPECT_EQ(vendor.interfaceNumber, 1);
    EXPECT_EQ(vendor.collectionIndex, 2);
    EXPECT_EQ(vendor.collectionCount, 2);
    EXPECT_EQ(vendor.featureReportByteLength, 4096);
    EXPECT_EQ(vendor.inputReportByteLength, 8);
    EXPECT_EQ(vendor.outputReportByteLength, 0);
    EXPECT_TRUE(vendor.inputButtons.empty());
    EXPECT_EQ(vendor.hardwareIds, (std::vector<std::string>{
                                      "HID\\VID_1D57&PID_FA60&REV_0105&MI_01&Col02",
                                      "HID\\VID_1D57&PID_FA60&MI_01&Col02",
                                      "HID\\VID_1D57&UP:FFA0_U:0001",
                                      "HID_DEVICE_UP:FFA0_U:0001",
                                      "HID_DEVICE",
                                  }));

    // One interface, one collection: neither &MI_ nor &Col.
    const CollectionInfo& keyboard = all[3];
    EXPECT_EQ(keyboard.hardwareIds.at(0), "HID\\VID_04D9&PID_A0CD&REV_0310");
    EXPECT_EQ(keyboard.hardwareIds.at(1), "HID\\VID_04D9&PID_A0CD");
    EXPECT_EQ(keyboard.hardwareIds.at(3), "HID_DEVICE_SYSTEM_KEYBOARD");
    EXPECT_EQ(keyboard.inputReportByteLength, 9);
    EXPECT_EQ(keyboard.outputReportByteLength, 2);
    EXPECT_TRUE(keyboard.inputButtons.empty()); // keys and modifiers are not of the button page
    EXPECT_EQ(keyboard.interfaceNumber, 0);

    const CollectionInfo& other = all[0];
    EXPECT_EQ(other.interfaceNumber, -1);
    EXPECT_EQ(other.version, 0);
    EXPECT_EQ(other.hardwareIds.at(0), "HID\\VID_046D&PID_B016&REV_0000");
}

TEST(HidrawBackend, NodesThatCannotBeUsedAreLeftOut) {
    SysfsFixture fx;
    ASSERT_TRUE(fx.add(mouseDevice()));

    FixtureDevice damaged = keyboardDevice(); // descriptor cut inside its collection
    damaged.node = 4;
    damaged.descriptor.resize(20);
    ASSERT_TRUE(fx.add(damaged));

    FixtureDevice oversized = keyboardDevice(); // longer than any descriptor may be
    oversized.node = 5;
    oversized.descriptor = cat(kUnnumberedKeyboard, Bytes(5000, 0x09));
    ASSERT_TRUE(fx.add(oversized));

    FixtureDevice noNode = keyboardDevice(); // in sysfs, but no device node
    noNode.node = 6;
    noNode.devNode = false;
    ASSERT_TRUE(fx.add(noNode));

    // A broken link and a stray name in the class folder.
    fs::create_directory_symlink(fx.sysfs() + "/devices/missing", fx.sysfs() + "/class/hidraw/hidraw7");
    fs::create_directories(fx.sysfs() + "/class/hidraw/hidrawX");
    fs::create_directories(fx.sysfs() + "/class/hidraw/hidraw08");

    auto backend = createHidrawBackend(fx.sysfs(), fx.dev());
    const std::vector<CollectionInfo> all = backend->enumerate();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].path, fx.node(3) + "#1");
    EXPECT_EQ(all[1].path, fx.node(3) + "#2");

    // No sysfs at all: nothing, quietly.
    EXPECT_TRUE(createHidrawBackend(fx.sysfs() + "/nowhere", fx.dev())->enumerate().empty());
}

// A node the user may not open (no udev rule) is listed, with its device file, and its open says
// that access was refused, not that the device is missing.
TEST(HidrawBackend, NodeThatMayNotBeOpenedIsListedAndRefused) {
    SysfsFixture fx;
    FixtureDevice mouse = mouseDevice();
    mouse.nodeMode = 0;
    ASSERT_TRUE(fx.add(mouse));
    auto backend = createHidrawBackend(fx.sysfs(), fx.dev());
    const kvtest::FilePermissionsHold asAUser;
    const std::vector<CollectionInfo> all = backend->enumerate();
    ASSERT_EQ(all.size(), 2u);
    for (const CollectionInfo& c : all) {
        EXPECT_EQ(c.deviceFile, fx.node(3));
        Status st = status::Success;
        EXPECT_FALSE(backend->open(c.path, &st));
        EXPECT_EQ(st, status::AccessDenied);
    }
}

TEST(HidrawBackend, OpenTakesOnlyCollectionPathsOfItsOwnDeviceFolder) {
    SysfsFixture fx;
    ASSERT_TRUE(fx.add(mouseDevice()));
    auto backend = createHidrawBackend(fx.sysfs() + "/", fx.dev() + "/");

    Status st = status::Success;
    auto dev = backend->open(fx.node(3) + "#2", &st);
    ASSERT_TRUE(dev) << st;
    EXPECT_EQ(st, status::Success);
    EXPECT_EQ(dev->info().path, fx.node(3) + "#2");
    EXPECT_EQ(dev->info().usagePage, 0xFFA0);
    EXPECT_EQ(dev->info().featureReportByteLength, 4096);
    EXPECT_GE(dev->pollFd(), 0);

    const std::string bad[] = {
        fx.node(3) + "#0",
        fx.node(3) + "#3",
        fx.node(3) + "#x",
        fx.node(3) + "#",
        fx.node(4) + "#1",
        "/dev/null#1",
        "/etc/passwd",
        fx.dev() + "/../dev/hidraw3#1",
        fx.dev() + "/hidraw03#1",
        fx.dev() + "/zz#1",
        "",
    };
    for (const std::string& path : bad) {
        st = status::Success;
        EXPECT_FALSE(backend->open(path, &st)) << path;
        EXPECT_EQ(st, status::FileNotFound) << path;
    }
}

TEST(HidrawBackend, FeatureAndOutputRequestsKeepToTheirCollection) {
    SysfsFixture fx;
    ASSERT_TRUE(fx.add(mouseDevice()));
    ASSERT_TRUE(fx.add(keyboardDevice()));
    auto backend = createHidrawBackend(fx.sysfs(), fx.dev());
    Status st = status::Success;
    auto vendor = backend->open(fx.node(3) + "#2", &st);
    auto mouse = backend->open(fx.node(3) + "#1", &st);
    auto keyboard = backend->open(fx.node(10) + "#1", &st);
    ASSERT_TRUE(vendor && mouse && keyboard);

    Bytes report(16, 0xAB);
    report[0] = 2;
    // Refused before anything reaches the device.
    Bytes foreign = report;
    foreign[0] = 1; // the mouse collection's report
    EXPECT_EQ(vendor->setFeature(foreign.data(), foreign.size()), status::InvalidParameter);
    foreign[0] = 9; // nobody's
    EXPECT_EQ(vendor->setFeature(foreign.data(), foreign.size()), status::InvalidParameter);
    Bytes tooLong(4097, 0);
    tooLong[0] = 6;
    EXPECT_EQ(vendor->setFeature(tooLong.data(), tooLong.size()), status::InvalidParameter);
    EXPECT_EQ(vendor->setFeature(nullptr, 16), status::InvalidParameter);
    EXPECT_EQ(vendor->setFeature(report.data(), 0), status::InvalidParameter);
    EXPECT_EQ(mouse->setFeature(report.data(), report.size()), status::InvalidFunction);   // no features
    EXPECT_EQ(vendor->writeOutput(report.data(), report.size()), status::InvalidFunction); // no outputs

    // A request of its own reaches the node; a FIFO does not know the feature ioctls.
    EXPECT_EQ(vendor->setFeature(report.data(), report.size()), status::InvalidFunction);
    Bytes answer = report;
    EXPECT_EQ(vendor->getFeature(answer.data(), answer.size()), status::InvalidFunction);
    EXPECT_EQ(answer, report); // untouched on failure

    // Output reports go out as written, the leading 0 of an unnumbered report included.
    NodePeer peer(fx.node(10));
    ASSERT_TRUE(peer.ok());
    const Bytes leds = {0x00, 0x05};
    EXPECT_EQ(keyboard->writeOutput(leds.data(), leds.size()), status::Success);
    EXPECT_EQ(peer.received(), leds);
    const Bytes numbered = {0x01, 0x05};
    EXPECT_EQ(keyboard->writeOutput(numbered.data(), numbered.size()), status::InvalidParameter);
    const Bytes tooLongOutput = {0x00, 0x05, 0x00};
    EXPECT_EQ(keyboard->writeOutput(tooLongOutput.data(), tooLongOutput.size()), status::InvalidParameter);
}

TEST(HidrawBackend, InputReadsKeepToTheirCollection) {
    SysfsFixture fx;
    ASSERT_TRUE(fx.add(mouseDevice()));
    ASSERT_TRUE(fx.add(keyboardDevice()));
    auto backend = createHidrawBackend(fx.sysfs(), fx.dev());
    Status st = status::Success;
    auto vendor = backend->open(fx.node(3) + "#2", &st);
    auto keyboard = backend->open(fx.node(10) + "#1", &st);
    ASSERT_TRUE(vendor && keyboard);
    NodePeer mousePeer(fx.node(3));
    NodePeer keyboardPeer(fx.node(10));
    ASSERT_TRUE(mousePeer.ok() && keyboardPeer.ok());

    std::uint8_t buf[64];
    std::size_t got = 99;
    EXPECT_EQ(vendor->readInput(buf, sizeof buf, &got), status::IoPending);
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(readable(vendor->pollFd()));

    // The mouse collection's report arrives on the same node: the vendor handle passes it by.
    mousePeer.send({0x01, 0x01, 0x05, 0xFB, 0x00});
    EXPECT_TRUE(readable(vendor->pollFd()));
    EXPECT_EQ(vendor->readInput(buf, sizeof buf, &got), status::IoPending);
    EXPECT_FALSE(readable(vendor->pollFd()));

    const Bytes profileSwitch = {0x08, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
    mousePeer.send(profileSwitch);
    ASSERT_EQ(vendor->readInput(buf, sizeof buf, &got), status::Success);
    EXPECT_EQ(Bytes(buf, buf + got), profileSwitch);

    mousePeer.send(profileSwitch); // cut to what the caller can take
    ASSERT_EQ(vendor->readInput(buf, 3, &got), status::Success);
    EXPECT_EQ(Bytes(buf, buf + got), Bytes(profileSwitch.begin(), profileSwitch.begin() + 3));

    // Unnumbered reports get the 0 in front, as Windows gives them.
    keyboardPeer.send({0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00});
    ASSERT_EQ(keyboard->readInput(buf, sizeof buf, &got), status::Success);
    EXPECT_EQ(Bytes(buf, buf + got), (Bytes{0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}));

    EXPECT_EQ(vendor->readInput(nullptr, 8, &got), status::InvalidParameter);
    EXPECT_EQ(vendor->readInput(buf, sizeof buf, nullptr), status::InvalidParameter);
}

// A device's lock is the lock on its node: every program of every account that may use the device
// takes the same one, and it ends with a holder that dies. Only nodes of the device folder are locked.
TEST(HidrawBackend, DeviceLockIsTheLockOnItsNodeForEveryAccount) {
    SysfsFixture fx;
    FixtureDevice mouse = mouseDevice();
    mouse.nodeMode = 0666; // as a udev rule gives it to the users of the machine
    ASSERT_TRUE(fx.add(mouse));
    FixtureDevice refused = otherMakersMouseDevice();
    refused.nodeMode = 0;
    ASSERT_TRUE(fx.add(refused));
    auto backend = createHidrawBackend(fx.sysfs(), fx.dev());
    const std::string node = fx.node(3);

    std::unique_ptr<DeviceLock> lock = backend->lockDevice(node);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(kvtest::lockedElsewhere(node));
    lock.reset();
    EXPECT_FALSE(kvtest::lockedElsewhere(node));

    // Another account's program holds it, then dies holding it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(fs::path(fx.dev()).parent_path().c_str(), 0711), 0);
        const int holder = kvtest::holdInChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                return false;
            return createHidrawBackend(fx.sysfs(), fx.dev())->lockDevice(node).release() != nullptr;
        });
        ASSERT_GT(holder, 0) << "another account could not lock the node";
        EXPECT_TRUE(kvtest::lockedElsewhere(node));
        kvtest::killChild(holder);
        EXPECT_FALSE(kvtest::lockedElsewhere(node));
    }

    for (const std::string& path : {fx.dev() + "/../dev/hidraw3", fx.node(4), std::string("/etc/passwd"),
                                    fx.dev() + "/hidraw03", std::string()})
        EXPECT_FALSE(backend->lockDevice(path)) << path;
    EXPECT_FALSE(kvtest::lockedElsewhere(fx.node(3)));
    const kvtest::FilePermissionsHold asAUser;
    EXPECT_FALSE(backend->lockDevice(fx.node(5))) << "a node that may not be opened gives no lock";
}

TEST(HidrawBackend, NodeThatReachedItsEndIsGone) {
    // A node whose reads come back empty will never deliver again: the reader must stop, not spin.
    SysfsFixture fx;
    FixtureDevice d = keyboardDevice();
    d.devNode = false;
    ASSERT_TRUE(fx.add(d));
    writeText(fx.node(10), "");
    auto backend = createHidrawBackend(fx.sysfs(), fx.dev());
    Status st = status::Success;
    auto keyboard = backend->open(fx.node(10) + "#1", &st);
    ASSERT_TRUE(keyboard) << st;
    std::uint8_t buf[16];
    std::size_t got = 0;
    EXPECT_EQ(keyboard->readInput(buf, sizeof buf, &got), status::DeviceNotConnected);
}

TEST(HardwareIds, WellKnownCollectionsGetTheirClassId) {
    const struct {
        std::uint16_t page, usage;
        const char* classId; // nullptr: none
    } cases[] = {
        {0x01, 0x02, "HID_DEVICE_SYSTEM_MOUSE"},
        {0x01, 0x06, "HID_DEVICE_SYSTEM_KEYBOARD"},
        {0x01, 0x04, "HID_DEVICE_SYSTEM_GAME"},
        {0x01, 0x05, "HID_DEVICE_SYSTEM_GAME"},
        {0x01, 0x80, "HID_DEVICE_SYSTEM_CONTROL"},
        {0x0C, 0x01, "HID_DEVICE_SYSTEM_CONSUMER"},
        {0xFFA0, 0x01, nullptr},
        {0x01, 0x01, nullptr},
    };
    for (const auto& c : cases) {
        HardwareIdSource src;
        src.vendorId = 0xabcd;
        src.productId = 0x00ef;
        src.usagePage = c.page;
        src.usage = c.usage;
        const std::vector<std::string> ids = hidHardwareIds(src);
        ASSERT_EQ(ids.size(), c.classId ? 6u : 5u);
        EXPECT_EQ(ids[0], "HID\\VID_ABCD&PID_00EF&REV_0000");
        if (c.classId) {
            EXPECT_EQ(ids[3], c.classId);
        }
        EXPECT_EQ(ids.back(), "HID_DEVICE");
    }
    // An interface number of a device with a single interface does not appear.
    HardwareIdSource single;
    single.interfaceNumber = 0;
    single.composite = false;
    EXPECT_EQ(hidHardwareIds(single)[1], "HID\\VID_0000&PID_0000");
    single.composite = true;
    EXPECT_EQ(hidHardwareIds(single)[1], "HID\\VID_0000&PID_0000&MI_00");
}

namespace {
class UdevSource : public ::testing::Test {
protected:
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
};
} // namespace

TEST_F(UdevSource, WithoutUdevDaemonItIsInactiveAndSaysWhy) {
    const QString missing = dir.path() + QStringLiteral("/control");
    UdevHotplugMonitor mon(missing);
    EXPECT_FALSE(mon.isActive());
    EXPECT_TRUE(mon.lastError().contains(QStringLiteral("udev"))) << mon.lastError().toStdString();
    EXPECT_TRUE(mon.lastError().contains(missing));
    int events = 0;
    QObject::connect(&mon, &HotplugMonitor::deviceArrived, [&] { ++events; });
    QObject::connect(&mon, &HotplugMonitor::deviceRemoved, [&] { ++events; });
    kvtest::waitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(events, 0);

    // The backend's own source, on a machine without the daemon's control socket, says the same.
    if (!QFileInfo::exists(QString::fromLatin1(kUdevControlPath))) {
        auto fromBackend = createHidrawBackend("/sys", "/dev")->createHotplugMonitor(nullptr);
        ASSERT_TRUE(fromBackend);
        EXPECT_FALSE(fromBackend->isActive());
        EXPECT_FALSE(fromBackend->lastError().isEmpty());
    }
}

TEST_F(UdevSource, WithUdevDaemonItListensQuietly) {
    // A control socket stand-in: the source opens its netlink monitor and waits for events,
    // which never come here; it must neither report anything nor fail on the way out.
    const QString control = dir.path() + QStringLiteral("/control");
    ASSERT_TRUE(kvtest::writeFile(control, QByteArray()));
    auto mon = std::make_unique<UdevHotplugMonitor>(control);
    if (!mon->isActive()) {
        // A sandbox without netlink sockets: the reason must be given.
        EXPECT_FALSE(mon->lastError().isEmpty());
        return;
    }
    EXPECT_TRUE(mon->lastError().isEmpty());
    int events = 0;
    QObject::connect(mon.get(), &HotplugMonitor::deviceArrived, [&] { ++events; });
    kvtest::waitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(events, 0);
    mon.reset();
}
