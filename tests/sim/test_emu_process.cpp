// kvmouse-emu as a process, reached through the virtual HID backend as the programs reach it:
// feature frames against its memory, input reports on an open reader, unplug and plug with hotplug
// events, two emulated devices, the control socket, and the refusal of foreign folders and users.

#include "support/EmuProcess.h"

#include "platform/hid/HidBackend.h"
#include "platform/hid/virtual/VirtualHidProtocol.h"
#include "support/TestSupport.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <numeric>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

using namespace kv;
namespace st = kv::hid::status;
using Bytes = std::vector<std::uint8_t>;
using kvtest::featureReport;
using kvtest::nextInput;

namespace {

constexpr uid_t kNobody = 65534;

// Runs `kvmouse-emu args...` to its end; its exit code and standard output.
int runEmu(const std::vector<std::string>& args, std::string* out) {
    std::string cmd = kvtest::emuPath();
    for (const auto& a : args)
        cmd += " '" + a + "'";
    cmd += " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[512];
    out->clear();
    while (std::fgets(buf, sizeof buf, p))
        *out += buf;
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void becomeNobody() {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(126);
}

class EmuTest : public ::testing::Test {
protected:
    kvtest::TempHome home;
    void SetUp() override { ::setenv("KV_HID_BACKEND", "virtual", 1); }
    void TearDown() override { ::unsetenv("KV_HID_BACKEND"); }
};

} // namespace

TEST_F(EmuTest, BlockWrittenAt0x90ReadsBackThroughRealFeatureFrames) {
    kvtest::EmuProcess emu;
    ASSERT_TRUE(emu.start({})) << emu.stderrText();
    auto backend = hid::createVirtualBackend();
    const auto found = backend->enumerate();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, emu.socketPath() + "#1");
    EXPECT_EQ(found[0].usagePage, 0xFFA0);
    EXPECT_EQ(found[0].usage, 1);
    EXPECT_EQ(found[0].featureReportByteLength, 4096);
    EXPECT_EQ(found[0].inputReportByteLength, 8);
    EXPECT_EQ(found[0].hardwareIds[0], "HID\\VID_7A4B&PID_0101&REV_0100");

    hid::Status s = st::GenFailure;
    auto dev = backend->open(found[0].path, &s);
    ASSERT_TRUE(dev) << s;
    Bytes block(77);
    std::iota(block.begin(), block.end(), std::uint8_t{1});
    const Bytes write = featureReport(4, 2, 0x90, 77, block);
    ASSERT_EQ(dev->setFeature(write.data(), write.size()), st::Success);
    const Bytes read = featureReport(2, 3, 0x90, 77);
    ASSERT_EQ(dev->setFeature(read.data(), read.size()), st::Success);
    Bytes reply(1024, 0);
    reply[0] = 4;
    ASSERT_EQ(dev->getFeature(reply.data(), reply.size()), st::Success);
    EXPECT_EQ(Bytes(reply.begin() + 8, reply.begin() + 85), block);

    const std::string log = emu.command("log");
    EXPECT_EQ(log, "#1 set id=4 size=1024 cmd=2 write addr=0x0090 len=77\n"
                   "#2 set id=2 size=16 cmd=3 read addr=0x0090 len=77\n"
                   "#3 get id=4 size=1024 answers read addr=0x0090 len=77\n"
                   "ok\n");
    const std::string dump = emu.command("dump 0x90 16");
    EXPECT_EQ(dump, "0090: 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\nok\n");

    // An injected failure reaches the caller with its status.
    EXPECT_EQ(emu.command("fail 1 1167"), "ok\n");
    EXPECT_EQ(dev->setFeature(write.data(), write.size()), 1167u);
    EXPECT_EQ(dev->setFeature(write.data(), write.size()), st::Success);

    // The process-wide backend is the virtual one when KV_HID_BACKEND says so.
    EXPECT_EQ(hid::defaultBackend().enumerate().size(), 1u);
}

