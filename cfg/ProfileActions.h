#pragma once
// The configuration window's actions on whole profiles: the five profile buttons, RESTORE, RESET ALL,
// LOAD FILE, SAVE AS, CANCEL and close (with the question whether to save), and a mouse plugged in.
// The mouse is the truth of which profile is active: the window opens on the mouse's profile and
// follows it when the mouse arrives; a switch made in the window that the mouse did not take is told
// and reaches the mouse when it is back.
//
// A store or file that cannot be written is reported (the application's error message) and the
// handler ends there; the close question that cannot save leaves the window open.

#include "core/settings/ProfileFiles.h"
#include "core/settings/ProfileRecords.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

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

    // Switches to profile Sender's Tag (0..4); also run by WM_PROFILE_SWITCHED and RESET ALL. Any
    // other Tag changes nothing.
    void BtnProfile1Click(TBitmapStateButton* Sender);
    void BtnRestorClick();
    void BtnRestoreallClick();
    void WriteCPITableOfProfile(TMouseProfileInfo AProfile, int AIndex);
    void BtnLoadMouseUp();
    void BtnSaveMouseUp();
    void BtnCancelClick();
    void BtnCloseClick();
    // The question whether to save changed settings; true when they were saved. Raises EInOutError
    // when a store or a profile file cannot be written.
    bool AskSaveChangedSettings();
    // A device arrived: APPLY is usable again, and window and mouse come to one profile.
    void dnHIDEvent1DeviceArrival();

    // ---- the profile of the mouse
    // At creation: the data module's current profile becomes the one the mouse is on (read from the
    // mouse; else "ProfileID"; else the stored one stays), saved as the current game when it changed.
    // Nothing is written to the mouse. Raises EInOutError when the all-settings record cannot be saved.
    void OpenOnMouseProfile();
    // Puts the current profile into the mouse (its number at 0x43, command 1) and tells the monitor;
    // false, with the switch kept pending, when the mouse did not take it.
    bool SendProfileToMouse();
    // A pending switch goes to the mouse; without one, the window follows the profile the mouse is on.
    void FollowMouseProfile();
    // True while a switch made in the window has not reached the mouse.
    bool ProfileSwitchPending() const { return FProfileSwitchPending; }

    // ---- seams (tests)
    // The file dialogs of LOAD FILE and SAVE AS (default: the desktop's file dialogs). Empty restores
    // the default.
    void SetOpenDialog(TProfileOpenDialog dialog) { FOpenDialog = std::move(dialog); }
    void SetSaveDialog(TProfileSaveDialog dialog) { FSaveDialog = std::move(dialog); }
    // The plain message box of a failed export: the message and the reason (default: a message box).
    using PlainMessage = std::function<void(const QString& text, const QString& detail)>;
    void SetPlainMessage(PlainMessage message) { FPlainMessage = std::move(message); }

private:
    TKVCFGMAIN& F;
    TProfileOpenDialog FOpenDialog;
    TProfileSaveDialog FSaveDialog;
    PlainMessage FPlainMessage;
    bool FProfileSwitchPending = false;

    // The question, then the window closes; a failed save is reported and the window stays.
    void CloseAfterQuestion();
    // Buttons, macro menu and every control group show the working profile (after an import).
    void ShowImportedProfile();
    QString OpenProfileFile(const QString& initialFolder, const QString& filter);
    QString SaveProfileFile(const QString& initialFolder, const QString& filter, const QString& suffix);
    void ShowPlainMessage(const QString& text, const QString& detail);
    // The profile the mouse is on (0..4); nullopt when it does not answer or names no profile.
    std::optional<int> ReadMouseProfile();
};

} // namespace kv
