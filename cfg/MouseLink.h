#pragma once
// The configuration window's link to the mouse: the one owner of which profile and level the mouse is
// on, of every write to the mouse outside an upload, of what waits for the mouse, and of what the
// monitor is told. Every path that talks to the mouse goes through it: the start, a profile switch
// made in the window or on the mouse, a DPI level chosen on the page or on the mouse, the live writes
// (a DPI table, the LED block, a colour shown on the mouse), an upload (its frame) and a mouse
// arriving. What the mouse may lack of what is stored is the data module's backlog
// (core/settings/MouseBacklog.h); every live write here is marked there before it is written.
//
// The rules it keeps:
// - The mouse is the truth of which profile and level are active: the window opens on the mouse's
//   profile, follows it when it arrives, and every switch (in the window, on the mouse, at an arrival,
//   at a monitor's start) takes the mouse's level of that profile (TakesTheMouseLevel), unless the
//   user's own step set the level since (the backlog's "the user's level": chosen on the page, moved
//   by the page, RESET ALL, RESTORE, a profile file); a level chosen while every mouse was away waits
//   and is written to each mouse as it comes, also after a new start. A start writes no other level.
// - Marked before, cleared after: a live write whose content the stored copies do not hold leaves its
//   profile marked until an upload sends the stores; one of stored content is cleared once the whole
//   step (the block and the command that follows it) reached the mouse. A failed, refused or
//   interrupted step leaves the mark.
// - After a refused write (the mouse is there), the mouse is read back (a few times): the window, the
//   monitor and the page take what it reports, and "THE MOUSE DID NOT TAKE THE NEW SETTING, PLEASE TRY
//   AGAIN!" is told only when the mouse does not hold the user's choice. A mouse that cannot be read is
//   taken to hold what the last write it took put there (a profile byte written: that profile), and
//   the profiles the step touched stay marked. A write the mouse did not take because it is away waits
//   for it ("PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!").
// - The monitor is told (WM_PROFILE_CHANGED) only of a profile the mouse has taken, always the one the
//   mouse is on.
// - A level is kept for the profile it was chosen on, before anything is written (a switch handled
//   while the write pumps the event loop changes nothing of it).
// - A mouse that arrives while writes run (an upload included) is followed once they are done.
//
// Messages to the user come once the handler is done (it may run inside the monitor's message).
// Main thread only. The writes pump the event loop and pause 100 ms at fixed points; the pause is a
// seam (SetSleeper) so that tests run without waiting. The DPI levels' part is in
// cfg/MouseLinkLevels.cpp.

#include "core/device/DeviceEncoders.h"
#include "core/device/DeviceProtocol.h"
#include "core/settings/MouseBacklog.h"
#include "core/settings/ProfileRecords.h"

#include <QObject>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv {

class TKVCFGMAIN;

class TMouseLink : public QObject {
    Q_OBJECT
public:
    explicit TMouseLink(TKVCFGMAIN& form);

    // How a switch, a level or a live write ended.
    enum class TOutcome {
        Taken,      // the mouse took it
        Waiting,    // the mouse is away: it waits for the mouse
        Refused,    // the mouse is there but a write failed
        NotWritten, // the backlog's mark could not be kept: nothing was written (told as a store error)
    };

    // ---- the start
    // The data module's current profile becomes the one the mouse is on (read from the mouse; else
    // "ProfileID"; else the stored one stays), saved as the current game when it changed, and its
    // level follows the mouse's under the switch rule (a level that must be written waits for the
    // first look at the mouse after the start). The monitor is told when it holds another profile.
    // Raises EInOutError when a store cannot be written.
    void OpenOnMouse();

    // ---- profiles
    // The window has switched to its current profile: the mouse is switched too (its number at 0x43,
    // command 1 with it), the level follows and the monitor is told. A switch that finds every mouse
    // away waits for them; AForArrivingMouse: a mouse came and takes the waiting switch (which keeps
    // waiting for the others).
    TOutcome SendProfile(bool AForArrivingMouse = false);
    // The mouse reported that it switched to profile AProfile (0..4): the window shows it, echoes it
    // to the mouse, takes its level and tells the monitor.
    void MouseSwitchedProfile(int AProfile);
    // True while a switch made in the window waits for the mouse.
    bool ProfileSwitchWaiting() const { return FSwitchWaiting.waiting; }

