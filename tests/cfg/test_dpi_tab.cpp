// The DPI page: refresh from the working profile, the rules for enabling and disabling levels, linked
// X/Y values, the choice of the current level (written to the mouse at once) and the mouse's own DPI
// switches reported by the monitor.
#include "CfgDeviceRig.h"
#include "CfgTestSupport.h"

#include "cfg/DpiTab.h"
#include "cfg/MouseLink.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/ControlProps.h"
#include "cfg/controls/RadioButton.h"
#include "cfg/controls/TrackBar.h"
#include "core/ProgramMessages.h"
#include "core/device/DeviceEncoders.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <cstring>
#include <optional>
#include <vector>

using kvcfgtest::CfgFixture;
using kvcfgtest::DeviceRig;
using kvcfgtest::MonitorStandIn;

namespace {

struct Level {
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t enabled;
    std::uint16_t linked;
};

// Puts the levels and the current level into the working profile and shows it, as a profile switch
// does; the flags start cleared.
void showLevels(kv::TKVCFGMAIN& w, const std::array<Level, 5>& levels, int current) {
    kv::TMOUSECONFIGINFO& config = kv::DM->FCurrentProfileInfo.ConfigInfo;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        config.CPIState[i].X = levels[i].x;
        config.CPIState[i].Y = levels[i].y;
        config.CPIState[i].Enabled = levels[i].enabled;
        config.UseDiffentXY[i] = levels[i].linked;
    }
    config.CPILevel = 5;
    config.CurrentCPIIndex = current;
    w.dnCommandSetting1.SetData(kv::DM->FAllProfileSettingInfo);
    kv::SettingsChanged = false;
}

std::array<Level, 5> levelsWithMask(int enabledMask) {
    std::array<Level, 5> levels{};
    for (int i = 0; i < 5; ++i)
        levels[static_cast<std::size_t>(i)] = {std::uint16_t(800 * (i + 1)), std::uint16_t(800 * (i + 1)),
                                               std::uint16_t((enabledMask >> i) & 1), 1};
    return levels;
}

int enabledMask() {
    int mask = 0;
    for (int i = 0; i < 5; ++i)
        if (kv::DM->FCurrentProfileInfo.ConfigInfo.CPIState[i].Enabled == 1)
            mask |= 1 << i;
    return mask;
}

std::unique_ptr<kv::TMouseProfileInfo> storedProfile(int index) {
    auto profile = std::make_unique<kv::TMouseProfileInfo>();
    kv::DM->ReadProfileInfo(*profile, index);
    return profile;
}

// The registry value and the profile file of profile `index`, as a restart would read them.
std::vector<std::unique_ptr<kv::TMouseProfileInfo>> storedCopies(int index) {
    const kv::TdnProfile& store = *kv::DM->FProfileGroup[static_cast<std::size_t>(index)];
    std::vector<std::unique_ptr<kv::TMouseProfileInfo>> copies;
    const std::optional<QByteArray> value =
        kv::DM->Registry().readBinary(store.RootKey(), store.KeyPath(), store.FileName());
    for (const QByteArray& image :
         {value.value_or(QByteArray()), kvtest::readFile(store.FilePath() + store.FileName())}) {
        auto profile = std::make_unique<kv::TMouseProfileInfo>();
        if (image.size() == qsizetype(sizeof(kv::TMouseProfileInfo)))
            std::memcpy(static_cast<void*>(profile.get()), image.constData(), sizeof(kv::TMouseProfileInfo));
        copies.push_back(std::move(profile));
    }
    return copies;
}

void showDpiPage(CfgFixture& fx) {
    fx.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window()));
    fx.window().SelectTab(1);
}

} // namespace

