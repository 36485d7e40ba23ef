// Light, polling-rate and general settings: the sliders of the GENERAL page, the polling rate, the
// LED colour, brightness and breathing of the LIGHT page, the hidden lift-off box, and the refresh
// commands that show the working profile in them.
#include "cfg/LightSettings.h"

#include "cfg/MainWindow.h"
#include "cfg/MouseLink.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/ColorBox.h"
#include "cfg/controls/ColorShape.h"
#include "cfg/controls/RadioButton.h"
#include "cfg/controls/TrackBar.h"
#include "core/device/DeviceProtocol.h"
#include "core/settings/DataModule.h"
#include "platform/mouse/MouseParameters.h"

#include <QGraphicsDropShadowEffect>
#include <QSignalBlocker>
#include <QSpinBox>

#include <array>

namespace kv {

namespace {

// Polling rates by the Tag of their radio buttons.
constexpr std::array<std::uint16_t, 4> kPollingRates = {125, 250, 500, 1000};
// Brightness levels by the Tag of their radio buttons.
constexpr std::array<std::uint8_t, 4> kBrightLevels = {0, 1, 2, 3};
// Breathing speeds by the Tag of their radio buttons (0 = no breathing).
constexpr std::array<std::uint8_t, 4> kBreathSpeeds = {0, 6, 3, 1};

// The radio groups of the three tables, by Tag.
std::array<TRadioButton*, 4> pollingRadios(const TKVCFGMAIN& f) {
    return {f.Radio125, f.Radio250, f.Radio500, f.Radio1000};
}
std::array<TRadioButton*, 4> brightnessRadios(const TKVCFGMAIN& f) {
    return {f.RadioLevelOff, f.RadioLevelLow, f.RadioLevelMid, f.RadioLevelHigh};
}
std::array<TRadioButton*, 4> breathingRadios(const TKVCFGMAIN& f) {
    return {f.RadioSPClose, f.RadioSPLow, f.RadioSPMid, f.RadioSPHigh};
}

TMOUSECONFIGINFO& workingConfig() {
    return DM->FCurrentProfileInfo.ConfigInfo;
}

// Copies the working profile back into its store (marking it changed) and marks the settings changed.
void keepEdit() {
    DM->SaveBackToCurrentProfileInfo();
    SettingsChanged = true;
}

// Switches on the button of a group (listed by Tag) whose Tag indexes `value` in `values`, or the
// whole group off when no entry holds the value.
template <typename T>
void switchOn(TKVCFGMAIN& form, const std::array<TRadioButton*, 4>& byTag, const std::array<T, 4>& values,
              int value) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value) {
            byTag[i]->SetIsChecked(true);
            return;
        }
    }
    SwitchOffGroup(RadioGroup(&form, byTag[0]->GroupName()));
}

} // namespace

TLightSettings::TLightSettings(TKVCFGMAIN& form) : QObject(nullptr), F(form) {}

void TLightSettings::Wire() {
    for (TTrackBar* slider : {F.TrackPointSpeed, F.TrackAccele, F.TrackScrollSpeed, F.TrackMouseDBClick})
        connect(slider, &TTrackBar::Change, this, [this, slider] { TrackScrollSpeedChange(slider); });
    auto onSwitchedOn = [this](TRadioButton* radio, void (TLightSettings::*handler)(TRadioButton*)) {
        connect(radio, &QAbstractButton::toggled, this, [this, radio, handler](bool on) {
            if (on)
                (this->*handler)(radio);
        });
    };
    for (TRadioButton* radio : pollingRadios(F))
        onSwitchedOn(radio, &TLightSettings::Radio125Change);
    for (TRadioButton* radio : brightnessRadios(F))
        onSwitchedOn(radio, &TLightSettings::RadioLevelCloseChange);
    for (TRadioButton* radio : breathingRadios(F))
        onSwitchedOn(radio, &TLightSettings::RadioSPCloseChange);
    for (TColorShape* swatch : F.ColorSwatches)
        connect(swatch, &TColorShape::Clicked, this, [this, swatch] { Rectangle10Click(swatch); });
    connect(F.ComboColorSelect, &TColorBox::Change, this, &TLightSettings::ComboColorSelectChange);
    connect(F.SpinBox1, &QSpinBox::valueChanged, this, &TLightSettings::SpinBox1Change);
}

