// The microphone through libpulse, against a private PulseAudio daemon of the test's own.

#include "platform/audio/MicrophoneControl.h"

#include "PulseDaemon.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using kv::audio::MuteResult;

namespace kv::audio {
void PrintTo(MuteResult result, std::ostream* os) {
    *os << toString(result);
}
} // namespace kv::audio
using kvtest::PulseDaemon;

namespace {

class PulseMicrophoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PulseDaemon::installed())
            << "pulseaudio and pactl are needed (scripts/deps installs them)";
        // Never let these tests reach the user's own sound server.
        ASSERT_TRUE(daemon.isPrivateServer()) << "PULSE_SERVER does not point into the test's folder";
    }

    void startDaemon(PulseDaemon::Scene scene) {
        ASSERT_TRUE(daemon.isPrivateServer());
        ASSERT_TRUE(daemon.start(scene)) << daemon.log().toStdString();
    }

    std::string mute(const char* source) const {
        return daemon.sourceMute(QString::fromLatin1(source)).toStdString();
    }

    kvtest::TempHome home;
    PulseDaemon daemon{home.path()};
    std::unique_ptr<kv::audio::MicrophoneControl> mic = kv::audio::createPulseMicrophone();
};

TEST_F(PulseMicrophoneTest, TogglesTheDefaultMicrophoneAndReadsItAfreshEachTime) {
    startDaemon(PulseDaemon::Scene::Microphone);
    ASSERT_EQ(mute("kvtest_mic"), "no");

    EXPECT_TRUE(mic->isAvailable());
    EXPECT_EQ(mic->muteState(), MuteResult::Unmuted);

    EXPECT_EQ(mic->toggleMute(), MuteResult::Muted);
    EXPECT_EQ(mute("kvtest_mic"), "yes");
    EXPECT_TRUE(mic->isMuted());

    EXPECT_EQ(mic->toggleMute(), MuteResult::Unmuted);
    EXPECT_EQ(mute("kvtest_mic"), "no");

    // Muted by someone else between two presses: the press reads the state, it keeps none of its own.
    ASSERT_TRUE(daemon.pactl({"set-source-mute", "kvtest_mic", "1"}));
    EXPECT_EQ(mic->muteState(), MuteResult::Muted);
    EXPECT_EQ(mic->toggleMute(), MuteResult::Unmuted);
    EXPECT_EQ(mute("kvtest_mic"), "no");

    // The output's monitor is never touched.
    EXPECT_EQ(mute("kvtest_out.monitor"), "no");
}

TEST_F(PulseMicrophoneTest, MonitorOfAnOutputIsNoMicrophoneUntilARealOneBecomesTheDefault) {
    startDaemon(PulseDaemon::Scene::MonitorOnly);
    ASSERT_EQ(daemon.pactl({"get-default-source"}).value_or("").toStdString(), "kvtest_out.monitor");

    EXPECT_FALSE(mic->isAvailable());
    EXPECT_EQ(mic->muteState(), MuteResult::NoMicrophone);
    EXPECT_EQ(mic->toggleMute(), MuteResult::NoMicrophone);
    EXPECT_EQ(mic->toggleMute(), MuteResult::NoMicrophone);
    EXPECT_EQ(mute("kvtest_out.monitor"), "no");

    // A microphone is plugged in and chosen: the next press, on the same connection, toggles it.
    ASSERT_TRUE(daemon.pactl({"load-module", "module-null-source", "source_name=kvtest_late"}));
    ASSERT_TRUE(daemon.pactl({"set-default-source", "kvtest_late"}));
    EXPECT_EQ(mic->toggleMute(), MuteResult::Muted);
    EXPECT_EQ(mute("kvtest_late"), "yes");
    EXPECT_EQ(mute("kvtest_out.monitor"), "no");
}

TEST_F(PulseMicrophoneTest, NoSourceAtAllIsNoMicrophone) {
    startDaemon(PulseDaemon::Scene::NoSources);
    EXPECT_FALSE(mic->isAvailable());
    EXPECT_EQ(mic->muteState(), MuteResult::NoMicrophone);
    EXPECT_EQ(mic->toggleMute(), MuteResult::NoMicrophone);
}

TEST_F(PulseMicrophoneTest, MissingServerIsAFailureAndStartsNone) {
    // No daemon: PULSE_SERVER names a socket in our folder that nobody listens on.
    EXPECT_FALSE(mic->isAvailable());
    EXPECT_EQ(mic->muteState(), MuteResult::Failed);
    EXPECT_EQ(mic->toggleMute(), MuteResult::Failed);
    EXPECT_EQ(mic->toggleMute(), MuteResult::Failed);
    EXPECT_FALSE(QFile::exists(daemon.socketPath()));
}

