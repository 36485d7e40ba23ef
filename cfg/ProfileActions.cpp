// Actions on whole profiles: switching (on screen and in the mouse), the two resets, import and
// export, the close question, and a mouse plugged in.
#include "cfg/ProfileActions.h"

#include "cfg/ApplyUpload.h"
#include "cfg/ButtonAssign.h"
#include "cfg/ConfirmDialog.h"
#include "cfg/DamagedImagesReport.h"
#include "cfg/KVApplication.h"
#include "cfg/MainWindow.h"
#include "cfg/MessageDialog.h"
#include "cfg/MouseLink.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/ControlProps.h"
#include "cfg/controls/DesktopDialog.h"
#include "core/ProgramMessages.h"
#include "core/ProgramWindows.h"
#include "core/device/DeviceArrivalWatcher.h"
#include "core/device/HidTransport.h"
#include "core/settings/DataModule.h"
#include "core/settings/RecordStore.h"
#include "platform/ipc/WindowLink.h"
#include "skin/lang/TranslateEngine.h"

#include <QFileDialog>
#include <QMessageBox>

namespace kv {

namespace {

// The profile that RESET ALL makes current (the third, as the all-settings defaults have it).
constexpr int kResetAllProfile = 2;

void reportFailure(const EInOutError& e) {
    TKVApplication::HandleException(e.message());
}

} // namespace

TProfileActions::TProfileActions(TKVCFGMAIN& form) : QObject(nullptr), F(form) {}

void TProfileActions::Wire() {
    for (TBitmapStateButton* button : F.ProfileButtons)
        connect(button, &QAbstractButton::clicked, this, [this, button] { BtnProfile1Click(button); });
    connect(F.BtnRestor, &QAbstractButton::clicked, this, &TProfileActions::BtnRestorClick);
    connect(F.BtnRestoreall, &QAbstractButton::clicked, this, &TProfileActions::BtnRestoreallClick);
    connect(F.BtnLoad, &TBitmapStateButton::MouseUp, this, &TProfileActions::BtnLoadMouseUp);
    connect(F.BtnSave, &TBitmapStateButton::MouseUp, this, &TProfileActions::BtnSaveMouseUp);
    connect(F.BtnCancel, &QAbstractButton::clicked, this, &TProfileActions::BtnCancelClick);
    connect(F.BtnClose, &QAbstractButton::clicked, this, &TProfileActions::BtnCloseClick);
    F.dnHIDEvent1->OnDeviceArrival = [this](QObject*) { dnHIDEvent1DeviceArrival(); };
    F.dnHIDEvent1->OnDeviceRemove = [this](QObject*) { F.MouseLink().DeviceRemoved(); };
}

// ---------------------------------------------------------------------------------------------------
// Profile buttons

void TProfileActions::BtnProfile1Click(TBitmapStateButton* Sender) {
    if (Sender == nullptr || !TDM::IsProfileIndexInRange(Tag(Sender)))
        return;
    ShowProfile(Tag(Sender));
    F.MouseLink().SendProfile();
}

void TProfileActions::ShowProfile(int AProfile) {
    if (!DM->SwitchToProfile(AProfile))
        return;
    try {
        DM->SaveBackAllProfileSettingInfo(); // the current profile survives a restart
    } catch (const EInOutError& e) {
        // The switch itself has happened: the screen and the mouse follow it all the same.
        reportFailure(e);
    }

    TakeProfileCopies(DM->FCurrentProfileInfo.ConfigInfo);
    // The re-link changes only button records: the copies stay as taken.
    F.RefreshMacroMenu();
    F.ButtonAssign().RelinkMacroButtons();
    F.dnCommandSetting1.SetData(DM->FProfileSettingGroup);
}

// ---------------------------------------------------------------------------------------------------
// Resets

void TProfileActions::BtnRestorClick() {
    if (ShowDialog2(TranslateText(QStringLiteral("RESET THIS PROFILE")),
                    TranslateText(QStringLiteral("ARE YOU SURE YOU WANT TO RESET THIS PROFILE ?")),
                    TranslateText(QStringLiteral("RESET THE CURRENT PROFILE BACK TO FACTORY SETTING."))) !=
        mrOk)
        return;
    try {
        DM->RestoreCurrentProfileInfoToDefault();
    } catch (const EInOutError& e) {
        reportFailure(e);
        return;
    }
    F.RefreshMacroMenu();
    // The mouse gets the factory DPI table now; the profile stays marked until an upload sends the
    // stores, which a close without saving leaves as they were.
    F.MouseLink().WriteCPITableOfProfile(DM->FCurrentProfileInfo, DM->currentIndex());
    F.dnCommandSetting1.SetData(DM->FAllProfileSettingInfo);
    SettingsChanged = true;
}

void TProfileActions::BtnRestoreallClick() {
    if (ShowDialog2(TranslateText(QStringLiteral("RESET ALL PROFILES")),
                    TranslateText(QStringLiteral(
                        "ARE YOU SURE YOU WANT TO RESET ALL PROFILES BACK TO FACTORY SETTINGS  ?")),
                    TranslateText(QStringLiteral("RESET THE CURRENT PROFILE BACK TO FACTORY SETTING."))) !=
        mrOk)
        return;
    try {
        DM->RestoreAllProfileInfoToDefault();
    } catch (const EInOutError& e) {
        reportFailure(e);
        return;
    }
    BtnProfile1Click(F.ProfileButtons[kResetAllProfile]);
    // The third profile's factory table, also when the mouse refused the switch and the window stayed
    // on the mouse's profile.
    if (DM->currentIndex() == kResetAllProfile) {
        F.MouseLink().WriteCPITableOfProfile(DM->FCurrentProfileInfo, kResetAllProfile);
    } else {
        auto third = std::make_unique<TMouseProfileInfo>();
        DM->ReadProfileInfo(*third, kResetAllProfile);
        F.MouseLink().WriteCPITableOfProfile(*third, kResetAllProfile);
    }
    // The switch's refresh edits nothing: the reset itself is what the close question asks about.
    SettingsChanged = true;
}

// ---------------------------------------------------------------------------------------------------
// Import and export

void TProfileActions::ShowImportedProfile() {
    // The file's macro buttons name macros of the database as it was when the file was saved: they
    // follow it as it is now, in memory and in the stored copies.
    F.ButtonAssign().RelinkEveryProfileAndStoredCopies();
    F.dnCommandSetting1.SetData(DM->FProfileSettingGroup);
}

void TProfileActions::BtnLoadMouseUp() {
    int result = kProfileImportCancelled;
    try {
        result =
            LoadProfileFromFile(*DM, F.FProfilePath, [this](const QString& folder, const QString& filter) {
                return OpenProfileFile(folder, filter);
            });
    } catch (const EInOutError& e) {
        // The profile was taken over but could not be saved: it is shown, and the next apply saves it.
        reportFailure(e);
        ShowImportedProfile();
        return;
    }
    if (result == kProfileImported) {
        ShowImportedProfile();
        SettingsChanged = true;
    } else if (result == kProfileImportRefused)
        ShowDialog(TranslateText(QStringLiteral("WARNING")),
                   TranslateText(QStringLiteral("GAMING MOUSE PROFILE VERSION INCORRECT!")));
}

void TProfileActions::BtnSaveMouseUp() {
    QString message;
    QString detail;
    const bool written = SaveProfileToFile(
        *DM, F.FProfilePath,
        [this](const QString& folder, const QString& filter, const QString& suffix) {
            return SaveProfileFile(folder, filter, suffix);
        },
        &message, &detail);
    if (!written && !message.isEmpty())
        ShowPlainMessage(message, detail);
}

QString TProfileActions::OpenProfileFile(const QString& initialFolder, const QString& filter) {
    if (FOpenDialog)
        return FOpenDialog(initialFolder, filter);
    QFileDialog dialog(nullptr, QString(), initialFolder, filter);
    PrepareDesktopDialog(dialog, &F);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

QString TProfileActions::SaveProfileFile(const QString& initialFolder, const QString& filter,
                                         const QString& suffix) {
    if (FSaveDialog)
        return FSaveDialog(initialFolder, filter, suffix);
    QFileDialog dialog(nullptr, QString(), initialFolder, filter);
    PrepareDesktopDialog(dialog, &F);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

void TProfileActions::ShowPlainMessage(const QString& text, const QString& detail) {
    if (FPlainMessage) {
        FPlainMessage(text, detail);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
    PrepareDesktopDialog(box, &F);
    box.setInformativeText(detail);
    box.exec();
}

// ---------------------------------------------------------------------------------------------------
// Closing

bool TProfileActions::AskSaveChangedSettings() {
    if (!SettingsChanged && !DM->Backlog().NamesAnything())
        return false;
    if (ShowDialog(TranslateText(QStringLiteral("WARNING")),
                   TranslateText(
                       QStringLiteral("THE SETTINGS WAS CHANGED, SAVE THE CURRENT SETTING ANYWAY?"))) != mrOk)
        return false;
    DM->SaveBackAllProfileSettingInfo();
    DM->SaveCurrentProfileInfoToRegistry();
    DM->SaveBackAllProfileInfo();
    DM->SaveBackAllProfileInfoToFile();
    return true;
}

void TProfileActions::CloseAfterQuestion() {
    if (F.ApplyUpload().Uploading()) {
        // The upload's outcome comes first (a failure is shown), then the question.
        if (!FCloseWaiting) {
            FCloseWaiting = true;
            F.ApplyUpload().AfterUpload([this] {
                FCloseWaiting = false;
                CloseAfterQuestion();
            });
        }
        return;
    }
    try {
        AskSaveChangedSettings();
    } catch (const EInOutError& e) {
        reportFailure(e);
        return;
    }
    // What was found damaged meanwhile (a copy the saves above wrote over, say) is told before the
    // window goes.
    ReportDamagedImages(DM->Registry());
    F.close();
}

void TProfileActions::BtnCancelClick() {
    CloseAfterQuestion();
}

void TProfileActions::BtnCloseClick() {
    CloseAfterQuestion();
}

void TProfileActions::dnHIDEvent1DeviceArrival() {
    if (!F.ApplyUpload().Uploading())
        F.BtnApply->setEnabled(true);
    F.MouseLink().DeviceArrived();
}

} // namespace kv
