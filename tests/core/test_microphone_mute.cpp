// The monitor's microphone-mute button over a fake microphone; and over the sound server (a private
// PulseAudio daemon) when the default source changes while the monitor runs.

#include "core/MicrophoneMute.h"
#include "platform/PulseDaemon.h"
#include "platform/audio/FakeMicrophone.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>

using kv::TMicrophoneMute;
using kv::audio::FakeMicrophone;
using kv::audio::MuteResult;

namespace kv::audio {
void PrintTo(MuteResult result, std::ostream* os) {
    *os << toString(result);
}
} // namespace kv::audio

namespace {

TEST(MicrophoneMute, TwoPressesBringBackTheStateOfBeforeAndEachSetsOnce) {
    for (const bool startMuted : {false, true}) {
        SCOPED_TRACE(startMuted);
        FakeMicrophone mic;
        mic.setMuted(startMuted);
        TMicrophoneMute mute(&mic);
        EXPECT_TRUE(mute.InitCoreAudio());
        EXPECT_TRUE(mute.HasEndpoint());

        EXPECT_EQ(mute.MicrophoneMute(), startMuted ? MuteResult::Unmuted : MuteResult::Muted);
        EXPECT_EQ(mic.muted(), !startMuted);
        EXPECT_EQ(mute.MicrophoneMute(), startMuted ? MuteResult::Muted : MuteResult::Unmuted);
        EXPECT_EQ(mic.muted(), startMuted);
        EXPECT_EQ(mic.toggleCalls(), 2);
        EXPECT_EQ(mic.setCount(), 2);
    }
}

// Set-up fails at start (no server, or a server without a microphone): presses do nothing and try the
// set-up again; the first press after the microphone is there sets up and toggles.
TEST(MicrophoneMute, PressesWithoutMicrophoneDoNothingUntilOneAppears) {
    struct Case {
        const char* name;
        bool serverUp;
        bool present;
        MuteResult pressResult;
    };
    const Case cases[] = {
        {"no server", false, true, MuteResult::Failed},
        {"no microphone", true, false, MuteResult::NoMicrophone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMicrophone mic;
        mic.setServerUp(c.serverUp);
        mic.setMicrophonePresent(c.present);
        TMicrophoneMute mute(&mic);
        EXPECT_FALSE(mute.InitCoreAudio());
        EXPECT_FALSE(mute.HasEndpoint());

        EXPECT_EQ(mute.MicrophoneMute(), c.pressResult);
        EXPECT_EQ(mute.MicrophoneMute(), c.pressResult);
        EXPECT_EQ(mic.stateCalls(), 3); // start and each press tried the set-up
        EXPECT_EQ(mic.setCount(), 0);
        EXPECT_FALSE(mic.muted());

        mic.setServerUp(true);
        mic.setMicrophonePresent(true);
        EXPECT_EQ(mute.MicrophoneMute(), MuteResult::Muted);
        EXPECT_TRUE(mute.HasEndpoint());
        EXPECT_EQ(mic.setCount(), 1);
    }
}

// Once set up, a press that fails is never repeated: the mute state is set at most once per press,
// even when the answer is lost after the server changed it.
TEST(MicrophoneMute, FailedPressIsNotRepeated) {
    FakeMicrophone mic;
    TMicrophoneMute mute(&mic);
    ASSERT_TRUE(mute.InitCoreAudio());

    mic.loseNextToggleAnswer();
    EXPECT_EQ(mute.MicrophoneMute(), MuteResult::Failed);
    EXPECT_EQ(mic.toggleCalls(), 1);
    EXPECT_EQ(mic.setCount(), 1);
    EXPECT_TRUE(mic.muted());

    // The server is gone for one press, then back.
    mic.setServerUp(false);
    EXPECT_EQ(mute.MicrophoneMute(), MuteResult::Failed);
    EXPECT_EQ(mic.toggleCalls(), 2);
    EXPECT_EQ(mic.setCount(), 1);
    mic.setServerUp(true);
    EXPECT_EQ(mute.MicrophoneMute(), MuteResult::Unmuted);
    EXPECT_EQ(mic.toggleCalls(), 3);
    EXPECT_EQ(mic.setCount(), 2);

    // The microphone is unplugged after set-up: the press does nothing.
    mic.setMicrophonePresent(false);
    EXPECT_EQ(mute.MicrophoneMute(), MuteResult::NoMicrophone);
    EXPECT_EQ(mic.setCount(), 2);
}

TEST(MicrophoneMute, ReleaseDropsTheConnectionAndAPressSetsUpAgain) {
    FakeMicrophone mic;
    {
        TMicrophoneMute mute(&mic);
        ASSERT_TRUE(mute.InitCoreAudio());
        mute.ReleaseCoreAudio();
        EXPECT_FALSE(mute.HasEndpoint());
        EXPECT_FALSE(mic.connected());
        EXPECT_EQ(mic.disconnectCalls(), 1);

        EXPECT_EQ(mute.MicrophoneMute(), MuteResult::Muted);
        EXPECT_TRUE(mute.HasEndpoint());
        EXPECT_EQ(mic.stateCalls(), 2);
        EXPECT_TRUE(mic.connected());
    }
    // The end of the component releases too.
    EXPECT_FALSE(mic.connected());
    EXPECT_EQ(mic.disconnectCalls(), 2);
}

// Set-up registers the endpoint-volume callback and reads the volume; every change of the microphone,
// by a press or by another program, reaches OnNotify (which leaves FVolumeUpdating lowered) until the
// release. Without a microphone nothing is registered until a press finds one.
TEST(MicrophoneMute, TheEndpointVolumeCallbackHearsOfEveryChangeUntilTheRelease) {
    for (const bool presentAtStart : {true, false}) {
        SCOPED_TRACE(presentAtStart);
        FakeMicrophone mic;
        mic.setVolumeDb(-12.5);
        mic.setMicrophonePresent(presentAtStart);
        std::atomic<bool> updating{false};
        auto callback = std::make_shared<kv::TMyEndpointVolumeCallback>(updating);
        TMicrophoneMute mute(&mic, callback);
        EXPECT_EQ(mute.InitCoreAudio(), presentAtStart);
        EXPECT_EQ(mic.notificationRegistered(), presentAtStart);
        EXPECT_EQ(mic.volumeReads(), presentAtStart ? 1 : 0);

        mic.setMicrophonePresent(true);
        EXPECT_EQ(mute.MicrophoneMute(), MuteResult::Muted); // sets up first when it has to
        EXPECT_TRUE(mic.notificationRegistered());
        EXPECT_EQ(mic.registrations(), 1);
        EXPECT_EQ(mic.volumeReads(), 1);
        EXPECT_EQ(mute.ReadMasterVolumeLevel(), -12.5);
        EXPECT_EQ(callback->NotifyCount(), 1);
        mic.changeFromOutside(false);
        EXPECT_EQ(callback->NotifyCount(), 2);
        EXPECT_FALSE(updating);

        mute.ReleaseCoreAudio();
        mic.changeFromOutside(true);
        EXPECT_EQ(callback->NotifyCount(), 2);
    }
}

TEST(MicrophoneMute, WithoutAControlItUsesTheProcessWideMicrophone) {
    FakeMicrophone mic;
    kv::audio::setMicrophoneOverride(&mic);
    {
        TMicrophoneMute mute;
        EXPECT_EQ(mute.MicrophoneMute(), MuteResult::Muted);
    }
    kv::audio::setMicrophoneOverride(nullptr);
    EXPECT_TRUE(mic.muted());
    EXPECT_EQ(mic.setCount(), 1);
}

// The monitor's button and its endpoint-volume callback over the sound server: after the user chose
// another microphone as the default, a press mutes the new one and the callback hears of the new
// one's changes, not of the old one's.
TEST(MicrophoneMute, ButtonAndCallbackFollowTheDefaultMicrophoneOfTheServer) {
    kvtest::TempHome home;
    kvtest::PulseDaemon daemon(home.path());
    ASSERT_TRUE(kvtest::PulseDaemon::installed());
    ASSERT_TRUE(daemon.isPrivateServer());
    ASSERT_TRUE(daemon.start(kvtest::PulseDaemon::Scene::Microphone)) << daemon.log().toStdString();
    kvtest::coreApp();
    auto control = kv::audio::createPulseMicrophone();
    std::atomic<bool> updating{false};
    auto callback = std::make_shared<kv::TMyEndpointVolumeCallback>(updating);
    TMicrophoneMute mute(control.get(), callback);
    ASSERT_TRUE(mute.InitCoreAudio());
    const auto settle = [] { kvtest::waitFor([] { return false; }, std::chrono::milliseconds(400)); };

    ASSERT_TRUE(daemon.pactl({"load-module", "module-null-source", "source_name=kvtest_headset"}));
    ASSERT_TRUE(daemon.pactl({"set-default-source", "kvtest_headset"}));
    settle();
    int seen = callback->NotifyCount();
    EXPECT_EQ(mute.MicrophoneMute(), MuteResult::Muted);
    EXPECT_EQ(daemon.sourceMute(QStringLiteral("kvtest_headset")), QStringLiteral("yes"));
    EXPECT_EQ(daemon.sourceMute(QStringLiteral("kvtest_mic")), QStringLiteral("no"));
    EXPECT_TRUE(kvtest::waitFor([&] { return callback->NotifyCount() > seen; }, std::chrono::seconds(5)));

    settle();
    seen = callback->NotifyCount();
    ASSERT_TRUE(daemon.pactl({"set-source-volume", "kvtest_headset", "30%"}));
    EXPECT_TRUE(kvtest::waitFor([&] { return callback->NotifyCount() > seen; }, std::chrono::seconds(5)));
    settle();
    seen = callback->NotifyCount();
    ASSERT_TRUE(daemon.pactl({"set-source-mute", "kvtest_mic", "1"}));
    settle();
    EXPECT_EQ(callback->NotifyCount(), seen);
    EXPECT_FALSE(updating);
}

} // namespace