    // ---- DPI levels
    // A level chosen on the page for the window's profile: kept in the profile's store and both
    // stored copies, then the page's DPI table written to the mouse. A level that is not an enabled
    // level of the profile is refused (false); so is one whose mark could not be kept.
    bool ChooseLevel(int ALevel);
    // The mouse reported a press of its DPI button: the level of the profile the mouse is on (read
    // when the window does not know it; every profile is marked when nobody can tell), kept when it is
    // an enabled level of that profile as the window holds it.
    void MouseLevelChanged(int ALevel);
    // A monitor that just started read the mouse's level: the level of the profile the mouse is on
    // follows it under the switch rule.
    void MouseLevelRead();
    // True while a level of profile p waits to be written to each mouse that arrives.
    bool LevelWaiting(int AProfile) const;
    // The level the mouse keeps for profile p when it answers and the level is an enabled one of p as
    // the window holds it; nullopt otherwise.
    std::optional<int> MouseLevelOf(int AProfile);
    // True when the level the mouse keeps for profile p may become the profile's: the level is not the
    // user's word (see above).
    bool TakesTheMouseLevel(int AProfile) const;

    // ---- live writes (one block of a profile, outside an upload)
    // The LED block of profile p written now, then the pause and command 1 with (1, 0); the monitor is
    // told when the mouse took both. Refused for a profile outside 0..4.
    TOutcome WriteLEDConfigLive(const TLEDCONFIG& ALEDConfig, int AIndex);
    // Profile p's DPI table written now, without command 1 (RESTORE, RESET ALL). A mouse that is away
    // gets it when it is back; one that refuses it keeps its level, which the page then shows, and the
    // user is told.
    void WriteCPITableOfProfile(const TMouseProfileInfo& AProfile, int AIndex);
    // The colour the mouse shows for the window's profile (the LED command; its status is not told).
    void PreviewLED(const TDeviceLEDCommandParams& AParams);

    // ---- uploads
    // Held while an upload runs: the link counts as busy (an arrival is followed afterwards), and the
    // mice there at its start are the ones it must reach (one that goes away fails it).
    class TUpload {
    public:
        explicit TUpload(TMouseLink& link);
        ~TUpload();
        TUpload(const TUpload&) = delete;
        TUpload& operator=(const TUpload&) = delete;

    private:
        TMouseLink& m_link;
    };
    // An upload ended. `activeWritten`: the window's profile was written at 0x43 and the upload's frame
    // reached the mouse; `complete`: every write did.
    void UploadEnded(bool activeWritten, bool complete);
    // WM_PROFILE_CHANGED for the profile the mouse is on, when it is known.
    void NotifyMonitor();

    // ---- the mouse arrives
    // Waiting levels and a waiting switch are written to the mouse; without a waiting switch the
    // window follows the profile (and level) the mouse is on. While writes run, it is done afterwards.
    // A mouse that may have been away meanwhile is compared with the stores (CompareWithTheMouse).
    void DeviceArrived();
    // A device went away: the mouse that arrives next may have been written elsewhere meanwhile.
    void DeviceRemoved() { FCompareDue = true; }

    // Command 1 with (1, AProfile): (1, 0) after a block and at an upload's end, (1, p) after a switch
    // to p. When it reached the mouse, a colour previewed is gone (the backlog's preview mark).
    TDeviceStatus SendCommand1(int AProfile = 0);

    // ---- pumping
    void ProcessMessage();
    void ProcessMessageAndSleep100ms();
    // How the writes pause (default: the main thread sleeps). Empty restores the default.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;
    void SetSleeper(Sleeper sleeper) { FSleeper = std::move(sleeper); }

    // The text of a write the mouse did not take although it is there (the one for a mouse that is
    // away: "PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!").
    static inline constexpr char kWriteRefusedText[] =
        "THE MOUSE DID NOT TAKE THE NEW SETTING, PLEASE TRY AGAIN!";

private:
    TKVCFGMAIN& F;
    Sleeper FSleeper;
    std::optional<int> FMouseProfile;
    // The profile the mouse's profile byte names, as far as the writes it took and its answers tell.
    std::optional<int> FProfileByteTaken;
    // A write made while every mouse was away: each mouse that has not had it since gets it as it comes
    // (a mouse that had it and comes back is followed instead).
    struct TWaitingWrite {
        bool waiting = false;
        std::vector<std::string> reached; // the mice that had it
        void Begin() {
            waiting = true;
            reached.clear();
        }
        void End() {
            waiting = false;
            reached.clear();
        }
        bool OwedTo(const std::vector<std::string>& mice) const;
        void Reached(const std::vector<std::string>& mice);
    };
    // A switch made while every mouse was away.
    TWaitingWrite FSwitchWaiting;
    // With several mice: a write one of them may have refused, or a mouse that came beside another,
    // may have left them on different profiles (until a switch or an upload that every one took).
    bool FMiceMayDiffer = false;
    // The mouse has not been compared with the stores since the start or since a device went away.
    bool FCompareDue = true;
    // Profile p's level, while it waits (the backlog's) and after the first mouse had it, for the rest
    // of this run and as long as the level is the user's.
    std::array<TWaitingWrite, kProfileCount> FLevelWaiting;
    // A message is queued to be shown (one at a time).
    bool FMessageQueued = false;
    // Writes to the mouse under way (they pump the event loop); an arrival met meanwhile is followed
    // once they are done.
    int FBusy = 0;
    bool FArrivalWaiting = false;
    // The mice there at the last look (the start, an arrival, an upload's end).
    std::vector<std::string> FMiceSeen;
    // The mice an upload under way writes to: those there when it began. One that arrives meanwhile
    // gets none of it.
    std::vector<std::string> FUploadMice;
    void Hold();
    void Release();
    // Holds the link busy; the last one out follows an arrival that came meanwhile.
    class TBusy {
    public:
        explicit TBusy(TMouseLink& link) : m_link(link) { m_link.Hold(); }
        ~TBusy() { m_link.Release(); }
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;

