#pragma once
// TdnLanguageDesignForm: the editor in which the translations of a language set are written. One tab
// per language, each a two-column grid (original text, translation); buttons to add and delete
// languages and original texts, a pop-up that takes a list of "original=translation" lines, and
// "Save to language file", which rebuilds the set's languages from the grids and writes the file.
// The logic lives in LanguageDesignController; this is the window over it.
//
// It is a design-time tool: the programs never open it. It is reached through the design-time actions
// of the language component below, and through the tool program kvlangedit:
//
//     kv::ActivateLanguageDesign(*language);            // collect the texts of the open forms, edit them
//     kv::ShowLanguageEditor(set, parent, "/path/dn.local");

#include "skin/LanguageDesignController.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace kv {

class TdnLanguage;

class TdnLanguageDesignForm : public QDialog {
    Q_OBJECT
public:
    explicit TdnLanguageDesignForm(QWidget* parent = nullptr);
    ~TdnLanguageDesignForm() override;

    // Edits `lang` (owned by the caller): builds one tab per language. Saving then closes the editor.
    void LoadLanguageAndCreateTranslateTabList(TuiLang& lang);
    // Edits a set of the editor's own read from `path`, the file it saves to. A damaged file loads
    // nothing and is never written over (Damaged, reason in *error).
    TuiLang::LoadResult OpenLanguageFile(const QString& path, QString* error = nullptr);
    // The file "Save to language file" writes; the program folder's "dn.local" unless set.
    void SetLanguageFileName(const QString& path);
    QString LanguageFileName() const;

    LanguageDesignController& Controller() { return m_controller; }
    // The grid of tab `index`; null when out of range.
    QTableWidget* Grid(int index) const;

    // The components.
    QComboBox* LangCombo = nullptr;
    QPushButton* BtnAddLanguage = nullptr;
    QPushButton* BtnDelet = nullptr;
    QPushButton* BtnPrevPage = nullptr;
    QPushButton* BtnNextPage = nullptr;
    QTabWidget* TabControl1 = nullptr;
    QFrame* PopupTextList = nullptr;
    QPlainTextEdit* MemoTextList = nullptr;
    QPushButton* BtnSaveTextList = nullptr;
    QLineEdit* TBConstText = nullptr;
    QPushButton* BTNADDConstText = nullptr;
    QPushButton* BTNDELCONSTTEXT = nullptr;
    QPushButton* sbtnsavelanguagetofile = nullptr;
    QPushButton* SpeedButton2 = nullptr;
    // The form's own language component: it makes the editor a form that follows language switches.
    TdnLanguage* dnLanguage1 = nullptr;

    static constexpr int kClientWidth = 930;
    static constexpr int kClientHeight = 508;

public slots:
    void BtnAddLanguageClick();
    void BtnDeletClick();
    void BTNADDConstTextClick();
    void BTNDELCONSTTEXTClick();
    void BtnSaveClick();
    void SpeedButton2Click();
    void BtnSaveTextListClick();
    void BtnNextPageMouseUp();
    void BtnPrevPageMouseUp();

protected:
    // Without a set to edit, the editor opens the language file itself.
    void showEvent(QShowEvent* event) override;

private:
    void rebuildTabs();
    QWidget* createTabPage(int index);
    void fillGrid(int index);
    void fillGrids();
    void showTabPage();
    void gridItemChanged(QTableWidget* grid, QTableWidgetItem* item);
    void updateTitle();

    LanguageDesignController m_controller;
    bool m_syncing = false;
};

// Opens the editor modally on `lang`; "Save to language file" writes `fileName` (the program folder's
// "dn.local" when empty) and closes it. Returns the dialog's result.
int ShowLanguageEditor(TuiLang& lang, QWidget* parent = nullptr, const QString& fileName = {});

// The language component's design-time collect action: gathers every text of the open forms and
// scenes and the texts the programs build at run time into the component's originals, then opens the
// editor on the component.
int ActivateLanguageDesign(TdnLanguage& lang, QWidget* parent = nullptr, const QString& fileName = {});

// The language component's design-time file load: asks for a language file and replaces the
// component's languages and originals by the file's. A damaged file changes nothing. False when nothing
// was chosen or the file could not be loaded (reason in *error).
bool ActivateLanguageLoadFromFile(TuiLang& lang, QWidget* parent = nullptr, QString* error = nullptr);
// What the file load does once a file is chosen.
TuiLang::LoadResult ReplaceLanguagesFromFile(TuiLang& lang, const QString& path, QString* error = nullptr);

} // namespace kv
