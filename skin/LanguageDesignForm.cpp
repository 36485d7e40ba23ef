/*
 * Builds the translation editor dialog and keeps its tab widget and grids in step with a
 * LanguageDesignController, which holds the languages, their rows, the current tab and the file
 * name. Each user action goes to the controller first; the form then rebuilds, refills or re-shows
 * tabs from the controller's state. The m_syncing flag marks updates the form makes itself, so the
 * tab and grid signals those updates raise are not fed back to the controller as user edits. The
 * free functions at the end open the editor modally on a set, or replace a set's languages from a
 * chosen file.
 */
#include "skin/LanguageDesignForm.h"

#include "skin/lang/LanguageComponent.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace kv {

namespace {

// Each toolbar and status-bar button is made here with autoDefault off, so a focused button does
// not become the dialog's default and Enter in the text box does not click it.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

// Starting pixel widths of the two columns, applied to each new tab's grid.
constexpr int kOriginalColumnWidth = 380;
constexpr int kTranslationColumnWidth = 440;
// Rows the language list shows before it scrolls.
constexpr int kComboVisibleRows = 20;

} // namespace

TdnLanguageDesignForm::TdnLanguageDesignForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dnLanguageDesignForm"));
    resize(kClientWidth, kClientHeight);
    auto* layout = new QVBoxLayout(this);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("ToolBar1"));
    auto* toolLayout = new QHBoxLayout(toolbar);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    toolLayout->addWidget(new QLabel(QStringLiteral("Langs List："), toolbar));
    LangCombo = new QComboBox(toolbar);
    LangCombo->setObjectName(QStringLiteral("LangCombo"));
    LangCombo->setMaxVisibleItems(kComboVisibleRows);
    toolLayout->addWidget(LangCombo, 1);
    BtnAddLanguage = makeButton(toolbar, "BtnAddLanguage", QStringLiteral("Add Language"));
    BtnDelet = makeButton(toolbar, "BtnDelet", QStringLiteral("Delete Language"));
    BtnPrevPage = makeButton(toolbar, "BtnPrevPage", QStringLiteral("Prev Page"));
    BtnNextPage = makeButton(toolbar, "BtnNextPage", QStringLiteral("Next Page"));
    for (QPushButton* button : {BtnAddLanguage, BtnDelet, BtnPrevPage, BtnNextPage})
        toolLayout->addWidget(button);
    layout->addWidget(toolbar);

    TabControl1 = new QTabWidget(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    layout->addWidget(TabControl1, 1);

    auto* statusBar = new QWidget(this);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));
    auto* statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(new QLabel(QStringLiteral("Type Text to translate:"), statusBar));
    TBConstText = new QLineEdit(statusBar);
    TBConstText->setObjectName(QStringLiteral("TBConstText"));
    statusLayout->addWidget(TBConstText, 1);
    BTNADDConstText = makeButton(statusBar, "BTNADDConstText", QStringLiteral("Add Const Text"));
    BTNDELCONSTTEXT = makeButton(statusBar, "BTNDELCONSTTEXT", QStringLiteral("Delete Item From List"));
    sbtnsavelanguagetofile =
        makeButton(statusBar, "sbtnsavelanguagetofile", QStringLiteral("Save to language file"));
    SpeedButton2 = makeButton(statusBar, "SpeedButton2", QStringLiteral("Get/Set Text List"));
    for (QPushButton* button : {BTNADDConstText, BTNDELCONSTTEXT, sbtnsavelanguagetofile, SpeedButton2})
        statusLayout->addWidget(button);
    layout->addWidget(statusBar);

    // As a Qt::Popup the frame is its own top-level window, which Qt closes when the user clicks
    // outside it; SpeedButton2Click places it beside its button each time it opens.
    PopupTextList = new QFrame(this, Qt::Popup);
    PopupTextList->setObjectName(QStringLiteral("PopupTextList"));
    PopupTextList->setFrameShape(QFrame::Box);
    PopupTextList->resize(560, 320);
    auto* popupLayout = new QVBoxLayout(PopupTextList);
    MemoTextList = new QPlainTextEdit(PopupTextList);
    MemoTextList->setObjectName(QStringLiteral("MemoTextList"));
    MemoTextList->setLineWrapMode(QPlainTextEdit::NoWrap);
    popupLayout->addWidget(MemoTextList, 1);
    BtnSaveTextList = makeButton(PopupTextList, "BtnSaveTextList", QStringLiteral("Save"));
    popupLayout->addWidget(BtnSaveTextList, 0, Qt::AlignRight);

    // FormCreate: the locales the editor offers.
    for (const EditorLocale& locale : EditorLocales())
        LangCombo->addItem(locale.caption, locale.langId);
    // Each entry's data is its langId, which BtnAddLanguageClick reads; no entry is chosen at
    // start, so Add Language does nothing until the user picks one.
    LangCombo->setCurrentIndex(-1);

    connect(BtnAddLanguage, &QPushButton::clicked, this, &TdnLanguageDesignForm::BtnAddLanguageClick);
    connect(BtnDelet, &QPushButton::clicked, this, &TdnLanguageDesignForm::BtnDeletClick);
    connect(BtnPrevPage, &QPushButton::clicked, this, &TdnLanguageDesignForm::BtnPrevPageMouseUp);
    connect(BtnNextPage, &QPushButton::clicked, this, &TdnLanguageDesignForm::BtnNextPageMouseUp);
    connect(BTNADDConstText, &QPushButton::clicked, this, &TdnLanguageDesignForm::BTNADDConstTextClick);
    connect(BTNDELCONSTTEXT, &QPushButton::clicked, this, &TdnLanguageDesignForm::BTNDELCONSTTEXTClick);
    connect(sbtnsavelanguagetofile, &QPushButton::clicked, this, &TdnLanguageDesignForm::BtnSaveClick);
    connect(SpeedButton2, &QPushButton::clicked, this, &TdnLanguageDesignForm::SpeedButton2Click);
    connect(BtnSaveTextList, &QPushButton::clicked, this, &TdnLanguageDesignForm::BtnSaveTextListClick);
    // Tab changes the form makes itself while rebuilding, hiding or selecting tabs happen with
    // m_syncing set and are not reported; only the user's own tab switches move the controller's
    // current tab.
    connect(TabControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_syncing)
            m_controller.setCurrentTab(index);
    });

    dnLanguage1 = new TdnLanguage(this);
    dnLanguage1->setObjectName(QStringLiteral("dnLanguage1"));
    // The title shows the controller's file name with native separators and is refreshed wherever
    // that name can change.
    updateTitle();
}

