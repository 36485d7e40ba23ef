// kvmon as the user runs it: started as a process in a private HOME against kvmouse-emu on the virtual
// HID backend and a private PulseAudio server, with this test as a stand-in configuration window.
// Every process is started and stopped here, by its process id.

#include "MonitorTestSupport.h"

#include "core/ProgramMessages.h"
#include "core/ProgramWindows.h"
#include "core/SharedNames.h"
#include "core/settings/DataModule.h"
#include "core/settings/FunctionTables.h"
#include "monitor/MonitorProfile.h"
#include "platform/PulseDaemon.h"
#include "platform/ipc/MessageSocket.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/ipc/WindowLink.h"
#include "support/EmuProcess.h"
#include "support/QtEnvironment.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kv;
using namespace std::chrono_literals;

namespace {

[[maybe_unused]] auto* const g_qtEnvironment = kvtest::addCoreApplicationEnvironment();

constexpr std::uint16_t kMute = kMicrophoneMuteFunctionRow;
constexpr std::uint16_t kLeftClick = 1;
constexpr int kMuteButton = 4;

// The configuration window as far as the monitor sees it: it takes the monitor's messages and, like
// the configuration program, answers WM_PROFILE_SWITCHED by making that profile current and sending
// WM_PROFILE_CHANGED back from inside its handler.
class StandInConfig {
public:
    explicit StandInConfig(TDM& dm) : m_dm(dm) {
        m_endpoint.setHandler([this](const ipc::WindowMessage& m) -> std::int64_t {
            received.push_back(m);
            if (m.message == WM_PROFILE_SWITCHED && TDM::IsProfileIndexInRange(static_cast<int>(m.wParam))) {
                const int p = static_cast<int>(m.wParam);
                m_dm.SwitchToProfile(p);
                m_dm.SaveBackAllProfileSettingInfo();
                std::int64_t result = -1;
                if (ipc::sendMessage(FindMonitorWindow(), WM_PROFILE_CHANGED, 1, p, &result))
                    ++nestedAnswered;
                else
                    ++nestedFailed;
            }
            return 0;
        });
    }
    bool listen() { return m_endpoint.listen(); }

    int count(std::uint32_t message) const {
        int n = 0;
        for (const auto& m : received)
            n += m.message == message;
        return n;
    }

    std::vector<ipc::WindowMessage> received;
    int nestedAnswered = 0;
    int nestedFailed = 0;

private:
    TDM& m_dm;
    ipc::WindowEndpoint m_endpoint{QString::fromLatin1(ConfigMainFormClass), configWindowMessages()};
};

class MonitorPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        // Never a real sound server: a test that wants one starts its own (PulseDaemon).
        const char* old = std::getenv("PULSE_SERVER");
        m_savedPulse = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("PULSE_SERVER", ("unix:" + home.path() + "/no-pulse-server").toLocal8Bit().constData(), 1);

