#pragma once
// Factory defaults of the stored records. Each function writes its fields into the record it is given
// and leaves every other byte as it was, so a reset keeps what the defaults do not cover (a profile's
// macro list, wheel functions, lift-off value ...). The data module's stores run them on their images.

#include "core/settings/ProfileRecords.h"

#include <QString>

namespace kv {

// Game profile `profileIndex` (0..4): every button, the mouse settings, the five DPI levels and the LED.
// Profiles differ only in the LED colour and the current DPI level. `profileUID` is the creation stamp
// (NewProfileUID()).
void RestoreGameProfileDefaults(TMouseProfileInfo& info, int profileIndex, double profileUID);

// The test profile: the whole record cleared first, then five mouse buttons and fourteen
// microphone-mute buttons, 125 reports per second and a red LED.
void RestoreTestProfileDefaults(TMouseProfileInfo& info, double profileUID);

// The all-settings record: all five profiles kept in the registry, the third profile current, the
// first language.
void RestoreAllSettingsDefaults(TALLGAMESINFO& info);

// The setting group: profile n (1..5) kept in the registry value and file `prefix` n ".pfd" under
// `regFolder`, its file in `profilePath` (a folder path ending with "/") and its macros in
// DefaultMacroFolder(profilePath, prefix, n). Creates no folder.
void RestoreSettingGroupDefaults(TProfileSettingGroup& group, const QString& prefix, const QString& regFolder,
                                 const QString& profilePath);
// The file name and macro folder that the setting-group defaults give profile n (1..5).
QString DefaultProfileFileName(const QString& prefix, int n);
QString DefaultMacroFolder(const QString& profilePath, const QString& prefix, int n);

// Partial defaults of a working profile: four DPI levels (the fifth cleared), level 1 current and X/Y
// linked on levels 0..3.
void RestoreToDefaultCPISetting(TMouseProfileInfo& info);
// Partial defaults of a working profile: 125 reports per second, a red LED, brightness 2, breathing 3.
void RestoreToDefaultLightAndReportAdvancedSetting(TMouseProfileInfo& info);

} // namespace kv
