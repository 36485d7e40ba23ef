// Apply and upload: stubs to be filled with the apply sequence.
#include "cfg/ApplyUpload.h"

#include "cfg/MainConfig.h"

namespace kv {

TApplyUpload::TApplyUpload(TKVCFGMAIN& form) : QObject(nullptr), F(form) {}

// Will connect APPLY, OK and the two timers.
void TApplyUpload::Wire() {}

// Will run ApplySettings with APPLY disabled meanwhile.
void TApplyUpload::BtnApplyClick() {}

// Will run ApplySettings and start the close timer when it succeeded.
void TApplyUpload::BtnOKClick() {}

// Will save everything, set the mouse parameters and upload the changed profiles and macros.
bool TApplyUpload::ApplySettings() {
    return false;
}

// Will write the profile's button table, LED block and DPI table.
void TApplyUpload::UploadProfile(TMouseProfileInfo, int) {}

// Will advance the progress bar.
void TApplyUpload::TimerProcessTimer() {}

// Will close the window once the progress bar is hidden.
void TApplyUpload::Timer2Timer() {}

// Will set pointer speed, acceleration and wheel lines (on the worker thread).
void TApplyUpload::SetSystemMouseParam(void*, std::uint32_t) {}

// Will let the application process its pending messages once.
void TApplyUpload::ProcessMessage() {}

// Will process pending messages, then sleep 100 ms.
void TApplyUpload::ProcessMessageAndSleep100ms() {}

// Will send command 1 with (1, 0) and tell the monitor.
void TApplyUpload::SendCommand1AndNotify() {}

// Will write a DPI table to the mouse now.
void TApplyUpload::WriteCPITableLive(const TDeviceCPITable&, int) {}

// Will write an LED block to the mouse now.
void TApplyUpload::WriteLEDConfigLive(const TLEDCONFIG&, int) {}

} // namespace kv
