#pragma once
// APPLY and OK of the configuration window: save everything, set the desktop's mouse parameters on a
// worker, upload the changed profiles and the macros to the mouse, run the progress bar, close after
// OK. Also the short live writes other handlers use to send one block to the mouse at once.

#include "core/DeviceEncoders.h"
#include "core/ProfileRecords.h"

#include <QObject>

#include <cstdint>

namespace kv {

class TKVCFGMAIN;

class TApplyUpload : public QObject {
    Q_OBJECT
public:
    explicit TApplyUpload(TKVCFGMAIN& form);

    // Connects BtnApply, BtnOK, TimerProcess and Timer2 to the handlers below.
    void Wire();

    void BtnApplyClick();
    void BtnOKClick();
    // The apply sequence; true when the mouse was present and the upload ran.
    bool ApplySettings();
    // Writes one profile's button table, LED block and DPI table.
    void UploadProfile(TMouseProfileInfo AProfile, int AIndex);
    void TimerProcessTimer();
    void Timer2Timer();
    // The worker's callback: sets pointer speed, acceleration and wheel lines from a TMouseParamCopy.
    static void SetSystemMouseParam(void* Buffer, std::uint32_t BufferSize);
    void ProcessMessage();
    void ProcessMessageAndSleep100ms();
    void SendCommand1AndNotify();
    void WriteCPITableLive(const TDeviceCPITable& ATable, int AIndex);
    void WriteLEDConfigLive(const TLEDCONFIG& ALEDConfig, int AIndex);

private:
    [[maybe_unused]] TKVCFGMAIN& F;
};

} // namespace kv
