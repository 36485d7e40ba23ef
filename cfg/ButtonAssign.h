#pragma once
// Button assignment of the configuration window: the 18 assign buttons open the assignment menu
// DNMENUEX1; the chosen item becomes the function of that button in the working profile (opening the
// key, combination, fire or macro dialogs where the choice needs a payload). Also the buttons'
// captions and hints and the re-link of macro buttons to the macro database.
//
// Macro buttons are bound by macro-set name and macro name. The record keeps the macro name in 30
// units (MacroName) while a macro may be named with up to 50 characters; the full name travels in
// the record's copy of the macro (MacroKeyInfo.szMacroName). The re-link therefore looks a macro up
// by that full name when it agrees with the stored 30 units, and otherwise by the stored 30 units
// (the macro whose name, cut to 30 units, equals them): a long name never unbinds its button, and a
// rename of a long name is still noticed.
//
// The macro lookups of the re-link and of the menu choice leave the database's current macro set as
// it is: the macro entry of the menu always lists the current set, and a choice from it is bound to
// that set. A button is linked within its own set; the slot it plays on the mouse is the one the slot
// plan gives its macro (core/macro/MacroSlots.h): a macro of the current set plays the slot of its
// position, a macro of another set a slot of its own, and the upload builds the macro area from the
// same plan. So every macro button plays the macro it shows ("MACRO #n <name>" names its slot).
//
// While the macro manager is open its edits are unfinished: a profile switch meanwhile leaves the
// macro buttons as they are, and every close of the manager (OK or not, whatever happened meanwhile)
// re-links the macro buttons of every profile to what the database holds then.
//
// No button plays another macro than its record names. Whenever the database may have changed (the
// manager closed, the program started, possibly on a database that replaced a damaged one, a profile
// was loaded from a file) the macro buttons of every profile follow it twice over: in memory, and in
// the copies kept in the registry and the profile files (core/settings/StoredProfileCopies.h), which
// may lack edits the user has not saved and may still give up. A button whose macro is gone, or whose
// macro finds no slot in the mouse (more than 30 macros played across sets), becomes the disabled
// record; a profile whose buttons changed is marked for upload, and a change to what the played slots
// hold marks the mouse's macro area (core/settings/MouseBacklog.h). The user is told which buttons
// found no slot. APPLY re-links the same way before it saves and uploads, so it never writes a button
// entry whose slot holds another macro. After every re-link each caption names the slot its button
// plays.

#include "core/settings/CommandCollection.h"
#include "core/settings/ProfileRecords.h"
#include "skin/lang/TranslateEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

class TBitmapStateButton;
class TKVCFGMAIN;
class TMacroSlotPlan;
class TdnMacroSetClass;
class TdnMenuItemEx;
struct TMacroRef;
struct TProfileCopies;
struct TRelinkOutcome;

// The message naming the macro buttons that found no slot in the mouse and were disabled (%1: each
// as its profile and macro, "PROFILE2 <A1>").
inline constexpr char kNoMacroSlotText[] =
    "THE MOUSE KEEPS AT MOST 30 MACROS: NO SLOT IS LEFT FOR THESE MACRO BUTTONS, SO THEY ARE DISABLED: %1";

// What a menu identifier stands for.
struct TSelectedMenuItemInfo {
    QString MacroSetName;
    QString MacroName;
    int MacroSetIndex = 0;
    int MacroIndex = -1;
    std::int32_t AMenuItemId = 0;
};

class TButtonAssign : public QObject, public lang::Scene {
    Q_OBJECT
public:
    explicit TButtonAssign(TKVCFGMAIN& form);
    ~TButtonAssign() override;
    TButtonAssign(const TButtonAssign&) = delete;
    TButtonAssign& operator=(const TButtonAssign&) = delete;

