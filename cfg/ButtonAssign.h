#pragma once
// Button assignment of the configuration window: the 18 assign buttons open the assignment menu
// DNMENUEX1; the chosen item becomes the function of that button in the working profile (opening the
// key, combination, fire or macro dialogs where the choice needs a payload). Also the buttons'
// captions and hints and the re-link of macro buttons to the macro database.
//
// Macro buttons are bound to the macro database, and follow it, through the re-link engine
// (core/macro/MacroButtonRelink.h): a button is linked within its own set and plays the slot the slot
// plan gives its macro, so every macro button plays the macro it shows ("MACRO #n <name>" names its
// slot). Here is when the buttons follow, which copies of the profiles follow, and what the user is
// told; the names say which copies a re-link changes:
// - RelinkMacroButtons: the working profile, in memory only (nothing is stored).
// - RelinkEveryProfileInMemory: every profile in memory (the data module's working copy and stores),
//   before an upload, which saves them next.
// - RelinkEveryProfileAndStoredCopies: every profile in memory and in the copies kept in the registry
//   and the profile files, which may lack edits the user has not saved and may still give up; run
//   whenever the database may have changed (the macro manager closed, a profile was loaded from a
//   file). ...AtStart does the same when the program starts, possibly on a database that replaced a
//   damaged one.
// A button whose macro is gone, or finds no slot in the mouse, becomes the disabled record; a profile
// whose buttons changed is marked for upload, and a change to what the played slots hold marks the
// mouse's macro area (core/settings/MouseBacklog.h). The user is told which buttons found no slot.
// So APPLY never writes a button entry whose slot holds another macro, and after every re-link each
// caption names the slot its button plays.
//
// The menu's macro entry always lists the database's current set, and a choice from it is bound to
// that set. While the macro manager is open its edits are unfinished: a profile switch meanwhile
// leaves the macro buttons as they are, and every close of the manager (OK or not, whatever happened
// meanwhile) re-links the macro buttons of every profile to what the database holds then. The macro
// the manager ends on with OK goes to the button and profile it was opened for, also when the mouse
// switched the window to another profile meanwhile: an edit of that profile (in its store, marked for
// upload) that leaves the profile shown, and its buttons, as they are.
//
// The class spans two files: ButtonAssign.cpp (the menu, the assignments, captions and hints) and
// ButtonAssignMacros.cpp (a macro chosen from the menu or the manager, the re-link).

#include "core/macro/MacroButtonRelink.h"
#include "core/settings/CommandCollection.h"
#include "core/settings/FunctionTables.h"
#include "core/settings/ProfileRecords.h"
#include "skin/lang/TranslateEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

namespace kv {

class TBitmapStateButton;
class TKVCFGMAIN;
class TdnMacroSetClass;
class TdnMenuItemEx;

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
    static constexpr int kCodeDisable = kFunctionCodeDisable;
    static constexpr int kCodeMacroManager = 1101;
    static constexpr int kCodeFirstMacro = 1102;
    static constexpr int kCodeMicrophoneMute = 1008;
    static constexpr int kCodeRefresh = 1009;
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
    // The macro buttons of the working profile, in memory (nothing while the macro manager is open);
    // nothing is stored.
    void RelinkMacroButtons();
    // Before an upload (which saves every profile next): the macro buttons of every profile follow the
    // database in memory, so that the button tables and the macro area the mouse gets agree; a change
    // to what the played slots hold marks the mouse's macro area, and the user is told of buttons that
    // found no slot.
    void RelinkEveryProfileInMemory();
    // The macro buttons of every profile follow the database, in memory and in the stored copies, the
    // user is told of buttons that found no slot; then the captions and the macro entry of the menu.
    // Run on every close of the macro manager and after a profile was loaded from a file. A stored
    // copy that cannot be written is reported.
    void RelinkEveryProfileAndStoredCopies();
    // The same at start; when the database replaced a missing or damaged file, a button of the set the
    // opening made anew is disabled too (its macros are new, empty ones, not those it was made with).
    // The buttons that found no slot are told once the window is up.
    void RelinkEveryProfileAndStoredCopiesAtStart();
    // The macros of the mouse's macro area, slot by slot, as the macro buttons of every profile play
    // them in memory.
    void GetDeviceMacroKeyInfoList(TMACROKEYINFOLIST& AMacroKeyInfoList) const;
    void RefreshButtonCaptions();
    // The command SetButton: the captions of the assign buttons of the working profile.
    void dnCommandSetting1Commands0Execute(TdnGetSet AType, void* Buffer, std::uint32_t BufferSize);
    void SetButtonCaption(int AButtonIndex, std::int32_t AFunctionCode);
    void SetButtonHint(int AButtonIndex);
    QString GetSingleKeyText(int AButtonIndex) const;
    QString GetComboKeyText(int AButtonIndex) const;
    QString GetMacroHintText(int AButtonIndex) const;
    int GetClickButtonCount() const;
    int GetAssignedMacroCount() const;

    // The hint last given to an assign button (shown as its tool tip on BtnSet1 .. BtnSet15).
    static QString ButtonHint(const TBitmapStateButton* button);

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
    // The macro-count check after a macro assignment to ARecords (one profile's button records):
    // false (record restored, then `before` run and the warning shown) when the profile now assigns
    // more distinct macros than allowed. `before` is what must be done whatever the user does while
    // the warning is open (the program may end then).
    bool CheckAssignedMacroCount(TBUTTONFUNCINFO (&ARecords)[kButtonFuncInfoCount], int AButtonIndex,
                                 const TBUTTONFUNCINFO& APrevious, const std::function<void()>& before = {});
    // Which copies of the profiles a re-link of every profile changes.
    enum class TRelinkCopies { InMemory, InMemoryAndStored };
    // Whether a change to what the played slots hold marks the mouse's macro area: measured on the
    // stored copies when they are re-linked (a slot only an edit not saved plays is owed with that
    // edit's profile), else on the memory.
    enum class TMacroAreaMark { Leave, Mark };
    // What a re-link of every profile found: the buttons that found no slot (as the user is told of
    // them), and whether a record of the working profile changed.
    struct TRelinked {
        QStringList Unslotted;
        bool WorkingProfileChanged = false;
    };
    // Every profile in ACopies follows the database (AFirst runs first, see
    // TMacroButtonRelink::RelinkCopies); nothing while the macro manager is open.
    TRelinked RelinkEveryProfile(const TButtonsEdit& AFirst, TRelinkCopies ACopies, TMacroAreaMark AMark);
    // The message naming the buttons that found no slot (shown now, or with ALater once the event loop
    // runs again: the window is up then).
    void TellUnslotted(const QStringList& AButtons, bool ALater);

    TKVCFGMAIN& F;
    TMacroManagerCall FMacroManagerCall;
    // The macro manager is open (its edits are not finished).
    bool FMacroManagerOpen = false;
    // The code each assign button was last captioned from (none: never captioned here).
    std::array<std::int32_t, kAssignableButtonCount> FCaptionCodes{};
    std::array<bool, kAssignableButtonCount> FCaptioned{};
};

} // namespace kv
