#include "monitor/MonitorProfile.h"

#include "core/settings/DataModule.h"

#include <QLoggingCategory>

#include <exception>

namespace kv::monitor {

Q_LOGGING_CATEGORY(lcProfile, "kv.monitor.profile", QtWarningMsg)

bool WriteProfileID(const TDM& dm, int AValue) {
    const QString& key = dm.FOptionsFromConfigFile.ProfileRegFolder;
    const registry::Registry& reg = dm.Registry();
    if (!reg.openKey(registry::HKEY_CURRENT_USER, key, false))
        return false;
    // Each write ends with a disk sync: a value that is already there is not written again (a switch
    // made on the mouse reaches here twice, once nested in the configuration program's answer).
    if (reg.readInteger(registry::HKEY_CURRENT_USER, key, kProfileIDValueName) == AValue)
        return true;
    QString error;
    if (!reg.writeInteger(registry::HKEY_CURRENT_USER, key, kProfileIDValueName, AValue, &error)) {
        qCWarning(lcProfile, "ProfileID not written: %s", qPrintable(error));
        return false;
    }
    return true;
}

bool LoadMouseProfile(TDM& dm, int AProfileIndex) {
    if (!TDM::IsProfileIndexInRange(AProfileIndex))
        return false;
    try {
        dm.LoadProfileInfoFromRegistry(AProfileIndex);
        return dm.SwitchToProfile(AProfileIndex);
    } catch (const std::exception& e) {
        qCWarning(lcProfile, "profile %d not loaded: %s", AProfileIndex, e.what());
        return false;
    }
}

int TakeMouseProfile(TDM& dm, std::optional<int> AMouseProfile) {
    int profile = dm.FAllProfileSettingInfo.currentGame();
    if (AMouseProfile && TDM::IsProfileIndexInRange(*AMouseProfile))
        profile = *AMouseProfile;
    else if (const std::optional<int> seen = dm.ReadProfileID())
        profile = *seen;
    WriteProfileID(dm, profile);
    LoadMouseProfile(dm, profile);
    return profile;
}

} // namespace kv::monitor