// ---------------------------------------------------------------------------------------------------
// Edit handlers

void TLightSettings::TrackScrollSpeedChange(TTrackBar* Sender) {
    if (!Sender || ControlsRefreshing)
        return;
    TMOUSECONFIGINFO& config = workingConfig();
    const std::uint16_t value = TrackWord(Sender->Value());
    if (Sender == F.TrackScrollSpeed) {
        config.VWheelSpeed = value;
        MouseParamCopy.WheelScrollLines = value;
    } else if (Sender == F.TrackPointSpeed) {
        config.PointerSpeed = value;
        MouseParamCopy.PointerSpeed = value;
    } else if (Sender == F.TrackAccele) {
        config.PointerAcceleration = value;
        MouseParamCopy.Acceleration = value;
    } else if (Sender == F.TrackMouseDBClick) {
        // Shown inverted: the fastest time is on the right.
        const std::uint16_t time = TrackWord(Sender->Max() + Sender->Min() - Sender->Value());
        config.DoubleClickSpeed = time;
        mouse::mouseParameters().SetDoubleClickTime(time);
    } else {
        return;
    }
    keepEdit();
}

void TLightSettings::Radio125Change(TRadioButton* Sender) {
    if (!Sender || !Sender->IsChecked() || ControlsRefreshing)
        return;
    const int tag = Sender->Tag();
    if (tag < 0 || tag >= static_cast<int>(kPollingRates.size()))
        return;
    workingConfig().ReportRate = kPollingRates[static_cast<std::size_t>(tag)];
    PollingRateChanged = true;
    keepEdit();
}

void TLightSettings::RadioLevelCloseChange(TRadioButton* Sender) {
    if (!Sender || !Sender->IsChecked() || ControlsRefreshing)
        return;
    const int tag = Sender->Tag();
    if (tag < 0 || tag >= static_cast<int>(kBrightLevels.size()))
        return;
    const std::uint8_t level = kBrightLevels[static_cast<std::size_t>(tag)];
    workingConfig().LEDConfig.BRIGHT_LEVEL = level;
    LEDPreviewCopy.BRIGHT_LEVEL = level;
    keepEdit();
}

void TLightSettings::RadioSPCloseChange(TRadioButton* Sender) {
    if (!Sender || !Sender->IsChecked() || ControlsRefreshing)
        return;
    const int tag = Sender->Tag();
    if (tag < 0 || tag >= static_cast<int>(kBreathSpeeds.size()))
        return;
    const std::uint8_t speed = kBreathSpeeds[static_cast<std::size_t>(tag)];
    workingConfig().LEDConfig.BREATH_SPEED = speed;
    LEDPreviewCopy.BREATH_SPEED = speed;
    keepEdit();
}

void TLightSettings::ShowPreviewColor(QRgb AColor, bool AWithLogoFill) {
    const QColor color = QColor::fromRgba(AColor);
    F.logopath->SetStroke(color);
    if (AWithLogoFill)
        F.logopath->SetFill(color);
    F.RoundRect1->SetStroke(color);
    F.RectMouseColorLayoutBackColor->SetFill(color);
    F.Glowlight->setColor(color);
    F.InnerGlowLight->setColor(color);
}

void TLightSettings::Rectangle10Click(TColorShape* Sender) {
    if (!Sender)
        return;
    const QRgb color = Sender->FillColor();
    ShowPreviewColor(color, true);
    // The colour box's change handler runs here (when its colour changes).
    F.ComboColorSelect->SetColor(color);
    SetLEDPreview(color);
}

void TLightSettings::ComboColorSelectChange() {
    if (ControlsRefreshing)
        return;
    const QRgb color = F.ComboColorSelect->Color();
    LEDPreviewCopy.R = static_cast<std::uint8_t>(qRed(color));
    LEDPreviewCopy.G = static_cast<std::uint8_t>(qGreen(color));
    LEDPreviewCopy.B = static_cast<std::uint8_t>(qBlue(color));
    ShowPreviewColor(color, false);
    SetLEDPreview(color);
}

