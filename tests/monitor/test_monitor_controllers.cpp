// The monitor's controllers without a screen: the report decoder, WM_DEVICE_ACTION, the messages of
// the configuration program, the arrival debounce, and the whole device path against an emulated
// mouse inside the process; a mouse the monitor may not open, over the hidraw backend.

#include "MonitorTestSupport.h"

#include "core/ProgramMessages.h"
#include "core/device/HidTransport.h"
#include "core/settings/DataModule.h"
#include "core/settings/FunctionTables.h"
#include "monitor/DeviceActionHandler.h"
#include "monitor/DeviceInput.h"
#include "monitor/MonitorLanguage.h"
#include "monitor/MonitorProfile.h"
#include "monitor/ProgramMessageHandler.h"
#include "monitor/ReportDecoder.h"
#include "platform/AtomicFile.h"
#include "platform/hid/hidraw/HidrawBackend.h"
#include "platform/ipc/WindowEndpoint.h"
#include "sim/InProcessBackend.h"
#include "skin/MonitorLanguageSet.h"
#include "skin/lang/LanguageComponent.h"
#include "support/HidrawFixture.h"
#include "support/QtEnvironment.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

using namespace kv;
using namespace kv::monitor;
using kvtest::SentMessage;
using kvtest::workingFunction;

