#pragma once
// Button assignment of the configuration window: the 18 assign buttons open the assignment menu
// DNMENUEX1; the chosen item becomes the function of that button in the working profile (opening the
// key, combination, fire or macro dialogs where the choice needs a payload). Also the buttons'
// captions and hints and the re-link of macro buttons to the macro database.

#include "core/ProfileRecords.h"
#include "core/dnCommandSetting.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace kv {

class TBitmapStateButton;
class TKVCFGMAIN;
class TdnMenuItemEx;

// What a menu identifier stands for.
struct TSelectedMenuItemInfo {
    QString MacroSetName;
    QString MacroName;
    int MacroSetIndex = 0;
    int MacroIndex = -1;
    std::int32_t AMenuItemId = 0;
};

class TButtonAssign : public QObject {
    Q_OBJECT
public:
    explicit TButtonAssign(TKVCFGMAIN& form);

    // Connects the assign buttons and the three assignment menus (OnItemsClick) to the handlers below.
    void Wire();

    void BtnSet1Click(TBitmapStateButton* Sender);
    void BtnSet1MouseEnter(TBitmapStateButton* Sender);
    void dnMenuEx1ItemsClick(TdnMenuItemEx* Sender, const QString& AMenuItemName, std::uint32_t AMenuItemID,
                             void* ABufferPointer, int ASize);
    void AssignButtonFunction(std::int32_t AMenuItemID);
    TSelectedMenuItemInfo DecodeMenuItemID(std::int32_t AMenuItemID) const;
    void RelinkMacroButtons();
    static void MakeDisabledButtonFunction(TBUTTONFUNCINFO& AInfo);
    void RefreshButtonCaptions();
    // The command SetButton: the captions of the assign buttons of the working profile.
    void dnCommandSetting1Commands0Execute(TdnGetSet AType, void* Buffer, std::uint32_t BufferSize);
    void SetButtonCaption(int AButtonIndex, std::int32_t AFunctionCode);
    void SetButtonHint(int AButtonIndex);
    QString GetSingleKeyText(int AButtonIndex) const;
    QString GetComboKeyText(int AButtonIndex) const;
    QString GetMacroHintText(int AButtonIndex) const;
    static int GetRowOfFunctionCode(int ACode);
    static int GetFunctionCodeOfRow(int ARow);
    int GetClickButtonCount() const;
    int GetAssignedMacroCount() const;

    // The Tag of the assign button last clicked.
    std::int32_t FSelectedButtonIndex = 0;

private:
    [[maybe_unused]] TKVCFGMAIN& F;
};

} // namespace kv
