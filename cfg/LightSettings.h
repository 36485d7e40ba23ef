#pragma once
// The GENERAL page's sliders and polling rate, the LIGHT page (colour, brightness, breathing) and the
// lift-off box of the configuration window, with their refresh commands.
//
// Each edit changes the working profile, copies it back into its store and marks the settings changed.
// Acting at once outside the profile: the double-click slider sets the desktop's double-click time,
// a colour choice sends a colour preview to the mouse, a lift-off change sends the lift-off command.

#include "core/settings/CommandCollection.h"

#include <QObject>
#include <QRgb>

namespace kv {

class TColorShape;
class TKVCFGMAIN;
class TRadioButton;
class TTrackBar;

class TLightSettings : public QObject {
    Q_OBJECT
public:
    explicit TLightSettings(TKVCFGMAIN& form);

    // Connects the sliders, radio buttons, swatches, colour box and lift-off box to the handlers below.
    void Wire();

    // Edit handlers.
    void TrackScrollSpeedChange(TTrackBar* Sender);
    void Radio125Change(TRadioButton* Sender);
    void RadioLevelCloseChange(TRadioButton* Sender);
    void RadioSPCloseChange(TRadioButton* Sender);
    void Rectangle10Click(TColorShape* Sender);
    void ComboColorSelectChange();
    void SpinBox1Change();
    // Sends a colour preview (0xAARRGGBB) to the mouse and keeps it in the working profile.
    void SetLEDPreview(QRgb AColor);
    // Published, bound to no control: writes the working profile's LED block to the mouse now.
    void lightSwitchOnOffStatuschanged();

    // Refresh commands.
    void dnCommandSetting1Commands2Execute(TdnGetSet AType, void* Buffer,
                                           std::uint32_t BufferSize); // SetMouseParam
    void dnCommandSetting1Commands3Execute(TdnGetSet AType, void* Buffer,
                                           std::uint32_t BufferSize); // SetProfileBtn
    void dnCommandSetting1Commands4Execute(TdnGetSet AType, void* Buffer,
                                           std::uint32_t BufferSize); // SetReport
    void dnCommandSetting1Commands5Execute(TdnGetSet AType, void* Buffer, std::uint32_t BufferSize); // SetLED

    // The colour the preview controls show (outlines, fills, glows); the fill of the logo follows only
    // when AWithLogoFill.
    void ShowPreviewColor(QRgb AColor, bool AWithLogoFill);

private:
    TKVCFGMAIN& F;
};

} // namespace kv
