/*
 * Tracks, as bits of one 32-bit word, which profiles, levels, the macro area and a preview differ
 * between the stores and the mouse. The word is held in FKept and, once Attach has run, mirrored
 * in a registry value that another program also changes. The per-profile flags FEdited,
 * FLevelEdited, FLevelWaits and FLiveOwed live in memory only and decide which bits a call sets.
 * Every change of the word goes through Keep, which merges only the bits it sets or clears into
 * the freshly read stored value under a folder lock. Keep also drops the level bits of any profile
 * whose own bit is clear.
 */
#include "core/settings/MouseBacklog.h"

#include "core/settings/RecordStore.h"
#include "platform/FolderLock.h"
#include "platform/Registry.h"

#include <QLoggingCategory>

namespace kv {

Q_LOGGING_CATEGORY(lcBacklog, "kv.settings.backlog", QtWarningMsg)

namespace {

// Every public method checks this before indexing the per-profile arrays.
bool isProfile(int p) {
    return p >= 0 && p < kProfileCount;
}

// Profile p owns bit p; profile 2 gives 4.
std::uint32_t bitOf(int p) {
    return 1U << p;
}

std::uint32_t levelUsersBit(int p) {
    return 1U << (TMouseBacklog::kLevelUsersShift + p);
}

std::uint32_t levelWaitingBit(int p) {
    return 1U << (TMouseBacklog::kLevelWaitingShift + p);
}

std::size_t at(int p) {
    return static_cast<std::size_t>(p);
}

// A level's word is kept only while its profile is marked: once the mouse holds what the stores hold
// of a profile, it holds its level too.
std::uint32_t withLevelsOfMarkedProfiles(std::uint32_t value) {
    // The profiles whose bit is clear; their two level bits are shifted into place and cleared
    // together.
    const std::uint32_t unmarked = ~value & TMouseBacklog::kProfileBits;
    return value & ~((unmarked << TMouseBacklog::kLevelUsersShift) | (unmarked << TMouseBacklog::kLevelWaitingShift));
}

} // namespace

void TMouseBacklog::Attach(const registry::Registry& registry, const QString& keyPath) {
    // Only the pointer is kept, so the registry must outlive this object. Nothing is read here;
    // Load does that.
    FRegistry = &registry;
    FKeyPath = keyPath;
}

std::uint32_t TMouseBacklog::StoredValue() const {
    if (FRegistry == nullptr)
        return FKept;
    const std::optional<std::int32_t> stored =
        FRegistry->readInteger(registry::HKEY_CURRENT_USER, FKeyPath, kValueName);
    // A missing value reads as 0, and any bit outside kKnownBits is dropped.
    return stored ? static_cast<std::uint32_t>(*stored) & kKnownBits : 0;
}

void TMouseBacklog::Load() {
    FKept = FRegistry != nullptr ? StoredValue() : 0;
    // What the marks were kept for is not known after a start: only an upload clears them.
    for (int p = 0; p < kProfileCount; ++p) {
        ForgetLiveWrites(p);
        FLevelEdited[at(p)] = false;
        FLevelWaits[at(p)] = false;
    }
}

// With no owed blocks, a kept mark can no longer be cleared by live writes: MarkBeforeLiveWrite
// and LiveWriteEnded both leave it alone, and only SetProfileChanged or MouseHoldsStored clear it.
void TMouseBacklog::ForgetLiveWrites(int AProfileIndex) {
    FLiveOwed[at(AProfileIndex)] = 0;
}

void TMouseBacklog::MarkEdited(int AProfileIndex) {
    if (isProfile(AProfileIndex))
        FEdited[at(AProfileIndex)] = true;
}

void TMouseBacklog::Saved(int AProfileIndex) {
    // FEdited is not cleared here, so IsProfileChanged stays true until SetProfileChanged(p,
    // false).
    if (!isProfile(AProfileIndex) || !FEdited[at(AProfileIndex)])
        return;
    const std::size_t p = at(AProfileIndex);
    // The stores now hold the edits: the mark is no longer one for live writes alone, and a level the
    // user set is the stored one.
    ForgetLiveWrites(AProfileIndex);
    std::uint32_t bits = bitOf(AProfileIndex);
    // A level the user edited, or one still waiting, sets the users bit; waiting also sets the
    // waiting bit. With FLevelWaits set, the bits are profile | users | waiting.
    if (FLevelEdited[p] || FLevelWaits[p])
        bits |= levelUsersBit(AProfileIndex);
    if (FLevelWaits[p])
        bits |= levelWaitingBit(AProfileIndex);
    // This runs before the flags are cleared: when the write throws, the flags stay, and a
    // repeated Saved carries them again.
    Keep(FKept | bits, true);
    FLevelEdited[p] = false;
    FLevelWaits[p] = false;
}

void TMouseBacklog::SetProfileChanged(int AProfileIndex, bool AIsChanged) {
    if (!isProfile(AProfileIndex))
        return;
    ForgetLiveWrites(AProfileIndex);
    const std::uint32_t bit = bitOf(AProfileIndex);
    if (AIsChanged) {
        // Marking leaves the edit and level flags as they are; a failed write is only logged.
        Keep(FKept | bit, false);
        return;
    }
    // The mouse holds the profile as stored, its level included.
    FEdited[at(AProfileIndex)] = false;
    FLevelEdited[at(AProfileIndex)] = false;
    FLevelWaits[at(AProfileIndex)] = false;
    Keep(FKept & ~(bit | levelUsersBit(AProfileIndex) | levelWaitingBit(AProfileIndex)), false);
}

void TMouseBacklog::MouseHoldsStored(int AProfileIndex) {
    // While the preview bit is set the profile stays marked, because the mouse does not hold the
    // stored profile then.
    if (!isProfile(AProfileIndex) || (FKept & kPreviewBit) != 0)
        return;
    ForgetLiveWrites(AProfileIndex);
    Keep(FKept & ~bitOf(AProfileIndex), false);
}

void TMouseBacklog::MarkPreviewBeforeSend() {
    // raise is true, so a value that cannot be recorded throws before the preview is sent.
    Keep(FKept | kPreviewBit, true);
}

void TMouseBacklog::PreviewEnded() {
    if ((FKept & kPreviewBit) != 0)
        Keep(FKept & ~kPreviewBit, false);
}

void TMouseBacklog::MarkBeforeWrite(int AProfileIndex) {
    if (!isProfile(AProfileIndex))
        return;
    // Forgetting owed blocks first keeps this mark until an upload clears it.
    ForgetLiveWrites(AProfileIndex);
    Keep(FKept | bitOf(AProfileIndex), true);
}

bool TMouseBacklog::IsProfileChanged(int AProfileIndex) const {
    return isProfile(AProfileIndex) && (FEdited[at(AProfileIndex)] || IsKept(AProfileIndex));
}

bool TMouseBacklog::IsKept(int AProfileIndex) const {
    return isProfile(AProfileIndex) && (FKept & bitOf(AProfileIndex)) != 0;
}

void TMouseBacklog::MarkLevelEdited(int AProfileIndex) {
    if (isProfile(AProfileIndex))
        FLevelEdited[at(AProfileIndex)] = true;
}

void TMouseBacklog::LevelWaits(int AProfileIndex, bool AStoresHoldIt) {
    if (!isProfile(AProfileIndex))
        return;
    // When the stores do not yet hold the level, only the memory flag is set, and Saved later
    // turns it into bits. Otherwise the profile, users and waiting bits are set together.
    if (!AStoresHoldIt) {
        FLevelWaits[at(AProfileIndex)] = true;
        return;
    }
    Keep(FKept | bitOf(AProfileIndex) | levelUsersBit(AProfileIndex) | levelWaitingBit(AProfileIndex), false);
}

bool TMouseBacklog::IsLevelUsers(int AProfileIndex) const {
    return isProfile(AProfileIndex) &&
           (FLevelEdited[at(AProfileIndex)] || FLevelWaits[at(AProfileIndex)] ||
            (FKept & (levelUsersBit(AProfileIndex) | levelWaitingBit(AProfileIndex))) != 0);
}

bool TMouseBacklog::IsLevelWaiting(int AProfileIndex) const {
    return isProfile(AProfileIndex) &&
           (FLevelWaits[at(AProfileIndex)] || (FKept & levelWaitingBit(AProfileIndex)) != 0);
}

void TMouseBacklog::LevelReachedMouse(int AProfileIndex) {
    if (!isProfile(AProfileIndex))
        return;
    FLevelEdited[at(AProfileIndex)] = false;
    FLevelWaits[at(AProfileIndex)] = false;
    Keep(FKept & ~(levelUsersBit(AProfileIndex) | levelWaitingBit(AProfileIndex)), false);
}

void TMouseBacklog::LevelWaitReachedAMouse(int AProfileIndex) {
    // Waiting turns into user-set: a waiting memory flag becomes an edited one, and a kept waiting
    // bit is swapped for the users bit, leaving the profile bit as it was.
    if (!IsLevelWaiting(AProfileIndex))
        return;
    const std::size_t p = at(AProfileIndex);
    if (FLevelWaits[p]) {
        FLevelWaits[p] = false;
        FLevelEdited[p] = true;
    }
    if ((FKept & levelWaitingBit(AProfileIndex)) != 0)
        Keep((FKept & ~levelWaitingBit(AProfileIndex)) | levelUsersBit(AProfileIndex), false);
}

void TMouseBacklog::MarkBeforeLiveWrite(int AProfileIndex, TBlock ABlock,
                                        const std::function<bool()>& AStoresHoldIt) {
    if (!isProfile(AProfileIndex))
        return;
    const std::size_t p = at(AProfileIndex);
    const bool kept = IsKept(AProfileIndex);
    // Blocks are owed only while the stores hold everything written live. For example, blocks A
    // and then B, both held, owe A|B; LiveWriteEnded(A) leaves B, and LiveWriteEnded(B) clears the
    // profile bit.
    if (kept && FLiveOwed[p] == 0)
        return; // marked until an upload clears it, whatever this write gives
    // The callback is called only when it decides something; an empty function counts as false.
    const bool storesHoldIt = AStoresHoldIt && AStoresHoldIt();
    if (!kept) {
        Keep(FKept | bitOf(AProfileIndex), true);
        // A first write the stores do not hold owes nothing, so the mark lasts until an upload.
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
    // The result is narrowed back to the 8-bit mask of owed blocks.
    FLiveOwed[p] = static_cast<std::uint8_t>(FLiveOwed[p] & ~ABlock);
    if (FLiveOwed[p] == 0)
        Keep(FKept & ~bitOf(AProfileIndex), false);
}

void TMouseBacklog::SetMacroAreaChanged(bool AIsChanged) {
    // raise is false here, so a failed write is only logged.
    Keep(AIsChanged ? (FKept | kMacroAreaBit) : (FKept & ~kMacroAreaBit), false);
}

void TMouseBacklog::MarkMacroAreaBeforeWrite() {
    Keep(FKept | kMacroAreaBit, true);
}

void TMouseBacklog::Keep(std::uint32_t kept, bool raise) {
    if (FRegistry == nullptr) {
        FKept = withLevelsOfMarkedProfiles(kept);
        return;
    }
    // The difference between the current and the wanted word. For example, if FKept holds bits A
    // and B, kept holds A and C, and the stored value has A, B and D, then added is C, removed is
    // B, and the result is A, C and D.
    const std::uint32_t added = kept & ~FKept;
    const std::uint32_t removed = FKept & ~kept;
    // The other program may have changed the value since this one last looked: only what this change
    // sets or clears goes into it.
    const FolderLock lock(FRegistry->keyFolder(registry::HKEY_CURRENT_USER, FKeyPath));
    const std::uint32_t now = StoredValue();
    const std::uint32_t value = withLevelsOfMarkedProfiles((now | added) & ~removed);
    // Nothing is written when the merge changes nothing, but FKept still takes the stored value,
    // bits the other program set included.
    if (value != now) {
        QString error;
        if (!FRegistry->writeInteger(registry::HKEY_CURRENT_USER, FKeyPath, kValueName,
                                     static_cast<std::int32_t>(value), &error)) {
            // Throwing leaves FKept unchanged, and the lock is released as it goes out of scope.
            if (raise)
                throw EInOutError(error);
            qCWarning(lcBacklog, "%s not written: %s", qPrintable(kValueName), qPrintable(error));
            // The change is applied to the in-memory word alone, so later reads while attached
            // still see the stored value.
            FKept = withLevelsOfMarkedProfiles((FKept | added) & ~removed);
            return;
        }
    }
    FKept = value;
}

} // namespace kv