TdnLanguageDesignForm::~TdnLanguageDesignForm() = default;

void TdnLanguageDesignForm::LoadLanguageAndCreateTranslateTabList(TuiLang& lang) {
    m_controller.LoadLanguageAndCreateTranslateTabList(lang);
    rebuildTabs();
}

// The tabs are rebuilt whatever the result, so after a damaged or missing file they show whatever
// the controller now holds.
TuiLang::LoadResult TdnLanguageDesignForm::OpenLanguageFile(const QString& path, QString* error) {
    const TuiLang::LoadResult result = m_controller.OpenLanguageFile(path, error);
    rebuildTabs();
    updateTitle();
    return result;
}

void TdnLanguageDesignForm::SetLanguageFileName(const QString& path) {
    m_controller.setFileName(path);
    updateTitle();
}

QString TdnLanguageDesignForm::LanguageFileName() const {
    return m_controller.fileName();
}

void TdnLanguageDesignForm::updateTitle() {
    setWindowTitle(QDir::toNativeSeparators(m_controller.fileName()));
}

QTableWidget* TdnLanguageDesignForm::Grid(int index) const {
    // QTabWidget::widget gives null for an index out of range, so a bad index yields null here
    // instead of failing.
    QWidget* page = TabControl1->widget(index);
    return page ? page->findChild<QTableWidget*>() : nullptr;
}

void TdnLanguageDesignForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Once a set was given through LoadLanguageAndCreateTranslateTabList or a file was opened,
    // showing the dialog again reloads nothing.
    if (m_controller.language())
        return;
    // FormShow: shown without a set, the editor edits the language file on its own.
    QString error;
    if (OpenLanguageFile(m_controller.fileName(), &error) == TuiLang::LoadResult::Damaged) {
        // The warning is posted through a zero-delay timer so it opens after the dialog has
        // finished showing, not from inside the show event; the message is copied into the lambda
        // because the local string is gone by then.
        QTimer::singleShot(0, this, [this, error] { QMessageBox::warning(this, windowTitle(), error); });
    }
}

