#pragma once
// The DPI page of the configuration window: five levels with X/Y resolutions, enabled state, the link
// between X and Y, and the current level (written to the mouse at once when chosen).
//
// Every edit of a level (enable, link, X, Y) goes into the working profile, is copied back into its
// store and marks the settings changed; only the choice of the current level reaches the mouse at once
// (the whole DPI table of the current profile, through the mouse link, cfg/MouseLink.h). That choice is
// kept in the profile's store and stored copies at once and marks nothing changed; only an enabled
// level can be chosen (the radio of a level that is off is disabled). A refresh of the page edits
// nothing.

#include "core/settings/CommandCollection.h"
#include "core/settings/ProfileRecords.h"

#include <QObject>

class QCheckBox;

namespace kv {

class TBitmapStateButton;
class TKVCFGMAIN;
class TRadioButton;
class TTrackBar;

class TDpiTab : public QObject {
    Q_OBJECT
public:
    explicit TDpiTab(TKVCFGMAIN& form);

    // Connects the page's controls to the handlers below (called once, before the first refresh).
    void Wire();

    // Fills DPIControlRows, sets the tracks' range and step, enables every level button.
    void InitDPIControlTable();
    // Enables or disables one row (level 0..4) and sets its level button's style.
    void SetDPILevelEnabled(int ALevel, bool AEnabled);
    // Restyles the level buttons and switches the level radio button of the current level on.
    void RestyleDPILevels();
    // True when some level below CPILevel other than ALevel is enabled.
    static bool AnotherLevelEnabled(const TMouseProfileInfo& AProfile, int ALevel);
    // Shows one level of the working profile in its row.
    void RefreshDPIRow(int ALevel);
    // The command SetCPI: every row from the working profile.
    void dnCommandSetting1Commands1Execute(TdnGetSet AType, void* Buffer, std::uint32_t BufferSize);

    // Handlers.
    void BtnCPI1MouseUp(TBitmapStateButton* Sender);
    void CheckCPI1Change(QCheckBox* Sender);
    void TrackCPI1XChange(TTrackBar* Sender);
    void doSetDPIIndexchanged(TRadioButton* Sender);

    // Styles of the level buttons.
    static inline const QString kStyleDisabled = QStringLiteral("MYDPIBTN");
    static inline const QString kStyleEnabled = QStringLiteral("MYDPIBTNA");
    static inline const QString kStyleCurrent = QStringLiteral("MYDPIBTNCURRENTA");

private:
    TKVCFGMAIN& F;
    // While set, the level radio buttons' change handler is detached (restyling switches them).
    bool FLevelRadiosDetached = false;
};

} // namespace kv
