#pragma once
// Import of a profile file into the current profile and export of the current profile to a file. A
// .pfd file is the raw image of one TMouseProfileInfo. The file dialogs belong to the configuration
// window: it passes them in as functions, so these routines run without a screen.

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace kv {

class TDM;

// Results of LoadProfileFromFile.
inline constexpr int kProfileImported = 1;
inline constexpr int kProfileImportCancelled = 2;
inline constexpr int kProfileImportRefused = 3; // not a profile of this version (or too short)

// The filter of both dialogs (description "pfd", mask "*.pfd") and the save dialog's default suffix.
inline const QString kProfileFileFilter = QStringLiteral("pfd (*.pfd)");
inline const QString kProfileFileSuffix = QStringLiteral("pfd");

// Shown (untranslated, in a plain message box) when the export cannot write the chosen file.
inline const QString kNoPermissionToSaveMessage =
    QStringLiteral("No permission to save file!please change directory!");

// The open dialog: starts in `initialFolder` (it ends with "/"), returns the chosen file or an empty
// string when the user cancels.
using TProfileOpenDialog = std::function<QString(const QString& initialFolder, const QString& filter)>;
// The save dialog: the same, with the suffix to add to a name typed without one.
using TProfileSaveDialog =
    std::function<QString(const QString& initialFolder, const QString& filter, const QString& defaultSuffix)>;

// Asks for a file in AFolder and imports it: kProfileImported, kProfileImportCancelled or
// kProfileImportRefused. Saving the imported profile may raise EInOutError.
int LoadProfileFromFile(TDM& dm, const QString& AFolder, const TProfileOpenDialog& dialog);
// Imports `path` (read once): a file shorter than a profile, unreadable, or whose version is not 259
// is refused (nothing changes); a longer one gives its first 142,240 bytes. The current profile takes
// the image, it is saved to its registry value and its own file (and marked changed), and so is the
// setting group.
int ImportProfileFile(TDM& dm, const QString& path);

// What an import accepts: at least a profile's bytes (the first 142,240 are taken) of version 259.
bool IsImportableProfileImage(QByteArrayView image);

// Asks for a file name in AFolder and writes the current profile's store to it. False when the user
// cancels (message empty) or the file cannot be written (message: kNoPermissionToSaveMessage, detail:
// the reason).
bool SaveProfileToFile(TDM& dm, const QString& AFolder, const TProfileSaveDialog& dialog,
                       QString* message = nullptr, QString* detail = nullptr);
// Writes the current profile's store to `path` atomically (its folder created, one level), ".pfd"
// added to a name without a suffix. False with kNoPermissionToSaveMessage when it cannot.
bool ExportProfileFile(TDM& dm, const QString& path, QString* message = nullptr, QString* detail = nullptr);

// `folder` with a trailing "/" (the initial folder of both dialogs).
QString DialogInitialFolder(const QString& folder);

} // namespace kv
