// The emulated device served in-process over socket pairs: feature frames through real handles, input
// reports on open readers, unplug and plug, two devices, and the server's refusal of bad peers/frames.

#include "platform/hid/virtual/VirtualHidDevice.h"
#include "platform/hid/virtual/VirtualHidProtocol.h"
#include "sim/InProcessBackend.h"
#include "support/TestSupport.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <numeric>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using namespace kv::sim;
namespace st = kv::hid::status;
using kvtest::featureReport;
using kvtest::nextInput;

namespace {

// Polls with a zero timeout, so this is true only when a report is already queued on the handle;
// the tests use it to check that nothing came after the reports they expected.
bool hasInput(hid::HidDevice& dev) {
    pollfd p{dev.pollFd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Casts the type byte straight to FrameType, so records can carry types the device must refuse (a
// reply, an input report) as well as requests; encodeFrame lays out the bytes.
Bytes rawRecord(std::uint8_t type, std::uint32_t seq, const Bytes& payload) {
    hid::vhid::Frame f;
    f.type = static_cast<hid::vhid::FrameType>(type);
    f.sequence = seq;
    f.payload = payload;
    Bytes out;
    hid::vhid::encodeFrame(f, &out);
    return out;
}

// Sends a record on a raw connection and returns the reply (status in *status), or nothing when the
// server closed the connection instead.
std::optional<hid::vhid::Frame> roundTrip(int fd, const Bytes& record) {
    // MSG_NOSIGNAL makes a send to a connection the server has already closed return an error
    // instead of raising SIGPIPE; a short send also counts as no reply.
    if (::send(fd, record.data(), record.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(record.size()))
        return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    // Waits at most 2 s; poll also wakes on a hangup, and then receiveFrame fails, so a closed
    // connection ends in nullopt like a missing reply.
    if (::poll(&p, 1, 2000) <= 0)
        return std::nullopt;
    hid::vhid::Frame f;
    if (hid::vhid::receiveFrame(fd, &f) != st::Success)
        return std::nullopt;
    return f;
}

// One connection the server takes over directly: the server adopts one end of a socket pair, the
// test keeps the other and closes it when the object goes out of scope.
struct RawConnection {
    int fd = -1;
    explicit RawConnection(DeviceServer& server) {
        int sv[2];
        // SOCK_SEQPACKET keeps record boundaries, so each send arrives as exactly one record; the
        // malformed cases depend on the server seeing the lengths as sent.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
        EXPECT_TRUE(server.adopt(sv[0]));
        // sv[0] now belongs to the server; the test's end is made non-blocking right after, so a
        // receive never hangs.
        fd = sv[1];
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    ~RawConnection() { ::close(fd); }
};

} // namespace

TEST(InProcessDevice, BlockRoundTripsThroughFeatureFramesOfTheRightIdAndSize) {
    InProcessBackend backend;
    DeviceServer& device = backend.addDevice(DeviceIdentity{});
    const auto found = backend.enumerate();
    ASSERT_EQ(found.size(), 1u);
    const hid::CollectionInfo& c = found[0];
    // Paths are "inproc:" plus the device name, then "#" and the collection number counted from 1.
    EXPECT_EQ(c.path, "inproc:kvmouse#1");
    EXPECT_EQ(c.usagePage, 0xFFA0);
    EXPECT_EQ(c.usage, 1);
    EXPECT_EQ(c.featureReportByteLength, 4096);
    EXPECT_EQ(c.inputReportByteLength, 8);
    EXPECT_EQ(c.outputReportByteLength, 0);
    ASSERT_FALSE(c.hardwareIds.empty());
    EXPECT_EQ(c.hardwareIds[0], "HID\\VID_7A4B&PID_0101&REV_0100");

    hid::Status s = st::GenFailure;
    auto dev = backend.open(c.path, &s);
    ASSERT_TRUE(dev) << s;
    // 77 bytes 0xA0, 0xA1, ... 0xEC (0xA0 + 76), written by command 2 at address 0x90 in report 4,
    // which featureReport pads to 1024 bytes as the log below shows.
    Bytes block(77);
    std::iota(block.begin(), block.end(), std::uint8_t{0xA0});
    const Bytes write = featureReport(4, 2, 0x90, 77, block);
    ASSERT_EQ(dev->setFeature(write.data(), write.size()), st::Success);
    // The read request is only the header in the 16-byte report 2; its data comes back through a
    // later get of report 4.
    const Bytes read = featureReport(2, 3, 0x90, 77);
    ASSERT_EQ(dev->setFeature(read.data(), read.size()), st::Success);
    // 0xCC fills the buffer so that bytes the device does not write stand out; byte 0 selects
    // report 4. The payload starts after the 8 header bytes, so bytes 8..84 hold the 77 bytes
    // read.
    Bytes reply(1024, 0xCC);
    reply[0] = 4;
    ASSERT_EQ(dev->getFeature(reply.data(), reply.size()), st::Success);
    EXPECT_EQ(reply[0], 4);
    // Byte 1 of the answer repeats the read command (3).
    EXPECT_EQ(reply[1], 3);
    EXPECT_EQ(Bytes(reply.begin() + 8, reply.begin() + 85), block);

    std::vector<std::string> log;
    // The model is only looked at inside withModel; the log is copied out as strings so it can be
    // compared after the lambda returns.
    device.withModel([&](FirmwareModel& m) {
        for (const LogEntry& e : m.log())
            log.push_back(e.toString());
        EXPECT_EQ(m.readMemory(0x90, 77), block);
    });
    // Each entry is numbered in call order with report ID and size, and a get names the pending
    // read it answers.
    EXPECT_EQ(log, (std::vector<std::string>{"#1 set id=4 size=1024 cmd=2 write addr=0x0090 len=77",
                                             "#2 set id=2 size=16 cmd=3 read addr=0x0090 len=77",
                                             "#3 get id=4 size=1024 answers read addr=0x0090 len=77"}));

    // A frame of the wrong size for its ID is refused by the device and reaches nothing.
    const Bytes shortWrite(write.begin(), write.begin() + 64);
    // 64 bytes of report 4, which is 1024 bytes long: refused with InvalidParameter before the
    // model sees it.
    EXPECT_EQ(dev->setFeature(shortWrite.data(), shortWrite.size()), st::InvalidParameter);
    // Injected failures surface through the handle, then calls work again.
    device.withModel([](FirmwareModel& m) { m.failNextFeatureCalls(1, st::NotReady); });
    // failNextFeatureCalls(1, NotReady) fails exactly one call with that status; the next
    // identical call succeeds.
    EXPECT_EQ(dev->setFeature(write.data(), write.size()), st::NotReady);
    EXPECT_EQ(dev->setFeature(write.data(), write.size()), st::Success);

    // An unplug due after two more calls: both are answered, the third finds no device.
    EXPECT_TRUE(device.unplugAfter(2));
    // The counter drops by one for each answered call, a set and a get alike: 2 after arming, 1
    // after the set, 0 after the get, and the next set finds the device gone.
    EXPECT_EQ(device.pendingUnplug(), 2);
    EXPECT_EQ(dev->setFeature(write.data(), write.size()), st::Success);
    EXPECT_EQ(dev->getFeature(reply.data(), reply.size()), st::Success);
    EXPECT_EQ(dev->setFeature(write.data(), write.size()), st::DeviceNotConnected);
    EXPECT_FALSE(device.isPlugged());
    EXPECT_EQ(device.pendingUnplug(), 0);
    // unplugAfter returns false on a device that is already unplugged.
    EXPECT_FALSE(device.unplugAfter(1)) << "already unplugged";
    // Devices are addressed by index in the order addDevice added them, 0 being the first.
    backend.plug(0);
    // Even on a plugged device, a count of 0 arms nothing and returns false.
    EXPECT_FALSE(device.unplugAfter(0));
}

TEST(InProcessDevice, ButtonPressArrivesOnEveryOpenReaderFollowedByTheRelease) {
    InProcessBackend backend;
    DeviceServer& device = backend.addDevice(DeviceIdentity{});
    hid::Status s = st::GenFailure;
    auto a = backend.open("inproc:kvmouse#1", &s);
    auto b = backend.open("inproc:kvmouse#1", &s);
    ASSERT_TRUE(a && b);
    // Waits until the server has counted both handles, so the press is sent to both of them.
    ASSERT_TRUE(kvtest::waitFor([&] { return device.openHandleCount() == 2; }, std::chrono::seconds(2)));
    std::size_t reached = 0;
    // Button N sets bit N of byte 1 of report 7: button 4 gives 0x10 (1 << 4); the release follows
    // with byte 1 cleared.
    ASSERT_TRUE(device.pressButton(4, &reached));
    EXPECT_EQ(reached, 2u);
    for (auto* dev : {a.get(), b.get()}) {
        EXPECT_EQ(nextInput(*dev), (Bytes{0x07, 0x10, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(nextInput(*dev), (Bytes{0x07, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_FALSE(hasInput(*dev));
    }
    // Profile and DPI changes come as report 8: byte 1 is the kind (1 profile, 2 DPI stage) and
    // byte 2 the new value.
    ASSERT_TRUE(device.switchProfile(2));
    EXPECT_EQ(nextInput(*a), (Bytes{0x08, 1, 2, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(device.changeDpiStage(4));
    EXPECT_EQ(nextInput(*a), (Bytes{0x08, 2, 4, 0, 0, 0, 0, 0}));
    // Reading the active profile back through the memory map.
    const Bytes read = featureReport(2, 3, 0x43, 1);
    ASSERT_EQ(a->setFeature(read.data(), read.size()), st::Success);
    Bytes reply(16, 0);
    reply[0] = 2;
    ASSERT_EQ(a->getFeature(reply.data(), reply.size()), st::Success);
    EXPECT_EQ(reply[8], 2);
}

TEST(InProcessDevice, UnplugGivesDeviceNotConnectedAndARemovalThenPlugBringsItBack) {
    // A Qt application object exists before the hotplug monitor is made, since the monitor's
    // signals are collected through QObject::connect below.
    kvtest::coreApp();
    InProcessBackend backend;
    DeviceServer& device = backend.addDevice(DeviceIdentity{});
    auto monitor = backend.createHotplugMonitor();
    std::vector<QString> removed;
    std::vector<QString> arrived;
    QObject::connect(monitor.get(), &hid::HotplugMonitor::deviceRemoved,
                     [&](const QString& p) { removed.push_back(p); });
    QObject::connect(monitor.get(), &hid::HotplugMonitor::deviceArrived,
                     [&](const QString& p) { arrived.push_back(p); });

    hid::Status s = st::GenFailure;
    auto dev = backend.open("inproc:kvmouse#1", &s);
    ASSERT_TRUE(dev);
    // Writes 4 at 0x43 before the unplug, so the read after the plug can show that memory was
    // kept.
    const Bytes w = featureReport(2, 2, 0x43, 1, {4});
    ASSERT_EQ(dev->setFeature(w.data(), w.size()), st::Success);

    backend.unplug(0);
    // The reader wakes up and learns that the device is gone; every call on the handle says so.
    pollfd p{dev->pollFd(), POLLIN, 0};
    // The handle's fd becomes readable on an unplug, so a reader waiting in poll wakes instead of
    // blocking.
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    std::uint8_t buf[8];
    std::size_t got = 0;
    EXPECT_EQ(dev->readInput(buf, sizeof buf, &got), st::DeviceNotConnected);
    EXPECT_EQ(dev->setFeature(w.data(), w.size()), st::DeviceNotConnected);
    ASSERT_TRUE(kvtest::waitFor([&] { return !removed.empty(); }, std::chrono::seconds(2)));
    // The removal names the device path, without the "#1" collection suffix.
    EXPECT_EQ(removed, std::vector<QString>{QStringLiteral("inproc:kvmouse")});
    EXPECT_TRUE(backend.enumerate().empty());
    // An unplugged device is absent from enumeration, and opening its old path fails with
    // FileNotFound.
    EXPECT_EQ(backend.open("inproc:kvmouse#1", &s), nullptr);
    EXPECT_EQ(s, st::FileNotFound);
    std::size_t reached = 99;
    // pressButton still returns true when no handle is open; only the count of reached handles is
    // 0.
    EXPECT_TRUE(device.pressButton(1, &reached));
    EXPECT_EQ(reached, 0u) << "an unplugged device reaches nobody";

    backend.plug(0);
    ASSERT_TRUE(kvtest::waitFor([&] { return !arrived.empty(); }, std::chrono::seconds(2)));
    ASSERT_EQ(backend.enumerate().size(), 1u);
    auto again = backend.open("inproc:kvmouse#1", &s);
    ASSERT_TRUE(again);
    const Bytes read = featureReport(2, 3, 0x43, 1);
    ASSERT_EQ(again->setFeature(read.data(), read.size()), st::Success);
    Bytes reply(16, 0);
    reply[0] = 2;
    ASSERT_EQ(again->getFeature(reply.data(), reply.size()), st::Success);
    EXPECT_EQ(reply[8], 4) << "memory survives an unplug";
}

TEST(InProcessDevice, SecondDeviceWithAMouseCollectionFirst) {
    InProcessBackend backend;
    backend.addDevice(DeviceIdentity{});
    DeviceIdentity second;
    second.name = "second";
    second.productId = 0x0102;
    second.interfaceNumber = 1;
    // MouseThenVendor puts a mouse collection (usage page 1, usage 2) first as "#1" and the vendor
    // collection second as "#2"; with the first device's one collection, enumerate lists 3.
    DeviceServer& dev2 = backend.addDevice(second, FirmwareModel::Layout::MouseThenVendor);
    const auto found = backend.enumerate();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1].path, "inproc:second#1");
    EXPECT_EQ(found[1].usagePage, 1);
    EXPECT_EQ(found[1].usage, 2);
    EXPECT_EQ(found[1].collectionCount, 2);
    EXPECT_EQ(found[1].interfaceNumber, 1);
    // interfaceNumber 1 adds "&MI_01" and the collection number adds "&Col01" or "&Col02"; the
    // vendor collection also gets a second ID without the REV part.
    EXPECT_EQ(found[1].hardwareIds[0], "HID\\VID_7A4B&PID_0102&REV_0100&MI_01&Col01");
    EXPECT_EQ(found[2].path, "inproc:second#2");
    EXPECT_EQ(found[2].usagePage, 0xFFA0);
    EXPECT_EQ(found[2].hardwareIds[0], "HID\\VID_7A4B&PID_0102&REV_0100&MI_01&Col02");
    EXPECT_EQ(found[2].hardwareIds[1], "HID\\VID_7A4B&PID_0102&MI_01&Col02");
    EXPECT_EQ(found[2].featureReportByteLength, 4096);

    hid::Status s = st::GenFailure;
    auto mouse = backend.open(found[1].path, &s);
    auto vendor = backend.open(found[2].path, &s);
    ASSERT_TRUE(mouse && vendor);
    ASSERT_TRUE(kvtest::waitFor([&] { return dev2.openHandleCount() == 2; }, std::chrono::seconds(2)));
    // Each report goes to the handles of the collection that declares it.
    ASSERT_TRUE(dev2.pressButton(0));
    EXPECT_EQ(nextInput(*vendor), (Bytes{0x07, 0x01, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dev2.sendInput({0x01, 0x01, 0x05, 0xFB, 0x00}), 1u);
    EXPECT_EQ(nextInput(*mouse), (Bytes{0x01, 0x01, 0x05, 0xFB, 0x00}));
    EXPECT_FALSE(hasInput(*mouse)) << "the vendor reports never reach the mouse collection";
    // Feature reports belong to the vendor collection only.
    const Bytes w = featureReport(2, 2, 0x43, 1, {1});
    // The mouse collection declares no feature reports, so the same report that the vendor handle
    // accepts is refused there.
    EXPECT_EQ(mouse->setFeature(w.data(), w.size()), st::InvalidParameter);
    EXPECT_EQ(vendor->setFeature(w.data(), w.size()), st::Success);
}

TEST(InProcessDevice, MalformedFramesCloseTheConnectionAndBadRequestsAreRefused) {
    // A server on its own, with no backend; connections are handed to it through adopt.
    DeviceServer server(DeviceIdentity{});
    // A well-formed record of type 0x01, sequence 1, no payload; the cases below alter copies of
    // it.
    const Bytes good = rawRecord(0x01, 1, {});
    Bytes badMagic = good;
    // Zeroes one byte of the magic.
    badMagic[1] = 0;
    Bytes badLength = good;
    // Sets byte 6 to 3, so the length the header declares no longer matches the record's size.
    badLength[6] = 3;
    const struct {
        const char* what;
        Bytes record;
    } malformed[] = {
        {"truncated header", Bytes(good.begin(), good.begin() + 9)},
        {"bad magic", badMagic},
        {"length that does not add up", badLength},
        {"empty record", Bytes{}},
        {"oversized record", Bytes(hid::vhid::kMaxFrame + 1, 0)},
        {"a reply sent to the device", rawRecord(0x83, 1, {})},
        {"an input report sent to the device", rawRecord(0x10, 0, {7})},
        {"get-feature of 0 bytes", rawRecord(0x04, 1, {2, 0, 0, 0})},
    };
    // Each case needs a fresh connection because the server closes it; the POLLHUP check tells a
    // close apart from a reply that merely failed to parse.
    for (const auto& c : malformed) {
        RawConnection conn(server);
        EXPECT_FALSE(roundTrip(conn.fd, c.record).has_value()) << c.what;
        pollfd p{conn.fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 2000), 1) << c.what;
        EXPECT_NE(p.revents & POLLHUP, 0) << c.what << ": the connection must be closed";
    }

    // Well-formed requests that the device cannot take get a status; the connection stays.
    RawConnection conn(server);
    const Bytes report(16, 2);
    // A set-feature (type 0x03) with 16 bytes of report 2, sent before any collection is open on
    // this connection.
    auto r = roundTrip(conn.fd, rawRecord(0x03, 1, report));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, st::InvalidHandle) << "a feature call before the collection is opened";
    // Type 0x02 opens a collection by number; this device has only collection 1.
    r = roundTrip(conn.fd, rawRecord(0x02, 2, {2}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, st::InvalidParameter) << "there is no second collection";
    r = roundTrip(conn.fd, rawRecord(0x02, 3, {1}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, st::Success);
    // The reply carries the request's sequence number back.
    EXPECT_EQ(r->sequence, 3u);
    // Get-feature payloads name the report ID in byte 0 and the length in byte 2: report 7, 8
    // bytes.
    r = roundTrip(conn.fd, rawRecord(0x04, 4, {7, 0, 8, 0}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, st::InvalidParameter) << "report 7 is an input report";
    r = roundTrip(conn.fd, rawRecord(0x05, 5, {2, 0}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, st::InvalidParameter) << "the device has no output report 2";
    // A get of report 2 for 16 bytes answers with exactly 16 payload bytes.
    r = roundTrip(conn.fd, rawRecord(0x04, 6, {2, 0, 16, 0}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, st::Success);
    EXPECT_EQ(r->payload.size(), 16u);
    // Refused but well-formed requests kept this connection open; every malformed-case connection
    // was closed, so only this one is left.
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST(InProcessDevice, PeerOfAnotherUserIsRefused) {
    // Changing uid in the child needs root; without it the test is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a socket as another user";
    // A child that has become another user makes a socket pair and hands us one end: its peer
    // credentials are those of that user.
    int channel[2];
    // A datagram pair used only to carry a file descriptor from the child to the parent by
    // SCM_RIGHTS.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups, then gid, then uid: once the uid is dropped the process can no longer change its
        // gid. Exit codes 4, 5 and 6 tell which step failed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(4);
        int sv[2];
        // The pair is made after the uid change, so the peer credentials recorded for its ends are
        // those of uid 65534.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0)
            ::_exit(5);
        char byte = 'x';
        iovec iov{&byte, 1};
        // Room for exactly one descriptor, aligned as cmsghdr requires.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* cm = CMSG_FIRSTHDR(&msg);
        cm->cmsg_level = SOL_SOCKET;
        cm->cmsg_type = SCM_RIGHTS;
        cm->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(cm), &sv[0], sizeof(int));
        ::_exit(::sendmsg(channel[1], &msg, 0) == 1 ? 0 : 6);
    }
    int status = 0;
    // The datagram with the descriptor stays queued in the channel after the child exits, so the
    // parent can read it after waiting.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    char byte = 0;
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC marks the received descriptor close-on-exec.
    ASSERT_EQ(::recvmsg(channel[0], &msg, MSG_CMSG_CLOEXEC), 1);
    int foreign = -1;
    // The received descriptor is the child's sv[0], whose recorded peer is uid 65534.
    std::memcpy(&foreign, CMSG_DATA(CMSG_FIRSTHDR(&msg)), sizeof(int));
    ::close(channel[0]);
    ::close(channel[1]);

    std::string why;
    // The reason text names the peer's uid.
    EXPECT_EQ(hid::vhid::checkPeerUid(foreign, &why), st::AccessDenied);
    EXPECT_NE(why.find("uid 65534"), std::string::npos) << why;
    DeviceServer server(DeviceIdentity{});
    std::vector<std::string> messages;
    server.setLogger([&](const std::string& m) { messages.push_back(m); });
    // adopt refuses the descriptor, closes it, keeps no connection and logs the refusal once.
    EXPECT_FALSE(server.adopt(foreign, &why)); // closes it
    EXPECT_EQ(server.connectionCount(), 0u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("refused a connection"), std::string::npos);
}
