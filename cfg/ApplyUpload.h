#pragma once
// APPLY and OK of the configuration window: save everything, set the desktop's mouse parameters on a
// worker, upload the changed profiles and the macros to the mouse, run the progress bar, close after
// OK. Also the short live writes other handlers use to send one block to the mouse at once.
//
// The sequence pumps the event loop between its device writes (timer ticks, repaints and user input
// are handled meanwhile) and pauses 100 ms at fixed points; the pause is a seam (SetSleeper) so that
// tests run without waiting.

#include "core/device/DeviceEncoders.h"
#include "core/device/DeviceProtocol.h"
#include "core/settings/ProfileRecords.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>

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
    // After a failed write the warning is shown, the progress bar stops and the monitor is not told;
    // the profiles that did not fully reach the mouse stay marked changed for the next apply. Raises
    // EInOutError when a store, a profile file or the macro database cannot be written (the rest does
    // not run).
    bool ApplySettings();
    // Writes one profile's button table, LED block and DPI table; true when all three reached the mouse.
    bool UploadProfile(TMouseProfileInfo AProfile, int AIndex);
    void TimerProcessTimer();
    void Timer2Timer();
    // The worker's callback: sets pointer speed, acceleration and wheel lines from a TMouseParamCopy.
    static void SetSystemMouseParam(void* Buffer, std::uint32_t BufferSize);
    void ProcessMessage();
    void ProcessMessageAndSleep100ms();
    void SendCommand1AndNotify();
    void WriteCPITableLive(const TDeviceCPITable& ATable, int AIndex);
    void WriteLEDConfigLive(const TLEDCONFIG& ALEDConfig, int AIndex);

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

    void NotifyMonitor();
    // Command 1 with (1, 0), then the pause; the command's status.
    TDeviceStatus SendCommand1AndPause();
    // "PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!", or, for a mouse that is plugged in
    // but may not be opened, how to grant access (cfg/MouseMissingMessage.h).
    void ShowMouseMissing();
};

} // namespace kv
