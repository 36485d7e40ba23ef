#pragma once
// TMouseBacklog: what the mouse may lack of what is stored, the upload's to-do list. It has a mark for
// each game profile and one for the macro area, and is the only keeper of them.
//
// The rule it keeps: marked before, cleared after. Whatever may leave the mouse holding something
// else than the stored copies (an upload's blocks and slots, a live write of one block, a save of an
// edited profile, stores a start filled with defaults) marks first, in the integer value
// "PendingUpload" beside the stores (bit p for profile p, bit 5 for the macro area), so that a failed
// or interrupted write, or a kill, leaves the mark; only once the mouse holds what the stores hold is
// it cleared.
//
// - An edit of a store in memory marks its profile in memory only: an edit given up by closing without
//   saving leaves the mouse lacking nothing. Once an edited profile is saved (registry value or file),
//   the mark is kept.
// - A live write of one block (a DPI table, the LED block, a colour shown on the mouse) is marked
//   before it is written. When what it writes is what the stored copies encode, its mark goes again
//   once the whole step ended with the mouse holding that block (and no other such write is still owed
//   and nothing else marked the profile meanwhile); a write of anything else keeps the mark until an
//   upload clears it.
// - Only an upload that reached the mouse clears a mark for good, or a read of the mouse that found it
//   holding exactly what the stores encode (MouseHoldsStored: a start, an arrival), unless the mouse
//   may show a colour preview that no read tells (bit 6, until a command 1 reached the mouse).
//
// Beside the marks, the backlog keeps whose word a profile's current DPI level is. A level the user's
// own step set (chosen on the page, moved by switching levels on or off, RESET ALL, RESTORE, a profile
// file loaded) is "the user's" until the mouse is known to hold it: no switch takes the mouse's older
// level over it. A level chosen while every mouse was away also "waits": it is written to each mouse
// as it comes, also after a new start. Both are kept in "PendingUpload" too (bit 8 + p: the user's,
// bit 16 + p: waiting), once the stores hold the level; until then they live in memory like an edit.
// They are kept only while the profile itself is marked: once the mouse holds what the stores hold of
// a profile, it holds its level too.
//
// "PendingUpload" is shared with the other program: each change is merged into the value as it is
// stored now (the bits this program set or cleared), under the lock of the value's folder.
//
// Failures: a mark that has to be kept before something is written raises EInOutError when it cannot
// be (the write then must not happen); a mark set or cleared afterwards that cannot be kept is only
// logged (it costs one upload again, or one question at the next close).

#include "core/settings/ProfileRecords.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace kv {

namespace registry {
class Registry;
}

class TMouseBacklog {
public:
    // The integer value the marks are kept in.
    static inline const QString kValueName = QStringLiteral("PendingUpload");
    static constexpr std::uint32_t kMacroAreaBit = 1U << kProfileCount;
    // Every profile and the macro area.
    static constexpr std::uint32_t kAllBits = (1U << (kProfileCount + 1)) - 1;
    static constexpr int kLevelUsersShift = 8;
    static constexpr int kLevelWaitingShift = 16;
    static constexpr std::uint32_t kProfileBits = (1U << kProfileCount) - 1;
    // The mouse may show a colour preview (the LED command) that no read of its memory tells: until a
    // command 1 reached it (it shows its profile's colour again), no read clears a profile's mark.
    static constexpr std::uint32_t kPreviewBit = 1U << (kProfileCount + 1);
    // Every bit the value may hold; whatever else a damaged value holds is dropped.
    static constexpr std::uint32_t kKnownBits =
        kAllBits | kPreviewBit | (kProfileBits << kLevelUsersShift) | (kProfileBits << kLevelWaitingShift);

    // The parts of a profile in the mouse that a live write changes.
    enum TBlock : std::uint8_t {
        kCPITable = 1,   // the DPI table (the current level with it)
        kLEDBlock = 2,   // the LED block
        kLEDPreview = 4, // the colour the mouse shows (the LED command)
    };

    // `registry` must outlive the backlog; `keyPath` is the key of the stores (HKEY_CURRENT_USER).
    void Attach(const registry::Registry& registry, const QString& keyPath);
    // Takes the kept marks (a damaged value gives what its known bits say).
    void Load();

