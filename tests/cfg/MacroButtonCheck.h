#pragma once
// Every macro button of every profile as a user meets it after an APPLY, compared with what plays it:
// both stored copies of the profile (registry value and profile file) hold the same bytes, the mouse's
// button table is the one the stored profile encodes to, and each macro button's entry names a slot
// that holds, byte for byte, the macro its record names as MacroSet.MSDB holds it (the record's own
// copy is that macro too); the shown profile's captions name the same slot and macro.
//
//     const QString wrong = kvcfgtest::macroButtonDisagreement(mouseMemory, window, &checked);

#include "cfg/ButtonAssign.h"
#include "cfg/MainWindow.h"
#include "cfg/controls/BitmapStateButton.h"
#include "core/device/DeviceEncoders.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/DataModule.h"
#include "core/settings/RecordStore.h"
#include "skin/lang/TranslateEngine.h"
#include "support/TestSupport.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace kvcfgtest {

// The mouse's memory: `length` bytes from `address`.
using MouseMemory = std::function<std::vector<std::uint8_t>(std::size_t address, std::size_t length)>;

// The bytes of a macro's slot as the encoder makes them.
inline std::vector<std::uint8_t> macroSlotBytes(const kv::TMACROKEYINFO& macro) {
    auto list = std::make_unique<kv::TMACROKEYINFOLIST>();
    list->MacroInfos[0] = macro;
    list->nMacroInfoCount = 1;
    auto area = std::make_unique<kv::TDeviceMacroArea>();
    kv::BuildDeviceMacroData(*list, *area);
    return std::vector<std::uint8_t>(area->begin(), area->begin() + kv::DeviceMacroSlotCount(*area, 0));
}

// The caption of a button that plays `macro` from slot `slot`.
inline QString macroCaption(int slot, const QString& macro) {
    return kv::TranslateText(QStringLiteral("MACRO")) + QStringLiteral(" #%1 <%2>").arg(slot + 1).arg(macro);
}

// The profile p as its registry value holds it; null (with `why`) when its two stored copies differ.
inline std::unique_ptr<kv::TMouseProfileInfo> storedProfile(const kv::TDM& dm, int p, QString& why) {
    const kv::TdnProfile& store = *dm.FProfileGroup[static_cast<std::size_t>(p)];
    const std::optional<QByteArray> value =
        dm.Registry().readBinary(store.RootKey(), store.KeyPath(), store.FileName());
    const QByteArray file = kvtest::readFile(store.FilePath() + store.FileName());
    if (!value || value->size() < kv::TDM::kProfileSize || *value != file) {
        why = QStringLiteral("profile %1: the registry value and the profile file differ").arg(p);
        return nullptr;
    }
    auto profile = std::make_unique<kv::TMouseProfileInfo>();
    std::memcpy(static_cast<void*>(profile.get()), value->constData(), sizeof(kv::TMouseProfileInfo));
    return profile;
}

// The macro MacroSet.MSDB (as `database` read it) holds for a macro button: its set and macro name;
// null when there is none.
inline const kv::TMACROKEYINFO* databaseMacro(const kv::TdnMacroSetClass& database, const kv::TBUTTONFUNCINFO& r) {
    const int set = database.IndexOfMacroSet(r.macroSetName());
    if (set < 0)
        return nullptr;
    const kv::TdnMacroListOfMacroSet& macros = database.MacroSetList()[static_cast<std::size_t>(set)];
    for (int m = 0; m < macros.macroArrayCount(); ++m)
        if (macros.MacroArrays[m].macroName() == r.MacroKeyInfo.macroName())
            return &macros.MacroArrays[m];
    return nullptr;
}

// What a macro button (`button` names it) plays against MacroSet.MSDB (as `database` read it): the
// macro its record names is there, the record's own copy is that macro, and (for a slot >= 0) the
// mouse's slot holds it byte for byte. Empty when all hold, else the first that does not.
inline QString macroButtonDiffers(const QString& button, const kv::TBUTTONFUNCINFO& r,
                                  const kv::TdnMacroSetClass& database, const MouseMemory& mouse, int slot) {
    const kv::TMACROKEYINFO* macro = databaseMacro(database, r);
    if (macro == nullptr)
        return button + QStringLiteral(": MacroSet.MSDB has no macro ") + r.MacroKeyInfo.macroName();
    const std::vector<std::uint8_t> expected = macroSlotBytes(*macro);
    if (macroSlotBytes(r.MacroKeyInfo) != expected)
        return button + QStringLiteral(": its copy of %1 is not MacroSet.MSDB's").arg(macro->macroName());
    if (slot >= 0 && mouse(kv::DeviceMacroSlotAddress(slot), expected.size()) != expected)
        return button + QStringLiteral(" plays slot %1, which does not hold %2").arg(slot).arg(macro->macroName());
    return {};
}

// The first disagreement, empty when all agree; *checked counts the macro buttons seen.
inline QString macroButtonDisagreement(const MouseMemory& mouse, kv::TKVCFGMAIN& window,
                                       int* checked = nullptr, const QList<int>& profiles = {0, 1, 2, 3, 4}) {
    using Bytes = std::vector<std::uint8_t>;
    if (checked)
        *checked = 0;
    const kv::TDM& dm = *kv::DM;
    kv::TdnMacroSetClass file;
    file.LoadMacrosetDB(window.FMacroSetClass->BaseMacrosetDBFile());
    for (const int p : profiles) {
        QString why;
        const auto profile = storedProfile(dm, p, why);
        if (!profile)
            return why;
        kv::TDeviceProfileBlocks blocks;
        kv::BuildDeviceProfileBlocks(*profile, blocks);
        const Bytes table = mouse(kv::DeviceButtonTableAddress(p), kv::kDeviceButtonTableSize);
        if (table != Bytes(blocks.ButtonTable.begin(), blocks.ButtonTable.end()))
            return QStringLiteral("profile %1: the mouse's button table is not the stored one").arg(p);
        for (int k = 0; k < kv::kDeviceButtonEntryCount; ++k) {
            const int number = kv::kUploadButtonOrder[static_cast<std::size_t>(k)];
            if (number > kv::kAssignableButtonCount)
                continue;
            const kv::TBUTTONFUNCINFO& r = profile->ConfigInfo.ButtonFuncInfo[number - 1];
            if (r.FunctionGroup != kv::kFunctionGroupMacro)
                continue;
            if (checked)
                ++*checked;
            const QString button = QStringLiteral("profile %1 button %2").arg(p).arg(number);
            const int slot = table[static_cast<std::size_t>(1 + 4 * k + 1)] & 0x7F;
            if (file.IndexOfMacroSet(r.macroSetName()) < 0)
                return button + QStringLiteral(": no set ") + r.macroSetName();
            if (const QString wrong = macroButtonDiffers(button, r, file, mouse, slot); !wrong.isEmpty())
                return wrong;
            if (p == dm.FProfileIndex) {
                const QString plays = macroCaption(slot, r.MacroKeyInfo.macroName());
                const QString caption = window.AssignButtons[static_cast<std::size_t>(number - 1)]->text();
                if (caption != plays)
                    return button + QStringLiteral(" shows %1, plays %2").arg(caption, plays);
            }
        }
    }
    return {};
}

} // namespace kvcfgtest
