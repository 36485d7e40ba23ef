/*
 * Keeps the language editor's state without a screen: a list of tabs, one per language, each
 * holding rows that pair an original text with its shown translation, bound to a TuiLang set that
 * is either passed in or owned by the editor. LoadLanguageAndCreateTranslateTabList or
 * OpenLanguageFile must run first, since every editing method refuses while no set is bound.
 * Changes to the originals are written to the set at once and then spread to every grid through
 * rebuildRows. Translations stay in the grids until save rebuilds the set's languages from the
 * tabs. Tab paging is a window of kTabsPerPage tabs starting at m_firstVisible, and it stays off
 * until showTabPage first runs.
 */
#include "skin/LanguageDesignController.h"

#include "platform/UserPaths.h"
#include "skin/lang/LanguageFile.h"
#include "skin/lang/LocaleTable.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace kv {

using lang::TextList;

namespace {

// The translation of `original` in `table`: the value of the first line whose name is `original`
// (case-sensitive). Empty when there is no table, no such line or the line's value is empty.
QString tableValue(const TextList* table, const QString& original) {
    if (!table)
        return {};
    // A linear scan that skips lines without a name, so when a name appears twice the value on its
    // earliest line wins.
    for (const QString& line : table->items()) {
        if (TextList::hasName(line) && TextList::nameOf(line) == original)
            return TextList::valueOf(line);
    }
    return {};
}

// Sets name=value lines of a table, one after the other: a value replaces the first line of that name
// or is added; an empty value removes the first line of that name.
void setTableValues(TextList& table, const std::vector<std::pair<QString, QString>>& values) {
    QStringList lines = table.items();
    QHash<QString, qsizetype> byName;
    // The map is filled from the end, so a name on several lines maps to its lowest index: for
    // "a=1","b=2","a=3", the entry a→2 is overwritten by a→0.
    const auto reindex = [&] {
        byName.clear();
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            if (TextList::hasName(lines[i]))
                byName.insert(TextList::nameOf(lines[i]), i);
        }
    };
    reindex();
    for (const auto& [name, value] : values) {
        const auto found = byName.constFind(name);
        if (value.isEmpty()) {
            if (found != byName.constEnd()) {
                // Removing a line shifts every later index, so the map is rebuilt. A later empty
                // value for the same name then removes the next line of that name.
                lines.removeAt(*found);
                reindex();
            }
            continue;
        }
        const QString line = name + QLatin1Char('=') + value;
        if (found != byName.constEnd()) {
            lines[*found] = line;
        } else {
            // Records the index before appending, so a later value with the same name in the same
            // call replaces this line instead of adding a second one.
            byName.insert(name, lines.size());
            lines.append(line);
        }
    }
    table.clear();
    table.addAll(lines);
}

// Only the first line equal to `text` is removed, and a text that is not in the list leaves it
// unchanged.
void removeEntry(TextList& list, const QString& text) {
    const int index = list.indexOf(text);
    if (index < 0)
        return;
    QStringList items = list.items();
    items.removeAt(index);
    list.clear();
    list.addAll(items);
}

std::vector<EditorLocale> buildEditorLocales() {
    std::vector<EditorLocale> locales;
    for (const lang::LocaleEntry& entry : lang::localeTable()) {
        // The caption is built as "Language (Territory)" from Qt's English names of the table
        // entry.
        locales.push_back({QString::fromLatin1(entry.langId),
                           QStringLiteral("%1 (%2)").arg(QLocale::languageToString(entry.language),
                                                         QLocale::territoryToString(entry.territory))});
    }
    // Two locales of one language and country (sort orders) are told apart by their identifiers.
    QHash<QString, int> uses;
    // Captions are counted first so that a suffix is added only to captions used more than once.
    // Two entries both captioned "German (Germany)" each gain " - " followed by their own
    // identifier.
    for (const EditorLocale& locale : locales)
        ++uses[locale.caption];
    for (EditorLocale& locale : locales) {
        if (uses.value(locale.caption) > 1)
            locale.caption += QStringLiteral(" - ") + locale.langId;
    }
    return locales;
}

} // namespace