        // The profiles the user made: profile 0's button 4 mutes the microphone, profile 2's clicks.
        dm = std::make_unique<TDM>();
        kvtest::setButtonFunction(*dm, 0, kMuteButton, kMute);
        kvtest::setButtonFunction(*dm, 2, kMuteButton, kLeftClick);
        ASSERT_TRUE(dm->SwitchToProfile(0));
        dm->SaveBackAllProfileSettingInfo();
        standIn = std::make_unique<StandInConfig>(*dm);
    }

    void TearDown() override {
        stopMonitor();
        emu.stop();
        pulse.reset();
        if (m_savedPulse)
            ::setenv("PULSE_SERVER", m_savedPulse->c_str(), 1);
        else
            ::unsetenv("PULSE_SERVER");
    }

    QString monitorPath() const { return kvtest::programDir() + QStringLiteral("/kvmon"); }

    static QProcessEnvironment monitorEnvironment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_HID_BACKEND"), QStringLiteral("virtual"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // Starts kvmon and waits until its window can be found (false at once when it ends instead).
    bool startMonitor(const QProcessEnvironment& environment = monitorEnvironment()) {
        monitor.setProcessEnvironment(environment);
        monitor.setStandardInputFile(QProcess::nullDevice());
        monitor.setStandardOutputFile(home.path() + QStringLiteral("/kvmon.log"), QIODevice::Append);
        monitor.setStandardErrorFile(home.path() + QStringLiteral("/kvmon.log"), QIODevice::Append);
        monitor.start(monitorPath(), {});
        if (!monitor.waitForStarted(10000))
            return false;
        return kvtest::waitFor([this] { return FindMonitorWindow() != 0 || !monitorRunning(); }, 20s) &&
               FindMonitorWindow() != 0;
    }

    // Ends kvmon by its process id (SIGTERM ends it as Exit does); its exit code, -1 when it had to be
    // killed or was not running.
    int stopMonitor() {
        if (monitor.state() == QProcess::NotRunning || !kvtest::endProgram(monitor, 10s))
            return -1;
        return monitor.exitStatus() == QProcess::NormalExit ? monitor.exitCode() : -1;
    }

    bool monitorRunning() { return monitor.state() == QProcess::Running; }
    std::string monitorLog() const {
        return kvtest::readFile(home.path() + QStringLiteral("/kvmon.log")).toStdString();
    }

    // The number of device handles the emulated mouse has open (the monitor's readers).
    int openHandles() { return emu.openHandles(); }
    bool waitOpenHandles(int n) {
        return kvtest::waitFor([&] { return openHandles() == n; }, 20s);
    }

    bool send(const std::string& command) {
        const std::string answer = emu.command(command);
        return answer.size() >= 3 && answer.compare(answer.size() - 3, 3, "ok\n") == 0;
    }

    // A profile switch on the mouse, seen through to the end of the nested 7040 -> 7035 exchange. The
    // monitor handles what the mouse reports in order, so everything reported before it has been
    // handled too.
    bool barrier(int profile) {
        const int before = standIn->nestedAnswered;
        if (!send("profile " + std::to_string(profile)))
            return false;
        return kvtest::waitFor([&] { return standIn->nestedAnswered > before; }, 20s);
    }

    std::optional<std::int32_t> profileID() const {
        return dm->Registry().readInteger(registry::HKEY_CURRENT_USER,
                                          dm->FOptionsFromConfigFile.ProfileRegFolder,
                                          monitor::kProfileIDValueName);
    }

    // A private microphone, the stand-in window, the mouse on profile p, then the monitor: it holds
    // the mouse and has written "ProfileID" (p).
    ::testing::AssertionResult monitorBesideTheMouseOn(int p) {
        if (!startPulse(kvtest::PulseDaemon::Scene::Microphone))
            return ::testing::AssertionFailure() << pulse->log().toStdString();
        if (!standIn->listen())
            return ::testing::AssertionFailure() << "the window stand-in does not listen";
        if (!emu.start({}) || !send("profile " + std::to_string(p)))
            return ::testing::AssertionFailure() << "no mouse on profile " << p << ": " << emu.failure();
        if (!startMonitor() || !waitOpenHandles(1))
            return ::testing::AssertionFailure() << monitorLog();
        if (!kvtest::waitFor([&] { return profileID() == p; }, 20s))
            return ::testing::AssertionFailure() << "ProfileID is not " << p;
        return ::testing::AssertionSuccess();
    }
    // The microphone's mute state after a press of button 4, once the monitor has handled it (the
    // barrier's switch to the mouse's own profile p comes after it).
    QString muteAfterAPressOf4(int p) {
        if (!send("press 4") || !barrier(p))
            return QStringLiteral("not handled");
        return pulse->sourceMute(QStringLiteral("kvtest_mic"));
    }

    // The server's place is fixed before the monitor starts (the monitor takes PULSE_SERVER from its
    // environment); the server itself may come later.
    void placePulse() { pulse = std::make_unique<kvtest::PulseDaemon>(home.path()); }
    bool startPulse(kvtest::PulseDaemon::Scene scene) {
        if (!pulse)
            placePulse();
        return pulse->isPrivateServer() && pulse->start(scene);
    }

    kvtest::TempHome home;
    std::optional<std::string> m_savedPulse;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<StandInConfig> standIn;
    std::unique_ptr<kvtest::PulseDaemon> pulse;
    kvtest::EmuProcess emu;
    QProcess monitor;
};