TEST_F(EmuTest, PressArrivesOnAnOpenReaderThenTheRelease) {
    kvtest::EmuProcess emu;
    ASSERT_TRUE(emu.start({})) << emu.stderrText();
    auto backend = hid::createVirtualBackend();
    hid::Status s = st::GenFailure;
    auto dev = backend->open(emu.socketPath() + "#1", &s);
    ASSERT_TRUE(dev) << s;
    EXPECT_EQ(emu.command("press 4"), "sent to 1 handle\nok\n");
    EXPECT_EQ(nextInput(*dev), (Bytes{0x07, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(nextInput(*dev), (Bytes{0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(emu.command("profile 3"), "sent to 1 handle\nok\n");
    EXPECT_EQ(nextInput(*dev), (Bytes{0x08, 0x01, 0x03, 0, 0, 0, 0, 0}));
    EXPECT_EQ(emu.command("dpi 1"), "sent to 1 handle\nok\n");
    EXPECT_EQ(nextInput(*dev), (Bytes{0x08, 0x02, 0x01, 0, 0, 0, 0, 0}));
    EXPECT_EQ(emu.command("raw 08 01 05 00 00 00 00 00"), "sent to 1 handle\nok\n");
    EXPECT_EQ(nextInput(*dev), (Bytes{0x08, 0x01, 0x05, 0, 0, 0, 0, 0}));
    EXPECT_EQ(emu.command("dump 0x43 1"), "0043: 03\nok\n");
    EXPECT_EQ(emu.command("dump 0x350 1"), "0350: 01\nok\n"); // byte 1 of profile 3's DPI table
}

TEST_F(EmuTest, UnplugFailsOpenHandlesAndRaisesRemovalAndPlugRaisesArrival) {
    kvtest::coreApp();
    kvtest::EmuProcess emu;
    ASSERT_TRUE(emu.start({})) << emu.stderrText();
    auto backend = hid::createVirtualBackend();
    auto monitor = backend->createHotplugMonitor();
    ASSERT_TRUE(monitor->isActive()) << monitor->lastError().toStdString();
    std::vector<QString> removed;
    std::vector<QString> arrived;
    QObject::connect(monitor.get(), &hid::HotplugMonitor::deviceRemoved,
                     [&](const QString& p) { removed.push_back(p); });
    QObject::connect(monitor.get(), &hid::HotplugMonitor::deviceArrived,
                     [&](const QString& p) { arrived.push_back(p); });

    hid::Status s = st::GenFailure;
    auto dev = backend->open(emu.socketPath() + "#1", &s);
    ASSERT_TRUE(dev) << s;
    EXPECT_EQ(emu.command("unplug"), "ok\n");
    pollfd p{dev->pollFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    std::uint8_t buf[8];
    std::size_t got = 0;
    EXPECT_EQ(dev->readInput(buf, sizeof buf, &got), st::DeviceNotConnected);
    const Bytes w = featureReport(2, 6, 0, 0);
    EXPECT_EQ(dev->setFeature(w.data(), w.size()), st::DeviceNotConnected);
    const QString path = QString::fromStdString(emu.socketPath());
    ASSERT_TRUE(kvtest::waitFor([&] { return !removed.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(removed, std::vector<QString>{path});
    EXPECT_TRUE(arrived.empty());
    EXPECT_TRUE(backend->enumerate().empty());
    EXPECT_EQ(backend->open(emu.socketPath() + "#1", &s), nullptr);
    EXPECT_EQ(s, st::FileNotFound);

    EXPECT_EQ(emu.command("plug"), "ok\n");
    ASSERT_TRUE(kvtest::waitFor([&] { return !arrived.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(arrived, std::vector<QString>{path});
    ASSERT_EQ(backend->enumerate().size(), 1u);
    auto again = backend->open(emu.socketPath() + "#1", &s);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->setFeature(w.data(), w.size()), st::Success);
}

TEST_F(EmuTest, TwoEmulatedDevicesTheSecondWithAMouseCollectionFirst) {
    kvtest::EmuProcess first;
    kvtest::EmuProcess second;
    ASSERT_TRUE(first.start({})) << first.stderrText();
    ASSERT_TRUE(second.start(
        {"--name", "second", "--pid", "0x0102", "--rev", "0x0203", "--interface", "1", "--mouse-collection"}))
        << second.stderrText();
    auto backend = hid::createVirtualBackend();
    const auto found = backend->enumerate();
    ASSERT_EQ(found.size(), 3u);
    // Sorted by socket name: "kvmouse.sock" before "second.sock".
    EXPECT_EQ(found[0].hardwareIds[0], "HID\\VID_7A4B&PID_0101&REV_0100");
    EXPECT_EQ(found[1].usagePage, 1);
    EXPECT_EQ(found[1].usage, 2);
    EXPECT_EQ(found[1].hardwareIds[0], "HID\\VID_7A4B&PID_0102&REV_0203&MI_01&Col01");
    EXPECT_EQ(found[2].usagePage, 0xFFA0);
    EXPECT_EQ(found[2].usage, 1);
    EXPECT_EQ(found[2].hardwareIds[0], "HID\\VID_7A4B&PID_0102&REV_0203&MI_01&Col02");
    EXPECT_EQ(found[2].collectionIndex, 2);
    EXPECT_EQ(found[2].featureReportByteLength, 4096);

    hid::Status s = st::GenFailure;
    auto vendor = backend->open(found[2].path, &s);
    ASSERT_TRUE(vendor) << s;
    const Bytes w = featureReport(2, 2, 0x43, 1, {2});
    ASSERT_EQ(vendor->setFeature(w.data(), w.size()), st::Success);
    EXPECT_EQ(second.command("dump 0x43 1"), "0043: 02\nok\n");
    EXPECT_EQ(first.command("dump 0x43 1"), "0043: 00\nok\n");
}

TEST_F(EmuTest, ControlSocketTakesTheSameCommands) {
    kvtest::EmuProcess emu;
    ASSERT_TRUE(emu.start({})) << emu.stderrText();
    auto backend = hid::createVirtualBackend();
    hid::Status s = st::GenFailure;
    auto dev = backend->open(emu.socketPath() + "#1", &s);
    ASSERT_TRUE(dev);
    std::string out;
    EXPECT_EQ(runEmu({"--send", "press 1"}, &out), 0) << out;
    EXPECT_EQ(out, "sent to 1 handle\nok\n");
    EXPECT_EQ(nextInput(*dev), (Bytes{0x07, 0x02, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(runEmu({"--send", "press 99"}, &out), 1) << out;
    EXPECT_NE(out.find("error: usage: press"), std::string::npos) << out;
    EXPECT_EQ(runEmu({"--name", "nobody-here", "--send", "status"}, &out), 2) << out;
    EXPECT_EQ(runEmu({"--help"}, &out), 0);
    EXPECT_NE(out.find("press N"), std::string::npos);
    EXPECT_NE(out.find("--mouse-collection"), std::string::npos);
    EXPECT_EQ(runEmu({"--bogus"}, &out), 2);

    // A second emulator of the same name is refused; the first one keeps serving.
    kvtest::EmuProcess twin;
    ASSERT_TRUE(twin.start({}, false));
    EXPECT_EQ(twin.waitExit(std::chrono::seconds(5)), 2);
    EXPECT_NE(twin.stderrText().find("another emulator of this name is running"), std::string::npos);
    EXPECT_EQ(emu.command("quit"), "ok\n");
    EXPECT_EQ(emu.waitExit(std::chrono::seconds(5)), 0);
    EXPECT_TRUE(backend->enumerate().empty()) << "the socket goes with the emulator";
}

TEST_F(EmuTest, MalformedFramesAreRefusedAndTheDeviceKeepsServing) {
    kvtest::EmuProcess emu;
    ASSERT_TRUE(emu.start({})) << emu.stderrText();
    hid::Status s = st::GenFailure;
    const int raw = hid::vhid::connectDevice(emu.socketPath(), &s);
    ASSERT_GE(raw, 0) << s;
    const Bytes garbage{0x4B, 0x56, 0x48, 0x31, 0x03, 0x00, 0xFF, 0x0F, 1, 0, 0, 0, 0, 0, 0, 0, 2};
    ASSERT_EQ(::send(raw, garbage.data(), garbage.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(garbage.size()));
    pollfd p{raw, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
    ::close(raw);
    EXPECT_NE(emu.stderrText().find("malformed"), std::string::npos);

    auto backend = hid::createVirtualBackend();
    auto dev = backend->open(emu.socketPath() + "#1", &s);
    ASSERT_TRUE(dev) << s;
    const Bytes w = featureReport(2, 6, 1, 0);
    EXPECT_EQ(dev->setFeature(w.data(), w.size()), st::Success);
}

TEST_F(EmuTest, FolderOpenToOthersOrOfAnotherOwnerIsRefused) {
    const QString dir = home.path() + QStringLiteral("/shared-vhid");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QByteArray native = QFile::encodeName(dir);
    ::chmod(native.constData(), 0755);
    std::string out;
    EXPECT_EQ(runEmu({"--dir", native.toStdString()}, &out), 2);
    EXPECT_NE(out.find("open to other users"), std::string::npos) << out;
    EXPECT_TRUE(QDir(dir).entryList(QDir::System | QDir::Files).isEmpty()) << "no socket may be made there";

    if (::geteuid() == 0) {
        ::chmod(native.constData(), 0700);
        ASSERT_EQ(::chown(native.constData(), kNobody, kNobody), 0);
        EXPECT_EQ(runEmu({"--dir", native.toStdString()}, &out), 2);
        EXPECT_NE(out.find("owned by another user"), std::string::npos) << out;
    }
}

// An emulator that runs as another user refuses us, and we refuse it.
TEST_F(EmuTest, EmulatorOfAnotherUserAndUsAreRefusedBothWays) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the emulator as another user";
    char tmpl[] = "/tmp/kvtest-foreign-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string base = tmpl;
    ::chmod(base.c_str(), 0755);
    const std::string dir = base + "/vhid";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);

    kvtest::EmuProcess emu;
    const bool started = emu.start({"--dir", dir}, true, &becomeNobody);
    if (!started) {
        const int code = emu.waitExit(std::chrono::seconds(5));
        std::filesystem::remove_all(base);
        if (code == 127 || code == 126)
            GTEST_SKIP() << "the emulator cannot be run as uid 65534 here (" << code << ")";
        FAIL() << "emulator did not start: " << emu.stderrText();
    }
    const std::string sock = emu.socketPath();

    // We refuse the emulator: its uid is not ours.
    hid::Status s = st::Success;
    std::string why;
    EXPECT_EQ(hid::vhid::connectDevice(sock, &s, &why), -1);
    EXPECT_EQ(s, st::AccessDenied);

    // The emulator refuses us: a connection made without our own check gets no answer, only a close.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    hid::vhid::Frame info;
    info.type = hid::vhid::FrameType::InfoRequest;
    info.sequence = 1;
    hid::vhid::sendFrame(fd, info, 1000);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    hid::vhid::Frame reply;
    EXPECT_EQ(hid::vhid::receiveFrame(fd, &reply), st::DeviceNotConnected);
    ::close(fd);
    emu.stop();
    EXPECT_NE(emu.stderrText().find("refused a connection: peer runs as uid 0"), std::string::npos)
        << emu.stderrText();
    std::filesystem::remove_all(base);
}
