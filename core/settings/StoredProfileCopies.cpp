/*
 * Reads and writes one game profile's kept copies directly, bypassing the store in memory. The
 * read picks the own file or the registry value by the profile's storage mode, and gives nullopt
 * for an out-of-range index, a failed read or an image shorter than kProfileSize. The write marks
 * the backlog and the macro area, then writes the registry value and then the own file.
 */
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
    // Only kStorageFile selects the file; any other storage mode reads the registry value.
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
    // Marked before: the mouse lacks what is kept from now on.
    dm.Backlog().MarkBeforeWrite(AProfileIndex);
    // The kept image is read before either write, so MarkMacroAreaBeforeSave compares AImage with
    // what is about to be replaced, not with AImage itself.
    dm.MarkMacroAreaBeforeSave(AProfileIndex, AImage, ReadStoredProfileImage(dm, AProfileIndex));
    dm.WriteStoredCopy(store, TDM::TStoredCopy::RegistryValue, AImage);
    // The file is written second: if the registry write raises, the file keeps its old image.
    dm.WriteStoredCopy(store, TDM::TStoredCopy::OwnFile, AImage);
}

} // namespace kv
