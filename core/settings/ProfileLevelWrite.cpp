// The one-field write of a profile's current DPI level: the store, the working copy and both stored
// copies take the level and nothing else.
#include "core/settings/DataModule.h"

#include "platform/FolderLock.h"

#include <cstddef>
#include <cstring>
#include <optional>

namespace kv {

void TDM::StoreProfileCPIIndex(int AProfileIndex, int ALevel) {
    if (!IsProfileIndexInRange(AProfileIndex) || ALevel < 0 || ALevel >= kCPILevelCount)
        return;
    constexpr std::size_t kOffset =
        offsetof(TMouseProfileInfo, ConfigInfo) + offsetof(TMOUSECONFIGINFO, CurrentCPIIndex);
    const std::int32_t level = ALevel;
    TdnProfile& store = *FProfileGroup[static_cast<std::size_t>(AProfileIndex)];
    const auto withLevel = [&](const QByteArray& image) {
        QByteArray patched = completedImage(store, image, kProfileSize);
        std::memcpy(patched.data() + kOffset, &level, sizeof level);
        return patched;
    };
    store.Assign(withLevel(store.Stream()));
    if (AProfileIndex == currentIndex())
        FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex = level;

    // The stored copies change in this one field: a scratch store reads each, and writes it back. A
    // copy that is not there (or cannot be read) is made from the other one, else from the store: the
    // two copies stay equal byte for byte. The other program may do the same at this moment (both
    // start on a new account): it waits for the lock and then finds the copies this one made.
    const FolderLock lock(FRegistry.keyFolder(store.RootKey(), store.KeyPath()));
    TdnProfile copy;
    copy.setRegistry(FRegistry);
    copy.setRootKey(store.RootKey());
    copy.setKeyPath(store.KeyPath());
    copy.setFileName(store.FileName());
    copy.setFilePath(store.FilePath());
    copy.OnRestoreToDefault = store.OnRestoreToDefault;
    const auto readCopy = [&](bool fromFile) -> std::optional<QByteArray> {
        try {
            if (fromFile ? copy.LoadStreamFromFile() : copy.LoadStreamFromRegistry())
                return copy.Stream();
        } catch (const EInOutError&) {
        }
        return std::nullopt;
    };
    const std::optional<QByteArray> inRegistry = readCopy(false);
    const std::optional<QByteArray> inFile = readCopy(true);
    const QByteArray& base = inRegistry ? *inRegistry : inFile ? *inFile : store.Stream();

    copy.Assign(withLevel(base));
    if (!copy.SaveStreamToRegistry())
        throw EInOutError(QStringLiteral("registry value \"%1\" of key \"%2\" cannot be written")
                              .arg(store.FileName(), store.KeyPath()));
    copy.Assign(withLevel(inFile ? *inFile : base));
    if (!copy.SaveStreamToFile())
        throw EInOutError(QStringLiteral("%1: the profile file has no folder").arg(store.FileName()));
}

} // namespace kv