    // Profile marks; an index outside 0..4 is ignored / reads false.
    // Store p was edited in memory.
    void MarkEdited(int AProfileIndex);
    // Store p was saved: an edited profile is now lacking in the mouse for good (with its level's word).
    void Saved(int AProfileIndex);
    // Sets or clears the mark of profile p and keeps it at once (clearing it: the mouse holds p, its
    // level included).
    void SetProfileChanged(int AProfileIndex, bool AIsChanged);
    // The mouse was read to hold what is kept of profile p: its mark goes (an edit in memory stays),
    // unless the mouse may show a colour preview.
    void MouseHoldsStored(int AProfileIndex);
    // A colour preview is about to be sent; raises EInOutError when that cannot be kept. A command 1
    // reached the mouse, or it switched profiles itself: it shows its profile's colour again.
    void MarkPreviewBeforeSend();
    void PreviewEnded();
    // Profile p is marked and kept before something is written that the mouse may not hold (stores made
    // from defaults). Raises EInOutError when the mark cannot be kept.
    void MarkBeforeWrite(int AProfileIndex);
    // True while profile p is to be uploaded: edited in memory, or kept.
    bool IsProfileChanged(int AProfileIndex) const;
    // True while the mouse may lack what is stored of profile p (kept in "PendingUpload").
    bool IsKept(int AProfileIndex) const;

    // ---- whose word the level is
    // The user's step set profile p's level (in memory until the store is saved).
    void MarkLevelEdited(int AProfileIndex);
    // Profile p's level was chosen while every mouse was away: it waits for the mouse. With
    // AStoresHoldIt the stored copies already hold the level and the wait is kept at once; else it is
    // kept when the store is saved.
    void LevelWaits(int AProfileIndex, bool AStoresHoldIt);
    // True while profile p's level is the user's and the mouse may lack it.
    bool IsLevelUsers(int AProfileIndex) const;
    // True while profile p's level waits to be written to each mouse that comes.
    bool IsLevelWaiting(int AProfileIndex) const;
    // The mouse holds profile p's level (it took the level's table, or its own button set it): the level
    // is no longer the user's nor waiting. The profile's mark is left as it is.
    void LevelReachedMouse(int AProfileIndex);
    // Profile p's waiting level reached a mouse: a new start no longer writes it (the program that
    // wrote it gives it to the other mice that come meanwhile); the level stays the user's.
    void LevelWaitReachedAMouse(int AProfileIndex);

    // ---- live writes
    // A live write of ABlock of profile p is about to be made: p is kept marked first. AStoresHoldIt
    // (asked only when it matters) tells whether what is written is what the stored copies encode.
    // Raises EInOutError when the mark cannot be kept: nothing may be written then.
    void MarkBeforeLiveWrite(int AProfileIndex, TBlock ABlock, const std::function<bool()>& AStoresHoldIt);
    // The live write's step ended; ATaken: the whole step ended with the mouse holding the block.
    void LiveWriteEnded(int AProfileIndex, TBlock ABlock, bool ATaken);

    // The macro area's mark, kept at once.
    void SetMacroAreaChanged(bool AIsChanged);
    // The macro area is about to be written, or a profile that plays slots the mouse may not hold is
    // about to be saved: marked first. Raises EInOutError when the mark cannot be kept: nothing may be
    // written then.
    void MarkMacroAreaBeforeWrite();
    bool IsMacroAreaChanged() const { return (FKept & kMacroAreaBit) != 0; }

    // True while anything stored may be missing from the mouse (what a close has to ask about).
    bool NamesAnything() const { return (FKept & kAllBits) != 0; }

private:
    // The bits this program sets and clears go into the value as it is stored now; FKept becomes what
    // was stored. Raises when `raise` and it cannot be written.
    void Keep(std::uint32_t kept, bool raise);
    void ForgetLiveWrites(int AProfileIndex);
    std::uint32_t StoredValue() const;

    const registry::Registry* FRegistry = nullptr;
    QString FKeyPath;
    std::array<bool, kProfileCount> FEdited{};      // edited in memory since the last upload
    std::array<bool, kProfileCount> FLevelEdited{}; // the level set by the user's step, not saved yet
    std::array<bool, kProfileCount> FLevelWaits{};  // a waiting level the stores do not hold yet
    // For a profile kept only for live writes of what the stores hold: the blocks of those not yet in
    // the mouse (0: kept for anything else, or not kept).
    std::array<std::uint8_t, kProfileCount> FLiveOwed{};
    std::uint32_t FKept = 0; // as stored in "PendingUpload"
};

} // namespace kv
