/*
 * Reads blocks back from the mouse and compares them byte for byte with what the profiles encode,
 * then turns the outcome into marks in the backlog. ProfilesAsKept collects the profiles to
 * compare, and ReadMouseAgreement checks them together with the played macro slots.
 * RecordMouseAgreement applies the result. A profile that is not given, or a read that fails,
 * leaves its entry nullopt rather than false, so a missing answer is never mistaken for a
 * difference.
 */
#include "core/macro/MouseAgreement.h"

#include "core/device/DeviceProtocol.h"
#include "core/device/HidTransport.h"
#include "core/settings/DataModule.h"
#include "core/settings/MouseBacklog.h"
#include "core/settings/StoredProfileCopies.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kv {

namespace {

// True / false when the mouse's bytes at `address` are / are not `expected`; nullopt when it did not
// answer.
std::optional<bool> holds(TdnHIDData& hid, std::uint16_t address, const std::uint8_t* expected, std::size_t size) {
    // The buffer is sized so that exactly `size` bytes are read and compared.
    std::vector<std::uint8_t> found(size);
    if (ReadDeviceBlock(hid, found.data(), size, address) != kDeviceSuccess)
        return std::nullopt;
    return std::memcmp(found.data(), expected, size) == 0;
}

std::optional<bool> holdsProfile(TdnHIDData& hid, const TMouseProfileInfo& profile, int p) {
    auto blocks = std::make_unique<TDeviceProfileBlocks>();
    BuildDeviceProfileBlocks(profile, *blocks);
    // The expected bytes are encoded from the profile, and all four areas are read at profile p's
    // addresses before any result is checked.
    const std::optional<bool> parts[] = {
        holds(hid, DeviceButtonTableAddress(p), blocks->ButtonTable.data(), blocks->ButtonTable.size()),
        holds(hid, DeviceLEDBlockAddress(p), blocks->LEDBlock.data(), blocks->LEDBlock.size()),
        holds(hid, DeviceCPITableAddress(p), blocks->CPITable.data(), blocks->CPITable.size()),
        holds(hid, DeviceReportRateAddress(p), &blocks->ReportRateCode, 1),
    };
    bool all = true;
    for (const std::optional<bool>& part : parts) {
        // One unanswered read makes the whole profile unanswered, even when another part already
        // differs.
        if (!part)
            return std::nullopt;
        all = all && *part;
    }
    return all;
}

} // namespace

bool TMouseAgreement::Answered() const {
    // Only the profiles are consulted, so a result that has only MacroArea set does not count as
    // answered.
    return std::any_of(Profiles.begin(), Profiles.end(),
                       [](const std::optional<bool>& holds) { return holds.has_value(); });
}

TProfileCopies ProfilesAsKept(const TDM& dm) {
    TProfileCopies copies;
    for (int p = 0; p < kProfileCount; ++p) {
        auto profile = std::make_unique<TMouseProfileInfo>();
        // A stored image takes precedence and is copied raw over the whole record. Without one,
        // the copy in memory is used, and if that also fails the profile stays null and is not
        // compared.
        if (const std::optional<QByteArray> image = ReadStoredProfileImage(dm, p))
            std::memcpy(static_cast<void*>(profile.get()), image->constData(), sizeof(TMouseProfileInfo));
        else if (!dm.ReadProfileInfo(*profile, p))
            continue;
        copies.Profiles[static_cast<std::size_t>(p)] = std::move(profile);
    }
    return copies;
}

TMouseAgreement ReadMouseAgreement(TdnHIDData& hid, const TProfileCopies& AProfiles) {
    TMouseAgreement agreement;
    for (int p = 0; p < kProfileCount; ++p)
        if (const auto& profile = AProfiles.Profiles[static_cast<std::size_t>(p)])
            agreement.Profiles[static_cast<std::size_t>(p)] = holdsProfile(hid, *profile, p);

    // The played slots and their expected bytes come from the same profiles as the profile checks.
    const auto played = std::make_unique<TPlayedArea>(PlayedMacroArea(AProfiles));
    bool area = true;
    for (int slot = 0; slot < kDeviceMacroSlotCount; ++slot) {
        if (!played->Played[static_cast<std::size_t>(slot)])
            continue;
        const int count = DeviceMacroSlotCount(played->Area, slot);
        // A slot whose count lies outside 1..kDeviceMacroSlotSize is skipped: it is neither
        // compared nor counted as a difference.
        if (count <= 0 || count > kDeviceMacroSlotSize)
            continue;
        const std::optional<bool> slotHolds =
            holds(hid, DeviceMacroSlotAddress(slot), played->Area.data() + kDeviceMacroSlotSize * slot,
                  static_cast<std::size_t>(count));
        if (!slotHolds)
            return agreement; // the macro area: no answer
        area = area && *slotHolds;
    }
    // With no played slots, area stays true.
    agreement.MacroArea = area;
    return agreement;
}

void RecordMouseAgreement(TMouseBacklog& backlog, const TMouseAgreement& AAgreement, bool AMouseIsAlone) {
    for (int p = 0; p < kProfileCount; ++p) {
        const std::optional<bool>& holdsIt = AAgreement.Profiles[static_cast<std::size_t>(p)];
        if (!holdsIt)
            continue;
        if (!*holdsIt)
            backlog.SetProfileChanged(p, true);
        else if (AMouseIsAlone)
            backlog.MouseHoldsStored(p);
    }
    // A mismatch always marks the area changed. A match clears the mark only when the mouse is
    // alone, and an unanswered area is left as it was.
    if (AAgreement.MacroArea && (!*AAgreement.MacroArea || AMouseIsAlone))
        backlog.SetMacroAreaChanged(!*AAgreement.MacroArea);
}

} // namespace kv
