/*
 * Re-links the macro buttons of up to five profile copies to the macro database as it is now.
 * ProfilesInMemory or StoredProfiles make the copies, RelinkCopies changes only those copies, and
 * KeepInMemory or KeepInStoredCopies take the same copies and the outcome back to where they came
 * from. PlayedMacroArea builds the mouse's macro area from the buttons' own copies of their
 * macros, so RelinkCopies can compare that area before and after and report whether the played
 * slots' content moved. The slot each button plays comes from a TMacroSlotPlan built over every
 * macro button of all the copies, not one profile at a time.
 */
#include "core/macro/MacroButtonRelink.h"

#include "core/device/DeviceEncoders.h"
#include "core/macro/MacroDatabase.h"
#include "core/settings/DataModule.h"
#include "core/settings/FunctionTables.h"
#include "core/settings/StoredProfileCopies.h"

#include <cstring>
#include <optional>

namespace kv {

// Profiles are walked in order 0 to 4 and buttons in array order; the first button that names a
// slot fills it and later buttons naming the same slot leave it alone. For example, if profile 0
// puts macro A on slot 3 and profile 2 puts macro B there, slot 3 holds A. Slots no button names
// keep what the new list holds.
TPlayedArea PlayedMacroArea(const TProfileCopies& AProfiles) {
    auto macros = std::make_unique<TMACROKEYINFOLIST>();
    TPlayedArea area;
    for (const auto& profile : AProfiles.Profiles) {
        if (!profile)
            continue;
        for (const TBUTTONFUNCINFO& r : profile->ConfigInfo.ButtonFuncInfo) {
            if (r.FunctionGroup != kFunctionGroupMacro || !r.MacroKeyInfo.macroIndexInRange())
                continue;
            const std::size_t slot = r.MacroKeyInfo.nMacroIndex;
            if (!area.Played[slot])
                macros->MacroInfos[slot] = r.MacroKeyInfo;
            area.Played[slot] = true;
        }
    }
    // The count covers every slot, so BuildDeviceMacroData lays out the whole area and not just
    // the played slots.
    macros->nMacroInfoCount = static_cast<std::uint16_t>(kMacroCount);
    BuildDeviceMacroData(*macros, area.Area);
    return area;
}

TMacroButtonRelink::TMacroButtonRelink(TDM& ADataModule, const TdnMacroSetClass& AMacroSet)
    : FDM(ADataModule), FMacroSet(AMacroSet) {}

QString TMacroButtonRelink::StoredMacroName(const QString& AMacroName) {
    // The buffer has exactly as many units as the record's MacroName, so setFixedText cuts a name
    // where the record would. Reading the buffer back gives the name in its stored form.
    char16_t stored[sizeof(TBUTTONFUNCINFO::MacroName) / sizeof(char16_t)] = {};
    setFixedText(stored, QStringView(AMacroName));
    return fixedText(stored);
}

int TMacroButtonRelink::FindBoundMacro(const std::vector<TMACROKEYINFO>& macros,
                                       const TBUTTONFUNCINFO& AInfo) {
    const QString stored = AInfo.macroName();
    const QString full = AInfo.MacroKeyInfo.macroName();
    // The full name is trusted only when its stored form agrees with the record's stored name. For
    // example, a 40-character name whose first 30 units match is then looked up whole. If the
    // macro has been renamed, no macro carries that full name any more, so -1 unbinds the button.
    // When the two disagree, the first macro whose cut name equals the stored units wins.
    if (!full.isEmpty() && StoredMacroName(full) == stored) {
        // The record's copy of the macro carries the whole name: compare it exactly.
        for (std::size_t i = 0; i < macros.size(); ++i)
            if (macros[i].macroName() == full)
                return static_cast<int>(i);
        return -1;
    }
    for (std::size_t i = 0; i < macros.size(); ++i)
        if (StoredMacroName(macros[i].macroName()) == stored)
            return static_cast<int>(i);
    return -1;
}

TBUTTONFUNCINFO TMacroButtonRelink::EmptyDisabledRecord(const TBUTTONFUNCINFO& AOld) {
    TBUTTONFUNCINFO empty;
    // Zeroing every byte, padding included, makes the record compare predictably with memcmp in
    // RelinkCopies.
    std::memset(static_cast<void*>(&empty), 0, sizeof(empty));
    empty.ButtonIndex = AOld.ButtonIndex;
    MakeDisabledButtonFunction(empty);
    return empty;
}

TMacroRef TMacroButtonRelink::BoundMacro(const TBUTTONFUNCINFO& AInfo) const {
    TMacroRef ref;
    // Set names match without regard to the case of a-z.
    ref.SetIndex = FMacroSet.IndexOfMacroSet(AInfo.macroSetName());
    if (ref.SetIndex < 0)
        return {};
    ref.MacroIndex = FindBoundMacro(TMacroSlotPlan::MacrosOfSet(FMacroSet, ref.SetIndex), AInfo);
    return ref.MacroIndex < 0 ? TMacroRef{} : ref;
}

// Every macro button adds one entry, even when it is unbound; such an entry is an empty TMacroRef.
std::vector<TMacroRef> TMacroButtonRelink::PlayedMacros(const TProfileCopies& AProfiles) const {
    std::vector<TMacroRef> played;
    for (const auto& profile : AProfiles.Profiles)
        if (profile)
            for (const TBUTTONFUNCINFO& r : profile->ConfigInfo.ButtonFuncInfo)
                if (r.FunctionGroup == kFunctionGroupMacro)
                    played.push_back(BoundMacro(r));
    return played;
}

TMacroSlotPlan TMacroButtonRelink::SlotPlanInMemory() const {
    return TMacroSlotPlan(FMacroSet, PlayedMacros(ProfilesInMemory()));
}

// The current profile takes the data module's working copy in place of its store. A profile that
// cannot be read stays null, and Images stay empty here.
TProfileCopies TMacroButtonRelink::ProfilesInMemory() const {
    TProfileCopies copies;
    for (int p = 0; p < kProfileCount; ++p) {
        auto profile = std::make_unique<TMouseProfileInfo>();
        if (p == FDM.FProfileIndex)
            *profile = FDM.FCurrentProfileInfo;
        else if (!FDM.ReadProfileInfo(*profile, p))
            continue;
        copies.Profiles[static_cast<std::size_t>(p)] = std::move(profile);
    }
    return copies;
}

TProfileCopies TMacroButtonRelink::StoredProfiles() const {
    TProfileCopies copies;
    for (int p = 0; p < kProfileCount; ++p) {
        std::optional<QByteArray> image = ReadStoredProfileImage(FDM, p);
        if (!image)
            continue;
        auto profile = std::make_unique<TMouseProfileInfo>();
        // Only the head of the image becomes the record; the whole image is kept so that
        // KeepInStoredCopies can write back what follows it.
        std::memcpy(static_cast<void*>(profile.get()), image->constData(), sizeof(TMouseProfileInfo));
        copies.Profiles[static_cast<std::size_t>(p)] = std::move(profile);
        copies.Images[static_cast<std::size_t>(p)] = std::move(*image);
    }
    return copies;
}

TRelinkOutcome TMacroButtonRelink::RelinkCopies(TProfileCopies& AProfiles, const TButtonsEdit& AFirst) const {
    TRelinkOutcome outcome;
    // The area is taken before AFirst runs, so AreaChanged also covers what the edit did to the
    // played slots.
    const TPlayedArea before = PlayedMacroArea(AProfiles);
    if (AFirst)
        for (int p = 0; p < kProfileCount; ++p)
            if (const auto& profile = AProfiles.Profiles[static_cast<std::size_t>(p)])
                outcome.Changed[static_cast<std::size_t>(p)] = AFirst(profile->ConfigInfo.ButtonFuncInfo);

    // The plan is built after AFirst, so buttons the edit bound or unbound count toward the slots.
    const TMacroSlotPlan plan(FMacroSet, PlayedMacros(AProfiles));
    for (int p = 0; p < kProfileCount; ++p) {
        const auto& profile = AProfiles.Profiles[static_cast<std::size_t>(p)];
        if (!profile)
            continue;
        for (TBUTTONFUNCINFO& r : profile->ConfigInfo.ButtonFuncInfo) {
            if (r.FunctionGroup != kFunctionGroupMacro)
                continue;
            const TBUTTONFUNCINFO before = r;
            const TMacroRef macro = BoundMacro(r);
            const int slot = macro.SetIndex >= 0 ? plan.SlotOf(macro) : -1;
            if (slot >= 0) {
                // The button takes the database's present copy of its macro, and its slot number
                // then comes from the plan rather than from the database.
                r.MacroKeyInfo = TMacroSlotPlan::MacrosOfSet(
                    FMacroSet, macro.SetIndex)[static_cast<std::size_t>(macro.MacroIndex)];
                r.MacroKeyInfo.nMacroIndex = static_cast<std::uint16_t>(slot);
            } else {
                // The macro is gone, or the mouse has no slot left for it.
                if (macro.SetIndex >= 0)
                    outcome.Unslotted.push_back({p, r.MacroKeyInfo.macroName()});
                r = EmptyDisabledRecord(r);
            }
            // Changed is only ever set to true here, so a profile that AFirst reported as changed
            // stays changed.
            if (std::memcmp(&before, &r, sizeof r) != 0)
                outcome.Changed[static_cast<std::size_t>(p)] = true;
        }
    }
    outcome.AreaChanged = PlayedMacroArea(AProfiles) != before;
    return outcome;
}

// Only profiles that RelinkCopies marked as changed are touched, and it marks only profiles that
// have a copy.
bool TMacroButtonRelink::KeepInMemory(const TProfileCopies& AProfiles, const TRelinkOutcome& AOutcome) const {
    bool kept = false;
    for (int p = 0; p < kProfileCount; ++p) {
        if (!AOutcome.Changed[static_cast<std::size_t>(p)])
            continue;
        const TMouseProfileInfo& profile = *AProfiles.Profiles[static_cast<std::size_t>(p)];
        if (p == FDM.FProfileIndex) {
            // For the current profile only the button array replaces the working copy's, so its
            // other fields, which may hold unsaved edits, are kept.
            std::memcpy(static_cast<void*>(FDM.FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo),
                        profile.ConfigInfo.ButtonFuncInfo, sizeof(profile.ConfigInfo.ButtonFuncInfo));
            FDM.SaveBackToCurrentProfileInfo();
        } else {
            FDM.SaveBackToProfileInfo(profile, p);
            FDM.Backlog().MarkEdited(p);
        }
        kept = true;
    }
    return kept;
}

void TMacroButtonRelink::KeepInStoredCopies(const TProfileCopies& AProfiles,
                                            const TRelinkOutcome& AOutcome) const {
    for (int p = 0; p < kProfileCount; ++p) {
        if (!AOutcome.Changed[static_cast<std::size_t>(p)])
            continue;
        // The record bytes overwrite the head of a copy of the kept image, and the rest of the
        // image stays as it was read.
        QByteArray image = AProfiles.Images[static_cast<std::size_t>(p)];
        std::memcpy(image.data(), AProfiles.Profiles[static_cast<std::size_t>(p)].get(),
                    sizeof(TMouseProfileInfo));
        WriteStoredProfileImage(FDM, p, image);
    }
}

} // namespace kv
