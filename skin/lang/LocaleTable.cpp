/*
 * Maps Qt locales and language identifiers to rows of one fixed table, each row holding a language
 * identifier, a native name, a two-letter abbreviation and a Qt language and territory. Every
 * lookup scans the table in order, so the first matching row wins. findLocaleByLangId compares
 * identifiers without regard to case. entryFor prefers a row with the locale's own territory and
 * otherwise takes the first row of its language. userLanguageCode and systemLanguageId both handle
 * the C locale and languages absent from the table separately: the first falls back to the
 * locale's own name, the second to "0409".
 */
#include "skin/lang/LocaleTable.h"

#include <algorithm>
#include <array>

namespace kv::lang {

namespace {

using L = QLocale;

// clang-format off
constexpr std::array kLocales = {
    LocaleEntry{"0401", u"العربية",          "ar", L::Arabic,     L::SaudiArabia},
    LocaleEntry{"0402", u"български",        "bg", L::Bulgarian,  L::Bulgaria},
    LocaleEntry{"0403", u"català",           "ca", L::Catalan,    L::Spain},
    LocaleEntry{"0404", u"中文(繁體)",        "ch", L::Chinese,    L::Taiwan},
    LocaleEntry{"0405", u"čeština",          "cs", L::Czech,      L::CzechRepublic},
    LocaleEntry{"0406", u"dansk",            "da", L::Danish,     L::Denmark},
    LocaleEntry{"0407", u"Deutsch",          "de", L::German,     L::Germany},
    LocaleEntry{"0408", u"Ελληνικά",         "el", L::Greek,      L::Greece},
    LocaleEntry{"0409", u"English",          "en", L::English,    L::UnitedStates},
    LocaleEntry{"040a", u"español",          "es", L::Spanish,    L::Spain},
    LocaleEntry{"040b", u"suomi",            "fi", L::Finnish,    L::Finland},
    LocaleEntry{"040c", u"français",         "fr", L::French,     L::France},
    LocaleEntry{"040d", u"עברית",            "he", L::Hebrew,     L::Israel},
    LocaleEntry{"040e", u"magyar",           "hu", L::Hungarian,  L::Hungary},
    LocaleEntry{"040f", u"íslenska",         "is", L::Icelandic,  L::Iceland},
    LocaleEntry{"0410", u"italiano",         "it", L::Italian,    L::Italy},
    LocaleEntry{"0411", u"日本語",            "jp", L::Japanese,   L::Japan},
    LocaleEntry{"0412", u"한국어",            "ko", L::Korean,     L::SouthKorea},
    LocaleEntry{"0413", u"Nederlands",       "nl", L::Dutch,      L::Netherlands},
    LocaleEntry{"0414", u"norsk (bokmål)",   "no", L::NorwegianBokmal, L::Norway},
    LocaleEntry{"0415", u"polski",           "pl", L::Polish,     L::Poland},
    LocaleEntry{"0416", u"português",        "pt", L::Portuguese, L::Brazil},
    LocaleEntry{"0418", u"română",           "ro", L::Romanian,   L::Romania},
    LocaleEntry{"0419", u"русский",          "ru", L::Russian,    L::Russia},
    LocaleEntry{"041a", u"hrvatski",         "hr", L::Croatian,   L::Croatia},
    LocaleEntry{"041b", u"slovenčina",       "sk", L::Slovak,     L::Slovakia},
    LocaleEntry{"041d", u"svenska",          "sv", L::Swedish,    L::Sweden},
    LocaleEntry{"041e", u"ไทย",              "th", L::Thai,       L::Thailand},
    LocaleEntry{"041f", u"Türkçe",           "tr", L::Turkish,    L::Turkey},
    LocaleEntry{"0421", u"Bahasa Indonesia", "in", L::Indonesian, L::Indonesia},
    LocaleEntry{"0422", u"українська",       "uk", L::Ukrainian,  L::Ukraine},
    LocaleEntry{"0424", u"slovenščina",      "sl", L::Slovenian,  L::Slovenia},
    LocaleEntry{"0425", u"eesti",            "et", L::Estonian,   L::Estonia},
    LocaleEntry{"0426", u"latviešu",         "lv", L::Latvian,    L::Latvia},
    LocaleEntry{"0427", u"lietuvių",         "lt", L::Lithuanian, L::Lithuania},
    LocaleEntry{"042a", u"Tiếng Việt",       "vi", L::Vietnamese, L::Vietnam},
    LocaleEntry{"0804", u"中文(简体)",        "ch", L::Chinese,    L::China},
    LocaleEntry{"0807", u"Deutsch",          "de", L::German,     L::Switzerland},
    LocaleEntry{"0809", u"English",          "en", L::English,    L::UnitedKingdom},
    LocaleEntry{"080a", u"español",          "es", L::Spanish,    L::Mexico},
    LocaleEntry{"080c", u"français",         "fr", L::French,     L::Belgium},
    LocaleEntry{"0810", u"italiano",         "it", L::Italian,    L::Switzerland},
    LocaleEntry{"0813", u"Nederlands",       "nl", L::Dutch,      L::Belgium},
    LocaleEntry{"0816", u"português",        "pt", L::Portuguese, L::Portugal},
    LocaleEntry{"0c04", u"中文(繁體)",        "ch", L::Chinese,    L::HongKong},
    LocaleEntry{"0c07", u"Deutsch",          "de", L::German,     L::Austria},
    LocaleEntry{"0c09", u"English",          "en", L::English,    L::Australia},
    LocaleEntry{"0c0a", u"español",          "es", L::Spanish,    L::Spain},
    LocaleEntry{"0c0c", u"français",         "fr", L::French,     L::Canada},
    LocaleEntry{"1004", u"中文(简体)",        "ch", L::Chinese,    L::Singapore},
    LocaleEntry{"1009", u"English",          "en", L::English,    L::Canada},
    LocaleEntry{"100c", u"français",         "fr", L::French,     L::Switzerland},
    LocaleEntry{"1404", u"中文(繁體)",        "ch", L::Chinese,    L::Macao},
    LocaleEntry{"1409", u"English",          "en", L::English,    L::NewZealand},
    LocaleEntry{"1809", u"English",          "en", L::English,    L::Ireland},
};
// clang-format on

// The entry for a locale: same language and territory, else the first entry of the language. Chinese
// in traditional script outside the table's territories maps to Taiwan's entry.
const LocaleEntry* entryFor(const QLocale& locale) {
    // Remembers the first row of the locale's language met so far, which is the answer when no row
    // has the same territory.
    const LocaleEntry* sameLanguage = nullptr;
    // Example: German in Austria matches its own row directly; German in Liechtenstein, which has
    // no row, falls back to the first German row, the one for Germany.
    for (const LocaleEntry& entry : kLocales) {
        if (entry.language != locale.language())
            continue;
        if (entry.territory == locale.territory())
            return &entry;
        if (!sameLanguage)
            sameLanguage = &entry;
    }
    // The script is checked only after the loop, so a traditional-script locale whose territory
    // has a row (China, say) already got that row above. Only one with an unlisted territory
    // reaches this line and is sent to the "0404" row.
    if (sameLanguage && locale.language() == QLocale::Chinese &&
        locale.script() == QLocale::TraditionalChineseScript)
        return findLocaleByLangId(QStringLiteral("0404"));
    return sameLanguage;
}

} // namespace

std::span<const LocaleEntry> localeTable() {
    return kLocales;
}

// Case-insensitive, so "040A" and "040a" find the same row.
const LocaleEntry* findLocaleByLangId(const QString& langId) {
    for (const LocaleEntry& entry : kLocales) {
        if (langId.compare(QLatin1String(entry.langId), Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

QString nativeLanguageName(const QString& langId) {
    const LocaleEntry* entry = findLocaleByLangId(langId);
    // fromUtf16 without a length reads up to the terminator of the u"" literal.
    return entry ? QString::fromUtf16(entry->nativeName) : QString();
}

QString userLanguageCode(const QLocale& locale) {
    // The C locale names no real language, so it is pinned to "en" before the table is searched.
    if (locale.language() == QLocale::C)
        return QStringLiteral("en");
    if (const LocaleEntry* entry = entryFor(locale))
        return QLatin1String(entry->abbrev);
    // For languages without a row: the first two characters of the locale name, lowered, e.g.
    // "sw_KE" gives "sw". Table languages never get here, so their codes stay as the table spells
    // them ("jp", "ch").
    return locale.name().left(2).toLower();
}

QString systemLanguageId(const QLocale& locale) {
    // The C locale skips the lookup and so gets the "0409" default.
    const LocaleEntry* entry = locale.language() == QLocale::C ? nullptr : entryFor(locale);
    // The table stores lower-case identifiers; upper-casing turns "040a" into "040A".
    return entry ? QString::fromLatin1(entry->langId).toUpper() : QStringLiteral("0409");
}

} // namespace kv::lang