namespace {

[[maybe_unused]] auto* const g_qtEnvironment = kvtest::addCoreApplicationEnvironment();

constexpr std::uint16_t kMute = kMicrophoneMuteFunctionRow;
constexpr std::uint16_t kLeftClick = 1;

std::optional<std::int32_t> profileID(const TDM& dm) {
    return dm.Registry().readInteger(registry::HKEY_CURRENT_USER, dm.FOptionsFromConfigFile.ProfileRegFolder,
                                     kProfileIDValueName);
}

// ---------------------------------------------------------------------------------------------------
// Decoder

struct DecodeCase {
    const char* what;
    std::uint8_t reportId;
    std::vector<std::uint8_t> data;
    TDeviceReportAction expected;
};

TDeviceReportAction action(int w, int l) {
    return {TDeviceReportAction::Kind::PostDeviceAction, w, l};
}
TDeviceReportAction cpi(int stage) {
    return {TDeviceReportAction::Kind::PostCpiLevelToConfig, stage, 0};
}
const TDeviceReportAction none{};

TEST(ReportDecoder, DecodesEveryReportAsTheMouseSendsIt) {
    const std::vector<DecodeCase> cases = {
        {"button 2", 7, {0x04, 0, 0, 0, 0, 0, 0}, action(2, 1)},
        {"button 0", 7, {0x01, 0, 0, 9, 9, 9, 9}, action(0, 1)},
        {"button 8", 7, {0, 0x01, 0, 0, 0, 0, 0}, action(8, 1)},
        {"button 18", 7, {0, 0, 0x04, 0, 0, 0, 0}, action(18, 1)},
        {"button 23", 7, {0, 0, 0x80, 0, 0, 0, 0}, action(23, 1)},
        {"bit 21 shares the code of profile 0", 7, {0, 0, 0x20, 0, 0, 0, 0}, action(21, 1)},
        {"release: no bit", 7, {0, 0, 0, 0, 0, 0, 0}, none},
        {"two bits", 7, {0x03, 0, 0, 0, 0, 0, 0}, none},
        {"bits in two bytes", 7, {0x01, 0x01, 0, 0, 0, 0, 0}, none},
        {"profile 3", 8, {1, 3, 0, 0, 0, 0, 0}, action(24, 0)},
        {"profile 0", 8, {1, 0, 7, 7, 7, 7, 7}, action(21, 0)},
        {"profile 4", 8, {1, 4, 0, 0, 0, 0, 0}, action(25, 0)},
        {"profile 5", 8, {1, 5, 0, 0, 0, 0, 0}, none},
        {"profile 255", 8, {1, 0xFF, 0, 0, 0, 0, 0}, none},
        {"DPI stage 7 passes unchecked", 8, {2, 7, 0, 0, 0, 0, 0}, cpi(7)},
        {"DPI stage 0", 8, {2, 0, 0, 0, 0, 0, 0}, cpi(0)},
        {"sub-command 3", 8, {3, 1, 0, 0, 0, 0, 0}, none},
        {"sub-command 0", 8, {0, 1, 0, 0, 0, 0, 0}, none},
        {"report 7 of 6 bytes", 7, {0x04, 0, 0, 0, 0, 0}, none},
        {"report 7 of 8 bytes", 7, {0x04, 0, 0, 0, 0, 0, 0, 0}, none},
        {"report 8 of 6 bytes", 8, {1, 2, 0, 0, 0, 0}, none},
        {"report 8 of 8 bytes", 8, {2, 2, 0, 0, 0, 0, 0, 0}, none},
        {"empty report", 7, {}, none},
        {"report 9", 9, {0x04, 0, 0, 0, 0, 0, 0}, none},
        {"report 1", 1, {1, 2, 0, 0, 0, 0, 0}, none},
    };
    for (const DecodeCase& c : cases) {
        const auto got = DecodeDeviceReport(c.reportId, c.data.empty() ? nullptr : c.data.data(),
                                            static_cast<std::uint16_t>(c.data.size()));
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// The filter driver's data block (the monitor's unbound dnSTDCommand1DataReceived): a count byte and
// entries of 321 bytes with the code at 318 and the active flag at 320.
TEST(ReportDecoder, DriverDataBlockWalksItsEntriesAndMapsTheirCodes) {
    struct Entry {
        std::uint16_t code;
        bool active;
    };
    const auto block = [](int count, const std::vector<Entry>& entries) {
        std::vector<std::uint8_t> b(kDriverDataSize, 0);
        b[0] = static_cast<std::uint8_t>(count);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::uint8_t* e = b.data() + 1 + i * kDriverEntrySize;
            e[318] = static_cast<std::uint8_t>(entries[i].code & 0xFF);
            e[319] = static_cast<std::uint8_t>(entries[i].code >> 8);
            e[320] = entries[i].active ? 1 : 0;
        }
        return b;
    };
    using Codes = std::vector<std::int64_t>;
    const std::vector<Entry> ten(10, Entry{4534, true});
    const struct {
        const char* what;
        std::vector<std::uint8_t> data;
        Codes codes;
    } cases[] = {
        {"buttons 0..8", block(3, {{4533, true}, {4540, true}, {4541, true}}), {0, 7, 8}},
        {"the first inactive entry ends the walk",
         block(3, {{4534, true}, {4535, false}, {4536, true}}),
         {1}},
        {"inactive profile codes go on",
         block(4, {{4553, false}, {4554, false}, {4538, true}, {4533, false}}),
         {21, 22, 5}},
        {"other codes are skipped", block(4, {{4532, true}, {4542, true}, {4555, true}, {4537, true}}), {4}},
        {"the count decides", block(1, {{4533, true}, {4534, true}}), {0}},
        {"no more than ten entries", block(200, ten), Codes(10, 1)},
        {"nothing counted", block(0, {{4533, true}}), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeDriverData(c.data.data(), static_cast<std::uint32_t>(c.data.size())), c.codes)
            << c.what;

    // A block of any other size is read as empty.
    const std::vector<std::uint8_t> longer(kDriverDataSize + 1, 1);
    EXPECT_TRUE(DecodeDriverData(longer.data(), kDriverDataSize - 1).empty());
    EXPECT_TRUE(DecodeDriverData(longer.data(), kDriverDataSize + 1).empty());
    EXPECT_TRUE(DecodeDriverData(nullptr, kDriverDataSize).empty());
}

// ---------------------------------------------------------------------------------------------------
// WM_DEVICE_ACTION and the configuration program's messages, on a data module in a private HOME.

class MonitorHandlers : public ::testing::Test {
protected:
    kvtest::TempHome home;
    std::unique_ptr<TDM> dm = std::make_unique<TDM>();
    kvtest::RecordingPorts recorder;
};

TEST_F(MonitorHandlers, ButtonsRunOnlyTheMicrophoneMuteOfTheWorkingProfile) {
    kvtest::setButtonFunction(*dm, 0, 4, kMute);
    kvtest::setButtonFunction(*dm, 0, 5, kLeftClick);
    ASSERT_TRUE(dm->SwitchToProfile(0));
    TDeviceActionHandler handler(*dm, recorder.ports());

    struct Case {
        std::int64_t code;
        int mutes;
    };
    // 4 is the mute button; 5 and 0 carry other functions; 19 and 20 name no button; the rest is
    // outside every range.
    const std::array<Case, 9> cases = {
        {{4, 1}, {5, 0}, {0, 0}, {19, 0}, {20, 0}, {-1, 0}, {26, 0}, {1000, 0}, {4, 1}}};
    int expected = 0;
    for (const Case& c : cases) {
        handler.WMDeviceAction(c.code, 1);
        expected += c.mutes;
        EXPECT_EQ(recorder.mutes, expected) << "code " << c.code;
    }
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_FALSE(profileID(*dm).has_value());
}

TEST_F(MonitorHandlers, ProfileCodesWriteProfileIDLoadTheProfileAndTellTheConfigurationWindow) {
    kvtest::setButtonFunction(*dm, 0, 4, kLeftClick);
    kvtest::setButtonFunction(*dm, 3, 4, kMute);
    ASSERT_TRUE(dm->SwitchToProfile(0));
    TDeviceActionHandler handler(*dm, recorder.ports());

    handler.WMDeviceAction(21 + 3, 0);
    EXPECT_EQ(profileID(*dm), 3);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0], (SentMessage{true, 77, WM_PROFILE_SWITCHED, 3, 0}));
    EXPECT_EQ(dm->FProfileIndex, 3);
    EXPECT_EQ(workingFunction(*dm, 4), kMute);

    // Button 4 of profile 3 is the microphone mute now.
    handler.WMDeviceAction(4, 1);
    EXPECT_EQ(recorder.mutes, 1);
}

TEST_F(MonitorHandlers, TheNestedAnswerOfTheConfigurationWindowAndTheMouseProfileAgree) {
    kvtest::setButtonFunction(*dm, 1, 4, kMute);
    ASSERT_TRUE(dm->SwitchToProfile(0));
    TDeviceActionHandler handler(*dm, recorder.ports());
    TProgramMessageHandler messages(
        *dm, [] {}, [] { return 1; });

    // The configuration window follows: it makes the profile current, saves, and answers from inside
    // its handler with WM_PROFILE_CHANGED.
    TDM config;
    int nested = 0;
    recorder.onSend = [&](const SentMessage& m) {
        config.SwitchToProfile(static_cast<int>(m.wParam));
        config.SaveBackAllProfileSettingInfo();
        messages.Handle({WM_PROFILE_CHANGED, 1, m.wParam, true});
        ++nested;
    };
    handler.WMDeviceAction(21 + 1, 0);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(dm->FProfileIndex, 1);
    EXPECT_EQ(profileID(*dm), 1);
    handler.WMDeviceAction(4, 1);
    EXPECT_EQ(recorder.mutes, 1);

    // A configuration window that does not follow (its current profile stays 1): the monitor still
    // acts on the mouse's profile.
    recorder.onSend = [&](const SentMessage&) { messages.Handle({WM_PROFILE_CHANGED, 1, 1, true}); };
    handler.WMDeviceAction(21 + 0, 0);
    EXPECT_EQ(dm->FProfileIndex, 0);
    EXPECT_EQ(profileID(*dm), 0);
    handler.WMDeviceAction(4, 1);
    EXPECT_EQ(recorder.mutes, 1);
}

// Every write of "ProfileID" ends with a disk sync: a switch on the mouse writes it once (not again in
// the configuration program's nested answer), and a value that is already there is not written.
TEST_F(MonitorHandlers, AProfileSwitchWritesProfileIDOnceAndOnlyWhenItChanges) {
    ASSERT_TRUE(dm->SwitchToProfile(0));
    TDeviceActionHandler handler(*dm, recorder.ports());
    TProgramMessageHandler messages(
        *dm, [] {}, [] { return 1; });
    TDM config;
    recorder.onSend = [&](const SentMessage& m) {
        config.SwitchToProfile(static_cast<int>(m.wParam));
        config.SaveBackAllProfileSettingInfo();
        messages.Handle({WM_PROFILE_CHANGED, 1, m.wParam, true});
    };
    int writes = 0;
    setAtomicWriteFailure([&](const QString& path) {
        if (QFileInfo(path).fileName() == QStringLiteral("profileid.dword"))
            ++writes;
        return false;
    });
    handler.WMDeviceAction(21 + 2, 0);
    EXPECT_EQ(profileID(*dm), 2);
    EXPECT_EQ(writes, 1);
    handler.WMDeviceAction(21 + 2, 0); // the mouse reports the same profile again
    EXPECT_EQ(writes, 1);
    handler.WMDeviceAction(21 + 4, 0);
    EXPECT_EQ(profileID(*dm), 4);
    EXPECT_EQ(writes, 2);
    // The configuration program's own change of profile writes it as well (once).
    messages.Handle({WM_PROFILE_CHANGED, 1, 0, true});
    EXPECT_EQ(profileID(*dm), 0);
    EXPECT_EQ(writes, 3);
    setAtomicWriteFailure(nullptr);
}

// A profile whose stored name is the monitor's own value, "ProfileID" (a setting group written by
// hand or by another installation): it keeps a store of its own, so that the profile switch on the
// mouse, which writes "ProfileID", does not take the profile away.
TEST_F(MonitorHandlers, AProfileNamedProfileIdSurvivesTheSwitchesOfTheMouse) {
    for (const QString& name : {QStringLiteral("ProfileID"), QStringLiteral("profileid")}) {
        SCOPED_TRACE(name.toStdString());
        dm.reset();
        const kvtest::TempHome fresh;
        dm = std::make_unique<TDM>();
        dm->FProfileSettingGroup.ProfileSettingList[2].setFileName(name);
        dm->FProfileSettingGroup.ProfileSettingList[2].StorageMode = kStorageRegistry;
        dm->SaveProfileGroupSettingInfoToRegistry();
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->SwitchToProfile(2));
        dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R = 0x5A;
        dm->SaveCurrentProfileInfoToRegistry();

        TDeviceActionHandler handler(*dm, recorder.ports());
        handler.WMDeviceAction(21 + 1, 0);
        handler.WMDeviceAction(21 + 2, 0);
        EXPECT_EQ(profileID(*dm), 2);
        EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R, 0x5A);

        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->SwitchToProfile(2));
        EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R, 0x5A);
        EXPECT_EQ(profileID(*dm), 2);
        dm.reset();
    }
}

