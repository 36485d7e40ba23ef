#include "core/settings/StoredProfileCopies.h"

#include "core/settings/DataModule.h"
#include "core/settings/RecordStore.h"
#include "platform/RegularFile.h"

namespace kv {

std::optional<QByteArray> ReadStoredProfileImage(const TDM& dm, int AProfileIndex) {
    if (!TDM::IsProfileIndexInRange(AProfileIndex))
        return std::nullopt;
    const TdnProfile& store = *dm.FProfileGroup[static_cast<std::size_t>(AProfileIndex)];
    std::optional<QByteArray> image;
    if (dm.FProfileSettingGroup.ProfileSettingList[AProfileIndex].storageMode() == kStorageFile) {
        QByteArray bytes;
        if (readRegularFile(store.FilePath() + store.FileName(), registry::MaxValueSize, &bytes, nullptr) ==
            RegularFileStatus::Read)
            image = std::move(bytes);
    } else {
        image = dm.Registry().readBinary(store.RootKey(), store.KeyPath(), store.FileName());
    }
    if (!image || image->size() < TDM::kProfileSize)
        return std::nullopt;
    return image;
}

void WriteStoredProfileImage(TDM& dm, int AProfileIndex, const QByteArray& AImage) {
    if (!TDM::IsProfileIndexInRange(AProfileIndex))
        return;
    const TdnProfile& store = *dm.FProfileGroup[static_cast<std::size_t>(AProfileIndex)];
    // A store of the same value and file that holds the image (the data module's own keeps its bytes).
    TdnProfile copies(store.Name());
    copies.setRegistry(dm.Registry());
    copies.setRootKey(store.RootKey());
    copies.setKeyPath(store.KeyPath());
    copies.setFileName(store.FileName());
    copies.setFilePath(store.FilePath());
    copies.Assign(AImage);
    // Marked before: the mouse lacks what is kept from now on.
    dm.Backlog().MarkBeforeWrite(AProfileIndex);
    dm.MarkMacroAreaBeforeSave(AProfileIndex, AImage, ReadStoredProfileImage(dm, AProfileIndex));
    if (!copies.SaveStreamToRegistry())
        throw EInOutError(QStringLiteral("registry value \"%1\" of key \"%2\" cannot be written")
                              .arg(store.FileName(), store.KeyPath()));
    if (!copies.SaveStreamToFile())
        throw EInOutError(QStringLiteral("%1: the profile file has no folder").arg(store.FileName()));
}

} // namespace kv
