#pragma once
// TMacroEditorController: what the macro manager does to the macro database, without a screen. The
// manager window (TFrmMacro) keeps its controls and asks this class for every change of the macros
// and their actions: it works on the main window's database object, through the macro list of the
// current set (CurrentMacroClass) and the action editor of its current macro, and copies the macro
// list back into the set after each change, so the next save of the database writes what the window
// shows.
//
// Limits: a set holds 30 macros; the action editor holds 128 actions, but whatever the manager
// records or inserts keeps a macro within the 59 actions of a macro slot in the mouse.
//
// Main thread only.

#include "core/hook/HookComponent.h"
#include "core/settings/ProfileRecords.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

class TdnActionsClass;
class TdnMacroClass;
class TdnMacroSetClass;

// The recording options of the window.
struct TMacroRecordOptions {
    bool AutoDelay = true;     // "RECORD DELAYS BETWEEN ACTION"
    bool CustomDelay = false;  // "INSERT DEFAULT DELAY"
    double CustomDelayMs = 10; // its box (1..65535)
    bool MacroLoop = false;    // "LOOPS TIMES(1-255)"
    double LoopValue = 1;      // its box (1..255)
};

// Where a recording goes: over the macro's actions, or behind the current action.
enum class TMacroRecordMode : int { Replace = 0, After = 2 };

// The row an action gets in the action list.
enum class TActionRowKind { Delay, KeyDown, KeyUp, MouseDown, MouseUp };
struct TActionRow {
    TActionRowKind Kind;
    QString Text;
};

// The edit tools that change the current macro's actions.
enum class TActionEditTool { Delete, MoveUp, MoveDown, Copy, Cut, Paste };

// What NEW did with the name the new-macro dialog returned.
enum class TNewMacroOutcome {
    Nothing,  // empty name
    Selected, // a macro of that name exists: it is to be selected
    Created,  // a new macro, now the current one
};

class TMacroEditorController {
public:
    static constexpr int kMaxMacroActions = 59;   // actions of one macro slot in the mouse
    static constexpr int kLiveDelayLimit = 10000; // the live view shows shorter delays only
    static constexpr int kMouseActionDelay = 10;  // ms between a mouse action's press and release
    static constexpr int kMinDelay = 1;
    static constexpr int kMaxDelay = 65535;
    static constexpr int kMaxLoopCount = 255;
    static constexpr int kMaxMacroNameLength = 50;
    // Mouse button values of a mouse action.
    static constexpr int kLeftButton = 1;
    static constexpr int kRightButton = 2;
    static constexpr int kMiddleButton = 4;

    explicit TMacroEditorController(TdnMacroSetClass& AMacroSet);

    TdnMacroSetClass& MacroSet() { return FMacroSet; }
    TdnMacroClass& Macros();
    const TdnMacroClass& Macros() const;
    // The action editor of the current macro; null when there is no current macro.
    TdnActionsClass* Editor() const;
    bool HasCurrentMacro() const;
    // A copy of the current macro; nullopt when there is none.
    std::optional<TMACROKEYINFO> CurrentMacro() const;

    // Copies the macro list back into the current set of the database.
    void SaveBack();

    // ---- macros
    // The name the new-macro dialog returned: empty creates nothing; a name of the list selects that
    // macro (its position in AIndex); any other name becomes a new current macro (unless the list is
    // full). The list is copied back in every case.
    TNewMacroOutcome AddMacro(const QString& AName, int& AIndex);
    // Deletes the first macro of that exact name and copies the list back.
    void DeleteMacro(const QString& AName);
    // Gives macro AIndex a new name (cut to 50 characters). Refused (false) for an empty name, an
    // invalid position and a name that another macro of the list has.
    bool RenameMacro(int AIndex, const QString& AName);
    // Moves macro AIndex one up / down (its slot in the mouse changes with it).
    void MoveMacroUp(int AIndex);
    void MoveMacroDown(int AIndex);

    // ---- options of the current macro (each followed by a copy back)
    // Repeat while the button is held, or a loop count (cut to a whole number) when AMacroLoop.
    void StoreLoopSettings(bool ALoopRun, bool AMacroLoop, double ALoopValue);
    void StoreAutoDelaySetting(bool AAutoDelay);

    // ---- recording
    // The keys a recording takes: keys the mouse can type as keyboard keys.
    static bool AcceptsRecordedKey(int AKey, int AExtended);
    // The delay row the live view shows before a key event's row: the delay text, or nullopt for none.
    static std::optional<std::uint32_t> LiveDelay(std::uint32_t ATotalTime,
                                                  const TMacroRecordOptions& AOptions, int ARowCount);
    // The macro that a recording makes of ACurrent: its loop count from the options, the recorded
    // entries as actions (at most 59; repeated equal key entries once; delays only with AutoDelay,
    // the default delay when CustomDelay, 0 stored as 1), the auto-delay flag.
    static TMACROKEYINFO BuildRecordedMacro(const TMACROKEYINFO& ACurrent,
                                            const std::vector<TMACROKEYHOOK>& AEntries,
                                            const TMacroRecordOptions& AOptions);
    // Stores a finished recording into the current macro (over its actions, or behind the current
    // action as far as the macro stays within 59 actions), removes presses left open and copies the
    // list back. Nothing without a current macro.
    void StoreRecording(const std::vector<TMACROKEYHOOK>& AEntries, const TMacroRecordOptions& AOptions,
                        TMacroRecordMode AMode);

    // ---- editing the current macro's actions
    // Runs a tool at the current action, then the press and release check; false without a current
    // macro.
    bool ApplyEditTool(TActionEditTool ATool);
    // Press, (10 ms delay when AAutoDelay,) release of a mouse button behind the current action.
    // False (nothing changed) without a current macro or when the macro would pass 59 actions.
    bool InsertMouseAction(int AButton, bool AAutoDelay);
    // The delay of action ARow := AValue brought into 1..65535 (cut to a whole number); the list is
    // copied back. Returns the stored delay (0 for an invalid row).
    int CommitDelay(int ARow, double AValue);
    // Counts the unbalanced presses and releases of the current macro and removes the presses of
    // keys left down at the end. Returns the count found.
    int CheckAndRemoveErrors();

    // ---- rows
    // The row of an action; nullopt for an action the list does not show.
    static std::optional<TActionRow> DescribeAction(const TMACROKEY& AAction);

    // ---- the working profile
    // Some macro of the list is marked as having unbalanced presses.
    bool AnyMacroHasErrors() const;
    // The macro list into a profile's macro list (what the mouse receives on the next upload).
    void CopyMacrosToProfile(TMouseProfileInfo& AProfile) const;

private:
    TdnMacroSetClass& FMacroSet;
};

} // namespace kv