TEST_F(MonitorPrograms, FollowsTheMouse) {
    if (!kvtest::PulseDaemon::installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(startPulse(kvtest::PulseDaemon::Scene::Microphone)) << pulse->log().toStdString();
    ASSERT_EQ(pulse->sourceMute(QStringLiteral("kvtest_mic")), QStringLiteral("no"));
    ASSERT_TRUE(standIn->listen());
    ASSERT_TRUE(emu.start({})) << emu.failure();
    ASSERT_TRUE(startMonitor()) << monitorLog();
    ASSERT_TRUE(waitOpenHandles(1)) << monitorLog();
    // At its start the monitor tells the running window the level the mouse is on (read, not pressed).
    ASSERT_TRUE(kvtest::waitFor([&] { return standIn->count(WM_CPI_LEVEL_CHANGED) == 1; }, 20s));
    for (const ipc::WindowMessage& m : standIn->received)
        if (m.message == WM_CPI_LEVEL_CHANGED) {
            EXPECT_EQ(m.wParam, 0);
            EXPECT_EQ(m.lParam, kCPILevelRead);
        }

    // The microphone-mute button: one press mutes, the next unmutes.
    ASSERT_TRUE(send("press 4"));
    ASSERT_TRUE(barrier(0));
    EXPECT_EQ(pulse->sourceMute(QStringLiteral("kvtest_mic")), QStringLiteral("yes"));
    ASSERT_TRUE(send("press 4"));
    ASSERT_TRUE(barrier(0));
    EXPECT_EQ(pulse->sourceMute(QStringLiteral("kvtest_mic")), QStringLiteral("no"));

    // A profile switch on the mouse: "ProfileID" and the nested exchange with the configuration window.
    ASSERT_TRUE(barrier(2));
    EXPECT_EQ(profileID(), 2);
    EXPECT_EQ(standIn->nestedFailed, 0);
    const ipc::WindowMessage& switched = standIn->received.back();
    EXPECT_EQ(switched.message, WM_PROFILE_SWITCHED);
    EXPECT_EQ(switched.wParam, 2);
    EXPECT_EQ(switched.lParam, 0);
    EXPECT_TRUE(switched.sent);

    // A DPI stage reaches the configuration window as a post.
    ASSERT_TRUE(send("dpi 3"));
    ASSERT_TRUE(kvtest::waitFor([&] { return standIn->count(WM_CPI_LEVEL_CHANGED) == 2; }, 20s));
    const ipc::WindowMessage& dpi = standIn->received.back();
    EXPECT_EQ(dpi.wParam, 3);
    EXPECT_EQ(dpi.lParam, 0);
    EXPECT_FALSE(dpi.sent);

    // Profile 2's button 4 is no mute button, and reports to ignore change nothing.
    const std::size_t seen = standIn->received.size();
    ASSERT_TRUE(send("press 4"));
    for (const char* report :
         {"raw 07 30 00 00 00 00 00 00", "raw 07 00 00 00 00 00 00 00", "raw 07 10 00 00 00 00 00",
          "raw 08 01 05 00 00 00 00 00", "raw 08 03 01 00 00 00 00 00", "raw 08 02 01 00 00 00",
          "raw 09 10 00 00 00 00 00 00", "raw 07"})
        ASSERT_TRUE(send(report)) << report;
    ASSERT_TRUE(barrier(0));
    EXPECT_EQ(standIn->received.size(), seen + 1) << "only the barrier's profile switch";
    EXPECT_EQ(pulse->sourceMute(QStringLiteral("kvtest_mic")), QStringLiteral("no"));
    EXPECT_EQ(profileID(), 0);

    // Unplug and plug: one new reader, and one toggle per press.
    ASSERT_TRUE(send("unplug"));
    ASSERT_TRUE(waitOpenHandles(0));
    ASSERT_TRUE(send("plug"));
    ASSERT_TRUE(waitOpenHandles(1)) << monitorLog();
    ASSERT_TRUE(send("press 4"));
    ASSERT_TRUE(barrier(0));
    EXPECT_EQ(pulse->sourceMute(QStringLiteral("kvtest_mic")), QStringLiteral("yes"));
    EXPECT_EQ(openHandles(), 1);
    EXPECT_TRUE(monitorRunning());
    EXPECT_EQ(stopMonitor(), 0) << monitorLog();
}

// The monitor acts on the buttons of the profile the mouse is on, also when the mouse switched while
// no monitor ran (a new login) or while it was unplugged: "ProfileID" names that profile.
TEST_F(MonitorPrograms, TakesTheMouseProfileAtItsStartAndWhenTheMouseArrives) {
    if (!kvtest::PulseDaemon::installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    // The stores say profile 0 (its button 4 mutes); the mouse is on profile 2 (button 4 clicks).
    ASSERT_TRUE(monitorBesideTheMouseOn(2));
    EXPECT_EQ(muteAfterAPressOf4(2), QStringLiteral("no"));

    // Unplugged, switched to profile 0 (nobody hears of it), plugged in again.
    ASSERT_TRUE(send("unplug"));
    ASSERT_TRUE(waitOpenHandles(0));
    ASSERT_TRUE(send("profile 0"));
    ASSERT_TRUE(send("plug"));
    ASSERT_TRUE(waitOpenHandles(1)) << monitorLog();
    EXPECT_TRUE(kvtest::waitFor([&] { return profileID() == 0; }, 20s));
    EXPECT_EQ(muteAfterAPressOf4(0), QStringLiteral("yes"));
    EXPECT_EQ(stopMonitor(), 0) << monitorLog();
}

// A fresh install: the stores' current profile is the factory one (the third) while the mouse is on
// the first, and no "ProfileID" was ever written.
TEST_F(MonitorPrograms, OnAFreshInstallStartsOnTheMouseProfile) {
    if (!kvtest::PulseDaemon::installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(dm->SwitchToProfile(2));
    dm->SaveBackAllProfileSettingInfo();
    ASSERT_FALSE(profileID().has_value());
    ASSERT_TRUE(monitorBesideTheMouseOn(0));
    EXPECT_EQ(muteAfterAPressOf4(0), QStringLiteral("yes"));
    EXPECT_EQ(stopMonitor(), 0) << monitorLog();
}

// The mouse's DPI button while no configuration window runs: the monitor keeps the level as its
// profile's, in both kept copies.
TEST_F(MonitorPrograms, KeepsTheMouseLevelWhileNoWindowRuns) {
    dm->SaveCurrentProfileInfoToRegistry();
    dm->SaveBackAllProfileInfoToFile();
    const TdnProfile& store = *dm->FProfileGroup[0];
    const auto keptLevels = [&] {
        std::vector<int> levels;
        for (const QByteArray& image : {dm->Registry()
                                            .readBinary(store.RootKey(), store.KeyPath(), store.FileName())
                                            .value_or(QByteArray()),
                                        kvtest::readFile(store.FilePath() + store.FileName())}) {
            TMouseProfileInfo kept{};
            std::memcpy(&kept, image.constData(),
                        std::min<std::size_t>(sizeof(kept), std::size_t(image.size())));
            levels.push_back(kept.ConfigInfo.CurrentCPIIndex);
        }
        return levels;
    };
    ASSERT_TRUE(emu.start({})) << emu.failure();
    ASSERT_TRUE(startMonitor()) << monitorLog();
    ASSERT_TRUE(waitOpenHandles(1)) << monitorLog();
    ASSERT_TRUE(send("dpi 3"));
    EXPECT_TRUE(kvtest::waitFor([&] { return keptLevels() == std::vector<int>{3, 3}; }, 20s)) << monitorLog();
    ASSERT_TRUE(send("dpi 1"));
    EXPECT_TRUE(kvtest::waitFor([&] { return keptLevels() == std::vector<int>{1, 1}; }, 20s)) << monitorLog();
    EXPECT_EQ(stopMonitor(), 0) << monitorLog();
}

TEST_F(MonitorPrograms, SecondMonitorEndsAtOnce) {
    ASSERT_TRUE(startMonitor()) << monitorLog();
    const qint64 firstPid = monitor.processId();

    QProcess second;
    second.setProcessEnvironment(monitorEnvironment());
    second.setStandardInputFile(QProcess::nullDevice());
    second.start(monitorPath(), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_TRUE(monitorRunning());
    EXPECT_EQ(monitor.processId(), firstPid);
    EXPECT_NE(FindMonitorWindow(), 0u);
}

TEST_F(MonitorPrograms, KeepsRunningWhenTheSoundServerIsMissingOrDies) {
    if (!kvtest::PulseDaemon::installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(standIn->listen());
    ASSERT_TRUE(emu.start({})) << emu.failure();
    // No server at all when the monitor starts.
    placePulse();
    ASSERT_TRUE(startMonitor()) << monitorLog();
    ASSERT_TRUE(waitOpenHandles(1)) << monitorLog();
    ASSERT_TRUE(send("press 4"));
    ASSERT_TRUE(barrier(0));
    EXPECT_TRUE(monitorRunning());

    // A server comes: the next press finds its microphone.
    ASSERT_TRUE(startPulse(kvtest::PulseDaemon::Scene::Microphone)) << pulse->log().toStdString();
    ASSERT_TRUE(send("press 4"));
    ASSERT_TRUE(barrier(0));
    EXPECT_EQ(pulse->sourceMute(QStringLiteral("kvtest_mic")), QStringLiteral("yes"));

    // The server dies: the press does nothing, the monitor goes on.
    pulse->stop(SIGKILL);
    ASSERT_TRUE(send("press 4"));
    ASSERT_TRUE(barrier(0));
    EXPECT_TRUE(monitorRunning());

    // A new server: the monitor connects again.
    ASSERT_TRUE(startPulse(kvtest::PulseDaemon::Scene::Microphone)) << pulse->log().toStdString();
    ASSERT_EQ(pulse->sourceMute(QStringLiteral("kvtest_mic")), QStringLiteral("no"));
    ASSERT_TRUE(send("press 4"));
    ASSERT_TRUE(barrier(0));
    EXPECT_EQ(pulse->sourceMute(QStringLiteral("kvtest_mic")), QStringLiteral("yes"));
    EXPECT_TRUE(monitorRunning());
    EXPECT_EQ(stopMonitor(), 0) << monitorLog();
}

TEST_F(MonitorPrograms, TheMonitorOfAnOutputIsNoMicrophone) {
    if (!kvtest::PulseDaemon::installed())
        GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(startPulse(kvtest::PulseDaemon::Scene::MonitorOnly)) << pulse->log().toStdString();
    ASSERT_TRUE(standIn->listen());
    ASSERT_TRUE(emu.start({})) << emu.failure();
    ASSERT_TRUE(startMonitor()) << monitorLog();
    ASSERT_TRUE(waitOpenHandles(1)) << monitorLog();
    ASSERT_TRUE(send("press 4"));
    ASSERT_TRUE(barrier(0));
    EXPECT_EQ(pulse->sourceMute(QStringLiteral("kvtest_out.monitor")), QStringLiteral("no"));
    EXPECT_TRUE(monitorRunning());
}

// A setting group edited by hand: a profile kept in a file whose folder names a profile file, one kept
// in a file named like the macro folder, and a registry profile of that name too. The monitor starts
// as it does past any entry it cannot use (that entry takes its default) and keeps the group as it was
// stored beside it, for the configuration window to tell.
TEST_F(MonitorPrograms, StartsOnAHandEditedSettingGroup) {
    dm->SaveBackAllProfileInfoToRegistry();
    dm->SaveBackAllProfileInfoToFile(); // as an apply leaves them
    const QString database = dm->GetPersonalDocumentMacroDatabasePath();
    const QString profiles = dm->GetPersonalDocumentProfilePath();
    TProfileSettingGroup& group = dm->FProfileSettingGroup;
    group.ProfileSettingList[0].StorageMode = kStorageFile;
    group.ProfileSettingList[0].setFilePath(profiles + QStringLiteral("Profile2.pfd"));
    group.ProfileSettingList[2].StorageMode = kStorageFile;
    group.ProfileSettingList[2].setFileName(u"MacroDB");
    group.ProfileSettingList[3].setFileName(u"MacroDB");
    dm->SaveProfileGroupSettingInfoToRegistry();
    const QString key =
        dm->Registry().keyFolder(registry::HKEY_CURRENT_USER, dm->dnProfileSettingGroup.KeyPath());
    const QByteArray stored = kvtest::readFile(key + QStringLiteral("/profilesettinggroup.pfd.bin"));

    ASSERT_TRUE(startMonitor()) << monitorLog();
    EXPECT_EQ(kvtest::readFile(key + QStringLiteral("/profilesettinggroup.pfd.bad.bin")), stored);
    EXPECT_TRUE(QFileInfo(QFileInfo(database).path()).isDir());
    EXPECT_TRUE(QFileInfo(profiles + QStringLiteral("Profile2.pfd")).isFile());
    EXPECT_EQ(stopMonitor(), 0) << monitorLog();
}

// A documents folder that cannot be made (a file stands where it should be): the monitor ends, saying
// which folder and why, the folder named once.
TEST_F(MonitorPrograms, ADocumentsFolderThatCannotBeMadeIsNamedWithItsReason) {
    const QString otherHome = home.path() + QStringLiteral("/other");
    ASSERT_TRUE(kvtest::writeFile(otherHome + QStringLiteral("/Documents"), "a file"));
    QProcessEnvironment environment = monitorEnvironment();
    environment.insert(QStringLiteral("HOME"), otherHome);
    EXPECT_FALSE(startMonitor(environment));
    ASSERT_TRUE(kvtest::waitFor([this] { return !monitorRunning(); }, 20s));
    EXPECT_EQ(monitor.exitCode(), 1);
    const QString folder = otherHome + QStringLiteral("/Documents");
    const QString expected = QStringLiteral("cannot create the documents folder (") + folder +
                             QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EEXIST)) +
                             QStringLiteral(")");
    const QString log = QString::fromStdString(monitorLog());
    const QStringList said = log.split(QLatin1Char('\n')).filter(expected);
    ASSERT_EQ(said.size(), 1) << monitorLog();
    EXPECT_EQ(said[0].count(folder), 1) << said[0].toStdString();
}

// The process that holds a program's window (its listening socket); 0 when none.
pid_t windowProcess(const char* className) {
    const QByteArray path = ipc::detail::runtimePath(QString::fromLatin1(className), ".sock", nullptr);
    if (path.isEmpty())
        return 0;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    pid_t pid = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        ucred cred{};
        socklen_t length = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::getuid())
            pid = cred.pid;
    }
    ::close(fd);
    return pid;
}

// A process is gone once it no longer runs (a zombie that nobody reaps counts as gone).
bool processGone(pid_t pid) {
    const QByteArray stat = kvtest::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return stat.isEmpty() || (close > 0 && close + 2 < stat.size() && stat.at(close + 2) == 'Z');
}

// The monitors running for the account whose home folder is `home` (by the HOME they were started
// with).
std::vector<pid_t> monitorsOfAccount(const QString& home) {
    const QString program = QFileInfo(kvtest::programDir() + QStringLiteral("/kvmon")).canonicalFilePath();
    const QByteArray homeEntry = QByteArrayLiteral("HOME=") + home.toLocal8Bit();
    std::vector<pid_t> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid || processGone(pid) ||
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != program)
            continue;
        if (kvtest::readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(homeEntry))
            pids.push_back(pid);
    }
    return pids;
}