void TLightSettings::SpinBox1Change() {
    if (ControlsRefreshing)
        return;
    const int value = F.SpinBox1->value();
    const auto lift = static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    workingConfig().Sensorlift.SensorLift = lift;
    SendSensorLiftCommand(*F.dnHIDData1, lift);
}

void TLightSettings::SetLEDPreview(QRgb AColor) {
    TLEDCONFIG& led = workingConfig().LEDConfig;
    LEDPreviewCopy = led;
    LEDPreviewCopy.R = static_cast<std::uint8_t>(qRed(AColor));
    LEDPreviewCopy.G = static_cast<std::uint8_t>(qGreen(AColor));
    LEDPreviewCopy.B = static_cast<std::uint8_t>(qBlue(AColor));
    // The mouse takes the colour complemented (through the mouse link, which marks the profile as long
    // as the mouse shows what the stores do not hold); its status is not evaluated.
    const TDeviceLEDCommandParams params = {
        static_cast<std::uint8_t>(255 - LEDPreviewCopy.R),
        static_cast<std::uint8_t>(255 - LEDPreviewCopy.G),
        static_cast<std::uint8_t>(255 - LEDPreviewCopy.B),
        LEDPreviewCopy.BRIGHT_LEVEL,
        LEDPreviewCopy.BREATH_SPEED,
        0,
    };
    F.MouseLink().PreviewLED(params);
    led = LEDPreviewCopy;
    // The chosen colour is an edit like any other: it stays with its profile across a profile switch
    // and the close question offers to save it.
    keepEdit();
}

void TLightSettings::lightSwitchOnOffStatuschanged() {
    if (TDM::IsProfileIndexInRange(DM->FProfileIndex))
        F.MouseLink().WriteLEDConfigLive(workingConfig().LEDConfig, DM->FProfileIndex);
    SettingsChanged = true;
}

// ---------------------------------------------------------------------------------------------------
// Refresh commands (the sliders and radio buttons that move run their change handlers, which take
// nothing from a refresh)

void TLightSettings::dnCommandSetting1Commands2Execute(TdnGetSet, void*, std::uint32_t) {
    const TMOUSECONFIGINFO& config = workingConfig();
    const std::uint16_t wheel = config.VWheelSpeed;
    const std::uint16_t speed = config.PointerSpeed;
    const std::uint16_t acceleration = config.PointerAcceleration;
    const std::uint16_t doubleClick = config.DoubleClickSpeed;
    // What apply hands to the desktop follows the profile shown.
    TakeMouseParamCopy(config);
    F.TrackScrollSpeed->SetValue(wheel);
    F.TrackPointSpeed->SetValue(speed);
    F.TrackAccele->SetValue(acceleration);
    mouse::mouseParameters().SetDoubleClickTime(doubleClick);
    F.TrackMouseDBClick->SetValue(F.TrackMouseDBClick->Max() + F.TrackMouseDBClick->Min() - doubleClick);
}

void TLightSettings::dnCommandSetting1Commands3Execute(TdnGetSet, void*, std::uint32_t) {
    const int current = DM->FProfileIndex;
    for (int i = 0; i < static_cast<int>(F.ProfileButtons.size()); ++i)
        F.ProfileButtons[static_cast<std::size_t>(i)]->SetIsPressed(i == current);
}

void TLightSettings::dnCommandSetting1Commands4Execute(TdnGetSet, void*, std::uint32_t) {
    switchOn(F, pollingRadios(F), kPollingRates, workingConfig().ReportRate);
}

void TLightSettings::dnCommandSetting1Commands5Execute(TdnGetSet, void*, std::uint32_t) {
    const TLEDCONFIG led = workingConfig().LEDConfig;
    TakeLEDPreviewCopy(workingConfig());
    switchOn(F, brightnessRadios(F), kBrightLevels, led.BRIGHT_LEVEL);
    switchOn(F, breathingRadios(F), kBreathSpeeds, led.BREATH_SPEED);
    const QRgb color = qRgba(led.R, led.G, led.B, 255);
    ShowPreviewColor(color, true);
    {
        // No preview is sent for a refresh.
        const QSignalBlocker detached(F.ComboColorSelect);
        F.ComboColorSelect->SetColor(color);
    }
}

} // namespace kv
