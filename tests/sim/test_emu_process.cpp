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
#include <memory>
#include <numeric>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

using namespace kv;
namespace st = kv::hid::status;
using Bytes = std::vector<std::uint8_t>;
using kvtest::controlCommand;
using kvtest::featureReport;
using kvtest::nextInput;

namespace {

// The uid and gid the tests switch to for their other-user cases.
constexpr uid_t kNobody = 65534;

// Runs `kvmouse-emu args...` to its end; its exit code and standard output.
int runEmu(const std::vector<std::string>& args, std::string* out) {
    // Each argument is put in single quotes for the shell, and 2>&1 merges standard error into the
    // captured text, so error lines like "error: usage" show up in *out. The result is the exit
    // code, or -1 when popen fails or the process did not exit normally.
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

// Runs in the child before exec; exit code 126 on failure, which the other-user test takes as a
// reason to skip.
void becomeNobody() {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(126);
}

// Each test gets a TempHome; SetUp sets KV_HID_BACKEND to "virtual" so that hid::defaultBackend()
// picks the virtual backend, and TearDown removes it again.
class EmuTest : public ::testing::Test {
protected:
    kvtest::TempHome home;
    void SetUp() override { ::setenv("KV_HID_BACKEND", "virtual", 1); }
    void TearDown() override { ::unsetenv("KV_HID_BACKEND"); }
};

// kvmouse-emu started, and its device opened through the virtual backend as a program opens it.
struct OpenedMouse {
    // Members are destroyed in reverse order of declaration: the device handle closes first, then
    // the backend, then the emulator process.
    kvtest::EmuProcess emu;
    std::unique_ptr<hid::HidBackend> backend = hid::createVirtualBackend();
    std::unique_ptr<hid::HidDevice> dev;

    ::testing::AssertionResult open() {
        // Returning an AssertionResult lets ASSERT_TRUE(open()) show why the start or the open
        // failed.
        if (!emu.start({}))
            return ::testing::AssertionFailure() << emu.failure();
        hid::Status s = st::GenFailure;
        // The vendor collection of the single-collection device is "#1" after the socket path.
        dev = backend->open(emu.socketPath() + "#1", &s);
        if (!dev)
            return ::testing::AssertionFailure() << "the device does not open: status " << s;
        return ::testing::AssertionSuccess();
    }
};

} // namespace

TEST_F(EmuTest, BlockWrittenAt0x90ReadsBackThroughRealFeatureFrames) {
    kvtest::EmuProcess emu;
    ASSERT_TRUE(emu.start({})) << emu.failure();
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
    // 77 bytes 1, 2, ... 77, so the dump below can show the first 16 of them as 01..10.
    std::iota(block.begin(), block.end(), std::uint8_t{1});
    const Bytes write = featureReport(4, 2, 0x90, 77, block);
    ASSERT_EQ(dev->setFeature(write.data(), write.size()), st::Success);
    const Bytes read = featureReport(2, 3, 0x90, 77);
    ASSERT_EQ(dev->setFeature(read.data(), read.size()), st::Success);
    Bytes reply(1024, 0);
    reply[0] = 4;
    ASSERT_EQ(dev->getFeature(reply.data(), reply.size()), st::Success);
    EXPECT_EQ(Bytes(reply.begin() + 8, reply.begin() + 85), block);

    // Every command answer ends with a line "ok" when the command succeeded.
    const std::string log = emu.command("log");
    EXPECT_EQ(log, "#1 set id=4 size=1024 cmd=2 write addr=0x0090 len=77\n"
                   "#2 set id=2 size=16 cmd=3 read addr=0x0090 len=77\n"
                   "#3 get id=4 size=1024 answers read addr=0x0090 len=77\n"
                   "ok\n");
    const std::string dump = emu.command("dump 0x90 16");
    EXPECT_EQ(dump, "0090: 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\nok\n");

    // An injected failure reaches the caller with its status.
    EXPECT_EQ(emu.command("fail 1 1167"), "ok\n");
    // "fail 1 1167" fails the next call with the status given, which reaches the caller unchanged;
    // the call after it succeeds.
    EXPECT_EQ(dev->setFeature(write.data(), write.size()), 1167u);
    EXPECT_EQ(dev->setFeature(write.data(), write.size()), st::Success);

    // The process-wide backend is the virtual one when KV_HID_BACKEND says so.
    EXPECT_EQ(hid::defaultBackend().enumerate().size(), 1u);
}

TEST_F(EmuTest, PressArrivesOnAnOpenReaderThenTheRelease) {
    OpenedMouse mouse;
    ASSERT_TRUE(mouse.open());
    kvtest::EmuProcess& emu = mouse.emu;
    auto& dev = mouse.dev;
    // Each answer to an input command counts the handles the report was sent to.
    EXPECT_EQ(emu.command("press 4"), "sent to 1 handle\nok\n");
    EXPECT_EQ(nextInput(*dev), (Bytes{0x07, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(nextInput(*dev), (Bytes{0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(emu.command("profile 3"), "sent to 1 handle\nok\n");
    EXPECT_EQ(nextInput(*dev), (Bytes{0x08, 0x01, 0x03, 0, 0, 0, 0, 0}));
    EXPECT_EQ(emu.command("dpi 1"), "sent to 1 handle\nok\n");
    EXPECT_EQ(nextInput(*dev), (Bytes{0x08, 0x02, 0x01, 0, 0, 0, 0, 0}));
    // "raw" sends the given bytes as one input report, exactly as written.
    EXPECT_EQ(emu.command("raw 08 01 05 00 00 00 00 00"), "sent to 1 handle\nok\n");
    EXPECT_EQ(nextInput(*dev), (Bytes{0x08, 0x01, 0x05, 0, 0, 0, 0, 0}));
    // After "profile 3" the byte at 0x43 holds the active profile, 3.
    EXPECT_EQ(emu.command("dump 0x43 1"), "0043: 03\nok\n");
    EXPECT_EQ(emu.command("dump 0x350 1"), "0350: 01\nok\n"); // byte 1 of profile 3's DPI table
}

// The colour a program shows on the mouse (command 4) is told by "status" until the mouse takes its
// stored settings (command 1) or switches profile by itself; it outlasts an unplug, and a command 4
// that fails leaves it as it was.
TEST_F(EmuTest, StatusTellsTheLedPreviewTheMouseShows) {
    // The preview is read through emu.ledPreview(): nullopt means no colour shown, an empty vector
    // means the emulator did not answer.
    OpenedMouse mouse;
    ASSERT_TRUE(mouse.open());
    kvtest::EmuProcess& emu = mouse.emu;
    auto& dev = mouse.dev;
    auto send = [&dev](const Bytes& report) { return dev->setFeature(report.data(), report.size()); };
    using Preview = std::optional<Bytes>;
    const Bytes shown{0xFF, 0x00, 0xF0, 0x02, 0x03};
    EXPECT_NE(emu.command("status").find("\nled preview none\nok\n"), std::string::npos);
    EXPECT_EQ(emu.ledPreview(), Preview{});

    // The five parameters of command 4 are the colour bytes that "status" then lists.
    ASSERT_EQ(send(controlCommand(4, {0xFF, 0x00, 0xF0, 0x02, 0x03})), st::Success);
    EXPECT_NE(emu.command("status").find("\nled preview FF 00 F0 02 03\nok\n"), std::string::npos);
    EXPECT_EQ(emu.ledPreview(), Preview{shown});

    EXPECT_EQ(emu.command("unplug"), "ok\n");
    EXPECT_EQ(emu.command("plug"), "ok\n");
    hid::Status s = st::GenFailure;
    // The handle opened before the unplug is dead, so a new one is opened on the same path.
    dev = mouse.backend->open(emu.socketPath() + "#1", &s);
    ASSERT_TRUE(dev) << s;
    EXPECT_EQ(emu.ledPreview(), Preview{shown}) << "an unplug keeps the colour";
    // "fail 1" without a status fails the next call with GenFailure.
    EXPECT_EQ(emu.command("fail 1"), "ok\n");
    EXPECT_EQ(send(controlCommand(4, {1, 2, 3, 4, 5})), st::GenFailure);
    EXPECT_EQ(emu.ledPreview(), Preview{shown}) << "a failed command 4 changes nothing";

    ASSERT_EQ(send(controlCommand(1)), st::Success);
    EXPECT_EQ(emu.ledPreview(), Preview{}) << "command 1 ends the preview";
    ASSERT_EQ(send(controlCommand(4, {0x00, 0x80, 0xFF, 0x01, 0x00})), st::Success);
    EXPECT_EQ(emu.ledPreview(), Preview(Bytes{0x00, 0x80, 0xFF, 0x01, 0x00}));
    EXPECT_EQ(emu.command("profile 2"), "sent to 1 handle\nok\n");
    EXPECT_EQ(emu.ledPreview(), Preview{}) << "a profile switch on the mouse ends the preview";

    // An emulator that does not answer is not taken for one that shows no colour.
    EXPECT_EQ(emu.command("quit"), "ok\n");
    EXPECT_EQ(emu.waitExit(std::chrono::seconds(30)), 0);
    // After "quit" the emulator answers nothing, and ledPreview returns an empty vector rather
    // than nullopt.
    EXPECT_EQ(emu.ledPreview(), Preview{Bytes{}});
}

TEST_F(EmuTest, UnplugFailsOpenHandlesAndRaisesRemovalAndPlugRaisesArrival) {
    kvtest::coreApp();
    kvtest::EmuProcess emu;
    ASSERT_TRUE(emu.start({})) << emu.failure();
    auto backend = hid::createVirtualBackend();
    auto monitor = backend->createHotplugMonitor();
    // The test depends on the monitor being active; lastError explains when it is not.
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
    // The unplug wakes a reader polling on the handle within 3 s.
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    std::uint8_t buf[8];
    std::size_t got = 0;
    EXPECT_EQ(dev->readInput(buf, sizeof buf, &got), st::DeviceNotConnected);
    // Report 2 with command 6 and zero address and length: a call used only to see whether the
    // device answers.
    const Bytes w = featureReport(2, 6, 0, 0);
    EXPECT_EQ(dev->setFeature(w.data(), w.size()), st::DeviceNotConnected);
    const QString path = QString::fromStdString(emu.socketPath());
    ASSERT_TRUE(kvtest::waitFor([&] { return !removed.empty(); }, std::chrono::seconds(5)));
    // The removal names the socket path, without the "#1" collection suffix, and no arrival comes
    // with it.
    EXPECT_EQ(removed, std::vector<QString>{path});
    EXPECT_TRUE(arrived.empty());
    EXPECT_TRUE(backend->enumerate().empty());
    EXPECT_EQ(backend->open(emu.socketPath() + "#1", &s), nullptr);
    EXPECT_EQ(s, st::FileNotFound);

    // The same call answers on a handle opened after the plug.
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
    ASSERT_TRUE(first.start({})) << first.failure();
    // The second device's options show up in its hardware IDs: PID_0102, REV_0203 and, from
    // interface 1, MI_01.
    ASSERT_TRUE(second.start(
        {"--name", "second", "--pid", "0x0102", "--rev", "0x0203", "--interface", "1", "--mouse-collection"}))
        << second.failure();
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
    // The vendor collection is collection 2 of the second device, since the mouse collection comes
    // first.
    EXPECT_EQ(found[2].collectionIndex, 2);
    EXPECT_EQ(found[2].featureReportByteLength, 4096);

    hid::Status s = st::GenFailure;
    auto vendor = backend->open(found[2].path, &s);
    ASSERT_TRUE(vendor) << s;
    // Writes 2 at 0x43 through the second device's vendor collection; only the second emulator's
    // memory changes, and the first keeps 00.
    const Bytes w = featureReport(2, 2, 0x43, 1, {2});
    ASSERT_EQ(vendor->setFeature(w.data(), w.size()), st::Success);
    EXPECT_EQ(second.command("dump 0x43 1"), "0043: 02\nok\n");
    EXPECT_EQ(first.command("dump 0x43 1"), "0043: 00\nok\n");
}

TEST_F(EmuTest, ControlSocketTakesTheSameCommands) {
    kvtest::EmuProcess emu;
    ASSERT_TRUE(emu.start({})) << emu.failure();
    auto backend = hid::createVirtualBackend();
    hid::Status s = st::GenFailure;
    auto dev = backend->open(emu.socketPath() + "#1", &s);
    ASSERT_TRUE(dev);
    std::string out;
    // "--send" hands one command line to the running emulator over its control socket and prints
    // its answer; exit 0 on success.
    EXPECT_EQ(runEmu({"--send", "press 1"}, &out), 0) << out;
    EXPECT_EQ(out, "sent to 1 handle\nok\n");
    EXPECT_EQ(nextInput(*dev), (Bytes{0x07, 0x02, 0, 0, 0, 0, 0, 0}));
    // A command the emulator refuses gives exit code 1 and the usage line in the output.
    EXPECT_EQ(runEmu({"--send", "press 99"}, &out), 1) << out;
    EXPECT_NE(out.find("error: usage: press"), std::string::npos) << out;
    // No emulator serves that name, so there is nobody to send to: exit code 2, as for an unknown
    // option below.
    EXPECT_EQ(runEmu({"--name", "nobody-here", "--send", "status"}, &out), 2) << out;
    EXPECT_EQ(runEmu({"--help"}, &out), 0);
    EXPECT_NE(out.find("press N"), std::string::npos);
    EXPECT_NE(out.find("--mouse-collection"), std::string::npos);
    EXPECT_EQ(runEmu({"--bogus"}, &out), 2);

    // A second emulator of the same name is refused; the first one keeps serving.
    kvtest::EmuProcess twin;
    // The twin has the same default name; its start call succeeds, but the process then exits with
    // code 2 and says why on standard error.
    ASSERT_TRUE(twin.start({}, false));
    EXPECT_EQ(twin.waitExit(std::chrono::seconds(5)), 2);
    EXPECT_NE(twin.stderrText().find("another emulator of this name is running"), std::string::npos);
    EXPECT_EQ(emu.command("quit"), "ok\n");
    EXPECT_EQ(emu.waitExit(std::chrono::seconds(5)), 0);
    // After "quit" the socket is gone, so enumeration finds no device.
    EXPECT_TRUE(backend->enumerate().empty()) << "the socket goes with the emulator";
}

// "unplug after K" takes K from 1: a zero however it is written, or a number that is zero in 32 bits,
// is refused from standard input and from the control socket alike, and arms nothing: the mouse keeps
// answering. The same command with K = 1 arms it.
TEST_F(EmuTest, UnplugAfterZeroIsRefusedOnBothPathsAndArmsNothing) {
    // Each line below must be refused the same way from standard input and from the control
    // socket.
    OpenedMouse mouse;
    ASSERT_TRUE(mouse.open());
    kvtest::EmuProcess& emu = mouse.emu;
    auto& dev = mouse.dev;
    // Command 6 with parameter 1, used as a call to check that the mouse still answers; it also
    // counts toward the unplug armed at the end.
    const Bytes call = controlCommand(6, {1});
    const std::string usage = "error: usage: unplug [after K (1..1000000)]\n";
    // 4294967296 is 2^32, the same as 0x100000000, and its low 32 bits are all zero; "0x" has no
    // digits at all, and "-0" and "+0" are zero with a sign.
    const char* const lines[] = {
        "unplug after 0",         "unplug after 00",  "unplug after 0x0",        "unplug after 0X00",
        "  unplug   after   0  ", "unplug\tafter\t0", "unplug after 0\r",        "unplug after -0",
        "unplug after +0",        "unplug after 0x",  "unplug after 4294967296", "unplug after 0x100000000",
    };
    for (const char* line : lines) {
        EXPECT_EQ(emu.command(line), usage) << "standard input: " << line;
        std::string out;
        EXPECT_EQ(runEmu({"--send", line}, &out), 1) << line;
        EXPECT_EQ(out, usage) << "control socket: " << line;
        const std::string status = emu.command("status");
        // "status" shows an "unplug after" line only while an unplug is armed.
        EXPECT_EQ(status.find("unplug after"), std::string::npos) << line << "\n" << status;
        EXPECT_EQ(dev->setFeature(call.data(), call.size()), st::Success) << line;
    }
    EXPECT_NE(emu.command("status").find("plugged yes"), std::string::npos);

    std::string out;
    EXPECT_EQ(runEmu({"--send", "unplug after 1"}, &out), 0) << out;
    // Armed with K = 1, one more call is answered and the next one finds no device.
    EXPECT_NE(emu.command("status").find("\nunplug after 1 more calls\n"), std::string::npos);
    EXPECT_EQ(dev->setFeature(call.data(), call.size()), st::Success);
    EXPECT_EQ(dev->setFeature(call.data(), call.size()), st::DeviceNotConnected);
}

TEST_F(EmuTest, MalformedFramesAreRefusedAndTheDeviceKeepsServing) {
    kvtest::EmuProcess emu;
    ASSERT_TRUE(emu.start({})) << emu.failure();
    hid::Status s = st::GenFailure;
    // connectDevice gives a raw connection to the emulator's socket, bypassing the HidDevice
    // layer.
    const int raw = hid::vhid::connectDevice(emu.socketPath(), &s);
    ASSERT_GE(raw, 0) << s;
    // A record the emulator takes as malformed, which it reports on standard error before closing
    // the connection.
    const Bytes garbage{0x4B, 0x56, 0x48, 0x31, 0x03, 0x00, 0xFF, 0x0F, 1, 0, 0, 0, 0, 0, 0, 0, 2};
    ASSERT_EQ(::send(raw, garbage.data(), garbage.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(garbage.size()));
    pollfd p{raw, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 3000), 1);
    // POLLHUP shows that the emulator closed this connection rather than replying.
    EXPECT_NE(p.revents & POLLHUP, 0);
    ::close(raw);
    EXPECT_NE(emu.stderrText().find("malformed"), std::string::npos);

    auto backend = hid::createVirtualBackend();
    auto dev = backend->open(emu.socketPath() + "#1", &s);
    ASSERT_TRUE(dev) << s;
    const Bytes w = featureReport(2, 6, 1, 0);
    // A fresh connection through the backend is still served after the bad one was dropped.
    EXPECT_EQ(dev->setFeature(w.data(), w.size()), st::Success);
}

// A mouse that cannot start fails only the case that starts it: the start says why (also as a warning,
// which a QtTest case shows beside its failure), no process is left, and commands to it answer an
// error instead of ending the test program. A mouse started next serves.
TEST_F(EmuTest, AMouseThatCannotStartSaysWhyAndTheTestGoesOn) {
    // Made 0755 so that other users can read and enter it; the chmod after mkdir keeps the umask
    // from removing those bits.
    const std::string open = (home.path() + QStringLiteral("/open-vhid")).toStdString();
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ::chmod(open.c_str(), 0755);
    // A regular file used as XDG_RUNTIME_DIR, so the emulator's folder under it cannot be made.
    const std::string notAFolder = (home.path() + QStringLiteral("/runtime-file")).toStdString();
    ASSERT_TRUE(kvtest::writeFile(QString::fromStdString(notAFolder), "a file"));
    kvtest::EmuProcess first;
    // Holds the name "taken" for the duplicate-name case, and must still serve after all the
    // failed starts.
    ASSERT_TRUE(first.start({"--name", "taken"})) << first.failure();

    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* runtimeDir; // XDG_RUNTIME_DIR for the start; null: the test's own
        // Run in the child before exec; the last case exits there with code 3, so the emulator
        // never runs.
        void (*beforeExec)();
        const char* reason;
    };
    const Case cases[] = {
        {"a virtual HID folder open to others", {"--dir", open}, nullptr, nullptr, "open to other users"},
        {"a runtime folder that is a file",
         {},
         notAFolder.c_str(),
         nullptr,
         "runtime-file/kvmouse: Not a directory"},
        {"a name another emulator serves",
         {"--name", "taken"},
         nullptr,
         nullptr,
         "another emulator of this name is running"},
        {"an emulator that ends at once",
         {},
         nullptr,
         [] { ::_exit(3); },
         "kvmouse-emu ended before it served (exit code 3)"},
    };
    // Static so that the captureless lambda, which must convert to a plain QtMessageHandler
    // function pointer, can reach it.
    static std::vector<std::string> warnings;
    // Collects only warnings; the previous handler is put back after the loop.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                warnings.push_back(text.toStdString());
        });
    const std::string runtime = home.runtimeDir().toStdString();
    // Each case sets XDG_RUNTIME_DIR only for its start and restores the test's own right after,
    // so later checks and cases see the usual folder.
    for (const Case& c : cases) {
        ::setenv("XDG_RUNTIME_DIR", c.runtimeDir ? c.runtimeDir : runtime.c_str(), 1);
        kvtest::EmuProcess emu;
        warnings.clear();
        EXPECT_FALSE(emu.start(c.args, true, c.beforeExec)) << c.what;
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        EXPECT_NE(emu.failure().find(c.reason), std::string::npos) << c.what << ": " << emu.failure();
        // Exactly one warning is raised, and its text is the failure text.
        EXPECT_EQ(warnings, std::vector<std::string>{emu.failure()}) << c.what;
        EXPECT_LE(emu.pid(), 0) << c.what << ": the emulator is left running";
        // A process that never started answers every query with an error: commands with "error: ",
        // openHandles with -1, memory with no bytes.
        EXPECT_EQ(emu.command("status").rfind("error: ", 0), 0u) << c.what;
        EXPECT_EQ(emu.openHandles(), -1) << c.what;
        EXPECT_TRUE(emu.memory(0x43, 1).empty()) << c.what;
    }
    qInstallMessageHandler(previous);

    // A start after the failed ones serves normally, and the "taken" emulator is still answering.
    kvtest::EmuProcess next;
    ASSERT_TRUE(next.start({})) << next.failure();
    EXPECT_TRUE(next.failure().empty());
    EXPECT_EQ(next.command("dump 0x43 1"), "0043: 00\nok\n");
    EXPECT_EQ(first.command("dump 0x43 1"), "0043: 00\nok\n");
}

TEST_F(EmuTest, FolderOpenToOthersOrOfAnotherOwnerIsRefused) {
    const QString dir = home.path() + QStringLiteral("/shared-vhid");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QByteArray native = QFile::encodeName(dir);
    ::chmod(native.constData(), 0755);
    // The folder's mode is set to 0755 after mkpath so the umask cannot narrow it; the emulator
    // must refuse it, exit 2 and make no socket there.
    std::string out;
    EXPECT_EQ(runEmu({"--dir", native.toStdString()}, &out), 2);
    EXPECT_NE(out.find("open to other users"), std::string::npos) << out;
    // Sockets are listed as System entries, so an empty list of System and Files means no socket
    // was made.
    EXPECT_TRUE(QDir(dir).entryList(QDir::System | QDir::Files).isEmpty()) << "no socket may be made there";

    if (::geteuid() == 0) {
        ::chmod(native.constData(), 0700);
        // As root only: a 0700 folder owned by uid 65534 is refused because it belongs to another
        // user.
        ASSERT_EQ(::chown(native.constData(), kNobody, kNobody), 0);
        EXPECT_EQ(runEmu({"--dir", native.toStdString()}, &out), 2);
        EXPECT_NE(out.find("owned by another user"), std::string::npos) << out;
    }
}

// An emulator that runs as another user refuses us, and we refuse it.
TEST_F(EmuTest, EmulatorOfAnotherUserAndUsAreRefusedBothWays) {
    // Starting the emulator as another uid needs root; without it the test is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the emulator as another user";
    char tmpl[] = "/tmp/kvtest-foreign-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string base = tmpl;
    ::chmod(base.c_str(), 0755);
    // The base folder is 0755 so uid 65534 can enter it, and the 0700 folder inside belongs to
    // that uid, so the emulator passes its own folder checks when running as it.
    const std::string dir = base + "/vhid";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);

    kvtest::EmuProcess emu;
    const bool started = emu.start({"--dir", dir}, true, &becomeNobody);
    // On a failed start, 126 (from becomeNobody) or 127 means the emulator cannot be run as that
    // uid here, so the test skips; any other outcome fails with the emulator's standard error.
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
    // connectDevice checks the peer's uid, finds the emulator's is not ours, and returns -1 with
    // AccessDenied.
    EXPECT_EQ(hid::vhid::connectDevice(sock, &s, &why), -1);
    EXPECT_EQ(s, st::AccessDenied);

    // The emulator refuses us: a connection made without our own check gets no answer, only a close.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // A plain connect does no peer check of its own, so the refusal seen here comes from the
    // emulator: it closes without answering, and receiveFrame reports DeviceNotConnected.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zero-initialised address keeps a terminating zero because at most sizeof sun_path - 1
    // bytes are copied.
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
    // Stopping the emulator first means its standard error is complete before it is searched.
    emu.stop();
    // The emulator's refusal names the uid we run as, 0.
    EXPECT_NE(emu.stderrText().find("refused a connection: peer runs as uid 0"), std::string::npos)
        << emu.stderrText();
    std::filesystem::remove_all(base);
}