// Ends every monitor of the account; true when none is left.
bool endMonitorsOfAccount(const QString& home) {
    return kvtest::waitFor(
        [&] {
            const std::vector<pid_t> pids = monitorsOfAccount(home);
            for (const pid_t pid : pids)
                ::kill(pid, SIGTERM);
            return pids.empty();
        },
        20s);
}

// Both programs started at the same moment on a new account, as the run script starts them and as a
// monitor started at login meets a user opening the configuration window, many times over: every time
// the configuration window and the monitor's window come up, and neither program stops with an error.
TEST(FirstStart, BothProgramsStartedTogetherOnNewAccountsComeUp) {
    (void)kvtest::coreApp();
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        kvtest::TempHome home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_HID_BACKEND"), QStringLiteral("virtual"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PULSE_SERVER"),
                   QStringLiteral("unix:") + home.path() + QStringLiteral("/none"));
        const QString log = home.path() + QStringLiteral("/programs.log");
        QProcess monitor;
        QProcess config;
        for (QProcess* program : {&monitor, &config}) {
            program->setProcessEnvironment(env);
            program->setStandardInputFile(QProcess::nullDevice());
            program->setStandardOutputFile(log, QIODevice::Append);
            program->setStandardErrorFile(log, QIODevice::Append);
        }
        monitor.start(kvtest::programDir() + QStringLiteral("/kvmon"), {});
        config.start(kvtest::programDir() + QStringLiteral("/kvcfg"), {});
        ASSERT_TRUE(monitor.waitForStarted(10000) && config.waitForStarted(10000));

        pid_t monitorPid = 0;
        pid_t configPid = 0;
        const bool up = kvtest::waitFor(
            [&] {
                monitorPid = windowProcess(MonitorMainFormClass);
                configPid = windowProcess(ConfigMainFormClass);
                const bool failed = config.state() == QProcess::NotRunning ||
                                    (monitor.state() == QProcess::NotRunning && monitor.exitCode() != 0);
                return failed || (monitorPid != 0 && configPid != 0);
            },
            60s);
        const std::string output = kvtest::readFile(log).toStdString();
        EXPECT_TRUE(up && monitorPid != 0 && configPid != 0) << output;
        EXPECT_EQ(configPid, static_cast<pid_t>(config.processId())) << output;
        if (monitor.state() == QProcess::NotRunning) { // another monitor (started by the window) runs
            EXPECT_EQ(monitor.exitCode(), 0) << output;
        }
        EXPECT_EQ(output.find("cannot create"), std::string::npos) << output;

        // Both end: the monitor by its signal, the configuration program by the monitor's Exit message.
        if (monitorPid != 0)
            ::kill(monitorPid, SIGTERM);
        // The window takes connections once its start is done; until then they queue, and a full queue
        // refuses more: the message goes once a connection is taken.
        EXPECT_TRUE(kvtest::waitFor(
            [&] {
                return ipc::postMessage(ipc::findWindow(QString::fromLatin1(ConfigMainFormClass)),
                                        WM_MONITOR_EXIT, 0, 0);
            },
            30s));
        if (!config.waitForFinished(60000) && kvtest::signalProgram(config, SIGKILL)) {
            config.waitForFinished(5000);
            ADD_FAILURE() << "kvcfg did not end with the monitor\n" << kvtest::readFile(log).toStdString();
        }
        if (!monitor.waitForFinished(60000) && kvtest::signalProgram(monitor, SIGKILL))
            monitor.waitForFinished(5000);
        if (monitorPid != 0) {
            EXPECT_TRUE(kvtest::waitFor([&] { return processGone(monitorPid); }, 20s));
        }
        // The configuration window starts a monitor whenever it is shown and finds none: when it was
        // shown only after the monitor above had ended, that new monitor runs on. End it too, so that
        // no program outlives its account.
        EXPECT_TRUE(endMonitorsOfAccount(home.path()));
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace
