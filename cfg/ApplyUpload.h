#pragma once
// APPLY and OK of the configuration window: save everything, set the desktop's mouse parameters on a
// worker, upload the changed profiles and the macros to the mouse, run the progress bar, close after
// OK. Every other write to the mouse is the mouse link's (cfg/MouseLink.h), which this sequence tells
// when an upload begins and ends.
//
// The sequence pumps the event loop between its device writes (timer ticks, repaints and user input
// are handled meanwhile; APPLY and OK stay disabled) and pauses 100 ms at fixed points, through the
// mouse link's pump (TMouseLink::SetSleeper is the tests' seam).

#include "core/device/DeviceProtocol.h"
#include "core/settings/ProfileRecords.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

class TKVCFGMAIN;

class TApplyUpload : public QObject {
    Q_OBJECT
public:
    explicit TApplyUpload(TKVCFGMAIN& form);

    // Connects BtnApply, BtnOK, TimerProcess and Timer2 to the handlers below.
    void Wire();

    // A store that cannot be written is reported (the application's error message); the buttons are
    // usable again afterwards.
    void BtnApplyClick();
    void BtnOKClick();
    // The apply sequence; true when the mouse was present and every write of the upload reached it.
    // Without the mouse, or after a failed write, the warning is shown, the progress bar stops, the
    // monitor is not told and the settings count as changed (the close question asks). Marked before,
    // cleared after: the profiles it sends are kept marked by the saves and the macro area is marked
    // before anything is written; only the marks of what reached the mouse inside a whole upload frame
    // are cleared, so that a failure, or a kill, leaves the rest for the next apply, also across a
    // restart. While an upload runs, a second one is refused (false). The DPI level read back from the mouse
    // is taken only when it is an enabled level of the profile; the page shows it and both stored copies of
    // the profile hold it. Raises EInOutError when a store, a profile file or the macro database cannot be
    // written (the rest does not run).
    bool ApplySettings();
    // True while ApplySettings talks to the mouse.
    bool Uploading() const { return FUploading; }
    // Runs `then` once the upload that runs now has ended (at once when none runs).
    void AfterUpload(std::function<void()> then);
    // Writes one profile's button table, LED block and DPI table; true when all three reached the mouse.
    bool UploadProfile(TMouseProfileInfo AProfile, int AIndex);
    void TimerProcessTimer();
    void Timer2Timer();
    // The worker's callback: sets pointer speed, acceleration and wheel lines from a TMouseParamCopy.
    static void SetSystemMouseParam(void* Buffer, std::uint32_t BufferSize);

    // The row of the acceleration table for an index (0..3): first threshold, second threshold,
    // acceleration. False for any other index.
    static bool AccelerationRow(int AIndex, int& AThreshold1, int& AThreshold2, int& AAcceleration);

private:
    TKVCFGMAIN& F;

    // Command 1 with (1, 0), then the pause; the command's status.
    TDeviceStatus SendCommand1AndPause();
    // The upload did not (fully) happen: the bar stops, the settings count as changed, the warning.
    void UploadFailed();
    // The mouse's current level of the current profile becomes the profile's when it is one of its
    // enabled levels and AMouseLevelCounts (TMouseLink::TakesTheMouseLevel); the page shows it.
    void TakeMouseLevel(bool AMouseLevelCounts);

    bool FUploading = false;
    std::vector<std::function<void()>> FAfterUpload;
};

} // namespace kv
