#pragma once
// TuiLang: a language set. It knows the original texts (`Original`) and a list of languages
// (`Resources`, a LanguageList), each a name with a translation table of "original=translation" lines,
// reads and writes them in the language-file format, and switches the engine's active table by language
// name.

#include "skin/lang/LangTextList.h"
#include "skin/lang/LanguageFile.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kv {

namespace lang {

// The languages of a set in file order: a name (compared without regard to case) and its table
// (sorted, case-sensitive). Several entries may carry the same name; the first one wins look-ups.
class LanguageList {
public:
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    // Name of entry `index`; empty when out of range.
    QString name(int index) const;
    // Table of entry `index`; null when out of range.
    const TextList* table(int index) const;
    TextList* table(int index);
    // Position of the first entry carrying `name`, compared without regard to case; -1 when none.
    int indexOf(const QString& name) const;

    void append(const QString& name, std::unique_ptr<TextList> table);
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        QString name;
        std::unique_ptr<TextList> table;
    };
    std::vector<Entry> m_entries;
};

} // namespace lang

class TuiLang {
public:
    enum class LoadResult { Loaded, Missing, Damaged };

    TuiLang();
    virtual ~TuiLang();
    TuiLang(const TuiLang&) = delete;
    TuiLang& operator=(const TuiLang&) = delete;

    lang::TextList& Original() { return m_original; }
    const lang::TextList& Original() const { return m_original; }
    lang::LanguageList& Resources() { return m_resources; }
    const lang::LanguageList& Resources() const { return m_resources; }

    // Appends a language with an empty table unless one of that name exists (or the name holds a line
    // break or an unpaired surrogate, which could never be a language name). True when it was added.
    bool AddLang(const QString& name);
    // The table of the first language carrying `name` (without regard to case); null when none.
    const lang::TextList* GetLangTable(const QString& name) const;

    // The language last selected on the set.
    virtual QString Lang() const { return m_lang; }
    // Selects a language: "en" restores the originals; another name activates that language's table
    // (a name no language carries leaves the active table as it is).
    virtual void SetLang(const QString& name);

    // Reads a language file and appends its languages after those present; the originals are replaced.
    // A missing file changes nothing (Missing); a damaged one, or one that is no regular file or larger
    // than 16 MiB, changes nothing and is reported (Damaged, reason in *error).
    LoadResult LoadFromFile(const QString& fileName, QString* error = nullptr);
    // Writes the set to a file, replacing it atomically. False (file untouched) when an entry holds a
    // line break or an unpaired surrogate, or the write fails.
    bool SaveToFile(const QString& fileName, QString* error = nullptr) const;

    // The set stored with a form ("ResourcesBin"): same format, same rules.
    bool ReadStoredSet(const QByteArray& image, QString* error = nullptr);
    std::optional<QByteArray> WriteStoredSet(QString* error = nullptr) const;

    // The load-time step after the stored set was read: the file named by FileName from the program
    // folder, then the system's two-letter language code as `Lang` when AutoSelect is set, then that
    // language's table when one carries the name.
    void Loaded();

    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool on) { m_autoSelect = on; }
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    bool StoreInForm() const { return m_storeInForm; }
    void SetStoreInForm(bool on) { m_storeInForm = on; }

    // The user's language as two lower-case letters ("en", "ch"); see lang::userLanguageCode.
    static QString GetOSLanguageCodes();

protected:
    // True until Loaded has run: a language selected meanwhile only records its name.
    bool m_loading = true;
    QString m_lang;

    lang::LanguageFileContent content() const;
    void apply(const lang::LanguageFileContent& content);

private:
    lang::TextList m_original{true, true};
    lang::LanguageList m_resources;
    bool m_autoSelect = true;
    bool m_storeInForm = true;
    QString m_fileName;
};

} // namespace kv
