/*
 * Lets the user pick a function for each assignable mouse button from a popup menu, stores the
 * choice in the current profile's button table and keeps each button's caption and hint in step
 * with it. A click on a button remembers its index (FSelectedButtonIndex) and opens the main menu
 * with the button's current item marked. The item chosen in any of the three menus arrives at
 * dnMenuEx1ItemsClick, which builds a record from the menu code (opening a key, combination or
 * fire dialog where needed) and commits it through the data module. Captions are built from the
 * menu item's text or from the record's own text; the code each button was captioned with is kept
 * so that ApplyStyles can build the captions again after a language switch.
 */
#include "cfg/ButtonAssign.h"

#include "cfg/ComboKeyDialog.h"
#include "cfg/FireKeyDialog.h"
#include "cfg/KVApplication.h"
#include "cfg/MacroManagerDialog.h"
#include "cfg/MainWindow.h"
#include "cfg/MessageDialog.h"
#include "cfg/SingleKeyDialog.h"
#include "cfg/SkinDialog.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/ControlProps.h"
#include "core/KeyTables.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/DataModule.h"
#include "core/settings/FunctionTables.h"
#include "core/settings/RecordStore.h"
#include "skin/PopupMenu.h"
#include "skin/TranslatingScene.h"

#include <QVariant>

#include <algorithm>

