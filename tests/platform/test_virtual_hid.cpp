// The client side of the virtual HID backend: frames and device information as outside input, the
// handle's replies, timeouts and disconnects, the private socket folder, a device's lock file and the
// peer-uid check.

#include "platform/hid/HidBackend.h"
#include "platform/hid/virtual/VirtualHidDevice.h"
#include "platform/hid/virtual/VirtualHidProtocol.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kv::hid;
using namespace kv::hid::vhid;
namespace st = kv::hid::status;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Used as the uid and gid of another user: the owner the folder is given when the test runs as
// root, and the user the peer test's listener switches to; that test expects this number in the
// error text.
constexpr uid_t kNobody = 65534;

// Builds a raw record byte by byte so tests can check encodeFrame's output and feed records that
// encodeFrame would never make. The header is 16 bytes: four magic bytes, the type, a flags byte,
// a 16-bit length, the 32-bit sequence and the 32-bit status, all little-endian, then the payload.
// A lengthField of -1 writes the real payload size; any other value is written as given, so the
// length can disagree with the payload.
Bytes record(std::uint8_t type, std::uint32_t seq, std::uint32_t status, const Bytes& payload,
             int lengthField = -1) {
    // Byte 5 is the flags byte, written as 0; the "flags set" case changes only that byte.
    Bytes r = {0x4B, 0x56, 0x48, 0x31, type, 0};
    // The cast keeps only the low 16 bits of the length.
    const auto len = static_cast<std::uint16_t>(lengthField < 0 ? payload.size() : lengthField);
    r.push_back(static_cast<std::uint8_t>(len & 0xFF));
    r.push_back(static_cast<std::uint8_t>(len >> 8));
    // Sequence, then status, least significant byte first: sequence 0x01020304 goes out as 04 03
    // 02 01.
    for (int i = 0; i < 4; ++i)
        r.push_back(static_cast<std::uint8_t>(seq >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        r.push_back(static_cast<std::uint8_t>(status >> (8 * i)));
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

// A connected socket pair in which the peer end plays the device and the client end is handed to
// the handle under test.
struct Pair {
    int client = -1;
    int peer = -1;
    Pair() {
        int sv[2];
        // SOCK_SEQPACKET keeps record boundaries, so a test can queue several records and the
        // handle reads them one at a time, in order; the client end is then made non-blocking.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
        client = sv[0];
        peer = sv[1];
        ::fcntl(client, F_SETFL, O_NONBLOCK);
    }
    // Only the peer is closed here; the client descriptor goes to wrapBoundSocket and Pair never
    // closes it. A test that closes the peer itself sets peer to -1 so it is not closed twice.
    ~Pair() {
        if (peer >= 0)
            ::close(peer);
    }
    // The send must take the whole record in one go; ASSERT_EQ inside this void helper stops only
    // this call when it fails.
    void put(const Bytes& r) const {
        ASSERT_EQ(::send(peer, r.data(), r.size(), 0), static_cast<ssize_t>(r.size()));
    }
};

// Matches the mouse's vendor collection: 8-byte input reports and 4096-byte feature reports, under
// a path that ends in a collection index.
CollectionInfo vendorInfo() {
    CollectionInfo info;
    info.path = "test#1";
    info.usagePage = 0xFFA0;
    info.usage = 1;
    info.inputReportByteLength = 8;
    info.featureReportByteLength = 4096;
    return info;
}

// True when poll reports any event within timeoutMs, which includes a hang-up as well as data; a
// timeout of 0 checks without waiting.
bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

} // namespace

TEST(VirtualHidFrames, EncodedFramesDecodeAndMalformedRecordsAreRefused) {
    Frame f;
    f.type = FrameType::GetFeatureReply;
    f.sequence = 0x01020304;
    f.payload = {4, 1, 2, 3};
    Bytes bytes;
    ASSERT_TRUE(encodeFrame(f, &bytes));
    // GetFeatureReply goes on the wire as type 0x84 with status 0; comparing with record checks
    // the header layout byte for byte.
    EXPECT_EQ(bytes, record(0x84, 0x01020304, 0, {4, 1, 2, 3}));
    Frame back;
    ASSERT_EQ(decodeFrame(bytes.data(), bytes.size(), &back), st::Success);
    EXPECT_EQ(back.type, FrameType::GetFeatureReply);
    EXPECT_EQ(back.sequence, 0x01020304u);
    EXPECT_EQ(back.payload, f.payload);

    // One byte over kMaxPayload: encodeFrame refuses instead of writing a record that decodeFrame
    // would then refuse.
    f.payload.assign(kMaxPayload + 1, 0);
    EXPECT_FALSE(encodeFrame(f, &bytes));

    const Bytes setReply = record(0x83, 1, 0, {});
    Bytes badMagic = setReply;
    badMagic[0] = 0;
    Bytes badFlags = record(0x83, 1, 0, {});
    badFlags[5] = 1;
    // Every record here must give CrcError; "shorter than the header" keeps 15 of the 16 header
    // bytes.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"shorter than the header", Bytes(setReply.begin(), setReply.begin() + 15)},
        {"bad magic", badMagic},
        {"flags set", badFlags},
        {"unknown type", record(0x42, 1, 0, {})},
        {"length field larger than the record", record(0x10, 0, 0, {7, 1}, 3)},
        {"length field smaller than the record", record(0x10, 0, 0, {7, 1}, 1)},
        {"longer than the cap", record(0x10, 0, 0, Bytes(kMaxPayload + 1, 7), 0)},
        {"empty input report", record(0x10, 0, 0, {})},
        {"status in an input frame", record(0x10, 0, 5, {7})},
        {"failed reply with payload", record(0x84, 1, 31, {2, 0})},
        {"set reply with payload", record(0x83, 1, 0, {1})},
        {"get request of 0 bytes", record(0x04, 1, 0, {2, 0, 0, 0})},
        {"get request above the cap", record(0x04, 1, 0, {2, 0, 0x01, 0x10})},
        {"open request without collection", record(0x02, 1, 0, {})},
        {"info reply shorter than its fixed part", record(0x81, 1, 0, Bytes(11, 0))},
    };
    for (const auto& c : cases) {
        Frame out;
        // The sequence is preset to 77 and checked after each refusal, so a refused record must
        // leave the output frame untouched.
        out.sequence = 77;
        EXPECT_EQ(decodeFrame(c.bytes.data(), c.bytes.size(), &out), st::CrcError) << c.what;
        EXPECT_EQ(out.sequence, 77u) << c.what;
    }
    EXPECT_EQ(decodeFrame(nullptr, 0, &back), st::CrcError);
}

// Round-trips device information, then breaks one field at a time. The cases show the layout:
// vendor ID, product ID, version and interface number as two-byte little-endian values at offsets
// 0, 2, 4 and 6, the name length at offset 8, the descriptor length at offset 10, a 12-byte fixed
// part, then the name and descriptor bytes, which must fill the payload exactly.
TEST(VirtualHidFrames, DeviceInformationMustAddUp) {
    DeviceInfo info;
    info.vendorId = 0x1234;
    info.productId = 0xABCD;
    info.version = 0x0201;
    info.interfaceNumber = 2;
    info.name = "dev";
    info.descriptor = {0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0};
    const Bytes payload = encodeInfo(info);
    DeviceInfo back;
    ASSERT_EQ(decodeInfo(payload, &back), st::Success);
    EXPECT_EQ(back.vendorId, 0x1234);
    EXPECT_EQ(back.productId, 0xABCD);
    EXPECT_EQ(back.version, 0x0201);
    EXPECT_EQ(back.interfaceNumber, 2);
    EXPECT_EQ(back.name, "dev");
    EXPECT_EQ(back.descriptor, info.descriptor);

    // Copies the good payload and overwrites a single byte, so each case breaks exactly one field.
    auto with = [&](std::size_t offset, std::uint8_t value) {
        Bytes p = payload;
        p[offset] = value;
        return p;
    };
    Bytes cut = payload;
    cut.pop_back();
    Bytes extra = payload;
    extra.push_back(0);
    // "interface number below -1" stores 0xFFFE, which is -2 as a signed 16-bit value; "no
    // descriptor" is a full 12-byte fixed part whose descriptor length is 0.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"name length beyond the record", with(8, 200)},
        {"descriptor length beyond the record", with(10, 0xFF)},
        {"descriptor cut short", cut},
        {"trailing bytes", extra},
        {"no descriptor", Bytes{0x34, 0x12, 0xCD, 0xAB, 1, 2, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"interface number below -1", Bytes{0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0, 0, 1, 0, 0xC0}},
        {"too short", Bytes(5, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeInfo(c.bytes, &back), st::CrcError) << c.what;
}

// The index is taken after the last '#', so a '#' earlier in the name stays in the base. It must
// be plain decimal digits starting from 1, with no leading zero or sign; 0, 65 and 1000 are all
// refused.
TEST(VirtualHidFrames, CollectionPathsSplitOnlyWhenWellFormed) {
    std::string base;
    int index = 0;
    EXPECT_TRUE(splitCollectionPath("/run/x/vhid/a#b.sock#2", &base, &index));
    EXPECT_EQ(base, "/run/x/vhid/a#b.sock");
    EXPECT_EQ(index, 2);
    // collectionPath rebuilds exactly the string that was split above.
    EXPECT_EQ(collectionPath(base, 2), "/run/x/vhid/a#b.sock#2");
    for (const char* bad : {"/run/x.sock", "/run/x.sock#", "/run/x.sock#0", "/run/x.sock#01",
                            "/run/x.sock#65", "/run/x.sock#1a", "#1", "/run/x.sock#-1", "/run/x.sock#1000"})
        EXPECT_FALSE(splitCollectionPath(bad, &base, &index)) << bad;
}

// Each case queues records on a fresh pair before one setFeature call, whose sequence is 1, the
// first a new handle sends. A malformed record, a reply of the wrong type, a reply to a later
// sequence or a request coming from the device ends the call with CrcError at once. A reply with
// an earlier sequence is skipped. A non-zero status in the right reply becomes the call's Status,
// 31 here.
TEST(VirtualHidHandle, RepliesThatDoNotAddUpAreRefused) {
    struct Case {
        const char* what;
        std::vector<Bytes> queued; // records waiting before the call (the call's sequence is 1)
        Status expected;
    };
    const Case cases[] = {
        {"truncated record", {Bytes{0x4B, 0x56, 0x48}}, st::CrcError},
        {"length field that does not match", {record(0x83, 1, 0, {}, 4)}, st::CrcError},
        {"oversized record", {record(0x83, 1, 0, Bytes(kMaxPayload + 10, 0), 0)}, st::CrcError},
        {"empty record", {Bytes{}}, st::CrcError},
        {"reply of another type", {record(0x84, 1, 0, {2})}, st::CrcError},
        {"reply to a request not yet made", {record(0x83, 9, 0, {})}, st::CrcError},
        {"a request from the device", {record(0x03, 1, 0, {2})}, st::CrcError},
        {"stale reply, then the right one", {record(0x83, 0, 0, {}), record(0x83, 1, 0, {})}, st::Success},
        {"the device's own status", {record(0x83, 1, 31, {})}, 31},
    };
    for (const Case& c : cases) {
        Pair pair;
        for (const Bytes& r : c.queued)
            pair.put(r);
        auto dev = wrapBoundSocket(pair.client, vendorInfo(), 2000);
        const Bytes report(16, 2);
        // The 1500 ms bound, below the 2000 ms timeout, shows that the record ended the call
        // rather than the timeout.
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(dev->setFeature(report.data(), report.size()), c.expected) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500))
            << c.what << ": no wait";
    }

    // A get-feature reply longer than asked for leaves the caller's buffer as it was.
    Pair pair;
    // Two replies for two calls: sequence 1 answers the first getFeature with 17 bytes for a
    // 16-byte buffer, and sequence 2 answers the second with 3 bytes.
    pair.put(record(0x84, 1, 0, Bytes(17, 0xAB)));
    pair.put(record(0x84, 2, 0, {2, 9, 9}));
    auto dev = wrapBoundSocket(pair.client, vendorInfo(), 2000);
    Bytes buf(16, 0x55);
    // The first byte names the report, as the reply {2, 9, 9} does.
    buf[0] = 2;
    EXPECT_EQ(dev->getFeature(buf.data(), buf.size()), st::CrcError);
    EXPECT_EQ(buf[1], 0x55);
    // A shorter reply fills the rest of the buffer with zeros.
    EXPECT_EQ(dev->getFeature(buf.data(), buf.size()), st::Success);
    EXPECT_EQ(buf, (Bytes{2, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Bad arguments never reach the device.
    EXPECT_EQ(dev->setFeature(nullptr, 16), st::InvalidParameter);
    // Like the null buffer above, a zero length or a length above kMaxPayload gives
    // InvalidParameter with no reply queued for it.
    EXPECT_EQ(dev->setFeature(buf.data(), 0), st::InvalidParameter);
    EXPECT_EQ(dev->setFeature(buf.data(), kMaxPayload + 1), st::InvalidParameter);
    EXPECT_EQ(dev->getFeature(buf.data(), kMaxPayload + 1), st::InvalidParameter);
}

// With a 150 ms timeout and nothing queued, the first call, sequence 1, ends with Timeout.
TEST(VirtualHidHandle, SilentDeviceTimesOutAndAClosedOneIsNotConnected) {
    Pair pair;
    auto dev = wrapBoundSocket(pair.client, vendorInfo(), 150);
    const Bytes report(16, 2);
    EXPECT_EQ(dev->setFeature(report.data(), report.size()), st::Timeout);
    // The late reply to the timed-out request is dropped; the next call gets its own.
    pair.put(record(0x83, 1, 0, {}));
    // This reply and the late sequence-1 reply are both queued before the second call, sequence 2,
    // which must pass over the late one.
    pair.put(record(0x83, 2, 0, {}));
    EXPECT_EQ(dev->setFeature(report.data(), report.size()), st::Success);

    ::close(pair.peer);
    // Closing the device end makes the client socket hang up, which pollFd reports. From then on
    // every call gives DeviceNotConnected, and readInput sets got to 0.
    pair.peer = -1;
    EXPECT_TRUE(readable(dev->pollFd(), 1000));
    std::uint8_t buf[8];
    std::size_t got = 99;
    EXPECT_EQ(dev->readInput(buf, sizeof buf, &got), st::DeviceNotConnected);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(dev->setFeature(report.data(), report.size()), st::DeviceNotConnected);
    Bytes get(16, 0);
    get[0] = 2;
    EXPECT_EQ(dev->getFeature(get.data(), get.size()), st::DeviceNotConnected);
    EXPECT_EQ(dev->readInput(buf, sizeof buf, &got), st::DeviceNotConnected);
}

// A thread sends input reports as fast as the socket takes them while setFeature waits for a reply
// that never comes. Reading those reports must not keep extending the wait, so the call still ends
// with Timeout well within 2 s.
TEST(VirtualHidHandle, ADeviceFloodingInputReportsCannotHoldACallPastItsTimeout) {
    Pair pair;
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const Bytes r = record(0x10, 0, 0, {7, 1, 0, 0, 0, 0, 0, 0});
        while (!stop) {
            // MSG_DONTWAIT keeps the thread from blocking on a full socket, so it notices stop;
            // MSG_NOSIGNAL avoids SIGPIPE; a failed send just yields.
            if (::send(pair.peer, r.data(), r.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
                std::this_thread::yield();
        }
    });
    auto dev = wrapBoundSocket(pair.client, vendorInfo(), 150);
    const Bytes report(16, 2);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(dev->setFeature(report.data(), report.size()), st::Timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    stop = true;
    flood.join();
    // What it kept for the reader is bounded.
    std::uint8_t buf[8];
    std::size_t got = 0;
    std::size_t kept = 0;
    // The loop stops at 10,000 so that an unbounded store fails the check instead of draining for
    // a long time; it ends as soon as readInput stops returning Success.
    while (kept < 10000 && dev->readInput(buf, sizeof buf, &got) == st::Success)
        ++kept;
    EXPECT_LT(kept, 10000u);
}

// readInput never waits: with an empty socket it gives IoPending and sets got to 0, and pollFd is
// not readable.
TEST(VirtualHidHandle, InputReportsAreReadWithoutBlockingAndKeptAcrossCalls) {
    Pair pair;
    auto dev = wrapBoundSocket(pair.client, vendorInfo(), 2000);
    std::uint8_t buf[8];
    std::size_t got = 99;
    EXPECT_FALSE(readable(dev->pollFd(), 0));
    EXPECT_EQ(dev->readInput(buf, sizeof buf, &got), st::IoPending);
    EXPECT_EQ(got, 0u);

    // A report that arrives while a feature call waits for its reply stays for the reader.
    pair.put(record(0x10, 0, 0, {7, 0x10, 0, 0, 0, 0, 0, 0}));
    // The input record is queued ahead of the reply, so setFeature must read past it. It keeps the
    // report, and pollFd still reads as ready after the socket has been emptied.
    pair.put(record(0x83, 1, 0, {}));
    const Bytes report(16, 2);
    ASSERT_EQ(dev->setFeature(report.data(), report.size()), st::Success);
    EXPECT_TRUE(readable(dev->pollFd(), 0));
    ASSERT_EQ(dev->readInput(buf, sizeof buf, &got), st::Success);
    EXPECT_EQ(Bytes(buf, buf + got), (Bytes{7, 0x10, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(readable(dev->pollFd(), 0));

    // Straight from the socket; a report longer than the buffer is cut to it.
    pair.put(record(0x10, 0, 0, {8, 1, 3, 0, 0, 0, 0, 0, 0xEE, 0xEE}));
    // Ten payload bytes for an 8-byte buffer: got is 8 and the two trailing bytes are dropped.
    EXPECT_TRUE(readable(dev->pollFd(), 1000));
    ASSERT_EQ(dev->readInput(buf, sizeof buf, &got), st::Success);
    EXPECT_EQ(Bytes(buf, buf + got), (Bytes{8, 1, 3, 0, 0, 0, 0, 0}));

    // A malformed record is refused; the next good one still comes through.
    pair.put(record(0x10, 0, 0, {1, 2}, 7));
    // Length field 7 for a 2-byte payload: only that record is refused, and the next readInput
    // returns the good record behind it.
    pair.put(record(0x10, 0, 0, {7, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dev->readInput(buf, sizeof buf, &got), st::CrcError);
    ASSERT_EQ(dev->readInput(buf, sizeof buf, &got), st::Success);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(dev->readInput(nullptr, 8, &got), st::InvalidParameter);
}

// Mode 0755 lets other users into the folder, so deviceDir returns an empty path with a reason.
// The backend then enumerates nothing, and its hotplug monitor is inactive with the same reason.
// KV_VHID_DIR is read on each call, as the unset further down shows.
TEST(VirtualHidFolder, AFolderOpenToOthersOrOwnedByAnotherUserIsRefused) {
    kvtest::TempHome home;
    const QString dir = home.path() + QStringLiteral("/vhid-open");
    ASSERT_TRUE(QDir().mkpath(dir));
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    ::setenv("KV_VHID_DIR", QFile::encodeName(dir).constData(), 1);
    std::string error;
    EXPECT_EQ(deviceDir(&error), "");
    EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
    auto backend = createVirtualBackend();
    EXPECT_TRUE(backend->enumerate().empty());
    auto monitor = backend->createHotplugMonitor();
    EXPECT_FALSE(monitor->isActive());
    EXPECT_TRUE(monitor->lastError().contains(QStringLiteral("open to other users")));

    // Changing the owner needs root; the mode is set back to 0700 first, so the foreign owner is
    // the only fault left.
    if (::geteuid() == 0) {
        ::chmod(QFile::encodeName(dir).constData(), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), kNobody, kNobody), 0);
        EXPECT_EQ(deviceDir(&error), "");
        EXPECT_NE(error.find("owned by another user"), std::string::npos) << error;
    }

    // The default folder lies in the private runtime folder.
    ::unsetenv("KV_VHID_DIR");
    // With KV_VHID_DIR unset, deviceDir makes kvmouse/vhid under the temporary home's runtime
    // folder, with mode 0700.
    const std::string def = deviceDir(&error);
    EXPECT_EQ(def, (home.runtimeDir() + QStringLiteral("/kvmouse/vhid")).toStdString()) << error;
    struct stat sb {};
    ASSERT_EQ(::stat(def.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0700u);
}

// A device socket removed and made again before the watcher looks is still a removal and an arrival,
// even when the new socket gets the old one's inode number.
TEST(VirtualHidFolder, ASocketMadeAgainBeforeTheWatcherLooksIsARemovalAndAnArrival) {
    kvtest::coreApp();
    kvtest::TempHome home;
    const QString dir = home.path() + QStringLiteral("/vhid");
    ASSERT_TRUE(QDir().mkpath(dir));
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    ::setenv("KV_VHID_DIR", QFile::encodeName(dir).constData(), 1);
    auto backend = createVirtualBackend();
    auto monitor = backend->createHotplugMonitor();
    ASSERT_TRUE(monitor->isActive()) << monitor->lastError().toStdString();
    // Events are recorded in the order the monitor emits them, as "+path" for an arrival and
    // "-path" for a removal.
    std::vector<QString> events;
    QObject::connect(monitor.get(), &HotplugMonitor::deviceArrived,
                     [&](const QString& p) { events.push_back(QStringLiteral("+") + p); });
    QObject::connect(monitor.get(), &HotplugMonitor::deviceRemoved,
                     [&](const QString& p) { events.push_back(QStringLiteral("-") + p); });

    const std::string path = (dir + QStringLiteral("/mouse.sock")).toStdString();
    // Binds and closes at once: the socket file stays in the folder after close, and that file is
    // what the monitor sees.
    auto bindSocket = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    };
    bindSocket();
    // Not a device socket: ignored.
    kvtest::writeFile(dir + QStringLiteral("/notes.txt"), "x");
    // The plain file written just above must give no event, which is why the wait expects exactly
    // one.
    const QString p = QString::fromStdString(path);
    ASSERT_TRUE(kvtest::waitFor([&] { return events.size() == 1; }, std::chrono::seconds(2)));
    EXPECT_EQ(events.back(), QStringLiteral("+") + p);

    ::unlink(path.c_str());
    // Unlinked and bound again with no wait in between, so the monitor may see only the end state.
    // It must still report the removal before the new arrival.
    bindSocket();
    ASSERT_TRUE(kvtest::waitFor([&] { return events.size() == 3; }, std::chrono::seconds(2)));
    EXPECT_EQ(events[1], QStringLiteral("-") + p);
    EXPECT_EQ(events[2], QStringLiteral("+") + p);

    ::unlink(path.c_str());
    // The last unlink must give a fourth event, a removal.
    ASSERT_TRUE(kvtest::waitFor([&] { return events.size() == 4; }, std::chrono::seconds(2)));
    EXPECT_EQ(events[3], QStringLiteral("-") + p);
    ::unsetenv("KV_VHID_DIR");
}

// A device's lock is a file of ours beside its socket, mode 0600 as the folder's own; it ends with a
// holder that dies. Only the device sockets of the folder get one, and a link in its place is not
// followed.
TEST(VirtualHidFolder, ADeviceLockIsAPrivateFileBesideItsSocketAndEndsWithItsHolder) {
    // No KV_VHID_DIR here, so deviceDir makes the default folder under the temporary home.
    kvtest::TempHome home;
    std::string error;
    const std::string dir = deviceDir(&error);
    ASSERT_FALSE(dir.empty()) << error;
    const auto bindSocket = [](const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << path;
        ::close(fd);
    };
    const std::string socket = socketPathFor(dir, "mouse");
    bindSocket(socket);
    auto backend = createVirtualBackend();

    // lockDevice on a socket of the folder creates the socket path plus ".lock". lockedElsewhere
    // reports it as held while the DeviceLock lives and free once that lock is destroyed.
    std::unique_ptr<DeviceLock> lock = backend->lockDevice(socket);
    ASSERT_TRUE(lock);
    const std::string lockFile = socket + ".lock";
    struct stat sb {};
    // lstat rather than stat, so a link in that place would show up as a link and not as its
    // target.
    ASSERT_EQ(::lstat(lockFile.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISREG(sb.st_mode));
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    EXPECT_EQ(sb.st_uid, ::getuid());
    EXPECT_TRUE(kvtest::lockedElsewhere(lockFile));
    lock.reset();
    EXPECT_FALSE(kvtest::lockedElsewhere(lockFile));

    // The child takes the lock and releases the pointer without destroying it, so the lock is held
    // until the child is killed; the kill alone must free it.
    const int holder = kvtest::holdInChild([&] { return backend->lockDevice(socket).release() != nullptr; });
    ASSERT_GT(holder, 0);
    EXPECT_TRUE(kvtest::lockedElsewhere(lockFile));
    kvtest::killChild(holder);
    EXPECT_FALSE(kvtest::lockedElsewhere(lockFile));

    // Not a device socket of the folder: no lock, no file.
    const std::string outside = (home.path() + QStringLiteral("/mouse.sock")).toStdString();
    // Each of these must be refused, with no lock file made: a socket outside the folder, a
    // regular file with a socket's name, and a name with nothing behind it.
    bindSocket(outside);
    kvtest::writeFile(QString::fromStdString(dir + "/notes.sock"), "x");
    for (const std::string& path : {outside, dir + "/notes.sock", dir + "/gone.sock"}) {
        EXPECT_FALSE(backend->lockDevice(path)) << path;
        EXPECT_NE(::lstat((path + ".lock").c_str(), &sb), 0) << path;
    }
    // This path reaches the same socket through "..", yet it is refused, and so is an empty path.
    EXPECT_FALSE(backend->lockDevice(dir + "/../vhid/mouse.sock"));
    EXPECT_FALSE(backend->lockDevice(std::string()));
    // A link planted where the lock file goes.
    const std::string second = socketPathFor(dir, "second");
    // A symbolic link to a file that does not exist sits where this socket's lock file goes.
    // lockDevice must refuse, and the target must still be missing afterwards, as it would not be
    // had the link been followed.
    bindSocket(second);
    const std::string target = (home.path() + QStringLiteral("/target")).toStdString();
    ASSERT_EQ(::symlink(target.c_str(), (second + ".lock").c_str()), 0);
    EXPECT_FALSE(backend->lockDevice(second));
    EXPECT_NE(::lstat(target.c_str(), &sb), 0) << "the link was followed";
}

// A socket whose listener runs as another user is refused, whatever it would answer.
TEST(VirtualHidPeer, DeviceSocketOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    kvtest::TempHome home;
    std::string error;
    const std::string dir = deviceDir(&error);
    ASSERT_FALSE(dir.empty()) << error;
    const std::string path = socketPathFor(dir, "foreign");
    // The pipe tells the parent that the child is listening, so connectDevice cannot run before
    // listen.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Bound as root inside our folder, listening as another user: the listener's credentials are
        // those of listen().
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(3);
        // Supplementary groups, then the group, then the user are dropped in that order, because
        // after setuid the process could no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(4);
        if (::listen(fd, 4) != 0)
            ::_exit(5);
        [[maybe_unused]] auto n = ::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    // connectDevice checks the listener's uid and refuses with AccessDenied, naming that uid in
    // its error. Enumerating and opening through the backend are refused the same way.
    Status s = st::Success;
    EXPECT_EQ(connectDevice(path, &s, &error), -1);
    EXPECT_EQ(s, st::AccessDenied);
    EXPECT_NE(error.find("uid 65534"), std::string::npos) << error;
    auto backend = createVirtualBackend();
    EXPECT_TRUE(backend->enumerate().empty());
    EXPECT_EQ(backend->open(collectionPath(path, 1), &s), nullptr);
    EXPECT_EQ(s, st::AccessDenied);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// While set, the override is what defaultBackend returns. Once it is cleared, the choice falls
// back to KV_HID_BACKEND, which is "virtual" here.
TEST(HidBackendChoice, AnOverrideTakesThePlaceOfTheDefault) {
    struct Fake final : HidBackend {
        std::vector<CollectionInfo> enumerate() override { return {vendorInfo()}; }
        std::unique_ptr<HidDevice> open(const std::string&, Status* s) override {
            *s = st::FileNotFound;
            return nullptr;
        }
        std::unique_ptr<HotplugMonitor> createHotplugMonitor(QObject*) override { return nullptr; }
    } fake;
    ::setenv("KV_HID_BACKEND", "virtual", 1);
    setBackendOverride(&fake);
    EXPECT_EQ(&defaultBackend(), &fake);
    setBackendOverride(nullptr);
    EXPECT_NE(&defaultBackend(), &fake);
    // The virtual backend was chosen: with no device socket in a fresh folder it finds nothing, and
    // it made that folder (the hidraw backend never does).
    kvtest::TempHome home;
    // The temporary home is made after the fallback was chosen, and enumerate still makes the
    // folder in that home.
    EXPECT_TRUE(defaultBackend().enumerate().empty());
    EXPECT_TRUE(QFileInfo(home.runtimeDir() + QStringLiteral("/kvmouse/vhid")).isDir());
    ::unsetenv("KV_HID_BACKEND");
}
