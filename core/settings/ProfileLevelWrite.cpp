// The one-field write of a profile's current DPI level: the store, the working copy and both stored
// copies take the level and nothing else.
#include "core/settings/DataModule.h"

#include "platform/FolderLock.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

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

    // The stored copies change in this one field: each is read, and written back. A copy that is not
    // there or is damaged (kept beside it by the write) is made from the other one, else from the
    // store: the two copies stay equal byte for byte. The other program may do the same at this moment
    // (both start on a new account): it waits for the lock and then finds the copies this one made.
    const FolderLock lock(FRegistry.keyFolder(store.RootKey(), store.KeyPath()));
    const auto wholeCopy = [&](TStoredCopy copy) -> std::optional<QByteArray> {
        TFoundCopy found = lookAtCopy(store, copy);
        if (found.State != TFoundCopy::TState::Whole)
            return std::nullopt;
        return std::move(found.Image);
    };
    const std::optional<QByteArray> inRegistry = wholeCopy(TStoredCopy::RegistryValue);
    const std::optional<QByteArray> inFile = wholeCopy(TStoredCopy::OwnFile);
    const QByteArray& base = inRegistry ? *inRegistry : inFile ? *inFile : store.Stream();
    WriteStoredCopy(store, TStoredCopy::RegistryValue, withLevel(base));
    WriteStoredCopy(store, TStoredCopy::OwnFile, withLevel(inFile ? *inFile : base));
}

} // namespace kv