QWidget* TdnLanguageDesignForm::createTabPage(int index) {
    const LanguageDesignController::Tab& tab = m_controller.tab(index);
    // Made without a parent; addTab takes it into the tab widget, and rebuildTabs and
    // BtnDeletClick delete it when its tab is removed.
    auto* page = new QWidget;
    // Tags the page with the language it shows.
    page->setProperty("kvLangId", tab.langId);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QTableWidget(0, 2, page);
    grid->setObjectName(QStringLiteral("Grid"));
    grid->horizontalHeader()->hide();
    grid->setColumnWidth(0, kOriginalColumnWidth);
    grid->setColumnWidth(1, kTranslationColumnWidth);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(grid);
    // The grid is captured rather than a tab index, because indexes shift when earlier tabs are
    // deleted; gridItemChanged looks up the page's position at edit time.
    connect(grid, &QTableWidget::itemChanged, this,
            [this, grid](QTableWidgetItem* item) { gridItemChanged(grid, item); });
    return page;
}

void TdnLanguageDesignForm::gridItemChanged(QTableWidget* grid, QTableWidgetItem* item) {
    // Only column 1 is reported, since fillGrid makes column 0 read-only; changes arriving while
    // m_syncing is set are the form's own writes.
    if (m_syncing || item->column() != 1)
        return;
    // The grid's parent is the page made in createTabPage, so the page's current position in the
    // tab widget is the tab index the controller uses.
    const int index = TabControl1->indexOf(grid->parentWidget());
    m_controller.setTranslation(index, item->row(), item->text());
}

void TdnLanguageDesignForm::fillGrid(int index) {
    QTableWidget* grid = Grid(index);
    if (!grid)
        return;
    // The previous flag is restored rather than cleared, because rebuildTabs and
    // BtnAddLanguageClick call this while they hold m_syncing themselves and must still hold it
    // afterwards.
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    const auto& rows = m_controller.tab(index).rows;
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        auto* original = new QTableWidgetItem(rows[size_t(r)].original);
        // Without ItemIsEditable the original text is read-only; the translation item keeps the
        // default flags and can be edited.
        original->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        grid->setItem(r, 0, original);
        grid->setItem(r, 1, new QTableWidgetItem(rows[size_t(r)].translation));
    }
    m_syncing = wasSyncing;
}

void TdnLanguageDesignForm::fillGrids() {
    // Every tab is refilled after a change to the texts, since the controller's rows of any
    // language may have changed.
    for (int i = 0; i < TabControl1->count(); ++i)
        fillGrid(i);
}

void TdnLanguageDesignForm::showTabPage() {
    // Changing visibility and the current index can raise currentChanged; the flag keeps those
    // signals from overwriting the controller's current tab while its state is being applied.
    m_syncing = true;
    for (int i = 0; i < TabControl1->count(); ++i)
        TabControl1->setTabVisible(i, m_controller.tabVisible(i));
    TabControl1->setCurrentIndex(m_controller.currentTab());
    m_syncing = false;
    // The tab row may refuse to show a hidden tab as the selected one: follow what it shows.
    m_controller.setCurrentTab(TabControl1->currentIndex());
}

void TdnLanguageDesignForm::rebuildTabs() {
    m_syncing = true;
    // removeTab does not delete the page widget, so each page is deleted after leaving the tab
    // widget; removing index 0 until none is left works for any count.
    while (TabControl1->count() > 0) {
        QWidget* page = TabControl1->widget(0);
        TabControl1->removeTab(0);
        delete page;
    }
    for (int i = 0; i < m_controller.tabCount(); ++i) {
        TabControl1->addTab(createTabPage(i), m_controller.tab(i).caption);
        fillGrid(i);
    }
    // Cleared before showTabPage, which sets and clears the flag itself and ends by sending the
    // tab actually shown to the controller.
    m_syncing = false;
    showTabPage();
}

void TdnLanguageDesignForm::BtnAddLanguageClick() {
    // Empty when no locale is chosen, since index -1 has no data.
    const QString langId = LangCombo->currentData().toString();
    if (langId.isEmpty())
        return;
    const auto result = m_controller.addLanguage(langId);
    if (result == LanguageDesignController::AddResult::Added) {
        // An added language is the controller's last tab, so only its page is appended and filled
        // instead of rebuilding every tab.
        const int index = m_controller.tabCount() - 1;
        m_syncing = true;
        TabControl1->addTab(createTabPage(index), m_controller.tab(index).caption);
        fillGrid(index);
        m_syncing = false;
    }
    // Any result other than Refused still re-shows the controller's tabs, so an outcome that only
    // changes which tab is current or visible reaches the window.
    if (result != LanguageDesignController::AddResult::Refused)
        showTabPage();
}

