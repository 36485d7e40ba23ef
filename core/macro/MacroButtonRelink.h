#pragma once
// TMacroButtonRelink: binds the macro buttons of the five game profiles to the macro database as it
// is now, so that no button plays another macro than its record names.
//
// Macro buttons are bound by macro-set name and macro name. The record keeps the macro name in 30
// units (MacroName) while a macro may be named with up to 50 characters; the full name travels in
// the record's copy of the macro (MacroKeyInfo.szMacroName). A button's macro is therefore looked up
// by that full name when it agrees with the stored 30 units, and otherwise by the stored 30 units
// (the macro whose name, cut to 30 units, equals them): a long name never unbinds its button, and a
// rename of a long name is still noticed. The lookups leave the database's current macro set as it is.
//
// A button is linked within its own set; the slot it plays on the mouse is the one the slot plan of
// all the profiles gives its macro (core/macro/MacroSlots.h), and the upload builds the macro area
// from the same plan. A button whose macro is gone, or whose macro finds no slot in the mouse (more
// than 30 macros played across sets), becomes the disabled record.
//
// The engine works on copies. RelinkCopies changes only the copies it is given; what it changed goes
// back only through KeepInMemory (the data module's working copy and its stores, which may hold edits
// the user has not saved) and KeepInStoredCopies (the registry values and the profile files,
// core/settings/StoredProfileCopies.h). Nothing here tells the user or draws anything.

#include "core/device/DeviceEncoders.h"
#include "core/macro/MacroSlots.h"
#include "core/settings/ProfileRecords.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

class TDM;
class TdnMacroSetClass;

// The button records of the five profiles, one copy of each: as in memory or as kept. A profile that
// has none is null. The kept copies carry their whole images (a longer one keeps what follows the
// record).
struct TProfileCopies {
    std::array<std::unique_ptr<TMouseProfileInfo>, kProfileCount> Profiles;
    std::array<QByteArray, kProfileCount> Images;
};

// The mouse's macro area as a set of profiles plays it: which slots its macro buttons name, and what
// each of those slots holds by the buttons' own copies of their macros.
struct TPlayedArea {
    std::array<bool, kMacroCount> Played{};
    TDeviceMacroArea Area{};
    friend bool operator==(const TPlayedArea&, const TPlayedArea&) = default;
};
TPlayedArea PlayedMacroArea(const TProfileCopies& AProfiles);

// A button whose macro found no slot in the mouse: its profile and the name of its macro.
struct TUnslottedButton {
    int Profile = 0;
    QString MacroName;
};

// What a re-link of one set of profile copies did.
struct TRelinkOutcome {
    std::array<bool, kProfileCount> Changed{};
    bool AreaChanged = false; // what the played slots hold
    std::vector<TUnslottedButton> Unslotted;
};

// An edit of one profile's button records; true when it changed one.
using TButtonsEdit = std::function<bool(TBUTTONFUNCINFO (&ARecords)[kButtonFuncInfoCount])>;

class TMacroButtonRelink {
public:
    // Both must outlive the engine.
    TMacroButtonRelink(TDM& ADataModule, const TdnMacroSetClass& AMacroSet);

    // The profiles as they are in memory (the working copy in place of its store), and as kept.
    TProfileCopies ProfilesInMemory() const;
    TProfileCopies StoredProfiles() const;

    // Runs AFirst (when given) over every profile of AProfiles, then re-links their macro buttons by
    // the slot plan those profiles make. Only the copies change.
    TRelinkOutcome RelinkCopies(TProfileCopies& AProfiles, const TButtonsEdit& AFirst = {}) const;
    // The profiles AOutcome names as changed go back into the data module: the working copy (saved
    // back to its store), or the store of another profile, which is marked for upload. True when one
    // went back.
    bool KeepInMemory(const TProfileCopies& AProfiles, const TRelinkOutcome& AOutcome) const;
    // The profiles AOutcome names as changed are written to both kept copies (and marked for upload).
    // Raises EInOutError when a copy cannot be written.
    void KeepInStoredCopies(const TProfileCopies& AProfiles, const TRelinkOutcome& AOutcome) const;

    // The slot plan of the profiles as they are in memory.
    TMacroSlotPlan SlotPlanInMemory() const;

    // A macro name as the button record keeps it (MacroName: at most 30 units).
    static QString StoredMacroName(const QString& AMacroName);
    // The position of the macro a button record is bound to in `macros` (see above); -1 when none.
    static int FindBoundMacro(const std::vector<TMACROKEYINFO>& macros, const TBUTTONFUNCINFO& AInfo);
    // An all-zero record of the same button passed through MakeDisabledButtonFunction (the button's
    // number stays: it names the button, not its function).
    static TBUTTONFUNCINFO EmptyDisabledRecord(const TBUTTONFUNCINFO& AOld);

private:
    // The macro a button record is bound to, by its set and macro names; none (-1) when the set or the
    // macro is gone.
    TMacroRef BoundMacro(const TBUTTONFUNCINFO& AInfo) const;
    // The macros the buttons of the profiles play, profile by profile.
    std::vector<TMacroRef> PlayedMacros(const TProfileCopies& AProfiles) const;

    TDM& FDM;
    const TdnMacroSetClass& FMacroSet;
};

} // namespace kv