TEST_F(MonitorHandlers, WithoutTheConfigurationProgramTheMouseProfileStillCounts) {
    kvtest::setButtonFunction(*dm, 0, 2, kMute);
    kvtest::setButtonFunction(*dm, 1, 2, kLeftClick);
    ASSERT_TRUE(dm->SwitchToProfile(0));
    recorder.configWindow = 0;
    TDeviceActionHandler handler(*dm, recorder.ports());

    handler.WMDeviceAction(2, 1);
    EXPECT_EQ(recorder.mutes, 1);
    handler.WMDeviceAction(21 + 1, 0); // the mouse switched to profile 1
    EXPECT_EQ(profileID(*dm), 1);
    EXPECT_TRUE(recorder.messages.empty());
    handler.WMDeviceAction(2, 1); // no longer the mute button
    EXPECT_EQ(recorder.mutes, 1);
    handler.WMDeviceAction(21 + 0, 0);
    handler.WMDeviceAction(2, 1);
    EXPECT_EQ(recorder.mutes, 2);
}

TEST_F(MonitorHandlers, ProfileChangedReloadsTheConfigurationProgramsCurrentProfile) {
    {
        // The configuration program (its own data module) makes profile 3 current, with button 6 as
        // the microphone mute.
        TDM config;
        kvtest::setButtonFunction(config, 3, 6, kMute);
        ASSERT_TRUE(config.SwitchToProfile(3));
        config.SaveBackAllProfileSettingInfo();
    }
    const int before = dm->FProfileIndex;
    ASSERT_NE(before, 3);
    int applied = 0;
    TProgramMessageHandler handler(
        *dm, [&] { ++applied; }, [] { return 3; });

    // Out of range: nothing happens.
    for (std::int64_t bad : {-1, 5, 100})
        handler.Handle({WM_PROFILE_CHANGED, 1, bad, true});
    EXPECT_EQ(dm->FProfileIndex, before);
    EXPECT_FALSE(profileID(*dm).has_value());

    // wParam is not read.
    handler.Handle({WM_PROFILE_CHANGED, 42, 3, true});
    EXPECT_EQ(dm->FProfileIndex, 3) << "the all-settings record's profile, not the setting group's";
    EXPECT_EQ(workingFunction(*dm, 6), kMute);
    EXPECT_EQ(profileID(*dm), 3);
    EXPECT_EQ(applied, 0);
}