const std::vector<EditorLocale>& EditorLocales() {
    // Built once, on the first call, and kept for the rest of the program, so the references and
    // pointers handed out stay valid.
    static const std::vector<EditorLocale> locales = buildEditorLocales();
    return locales;
}

const EditorLocale* FindEditorLocale(const QString& langId) {
    for (const EditorLocale& locale : EditorLocales()) {
        // Returns the first identifier that matches without regard to case.
        if (locale.langId.compare(langId, Qt::CaseInsensitive) == 0)
            return &locale;
    }
    return nullptr;
}

LanguageDesignController::LanguageDesignController() = default;
LanguageDesignController::~LanguageDesignController() = default;

QString LanguageDesignController::fileName() const {
    return m_fileName.isEmpty() ? paths::programDir() + QStringLiteral("/dn.local") : m_fileName;
}

const LanguageDesignController::Tab& LanguageDesignController::tab(int index) const {
    // An out-of-range index gets this shared empty tab, so callers always receive a valid
    // reference.
    static const Tab none;
    if (index < 0 || index >= tabCount())
        return none;
    return m_tabs[size_t(index)];
}

void LanguageDesignController::setCurrentTab(int index) {
    // Accepts -1 to clear the selection and ignores any other index that is out of range.
    if (index >= -1 && index < tabCount())
        m_current = index;
}

void LanguageDesignController::clearTabs() {
    m_tabs.clear();
    m_current = -1;
    m_firstVisible = 0;
    m_paged = false;
}

LanguageDesignController::Tab LanguageDesignController::makeTab(const QString& langId,
                                                                const EditorLocale& locale,
                                                                bool originalWhenUntranslated) const {
    Tab tab{langId, locale.caption, {}};
    // The tab keeps the set's spelling of the name, which may differ in case from the locale's
    // identifier.
    const TextList* table = m_lang->GetLangTable(langId);
    for (const QString& original : m_lang->Original().items()) {
        QString translation = tableValue(table, original);
        // Tabs loaded from the set show the original where no translation exists, while tabs from
        // addLanguage pass false and leave the cell empty.
        if (translation.isEmpty() && originalWhenUntranslated)
            translation = original;
        tab.rows.push_back({original, translation});
    }
    return tab;
}

void LanguageDesignController::LoadLanguageAndCreateTranslateTabList(TuiLang& lang) {
    clearTabs();
    // The owned set is kept when it is the one passed in, as OpenLanguageFile does. It is released
    // only when another set takes its place.
    if (m_ownLang && m_ownLang.get() != &lang)
        m_ownLang.reset();
    m_lang = &lang;
    m_fileDamaged = false;
    const lang::LanguageList& languages = lang.Resources();
    for (int i = 0; i < languages.count(); ++i) {
        const QString name = languages.name(i);
        const EditorLocale* locale = FindEditorLocale(name);
        if (!locale)
            continue; // not a locale identifier: no tab
        // Tabs are matched by caption because names that differ only in case resolve to the same
        // locale. The first spelling met keeps the tab.
        const bool hasTab = std::any_of(m_tabs.begin(), m_tabs.end(),
                                        [locale](const Tab& t) { return t.caption == locale->caption; });
        if (hasTab)
            continue; // the name is present twice
        m_tabs.push_back(makeTab(name, *locale, true));
    }
    if (!m_tabs.empty())
        m_current = 0;
}

TuiLang::LoadResult LanguageDesignController::OpenLanguageFile(const QString& path, QString* error) {
    auto own = std::make_unique<TuiLang>();
    const TuiLang::LoadResult result = own->LoadFromFile(path, error);
    // The set is bound even after a failed or damaged load, so the editor works on whatever
    // LoadFromFile left in it.
    m_ownLang = std::move(own);
    LoadLanguageAndCreateTranslateTabList(*m_ownLang);
    m_fileName = path;
    // This is set after the load call because LoadLanguageAndCreateTranslateTabList clears the
    // flag.
    m_fileDamaged = result == TuiLang::LoadResult::Damaged;
    return result;
}

