#pragma once
// Whether the mouse holds what the stores encode, read from the mouse itself: what a program cannot
// know otherwise when it starts or a mouse arrives (another account, another computer or another
// program may have written into it meanwhile). Each profile's button table, LED block, DPI table and
// polling-rate code, and the macro slots the profiles' buttons play, against what the profiles (as
// given) encode.

#include "core/macro/MacroButtonRelink.h"

#include <array>
#include <optional>

namespace kv {

class TdnHIDData;
class TDM;
class TMouseBacklog;

struct TMouseAgreement {
    // Per profile: true when the mouse holds what it encodes; nullopt when the mouse did not answer or
    // the profile is not given.
    std::array<std::optional<bool>, kProfileCount> Profiles;
    // The slots some button plays hold the buttons' macros; nullopt when the mouse did not answer.
    std::optional<bool> MacroArea;

    // The mouse told something of what it holds.
    bool Answered() const;
};

// The profiles as they are kept (each stored copy the start reads), or the store in memory where
// nothing whole is kept (defaults not saved yet).
TProfileCopies ProfilesAsKept(const TDM& dm);

// Reads the mouse (every matching mouse through the transport; a failure is no answer).
TMouseAgreement ReadMouseAgreement(TdnHIDData& hid, const TProfileCopies& AProfiles);

// The record takes it: a profile or the macro area the mouse does not hold is marked; with
// AMouseIsAlone, one it holds is no longer owed (edits in memory stay marked). With several mice the
// answer is one mouse's, so nothing is cleared. What the mouse did not tell stays as it was.
void RecordMouseAgreement(TMouseBacklog& backlog, const TMouseAgreement& AAgreement, bool AMouseIsAlone);

} // namespace kv
