// The DPI page: stubs to be filled with the page's behaviour.
#include "cfg/DpiTab.h"

#include "cfg/MainConfig.h"

namespace kv {

TDpiTab::TDpiTab(TKVCFGMAIN& form) : QObject(nullptr), F(form) {}

// Will connect the level buttons, link boxes, tracks and level radio buttons to their handlers.
void TDpiTab::Wire() {}

// Will fill DPIControlRows and set every track to 50..16400 in steps of 50.
void TDpiTab::InitDPIControlTable() {}

// Will enable/disable the row's controls and restyle its level button.
void TDpiTab::SetDPILevelEnabled(int, bool) {}

// Will restyle the level buttons and switch on the radio button of CurrentCPIIndex.
void TDpiTab::RestyleDPILevels() {}

// Will look for another enabled level below CPILevel.
bool TDpiTab::AnotherLevelEnabled(const TMouseProfileInfo&, int) {
    return false;
}

// Will show the level's values and state from the working profile.
void TDpiTab::RefreshDPIRow(int) {}

// Will refresh every row from the working profile, then restyle the levels.
void TDpiTab::dnCommandSetting1Commands1Execute(TdnGetSet, void*, std::uint32_t) {}

// Will enable or disable the level (keeping one enabled) and move the current level.
void TDpiTab::BtnCPI1MouseUp(TBitmapStateButton*) {}

// Will store the level's X/Y link.
void TDpiTab::CheckCPI1Change(QCheckBox*) {}

// Will store the level's X or Y value (both when linked).
void TDpiTab::TrackCPI1XChange(TTrackBar*) {}

// Will make the level current and write the DPI table to the mouse at once.
void TDpiTab::doSetDPIIndexchanged(TRadioButton*) {}

} // namespace kv
