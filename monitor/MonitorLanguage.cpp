/*
 * Brings the language component in line with the language index stored in the all-settings record,
 * then translates the five monitor texts in whatever language is in force after that step.
 */
#include "monitor/MonitorLanguage.h"

#include "core/SharedNames.h"
#include "core/settings/DataModule.h"
#include "skin/lang/LanguageComponent.h"
#include "skin/lang/TranslateEngine.h"

namespace kv::monitor {

TMonitorTexts ApplyLanguage(TdnLanguage& language, const TDM& dm) {
    const int wanted = dm.FAllProfileSettingInfo.CurrentLanguage;
    // The current short ID is mapped back to an index so that a language already selected is not
    // set again; an empty short ID for the wanted index leaves the current language in place.
    if (language.GetLanguageIndexByShortID(language.Lang()) != wanted) {
        const QString shortId = language.GetLanguageShortIDByIndex(wanted);
        if (!shortId.isEmpty())
            language.SetLang(shortId);
    }
    TMonitorTexts texts;
    texts.Config = TranslateText(QStringLiteral("Config"));
    texts.About = TranslateText(QStringLiteral("About"));
    texts.Exit = TranslateText(QStringLiteral("Exit"));
    texts.TrayHint = TranslateText(QString::fromLatin1(MonitorTrayHint));
    texts.AppTitle = TranslateText(QString::fromLatin1(MonitorAppTitle));
    return texts;
}

} // namespace kv::monitor
