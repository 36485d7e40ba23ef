// The GENERAL page's sliders and polling rate, the LIGHT page (colour preview at the mouse,
// brightness, breathing), the hidden lift-off box, and the refresh commands that show a profile.
#include "CfgDeviceRig.h"
#include "CfgTestSupport.h"

#include "cfg/LightSettings.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/ColorBox.h"
#include "cfg/controls/ColorShape.h"
#include "cfg/controls/RadioButton.h"
#include "cfg/controls/TrackBar.h"
#include "core/device/DeviceEncoders.h"
#include "core/device/DeviceProtocol.h"

#include <QGraphicsDropShadowEffect>
#include <QSpinBox>
#include <QTest>

using kvcfgtest::CfgFixture;
using kvcfgtest::DeviceRig;

namespace {

// Returns the working profile's configuration, which the controls edit and a refresh reads; tests
// write into it directly to set up what a refresh should show.
kv::TMOUSECONFIGINFO& working() {
    return kv::DM->FCurrentProfileInfo.ConfigInfo;
}

// Reads the stored copy of profile `index` into a new object, so a test can check that an edit
// reached the store and not only the working profile.
std::unique_ptr<kv::TMouseProfileInfo> storedProfile(int index) {
    auto profile = std::make_unique<kv::TMouseProfileInfo>();
    kv::DM->ReadProfileInfo(*profile, index);
    return profile;
}

// Shows the working profile as a profile switch does; the flags start cleared.
void refresh(kv::TKVCFGMAIN& w) {
    // Both flags are cleared after SetData, so any later check of them reflects only what the test
    // does after the refresh.
    w.dnCommandSetting1.SetData(kv::DM->FAllProfileSettingInfo);
    kv::SettingsChanged = false;
    kv::PollingRateChanged = false;
}

// Parameters p0..p4 of a control command as the mouse logged them.
std::vector<int> params(const kv::sim::LogEntry& e) {
    // header[0] is skipped; entries 1 to 5 are the five parameters p0 to p4.
    return {e.header[1], e.header[2], e.header[3], e.header[4], e.header[5]};
}

} // namespace

// Tests that check what reaches the mouse build a DeviceRig, attach it to the window and clear its
// log after setup, so only the action under test is counted.
class TestLightSettings : public QObject {
    Q_OBJECT
private slots:
    void slidersKeepTheProfileAndTheMouseParameters() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        refresh(w);
        // p is the profile being edited; IsProfileChanged(p) and storedProfile(p) check the same
        // index.
        const int p = fx.dm().FProfileIndex;

        // Each of these three sliders writes both the working profile and MouseParamCopy, the copy
        // handed to apply.
        w.TrackPointSpeed->SetValue(15);
        w.TrackAccele->SetValue(2);
        w.TrackScrollSpeed->SetValue(7);
        QCOMPARE(int(working().PointerSpeed), 15);
        QCOMPARE(int(working().PointerAcceleration), 2);
        QCOMPARE(int(working().VWheelSpeed), 7);
        QCOMPARE(kv::MouseParamCopy.PointerSpeed, 15);
        QCOMPARE(kv::MouseParamCopy.Acceleration, 2);
        QCOMPARE(kv::MouseParamCopy.WheelScrollLines, 7);
        QVERIFY(kv::SettingsChanged);
        QVERIFY(fx.dm().IsProfileChanged(p));
        QCOMPARE(int(storedProfile(p)->ConfigInfo.VWheelSpeed), 7);
        // Pointer speed, acceleration and wheel wait for apply.
        QVERIFY(!fx.mouse().Calls().join(QLatin1Char('\n')).contains(QStringLiteral("SetPointerSpeed")));

