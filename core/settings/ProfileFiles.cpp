/*
 * Lets the user pick a profile file through a dialog passed in, then imports it or exports to it.
 * ImportProfileFile checks the bytes it reads before the current profile and its stores take them.
 * ExportProfileFile completes the path and turns a failed save into a message and a reason.
 */
#include "core/settings/ProfileFiles.h"

#include "core/settings/DataModule.h"

#include <QFile>
#include <QFileInfo>

namespace kv {

// An empty folder gives "/"; "C:/pfd" gives "C:/pfd/".
QString DialogInitialFolder(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

int LoadProfileFromFile(TDM& dm, const QString& AFolder, const TProfileOpenDialog& dialog) {
    // Without a dialog the path stays empty, which counts as a cancel.
    const QString path = dialog ? dialog(DialogInitialFolder(AFolder), kProfileFileFilter) : QString();
    if (path.isEmpty())
        return kProfileImportCancelled;
    return ImportProfileFile(dm, path);
}

bool IsImportableProfileImage(QByteArrayView image) {
    return image.size() >= TDM::kProfileSize &&
           recordFromImage<TProfileHeader>(image).FFileVersion == kProfileFileVersion;
}

int ImportProfileFile(TDM& dm, const QString& path) {
    QByteArray image;
    {
        QFile file(path);
        // A folder or a missing path is refused before any open.
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            return kProfileImportRefused;
        // At most one profile's bytes are read. The file closes at the end of this block, before
        // any store is written.
        image = file.read(TDM::kProfileSize);
        if (file.error() != QFileDevice::NoError)
            return kProfileImportRefused;
    }
    if (!IsImportableProfileImage(image))
        return kProfileImportRefused;

    dm.LoadCurrentProfileInfoFromImage(image);
    // The file's level is the user's word, not the level the mouse kept.
    dm.Backlog().MarkLevelEdited(dm.currentIndex());
    // Both kept copies of the profile take it (its registry value and its own file).
    dm.SaveCurrentProfileInfoToRegistry();
    dm.SaveCurrentProfileInfoToFile();
    dm.SaveProfileGroupSettingInfoToRegistry(); // the setting group goes back to its store first
    return kProfileImported;
}

bool SaveProfileToFile(TDM& dm, const QString& AFolder, const TProfileSaveDialog& dialog, QString* message,
                       QString* detail) {
    // Only message is cleared here, so a cancel leaves detail as the caller had it.
    if (message)
        message->clear();
    const QString path =
        dialog ? dialog(DialogInitialFolder(AFolder), kProfileFileFilter, kProfileFileSuffix) : QString();
    if (path.isEmpty())
        return false;
    return ExportProfileFile(dm, path, message, detail);
}

bool ExportProfileFile(TDM& dm, const QString& path, QString* message, QString* detail) {
    QString target = path;
    // A path ending in "/" has no file name and is left as it is. "a/game" becomes "a/game.pfd",
    // and "a/game.v2" keeps its suffix.
    if (QFileInfo(target).suffix().isEmpty() && !QFileInfo(target).fileName().isEmpty())
        target += QLatin1Char('.') + kProfileFileSuffix;
    QString reason;
    bool written = false;
    try {
        written = dm.SaveCurrentProfileInfoToFile(target);
        if (!written)
            reason = QStringLiteral("%1: the folder cannot be created").arg(target);
    } catch (const EInOutError& e) {
        reason = e.message();
    }
    if (!written) {
        if (message)
            *message = kNoPermissionToSaveMessage;
        if (detail)
            *detail = reason;
    }
    return written;
}

} // namespace kv
