#pragma once
// The configuration window's link to the mouse: the one owner of which profile the mouse is on, of
// what waits for the mouse, and of what the monitor is told. Every path that talks to the mouse goes
// through it: the start, a profile switch made in the window or on the mouse, a DPI level chosen on
// the page or on the mouse, a live LED write, an upload (its end) and a mouse arriving. What is stored
// but not yet uploaded is the data module's backlog (core/settings/MouseBacklog.h); this link marks a
// profile there whose level waits for the mouse.
//
// The rules it keeps:
// - The mouse is the truth of which profile is active: the window opens on the mouse's profile (and on
//   the mouse's level of it, when that is an enabled level), and follows it when it arrives.
// - The monitor is told (WM_PROFILE_CHANGED) only of a profile the mouse has taken: only after writes
//   the mouse accepted, and always the profile the mouse is on.
// - A profile switch or a DPI level the mouse did not take because it is away waits for it, and the
//   user is told ("PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!"); the mouse gets them
//   when it arrives. A write that fails with the mouse there is told as a failed write; a switch then
//   goes back to the profile the mouse is on.
// - A level is kept for the profile it was chosen on, before anything is written (a switch handled
//   while the write pumps the event loop changes nothing of it). The level the mouse keeps for a
//   profile replaces the stored one only while the page's level is not the user's and the mouse does
//   not lack what is stored of that profile.
//
// Messages to the user come once the handler is done (it may run inside the monitor's message).
// Main thread only.

#include "core/device/DeviceProtocol.h"
#include "core/settings/ProfileRecords.h"

#include <QObject>

#include <array>
#include <optional>

namespace kv {

class TKVCFGMAIN;

class TMouseLink : public QObject {
    Q_OBJECT
public:
    explicit TMouseLink(TKVCFGMAIN& form);

    // How a switch or a level ended.
    enum class TOutcome {
        Taken,   // the mouse took it
        Waiting, // the mouse is away: it waits for the mouse
        Refused, // the mouse is there but a write failed
    };

    // ---- the start
    // The data module's current profile becomes the one the mouse is on (read from the mouse; else
    // "ProfileID"; else the stored one stays), saved as the current game when it changed, and the
    // mouse's level of it is kept when it is an enabled level. The monitor is told when it holds
    // another profile. Nothing is written to the mouse. Raises EInOutError when a store cannot be
    // written.
    void OpenOnMouse();

    // ---- profiles
    // The window has switched to its current profile: the mouse is switched too (its number at 0x43,
    // command 1 with it) and the monitor told.
    TOutcome SendProfile();
    // The mouse reported that it switched to profile AProfile (0..4): the window shows it, echoes it
    // to the mouse and tells the monitor.
    void MouseSwitchedProfile(int AProfile);
    // True while a switch made in the window waits for the mouse.
    bool ProfileSwitchWaiting() const { return FSwitchWaiting; }
    // The profile the mouse is known to be on; nullopt before it ever answered.
    std::optional<int> MouseProfile() const { return FMouseProfile; }

    // ---- DPI levels
    // A level chosen on the page for the window's profile: kept in the profile's store and both
    // stored copies at once, then written to the mouse. A level that is not an enabled level of the
    // profile is refused (false).
    bool ChooseLevel(int ALevel);
    // The mouse reported its DPI level (its DPI button): the level of the profile the mouse is on.
    void MouseLevelChanged(int ALevel);
    // True while a level chosen for profile p waits for the mouse.
    bool LevelWaiting(int AProfile) const;
    // An edit on the page moved profile p's current level (a level switched off or on): the page's
    // level is the user's until the mouse has it.
    void LevelEditedOnThePage(int AProfile);
    // True when the level the mouse keeps for profile p may become the profile's (at the start, when
    // the mouse arrives, before an upload): no level chosen or moved on the page waits for the mouse,
    // and the mouse does not lack what is stored of p (the backlog keeps no mark of it).
    bool TakesTheMouseLevel(int AProfile) const;

    // ---- live writes and uploads
    // The end of a live write (a DPI table, an LED block) whose own write gave `written`: the pause,
    // command 1 with (1, 0), and the monitor told when both reached the mouse. The outcome.
    TOutcome FinishLiveWrite(TDeviceStatus written);
    // An upload begins: the mice there now are the ones it must reach.
    void UploadBegins();
    // An upload ended. `activeWritten`: the window's profile was written at 0x43 and the upload's frame
    // reached the mouse; `sent`: the profiles whose blocks all reached it; `complete`: every write did.
    void UploadEnded(bool activeWritten, const QList<int>& sent, bool complete);
    // WM_PROFILE_CHANGED for the profile the mouse is on, when it is known.
    void NotifyMonitor();

    // ---- the mouse arrives
    // Waiting levels and a waiting switch are written to the mouse; without them the window follows
    // the profile (and level) the mouse is on. Nothing happens during an upload.
    void DeviceArrived();

    // The text of a write the mouse did not take although it is there (the one for a mouse that is
    // away: "PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!").
    static inline constexpr char kWriteRefusedText[] = "THE MOUSE DID NOT TAKE THE NEW SETTING, PLEASE TRY AGAIN!";

private:
    TKVCFGMAIN& F;
    std::optional<int> FMouseProfile;
    bool FSwitchWaiting = false;
    std::array<bool, kProfileCount> FLevelWaiting{};
    std::array<bool, kProfileCount> FLevelEdited{};
    // A message is queued to be shown (one at a time).
    bool FMessageQueued = false;
    // Writes to the mouse under way (they pump the event loop); an arrival met meanwhile is followed
    // once they are done.
    int FBusy = 0;
    bool FArrivalWaiting = false;
    class TBusy;

    bool MousePresent();
    std::optional<int> ReadMouseProfile();
    // The mouse's level of profile p when the mouse answers and it is an enabled level of p.
    std::optional<int> ReadMouseLevel(int AProfile);
    // Profile p's level is ALevel in its store, its stored copies and (when current) on the page.
    void KeepLevel(int AProfile, int ALevel);
    // Writes the DPI table of profile p as its store holds it.
    TDeviceStatus WriteStoredCPITable(int AProfile);
    // The outcome of a write that failed: waiting when the mouse is away.
    TOutcome FailedOutcome();
    // The user hears of a switch or a level the mouse did not take, once the running handler is done
    // (it may run inside the monitor's message).
    void Tell(TOutcome outcome);
    void TellLater(bool away);
    // The window goes to profile p without writing to the mouse.
    void ShowMouseProfile(int AProfile);
    // Writes the waiting levels; true when one was written.
    bool WriteWaitingLevels();
};

} // namespace kv
