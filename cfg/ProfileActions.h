#pragma once
// The configuration window's actions on whole profiles: the five profile buttons, RESTORE, RESET ALL,
// LOAD FILE, SAVE AS, CANCEL and close (with the question whether to save), and a mouse plugged in.

#include "core/ProfileRecords.h"

#include <QObject>

namespace kv {

class TBitmapStateButton;
class TKVCFGMAIN;

class TProfileActions : public QObject {
    Q_OBJECT
public:
    explicit TProfileActions(TKVCFGMAIN& form);

    // Connects the profile buttons, RESTORE, RESET ALL, LOAD FILE, SAVE AS, CANCEL, close and the
    // device watcher to the handlers below.
    void Wire();

    // Switches to profile Sender's Tag (0..4); also run by WM_PROFILE_SWITCHED and RESET ALL.
    void BtnProfile1Click(TBitmapStateButton* Sender);
    void BtnRestorClick();
    void BtnRestoreallClick();
    void WriteCPITableOfProfile(TMouseProfileInfo AProfile, int AIndex);
    void BtnLoadMouseUp();
    void BtnSaveMouseUp();
    void BtnCancelClick();
    void BtnCloseClick();
    // The question whether to save changed settings; true when they were saved.
    bool AskSaveChangedSettings();
    void dnHIDEvent1DeviceArrival();

private:
    [[maybe_unused]] TKVCFGMAIN& F;
};

} // namespace kv
