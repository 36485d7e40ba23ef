// The macro buttons of the game profiles as their images hold them: the macro slots they play, and
// whether a profile about to be saved plays a slot that the mouse may not hold yet.
#include "core/settings/DataModule.h"

#include "core/settings/FunctionTables.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

namespace kv {

namespace {

// The button entries of a profile image, read where they lie, one at a time (zero bytes where an
// image is too short), rather than through a copy of the whole profile. `each` gets the button's
// number and its entry.
void forEachButtonEntry(QByteArrayView image, const std::function<void(int, const TBUTTONFUNCINFO&)>& each) {
    constexpr std::size_t kConfig = offsetof(TMouseProfileInfo, ConfigInfo);
    constexpr std::size_t kCount = kConfig + offsetof(TMOUSECONFIGINFO, ButtonCount);
    constexpr std::size_t kButtons = kConfig + offsetof(TMOUSECONFIGINFO, ButtonFuncInfo);
    const auto part = [&image](std::size_t offset) {
        return offset < static_cast<std::size_t>(image.size()) ? image.sliced(static_cast<qsizetype>(offset))
                                                               : QByteArrayView();
    };
    const int buttons = detail::clampCount(recordFromImage<std::int32_t>(part(kCount)), kButtonFuncInfoCount);
    for (int i = 0; i < buttons; ++i)
        each(i, recordFromImage<TBUTTONFUNCINFO>(part(kButtons + static_cast<std::size_t>(i) * sizeof(TBUTTONFUNCINFO))));
}

bool playsASlot(const TBUTTONFUNCINFO& entry) {
    return entry.FunctionGroup == kFunctionGroupMacro && entry.MacroKeyInfo.macroIndexInRange();
}

// True when `image` has a macro button that `replaced` (the image it takes the place of; none: a
// store written for the first time) does not have exactly so: the slot it plays may not hold its
// macro in the mouse.
bool playsSlotsAnew(QByteArrayView image, const std::optional<QByteArray>& replaced) {
    std::vector<TBUTTONFUNCINFO> before;
    if (replaced)
        forEachButtonEntry(*replaced, [&](int, const TBUTTONFUNCINFO& entry) { before.push_back(entry); });
    bool anew = false;
    forEachButtonEntry(image, [&](int i, const TBUTTONFUNCINFO& entry) {
        const auto b = static_cast<std::size_t>(i);
        anew = anew || (playsASlot(entry) &&
                        (b >= before.size() || std::memcmp(&before[b], &entry, sizeof entry) != 0));
    });
    return anew;
}

} // namespace

QList<int> TDM::GetAllProfilesMacroIndexList() const {
    QList<int> list;
    for (const TdnProfile* store : FProfileGroup) {
        forEachButtonEntry(store->Stream(), [&list](int, const TBUTTONFUNCINFO& entry) {
            if (playsASlot(entry) && !list.contains(entry.MacroKeyInfo.nMacroIndex))
                list.append(entry.MacroKeyInfo.nMacroIndex);
        });
    }
    return list;
}

void TDM::MarkMacroAreaBeforeSave(int AProfileIndex, const QByteArray& AImage,
                                  const std::optional<QByteArray>& AReplaced) {
    if (IsProfileIndexInRange(AProfileIndex) && !FBacklog.IsMacroAreaChanged() &&
        playsSlotsAnew(AImage, AReplaced))
        FBacklog.MarkMacroAreaBeforeWrite();
}

} // namespace kv
