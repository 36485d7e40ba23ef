#pragma once
// The configuration window's actions on whole profiles: the five profile buttons, RESTORE, RESET ALL,
// LOAD FILE, SAVE AS, CANCEL and close (with the question whether to save), and a mouse plugged in.
// What reaches the mouse, and when, is TMouseLink's (cfg/MouseLink.h). Closing asks the settings
// question while settings were changed or the mouse still lacks what is stored, and waits for the end
// of an upload that runs (its failure is shown first).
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
    void BtnLoadMouseUp();
    void BtnSaveMouseUp();
    void BtnCancelClick();
    void BtnCloseClick();
    // The question whether to save changed settings (asked while SettingsChanged is set or the mouse
    // lacks anything stored); true when they were saved. Raises EInOutError when a store or a profile
    // file cannot be written.
    bool AskSaveChangedSettings();
    // A device arrived: APPLY is usable again (unless an upload runs: it enables APPLY when it ends),
    // and the mouse link brings window and mouse together.
    void dnHIDEvent1DeviceArrival();

    // The window goes to profile p (0..4): the data module's current profile (saved as the current
    // game), the copies of its settings, the macro buttons and every control group. Nothing is written
    // to the mouse (TMouseLink does that).
    void ShowProfile(int AProfile);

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
    // A close waits for the end of the upload that runs.
    bool FCloseWaiting = false;

    // The question, then the window closes; a failed save is reported and the window stays.
    void CloseAfterQuestion();
    // Buttons, macro menu and every control group show the working profile (after an import).
    void ShowImportedProfile();
    QString OpenProfileFile(const QString& initialFolder, const QString& filter);
    QString SaveProfileFile(const QString& initialFolder, const QString& filter, const QString& suffix);
    void ShowPlainMessage(const QString& text, const QString& detail);
};

} // namespace kv