void TdnLanguageDesignForm::BtnDeletClick() {
    // Read before the deletion, since afterwards the controller's current tab may point elsewhere;
    // this is the page that must be removed.
    const int index = m_controller.currentTab();
    if (!m_controller.deleteCurrentLanguage())
        return;
    m_syncing = true;
    QWidget* page = TabControl1->widget(index);
    TabControl1->removeTab(index);
    // As in rebuildTabs, the removed page is deleted here.
    delete page;
    m_syncing = false;
    showTabPage();
}

void TdnLanguageDesignForm::BTNADDConstTextClick() {
    if (m_controller.addConstText(TBConstText->text()))
        fillGrids();
}

void TdnLanguageDesignForm::BTNDELCONSTTEXTClick() {
    // currentRow is -1 when no row is selected; the controller decides what that or an
    // out-of-range row does.
    QTableWidget* grid = Grid(m_controller.currentTab());
    if (!grid)
        return;
    if (m_controller.deleteConstText(grid->currentRow()))
        fillGrids();
}

void TdnLanguageDesignForm::BtnSaveClick() {
    QString error;
    // On failure the reason is shown and the dialog stays open.
    if (!m_controller.save(&error)) {
        QMessageBox::warning(this, windowTitle(), error);
        return;
    }
    // When the controller edits a caller's set, a successful save closes the dialog as Accepted;
    // when it edits a set it loaded from the file itself, the editor stays open.
    if (!m_controller.ownsLanguage())
        accept();
}

void TdnLanguageDesignForm::SpeedButton2Click() {
    // Without a current tab (-1) the pop-up does not open.
    if (m_controller.currentTab() < 0)
        return;
    MemoTextList->clear();
    // The pop-up's bottom-right corner goes to the button's top-right corner, so it opens above
    // the button: a button at screen (700, 480) and 120 wide puts a 560 by 320 pop-up at (700 +
    // 120 - 560, 480 - 320) = (260, 160).
    const QPoint below = SpeedButton2->mapToGlobal(QPoint(0, 0));
    PopupTextList->move(below.x() + SpeedButton2->width() - PopupTextList->width(),
                        below.y() - PopupTextList->height());
    PopupTextList->show();
    MemoTextList->setFocus();
}

void TdnLanguageDesignForm::BtnSaveTextListClick() {
    // A list the controller rejects leaves the pop-up open with its text, so the user can correct
    // it.
    if (!m_controller.applyTextList(MemoTextList->toPlainText()))
        return;
    fillGrids();
    PopupTextList->hide();
}

void TdnLanguageDesignForm::BtnNextPageMouseUp() {
    // Tabs are re-shown only when the page actually changed.
    if (m_controller.nextPage())
        showTabPage();
}

void TdnLanguageDesignForm::BtnPrevPageMouseUp() {
    if (m_controller.prevPage())
        showTabPage();
}

int ShowLanguageEditor(TuiLang& lang, QWidget* parent, const QString& fileName) {
    TdnLanguageDesignForm form(parent);
    // An empty name keeps the controller's default file name.
    if (!fileName.isEmpty())
        form.SetLanguageFileName(fileName);
    // The file name is set before the set is loaded; exec runs the dialog modally, and the form on
    // the stack is destroyed when this returns.
    form.LoadLanguageAndCreateTranslateTabList(lang);
    return form.exec();
}

int ActivateLanguageDesign(TdnLanguage& lang, QWidget* parent, const QString& fileName) {
    // The texts are gathered first, so the tabs built next already contain them as rows.
    lang.CollectOriginalTexts();
    return ShowLanguageEditor(lang, parent, fileName);
}

TuiLang::LoadResult ReplaceLanguagesFromFile(TuiLang& lang, const QString& path, QString* error) {
    // The file's languages take the place of the set's; a missing or damaged file leaves them.
    lang::LanguageList previous;
    // The set's languages are moved out so the load starts from an empty list; on any result but
    // Loaded they are swapped back, and after a successful load the old ones are destroyed with
    // previous.
    std::swap(previous, lang.Resources());
    const TuiLang::LoadResult result = lang.LoadFromFile(path, error);
    if (result != TuiLang::LoadResult::Loaded)
        std::swap(previous, lang.Resources());
    return result;
}

bool ActivateLanguageLoadFromFile(TuiLang& lang, QWidget* parent, QString* error) {
    // The file system compares names with their case: offer both spellings of the extension.
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(),
                                                      QStringLiteral("Language Files (*.Local *.local)"));
    // An empty path means the dialog was cancelled; nothing changes and *error is left untouched.
    if (path.isEmpty())
        return false;
    return ReplaceLanguagesFromFile(lang, path, error) == TuiLang::LoadResult::Loaded;
}

} // namespace kv