TEST_F(PulseMicrophoneTest, SilentServerIsAFailureWithinTheWaitLimit) {
    // A socket that takes connections but never answers: every wait must end on its own.
    const QString path = home.path() + QStringLiteral("/silent");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = path.toLocal8Bit();
    ASSERT_LT(static_cast<std::size_t>(p.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, p.constData(), static_cast<std::size_t>(p.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(fd, 8), 0);
    ::setenv("PULSE_SERVER", ("unix:" + path).toLocal8Bit().constData(), 1);
    ASSERT_TRUE(daemon.isPrivateServer());

    auto silent = kv::audio::createPulseMicrophone(std::chrono::milliseconds(300));
    for (int i = 0; i < 2; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(silent->toggleMute(), MuteResult::Failed);
        // The bound itself, with room for a slow machine; without it the call would never return.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    EXPECT_EQ(silent->muteState(), MuteResult::Failed);
    silent.reset();
    ::close(fd);
}

// The change notification: every change of the microphone, by another program or by our own toggle,
// reaches the callback through the event loop alone (no call of ours runs meanwhile); changes of
// another source do not; a restarted server is subscribed again by the next call; disconnect ends it.
TEST_F(PulseMicrophoneTest, ChangeNotificationFollowsTheMicrophoneThroughTheEventLoop) {
    kvtest::coreApp();
    startDaemon(PulseDaemon::Scene::Microphone);
    int changes = 0;
    ASSERT_TRUE(mic->registerChangeNotify([&] { ++changes; }));
    const auto pactl = [&](const char* what, const char* source, const char* value) {
        ASSERT_TRUE(daemon.pactl(
            {QString::fromLatin1(what), QString::fromLatin1(source), QString::fromLatin1(value)}));
    };
    const auto heard = [&](int before) {
        return kvtest::waitFor([&] { return changes > before; }, std::chrono::seconds(5));
    };

    pactl("set-source-mute", "kvtest_mic", "1");
    ASSERT_TRUE(heard(0));
    int seen = changes;
    pactl("set-source-volume", "kvtest_mic", "50%");
    ASSERT_TRUE(heard(seen));
    const std::optional<double> level = mic->masterVolumeLevel();
    ASSERT_TRUE(level.has_value());
    EXPECT_NEAR(*level, 60 * std::log10(0.5), 0.1); // the cube of the linear factor, in decibels

    seen = changes;
    EXPECT_EQ(mic->toggleMute(), MuteResult::Unmuted);
    ASSERT_TRUE(heard(seen));

    // The output's monitor is another source: its change, followed by one of the microphone, is heard
    // as the microphone's alone.
    kvtest::waitFor([] { return false; }, std::chrono::milliseconds(200));
    seen = changes;
    pactl("set-source-mute", "kvtest_out.monitor", "1");
    pactl("set-source-mute", "kvtest_mic", "1");
    ASSERT_TRUE(heard(seen));
    kvtest::waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(changes, seen + 1);

    // A restarted server: the first call connects and subscribes again.
    daemon.stop(SIGKILL);
    kvtest::waitFor([] { return false; }, std::chrono::milliseconds(100)); // the loss is seen
    startDaemon(PulseDaemon::Scene::Microphone);
    EXPECT_EQ(mic->muteState(), MuteResult::Unmuted);
    seen = changes;
    pactl("set-source-mute", "kvtest_mic", "1");
    ASSERT_TRUE(heard(seen));

    mic->disconnect();
    seen = changes;
    pactl("set-source-mute", "kvtest_mic", "0");
    kvtest::waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(changes, seen);
    EXPECT_EQ(mic->masterVolumeLevel(), 0.0); // a fresh daemon's microphone at full volume
}

// Another source becomes the default while the notification is registered: from then on the changes
// of the new microphone are heard and those of the old one are not, through the event loop alone; the
// switch itself is heard as one change. A default that is no microphone is followed as well: nothing
// is heard until a microphone is the default again.
TEST_F(PulseMicrophoneTest, ChangeNotificationFollowsTheDefaultSource) {
    kvtest::coreApp();
    startDaemon(PulseDaemon::Scene::Microphone);
    ASSERT_TRUE(daemon.pactl({"load-module", "module-null-source", "source_name=kvtest_mic2"}));
    int changes = 0;
    ASSERT_TRUE(mic->registerChangeNotify([&] { ++changes; }));
    const auto pactl = [&](const char* what, const char* source, const char* value = nullptr) {
        QStringList args{QString::fromLatin1(what), QString::fromLatin1(source)};
        if (value)
            args << QString::fromLatin1(value);
        ASSERT_TRUE(daemon.pactl(args));
    };
    // Lets the event loop run for a while; the changes heard meanwhile.
    const auto heardWithin = [&](std::chrono::milliseconds settle) {
        const int before = changes;
        kvtest::waitFor([] { return false; }, settle);
        return changes - before;
    };
    const auto heard = [&](int before) {
        return kvtest::waitFor([&] { return changes > before; }, std::chrono::seconds(5));
    };

    int seen = changes;
    pactl("set-default-source", "kvtest_mic2");
    ASSERT_TRUE(heard(seen));
    heardWithin(std::chrono::milliseconds(300));

    seen = changes;
    pactl("set-source-mute", "kvtest_mic2", "1");
    ASSERT_TRUE(heard(seen));
    EXPECT_EQ(heardWithin(std::chrono::milliseconds(300)), 0);
    pactl("set-source-mute", "kvtest_mic", "1"); // the former microphone
    pactl("set-source-volume", "kvtest_mic", "40%");
    EXPECT_EQ(heardWithin(std::chrono::milliseconds(500)), 0);

    // The button acts on the same source the notification follows.
    seen = changes;
    EXPECT_EQ(mic->toggleMute(), MuteResult::Unmuted);
    EXPECT_EQ(mute("kvtest_mic2"), "no");
    EXPECT_EQ(mute("kvtest_mic"), "yes");
    ASSERT_TRUE(heard(seen));

    // No microphone as the default: nothing is heard, not even of the microphones.
    pactl("set-default-source", "kvtest_out.monitor");
    heardWithin(std::chrono::milliseconds(300));
    pactl("set-source-mute", "kvtest_mic2", "1");
    pactl("set-source-mute", "kvtest_mic", "0");
    pactl("set-source-mute", "kvtest_out.monitor", "1");
    EXPECT_EQ(heardWithin(std::chrono::milliseconds(500)), 0);

    // The first microphone is the default again.
    seen = changes;
    pactl("set-default-source", "kvtest_mic");
    ASSERT_TRUE(heard(seen));
    heardWithin(std::chrono::milliseconds(300));
    seen = changes;
    pactl("set-source-volume", "kvtest_mic", "70%");
    ASSERT_TRUE(heard(seen));
    pactl("set-source-mute", "kvtest_mic2", "0");
    EXPECT_EQ(heardWithin(std::chrono::milliseconds(500)), 0);

    // The microphones are unplugged, another one is plugged in and chosen: it is followed.
    pactl("unload-module", "module-null-source"); // both null sources go
    ASSERT_TRUE(daemon.pactl({"load-module", "module-null-source", "source_name=kvtest_mic3"}));
    ASSERT_TRUE(daemon.pactl({"set-default-source", "kvtest_mic3"}));
    heardWithin(std::chrono::milliseconds(300));
    seen = changes;
    pactl("set-source-mute", "kvtest_mic3", "1");
    ASSERT_TRUE(heard(seen));
}

TEST_F(PulseMicrophoneTest, NoMicrophoneNoNotification) {
    startDaemon(PulseDaemon::Scene::MonitorOnly);
    EXPECT_FALSE(mic->registerChangeNotify([] {}));
    EXPECT_EQ(mic->masterVolumeLevel(), std::nullopt);
}

TEST_F(PulseMicrophoneTest, ServerThatDiesBetweenPressesFailsOnceGoneAndWorksAgainAfterARestart) {
    startDaemon(PulseDaemon::Scene::Microphone);
    EXPECT_EQ(mic->toggleMute(), MuteResult::Muted);

    // Killed and restarted between two presses: the first press after the restart already works.
    daemon.stop(SIGKILL);
    startDaemon(PulseDaemon::Scene::Microphone);
    ASSERT_EQ(mute("kvtest_mic"), "no"); // a fresh daemon
    EXPECT_EQ(mic->toggleMute(), MuteResult::Muted);
    EXPECT_EQ(mute("kvtest_mic"), "yes");

    // Killed and still gone: the press fails and changes nothing; after the restart it works again.
    daemon.stop(SIGKILL);
    EXPECT_EQ(mic->toggleMute(), MuteResult::Failed);
    EXPECT_FALSE(mic->isAvailable());
    startDaemon(PulseDaemon::Scene::Microphone);
    EXPECT_TRUE(mic->isAvailable());
    EXPECT_EQ(mic->toggleMute(), MuteResult::Muted);
    EXPECT_EQ(mute("kvtest_mic"), "yes");

    // An orderly end of the server is seen the same way.
    daemon.stop(SIGTERM);
    EXPECT_EQ(mic->toggleMute(), MuteResult::Failed);
}

} // namespace
