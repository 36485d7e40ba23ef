#pragma once
// TMouseBacklog: what the mouse may lack of what is stored, the upload's to-do list. It has a mark for
// each game profile and one for the macro area, and is the only keeper of them.
//
// The rule it keeps: marked before, cleared after. Whatever may leave the mouse holding something
// else than the stored copies (an upload's blocks and slots, a live write of one block, a save of an
// edited profile) marks first, in the integer value "PendingUpload" beside the stores (bit p for
// profile p, bit 5 for the macro area), so that a failed or interrupted write, or a kill, leaves the
// mark; only once the mouse holds what the stores hold is it cleared.
//
// - An edit of a store in memory marks its profile in memory only: an edit given up by closing without
//   saving leaves the mouse lacking nothing. Once an edited profile is saved (registry value or file),
//   the mark is kept. An edit that changes what a macro button plays (a macro chosen for it) does the
//   same for the macro area: once its profile is saved, the macro area's mark is kept too (the mouse's
//   slot may not hold that macro yet).
// - A live write of one block (a DPI table, the LED block, a colour shown on the mouse) is marked
//   before it is written. When what it writes is what the stored copies encode, its mark goes again
//   once that block reached the mouse (and no other such write is still owed and nothing else marked
//   the profile meanwhile); a write of anything else keeps the mark until an upload clears it.
// - Only an upload that reached the mouse clears a mark for good.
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
    static constexpr std::uint32_t kAllBits = (1U << (kProfileCount + 1)) - 1;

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
    // Store p was edited in memory in what its macro buttons play: saving p keeps the macro area marked.
    void MarkMacroButtonEdited(int AProfileIndex);
    // Store p was saved: an edited profile is now lacking in the mouse for good.
    void Saved(int AProfileIndex);
    // Sets or clears the mark of profile p and keeps it at once (clearing it: the mouse holds p).
    void SetProfileChanged(int AProfileIndex, bool AIsChanged);
    // True while profile p is to be uploaded: edited in memory, or kept.
    bool IsProfileChanged(int AProfileIndex) const;
    // True while the mouse may lack what is stored of profile p (kept in "PendingUpload").
    bool IsKept(int AProfileIndex) const;

    // A live write of ABlock of profile p is about to be made: p is kept marked first. AStoresHoldIt
    // (asked only when it matters) tells whether what is written is what the stored copies encode.
    // Raises EInOutError when the mark cannot be kept: nothing may be written then.
    void MarkBeforeLiveWrite(int AProfileIndex, TBlock ABlock, const std::function<bool()>& AStoresHoldIt);
    // The live write ended; ATaken: the block reached the mouse.
    void LiveWriteEnded(int AProfileIndex, TBlock ABlock, bool ATaken);

    // The macro area's mark, kept at once.
    void SetMacroAreaChanged(bool AIsChanged);
    // The macro area is about to be written (an upload): marked first. Raises EInOutError when the mark
    // cannot be kept: nothing may be written then.
    void MarkMacroAreaBeforeWrite();
    bool IsMacroAreaChanged() const { return (FKept & kMacroAreaBit) != 0; }

    // True while anything stored may be missing from the mouse (what a close has to ask about).
    bool NamesAnything() const { return FKept != 0; }

private:
    // FKept := kept, written to the value; raises when `raise` and it cannot be written.
    void Keep(std::uint32_t kept, bool raise);
    void ForgetLiveWrites(int AProfileIndex);

    const registry::Registry* FRegistry = nullptr;
    QString FKeyPath;
    std::array<bool, kProfileCount> FEdited{};            // edited in memory since the last upload
    std::array<bool, kProfileCount> FMacroButtonEdited{}; // ... in what its macro buttons play
    // For a profile kept only for live writes of what the stores hold: the blocks of those not yet in
    // the mouse (0: kept for anything else, or not kept).
    std::array<std::uint8_t, kProfileCount> FLiveOwed{};
    std::uint32_t FKept = 0; // as stored in "PendingUpload"
};

} // namespace kv
