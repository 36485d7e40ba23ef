#include "core/settings/MouseBacklog.h"

#include "core/settings/RecordStore.h"
#include "platform/Registry.h"

#include <QLoggingCategory>

namespace kv {

Q_LOGGING_CATEGORY(lcBacklog, "kv.settings.backlog", QtWarningMsg)

namespace {

bool isProfile(int p) {
    return p >= 0 && p < kProfileCount;
}

std::uint32_t bitOf(int p) {
    return 1U << p;
}

std::size_t at(int p) {
    return static_cast<std::size_t>(p);
}

} // namespace

void TMouseBacklog::Attach(const registry::Registry& registry, const QString& keyPath) {
    FRegistry = &registry;
    FKeyPath = keyPath;
}

void TMouseBacklog::Load() {
    FKept = 0;
    if (FRegistry != nullptr) {
        const std::optional<std::int32_t> stored =
            FRegistry->readInteger(registry::HKEY_CURRENT_USER, FKeyPath, kValueName);
        // Only the known bits mean anything; whatever else a damaged value holds is dropped.
        FKept = stored ? static_cast<std::uint32_t>(*stored) & kAllBits : 0;
    }
    // What the marks were kept for is not known after a start: only an upload clears them.
    for (int p = 0; p < kProfileCount; ++p)
        ForgetLiveWrites(p);
}

void TMouseBacklog::ForgetLiveWrites(int AProfileIndex) {
    FLiveOwed[at(AProfileIndex)] = 0;
}

void TMouseBacklog::MarkEdited(int AProfileIndex) {
    if (isProfile(AProfileIndex))
        FEdited[at(AProfileIndex)] = true;
}

void TMouseBacklog::MarkMacroButtonEdited(int AProfileIndex) {
    if (!isProfile(AProfileIndex))
        return;
    FEdited[at(AProfileIndex)] = true;
    FMacroButtonEdited[at(AProfileIndex)] = true;
}

void TMouseBacklog::Saved(int AProfileIndex) {
    if (!isProfile(AProfileIndex) || !FEdited[at(AProfileIndex)])
        return;
    // The stores now hold the edits: the mark is no longer one for live writes alone.
    ForgetLiveWrites(AProfileIndex);
    bool& macroArea = FMacroButtonEdited[at(AProfileIndex)];
    Keep(FKept | bitOf(AProfileIndex) | (macroArea ? kMacroAreaBit : 0U), true);
    macroArea = false;
}

void TMouseBacklog::SetProfileChanged(int AProfileIndex, bool AIsChanged) {
    if (!isProfile(AProfileIndex))
        return;
    ForgetLiveWrites(AProfileIndex);
    const std::uint32_t bit = bitOf(AProfileIndex);
    if (!AIsChanged) {
        FEdited[at(AProfileIndex)] = false;
        FMacroButtonEdited[at(AProfileIndex)] = false;
    }
    Keep(AIsChanged ? (FKept | bit) : (FKept & ~bit), false);
}

bool TMouseBacklog::IsProfileChanged(int AProfileIndex) const {
    return isProfile(AProfileIndex) && (FEdited[at(AProfileIndex)] || IsKept(AProfileIndex));
}

bool TMouseBacklog::IsKept(int AProfileIndex) const {
    return isProfile(AProfileIndex) && (FKept & bitOf(AProfileIndex)) != 0;
}

void TMouseBacklog::MarkBeforeLiveWrite(int AProfileIndex, TBlock ABlock,
                                        const std::function<bool()>& AStoresHoldIt) {
    if (!isProfile(AProfileIndex))
        return;
    const std::size_t p = at(AProfileIndex);
    const bool kept = IsKept(AProfileIndex);
    if (kept && FLiveOwed[p] == 0)
        return; // marked until an upload clears it, whatever this write gives
    const bool storesHoldIt = AStoresHoldIt && AStoresHoldIt();
    if (!kept) {
        Keep(FKept | bitOf(AProfileIndex), true);
        FLiveOwed[p] = storesHoldIt ? ABlock : 0;
    } else if (storesHoldIt) {
        FLiveOwed[p] |= ABlock;
    } else {
        ForgetLiveWrites(AProfileIndex);
    }
}

void TMouseBacklog::LiveWriteEnded(int AProfileIndex, TBlock ABlock, bool ATaken) {
    if (!isProfile(AProfileIndex) || !ATaken)
        return; // a block that did not reach the mouse stays owed
    const std::size_t p = at(AProfileIndex);
    if (FLiveOwed[p] == 0)
        return;
    FLiveOwed[p] = static_cast<std::uint8_t>(FLiveOwed[p] & ~ABlock);
    if (FLiveOwed[p] == 0)
        Keep(FKept & ~bitOf(AProfileIndex), false);
}

void TMouseBacklog::SetMacroAreaChanged(bool AIsChanged) {
    Keep(AIsChanged ? (FKept | kMacroAreaBit) : (FKept & ~kMacroAreaBit), false);
}

void TMouseBacklog::MarkMacroAreaBeforeWrite() {
    Keep(FKept | kMacroAreaBit, true);
}

void TMouseBacklog::Keep(std::uint32_t kept, bool raise) {
    if (kept == FKept)
        return;
    if (FRegistry != nullptr) {
        QString error;
        if (!FRegistry->writeInteger(registry::HKEY_CURRENT_USER, FKeyPath, kValueName,
                                     static_cast<std::int32_t>(kept), &error)) {
            if (raise)
                throw EInOutError(error);
            qCWarning(lcBacklog, "%s not written: %s", qPrintable(kValueName), qPrintable(error));
        }
    }
    FKept = kept;
}

} // namespace kv
