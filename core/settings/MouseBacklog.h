#pragma once
// TMouseBacklog: what the mouse still lacks, the upload's to-do list. It has a mark for each game
// profile and one for the macro area, and is the only keeper of them.
//
// A profile is marked by every edit of its store (in memory: an edit given up by closing without
// saving leaves the mouse lacking nothing). Once a marked profile is saved (registry value or file)
// the mouse lacks what is stored, and the mark is kept in the integer value "PendingUpload" beside
// the stores (bit p for profile p), so that it outlives the program. The macro area's mark (a macro
// that a button plays was recorded, edited or deleted) is kept there at once (bit 5), since the macro
// database is written when it is set. Only an upload that reached the mouse clears a mark.
//
// Failures: keeping a mark after a save raises EInOutError (the save that made it is then not
// complete either); a mark set or cleared directly that cannot be kept is only logged (it costs one
// upload again, or one question at the next close).

#include "core/settings/ProfileRecords.h"

#include <QString>

#include <array>
#include <cstdint>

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

    // `registry` must outlive the backlog; `keyPath` is the key of the stores (HKEY_CURRENT_USER).
    void Attach(const registry::Registry& registry, const QString& keyPath);
    // Takes the kept marks (a damaged value gives what its known bits say).
    void Load();

    // Profile marks; an index outside 0..4 is ignored / reads false.
    // Store p was edited in memory.
    void MarkEdited(int AProfileIndex);
    // Store p was saved: an edited profile is now lacking in the mouse for good.
    void Saved(int AProfileIndex);
    // Sets or clears the mark of profile p and keeps it at once.
    void SetProfileChanged(int AProfileIndex, bool AIsChanged);
    bool IsProfileChanged(int AProfileIndex) const;
    // True while profile p is stored but not in the mouse for good (kept in "PendingUpload").
    bool IsKept(int AProfileIndex) const;
    // Profile p's stored current DPI level waits for the mouse: p is marked (kept at once). When p had
    // no mark and nothing else marks it meanwhile, LevelWritten clears the mark again once the mouse
    // has the level.
    void MarkLevelWaiting(int AProfileIndex);
    void LevelWritten(int AProfileIndex);

    // The macro area's mark, kept at once.
    void SetMacroAreaChanged(bool AIsChanged);
    bool IsMacroAreaChanged() const { return (FKept & kMacroAreaBit) != 0; }

    // True while anything stored is not in the mouse (what a close has to ask about).
    bool NamesAnything() const { return FKept != 0; }

private:
    // FKept := kept, written to the value; raises when `raise` and it cannot be written.
    void Keep(std::uint32_t kept, bool raise);

    const registry::Registry* FRegistry = nullptr;
    QString FKeyPath;
    std::array<bool, kProfileCount> FChanged{};   // edited or lacking, in memory
    std::array<bool, kProfileCount> FLevelOnly{}; // marked for a waiting level alone
    std::uint32_t FKept = 0;                    // as stored in "PendingUpload"
};

} // namespace kv