class TestDpiTab : public QObject {
    Q_OBJECT
private slots:
    void initDPIControlTableFillsTheRowsAndSetsTheTracks() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        for (std::size_t i = 0; i < 5; ++i) {
            QCOMPARE(kv::DPIControlRows[i].BtnCPI, w.BtnCPIn[i]);
            QCOMPARE(kv::DPIControlRows[i].CheckCPI, w.CheckCPI[i]);
            QCOMPARE(kv::DPIControlRows[i].TrackX, w.TrackCPIX[i]);
            QCOMPARE(kv::DPIControlRows[i].TrackY, w.TrackCPIY[i]);
            QCOMPARE(kv::DPIControlRows[i].TxtXNum, w.TxtCPIXNum[i]);
            QCOMPARE(kv::DPIControlRows[i].TxtYNum, w.TxtCPIYNum[i]);
            for (kv::TTrackBar* track : {w.TrackCPIX[i], w.TrackCPIY[i]}) {
                QCOMPARE(track->Min(), 50.0);
                QCOMPARE(track->Max(), 16400.0);
                QCOMPARE(track->Frequency(), 50.0);
            }
            QVERIFY(w.BtnCPIn[i]->isEnabled());
        }
        // Creation shows the working profile and leaves nothing marked changed.
        const kv::TMOUSECONFIGINFO& config = fx.dm().FCurrentProfileInfo.ConfigInfo;
        QCOMPARE(w.TxtCPIXNum[2]->text(), QString::number(config.CPIState[2].X));
        QVERIFY(w.DPIL[static_cast<std::size_t>(config.currentCPIIndex())]->isChecked());
        QVERIFY(!kv::SettingsChanged);
    }

    void refreshShowsEveryLevelOfTheWorkingProfile() {
        DeviceRig rig;
        CfgFixture fx;
        rig.attach(fx.window());
        kv::TKVCFGMAIN& w = fx.window();
        rig.clearLog();
        showLevels(w,
                   {Level{800, 800, 1, 1}, Level{1200, 2400, 0, 0}, Level{3000, 3000, 1, 1},
                    Level{4000, 6000, 1, 0}, Level{16400, 16400, 1, 1}},
                   2);

        QVERIFY(!w.BtnCPIn[0]->IsPressed());
        QVERIFY(w.BtnCPIn[1]->IsPressed()); // pressed = disabled
        QVERIFY(w.CheckCPI[0]->isChecked());
        QVERIFY(!w.CheckCPI[1]->isChecked());
        QVERIFY(!w.CheckCPI[3]->isChecked());
        QCOMPARE(w.TrackCPIX[1]->Value(), 1200.0);
        QCOMPARE(w.TrackCPIY[1]->Value(), 2400.0);
        QCOMPARE(w.TrackCPIY[3]->Value(), 6000.0);
        QCOMPARE(w.TxtCPIXNum[1]->text(), QStringLiteral("1200"));
        QCOMPARE(w.TxtCPIYNum[1]->text(), QStringLiteral("2400"));
        QCOMPARE(w.TxtCPIXNum[4]->text(), QStringLiteral("16400"));
        // A disabled level: its link, tracks and X number are disabled, its Y number is not.
        QVERIFY(!w.CheckCPI[1]->isEnabled());
        QVERIFY(!w.TrackCPIX[1]->isEnabled());
        QVERIFY(!w.TrackCPIY[1]->isEnabled());
        QVERIFY(!w.TxtCPIXNum[1]->isEnabled());
        QVERIFY(w.TxtCPIYNum[1]->isEnabled());
        QVERIFY(w.TrackCPIX[0]->isEnabled());
        // ... and they look it: their texts are drawn dimmed.
        for (QWidget* text : {static_cast<QWidget*>(w.TxtCPIXNum[1]), static_cast<QWidget*>(w.CheckCPI[1])}) {
            text->ensurePolished();
            QVERIFY2(text->palette().color(QPalette::Disabled, text->foregroundRole()) !=
                         text->palette().color(QPalette::Active, text->foregroundRole()),
                     qPrintable(text->objectName()));
        }
        // Styles and the level radio buttons.
        QCOMPARE(kv::StyleLookup(w.BtnCPIn[0]), QStringLiteral("MYDPIBTNA"));
        QCOMPARE(kv::StyleLookup(w.BtnCPIn[1]), QStringLiteral("MYDPIBTN"));
        QCOMPARE(kv::StyleLookup(w.BtnCPIn[2]), QStringLiteral("MYDPIBTNCURRENTA"));
        for (std::size_t i = 0; i < 5; ++i)
            QCOMPARE(w.DPIL[i]->isChecked(), i == 2);
        // The profile keeps its values (the tracks' handlers wrote the same ones back) and nothing
        // went to the mouse.
        const kv::TMOUSECONFIGINFO& config = fx.dm().FCurrentProfileInfo.ConfigInfo;
        QCOMPARE(int(config.CPIState[1].X), 1200);
        QCOMPARE(int(config.CPIState[1].Y), 2400);
        QCOMPARE(int(config.CPIState[3].Y), 6000);
        QCOMPARE(config.CurrentCPIIndex, 2);
        QVERIFY(rig.log().empty());

        // Another profile's levels replace them all.
        showLevels(w, levelsWithMask(0b11111), 0);
        QVERIFY(!w.BtnCPIn[1]->IsPressed());
        QVERIFY(w.TxtCPIXNum[1]->isEnabled());
        QCOMPARE(w.TxtCPIYNum[3]->text(), QStringLiteral("3200"));
        QVERIFY(w.DPIL[0]->isChecked());
        QVERIFY(!w.DPIL[2]->isChecked());
    }

    void levelButtonsKeepOneLevelEnabled_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<int>("expectedMask");
        QTest::addColumn<int>("expectedCurrent");
        QTest::addColumn<bool>("expectedPressed");
        QTest::newRow("the only enabled level stays enabled") << 0b00100 << 2 << 2 << 0b00100 << 2 << false;
        QTest::newRow("disabling the first of two moves to the other")
            << 0b00101 << 0 << 0 << 0b00100 << 2 << true;
        QTest::newRow("enabling a level moves to the lowest enabled")
            << 0b01101 << 3 << 1 << 0b01111 << 0 << false;
        QTest::newRow("disabling the current last level") << 0b11111 << 4 << 4 << 0b01111 << 0 << true;
        QTest::newRow("disabling a level that is not current still moves the current")
            << 0b11110 << 3 << 2 << 0b11010 << 1 << true;
    }

    void levelButtonsKeepOneLevelEnabled() {
        QFETCH(int, mask);
        QFETCH(int, current);
        QFETCH(int, clicked);
        QFETCH(int, expectedMask);
        QFETCH(int, expectedCurrent);
        QFETCH(bool, expectedPressed);
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        showDpiPage(fx);
        showLevels(w, levelsWithMask(mask), current);

        const auto c = static_cast<std::size_t>(clicked);
        QTest::mouseClick(w.BtnCPIn[c], Qt::LeftButton);

        QCOMPARE(enabledMask(), expectedMask);
        QCOMPARE(fx.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, expectedCurrent);
        QCOMPARE(w.BtnCPIn[c]->IsPressed(), expectedPressed);
        const bool enabled = (expectedMask >> clicked) & 1;
        QCOMPARE(w.TrackCPIX[c]->isEnabled(), enabled);
        QCOMPARE(w.TxtCPIXNum[c]->isEnabled(), enabled);
        QVERIFY(w.TxtCPIYNum[c]->isEnabled());
        for (std::size_t i = 0; i < 5; ++i) {
            const bool on = (expectedMask >> i) & 1;
            const QString style = !on ? QStringLiteral("MYDPIBTN")
                                      : (int(i) == expectedCurrent ? QStringLiteral("MYDPIBTNCURRENTA")
                                                                   : QStringLiteral("MYDPIBTNA"));
            QCOMPARE(kv::StyleLookup(w.BtnCPIn[i]), style);
            QCOMPARE(w.DPIL[i]->isChecked(), int(i) == expectedCurrent);
        }
        // Copied back into the store and marked changed.
        QVERIFY(kv::SettingsChanged);
        QVERIFY(fx.dm().IsProfileChanged(fx.dm().FProfileIndex));
        const auto stored = storedProfile(fx.dm().FProfileIndex);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(int(stored->ConfigInfo.CPIState[i].Enabled), (expectedMask >> i) & 1);
        QCOMPARE(stored->ConfigInfo.CurrentCPIIndex, expectedCurrent);
    }

    void anotherLevelEnabledLooksOnlyBelowTheLevelCount() {
        auto profile = std::make_unique<kv::TMouseProfileInfo>();
        kv::TMOUSECONFIGINFO& config = profile->ConfigInfo;
        config.CPILevel = 3;
        config.CPIState[0].Enabled = 1;
        config.CPIState[3].Enabled = 1; // beyond the level count
        QVERIFY(!kv::TDpiTab::AnotherLevelEnabled(*profile, 0));
        QVERIFY(kv::TDpiTab::AnotherLevelEnabled(*profile, 1));
        config.CPIState[2].Enabled = 7; // only 1 is enabled: a level the mouse may be on
        QVERIFY(!kv::TDpiTab::AnotherLevelEnabled(*profile, 0));
        config.CPIState[2].Enabled = 1;
        QVERIFY(kv::TDpiTab::AnotherLevelEnabled(*profile, 0));
        config.CPILevel = 900; // a damaged count reads as 5
        config.CPIState[2].Enabled = 0;
        QVERIFY(kv::TDpiTab::AnotherLevelEnabled(*profile, 0));
    }

    void linkedTracksMoveTogetherUnlinkedAlone() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        showLevels(w, levelsWithMask(0b11111), 0);
        const kv::TCPISTATE& level2 = fx.dm().FCurrentProfileInfo.ConfigInfo.CPIState[1];
        QVERIFY(w.CheckCPI[1]->isChecked());

        // Linked: moving Y moves X, both numbers and both values.
        w.TrackCPIY[1]->SetValue(3000);
        QCOMPARE(w.TrackCPIX[1]->Value(), 3000.0);
        QCOMPARE(w.TxtCPIXNum[1]->text(), QStringLiteral("3000"));
        QCOMPARE(w.TxtCPIYNum[1]->text(), QStringLiteral("3000"));
        QCOMPARE(int(level2.X), 3000);
        QCOMPARE(int(level2.Y), 3000);
        QVERIFY(kv::SettingsChanged);
        QCOMPARE(int(storedProfile(fx.dm().FProfileIndex)->ConfigInfo.CPIState[1].X), 3000);

        // The track keeps to its grid: a value between steps lands on one.
        w.TrackCPIX[1]->SetValue(2430);
        QCOMPARE(int(level2.X), 2450);
        QCOMPARE(int(level2.Y), 2450);

        // Unlinking keeps the values; then Y moves alone.
        kv::SettingsChanged = false;
        w.CheckCPI[1]->setChecked(false);
        QCOMPARE(int(fx.dm().FCurrentProfileInfo.ConfigInfo.UseDiffentXY[1]), 0);
        QCOMPARE(int(storedProfile(fx.dm().FProfileIndex)->ConfigInfo.UseDiffentXY[1]), 0);
        QVERIFY(kv::SettingsChanged);
        QCOMPARE(int(level2.X), 2450);
        w.TrackCPIY[1]->SetValue(4800);
        QCOMPARE(int(level2.X), 2450);
        QCOMPARE(int(level2.Y), 4800);
        QCOMPARE(w.TrackCPIX[1]->Value(), 2450.0);
        QCOMPARE(w.TxtCPIXNum[1]->text(), QStringLiteral("2450"));
        QCOMPARE(w.TxtCPIYNum[1]->text(), QStringLiteral("4800"));

        // Linking again changes nothing by itself; the next move sets both.
        w.CheckCPI[1]->setChecked(true);
        QCOMPARE(int(level2.Y), 4800);
        w.TrackCPIX[1]->SetValue(800);
        QCOMPARE(int(level2.X), 800);
        QCOMPARE(int(level2.Y), 800);
        // Other levels are untouched.
        QCOMPARE(int(fx.dm().FCurrentProfileInfo.ConfigInfo.CPIState[2].X), 2400);
    }

    void choosingALevelWritesTheDpiTableToTheMouseAtOnce() {
        DeviceRig rig;
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        rig.attach(w);
        MonitorStandIn monitor;
        QVERIFY(monitor.listening());
        // Profile 4 is current, on screen and in the mouse.
        w.BtnProfile4->click();
        QCOMPARE(rig.memory(kv::kDeviceActiveProfileAddress, 1), std::vector<std::uint8_t>{3});
        monitor.clear();
        showLevels(w,
                   {Level{400, 400, 1, 1}, Level{800, 1600, 1, 0}, Level{3200, 3200, 0, 1},
                    Level{6400, 6400, 1, 1}, Level{16400, 16400, 1, 1}},
                   0);
        // Stored and in the mouse: a level choice changes nothing else.
        QVERIFY(w.ApplyUpload().ApplySettings());
        QVERIFY(!fx.dm().Backlog().NamesAnything());
        monitor.clear();
        const int storedCurrent = storedProfile(3)->ConfigInfo.CurrentCPIIndex;
        rig.clearLog();

        w.DPIL[3]->click();

        QCOMPARE(fx.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 3);
        QCOMPARE(kv::StyleLookup(w.BtnCPIn[3]), QStringLiteral("MYDPIBTNCURRENTA"));
        QCOMPARE(kv::StyleLookup(w.BtnCPIn[0]), QStringLiteral("MYDPIBTNA"));
        // The mouse holds the whole table of profile 4 with level 4 current.
        const std::vector<std::uint8_t> expected = {
            5, 3,                            // levels, current
            1, 8,    0, 8,    0, 0x00, 0, 0, // 400 / 50
            1, 16,   0, 32,   0, 0x01, 0, 0, // 800 x 1600
            0, 64,   0, 64,   0, 0x03, 0, 0, // disabled
            1, 128,  0, 128,  0, 0x07, 0, 0, // 6400
            1, 0x48, 1, 0x48, 1, 0x0F, 0, 0, // 16400 / 50 = 328
        };
        QCOMPARE(rig.memory(kv::DeviceCPITableAddress(3), 42), expected);
        kv::TDeviceCPITable built{};
        kv::BuildDeviceCPITable(fx.dm().FCurrentProfileInfo, built);
        QCOMPARE(rig.memory(0x34F, 42), std::vector<std::uint8_t>(built.begin(), built.end()));
        // One memory write at that address, then command 1 with (1, 0).
        const auto writes = rig.commands(2);
        QCOMPARE(writes.size(), std::size_t(1));
        QCOMPARE(int(writes[0].address), 0x34F);
        QCOMPARE(int(writes[0].length), 42);
        const auto command1 = rig.commands(1);
        QCOMPARE(command1.size(), std::size_t(1));
        QCOMPARE(int(command1[0].header[1]), 1);
        QCOMPARE(int(command1[0].header[2]), 0);
        QVERIFY(command1[0].number > writes[0].number);
        // The monitor was told, synchronously.
        QCOMPARE(monitor.received().size(), std::size_t(1));
        QCOMPARE(monitor.received()[0].message, kv::WM_PROFILE_CHANGED);
        QCOMPARE(monitor.received()[0].wParam, std::int64_t(1));
        QCOMPARE(monitor.received()[0].lParam, std::int64_t(3));
        QVERIFY(monitor.received()[0].sent);
        // Nothing to ask on close: the mouse holds what the stores hold.
        QVERIFY(!kv::SettingsChanged);
        QVERIFY(!fx.dm().IsProfileChanged(3));
        QVERIFY(!fx.dm().Backlog().NamesAnything());

        // Switching the radio button that is already on writes nothing more.
        rig.clearLog();
        w.DPIL[3]->click();
        QVERIFY(rig.commands(2).empty());

        // The chosen level is the profile's: its store and both stored copies hold it (a switch back
        // or a restart shows it), and the rest of the unsaved working copy is not saved with it. The
        // mouse now holds a DPI value the stores do not: the profile stays marked until an upload.
        QVERIFY(storedCurrent != 4);
        w.TrackCPIY[1]->SetValue(2400);
        kv::SettingsChanged = false;
        w.DPIL[4]->click();
        QCOMPARE(storedProfile(3)->ConfigInfo.CurrentCPIIndex, 4);
        for (const auto& copy : storedCopies(3)) {
            QCOMPARE(copy->ConfigInfo.CurrentCPIIndex, 4);
            QVERIFY(copy->ConfigInfo.CPIState[1].Y != 2400);
        }
        QCOMPARE(int(rig.memory(kv::DeviceCPITableAddress(3) + 13, 1).at(0)), 2400 / 50);
        QVERIFY(fx.dm().Backlog().IsKept(3));
    }

    void choosingALevelWithoutAMouseKeepsTheChoice() {
        CfgFixture fx; // no mouse: the virtual backend finds no device
        kv::TKVCFGMAIN& w = fx.window();
        w.MouseLink().SetSleeper([](std::chrono::milliseconds) {});
        showLevels(w, levelsWithMask(0b11111), 0);
        w.DPIL[1]->click();
        QCOMPARE(fx.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 1);
        QCOMPARE(kv::StyleLookup(w.BtnCPIn[1]), QStringLiteral("MYDPIBTNCURRENTA"));
        QVERIFY(!kv::SettingsChanged);
    }

    void mouseDpiSwitchMovesTheCurrentLevelOnly() {
        DeviceRig rig;
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        rig.attach(w);
        showLevels(w, levelsWithMask(0b10111), 0);
        const int storedCurrent = storedProfile(fx.dm().FProfileIndex)->ConfigInfo.CurrentCPIIndex;
        rig.clearLog();

        w.HandleWindowMessage({kv::WM_CPI_LEVEL_CHANGED, 2, 0});
        QVERIFY(w.DPIL[2]->isChecked());
        QVERIFY(!w.DPIL[0]->isChecked());
        QCOMPARE(kv::StyleLookup(w.BtnCPIn[2]), QStringLiteral("MYDPIBTNCURRENTA"));
        QCOMPARE(kv::StyleLookup(w.BtnCPIn[0]), QStringLiteral("MYDPIBTNA"));
        QCOMPARE(fx.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 2);

        // A level switched off on the page, reported by the mouse: the page keeps its level, so that
        // no save takes a level that is off.
        w.HandleWindowMessage({kv::WM_CPI_LEVEL_CHANGED, 3, 0});
        QVERIFY(!w.DPIL[3]->isChecked());
        QVERIFY(w.DPIL[2]->isChecked());
        QCOMPARE(kv::StyleLookup(w.BtnCPIn[3]), QStringLiteral("MYDPIBTN"));
        QCOMPARE(kv::StyleLookup(w.BtnCPIn[2]), QStringLiteral("MYDPIBTNCURRENTA"));
        QCOMPARE(fx.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 2);

        // Out of range: ignored.
        w.HandleWindowMessage({kv::WM_CPI_LEVEL_CHANGED, 5, 0});
        w.HandleWindowMessage({kv::WM_CPI_LEVEL_CHANGED, -1, 0});
        QCOMPARE(fx.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 2);
        QVERIFY(w.DPIL[2]->isChecked());

        // An enabled level the mouse went to is the profile's in its store and both stored copies (a
        // switch back or a restart shows it); the disabled one was not kept.
        QCOMPARE(storedProfile(fx.dm().FProfileIndex)->ConfigInfo.CurrentCPIIndex, 2);
        QVERIFY(storedCurrent != 4);
        w.HandleWindowMessage({kv::WM_CPI_LEVEL_CHANGED, 4, 0});
        QCOMPARE(storedProfile(fx.dm().FProfileIndex)->ConfigInfo.CurrentCPIIndex, 4);
        for (const auto& copy : storedCopies(fx.dm().FProfileIndex))
            QCOMPARE(copy->ConfigInfo.CurrentCPIIndex, 4);
        // Nothing written to the mouse (the window only read which profile the mouse is on), no edit;
        // only the press onto the level that is off left the profile marked (the mouse is on a level
        // the stores do not say until an upload).
        QVERIFY(rig.commands(2).empty());
        QVERIFY(rig.commands(1).empty());
        QVERIFY(!kv::SettingsChanged);
        QVERIFY(fx.dm().Backlog().IsKept(fx.dm().FProfileIndex));
    }

    // A hand-edited flag other than 1 is a level that is off, for its look as for its choice and for
    // the rule that keeps one level on.
    void aLevelFlagOtherThanOneIsOff() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        showDpiPage(fx);
        auto levels = levelsWithMask(0b00001);
        levels[2].enabled = 2;
        showLevels(w, levels, 0);
        QCOMPARE(kv::StyleLookup(w.BtnCPIn[2]), QStringLiteral("MYDPIBTN"));
        QVERIFY(!w.DPIL[2]->isEnabled());
        QCOMPARE(kv::StyleLookup(w.BtnCPIn[0]), QStringLiteral("MYDPIBTNCURRENTA"));

        QTest::mouseClick(w.BtnCPIn[0], Qt::LeftButton);
        QVERIFY(!w.BtnCPIn[0]->IsPressed());
        QCOMPARE(fx.dm().FCurrentProfileInfo.ConfigInfo.CPIState[0].Enabled, 1);
        QCOMPARE(fx.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 0);
        QVERIFY(w.DPIL[0]->isChecked());
    }

    void aCurrentLevelOutsideTheRangeSwitchesNoRadioButtonOn() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        showLevels(w, levelsWithMask(0b11111), 9);
        for (std::size_t i = 0; i < 5; ++i) {
            QVERIFY(!w.DPIL[i]->isChecked());
            QCOMPARE(kv::StyleLookup(w.BtnCPIn[i]), QStringLiteral("MYDPIBTNA"));
        }
    }
};

QTEST_MAIN(TestDpiTab)
#include "test_dpi_tab.moc"
