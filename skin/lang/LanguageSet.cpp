/*
 * Implements the language set: LanguageList keeps named tables in file order, and TuiLang turns
 * its originals and tables into LanguageFileContent through content() and builds them back through
 * apply(). Both the file path and the stored-set path go through these two. Selecting a language
 * hands a table to the translation engine, which installs its own copy. While m_loading is true,
 * SetLang only records the name; Loaded later reads FileName from the program folder, picks the
 * system code when AutoSelect is set, and activates the table.
 */
#include "skin/lang/LanguageSet.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/UserPaths.h"
#include "skin/lang/LocaleTable.h"
#include "skin/lang/TranslateEngine.h"

namespace kv {

namespace lang {

QString LanguageList::name(int index) const {
    if (index < 0 || index >= count())
        return {};
    return m_entries[size_t(index)].name;
}

const TextList* LanguageList::table(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return m_entries[size_t(index)].table.get();
}

TextList* LanguageList::table(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    return m_entries[size_t(index)].table.get();
}

// A linear scan from the front, so when names repeat the earliest entry wins, and "EN" and "en"
// find the same entry.
int LanguageList::indexOf(const QString& name) const {
    for (int i = 0; i < count(); ++i) {
        if (m_entries[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void LanguageList::append(const QString& name, std::unique_ptr<TextList> table) {
    // No duplicate check here: AddLang makes that check itself, while apply appends whatever the
    // image holds.
    m_entries.push_back(Entry{name, std::move(table)});
}

} // namespace lang

TuiLang::TuiLang() = default;
TuiLang::~TuiLang() = default;

bool TuiLang::AddLang(const QString& name) {
    // Rejects the same names the writer would refuse, so a set built through AddLang can always be
    // saved; the duplicate test ignores case through indexOf.
    if (lang::TextList::hasLineBreak(name) || !lang::isWellFormedText(name) || m_resources.indexOf(name) >= 0)
        return false;
    m_resources.append(name, std::make_unique<lang::TextList>(true, true));
    return true;
}

const lang::TextList* TuiLang::GetLangTable(const QString& name) const {
    return m_resources.table(m_resources.indexOf(name));
}

void TuiLang::SetLang(const QString& name) {
    m_lang = name;
    if (m_loading)
        return;
    // Compared case-sensitively, unlike the table lookup, so "EN" looks for a table of that name
    // instead of restoring the originals.
    if (name == QLatin1String("en")) {
        ResetTranslationTable();
        return;
    }
    // A name no language carries yields null, which SetTranslationTable ignores, so the current
    // table stays active.
    SetTranslationTable(GetLangTable(name));
}

lang::LanguageFileContent TuiLang::content() const {
    lang::LanguageFileContent c;
    c.originals = m_original.items();
    for (int i = 0; i < m_resources.count(); ++i)
        c.languages.append({m_resources.name(i), m_resources.table(i)->items()});
    return c;
}

void TuiLang::apply(const lang::LanguageFileContent& c) {
    // Originals are replaced but languages are only appended, so applying the same image twice
    // doubles the language list.
    m_original.clear();
    m_original.addAll(c.originals);
    for (const auto& language : c.languages) {
        auto table = std::make_unique<lang::TextList>(true, true);
        table->addAll(language.lines);
        m_resources.append(language.name, std::move(table));
    }
}

TuiLang::LoadResult TuiLang::LoadFromFile(const QString& fileName, QString* error) {
    // Only a regular file of a bounded size: a FIFO of that name would hang the start, and a huge file
    // is no language file.
    QByteArray image;
    QString reason;
    switch (readRegularFile(fileName, lang::kMaxLanguageFileSize, &image, &reason)) {
    case RegularFileStatus::Missing:
        return LoadResult::Missing;
    case RegularFileStatus::Refused:
        if (error)
            *error = reason;
        return LoadResult::Damaged;
    case RegularFileStatus::Read:
        break;
    }
    // parseLanguageFile checks the whole image before apply runs, so a refused image leaves the
    // set unchanged.
    if (!ReadStoredSet(image, &reason)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, reason);
        return LoadResult::Damaged;
    }
    return LoadResult::Loaded;
}

bool TuiLang::SaveToFile(const QString& fileName, QString* error) const {
    // Serializing comes before any file access, so an entry the writer refuses leaves the file
    // untouched.
    const auto bytes = WriteStoredSet(error);
    if (!bytes)
        return false;
    return writeFileAtomically(fileName, *bytes, error);
}

bool TuiLang::ReadStoredSet(const QByteArray& image, QString* error) {
    const auto parsed = lang::parseLanguageFile(image, error);
    if (!parsed)
        return false;
    apply(*parsed);
    return true;
}

std::optional<QByteArray> TuiLang::WriteStoredSet(QString* error) const {
    return lang::serializeLanguageFile(content(), error);
}

void TuiLang::Loaded() {
    m_loading = false;
    if (!m_fileName.isEmpty())
        LoadFromFile(paths::programDir() + QLatin1Char('/') + m_fileName);
    if (m_autoSelect)
        m_lang = GetOSLanguageCodes();
    // Does not go through SetLang, so "en" here looks up a table named "en" instead of restoring
    // the originals.
    if (!m_lang.isEmpty())
        SetTranslationTable(GetLangTable(m_lang));
}

QString TuiLang::GetOSLanguageCodes() {
    return lang::userLanguageCode();
}

} // namespace kv