    // Menu identifiers of the assignment menu.
    static constexpr int kCodeClick = 1;
    static constexpr int kCodeSingleKey = 6;
    static constexpr int kCodeComboKey = 7;
    static constexpr int kCodeMacro = 11;
    static constexpr int kCodeFireKey = 12;
    static constexpr int kCodeDisable = 17;
    static constexpr int kCodeMacroManager = 1101;
    static constexpr int kCodeFirstMacro = 1102;
    static constexpr int kCodeMicrophoneMute = 1008;
    static constexpr int kCodeRefresh = 1009;
    // Kinds of assignment (FunctionGroup).
    static constexpr int kGroupMouse = 1;
    static constexpr int kGroupCombination = 3;
    static constexpr int kGroupMacro = 4;
    static constexpr int kGroupSingleKey = 8;
    static constexpr int kGroupMediaKey = 10;
    static constexpr int kGroupMicrophoneMute = 11;
    static constexpr int kGroupFireKey = 13;
    // The macro row of the button function table.
    static constexpr int kMacroFunctionRow = 30;
    // Distinct macros one profile may assign to its buttons.
    static constexpr int kMaxAssignedMacros = 5;
    // Captions of key combinations longer than this are cut to kCutComboCaption characters + "...".
    static constexpr int kMaxComboCaption = 12;
    static constexpr int kCutComboCaption = 9;
    // Assign buttons whose hint is shown (BtnSet1 .. BtnSet15).
    static constexpr int kHintedButtons = 15;

    // Connects the assign buttons and the three assignment menus (OnItemsClick) to the handlers below.
    void Wire();

    void BtnSet1Click(TBitmapStateButton* Sender);
    // The identifier the assignment menu marks for button b: its function code; for a macro button
    // the item of the slot the mouse plays (-1, none, when the menu does not list its macro set).
    std::int32_t MarkedMenuItemID(int AButtonIndex) const;
    void BtnSet1MouseEnter(TBitmapStateButton* Sender);
    void dnMenuEx1ItemsClick(TdnMenuItemEx* Sender, const QString& AMenuItemName, std::uint32_t AMenuItemID,
                             void* ABufferPointer, int ASize);
    void AssignButtonFunction(std::int32_t AMenuItemID);
    TSelectedMenuItemInfo DecodeMenuItemID(std::int32_t AMenuItemID) const;
    // The macro buttons of the working profile (nothing while the macro manager is open); nothing is
    // stored.
    void RelinkMacroButtons();
    // At start: the macro buttons of every profile follow the database (see the header comment); when
    // the database replaced a missing or damaged file, a button of the set the opening made anew is
    // disabled too (its macros are new, empty ones, not those it was made with). The buttons that
    // found no slot are told once the window is up.
    void FollowMacroDatabaseAtStart();
    // The macro buttons of every profile follow the database, in memory and in the kept copies (see
    // the header comment), the user is told of buttons that found no slot; then the captions and the
    // macro entry of the menu. Run on every close of the macro manager and after a profile was loaded
    // from a file. A kept copy that cannot be written is reported.
    void FollowMacroDatabase();
    // Before an upload (which saves every profile next): the same in memory, so that the button tables
    // and the macro area the mouse gets agree; a button whose macro is gone or finds no slot is
    // disabled, and the user is told of the latter.
    void RelinkMacroSlots();
    // The macros of the mouse's macro area, slot by slot, as the macro buttons of every profile play
    // them (see the header comment).
    void GetDeviceMacroKeyInfoList(TMACROKEYINFOLIST& AMacroKeyInfoList) const;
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

    // The hint last given to an assign button (shown as its tool tip on BtnSet1 .. BtnSet15).
    static QString ButtonHint(const TBitmapStateButton* button);
    // A macro name as the button record keeps it (MacroName: at most 30 units).
    static QString StoredMacroName(const QString& AMacroName);
    // The position of the macro a button record is bound to in `macros` (see the header comment);
    // -1 when none.
    static int FindBoundMacro(const std::vector<TMACROKEYINFO>& macros, const TBUTTONFUNCINFO& AInfo);

    // Seam: how the macro manager is opened (default: ShowMacroManagerDialog).
    using TMacroManagerCall =
        std::function<int(TdnMacroSetClass& AMacroSetClass, QString& AMacroName, bool& ANeedUpdate)>;
    void SetMacroManagerCall(TMacroManagerCall call) { FMacroManagerCall = std::move(call); }

    // The Tag of the assign button last clicked.
    std::int32_t FSelectedButtonIndex = 0;

