#pragma once
// APPLY and OK of the configuration window: save everything, set the desktop's mouse parameters on a
// worker, upload the changed profiles and the macros to the mouse, run the progress bar, close after
// OK. Also the short live writes other handlers use to send one block to the mouse at once.
//
// The sequence pumps the event loop between its device writes (timer ticks, repaints and user input
// are handled meanwhile) and pauses 100 ms at fixed points; the pause is a seam (SetSleeper) so that
// tests run without waiting.

#include "cfg/MouseLink.h"
#include "core/device/DeviceEncoders.h"
#include "core/device/DeviceProtocol.h"
#include "core/settings/ProfileRecords.h"

#include <QObject>

#include <chrono>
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
    // monitor is not told and the settings count as changed (the close question asks); the profiles
    // that did not fully reach the mouse stay marked changed, also across a restart, for the next
    // apply. The DPI level read back from the mouse is taken only when it is an enabled level of the
    // profile; the page shows it and both stored copies of the profile hold it. Raises EInOutError
    // when a store, a profile file or the macro database cannot be written (the rest does not run).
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
    void ProcessMessage();
    void ProcessMessageAndSleep100ms();
    // Command 1 with (1, 0), the pause, and the monitor told when the mouse took it (TMouseLink).
    void SendCommand1AndNotify();
    // One block of profile AIndex written now, then command 1; the monitor is told when the mouse took
    // both (TMouseLink::FinishLiveWrite). Refused for a profile outside 0..4.
    TMouseLink::TOutcome WriteCPITableLive(const TDeviceCPITable& ATable, int AIndex);
    TMouseLink::TOutcome WriteLEDConfigLive(const TLEDCONFIG& ALEDConfig, int AIndex);
    // "PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!"
    void ShowMouseMissing();

    // ---- seam (tests)
    // How the sequence pauses (default: the main thread sleeps). Empty restores the default.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;
    void SetSleeper(Sleeper sleeper) { FSleeper = std::move(sleeper); }

    // The row of the acceleration table for an index (0..3): first threshold, second threshold,
    // acceleration. False for any other index.
    static bool AccelerationRow(int AIndex, int& AThreshold1, int& AThreshold2, int& AAcceleration);

private:
    TKVCFGMAIN& F;
    Sleeper FSleeper;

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
