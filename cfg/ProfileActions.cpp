// Profile actions: stubs to be filled with the profile handlers.
#include "cfg/ProfileActions.h"

#include "cfg/MainConfig.h"

namespace kv {

TProfileActions::TProfileActions(TKVCFGMAIN& form) : QObject(nullptr), F(form) {}

// Will connect the profile and bottom-bar buttons and the device watcher.
void TProfileActions::Wire() {}

// Will switch to the profile of the button, on screen and in the mouse, and tell the monitor.
void TProfileActions::BtnProfile1Click(TBitmapStateButton*) {}

// Will reset the current profile after the confirmation.
void TProfileActions::BtnRestorClick() {}

// Will reset all five profiles after the confirmation.
void TProfileActions::BtnRestoreallClick() {}

// Will write the profile's DPI table to the mouse now.
void TProfileActions::WriteCPITableOfProfile(TMouseProfileInfo, int) {}

// Will import a profile file into the current profile.
void TProfileActions::BtnLoadMouseUp() {}

// Will export the current profile to a file.
void TProfileActions::BtnSaveMouseUp() {}

// Will ask whether to save changed settings, then close the window.
void TProfileActions::BtnCancelClick() {}

// Will ask whether to save changed settings, then close the window.
void TProfileActions::BtnCloseClick() {}

// Will ask whether to save changed settings and save them on OK.
bool TProfileActions::AskSaveChangedSettings() {
    return false;
}

// Will enable APPLY again.
void TProfileActions::dnHIDEvent1DeviceArrival() {}

} // namespace kv