TEST_F(MonitorHandlers, LanguageChangedReloadsAndTranslatesOnlyForALanguageOfTheList) {
    {
        TDM config;
        config.FAllProfileSettingInfo.CurrentLanguage = 1;
        config.SaveBackAllProfileSettingInfo();
    }
    int applied = 0;
    TProgramMessageHandler handler(
        *dm, [&] { ++applied; }, [] { return 2; });
    for (std::int64_t bad : {-1, 2, 255})
        handler.Handle({WM_LANGUAGE_CHANGED, bad, 0, true});
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(dm->FAllProfileSettingInfo.CurrentLanguage, 0);

    handler.Handle({WM_LANGUAGE_CHANGED, 1, 0, true});
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(dm->FAllProfileSettingInfo.CurrentLanguage, 1);
}

TEST_F(MonitorHandlers, ProfileIDIsWrittenOnlyIntoAnExistingKey) {
    EXPECT_TRUE(WriteProfileID(*dm, 4));
    EXPECT_EQ(profileID(*dm), 4);

    const QString keyFolder =
        dm->Registry().keyFolder(registry::HKEY_CURRENT_USER, dm->FOptionsFromConfigFile.ProfileRegFolder);
    ASSERT_FALSE(keyFolder.isEmpty());
    ASSERT_TRUE(QDir(keyFolder).removeRecursively());
    EXPECT_FALSE(WriteProfileID(*dm, 1));
    EXPECT_FALSE(QDir(keyFolder).exists()) << "the key is never created";

    // A profile switch from the mouse goes on without the key.
    TDeviceActionHandler handler(*dm, recorder.ports());
    handler.WMDeviceAction(21 + 2, 0);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].wParam, 2);
}

