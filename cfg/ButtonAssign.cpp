// Button assignment: stubs to be filled with the assignment's behaviour.
#include "cfg/ButtonAssign.h"

#include "cfg/MainConfig.h"

namespace kv {

TButtonAssign::TButtonAssign(TKVCFGMAIN& form) : QObject(nullptr), F(form) {}

// Will connect the assign buttons (click, mouse enter) and OnItemsClick of the three menus.
void TButtonAssign::Wire() {}

// Will remember the button and show the assignment menu at the mouse pointer.
void TButtonAssign::BtnSet1Click(TBitmapStateButton*) {}

// Will set the button's hint.
void TButtonAssign::BtnSet1MouseEnter(TBitmapStateButton*) {}

// Will assign the chosen item to the selected button and mark the settings changed.
void TButtonAssign::dnMenuEx1ItemsClick(TdnMenuItemEx*, const QString&, std::uint32_t, void*, int) {}

// Will turn the menu identifier into the button's function record.
void TButtonAssign::AssignButtonFunction(std::int32_t) {}

// Will decode a menu identifier (group, item, macro set and macro names).
TSelectedMenuItemInfo TButtonAssign::DecodeMenuItemID(std::int32_t AMenuItemID) const {
    TSelectedMenuItemInfo info;
    info.AMenuItemId = AMenuItemID;
    return info;
}

// Will re-link the macro buttons of the working profile to the macro database.
void TButtonAssign::RelinkMacroButtons() {}

// Will write the disable values into the record.
void TButtonAssign::MakeDisabledButtonFunction(TBUTTONFUNCINFO&) {}

// Will rebuild the macro menu and the captions of the 18 assign buttons.
void TButtonAssign::RefreshButtonCaptions() {}

// Will refresh the captions of the assign buttons of the working profile.
void TButtonAssign::dnCommandSetting1Commands0Execute(TdnGetSet, void*, std::uint32_t) {}

// Will caption the button from the function code.
void TButtonAssign::SetButtonCaption(int, std::int32_t) {}

// Will give the button its hint.
void TButtonAssign::SetButtonHint(int) {}

// Will give the text of the button's single key.
QString TButtonAssign::GetSingleKeyText(int) const {
    return {};
}

// Will give the text of the button's key combination.
QString TButtonAssign::GetComboKeyText(int) const {
    return {};
}

// Will give the hint of the button's macro.
QString TButtonAssign::GetMacroHintText(int) const {
    return {};
}

// Will give the first row of the button-function table with that code.
int TButtonAssign::GetRowOfFunctionCode(int ACode) {
    return ACode;
}

// Will give the function code of a row of the button-function table.
int TButtonAssign::GetFunctionCodeOfRow(int) {
    return -1;
}

// Will count the records that are Click buttons.
int TButtonAssign::GetClickButtonCount() const {
    return 0;
}

// Will count the distinct macros assigned in the working profile.
int TButtonAssign::GetAssignedMacroCount() const {
    return 0;
}

} // namespace kv