        // The double-click slider is inverted and sets the time at once.
        fx.mouse().ClearCalls();
        // The double-click slider maps a value v to the time 1100 − v: 300 gives 800 and 900 gives
        // 200. The time is sent to the mouse and saved to the stored profile at once.
        w.TrackMouseDBClick->SetValue(300);
        QCOMPARE(int(working().DoubleClickSpeed), 800);
        QCOMPARE(int(storedProfile(p)->ConfigInfo.DoubleClickSpeed), 800);
        QCOMPARE(fx.mouse().Calls(), QStringList{QStringLiteral("SetDoubleClickTime 800")});
        QCOMPARE(fx.mouse().DoubleClickTime(), 800);
        w.TrackMouseDBClick->SetValue(900); // the fastest
        QCOMPARE(int(working().DoubleClickSpeed), 200);
        QCOMPARE(fx.mouse().DoubleClickTime(), 200);
    }

    void mouseParameterRefreshShowsTheProfile() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        // Writing the working profile directly and then refreshing stands in for a profile switch;
        // the calls are cleared first so that only the refresh's SetDoubleClickTime is seen.
        working().PointerSpeed = 5;
        working().PointerAcceleration = 3;
        working().VWheelSpeed = 9;
        working().DoubleClickSpeed = 700;
        fx.mouse().ClearCalls();
        refresh(w);
        QCOMPARE(w.TrackPointSpeed->Value(), 5.0);
        QCOMPARE(w.TrackAccele->Value(), 3.0);
        QCOMPARE(w.TrackScrollSpeed->Value(), 9.0);
        // The same mapping runs backwards: a time of 700 shows as 1100 − 700 = 400 on the slider.
        QCOMPARE(w.TrackMouseDBClick->Value(), 400.0);
        QCOMPARE(fx.mouse().DoubleClickTime(), 700);
        QVERIFY(fx.mouse().Calls().contains(QStringLiteral("SetDoubleClickTime 700")));
        // The copy handed to apply follows the profile shown; the profile keeps its values, and the
        // refresh is no edit.
        QCOMPARE(kv::MouseParamCopy.PointerSpeed, 5);
        QCOMPARE(kv::MouseParamCopy.Acceleration, 3);
        QCOMPARE(kv::MouseParamCopy.WheelScrollLines, 9);
        QCOMPARE(int(working().DoubleClickSpeed), 700);
        QCOMPARE(int(working().PointerSpeed), 5);
        QVERIFY(!kv::SettingsChanged);

        // A value the slider cannot show stays in the profile as it is.
        working().PointerSpeed = 0;
        refresh(w);
        // The slider cannot show 0, so it shows 1, but the profile keeps 0 and the clamp is not
        // counted as an edit.
        QCOMPARE(w.TrackPointSpeed->Value(), 1.0);
        QCOMPARE(int(working().PointerSpeed), 0);
        QVERIFY(!kv::SettingsChanged);
    }

    // The four radio buttons stand for 125, 250, 500 and 1000. A click writes the rate, raises
    // PollingRateChanged and SettingsChanged, and reaches the stored profile.
    void pollingRateChoiceAndRefresh() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        working().ReportRate = 125;
        refresh(w);
        QVERIFY(w.Radio125->isChecked());

        w.Radio500->click();
        QCOMPARE(int(working().ReportRate), 500);
        QVERIFY(kv::PollingRateChanged);
        QVERIFY(kv::SettingsChanged);
        QCOMPARE(int(storedProfile(fx.dm().FProfileIndex)->ConfigInfo.ReportRate), 500);
        w.Radio1000->click();
        QCOMPARE(int(working().ReportRate), 1000);
        QVERIFY(!w.Radio500->isChecked());

        // A rate that is none of the four: no button is on, and the profile keeps its rate.
        working().ReportRate = 333;
        refresh(w);
        for (kv::TRadioButton* radio : {w.Radio125, w.Radio250, w.Radio500, w.Radio1000})
            QVERIFY(!radio->isChecked());
        QCOMPARE(int(working().ReportRate), 333);
        QVERIFY(!kv::PollingRateChanged);

        // A refresh that switches a button on is no choice: nothing is marked.
        kv::SettingsChanged = false;
        // SetData is called directly here rather than through refresh, so nothing clears the flags
        // afterwards. SettingsChanged was cleared by hand just before, so any mark made by the
        // refresh would show.
        working().ReportRate = 250;
        w.dnCommandSetting1.SetData(kv::DM->FAllProfileSettingInfo);
        QVERIFY(w.Radio250->isChecked());
        QVERIFY(!kv::PollingRateChanged);
        QVERIFY(!kv::SettingsChanged);
        QCOMPARE(int(working().ReportRate), 250);
    }

    // The brightness buttons map High to 3 and Off to 0; each click writes both the working
    // profile and LEDPreviewCopy.
    void brightnessAndBreathing() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        refresh(w);
        w.RadioLevelHigh->click();
        QCOMPARE(int(working().LEDConfig.BRIGHT_LEVEL), 3);
        QCOMPARE(int(kv::LEDPreviewCopy.BRIGHT_LEVEL), 3);
        QVERIFY(kv::SettingsChanged);
        w.RadioLevelOff->click();
        QCOMPARE(int(working().LEDConfig.BRIGHT_LEVEL), 0);

        // Breathing speed per button is Low 6, High 1, Mid 3 and Close 0. The order makes every
        // click change the value from the one before it.
        const std::pair<kv::TRadioButton*, int> speeds[] = {
            {w.RadioSPLow, 6}, {w.RadioSPHigh, 1}, {w.RadioSPMid, 3}, {w.RadioSPClose, 0}};
        for (const auto& [radio, speed] : speeds) {
            radio->click();
            QCOMPARE(int(working().LEDConfig.BREATH_SPEED), speed);
            QCOMPARE(int(kv::LEDPreviewCopy.BREATH_SPEED), speed);
            QCOMPARE(int(storedProfile(fx.dm().FProfileIndex)->ConfigInfo.LEDConfig.BREATH_SPEED), speed);
        }
    }

    void ledRefreshShowsTheProfileWithoutAPreview() {
        DeviceRig rig;
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        rig.attach(w);
        rig.clearLog();
        // The field order, as the asserts use it, is R, G, B, then brightness (1, shown as Low)
        // and breathing speed (3, shown as Mid).
        working().LEDConfig = kv::TLEDCONFIG{10, 20, 30, 1, 3, 0};
        refresh(w);
        QVERIFY(w.RadioLevelLow->isChecked());
        QVERIFY(w.RadioSPMid->isChecked());
        // This is the opaque ARGB form of R 10, G 20, B 30, which in hex is 0A, 14, 1E; every
        // colour preview control must show it.
        const QRgb colour = 0xFF0A141Eu;
        QCOMPARE(w.ComboColorSelect->Color(), colour);
        QCOMPARE(w.logopath->FillColor(), colour);
        QCOMPARE(w.logopath->StrokeColor(), colour);
        QCOMPARE(w.RoundRect1->StrokeColor(), colour);
        QCOMPARE(w.RectMouseColorLayoutBackColor->FillColor(), colour);
        QCOMPARE(w.Glowlight->color().rgba(), colour);
        QCOMPARE(w.InnerGlowLight->color().rgba(), colour);
        QVERIFY(rig.commands(4).empty());

        // Values that no button stands for: none is on.
        working().LEDConfig.BREATH_SPEED = 2;
        working().LEDConfig.BRIGHT_LEVEL = 9;
        refresh(w);
        for (kv::TRadioButton* radio : {w.RadioSPClose, w.RadioSPLow, w.RadioSPMid, w.RadioSPHigh,
                                        w.RadioLevelOff, w.RadioLevelLow, w.RadioLevelMid, w.RadioLevelHigh})
            QVERIFY(!radio->isChecked());
        QCOMPARE(int(working().LEDConfig.BREATH_SPEED), 2);
        // 6 is Low's breathing value, so bringing this one field back into range turns that button
        // on again.
        working().LEDConfig.BREATH_SPEED = 6;
        refresh(w);
        QVERIFY(w.RadioSPLow->isChecked());
        QVERIFY(rig.commands(4).empty());
    }

    void swatchSendsTheComplementedColourToTheMouse() {
        DeviceRig rig;
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        rig.attach(w);
        // The profile starts blue, so choosing the red swatch changes the colour box and fires its
        // handler as well.
        working().LEDConfig = kv::TLEDCONFIG{0, 0, 255, 2, 3, 0};
        refresh(w);
        rig.clearLog();

        kv::TColorShape* red = w.ColorSwatches[27]; // Rectangle37
        QCOMPARE(red->objectName(), QStringLiteral("Rectangle37"));
        QCOMPARE(red->FillColor(), 0xFFFE0000u);
        // Swatch 27 fills with 0xFE, 0, 0, which becomes the new profile colour.
        emit red->Clicked();

        // Sent twice: once by the colour box's handler and once by the click.
        const auto led = rig.commands(kv::kDeviceCommandLED);
        QCOMPARE(led.size(), std::size_t(2));
        for (const auto& e : led)
            QCOMPARE(params(e), (std::vector<int>{0x01, 0xFF, 0xFF, 2, 3}));
        QCOMPARE(working().LEDConfig.R, std::uint8_t(0xFE));
        QCOMPARE(working().LEDConfig.G, std::uint8_t(0));
        QCOMPARE(working().LEDConfig.B, std::uint8_t(0));
        QCOMPARE(kv::LEDPreviewCopy.R, std::uint8_t(0xFE));
        QCOMPARE(w.ComboColorSelect->Color(), 0xFFFE0000u);
        QCOMPARE(w.logopath->FillColor(), 0xFFFE0000u);
        QCOMPARE(w.logopath->StrokeColor(), 0xFFFE0000u);
        QCOMPARE(w.RoundRect1->StrokeColor(), 0xFFFE0000u);
        QCOMPARE(w.RectMouseColorLayoutBackColor->FillColor(), 0xFFFE0000u);
        QCOMPARE(w.Glowlight->color().rgba(), 0xFFFE0000u);
        // Nothing but the preview goes to the mouse (no memory write).
        QVERIFY(rig.commands(kv::kDeviceCommandWriteMemory).empty());
        // The colour is kept like any edit: in the store, offered on close, and through a profile switch.
        QVERIFY(kv::SettingsChanged);
        const int p = fx.dm().FProfileIndex;
        QCOMPARE(storedProfile(p)->ConfigInfo.LEDConfig.R, std::uint8_t(0xFE));
        // Switching away and back reloads the working profile from the store, so a red that
        // survives proves it was saved. The modulo 5 keeps the index within the five profiles.
        QVERIFY(fx.dm().SwitchToProfile((p + 1) % 5));
        QVERIFY(fx.dm().SwitchToProfile(p));
        QCOMPARE(working().LEDConfig.R, std::uint8_t(0xFE));
        QCOMPARE(working().LEDConfig.B, std::uint8_t(0));

        // The same swatch again: the colour box does not change, one preview.
        rig.clearLog();
        // The colour box already holds this red, so its handler does not fire; only the click's
        // own preview is sent.
        emit red->Clicked();
        QCOMPARE(rig.commands(kv::kDeviceCommandLED).size(), std::size_t(1));
    }

    // Setting the colour box directly sends one preview with each channel complemented, 0x10,
    // 0x20, 0x30 becoming 0xEF, 0xDF, 0xCF. The logo fill stays white from the refresh, while the
    // stroke, the background and the glow follow the box.
    void colourBoxLeavesTheLogoFill() {
        DeviceRig rig;
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        rig.attach(w);
        working().LEDConfig = kv::TLEDCONFIG{255, 255, 255, 1, 6, 0};
        refresh(w);
        rig.clearLog();

        w.ComboColorSelect->SetColor(0xFF102030u);
        const auto led = rig.commands(kv::kDeviceCommandLED);
        QCOMPARE(led.size(), std::size_t(1));
        // The last two parameters are brightness 1 and breathing 6, taken unchanged from the
        // profile.
        QCOMPARE(params(led[0]), (std::vector<int>{0xEF, 0xDF, 0xCF, 1, 6}));
        QCOMPARE(w.logopath->FillColor(), 0xFFFFFFFFu);
        QCOMPARE(w.logopath->StrokeColor(), 0xFF102030u);
        QCOMPARE(w.RectMouseColorLayoutBackColor->FillColor(), 0xFF102030u);
        QCOMPARE(w.InnerGlowLight->color().rgba(), 0xFF102030u);
        QCOMPARE(working().LEDConfig.R, std::uint8_t(0x10));
        QCOMPARE(working().LEDConfig.G, std::uint8_t(0x20));
        QCOMPARE(working().LEDConfig.B, std::uint8_t(0x30));
        QCOMPARE(int(working().LEDConfig.BREATH_SPEED), 6);
    }

    // After switching to index 2, a refresh presses only the button at index 2. After switching to
    // index 4, BtnProfile5 is pressed and BtnProfile3 released.
    void profileButtonRefreshPressesTheCurrentProfile() {
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        QVERIFY(fx.dm().SwitchToProfile(2));
        refresh(w);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(w.ProfileButtons[static_cast<std::size_t>(i)]->IsPressed(), i == 2);
        QVERIFY(fx.dm().SwitchToProfile(4));
        refresh(w);
        QVERIFY(w.BtnProfile5->IsPressed());
        QVERIFY(!w.BtnProfile3->IsPressed());
    }

    // The spin box sends its value as p0 of one lift command and writes Sensorlift in the working
    // profile, but it leaves SettingsChanged false.
    void liftOffBoxSendsItsValueOnly() {
        DeviceRig rig;
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        rig.attach(w);
        refresh(w);
        rig.clearLog();
        w.SpinBox1->setValue(12);
        const auto lift = rig.commands(kv::kDeviceCommandSensorLift);
        QCOMPARE(lift.size(), std::size_t(1));
        QCOMPARE(int(lift[0].header[1]), 12);
        QCOMPARE(int(working().Sensorlift.SensorLift), 12);
        QVERIFY(!kv::SettingsChanged);
    }

    // The handler is called directly and writes the profile's six-byte LED block to the mouse's
    // memory at once. Colour bytes are complemented (0x12 to 0xED, 0x34 to 0xCB, 0x56 to 0xA9) and
    // the last three bytes, 2, 3 and 4, are kept.
    void lightSwitchWritesTheLedBlockNow() {
        DeviceRig rig;
        CfgFixture fx;
        kv::TKVCFGMAIN& w = fx.window();
        rig.attach(w);
        QVERIFY(fx.dm().SwitchToProfile(1));
        working().LEDConfig = kv::TLEDCONFIG{0x12, 0x34, 0x56, 2, 3, 4};
        refresh(w);
        rig.clearLog();
        w.LightSettings().lightSwitchOnOffStatuschanged();
        QCOMPARE(rig.memory(kv::DeviceLEDBlockAddress(1), 6),
                 (std::vector<std::uint8_t>{0xED, 0xCB, 0xA9, 2, 3, 4}));
        // Exactly one command of this kind is logged for the switch; it also counts as a settings
        // edit.
        QCOMPARE(rig.commands(1).size(), std::size_t(1));
        QVERIFY(kv::SettingsChanged);
    }
};

// QTEST_MAIN runs the private slots in order of declaration, and the moc include supplies the
// meta-object code for the Q_OBJECT class declared in this file.
QTEST_MAIN(TestLightSettings)
#include "test_light_settings.moc"