LanguageDesignController::AddResult LanguageDesignController::addLanguage(const QString& langId) {
    const EditorLocale* locale = FindEditorLocale(langId);
    if (!locale || !m_lang)
        return AddResult::Refused;
    for (int i = 0; i < tabCount(); ++i) {
        // Comparing captions rather than identifiers lets a set name with different case select
        // its existing tab.
        if (m_tabs[size_t(i)].caption == locale->caption) {
            m_current = i;
            return AddResult::Selected;
        }
    }
    m_tabs.push_back(makeTab(locale->langId, *locale, false));
    m_current = tabCount() - 1;
    return AddResult::Added;
}

bool LanguageDesignController::deleteCurrentLanguage() {
    if (m_current < 0 || m_current >= tabCount())
        return false;
    const int removed = m_current;
    m_tabs.erase(m_tabs.begin() + removed);
    // Turns paging on and pulls the window back. With 10 tabs and the window at 2, deleting one
    // leaves 9 tabs with a last start of 1, so the window moves to 1.
    showTabPage();
    // Removing tab 3 selects tab 2, and removing tab 0 selects the new tab 0.
    m_current = m_tabs.empty() ? -1 : std::max(removed - 1, 0);
    return true;
}

bool LanguageDesignController::addConstText(const QString& text, QString* error) {
    const auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!m_lang)
        return refuse(QStringLiteral("no language set is open"));
    if (text.isEmpty())
        return refuse(QStringLiteral("the text is empty"));
    if (TextList::hasLineBreak(text))
        return refuse(QStringLiteral("a text cannot hold a line break"));
    // The duplicate check is an exact, case-sensitive comparison.
    if (m_lang->Original().contains(text))
        return refuse(QStringLiteral("the text is already in the list"));
    m_lang->Original().add(text);
    // Existing translations are kept. The new original's row shows the set's translation, or the
    // text itself.
    refreshGrids();
    return true;
}

bool LanguageDesignController::deleteConstText(int row) {
    if (!m_lang || m_current < 0)
        return false;
    // Grid rows follow the order of the set's originals in every tab, so one row index names the
    // same original in each grid.
    const Tab& current = m_tabs[size_t(m_current)];
    if (row < 0 || row >= int(current.rows.size()))
        return false;
    const QString text = current.rows[size_t(row)].original;
    if (!m_lang->Original().contains(text))
        return false;
    removeEntry(m_lang->Original(), text);
    for (Tab& tab : m_tabs) {
        if (row < int(tab.rows.size()))
            tab.rows.erase(tab.rows.begin() + row);
    }
    return true;
}

bool LanguageDesignController::setTranslation(int tab, int row, const QString& text) {
    if (tab < 0 || tab >= tabCount())
        return false;
    auto& rows = m_tabs[size_t(tab)].rows;
    if (row < 0 || row >= int(rows.size()))
        return false;
    // Only the grid changes; the set learns of the edit on save.
    rows[size_t(row)].translation = text;
    return true;
}

bool LanguageDesignController::applyTextList(const QString& lines) {
    if (!m_lang || m_current < 0)
        return false;
    std::vector<std::pair<QString, QString>> values;
    for (const QString& line : TextList::splitLines(lines)) {
        const QString name = TextList::nameOf(line);
        if (name.isEmpty())
            continue; // no original on this line
        // Order and repeated names are kept, and an empty value is passed on as well.
        values.emplace_back(name, TextList::valueOf(line));
    }
    m_lang->Original().clear();
    for (const auto& value : values)
        m_lang->Original().add(value.first);
    lang::LanguageList& languages = m_lang->Resources();
    if (TextList* table = languages.table(languages.indexOf(m_tabs[size_t(m_current)].langId)))
        setTableValues(*table, values);
    // The parsed values override the selected tab's cells.
    rebuildRows(values);
    return true;
}

void LanguageDesignController::refreshGrids() {
    rebuildRows({});
}

