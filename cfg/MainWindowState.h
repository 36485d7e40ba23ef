#pragma once
// State of the configuration window's unit (with the records TMouseParamCopy and TDPIControlRow): one
// window per program, so one set of these. The window clears or fills them at creation; the setting
// groups read and write them.

#include "core/device/DeviceProtocol.h"
#include "core/settings/ProfileRecords.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QLabel;

namespace kv {

class TBitmapStateButton;
class TTrackBar;

// The Windows mouse parameters of the working profile, as apply hands them to its worker: pointer
// speed, wheel scroll lines, acceleration index (0..3), in this order (12 bytes).
struct TMouseParamCopy {
    std::int32_t PointerSpeed = 0;
    std::int32_t WheelScrollLines = 0;
    std::int32_t Acceleration = 0;
};
static_assert(sizeof(TMouseParamCopy) == 12);

// One row of the DPI page (level n = index + 1).
struct TDPIControlRow {
    TBitmapStateButton* BtnCPI = nullptr; // level button: pressed = level disabled
    QCheckBox* CheckCPI = nullptr;        // "LINK XY"
    TTrackBar* TrackX = nullptr;
    TTrackBar* TrackY = nullptr;
    QLabel* TxtXNum = nullptr;
    QLabel* TxtYNum = nullptr;
};

// Set by every edit of a setting; cleared at creation and after saving. The close question reads it.
inline bool SettingsChanged = false;
// True while a refresh shows the working profile in the controls (the commands of the window's command
// collection). Controls that move run their change handlers as a user's move would; those handlers take
// nothing from them then: a refresh never edits a value and never marks the settings changed.
inline bool ControlsRefreshing = false;

// Holds ControlsRefreshing for its lifetime (nested refreshes keep it until the outermost ends).
class TControlsRefresh {
public:
    TControlsRefresh() : m_outer(ControlsRefreshing) { ControlsRefreshing = true; }
    ~TControlsRefresh() { ControlsRefreshing = m_outer; }
    TControlsRefresh(const TControlsRefresh&) = delete;
    TControlsRefresh& operator=(const TControlsRefresh&) = delete;

private:
    bool m_outer;
};

// Set when a polling rate is chosen; cleared at creation and whenever the window is shown. Apply reads it.
inline bool PollingRateChanged = false;
// The control table of the DPI page (filled by InitDPIControlTable).
inline std::array<TDPIControlRow, kCPILevelCount> DPIControlRows{};
// Scratch copy of the LED settings for the colour preview.
inline TLEDCONFIG LEDPreviewCopy{};
// Copy of the working profile's mouse parameters (what apply hands to its worker).
inline TMouseParamCopy MouseParamCopy{};
// The parameter pair of command 1: (1, 0) at the end of an upload, (1, profile) after a profile switch.
inline TDeviceCommand1Params Command1Params{1, 0};

// Takes MouseParamCopy from a profile's settings.
inline void TakeMouseParamCopy(const TMOUSECONFIGINFO& AConfig) {
    MouseParamCopy = {AConfig.PointerSpeed, AConfig.VWheelSpeed, AConfig.PointerAcceleration};
}

// Takes the colour, brightness and breathing speed of LEDPreviewCopy from a profile's settings.
inline void TakeLEDPreviewCopy(const TMOUSECONFIGINFO& AConfig) {
    LEDPreviewCopy.R = AConfig.LEDConfig.R;
    LEDPreviewCopy.G = AConfig.LEDConfig.G;
    LEDPreviewCopy.B = AConfig.LEDConfig.B;
    LEDPreviewCopy.BRIGHT_LEVEL = AConfig.LEDConfig.BRIGHT_LEVEL;
    LEDPreviewCopy.BREATH_SPEED = AConfig.LEDConfig.BREATH_SPEED;
}

// Both of the above.
inline void TakeProfileCopies(const TMOUSECONFIGINFO& AConfig) {
    TakeMouseParamCopy(AConfig);
    TakeLEDPreviewCopy(AConfig);
}

} // namespace kv
