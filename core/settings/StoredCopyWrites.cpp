// The writes over the stored copies of the stores (registry values, profile files), and the copies
// kept of damaged images beside them: found at start, or found by a save about to write over them.
#include "core/settings/DataModule.h"

#include "core/settings/DamagedImages.h"
#include "platform/AtomicFile.h"
#include "platform/FolderLock.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace kv {

// ---------------------------------------------------------------------------------------------------
// What lies in a stored copy

int TDM::recordSizeOf(const TdnProfile& store) const {
    // Stores are told apart by identity, not by content. Only the three named members get their
    // own record size; every other store, each game profile store included, is measured against
    // kProfileSize.
    if (&store == &dnProfileSettingGroup)
        return kSettingGroupSize;
    if (&store == &dnProfileAllSettingInfo)
        return kAllSettingsSize;
    if (&store == &dnProfileRecordMacroInfo)
        return kMacroInfoSize;
    return kProfileSize;
}

// Classifies one stored copy without changing it. When nothing of that name is there (no value, or
// no regular file), found is returned as constructed.
TDM::TFoundCopy TDM::lookAtCopy(const TdnProfile& store, TStoredCopy copy) const {
    using TState = TFoundCopy::TState;
    TFoundCopy found;
    if (copy == TStoredCopy::RegistryValue) {
        // An Integer value under the store's name cannot hold a record image, so it counts as
        // Unreadable without being read; only a Binary value goes on to readBinary.
        switch (FRegistry.valueType(store.RootKey(), store.KeyPath(), store.FileName())) {
        case registry::ValueType::None:
            return found;
        case registry::ValueType::Integer:
            found.State = TState::Unreadable;
            return found;
        case registry::ValueType::Binary:
            break;
        }
        std::optional<QByteArray> image =
            FRegistry.readBinary(store.RootKey(), store.KeyPath(), store.FileName());
        if (!image) {
            // Gone since it was seen is no damage.
            found.State = FRegistry.valueExists(store.RootKey(), store.KeyPath(), store.FileName())
                              ? TState::Unreadable
                              : TState::Missing;
            return found;
        }
        found.Image = std::move(*image);
    } else {
        const QString path = store.FilePath() + store.FileName();
        // A folder or a pipe of that name is no image the module wrote.
        if (store.FilePath().isEmpty() || store.FileName().isEmpty() || !QFileInfo(path).isFile())
            return found;
        // The read is bounded by registry::MaxValueSize, the same bound a value has. A file the
        // reader refuses counts as Unreadable. Missing here means it vanished between the isFile
        // check and the read, and is treated like no file.
        switch (readRegularFile(path, registry::MaxValueSize, &found.Image, nullptr)) {
        case RegularFileStatus::Read:
            break;
        case RegularFileStatus::Missing:
            return found;
        case RegularFileStatus::Refused:
            found.State = TState::Unreadable;
            return found;
        }
    }
    // For example, a profile store given a 10-byte image is Short whenever kProfileSize is larger.
    // An image at least the record size, even a longer one, is Whole.
    found.State = found.Image.size() < recordSizeOf(store) ? TState::Short : TState::Whole;
    return found;
}

// ---------------------------------------------------------------------------------------------------
// Damaged images kept beside them

void TDM::keepDamagedCopy(const TdnProfile& store, TStoredCopy copy, const TFoundCopy& found,
                          bool writtenOver) {
    using TState = TFoundCopy::TState;
    // Only damaged copies are kept; copies found Missing or Whole return here with nothing
    // written.
    if (found.State != TState::Short && found.State != TState::Unreadable)
        return;
    const bool isShort = found.State == TState::Short;
    // A short image still has bytes, so they are copied out and the original is left for the save
    // to overwrite. An unreadable one has none, so the original itself is moved aside: a file by
    // keepDamagedFile with a null image, a registry value by renaming its backing files.
    if (copy == TStoredCopy::OwnFile)
        keepDamagedFile(store.FilePath() + store.FileName(), isShort ? &found.Image : nullptr, writtenOver);
    else if (isShort)
        keepDamagedRegistryValue(store, found.Image, writtenOver);
    else
        setAsideRegistryValue(store, writtenOver);
}

// The copy goes to a value named FileName plus kDamagedSuffix under the same key. It is recorded
// with TDamagedImages, together with both values' backing file paths and the image, only when
// writeBinary succeeded.
void TDM::keepDamagedRegistryValue(const TdnProfile& store, const QByteArray& image, bool writtenOver) {
    // Best effort: a registry that cannot take the copy cannot take the later save either.
    const QString copyName = store.FileName() + kDamagedSuffix;
    if (FRegistry.writeBinary(store.RootKey(), store.KeyPath(), copyName, image))
        TDamagedImages(FRegistry).Record(
            {FRegistry.valueFile(store.RootKey(), store.KeyPath(), store.FileName(),
                                 registry::ValueType::Binary),
             FRegistry.valueFile(store.RootKey(), store.KeyPath(), copyName, registry::ValueType::Binary),
             writtenOver},
            &image);
}

