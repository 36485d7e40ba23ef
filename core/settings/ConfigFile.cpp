/*
 * Reads the "options", "OtherConfig" and "HelpFiles" sections of config.ini and makes OLE
 * Automation date stamps for new profiles. Each reader comes in three forms: default path,
 * explicit path and loaded IniFile, and each form hands off to the next. The stamp clock is a
 * process-wide std::function guarded by a mutex.
 */
#include "core/settings/ConfigFile.h"

#include "platform/IniFile.h"
#include "platform/UserPaths.h"

#include <QDate>
#include <QTime>

#include <mutex>
#include <utility>

namespace kv {

namespace {

const QString kRegistryPrefix = QStringLiteral("software\\");

std::mutex g_clockMutex;
LocalClock g_clock;

// Sets name=value in a list of name=value pairs: replaces the value of an existing name (compared
// without regard to case), appends a new name, and removes the name when the value is empty.
void setPairValue(QStringList& pairs, const QString& name, const QString& value) {
    // Matching on "name=" keeps "ab" from matching an entry "abc=…", letter case ignored.
    const QString prefix = name + u'=';
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (pairs.at(i).startsWith(prefix, Qt::CaseInsensitive)) {
            // Only the first matching entry is touched, and the function returns right after.
            if (value.isEmpty())
                pairs.removeAt(i);
            else
                pairs[i] = prefix + value;
            return;
        }
    }
    if (!value.isEmpty())
        pairs.append(prefix + value);
}

} // namespace

QString configFilePath() {
    return paths::programDir() + QStringLiteral("/config.ini");
}

void ReadOptionsFromConfigFile(TOptionsFromConfigFile& options) {
    ReadOptionsFromConfigFile(options, configFilePath());
}

void ReadOptionsFromConfigFile(TOptionsFromConfigFile& options, const QString& iniPath) {
    ReadOptionsFromConfigFile(options, IniFile::load(iniPath));
}

void ReadOptionsFromConfigFile(TOptionsFromConfigFile& options, const IniFile& ini) {
    const QString section = QStringLiteral("options");
    // The default already carries the prefix, so without the key it appears twice; installations'
    // stored profiles live under the key formed this way.
    options.ProfileRegFolder = kRegistryPrefix + ini.value(section, QStringLiteral("ProfileRegFolder"),
                                                           QStringLiteral("software\\radizidudozada"));
    options.ProfileFolder = ini.value(section, QStringLiteral("profileFolder"), QStringLiteral("Profile"));
    options.ProfileNamePrefix =
        ini.value(section, QStringLiteral("profilePrefix"), QStringLiteral("Profile"));
    options.ProfileMacroFolder =
        ini.value(section, QStringLiteral("profileMacroFolder"), QStringLiteral("MacroDB"));
}

void ReadOtherConfig(TOtherConfig& config) {
    ReadOtherConfig(config, configFilePath());
}

void ReadOtherConfig(TOtherConfig& config, const QString& iniPath) {
    ReadOtherConfig(config, IniFile::load(iniPath));
}

void ReadOtherConfig(TOtherConfig& config, const IniFile& ini) {
    const QString section = QStringLiteral("OtherConfig");
    config.Nologo = ini.intValue(section, QStringLiteral("NoLogo"), 0);
    config.OfficialWebsite = ini.value(section, QStringLiteral("OfficialWebsite"), QStringLiteral("http://"));

    const QString helpSection = QStringLiteral("HelpFiles");
    QStringList help;
    const QStringList names = ini.keys(helpSection);
    for (const QString& name : names)
        setPairValue(help, name, ini.value(helpSection, name, QString()));
    config.HelpFile = help;
}

double oleDateFromDateTime(const QDateTime& when) {
    if (!when.isValid())
        return 0.0;
    // Subtracting Julian day numbers uses the date as shown and involves no time-zone conversion;
    // the epoch day is computed only once.
    static const qint64 epochDay = QDate(1899, 12, 30).toJulianDay();
    const qint64 days = when.date().toJulianDay() - epochDay;
    const double fraction = when.time().msecsSinceStartOfDay() / 86400000.0;
    // Example: 31 Dec 1899 12:00 gives 1 + 0.5 = 1.5; 28 Dec 1899 18:00 gives -2 - 0.75 = -2.75.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

double NewProfileUID() {
    LocalClock clock;
    {
        std::lock_guard lock(g_clockMutex);
        // The clock is copied under the lock and called outside it, so a concurrent
        // setProfileUIDClock cannot replace it mid-call.
        clock = g_clock;
    }
    return NewProfileUID(clock);
}

double NewProfileUID(const LocalClock& clock) {
    // An empty clock falls back to the system's current local date and time.
    return oleDateFromDateTime(clock ? clock() : QDateTime::currentDateTime());
}

void setProfileUIDClock(LocalClock clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

} // namespace kv
