// The one-field write of a profile's current DPI level: the store, the working copy and both stored
// copies take the level and nothing else.
#include "core/settings/DataModule.h"

#include <cstddef>
#include <cstring>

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

    // The stored copies change in this one field: a scratch store reads each, and writes it back.
    TdnProfile copy;
    copy.setRegistry(FRegistry);
    copy.setRootKey(store.RootKey());
    copy.setKeyPath(store.KeyPath());
    copy.setFileName(store.FileName());
    copy.setFilePath(store.FilePath());
    copy.OnRestoreToDefault = store.OnRestoreToDefault;
    bool stored = false;
    try {
        stored = copy.LoadStreamFromRegistry();
    } catch (const EInOutError&) {
        stored = false; // unreadable: it gets the defaults, as a load would give
    }
    copy.Assign(withLevel(stored ? copy.Stream() : QByteArray()));
    if (!copy.SaveStreamToRegistry())
        throw EInOutError(QStringLiteral("registry value \"%1\" of key \"%2\" cannot be written")
                              .arg(store.FileName(), store.KeyPath()));
    stored = false;
    try {
        stored = copy.LoadStreamFromFile();
    } catch (const EInOutError&) {
        stored = false;
    }
    copy.Assign(withLevel(stored ? copy.Stream() : QByteArray()));
    if (!copy.SaveStreamToFile())
        throw EInOutError(QStringLiteral("%1: the profile file has no folder").arg(store.FileName()));
}

} // namespace kv