    // Captions follow a language change (the translated parts of key and macro captions).
    void ApplyStyles() override;

private:
    TBUTTONFUNCINFO& Record(int AButtonIndex) const;
    bool ValidButton(int AButtonIndex) const {
        return AButtonIndex >= 0 && AButtonIndex < kAssignableButtonCount;
    }
    // The item of DNMENUEX1 that a code names (by level), or null.
    TdnMenuItemEx* MenuItemOfCode(std::int32_t ACode) const;
    // Commits R as record b of the working profile with the type of its row.
    void CommitRecord(int AButtonIndex, TBUTTONFUNCINFO& R, std::int32_t ACode);
    void AssignMacroFromList(int AButtonIndex, TBUTTONFUNCINFO& R, const TSelectedMenuItemInfo& AItem);
    void AssignMacroFromManager(int AButtonIndex, TBUTTONFUNCINFO& R, std::int32_t ACode);
    // The macro-count check after a macro assignment: false (record restored, then `before` run and
    // the warning shown) when the profile now assigns more distinct macros than allowed. `before` is
    // what must be done whatever the user does while the warning is open (the program may end then).
    bool CheckAssignedMacroCount(int AButtonIndex, const TBUTTONFUNCINFO& APrevious,
                                 const std::function<void()>& before = {});
    // The macro a button record is bound to, by its set and macro names; none (-1) when the set or
    // the macro is gone.
    TMacroRef BoundMacro(const TBUTTONFUNCINFO& AInfo) const;
    // The macros the buttons of the profiles play, profile by profile.
    std::vector<TMacroRef> PlayedMacros(const TProfileCopies& AProfiles) const;
    // The slot plan of the profiles as they are in memory.
    TMacroSlotPlan SlotPlan() const;
    // The profiles as they are in memory (the working copy in place of its store), and as kept.
    TProfileCopies ProfilesInMemory() const;
    TProfileCopies StoredProfiles() const;
    // An edit of one profile's button records; true when it changed one.
    using TButtonsEdit = std::function<bool(TBUTTONFUNCINFO (&ARecords)[kButtonFuncInfoCount])>;
    // Runs AFirst (when given) over every profile, then re-links the macro buttons of every profile by
    // the slot plan those profiles make: a button whose macro is gone or finds no slot becomes the
    // disabled record.
    TRelinkOutcome Relink(TProfileCopies& AProfiles, const TButtonsEdit& AFirst) const;
    // What the re-link changed goes back where it came from; the kept copies' writes may raise
    // EInOutError.
    void KeepInMemory(const TProfileCopies& AProfiles, const TRelinkOutcome& AOutcome);
    static void KeepStored(const TProfileCopies& AProfiles, const TRelinkOutcome& AOutcome);
    // Every profile in memory, and with AStored its kept copies, follow the database (AFirst runs
    // first); with AMarkArea a change to what the played slots hold marks the mouse's macro area:
    // measured on the kept copies with AStored (a slot only an edit not saved plays is owed with that
    // edit's profile), else on the memory. The buttons that found no slot, and whether a record of
    // the working profile changed.
    struct TFollowed {
        QStringList Unslotted;
        bool WorkingProfileChanged = false;
    };
    TFollowed FollowEveryProfile(const TButtonsEdit& AFirst, bool AStored, bool AMarkArea);
    // The message naming the buttons that found no slot (shown now, or with ALater once the event loop
    // runs again: the window is up then).
    void TellUnslotted(const QStringList& AButtons, bool ALater);
    // An all-zero record of button b passed through MakeDisabledButtonFunction.
    static TBUTTONFUNCINFO EmptyDisabledRecord(const TBUTTONFUNCINFO& AOld);

    TKVCFGMAIN& F;
    TMacroManagerCall FMacroManagerCall;
    // The macro manager is open (its edits are not finished).
    bool FMacroManagerOpen = false;
    // The code each assign button was last captioned from (none: never captioned here).
    std::array<std::int32_t, kAssignableButtonCount> FCaptionCodes{};
    std::array<bool, kAssignableButtonCount> FCaptioned{};
};

} // namespace kv
