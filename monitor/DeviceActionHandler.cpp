#include "monitor/DeviceActionHandler.h"

#include "core/ProgramMessages.h"
#include "core/device/HidTransport.h"
#include "core/macro/MouseAgreement.h"
#include "core/settings/DataModule.h"
#include "core/settings/FunctionTables.h"
#include "monitor/MonitorProfile.h"
#include "monitor/ReportDecoder.h"

#include <QLoggingCategory>

#include <exception>

namespace kv::monitor {

Q_LOGGING_CATEGORY(lcActions, "kv.monitor.actions", QtWarningMsg)

TDeviceActionHandler::TDeviceActionHandler(TDM& dm, TMonitorPorts ports)
    : FDM(dm), FPorts(std::move(ports)) {}

void TDeviceActionHandler::WMDeviceAction(std::int64_t wParam, std::int64_t lParam) {
    try {
        const ipc::WindowHandle configWindow = FPorts.FindConfigWindow ? FPorts.FindConfigWindow() : 0;

        if (wParam >= 0 && wParam < kButtonFuncInfoCount) {
            const int key = static_cast<int>(wParam);
            const std::uint16_t functionIndex =
                FDM.FCurrentProfileInfo.ConfigInfo.ButtonFuncInfo[key].FunctionIndex;
            RunButtonFunction(static_cast<std::uint8_t>(key), functionIndex,
                              static_cast<std::uint8_t>(lParam));
            return;
        }

        if (wParam >= kProfileActionBase && wParam < kProfileActionBase + kProfileCount) {
            const int profile = static_cast<int>(wParam - kProfileActionBase);
            // The configuration window hears of it first: the disk writes below may take a while. It
            // answers with WM_PROFILE_CHANGED from inside its handler, which reloads the monitor's
            // records nested in this call.
            if (configWindow != 0 && FPorts.SendMessage)
                FPorts.SendMessage(configWindow, WM_PROFILE_SWITCHED, profile, 0);
            WriteProfileID(FDM, profile);
            FMouseProfileKnown = true;
            // The mouse shows that profile's colour now, whatever was previewed.
            FDM.Backlog().Load();
            FDM.Backlog().PreviewEnded();
            // The mouse's profile is the one whose buttons count, configuration program or not.
            if (FDM.FProfileIndex != profile)
                LoadMouseProfile(FDM, profile);
            return;
        }
        // 19, 20 and every code outside the two ranges: no button, no profile.
        qCDebug(lcActions, "device action %lld ignored", static_cast<long long>(wParam));
    } catch (const std::exception& e) {
        qCWarning(lcActions, "device action %lld failed: %s", static_cast<long long>(wParam), e.what());
    }
}

void TDeviceActionHandler::FollowMouse(const TMouseState& AMouse, bool ATellWindow) {
    try {
        const std::optional<int> seen = FDM.ReadProfileID();
        const int profile = TakeMouseProfile(FDM, AMouse.profile);
        if (!AMouse.profile)
            return;
        FMouseProfileKnown = true;
        // The first answer the monitor gets counts as its start's (the mouse may not have answered at
        // the start itself).
        const bool tellWindow = ATellWindow || !FMouseAnswered;
        FMouseAnswered = true;
        const ipc::WindowHandle configWindow = FPorts.FindConfigWindow ? FPorts.FindConfigWindow() : 0;
        if (configWindow == 0) {
            // Nobody else keeps the level the mouse is on; a level that is the user's word keeps its own.
            FDM.Backlog().Load();
            if (AMouse.level && !FDM.Backlog().IsLevelUsers(profile))
                KeepMouseLevel(*AMouse.level);
            return;
        }
        if (!tellWindow)
            return;
        // A window that followed the profile "ProfileID" named has not heard of this one.
        if (seen && *seen != profile && FPorts.SendMessage)
            FPorts.SendMessage(configWindow, WM_PROFILE_SWITCHED, profile, 0);
        if (AMouse.level && FPorts.PostMessage)
            FPorts.PostMessage(configWindow, WM_CPI_LEVEL_CHANGED, *AMouse.level, kCPILevelRead);
    } catch (const std::exception& e) {
        qCWarning(lcActions, "the mouse's profile not taken: %s", e.what());
    }
}

void TDeviceActionHandler::CompareWithTheMouse(TdnHIDData& hid) {
    try {
        if (!FCompareDue || (FPorts.FindConfigWindow && FPorts.FindConfigWindow() != 0))
            return;
        THIDDataParam request;
        request.UsageAndPage = DeviceUsageAndPage;
        const bool alone = hid.MatchingCollections(request).size() <= 1;
        const TMouseAgreement agreement = ReadMouseAgreement(hid, ProfilesAsKept(FDM));
        FDM.Backlog().Load();
        RecordMouseAgreement(FDM.Backlog(), agreement, alone);
        FCompareDue = !agreement.Answered();
    } catch (const std::exception& e) {
        qCWarning(lcActions, "the mouse not compared with the stores: %s", e.what());
    }
}

void TDeviceActionHandler::KeepMouseLevel(int ALevel) {
    const TMOUSECONFIGINFO& config = FDM.FCurrentProfileInfo.ConfigInfo;
    if (!config.isEnabledLevel(ALevel) || config.CurrentCPIIndex == ALevel)
        return;
    try {
        FDM.StoreProfileCPIIndex(FDM.currentIndex(), ALevel);
    } catch (const std::exception& e) {
        qCWarning(lcActions, "the mouse's level not kept: %s", e.what());
    }
}

void TDeviceActionHandler::MouseLevelPressed(int ALevel) {
    try {
        // The value may have changed since the monitor last looked (the window ran meanwhile).
        FDM.Backlog().Load();
        if (!FMouseProfileKnown) {
            // Some profile of the mouse is on another level now, and nobody can tell which.
            for (int p = 0; p < kProfileCount; ++p)
                FDM.Backlog().SetProfileChanged(p, true);
            return;
        }
        const int profile = FDM.currentIndex();
        if (!FDM.FCurrentProfileInfo.ConfigInfo.isEnabledLevel(ALevel)) {
            // The mouse is on a level the stores have off.
            FDM.Backlog().SetProfileChanged(profile, true);
            return;
        }
        KeepMouseLevel(ALevel);
        // The user's newer word: a level set on the page or waiting for the mouse gives way to it.
        FDM.Backlog().LevelReachedMouse(profile);
    } catch (const std::exception& e) {
        qCWarning(lcActions, "the mouse's level not kept: %s", e.what());
    }
}

void TDeviceActionHandler::RunButtonFunction(std::uint8_t AKeyIndex, std::uint16_t AFunctionIndex,
                                             std::uint8_t AState) {
    Q_UNUSED(AKeyIndex);
    Q_UNUSED(AState);
    if (AFunctionIndex == kMicrophoneMuteFunctionRow && FPorts.MicrophoneMute)
        FPorts.MicrophoneMute();
}

} // namespace kv::monitor