// ---------------------------------------------------------------------------------------------------
// Device input: debounce, search, decoding and the queued WM_DEVICE_ACTION, with an emulated mouse
// inside the process.

class MonitorDeviceInput : public MonitorHandlers {
protected:
    void SetUp() override {
        hid.setBackend(&backend);
        actions = std::make_unique<TDeviceActionHandler>(*dm, recorder.ports());
        input = std::make_unique<TMonitorDeviceInput>(hid, *actions, recorder.ports());
        input->setStopPause(std::chrono::milliseconds(0));
    }
    void TearDown() override {
        input.reset();
        hid.HidStopRead();
    }

    sim::InProcessBackend backend;
    TdnHIDData hid{QString(), nullptr};
    std::unique_ptr<TDeviceActionHandler> actions;
    std::unique_ptr<TMonitorDeviceInput> input;

    // Waits until the recorder holds `count` messages.
    bool waitMessages(std::size_t count) {
        return kvtest::waitFor([&] { return recorder.messages.size() >= count; }, std::chrono::seconds(10));
    }
};

TEST_F(MonitorDeviceInput, ArrivalsInABurstLeadToOneSearchAfterTheLast) {
    input->TimerDeviceArrial().setInterval(300);
    QSignalSpy searched(input.get(), &TMonitorDeviceInput::deviceSearched);
    QElapsedTimer clock;
    input->dnHIDEvent1DeviceArrival();
    kvtest::waitFor([] { return false; }, std::chrono::milliseconds(150));
    clock.start();
    input->dnHIDEvent1DeviceArrival();
    ASSERT_TRUE(kvtest::waitFor([&] { return searched.count() >= 1; }, std::chrono::seconds(10)));
    EXPECT_GE(clock.elapsed(), 295);
    EXPECT_FALSE(input->TimerDeviceArrial().isActive());
    kvtest::waitFor([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_EQ(searched.count(), 1);
}

TEST_F(MonitorDeviceInput, FollowsTheMouseAndIgnoresWhatItMustIgnore) {
    kvtest::setButtonFunction(*dm, 0, 4, kMute);
    kvtest::setButtonFunction(*dm, 2, 4, kLeftClick);
    ASSERT_TRUE(dm->SwitchToProfile(0));
    sim::DeviceServer& mouse = backend.addDevice({});
    input->SearchDevice();
    ASSERT_EQ(hid.runningReaderCount(), 1);
    // The mouse's first answer: the running window hears of the level the mouse is on.
    ASSERT_TRUE(waitMessages(1));
    EXPECT_EQ(recorder.messages[0], (SentMessage{false, 77, WM_CPI_LEVEL_CHANGED, 0, kCPILevelRead}));
    recorder.messages.clear();

    // A press and its release: one toggle.
    mouse.pressButton(4);
    mouse.changeDpiStage(3); // posted straight from the report
    ASSERT_TRUE(waitMessages(1));
    EXPECT_EQ(recorder.messages[0], (SentMessage{false, 77, WM_CPI_LEVEL_CHANGED, 3, 0}));
    ASSERT_TRUE(kvtest::waitFor([&] { return recorder.mutes == 1; }, std::chrono::seconds(10)));

    // Reports to ignore, in a storm (a longer report never reaches the decoder whole: the reader takes
    // the collection's report length, as every HID reader does), then a profile switch that also acts through
    // the queue: once it arrived, everything before it was handled.
    const std::vector<sim::Bytes> ignored = {
        {7, 0x30, 0, 0, 0, 0, 0, 0}, // two buttons
        {7, 0, 0, 0, 0, 0, 0, 0},    // release
        {7, 0x10, 0, 0, 0, 0, 0},    // 6 data bytes
        {8, 1, 5, 0, 0, 0, 0, 0},    // profile 5
        {8, 3, 1, 0, 0, 0, 0, 0},    // sub-command 3
        {9, 0x10, 0, 0, 0, 0, 0, 0}, // another report
    };
    // (A device whose reports nobody reads loses them: the storm comes in rounds the reader keeps up with.)
    for (int round = 0; round < 100; ++round) {
        const std::uint64_t taken = hid.reportsTaken();
        std::uint64_t reached = 0;
        for (const auto& report : ignored)
            reached += mouse.sendInput(report);
        ASSERT_EQ(reached, ignored.size());
        ASSERT_TRUE(
            kvtest::waitFor([&] { return hid.reportsTaken() >= taken + reached; }, std::chrono::seconds(10)));
    }
    mouse.switchProfile(2);
    ASSERT_TRUE(waitMessages(2));
    EXPECT_EQ(recorder.messages[1], (SentMessage{true, 77, WM_PROFILE_SWITCHED, 2, 0}));
    EXPECT_EQ(recorder.mutes, 1);
    EXPECT_EQ(profileID(*dm), 2);
    EXPECT_EQ(recorder.messages.size(), 2u);

    // Profile 2's button 4 is no mute button.
    mouse.pressButton(4);
    mouse.switchProfile(0);
    ASSERT_TRUE(waitMessages(3));
    EXPECT_EQ(recorder.mutes, 1);

    // Many presses: exactly one toggle each.
    for (int i = 0; i < 50; ++i) {
        const std::uint64_t taken = hid.reportsTaken();
        mouse.pressButton(4);
        ASSERT_TRUE(
            kvtest::waitFor([&] { return hid.reportsTaken() >= taken + 2; }, std::chrono::seconds(10)));
    }
    mouse.switchProfile(0);
    ASSERT_TRUE(waitMessages(4));
    EXPECT_EQ(recorder.mutes, 51);
}

TEST_F(MonitorDeviceInput, UnplugAndPlugGiveOneNewReader) {
    kvtest::setButtonFunction(*dm, 0, 1, kMute);
    ASSERT_TRUE(dm->SwitchToProfile(0));
    sim::DeviceServer& mouse = backend.addDevice({});
    input->SearchDevice();
    ASSERT_EQ(hid.runningReaderCount(), 1);
    ASSERT_TRUE(waitMessages(1)); // the level the mouse is on, at its first answer
    recorder.messages.clear();

    backend.unplug(0);
    ASSERT_TRUE(kvtest::waitFor([&] { return hid.runningReaderCount() == 0; }, std::chrono::seconds(10)));
    backend.plug(0);
    input->SearchDevice();
    input->SearchDevice(); // a second search (a second arrival) replaces the reader, never adds one
    EXPECT_EQ(hid.runningReaderCount(), 1);
    // The search's own feature read (the mouse's profile) lets its handle go a moment later.
    EXPECT_TRUE(kvtest::waitFor([&] { return mouse.openHandleCount() == 1u; }, std::chrono::seconds(10)))
        << mouse.openHandleCount() << " handles open";

    mouse.pressButton(1);
    mouse.switchProfile(0);
    ASSERT_TRUE(waitMessages(1));
    EXPECT_EQ(recorder.mutes, 1);
}

// A mouse that is plugged in but whose device node the monitor may not open (no udev rule), through
// the real hidraw backend: the user hears of it once, with the node and the way to grant access, and
// once access is granted the next search reads the mouse.
TEST_F(MonitorDeviceInput, AMouseItMayNotOpenIsToldOnceWithTheWayToGrantAccess) {
    kvtest::SysfsFixture fx;
    kvtest::FixtureDevice mouse = kvtest::mouseDevice();
    mouse.nodeMode = 0;
    ASSERT_TRUE(fx.add(mouse));
    auto hidraw = hid::createHidrawBackend(fx.sysfs(), fx.dev());
    hid.setBackend(hidraw.get());
    {
        const kvtest::FilePermissionsHold asAUser;
        for (int search = 0; search < 3; ++search)
            input->SearchDevice();
        EXPECT_EQ(hid.runningReaderCount(), 0);
        ASSERT_EQ(recorder.told.size(), 1u);
        const QString node = QString::fromStdString(fx.node(3));
        EXPECT_EQ(recorder.told[0],
                  QStringLiteral("Your mouse is plugged in, but this user may not open ") + node +
                      QStringLiteral(" (vendor 1d57, product fa60). Grant access with the udev "
                                     "rule of the README, then plug the mouse in again."));

        ASSERT_EQ(::chmod(fx.node(3).c_str(), 0600), 0);
        input->SearchDevice();
        EXPECT_EQ(hid.runningReaderCount(), 1);
        EXPECT_EQ(recorder.told.size(), 1u);
    }
    hid.HidStopRead();
    hid.setBackend(&backend);
}

// Two mice it may not open, in the monitor's Chinese (its language set's "CH", chosen by the
// all-settings record as at the monitor's start): the message is the translated one, and each device
// node comes with its own vendor and product numbers.
TEST_F(MonitorDeviceInput, TwoMiceItMayNotOpenAreToldInItsLanguageEachWithItsNumbers) {
    kvtest::SysfsFixture fx;
    ASSERT_TRUE(fx.addTwoRefusedMice());
    auto hidraw = hid::createHidrawBackend(fx.sysfs(), fx.dev());
    hid.setBackend(hidraw.get());

    TdnLanguage language(nullptr, MonitorLanguageSet());
    dm->FAllProfileSettingInfo.CurrentLanguage =
        static_cast<std::uint8_t>(language.GetLanguageIndexByShortID(QStringLiteral("CH")));
    monitor::ApplyLanguage(language, *dm);
    ASSERT_EQ(language.Lang(), QStringLiteral("CH"));
    {
        const kvtest::FilePermissionsHold asAUser;
        input->SearchDevice();
    }
    hid.HidStopRead();
    hid.setBackend(&backend);
    language.SetLang(QStringLiteral("en"));

    ASSERT_EQ(recorder.told.size(), 1u);
    EXPECT_EQ(recorder.told[0],
              QString::fromUtf16(u"您的鼠标已连接，但当前用户无权打开 %1（厂商 1d57，产品 fa60）, "
                                 u"%2（厂商 0a12，产品 3456）。请按 README 中的 udev 规则授予访问权限，"
                                 u"然后重新插入鼠标。")
                  .arg(QString::fromStdString(fx.node(3)), QString::fromStdString(fx.node(5))));
}

} // namespace