void TDM::setAsideRegistryValue(const TdnProfile& store, bool writtenOver) {
    // Both backing file types are tried because an unreadable value may be either (lookAtCopy
    // marks an Integer value Unreadable). Each one present is renamed to the suffixed name and
    // recorded without an image.
    for (const auto type : {registry::ValueType::Binary, registry::ValueType::Integer}) {
        const QString from = FRegistry.valueFile(store.RootKey(), store.KeyPath(), store.FileName(), type);
        const QString to =
            FRegistry.valueFile(store.RootKey(), store.KeyPath(), store.FileName() + kDamagedSuffix, type);
        if (!from.isEmpty() && QFileInfo(from).isFile()) {
            // QFile::rename fails when the target exists, so an older damaged copy is removed
            // first and the newest one replaces it.
            QFile::remove(to);
            if (QFile::rename(from, to))
                TDamagedImages(FRegistry).Record({from, to, writtenOver}, nullptr);
        }
    }
}

// When an image is given, the copy is written atomically beside the file and the original stays
// where it is. Without an image, the original is renamed away. Nothing is recorded when either
// step fails.
void TDM::keepDamagedFile(const QString& path, const QByteArray* image, bool writtenOver) {
    const QString copy = path + kDamagedSuffix;
    bool kept = false;
    if (image) {
        kept = writeFileAtomically(copy, *image);
    } else {
        QFile::remove(copy);
        kept = QFile::rename(path, copy);
    }
    if (kept)
        TDamagedImages(FRegistry).Record({path, copy, writtenOver}, image);
}

// ---------------------------------------------------------------------------------------------------
// Writing (every failure raised)

void TDM::WriteStoredCopy(const TdnProfile& AStore, TStoredCopy ACopy, const QByteArray& AImage) {
    using TState = TFoundCopy::TState;
    // A damaged copy is looked at again holding the lock of its folder: the other program may be
    // writing over it at this moment, and only the first keeps it (the other finds the whole record the
    // first wrote, and never moves that into the copy).
    std::optional<FolderLock> lock;
    // This first look takes no lock, so whole and missing copies never pay for one.
    // keepDamagedCopy acts on the second look, made under the lock, not on this result.
    if (const TState state = lookAtCopy(AStore, ACopy).State;
        state == TState::Short || state == TState::Unreadable) {
        // The lock is on the folder that holds the copy: the key's folder for a registry value,
        // else the profile's file folder. It stays held until the function returns, across the
        // write below.
        lock.emplace(ACopy == TStoredCopy::RegistryValue
                         ? FRegistry.keyFolder(AStore.RootKey(), AStore.KeyPath())
                         : AStore.FilePath());
        keepDamagedCopy(AStore, ACopy, lookAtCopy(AStore, ACopy), true);
    }
    // The write goes through a fresh TdnProfile given AStore's name, its place (setPlaceOf) and
    // AImage, so AStore itself is only read.
    TdnProfile target(AStore.Name());
    target.setPlaceOf(AStore);
    target.Assign(AImage);
    if (ACopy == TStoredCopy::OwnFile) {
        // Any false from SaveStreamToFile is raised with the message that the profile file has no
        // folder.
        if (!target.SaveStreamToFile())
            throw EInOutError(QStringLiteral("%1: the profile file has no folder").arg(AStore.FileName()));
        return;
    }
    if (target.SaveStreamToRegistry())
        return;
    // If the key opens, the error becomes a message naming the value and the key. If it does not,
    // whatever text openKey left in error is raised.
    QString error;
    if (FRegistry.openKey(AStore.RootKey(), AStore.KeyPath(), true, &error))
        error = QStringLiteral("registry value \"%1\" of key \"%2\" cannot be written")
                    .arg(AStore.FileName(), AStore.KeyPath());
    throw EInOutError(error);
}

void TDM::saveStoreToRegistry(TdnProfile& store) {
    // The replaced image is read only for game profile stores, and before the write, so
    // MarkMacroAreaBeforeSave sees what is about to be overwritten; other stores pass nullopt.
    MarkMacroAreaBeforeSave(gameIndexOf(store), store.Stream(), [&]() -> std::optional<QByteArray> {
        if (gameIndexOf(store) < 0)
            return std::nullopt;
        return FRegistry.readBinary(store.RootKey(), store.KeyPath(), store.FileName());
    }());
    WriteStoredCopy(store, TStoredCopy::RegistryValue, store.Stream());
    // The backlog is told of the save only after WriteStoredCopy returns; a raised error skips it.
    FBacklog.Saved(gameIndexOf(store));
}

void TDM::saveStoreToOwnFile(TdnProfile& store) {
    markMacroAreaBeforeFileSave(store);
    WriteStoredCopy(store, TStoredCopy::OwnFile, store.Stream());
    FBacklog.Saved(gameIndexOf(store));
}

void TDM::markMacroAreaBeforeFileSave(const TdnProfile& store) {
    const int p = gameIndexOf(store);
    // Stores that are not game profiles are skipped, and so is the file read when the backlog
    // already has the macro area marked changed.
    if (p < 0 || FBacklog.IsMacroAreaChanged())
        return;
    QByteArray replaced;
    // A file that cannot be read counts as no replaced image (nullopt), not as an empty one.
    const bool read = readRegularFile(store.FilePath() + store.FileName(), registry::MaxValueSize, &replaced,
                                      nullptr) == RegularFileStatus::Read;
    MarkMacroAreaBeforeSave(p, store.Stream(), read ? std::optional<QByteArray>(replaced) : std::nullopt);
}

} // namespace kv
