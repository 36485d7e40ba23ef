#pragma once
// The settings both programs take from config.ini in the program folder (sections "options" in
// TOptionsFromConfigFile, "OtherConfig" in TOtherConfig, and "HelpFiles"), and the creation stamp of a
// new game profile.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kv {

class IniFile;

// Section "options": where the profiles are kept.
struct TOptionsFromConfigFile {
    QString ProfileRegFolder;   // registry key below the user's root: "software\" + the value read
    QString ProfileFolder;      // folder of the profile files below the documents folder
    QString ProfileNamePrefix;  // file-name prefix of the profile files
    QString ProfileMacroFolder; // folder of the macro database
};

// Sections "OtherConfig" and "HelpFiles".
struct TOtherConfig {
    std::int32_t ShowNumLock = 0; // kept for the record layout; nothing sets or reads them
    std::int32_t ShowCapsLock = 0;
    std::int32_t ShowScrollLock = 0;
    std::int32_t ShowLockStatePop = 0;
    QStringList HelpFile; // "name=value" pairs of section "HelpFiles" in file order, no empty values
    std::int32_t Nologo = 0;
    QString OfficialWebsite;
};

// The program folder's "config.ini".
QString configFilePath();

// Fills the four fields from section "options". A missing file, section or key gives the default; a
// key present with an empty value gives "" (for ProfileRegFolder: "software\").
void ReadOptionsFromConfigFile(TOptionsFromConfigFile& options);
void ReadOptionsFromConfigFile(TOptionsFromConfigFile& options, const QString& iniPath);
void ReadOptionsFromConfigFile(TOptionsFromConfigFile& options, const IniFile& ini);

// Sets Nologo and OfficialWebsite from section "OtherConfig" and replaces HelpFile by a new list made
// from section "HelpFiles". The Show* fields are left as they are.
void ReadOtherConfig(TOtherConfig& config);
void ReadOtherConfig(TOtherConfig& config, const QString& iniPath);
void ReadOtherConfig(TOtherConfig& config, const IniFile& ini);

// The clock that stamps new profiles: the current local date and time.
using LocalClock = std::function<QDateTime()>;

// The date and time as shown by `when` (in its own time zone) as an OLE Automation date: days since
// 30 December 1899 00:00, the fraction being the time of day (before that day: the integer part is
// negative and the fraction still counts forward, so -1.25 is 29 December 1899 06:00). An invalid
// date-time gives 0.
double oleDateFromDateTime(const QDateTime& when);

// The creation stamp of a new game profile: the current local date and time as an OLE Automation
// date, read from the process-wide clock (setProfileUIDClock) or from the given one.
double NewProfileUID();
double NewProfileUID(const LocalClock& clock);

// Puts a fixed clock in place for every later NewProfileUID() (tests); an empty clock restores the
// system's local time.
void setProfileUIDClock(LocalClock clock);

} // namespace kv
