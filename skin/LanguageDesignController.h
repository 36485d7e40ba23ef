#pragma once
// The logic of the language editor (TdnLanguageDesignForm), without a screen: one tab per language of a
// language set, each a grid of rows (original text, translation), the list of original texts, paging
// of the tab row, and saving the grids back into the set and the language file.
//
// The grids are the editor's working copy: translations typed into them reach the set only when the
// editor saves ("Save to language file"), which rebuilds the set's languages from the tabs and writes
// the file atomically. The buttons that change the list of originals (add, delete, the text list) act
// on the set at once.
//
//     kv::LanguageDesignController editor;
//     editor.LoadLanguageAndCreateTranslateTabList(language);   // or OpenLanguageFile(path)
//     editor.addLanguage("0407");
//     editor.setTranslation(editor.currentTab(), 0, "Anwenden");
//     editor.save(&error);

#include "skin/lang/LanguageSet.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kv {

// A locale the editor offers: its language identifier ("0409") and the caption of its tab and of its
// entry in the locale list ("English (United States)"). Captions are unique.
struct EditorLocale {
    QString langId;
    QString caption;
};

// Every locale the editor offers, in table order.
const std::vector<EditorLocale>& EditorLocales();
// The locale of a language name, compared without regard to case; null when the name is not a locale
// identifier (such as "CH").
const EditorLocale* FindEditorLocale(const QString& langId);

class LanguageDesignController {
public:
    struct Row {
        QString original;
        QString translation;
    };
    struct Tab {
        QString langId;  // the language name as the set carries it
        QString caption; // the locale's caption
        std::vector<Row> rows;
    };
    enum class AddResult { Added, Selected, Refused };

    LanguageDesignController();
    ~LanguageDesignController();
    LanguageDesignController(const LanguageDesignController&) = delete;
    LanguageDesignController& operator=(const LanguageDesignController&) = delete;

    // Edits `lang` (owned by the caller, which must outlive the editor): one tab per language whose
    // name is a locale identifier, a name present twice getting one tab. Tabs built before are dropped.
    void LoadLanguageAndCreateTranslateTabList(TuiLang& lang);
    // Edits a set of the editor's own, read from `path` (which also becomes the file to save). A missing
    // file gives an empty set. A damaged file loads nothing (Damaged, reason in *error) and is never
    // written over by save().
    TuiLang::LoadResult OpenLanguageFile(const QString& path, QString* error = nullptr);

    // The set being edited; null before one was given.
    TuiLang* language() const { return m_lang; }
    // True when the set is the editor's own (OpenLanguageFile).
    bool ownsLanguage() const { return bool(m_ownLang); }
    // The language file save() writes; the program folder's "dn.local" unless set.
    QString fileName() const;
    void setFileName(const QString& path) { m_fileName = path; }

    int tabCount() const { return int(m_tabs.size()); }
    // Tab `index`; an empty tab when out of range.
    const Tab& tab(int index) const;
    // Index of the selected tab; -1 when none.
    int currentTab() const { return m_current; }
    void setCurrentTab(int index);

    // Adds a tab for the locale `langId`, filled from the set's language of that name (empty
    // translations where it has none). A locale that already has a tab only selects it (Selected); an
    // identifier that is no locale changes nothing (Refused). The language enters the set on save().
    AddResult addLanguage(const QString& langId);
    // Removes the selected tab and selects the one before it (the first when the first was removed).
    // The language leaves the set on save(). False when no tab is selected.
    bool deleteCurrentLanguage();

    // Adds an original text to the set and to every grid. Refused (false, reason in *error) when it is
    // empty, already known or holds a line break.
    bool addConstText(const QString& text, QString* error = nullptr);
    // Deletes the original of row `row` of the selected tab from the set and that row from every grid.
    // False when there is no such row or its text is no original of the set.
    bool deleteConstText(int row);
    // Sets the translation shown in a grid cell. False when there is no such cell.
    bool setTranslation(int tab, int row, const QString& text);

    // Replaces the originals by the names of "original=translation" lines (lines without a name are
    // skipped) and sets those translations for the selected tab's language: in the set's table when
    // the set holds the language, and in the tab's grid. False when no tab is selected.
    bool applyTextList(const QString& lines);
    // Gives every grid a row per original of the set. Translations already in a grid stay; a new row
    // shows the language's translation, or the original itself where it has none.
    void refreshGrids();

    // Rebuilds the set's languages from the tabs (in tab order; an empty translation stores no line)
    // and writes the set to fileName() atomically. Refused with the set and the file untouched when an
    // entry holds a line break, when the file was found damaged on opening, or when there is no set.
    bool save(QString* error = nullptr);

    // Paging of the tab row: once paged, 8 tabs from firstVisibleTab() are shown.
    static constexpr int kTabsPerPage = 8;
    int firstVisibleTab() const { return m_firstVisible; }
    bool tabVisible(int index) const;
    // Moves the window one tab on when more than 8 tabs lie from it on; true when it moved.
    bool nextPage();
    // Moves the window one tab back when it is not at the first tab; true when it moved.
    bool prevPage();

private:
    void clearTabs();
    Tab makeTab(const QString& langId, const EditorLocale& locale, bool originalWhenUntranslated) const;
    void rebuildRows(const std::vector<std::pair<QString, QString>>& overrides);
    void showTabPage();

    TuiLang* m_lang = nullptr;
    std::unique_ptr<TuiLang> m_ownLang;
    bool m_fileDamaged = false;
    QString m_fileName;
    std::vector<Tab> m_tabs;
    int m_current = -1;
    int m_firstVisible = 0;
    bool m_paged = false;
};

} // namespace kv