namespace kv {

namespace {

// Dynamic property under which each button keeps its hint text; ButtonHint reads it back and
// yields an empty string for a null button.
constexpr const char* kHintProperty = "kvButtonHint";

// The item of `level` whose identifier is `id`, or null.
TdnMenuItemEx* levelItem(const TdnMenuItemsEx& level, std::uint32_t id) {
    // Linear search of one menu level; the first item with a matching identifier wins.
    for (int i = 0; i < level.Count(); ++i) {
        TdnMenuItemEx* item = level.GetItem(i);
        if (item->ItemID() == id)
            return item;
    }
    return nullptr;
}

// Group and item of a menu identifier (-1 where it has none).
struct TDecodedCode {
    int Group = -1;
    int Item = -1;
    int SubItem = -1;
};

// Splits a menu code into decimal pairs, e.g. 5 gives group 5; 1203 gives group 12, item 3; 120304
// gives group 12, item 3, subitem 4. A code of 1000000 or more leaves all three at -1.
TDecodedCode decodeCode(std::int32_t c) {
    TDecodedCode d;
    if (c < 100) {
        d.Group = c;
    } else if (c < 10000) {
        d.Group = c / 100;
        d.Item = c % 100;
    } else if (c < 1000000) {
        d.Group = c / 10000;
        d.Item = (c - d.Group * 10000) / 100;
        d.SubItem = c % 100;
    }
    return d;
}

// Codes of the macro items (the macro row itself, and one item per macro of the set).
bool isMacroCode(std::int32_t c) {
    return c == TButtonAssign::kCodeMacro ||
           (c >= TButtonAssign::kCodeFirstMacro && c < (TButtonAssign::kCodeMacro + 1) * 100);
}

} // namespace

// The macro manager call defaults to the manager dialog; registering with the scene is paired with
// the unregistering in the destructor.
TButtonAssign::TButtonAssign(TKVCFGMAIN& form)
    : QObject(nullptr), F(form),
      FMacroManagerCall([](TdnMacroSetClass& set, QString& name, bool& needUpdate) {
          return ShowMacroManagerDialog(set, name, needUpdate);
      }) {
    RegisterScene(this);
}

TButtonAssign::~TButtonAssign() {
    UnregisterScene(this);
}

void TButtonAssign::Wire() {
    // Buttons left null are skipped, so a button row with gaps still wires; the button pointer is
    // captured so each handler knows its sender.
    for (TBitmapStateButton* button : F.AssignButtons) {
        if (button == nullptr)
            continue;
        connect(button, &QAbstractButton::clicked, this, [this, button] { BtnSet1Click(button); });
        connect(button, &TBitmapStateButton::MouseEnter, this, [this, button] { BtnSet1MouseEnter(button); });
    }
    const TdnMenuItemsExEvent handler = [this](TdnMenuItemEx* Sender, const QString& AMenuItemName,
                                               std::uint32_t AMenuItemID, void* ABufferPointer, int ASize) {
        dnMenuEx1ItemsClick(Sender, AMenuItemName, AMenuItemID, ABufferPointer, ASize);
    };
    // All three menus share one handler; the button it acts on is the one the last BtnSet1Click
    // recorded.
    for (TdnMenuEx* menu : {F.DNMENUEX1, F.dnMenuEx1111, F.DNMENUEX12222})
        if (menu != nullptr)
            menu->setOnItemsClick(handler);
}

// ---------------------------------------------------------------------------------------------------
// Records

TBUTTONFUNCINFO& TButtonAssign::Record(int AButtonIndex) const {
    // No range check here: callers check ValidButton first. The reference points into the data
    // module's current profile, so a write through it changes that profile directly.
    return DM->FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo[AButtonIndex];
}

int TButtonAssign::GetClickButtonCount() const {
    int count = 0;
    // Counts records in the mouse group whose type is the left click; AssignButtonFunction uses
    // this to keep at least one click button.
    for (const TBUTTONFUNCINFO& r : DM->FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo)
        if (r.FunctionGroup == kFunctionGroupMouse && r.FunctionType == kFunctionTypeLeftClick)
            ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------------
// Menu

void TButtonAssign::BtnSet1Click(TBitmapStateButton* Sender) {
    if (Sender == nullptr || DM == nullptr)
        return;
    // The button's tag is its index in the records; an invalid one or a missing menu opens
    // nothing.
    FSelectedButtonIndex = Tag(Sender);
    if (!ValidButton(FSelectedButtonIndex) || F.DNMENUEX1 == nullptr)
        return;
    F.DNMENUEX1->ShowMainMenu(static_cast<qint64>(MarkedMenuItemID(FSelectedButtonIndex)), Sender,
                              TuiPlacement::Mouse);
}

std::int32_t TButtonAssign::MarkedMenuItemID(int AButtonIndex) const {
    const TBUTTONFUNCINFO& r = Record(AButtonIndex);
    if (r.FunctionGroup != kFunctionGroupMacro || !isMacroCode(r.FunctionCode))
        return r.FunctionCode;
    // The code of a macro button is the item it was chosen from; after a macro before it moved or went
    // away the mouse plays the macro of another slot. The menu lists the current macro set.
    if (!F.FMacroSetClass ||
        F.FMacroSetClass->IndexOfMacroSet(r.macroSetName()) != F.FMacroSetClass->CurrentMacroSetIndex())
        return -1; // the menu lists no entry for this button's macro
    // Macro items are numbered from kCodeFirstMacro by the macro's slot, so the marked item
    // follows the slot rather than the stored code.
    return kCodeFirstMacro + r.MacroKeyInfo.nMacroIndex;
}

void TButtonAssign::BtnSet1MouseEnter(TBitmapStateButton* Sender) {
    if (Sender != nullptr)
        SetButtonHint(Tag(Sender));
}

void TButtonAssign::dnMenuEx1ItemsClick(TdnMenuItemEx*, const QString&, std::uint32_t AMenuItemID, void*,
                                        int) {
    try {
        // A store that cannot be written is reported instead of propagating out of the menu's
        // click event.
        AssignButtonFunction(static_cast<std::int32_t>(AMenuItemID));
    } catch (const EInOutError& e) {
        TKVApplication::HandleException(e.message());
    }
    // Set even when the choice was dropped (dialog cancelled, no such function) or the save
    // failed.
    SettingsChanged = true;
}

TSelectedMenuItemInfo TButtonAssign::DecodeMenuItemID(std::int32_t AMenuItemID) const {
    TSelectedMenuItemInfo info;
    info.AMenuItemId = AMenuItemID;
    const TDecodedCode d = decodeCode(AMenuItemID);
    info.MacroSetIndex = 0;
    // Macro items carry the slot plus 2 in their item part, e.g. item 5 gives macro 3; the index
    // is computed for every code but is only meaningful in the macro group.
    info.MacroIndex = d.Item - 2;
    if (d.Group != kCodeMacro || !F.FMacroSetClass)
        return info;
    // The macros the menu lists: those of the current set.
    const TdnMacroSetClass& db = *F.FMacroSetClass;
    info.MacroSetName = TdnMacroSetClass::StoredMacroSetName(db.CurrentMacroSetName());
    TMACROKEYINFO macro;
    // A slot the current set does not hold leaves the macro name empty.
    if (info.MacroIndex >= 0 && db.CurrentMacroClass().GetMacroKeyItem(info.MacroIndex, macro))
        info.MacroName = macro.macroName();
    return info;
}

// ---------------------------------------------------------------------------------------------------
// Assignment

void TButtonAssign::CommitRecord(int AButtonIndex, TBUTTONFUNCINFO& R, std::int32_t ACode) {
    // The type comes from the function table row; an index past the table gives type 0.
    R.FunctionType =
        R.FunctionIndex < kButtonFunctionRowCount ? ButtonFunctionTable[R.FunctionIndex].FunctionType : 0;
    Record(AButtonIndex) = R;
    // Saves the profile the record was just written into, then captions the button with the chosen
    // code.
    DM->SaveBackToCurrentProfileInfo();
    SetButtonCaption(AButtonIndex, ACode);
}

void TButtonAssign::AssignButtonFunction(std::int32_t AMenuItemID) {
    const int b = FSelectedButtonIndex;
    if (DM == nullptr || !ValidButton(b))
        return;
    const std::int32_t c = AMenuItemID;
    const TSelectedMenuItemInfo item = DecodeMenuItemID(c);
    TBUTTONFUNCINFO R = Record(b);

    // At least one button keeps the left click.
    if (GetClickButtonCount() <= 1 && Record(b).FunctionIndex == 0) {
        ShowDialog(TranslateText(QStringLiteral("WARNING")),
                   TranslateText(QStringLiteral("AT LEAST ONE \"CLICK\" FUNCTION TO BE RETAINED.")));
        return;
    }

    if (c == kCodeMacroManager) {
        AssignMacroFromManager(b, R, c);
        return;
    }
    if (c >= kCodeFirstMacro && c < (kCodeMacro + 1) * 100) {
        AssignMacroFromList(b, R, item);
        return;
    }

    // A dialog runs its own message loop, in which the mouse may switch the profile (the monitor's
    // message): the choice then belonged to a button of another profile and is dropped.
    const int profile = DM->FProfileIndex;
    // A dialog counts only when it ended with OK and the profile index is still the one that was
    // current when the choice began.
    const auto answered = [&](int result) { return result == mrOk && DM->FProfileIndex == profile; };

    const auto choose = [&](int group) {
        R.FunctionGroup = static_cast<std::uint8_t>(group);
        R.FunctionIndex = static_cast<std::uint16_t>(GetRowOfFunctionCode(c));
        R.FunctionCode = c;
    };

    switch (c) {
    case 1: // CLICK
        choose(kFunctionGroupMouse);
        // Buttons 0 and 1 get parameter 0, every other button 1.
        R.MouseKeyParam = (b == 0 || b == 1) ? 0 : 1;
        break;
    case 2:  // RIGHT CLICK
    case 3:  // MIDDLE BUTTON
    case 4:  // FORWARD
    case 5:  // BACKWARD
    case 13: // DPI SWITCH
    case 14: // DPI +
    case 15: // DPI -
    case 16: // PROFILE SWITCH
        choose(kFunctionGroupMouse);
        break;
    case kCodeSingleKey: {
        TSINGLEKEYINFO key = R.SingleKeyInfo;
        if (!answered(ShowSingleKeyDialog(key)))
            return;
        R.SingleKeyInfo = key;
        choose(kFunctionGroupSingleKey);
        break;
    }
    case kCodeComboKey: {
        TCOMBOKEYINFO combo = R.ComboKeyInfo;
        if (!answered(ShowComboDialog(combo)))
            return;
        R.ComboKeyInfo = combo;
        choose(kFunctionGroupCombination);
        break;
    }
    case kCodeFireKey: {
        TADVANCEDFIREKEYINFO fire = R.FireKeyInfo;
        if (!answered(ShowFireDialog(fire)))
            return;
        R.FireKeyInfo = fire;
        choose(kFunctionGroupFireKey);
        break;
    }
    case kCodeMicrophoneMute: {
        const auto& bits = ButtonBitTable[static_cast<std::size_t>(b)];
        // The button's row of the bit table, without its first entry, becomes the record's raw
        // parameters.
        std::copy(bits.begin() + 1, bits.end(), R.RawParams);
        choose(kFunctionGroupMicrophoneMute);
        break;
    }
    case kCodeRefresh:
        R.MediaKeyInfo = THID_CODE_INFO{0x27, 0x02, 0};
        choose(kFunctionGroupMediaKey);
        break;
    case kCodeDisable:
        choose(kFunctionGroupMediaKey);
        R.MediaKeyInfo = THID_CODE_INFO{0, 0, 0};
        // No row carries the code: the disabled record's type is 0.
        R.FunctionType = 0;
        // Written directly instead of through CommitRecord, which would set the type again from
        // the function table.
        Record(b) = R;
        DM->SaveBackToCurrentProfileInfo();
        SetButtonCaption(b, c);
        return;
    default:
        // Each range maps to a 0-based table index: 801..808 to basic combinations 0..7, 901..906
        // to advanced ones 0..5, 1001..1007 to media keys 0..6.
        if (c >= 801 && c <= 808) {
            GetBasicComboKey(c - 801, R.ComboKeyInfo);
            choose(kFunctionGroupCombination);
        } else if (c >= 901 && c <= 906) {
            GetAdvancedComboKey(c - 901, R.ComboKeyInfo);
            choose(kFunctionGroupCombination);
        } else if (c >= 1001 && c <= 1007) {
            THID_CODE_INFO media{0, 0, 0};
            GetMediaKeyCode(c - 1001, media);
            // The 16-bit media value is split into its low and high bytes, e.g. 0x01B5 becomes
            // {0xB5, 0x01, 0}.
            const std::uint16_t u = media.nKeyValue1;
            R.MediaKeyInfo =
                THID_CODE_INFO{static_cast<std::uint16_t>(u & 0xFF), static_cast<std::uint16_t>(u >> 8), 0};
            choose(kFunctionGroupMediaKey);
        } else {
            return; // no function of this menu
        }
        break;
    }
    CommitRecord(b, R, c);
}

// ---------------------------------------------------------------------------------------------------
// Captions and hints

TdnMenuItemEx* TButtonAssign::MenuItemOfCode(std::int32_t ACode) const {
    // Codes of zero or less, and those of seven digits or more, name no menu item.
    if (F.DNMENUEX1 == nullptr || ACode <= 0 || ACode >= 1000000)
        return nullptr;
    const TDecodedCode d = decodeCode(ACode);
    // Walks down one level per decoded part, e.g. 120304 looks up 12, then 1203 under it, then
    // 120304 under that; a missing level gives null, and a code without a deeper part returns the
    // level reached.
    TdnMenuItemEx* item = levelItem(F.DNMENUEX1->Items(), static_cast<std::uint32_t>(d.Group));
    if (item == nullptr || d.Item < 0)
        return item;
    const auto sub = static_cast<std::uint32_t>(d.Group * 100 + d.Item);
    item = levelItem(item->SubItems(), sub);
    if (item == nullptr || d.SubItem < 0)
        return item;
    return levelItem(item->SubItems(), sub * 100 + static_cast<std::uint32_t>(d.SubItem));
}

void TButtonAssign::SetButtonCaption(int AButtonIndex, std::int32_t AFunctionCode) {
    if (!ValidButton(AButtonIndex) || DM == nullptr)
        return;
    TBitmapStateButton* button = F.AssignButtons[static_cast<std::size_t>(AButtonIndex)];
    if (button == nullptr)
        return;
    // Remembered so ApplyStyles can caption the button again with the same code.
    FCaptionCodes[static_cast<std::size_t>(AButtonIndex)] = AFunctionCode;
    FCaptioned[static_cast<std::size_t>(AButtonIndex)] = true;
    const std::int32_t c = AFunctionCode;

    // `original` is what the scene keeps and translates at every language switch.
    QString original;
    if (c == kCodeMacro) {
        // The macro row is numbered from 1, so slot 0 is shown as "MACRO #1".
        original = TranslateText(QStringLiteral("MACRO")) + QStringLiteral(" #") +
                   QString::number(Record(AButtonIndex).MacroKeyInfo.nMacroIndex + 1);
    } else if (const TdnMenuItemEx* item = MenuItemOfCode(c)) {
        original = item->Caption();
    } else if (c == kCodeRefresh) {
        original = QStringLiteral("REFRESH"); // only the menus that are never shown carry this item
    }
    // A key's text is shown as it is: a key name is no text of the language file (the key L is not
    // the "L" of the fire dialog's left button). A text the record carries is translated here, once;
    // the caption is built again at every language switch (ApplyStyles).
    // A macro button is captioned as the menu lists its macro, "MACRO #n <name>", by the slot the
    // mouse plays (its number after every re-link): the item its code was chosen from may meanwhile
    // list another macro (one before it moved or was deleted). The macro's name is the user's own.
    QString builtText;
    if (c == kCodeSingleKey) {
        builtText = GetSingleKeyText(AButtonIndex);
    } else if (c == kCodeComboKey) {
        const QString text = GetComboKeyText(AButtonIndex);
        builtText =
            text.size() > kMaxComboCaption ? text.left(kCutComboCaption) + QStringLiteral("...") : text;
    } else if (isMacroCode(c) && c != kCodeMacro) {
        builtText = TKVCFGMAIN::MacroMenuCaption(Record(AButtonIndex).MacroKeyInfo);
    }
    // Built text bypasses the scene's translation; when it is empty, e.g. a single key with
    // neither stored text nor the single key type, the menu caption is used and the scene
    // translates it.
    if (!builtText.isEmpty()) {
        UiScene::setAutoTranslate(button, false);
        button->setText(builtText);
        return;
    }
    UiScene::setText(button, original);
}

QString TButtonAssign::ButtonHint(const TBitmapStateButton* button) {
    return button != nullptr ? button->property(kHintProperty).toString() : QString();
}

void TButtonAssign::SetButtonHint(int AButtonIndex) {
    if (!ValidButton(AButtonIndex) || DM == nullptr)
        return;
    TBitmapStateButton* button = F.AssignButtons[static_cast<std::size_t>(AButtonIndex)];
    if (button == nullptr)
        return;
    QString hint;
    // Only single keys, combinations and macros have a hint; any other type stores an empty hint,
    // clearing the old one.
    switch (Record(AButtonIndex).FunctionType) {
    case kFunctionTypeSingleKey:
        hint = GetSingleKeyText(AButtonIndex);
        break;
    case kFunctionTypeKeyCombination:
        hint = GetComboKeyText(AButtonIndex);
        break;
    case kFunctionTypeMacro:
        hint = GetMacroHintText(AButtonIndex);
        break;
    default:
        break;
    }
    button->setProperty(kHintProperty, hint);
    // Every button keeps the hint property, but only those below kHintedButtons show it as a
    // tooltip.
    if (AButtonIndex < kHintedButtons)
        button->setToolTip(hint);
}

QString TButtonAssign::GetSingleKeyText(int AButtonIndex) const {
    if (!ValidButton(AButtonIndex) || DM == nullptr)
        return {};
    const TBUTTONFUNCINFO& r = Record(AButtonIndex);
    const QString text = r.SingleKeyInfo.singleKeyText();
    // Text stored in the record wins and is translated; otherwise the key name is built from the
    // virtual key code, untranslated.
    if (!text.isEmpty())
        return TranslateText(text);
    if (r.FunctionType == kFunctionTypeSingleKey)
        return GetKeyDescriptionByVKCode(r.SingleKeyInfo.nKeyValue1, r.SingleKeyInfo.nKey1Extended);
    return {};
}

QString TButtonAssign::GetComboKeyText(int AButtonIndex) const {
    if (!ValidButton(AButtonIndex) || DM == nullptr)
        return {};
    const TBUTTONFUNCINFO& r = Record(AButtonIndex);
    const TCOMBOKEYINFO& combo = r.ComboKeyInfo;
    const QString text = combo.comboKeyText();
    if (!text.isEmpty())
        return TranslateText(text);
    if (r.FunctionType != kFunctionTypeKeyCombination)
        return {};
    return ComboKeyDescription(combo);
}

QString TButtonAssign::GetMacroHintText(int AButtonIndex) const {
    if (!ValidButton(AButtonIndex) || DM == nullptr)
        return {};
    const TBUTTONFUNCINFO& r = Record(AButtonIndex);
    if (r.FunctionType != kFunctionTypeMacro)
        return {};
    return TranslateText(QStringLiteral("MACRO")) + QStringLiteral(" #") +
           QString::number(r.MacroKeyInfo.nMacroIndex + 1) + QStringLiteral(" <") +
           r.MacroKeyInfo.macroName() + QStringLiteral(" >");
}

void TButtonAssign::RefreshButtonCaptions() {
    // The macro menu is rebuilt first so that MenuItemOfCode and the macro captions see the
    // current set.
    F.RefreshMacroMenu();
    if (DM == nullptr)
        return;
    for (int b = 0; b < kAssignableButtonCount; ++b) {
        const TBUTTONFUNCINFO& r = Record(b);
        // A record without a code takes the code of its function table row.
        SetButtonCaption(b, r.FunctionCode != 0 ? r.FunctionCode : GetFunctionCodeOfRow(r.FunctionIndex));
    }
}

void TButtonAssign::dnCommandSetting1Commands0Execute(TdnGetSet, void*, std::uint32_t) {
    if (DM == nullptr)
        return;
    // Captions only as many buttons as the current profile has, up to the number of assignable
    // buttons.
    const int count = std::min(DM->FCurrentProfileInfo.ConfigInfo.buttonCount(), kAssignableButtonCount);
    for (int b = 0; b < count; ++b) {
        const TBUTTONFUNCINFO& r = Record(b);
        SetButtonCaption(b, r.FunctionCode != 0 ? r.FunctionCode : GetFunctionCodeOfRow(r.FunctionIndex));
    }
}

void TButtonAssign::ApplyStyles() {
    if (DM == nullptr)
        return;
    // Uses the remembered codes, not the records, and skips buttons never captioned.
    for (int b = 0; b < kAssignableButtonCount; ++b)
        if (FCaptioned[static_cast<std::size_t>(b)])
            SetButtonCaption(b, FCaptionCodes[static_cast<std::size_t>(b)]);
}

} // namespace kv
