#pragma once
// TdnProfile: a store of one raw record image (a profile, the setting group, the all-settings record or
// a macro). It knows nothing of the record's layout: callers copy the record in with Write and out with
// Read, and move the bytes unchanged between the store and one binary registry value or one file.
// Every write to the registry or a file replaces the old content atomically. EInOutError is the I/O
// error of the stores, the data module and the macro database.

#include "platform/Registry.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace kv {

// The I/O error of the stores and the data module: a value, file or folder that cannot be written,
// read or created. The previous content of the target is whole when it is raised.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }

    // The error of a step that failed on `path`, with the system's reason: "<path>: <failure>
    // (<reason>)". A reason that names the path already (those of the file layer start with it) is not
    // preceded by it again: "<failure> (<reason>)".
    static EInOutError onPath(const QString& path, const QString& failure, const QString& reason);
};

class TdnProfile {
public:
    // Fills the stream (the store's own image, by reference) with factory defaults, in place.
    using TdnProfileOnRestoreToDefault = std::function<void(QByteArray& AStream)>;
    // Raised before an operation with bContinue true; setting it false cancels the operation.
    using TdnProfileEvent = std::function<void(QByteArray& AStream, bool& bContinue)>;
    // Raised after a successful operation.
    using TdnProfileEvent2 = std::function<void(const QByteArray& AStream)>;

    explicit TdnProfile(QString name = QString());
    TdnProfile(const TdnProfile&) = delete;
    TdnProfile& operator=(const TdnProfile&) = delete;

    QString Name() const { return FName; }

    registry::HKEY RootKey() const { return FRootKey; }
    void setRootKey(registry::HKEY value) { FRootKey = value; }
    QString KeyPath() const { return FKeyPath; }
    void setKeyPath(const QString& value) { FKeyPath = value; }
    // Name of the file inside FilePath and of the registry value.
    QString FileName() const { return FFileName; }
    void setFileName(const QString& value) { FFileName = value; }
    // Folder of the file, always ending with "/" when set. A value naming no existing folder (the empty
    // string included) is ignored.
    QString FilePath() const { return FFilePath; }
    void setFilePath(const QString& value);
    // The stream size as last set by Write or setSize (loading does not change it).
    qint64 Size() const { return FSize; }
    void setSize(qint64 value);

    // The registry the store reads and writes (by default the user's).
    void setRegistry(const registry::Registry& reg) { FRegistry = reg; }
    // The registry, value and file of AStore become this store's (not its image, size or events).
    void setPlaceOf(const TdnProfile& AStore);

    TdnProfileOnRestoreToDefault OnRestoreToDefault;
    TdnProfileEvent OnBeforeSaveToRegistry;
    TdnProfileEvent OnBeforeSaveToFile;
    TdnProfileEvent OnBeforeLoadFromRegistry;
    TdnProfileEvent OnBeforeLoadFromFile;
    TdnProfileEvent2 OnAfterSaveToRegistry;
    TdnProfileEvent2 OnAfterSaveToFile;
    TdnProfileEvent2 OnAfterLoadFromRegistry;
    TdnProfileEvent2 OnAfterLoadFromFile;

    // The held image.
    const QByteArray& Stream() const { return FMemoryStream; }
    // Replaces the held image, as a load does (Size is not changed).
    void Assign(const QByteArray& bytes) { FMemoryStream = bytes; }

    // Copies Count bytes of Buffer over the start of the stream (extending it, never shortening it).
    int Write(const void* Buffer, int Count);
    // Copies up to Count bytes from the start of the stream; the rest of Buffer is left untouched.
    int Read(void* Buffer, int Count) const;

    // Registry value FileName under RootKey\KeyPath. Loading opens (and creates) the key; false when the
    // hive or a name is refused, the key cannot be opened or the value is missing. A value of another
    // type or one that cannot be read raises EInOutError. Saving: false when vetoed or the key cannot be
    // opened; a failed write raises EInOutError and leaves the old value whole.
    bool LoadStreamFromRegistry();
    bool SaveStreamToRegistry();

    // The file FilePath + FileName, or a named file. A load failure to read an existing file and any
    // failure to write raise EInOutError; the old file is then whole.
    bool LoadStreamFromFile();
    bool LoadStreamFromFile(const QString& strFilewithpath);
    bool SaveStreamToFile();
    // Creates the file's folder (one level) when missing; false when it cannot.
    bool SaveStreamToFile(const QString& strFileWithPath);
    bool PreSaveStreamToFile(const QString& strFileWithPath);

    // Raises OnRestoreToDefault with the stream; the store neither clears nor resizes it first.
    void RestoreToDefault();

private:
    bool raiseBefore(const TdnProfileEvent& event);
    void raiseAfter(const TdnProfileEvent2& event) const;
    // Whether the store names a registry value (root, key path and value name), and its key opens.
    bool openRegistryKey();
    void loadFile(const QString& path);
    void writeFile(const QString& path);
    static bool ensureFolderOneLevel(const QString& folder);

    QString FName;
    QByteArray FMemoryStream;
    registry::HKEY FRootKey = 0;
    QString FKeyPath;
    QString FFileName;
    QString FFilePath;
    qint64 FSize = 0;
    registry::Registry FRegistry;
};

} // namespace kv
