#pragma once
// Our own table of the languages the programs can name: Windows language identifiers (four hex digits,
// as the language file and the skin folders use them) with the native name of the language and the
// Qt locale they correspond to. Built once, never changed.

#include <QLocale>
#include <QString>

#include <span>

namespace kv::lang {

struct LocaleEntry {
    const char* langId;         // "0409": the language identifier, four lower-case hex digits
    const char16_t* nativeName; // the language's name in that language: "English", u"中文(简体)"
    const char* abbrev;         // first two letters of the Windows abbreviated language name: "en", "ch"
    QLocale::Language language;
    QLocale::Territory territory;
};

// Every entry, in identifier order.
std::span<const LocaleEntry> localeTable();
// The entry of a language identifier, compared without regard to case; null when unknown.
const LocaleEntry* findLocaleByLangId(const QString& langId);
// The native language name of an identifier; empty when unknown.
QString nativeLanguageName(const QString& langId);

// The user's language as the two lower-case letters the Windows programs used ("en" for English,
// "ch" for Chinese, "jp" for Japanese...), from the default QLocale. "en" for the C locale.
QString userLanguageCode(const QLocale& locale = QLocale());
// The system language identifier as four upper-case hex digits ("0409"), from the default QLocale;
// "0409" when the locale has no identifier in the table.
QString systemLanguageId(const QLocale& locale = QLocale());

} // namespace kv::lang