void LanguageDesignController::rebuildRows(const std::vector<std::pair<QString, QString>>& overrides) {
    if (!m_lang)
        return;
    QHash<QString, QString> set;
    for (const auto& [name, value] : overrides)
        set.insert(name, value.isEmpty() ? name : value);
    const QStringList& originals = m_lang->Original().items();
    for (int t = 0; t < tabCount(); ++t) {
        Tab& tab = m_tabs[size_t(t)];
        QHash<QString, QString> shown;
        // The rows are walked backwards so that an original shown twice keeps the translation of
        // its first row.
        for (auto it = tab.rows.rbegin(); it != tab.rows.rend(); ++it)
            shown.insert(it->original, it->translation);
        const TextList* table = m_lang->GetLangTable(tab.langId);
        std::vector<Row> rows;
        rows.reserve(size_t(originals.size()));
        for (const QString& original : originals) {
            QString translation;
            // Each cell is chosen in this order: the override (selected tab only), then what the
            // grid already showed, then the set's table, then the original itself.
            if (t == m_current && set.contains(original)) {
                translation = set.value(original);
            } else if (const auto kept = shown.constFind(original); kept != shown.constEnd()) {
                translation = *kept;
            } else {
                translation = tableValue(table, original);
                if (translation.isEmpty())
                    translation = original;
            }
            rows.push_back({original, translation});
        }
        tab.rows = std::move(rows);
    }
}

bool LanguageDesignController::save(QString* error) {
    const auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!m_lang)
        return refuse(QStringLiteral("no language set is open"));
    const QString path = fileName();
    if (m_fileDamaged)
        return refuse(QStringLiteral("%1 is damaged and was not loaded; it is left as it is").arg(path));

    // Build the new languages first: a set the file format refuses leaves the set and the file as
    // they are.
    lang::LanguageFileContent content;
    content.originals = m_lang->Original().items();
    for (const Tab& tab : m_tabs) {
        std::vector<std::pair<QString, QString>> values;
        for (const Row& row : tab.rows) {
            // An empty original can never be translated; it must not end the list either.
            if (!row.original.isEmpty() && !row.translation.isEmpty())
                values.emplace_back(row.original, row.translation);
        }
        TextList table(true, true);
        // A repeated original collapses to one line whose value comes from its last row, so rows
        // (A,x),(A,y) store "A=y".
        setTableValues(table, values);
        content.languages.append({tab.langId, table.items()});
    }
    QString reason;
    // The content is checked before the set is touched, so a refusal leaves both the set and the
    // file unchanged.
    if (!lang::serializeLanguageFile(content, &reason))
        return refuse(reason);

    lang::LanguageList& languages = m_lang->Resources();
    // Languages without a tab are dropped from the set, and the remaining ones are re-added in tab
    // order.
    languages.clear();
    for (const auto& language : content.languages) {
        m_lang->AddLang(language.name);
        if (TextList* table = languages.table(languages.indexOf(language.name)))
            table->addAll(language.lines);
    }
    // Failures while writing are reported through `error` by SaveToFile.
    return m_lang->SaveToFile(path, error);
}

bool LanguageDesignController::tabVisible(int index) const {
    if (index < 0 || index >= tabCount())
        return false;
    // Before paging starts every tab is visible. Afterwards only tabs from m_firstVisible up to
    // m_firstVisible + 7 are visible.
    return !m_paged || (index >= m_firstVisible && index < m_firstVisible + kTabsPerPage);
}

void LanguageDesignController::showTabPage() {
    m_paged = true;
    // The window never starts past the last full page (a deletion may leave it there).
    m_firstVisible = std::clamp(m_firstVisible, 0, std::max(0, tabCount() - kTabsPerPage));
}

bool LanguageDesignController::nextPage() {
    // With 10 tabs and the window at 2, only 8 tabs lie from the start onward, so the window does
    // not move.
    if (tabCount() - m_firstVisible <= kTabsPerPage)
        return false;
    ++m_firstVisible;
    // The window is clamped again, and paging turns on if it was still off.
    showTabPage();
    return true;
}

bool LanguageDesignController::prevPage() {
    if (m_firstVisible <= 0)
        return false;
    --m_firstVisible;
    // Moving back also turns paging on, because the start is then known to be at least 0.
    showTabPage();
    return true;
}

} // namespace kv
