#pragma once
// The monitor's handling of WM_DEVICE_ACTION, the message it posts to itself for every decoded input
// report that asks for work (ReportDecoder.h). It runs from the monitor's message queue, after the
// report's own event has returned:
//   0..18   the current profile's function of that button: the monitor carries out the microphone
//           mute itself (RunButtonFunction); the mouse does every other function on its own;
//   21..25  profile code - 21 became current on the mouse: "ProfileID" is written, the profile is
//           loaded as the monitor's working profile (so that its buttons count from now on, also
//           without the configuration program), and WM_PROFILE_SWITCHED is sent to the configuration
//           window, which answers from inside its handler with WM_PROFILE_CHANGED while we wait;
//   anything else (19 and 20 name no button) is ignored.
// The monitor's working profile is always the mouse's: at the start and whenever the mouse arrives it
// takes the profile the mouse reports.

#include "monitor/MonitorPorts.h"
#include "monitor/MouseState.h"

#include <cstdint>
#include <optional>

namespace kv {
class TDM;
class TdnHIDData;
}

namespace kv::monitor {

class TDeviceActionHandler {
public:
    TDeviceActionHandler(TDM& dm, TMonitorPorts ports);

    // Handler of WM_DEVICE_ACTION. Never raises.
    void WMDeviceAction(std::int64_t wParam, std::int64_t lParam);

    // The monitor's share of a button function: row 28 (Mute(Microphone)) toggles the microphone;
    // every other row does nothing here.
    void RunButtonFunction(std::uint8_t AKeyIndex, std::uint16_t AFunctionIndex, std::uint8_t AState);

    // The mouse was looked for (at the start, and whenever it arrives): the monitor acts on the
    // profile it is on (TakeMouseProfile, MonitorProfile.h). AMouse: what the mouse answered. Never
    // raises.
    // With ATellWindow (the monitor's start), and the first time the mouse answers at all, a running
    // configuration window is told what it cannot have heard of while no monitor ran: another profile than
    // the one "ProfileID" named (WM_PROFILE_SWITCHED), and the level the mouse is on (WM_CPI_LEVEL_CHANGED
    // with kCPILevelRead: the window takes it under its own rule). A window follows a mouse that arrives by
    // itself. Without a window, the mouse's level is kept as its profile's when it is an enabled level and
    // the profile's level is not the user's word ("PendingUpload" names none: see MouseBacklog.h).
    void FollowMouse(const TMouseState& AMouse, bool ATellWindow = false);
    // The mouse's DPI button chose ALevel while no configuration window runs: it is kept as the
    // level of the mouse's profile (its stores and both kept copies) when it is one of its enabled
    // levels, and replaces a level the user set that the mouse lacked. Kept only into a profile the
    // mouse told: before it did, every profile is recorded as owed instead. Never raises.
    void MouseLevelPressed(int ALevel);
    // While no configuration window runs (it does the same at its start and at an arrival): what the
    // mouse holds against what is kept, read from the mouse after the monitor looked for it, at the
    // monitor's start and after a device went away; the record marks what differs (and, with one
    // mouse, forgets what it holds). Never raises.
    void CompareWithTheMouse(TdnHIDData& hid);
    // A device went away: the mouse found next may have been written elsewhere meanwhile.
    void DeviceRemoved() { FCompareDue = true; }
    // True once the mouse told the monitor which profile it is on (a look that it answered, or a
    // switch it reported).
    bool MouseProfileKnown() const { return FMouseProfileKnown; }

    TMonitorPorts& Ports() { return FPorts; }

private:
    TDM& FDM;
    TMonitorPorts FPorts;
    bool FMouseAnswered = false; // the mouse has answered a look since the monitor started
    bool FMouseProfileKnown = false;
    bool FCompareDue = true; // not compared since the start or since a device went away

    // ALevel becomes the level of the monitor's profile when it is an enabled one of it.
    void KeepMouseLevel(int ALevel);
};

} // namespace kv::monitor