    private:
        TMouseLink& m_link;
    };

    bool MousePresent();
    std::optional<int> ReadMouseProfile();
    // The same after a refused write: read again after a pause, a few times.
    std::optional<int> ReadMouseProfileAgain();
    // The level the mouse keeps for profile p, when it answers, and whether the mouse's own table has
    // that level on (a table never written is blank: every level off).
    struct TMouseLevel {
        int level = 0;
        bool on = false;
        TDeviceCPITable table{};
    };
    std::optional<TMouseLevel> ReadMouseLevel(int AProfile);
    std::optional<TMouseLevel> ReadMouseLevelAgain(int AProfile);
    // The mice there now (their collections' paths).
    std::vector<std::string> PresentMice();
    // More than one mouse is there: a write one of them refused may have reached another.
    bool SeveralMice();
    // What the mouse holds against what is kept, read from the mouse (a start or an arrival after a
    // device went away: it may have been written elsewhere meanwhile): the record marks what differs,
    // and with one mouse forgets what it holds. Done once the mouse answered, until a device goes away.
    void CompareWithTheMouse();
    // A write failed, yet the mouse that answers holds it: another one refused it.
    void RefusedByAnotherMouse();
    // The DPI table a profile encodes to.
    static TDeviceCPITable CPITableOf(const TMouseProfileInfo& AProfile);
    // Profile p as the window holds it: the working copy for the current profile, else its store.
    std::unique_ptr<TMouseProfileInfo> HeldProfile(int AProfile) const;
    // Profile p as its stored copies hold it; nullptr when nothing whole is stored.
    static std::unique_ptr<TMouseProfileInfo> StoredProfile(int AProfile);
    // Profile p's level is ALevel in its store, its stored copies and (when current) on the page.
    void KeepLevel(int AProfile, int ALevel);
    // Profile p's level after the window came to the mouse: the mouse's (TakesTheMouseLevel; for
    // another profile than the shown one only where the mouse's table is not blank), else the window's: a
    // level of the page goes with the next upload (the profile is marked while the mouse is on another level
    // than the stores), a stored one (one that waits, a profile the mouse lacks) waits for the mouse and,
    // with AWriteNow, is written at once. A mouse on a level the profile has off is marked; a blank table
    // (never written) is left to the next upload. A mouse that does not tell leaves the profile marked.
    void SettleLevel(int AProfile, bool AWriteNow);
    // True when profile p's level waits and a mouse that is there has not had it.
    bool LevelOwedToAMouseHere(int AProfile);
    // Writes the DPI table of profile p as the window holds it when its level waits for a mouse that
    // is there; true when the mice took it.
    bool WriteWaitingLevel(int AProfile);
    // Writes the DPI table of profile p as the window holds it, then command 1; true when the mouse
    // took both.
    bool WriteHeldCPITable(int AProfile);
    bool WriteWaitingLevels();

    // One block of profile p, marked in the backlog before it is written (AAfterMark runs between the
    // mark and the write): the block write's status, nullopt when the mark could not be kept (told;
    // nothing written). The caller settles the mark when its step ends (LiveWriteEnded).
    std::optional<TDeviceStatus> WriteBlock(int AProfile, TMouseBacklog::TBlock ABlock,
                                            const std::function<bool()>& AStoresHoldIt,
                                            const std::function<TDeviceStatus()>& AWrite,
                                            const std::function<void()>& AAfterMark = {});
    // Profile p's DPI table ATable through WriteBlock (the stores hold it when their table is ATable).
    std::optional<TDeviceStatus> WriteCPITableBlock(int AProfile, const TDeviceCPITable& ATable);
    // The end of a live write of ABlock of profile p whose block write gave AWritten: the pause,
    // command 1 with (1, 0), the pause; the block's mark settled, and the monitor told when both
    // reached the mouse.
    enum class TStepEnd { Taken, Refused, Away };
    TStepEnd EndLiveWrite(int AProfile, TMouseBacklog::TBlock ABlock, TDeviceStatus AWritten);
    // The writes' pause (the sleeper), without pumping.
    void Pause();
    // The user hears of a switch or a level the mouse did not take, once the running handler is done.
    void Tell(TOutcome outcome);
    // The window goes to profile p without writing to the mouse.
    void ShowMouseProfile(int AProfile);
};

} // namespace kv
