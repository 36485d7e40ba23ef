// Light, polling-rate and general settings: stubs to be filled with the groups' behaviour.
#include "cfg/LightSettings.h"

#include "cfg/MainConfig.h"

namespace kv {

TLightSettings::TLightSettings(TKVCFGMAIN& form) : QObject(nullptr), F(form) {}

// Will connect the page controls to the handlers.
void TLightSettings::Wire() {}

// Will store the slider's value (pointer speed, acceleration, wheel, double-click time).
void TLightSettings::TrackScrollSpeedChange(TTrackBar*) {}

// Will store the chosen polling rate and mark it changed.
void TLightSettings::Radio125Change(TRadioButton*) {}

// Will store the brightness level.
void TLightSettings::RadioLevelCloseChange(TRadioButton*) {}

// Will store the breathing speed.
void TLightSettings::RadioSPCloseChange(TRadioButton*) {}

// Will take the swatch's colour into the preview controls and the mouse.
void TLightSettings::Rectangle10Click(TColorShape*) {}

// Will take the colour box's colour into the preview controls and the mouse.
void TLightSettings::ComboColorSelectChange() {}

// Will send the lift-off command with the box's value.
void TLightSettings::SpinBox1Change() {}

// Will send the colour preview to the mouse and keep it in the working profile.
void TLightSettings::SetLEDPreview(QRgb) {}

// Will write the LED block of the working profile to the mouse now.
void TLightSettings::lightSwitchOnOffStatuschanged() {}

// Will show the mouse parameters of the working profile and set the double-click time.
void TLightSettings::dnCommandSetting1Commands2Execute(TdnGetSet, void*, std::uint32_t) {}

// Will press the profile button of the current profile.
void TLightSettings::dnCommandSetting1Commands3Execute(TdnGetSet, void*, std::uint32_t) {}

// Will switch on the polling-rate button of the working profile.
void TLightSettings::dnCommandSetting1Commands4Execute(TdnGetSet, void*, std::uint32_t) {}

// Will show the LED settings of the working profile.
void TLightSettings::dnCommandSetting1Commands5Execute(TdnGetSet, void*, std::uint32_t) {}

} // namespace kv
