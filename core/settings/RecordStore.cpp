/*
 * Holds one byte image of a record and moves it unchanged between memory and either a binary
 * registry value or a file. Write and Read copy bytes at the start of the image. Each load or save
 * first raises a before-event that may cancel it, then does the I/O, and raises the after-event
 * only on success. Registry access needs a permitted root, a key path and a value name; file
 * failures become EInOutError through loadFile and writeFile. setPlaceOf and PreSaveStreamToFile
 * choose where later loads and saves go.
 */
#include "core/settings/RecordStore.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <utility>

namespace kv {

using registry::HKEY_CURRENT_USER;
using registry::HKEY_LOCAL_MACHINE;

EInOutError EInOutError::onPath(const QString& path, const QString& failure, const QString& reason) {
    // Example: path "/a/b" with reason "/a/b: denied" gives "failure (/a/b: denied)"; with reason
    // "denied" it gives "/a/b: failure (denied)".
    const bool named = !path.isEmpty() && (reason.contains(path) || reason.contains(QDir::cleanPath(path)));
    QString message = named ? failure : QStringLiteral("%1: %2").arg(path, failure);
    if (!reason.isEmpty())
        message += QStringLiteral(" (%1)").arg(reason);
    return EInOutError(message);
}

TdnProfile::TdnProfile(QString name) : FName(std::move(name)) {}

void TdnProfile::setFilePath(const QString& value) {
    if (value == FFilePath || value.isEmpty() || !QFileInfo(value).isDir())
        return;
    // The trailing slash lets the load and save methods build the file path as FFilePath +
    // FFileName.
    FFilePath = value.endsWith(QLatin1Char('/')) ? value : value + QLatin1Char('/');
}

void TdnProfile::setPlaceOf(const TdnProfile& AStore) {
    FRegistry = AStore.FRegistry;
    FRootKey = AStore.FRootKey;
    FKeyPath = AStore.FKeyPath;
    FFileName = AStore.FFileName;
    FFilePath = AStore.FFilePath;
}

void TdnProfile::setSize(qint64 value) {
    if (value == FSize || value < 0 || value > registry::MaxValueSize)
        return;
    FSize = value;
    // Growing pads the image with zero bytes and shrinking truncates it; a negative value or one
    // above MaxValueSize changes nothing.
    FMemoryStream.resize(static_cast<qsizetype>(value), '\0');
}

int TdnProfile::Write(const void* Buffer, int Count) {
    if (Count <= 0 || Buffer == nullptr)
        return 0;
    // Example: on a 10-byte image, writing 4 bytes replaces bytes 0–3 and Size stays 10, while
    // writing 12 bytes grows the image to 12.
    if (FMemoryStream.size() < Count)
        FMemoryStream.resize(Count, '\0');
    std::memcpy(FMemoryStream.data(), Buffer, static_cast<size_t>(Count));
    FSize = FMemoryStream.size();
    return Count;
}

int TdnProfile::Read(void* Buffer, int Count) const {
    if (Count <= 0 || Buffer == nullptr)
        return 0;
    // Count is capped by the image size: Count 8 on a 5-byte image copies 5 and returns 5.
    const int n = static_cast<int>(std::min<qsizetype>(Count, FMemoryStream.size()));
    if (n > 0)
        std::memcpy(Buffer, FMemoryStream.constData(), static_cast<size_t>(n));
    return n;
}

bool TdnProfile::raiseBefore(const TdnProfileEvent& event) {
    if (!event)
        return true;
    bool bContinue = true;
    // The handler gets the image by reference, so it can change it before a save writes it.
    event(FMemoryStream, bContinue);
    return bContinue;
}

void TdnProfile::raiseAfter(const TdnProfileEvent2& event) const {
    if (event)
        event(FMemoryStream);
}

bool TdnProfile::openRegistryKey() {
    // Only the current-user and local-machine hives are accepted.
    if ((FRootKey != HKEY_CURRENT_USER && FRootKey != HKEY_LOCAL_MACHINE) || FKeyPath.isEmpty() ||
        FFileName.isEmpty())
        return false;
    return FRegistry.openKey(FRootKey, FKeyPath, true);
}

bool TdnProfile::LoadStreamFromRegistry() {
    if (!raiseBefore(OnBeforeLoadFromRegistry))
        return false;
    if (!openRegistryKey())
        return false;
    // The type is checked before reading, so an integer value raises instead of being read as
    // bytes.
    switch (FRegistry.valueType(FRootKey, FKeyPath, FFileName)) {
    case registry::ValueType::None:
        return false;
    case registry::ValueType::Integer:
        throw EInOutError(QStringLiteral("registry value \"%1\" of key \"%2\" is not binary data")
                              .arg(FFileName, FKeyPath));
    case registry::ValueType::Binary:
        break;
    }
    QString error;
    std::optional<QByteArray> bytes = FRegistry.readBinary(FRootKey, FKeyPath, FFileName, &error);
    if (!bytes)
        throw EInOutError(error);
    // The image is replaced only after a successful read, so a failed read leaves the previous
    // image.
    FMemoryStream = std::move(*bytes);
    raiseAfter(OnAfterLoadFromRegistry);
    return true;
}

bool TdnProfile::SaveStreamToRegistry() {
    if (!raiseBefore(OnBeforeSaveToRegistry))
        return false;
    if (!openRegistryKey())
        return false;
    QString error;
    if (!FRegistry.writeBinary(FRootKey, FKeyPath, FFileName, FMemoryStream, &error))
        throw EInOutError(error);
    raiseAfter(OnAfterSaveToRegistry);
    return true;
}

void TdnProfile::loadFile(const QString& path) {
    QByteArray bytes;
    QString error;
    // The registry value limit also caps the file size. Missing covers a file that disappeared
    // after the caller's isFile check.
    switch (readRegularFile(path, registry::MaxValueSize, &bytes, &error)) {
    case RegularFileStatus::Read:
        FMemoryStream = std::move(bytes);
        return;
    case RegularFileStatus::Missing:
        throw EInOutError(QStringLiteral("%1: the file is gone").arg(path));
    case RegularFileStatus::Refused:
        throw EInOutError(error);
    }
}

void TdnProfile::writeFile(const QString& path) {
    QString error;
    if (!writeFileAtomically(path, FMemoryStream, &error))
        throw EInOutError(error);
}

bool TdnProfile::ensureFolderOneLevel(const QString& folder) {
    return ensureFolder(folder, false);
}

bool TdnProfile::LoadStreamFromFile() {
    if (!raiseBefore(OnBeforeLoadFromFile))
        return false;
    if (FFilePath.isEmpty())
        return false;
    const QString path = FFilePath + FFileName;
    // A missing file or empty name returns false rather than raising.
    if (FFileName.isEmpty() || !QFileInfo(path).isFile())
        return false;
    loadFile(path);
    raiseAfter(OnAfterLoadFromFile);
    return true;
}

bool TdnProfile::LoadStreamFromFile(const QString& strFilewithpath) {
    // This check runs before the event, so no handler fires for a missing file. The check at 167
    // repeats it after the handler has run.
    if (strFilewithpath.isEmpty() || !QFileInfo(strFilewithpath).isFile())
        return false;
    if (!raiseBefore(OnBeforeLoadFromFile))
        return false;
    if (!QFileInfo(strFilewithpath).isFile())
        return false;
    loadFile(strFilewithpath);
    raiseAfter(OnAfterLoadFromFile);
    return true;
}

bool TdnProfile::SaveStreamToFile() {
    if (!raiseBefore(OnBeforeSaveToFile))
        return false;
    if (FFilePath.isEmpty())
        return false;
    // An empty name raises here, whereas the load returns false.
    if (FFileName.isEmpty())
        throw EInOutError(QStringLiteral("%1: no file name").arg(FFilePath));
    writeFile(FFilePath + FFileName);
    raiseAfter(OnAfterSaveToFile);
    return true;
}

bool TdnProfile::SaveStreamToFile(const QString& strFileWithPath) {
    if (strFileWithPath.isEmpty())
        return false;
    const QFileInfo info(strFileWithPath);
    // The folder is created before the event, so a cancelled save can still leave a new folder
    // behind.
    if (info.fileName().isEmpty() || !ensureFolderOneLevel(info.absolutePath()))
        return false;
    if (!raiseBefore(OnBeforeSaveToFile))
        return false;
    writeFile(info.absoluteFilePath());
    raiseAfter(OnAfterSaveToFile);
    return true;
}

bool TdnProfile::PreSaveStreamToFile(const QString& strFileWithPath) {
    if (strFileWithPath.isEmpty())
        return false;
    const QFileInfo info(strFileWithPath);
    if (info.fileName().isEmpty() || !ensureFolderOneLevel(info.absolutePath()))
        return false;
    // Later calls to the parameterless load and save use this absolute folder and name.
    FFilePath = info.absolutePath() + QLatin1Char('/');
    FFileName = info.fileName();
    return true;
}

void TdnProfile::RestoreToDefault() {
    // With no handler set, the image stays as it is.
    if (OnRestoreToDefault)
        OnRestoreToDefault(FMemoryStream);
}

} // namespace kv
