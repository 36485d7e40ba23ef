// TKVCFGMAIN, the configuration window's frame: start-up, tabs and views, language, help, skin, the
// messages from the monitor.
#include "cfg/MainWindow.h"

#include "cfg/ApplyUpload.h"
#include "cfg/ButtonAssign.h"
#include "cfg/DamagedImagesReport.h"
#include "cfg/DpiTab.h"
#include "cfg/LightSettings.h"
#include "cfg/MouseLink.h"
#include "cfg/ProfileActions.h"
#include "cfg/SkinDialog.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/BorderlessFrame.h"
#include "cfg/controls/ControlProps.h"
#include "cfg/controls/ImageControl.h"
#include "cfg/controls/TrackBar.h"
#include "core/ProgramMessages.h"
#include "core/ProgramWindows.h"
#include "core/SharedNames.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/ConfigFile.h"
#include "core/settings/DataModule.h"
#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/UserPaths.h"
#include "skin/PopupMenu.h"
#include "skin/SkinImages.h"
#include "skin/TranslatingScene.h"
#include "skin/lang/LanguageComponent.h"
#include "skin/lang/LocaleTable.h"
#include "skin/lang/TranslateEngine.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>

#include <algorithm>

namespace kv {

namespace {

// The window's look before (and under) any style file of the skin.
const char kDefaultStyle[] = R"(
QWidget#TKVCFGMAIN, QWidget#TKVCFGMAIN QWidget { color: #d8dce2; }
QStackedWidget, QStackedWidget > QWidget, QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }
QLabel { background: transparent; }
QWidget#TKVCFGMAIN QLabel[StyleLookup="link"] { color: #ff8a50; text-decoration: underline; }
QSlider { background: transparent; }
QSlider::groove:horizontal { height: 4px; background: transparent; }
QSlider::handle:horizontal { width: 14px; margin: -6px 0; border-radius: 7px; background: #e8551e; border: 1px solid #ff8a50; }
QSlider::groove:vertical { width: 4px; background: transparent; }
QSlider::handle:vertical { height: 14px; margin: 0 -6px; border-radius: 7px; background: #e8551e; border: 1px solid #ff8a50; }
QSlider::handle:disabled { background: #4a4f57; border-color: #5a606a; }
QRadioButton, QCheckBox { spacing: 6px; background: transparent; }
QRadioButton::indicator, QCheckBox::indicator { width: 14px; height: 14px; }
QRadioButton::indicator { border-radius: 7px; border: 1px solid #6a707a; background: #16181b; }
QRadioButton::indicator:checked { background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 #ff8a50, stop:0.55 #e8551e, stop:0.6 #16181b); border-color: #e8551e; }
QCheckBox::indicator { border-radius: 3px; border: 1px solid #6a707a; background: #16181b; }
QCheckBox::indicator:checked { background: #e8551e; border-color: #ff8a50; }
QWidget#TKVCFGMAIN QCheckBox:disabled, QWidget#TKVCFGMAIN QRadioButton:disabled, QWidget#TKVCFGMAIN QLabel:disabled { color: #6a707a; }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: #444952; background: #1d2024; }
QCheckBox::indicator:checked:disabled { background: #6a3a26; }
QComboBox { background: #23262b; border: 1px solid #444952; border-radius: 3px; padding: 1px 6px; color: #d8dce2; }
QComboBox QAbstractItemView { background: #23262b; color: #d8dce2; selection-background-color: #e8551e; }
QProgressBar { background: #16181b; border: 1px solid #444952; border-radius: 3px; }
QProgressBar::chunk { background: #e8551e; border-radius: 2px; }
QToolTip { background: #23262b; color: #d8dce2; border: 1px solid #444952; }
kv--TBitmapStateButton[StyleLookup="MYDPIBTN"] { qproperty-PlateColor: #24272c; qproperty-HotColor: #2c3036; qproperty-DownColor: #24272c; qproperty-TextColor: #6a707a; }
kv--TBitmapStateButton[StyleLookup="MYDPIBTNA"] { qproperty-PlateColor: #30333a; qproperty-HotColor: #4a4f57; qproperty-DownColor: #24272c; qproperty-TextColor: #e4e7eb; }
kv--TBitmapStateButton[StyleLookup="MYDPIBTNCURRENTA"] { qproperty-PlateColor: #d04a12; qproperty-HotColor: #e8551e; qproperty-DownColor: #24272c; qproperty-TextColor: #ffffff; }
)";

// A style file larger than this is not read.
constexpr qint64 kMaxStyleFileSize = 1024 * 1024;

// The stored language index as a list of `count` languages takes it: an index outside the list counts
// as the first language (-1: the list is empty).
int languageIndexIn(int stored, int count) {
    // An index the list can hold is kept as it is. For example, stored 1 with count 4 gives 1,
    // stored 4 with count 4 gives 0, and any stored value with count 0 gives -1, which leaves a
    // combo box with no selection.
    return stored < count ? stored : (count > 0 ? 0 : -1);
}

// Gives the data module's current profile index, or 0 when there is no data module. FormCreate
// uses the result to pick the profile's file path and macro folder.
int clampedProfileIndex() {
    return DM ? DM->currentIndex() : 0;
}

} // namespace

// A frameless top-level window with a translucent background, so only what TBorderlessFrame and
// the skin images paint is seen. The size is fixed to kWidth by kHeight.
TKVCFGMAIN::TKVCFGMAIN(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QString::fromLatin1(ConfigMainFormClass));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kWidth, kHeight);
    new TBorderlessFrame(*this, {QColor(0x3a, 0x3e, 0x45), QColor(0x16, 0x18, 0x1c), 10});
    // The global pointer and the dialog owner are set before anything is built. That is why the
    // failure path below and the destructor must clear both again.
    KVCFGMAIN = this;
    SetDialogOwner(this);

    // The scene and the default style sheet come first, so controls built next take the base
    // 12-pixel font and the default look. LoadSkin later replaces the style sheet when a style
    // file exists.
    uiScene1 = new UiScene(this);
    QFont base = font();
    base.setPixelSize(12);
    setFont(base);
    dnStyle = QString::fromUtf8(kDefaultStyle);
    setStyleSheet(dnStyle);

    CreateComponents();
    CreateNonVisualComponents();

    // The helpers each take the window by reference, so they are made only after the controls and
    // non-visual components exist. All of them are built before any is wired.
    FDpiTab = std::make_unique<TDpiTab>(*this);
    FLightSettings = std::make_unique<TLightSettings>(*this);
    FApplyUpload = std::make_unique<TApplyUpload>(*this);
    FProfileActions = std::make_unique<TProfileActions>(*this);
    FButtonAssign = std::make_unique<TButtonAssign>(*this);
    FMouseLink = std::make_unique<TMouseLink>(*this);
    WireFrame();
    FDpiTab->Wire();
    FLightSettings->Wire();
    FApplyUpload->Wire();
    FProfileActions->Wire();
    FButtonAssign->Wire();

    // Centred on the screen at creation.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // If FormCreate throws, the endpoint is closed, the global pointer and dialog owner are
    // cleared, and the exception goes on to the caller.
    try {
        FormCreate();
    } catch (...) {
        // The window never existed: nothing may point at it.
        if (FEndpoint)
            FEndpoint->close();
        KVCFGMAIN = nullptr;
        SetDialogOwner(nullptr);
        throw;
    }
}

TKVCFGMAIN::~TKVCFGMAIN() {
    // Each global is cleared only while it still points at this window, so a later window that
    // took them over keeps them.
    if (FEndpoint)
        FEndpoint->close();
    if (KVCFGMAIN == this)
        KVCFGMAIN = nullptr;
    if (DialogOwner() == this)
        SetDialogOwner(nullptr);
}

void TKVCFGMAIN::WireFrame() {
    // Each tab button's Tag is the page index it selects. SelectTab ignores a Tag outside the tab
    // list.
    for (TBitmapStateButton* tab : TabButtons)
        connect(tab, &TBitmapStateButton::MouseUp, this, [this, tab] { SelectTab(Tag(tab)); });
    connect(BTNFrontView, &QAbstractButton::clicked, this, [this] { ShowMouseView(false); });
    connect(BTNSIDEVIEW, &QAbstractButton::clicked, this, [this] { ShowMouseView(true); });
    connect(BTNSIDEBUTTONUP, &QAbstractButton::clicked, this, &TKVCFGMAIN::doSideButtonsup);
    connect(BTNSIDEBUTTONDOWN, &QAbstractButton::clicked, this, &TKVCFGMAIN::doSideButtonsdown);
    connect(BTNMIN, &QAbstractButton::clicked, this, &TKVCFGMAIN::BTNMINClick);
    connect(BtnHelp, &QAbstractButton::clicked, this, &TKVCFGMAIN::BtnHelpClick);
    connect(ImageTest, &TImageControl::DoubleClicked, this, &TKVCFGMAIN::ImageTestDblClick);
    // PopBoxLanguage is filled and set with its signals blocked in FormCreate, so this connection
    // fires only for later changes.
    connect(PopBoxLanguage, &QComboBox::currentIndexChanged, this, &TKVCFGMAIN::PopBoxLanguageChange);
}

// ---------------------------------------------------------------------------------------------------
// Creation and showing

void TKVCFGMAIN::FormCreate() {
    // The macro database, with its default set.
    FMacroSetClass = std::make_unique<TdnMacroSetClass>();
    // The macro database must exist before RefreshMacroMenu and the button relinking below, which
    // both read it.
    FMacroSetClass->OpenWithDefaultMacroSet(DM->GetPersonalDocumentMacroDatabasePath());

    FCurrentMacro = 0;
    // With FFirstPaint at 1, the next paint of the test list box centres its item once.
    FFirstPaint = 1;
    FDpiTab->InitDPIControlTable();
    SelectTab(0);

    // The window opens on the profile (and level) the mouse is on, so that nothing it writes moves
    // the mouse.
    FMouseLink->OpenOnMouse();

    // Runs after OpenOnMouse, so the copies taken are of the profile the window opened on.
    TakeProfileCopies(DM->FCurrentProfileInfo.ConfigInfo);

    // The box is filled before the language is applied, and its index is set with signals blocked.
    // This keeps PopBoxLanguageChange, which saves and tells the monitor, from running at
    // start-up.
    FillLanguageBox();
    ApplyLanguageSettings();
    {
        const QSignalBlocker detached(PopBoxLanguage);
        PopBoxLanguage->setCurrentIndex(
            languageIndexIn(DM->FAllProfileSettingInfo.CurrentLanguage, PopBoxLanguage->count()));
    }

    // The entry of the current profile gives the paths the window uses for its profile file and
    // its macros.
    const TPROFILESETTINGINFO& entry = DM->FProfileSettingGroup.ProfileSettingList[clampedProfileIndex()];
    FProfilePath = entry.filePath();
    FMacroPath = entry.macroFolder();

    RefreshMacroMenu();
    dnCommandSetting1.SetData(DM->FAllProfileSettingInfo);
    // Both change flags start clear once every control holds the stored values.
    SettingsChanged = false;
    PollingRateChanged = false;
    ReadNoLogoOption();
    ShowMouseView(false);
    // The skin is loaded last, after the language has set the image base path that AssignImage
    // draws from.
    LoadSkin();
    // The database may have changed since the buttons were stored (a macro deleted and the settings
    // then given up, a damaged file replaced): no button claims a macro that is gone or plays another.
    FButtonAssign->RelinkEveryProfileAndStoredCopiesAtStart();
}

void TKVCFGMAIN::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, such as a restore after minimizing.
    // FormShow runs only when the program itself shows the window.
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TKVCFGMAIN::FormShow() {
    // Stored images found damaged (by this program or the monitor), told once the window is up.
    QMetaObject::invokeMethod(
        this,
        [] {
            if (DM != nullptr)
                ReportDamagedImages(DM->Registry());
        },
        Qt::QueuedConnection);
    PollingRateChanged = false;
    // An injected starter replaces RaiseOrStartMonitor when one is set.
    if (FMonitorStarter)
        FMonitorStarter();
    else
        RaiseOrStartMonitor();
    // With more than one screen, the window moves to the first screen's left edge and keeps its
    // vertical position.
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() > 1)
        move(screens.first()->geometry().left(), y());
}

void TKVCFGMAIN::ReadNoLogoOption() {
    // A missing file, section or key reads as 0.
    FNoLogoOptionHideLogo =
        IniFile::load(configFilePath()).intValue(QStringLiteral("OtherConfig"), QStringLiteral("NOLOGO"), 0);
}

// ---------------------------------------------------------------------------------------------------
// Tabs and views

void TKVCFGMAIN::SelectTab(int AIndex) {
    // An index outside the tab list changes nothing. Otherwise the page is shown and exactly the
    // matching tab button is drawn pressed.
    if (AIndex < 0 || AIndex >= static_cast<int>(TabButtons.size()))
        return;
    TabControlMain->setCurrentIndex(AIndex);
    for (int i = 0; i < static_cast<int>(TabButtons.size()); ++i)
        TabButtons[static_cast<std::size_t>(i)]->SetIsPressed(i == AIndex);
}

void TKVCFGMAIN::ShowMouseView(bool ASideView) {
    // The two views are exclusive: each call shows one image and button set and hides the other.
    ImageMouseLayoutSide->setVisible(ASideView);
    LayoutButtonSetSide->setVisible(ASideView);
    ImageMouseLayoutFront->setVisible(!ASideView);
    LayoutButtonSetFront->setVisible(!ASideView);
}

void TKVCFGMAIN::doSideButtonsup() {
    QScrollBar* bar = sideButtonsScrollbox->verticalScrollBar();
    // QScrollBar::setValue keeps the value inside the bar's range, so repeated clicks stop at the
    // top.
    bar->setValue(bar->value() - kSideScrollStep);
}

void TKVCFGMAIN::doSideButtonsdown() {
    QScrollBar* bar = sideButtonsScrollbox->verticalScrollBar();
    // This likewise stops at the bottom of the range.
    bar->setValue(bar->value() + kSideScrollStep);
}

void TKVCFGMAIN::BTNMINClick() {
    // Queued, as a posted system command would be.
    QMetaObject::invokeMethod(this, &QWidget::showMinimized, Qt::QueuedConnection);
}

void TKVCFGMAIN::ImageTestDblClick() {
    // Stopping first makes a double click restart the animation from its beginning, even while it
    // is running.
    FloatAnimationTest->stop();
    FloatAnimationTest->start();
}

void TKVCFGMAIN::ListBoxMouseTestPaint() {
    // Centres only on the first paint after FormCreate. For example, a 200×100 box with a 50×20
    // item places the item at (75, 40).
    if (FFirstPaint != 1)
        return;
    FFirstPaint = 0;
    const QSize box = ListBoxMouseTest->size();
    const QSize item = ListBoxItemTest->size();
    ListBoxItemTest->move((box.width() - item.width()) / 2, (box.height() - item.height()) / 2);
}

// ---------------------------------------------------------------------------------------------------
// Help and web site

std::optional<QString> TKVCFGMAIN::HelpEntryForLanguage(const QStringList& helpFiles,
                                                        const QString& shortId) {
    // Each entry is a "key=value" pair. The key and value are trimmed, the key is compared without
    // regard to case, and the first match wins. Entries without '=' are skipped.
    auto valueOf = [&helpFiles](const QString& key) -> std::optional<QString> {
        for (const QString& pair : helpFiles) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            if (pair.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                return pair.mid(eq + 1).trimmed();
        }
        return std::nullopt;
    };
    // For example, with entries {"0804 = a.chm", "0409=b.chm"}, shortId "0804" gives "a.chm". Any
    // shortId with no entry, or an empty one, falls back to the "0409" entry's "b.chm". Without
    // that entry the result is nullopt.
    if (!shortId.isEmpty())
        if (auto value = valueOf(shortId))
            return value;
    return valueOf(QStringLiteral("0409"));
}

std::optional<QUrl> TKVCFGMAIN::ShellTarget(const QString& value, const QString& programDir) {
    const QString text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // A file inside the program folder.
    const QString root = QFileInfo(programDir).canonicalFilePath();
    const QFileInfo file(QDir(programDir).filePath(text));
    if (!root.isEmpty() && file.exists() && file.isFile()) {
        const QString real = file.canonicalFilePath();
        if (real.startsWith(root + QLatin1Char('/')))
            return QUrl::fromLocalFile(real);
        return std::nullopt;
    }
    // Otherwise only a web or mail address.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return url;
    return std::nullopt;
}

bool TKVCFGMAIN::OpenShellTarget(const QString& value) {
    const std::optional<QUrl> target = ShellTarget(value, paths::programDir());
    if (!target)
        return false;
    // An injected opener replaces QDesktopServices when set. The result tells whether anything was
    // opened.
    return FUrlOpener ? FUrlOpener(*target) : QDesktopServices::openUrl(*target);
}

void TKVCFGMAIN::BtnHelpClick() {
    if (!DM)
        return;
    // The help list is looked up with the current language's short ID. An empty value opens
    // nothing.
    const std::optional<QString> entry = HelpEntryForLanguage(DM->FOtherConfig.HelpFile, dnLanguage1->Lang());
    if (entry && !entry->isEmpty())
        OpenShellTarget(*entry);
}

void TKVCFGMAIN::lblwebsiteClick() {
    OpenShellTarget(lblwebsite->text());
}

// ---------------------------------------------------------------------------------------------------
// Language

void TKVCFGMAIN::FillLanguageBox() {
    // Signals are blocked while clearing and refilling, so PopBoxLanguageChange does not run.
    const QSignalBlocker quiet(PopBoxLanguage);
    PopBoxLanguage->clear();
    // Every language gets an item (its native name, or its name when it is no known locale), so that
    // the box and the language list stay matched by position.
    const lang::LanguageList& languages = dnLanguage1->Resources();
    for (int i = 0; i < languages.count(); ++i) {
        const QString shortId = languages.name(i);
        const QString nativeName = lang::nativeLanguageName(shortId);
        // The item data holds the short ID, and the item order is the language list's order.
        PopBoxLanguage->addItem(nativeName.isEmpty() ? shortId : nativeName, shortId);
    }
    // No item is left selected. FormCreate chooses the selection afterwards.
    PopBoxLanguage->setCurrentIndex(-1);
}

void TKVCFGMAIN::ApplyLanguageSettings() {
    // The stored index is mapped into the language list. SetLang runs only when the current
    // language differs, and never when the list is empty.
    const int wanted =
        languageIndexIn(DM->FAllProfileSettingInfo.CurrentLanguage, dnLanguage1->Resources().count());
    if (wanted >= 0 && dnLanguage1->GetLanguageIndexByShortID(dnLanguage1->Lang()) != wanted)
        dnLanguage1->SetLang(dnLanguage1->GetLanguageShortIDByIndex(wanted));
    if (TImageDataBase* images = ImageDataBase()) {
        // Only a language of the list has a skin folder of its own: an empty, unknown or not loaded one
        // (no language file, a damaged one) takes the "0409" skin.
        const QString current = dnLanguage1->Lang();
        const bool loaded = dnLanguage1->Resources().indexOf(current) >= 0;
        // An empty folder argument means the language-independent choice that the comment above
        // describes.
        images->SetImageBasePath(LanguageImageFolder(paths::programDir(), loaded ? current : QString()));
    }
    // The CPI axis labels are set to "X" and "Y" again on every language change.
    for (std::size_t i = 0; i < TextCPIX.size(); ++i) {
        UiScene::setText(TextCPIX[i], QStringLiteral("X"));
        UiScene::setText(TextCPIY[i], QStringLiteral("Y"));
    }
    const QString title = TranslateText(QString::fromLatin1(ConfigAppTitle));
    QGuiApplication::setApplicationDisplayName(title);
    // The platform joins the display name to a window's title when the title is set, and a language
    // switch translates this title before the name changes: set it anew, so it carries one language.
    setWindowTitle(QString());
    setWindowTitle(title);
}

QString TKVCFGMAIN::MenuFontFamilyForLanguage(const QString& shortId) {
    // The short ID is compared without regard to case. Any other ID gives an empty family, and the
    // caller then leaves the menu font unchanged.
    if (shortId.compare(QLatin1String("0409"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Verdana");
    if (shortId.compare(QLatin1String("0804"), Qt::CaseInsensitive) == 0 ||
        shortId.compare(QLatin1String("0404"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("黑体");
    return {};
}

void TKVCFGMAIN::SetMenuItemFontFamily(const QString& family) {
    // Without the menu component, nothing is set.
    if (DNMENUEX1)
        DNMENUEX1->Parameters().ItemFont.Family = family;
}

void TKVCFGMAIN::PopBoxLanguageChange() {
    // For example, index 3 of a list of 5 passes. An index of -1 passes only while the box has no
    // selection, and it is rejected here, as is any index of 256 or more.
    const int i = PopBoxLanguage->currentIndex();
    // The index goes into a byte of the all-settings record and names a language of the list.
    if (i < 0 || i >= dnLanguage1->Resources().count() || i > 255)
        return;
    // The order matters. The language is switched first, so the stored index and the
    // ApplyLanguageSettings call agree: that call then finds the language already current and only
    // refreshes images, labels and title.
    dnLanguage1->SetLang(dnLanguage1->GetLanguageShortIDByIndex(i));
    const QString family = MenuFontFamilyForLanguage(dnLanguage1->Lang());
    if (!family.isEmpty())
        SetMenuItemFontFamily(family);
    DM->FAllProfileSettingInfo.CurrentLanguage = static_cast<std::uint8_t>(i);
    // The choice is saved at once, not with the other settings.
    DM->SaveBackAllProfileSettingInfo();
    ApplyLanguageSettings();
    // Rebuilds the macro submenu so its captions use the new language.
    RefreshMacroMenu();
    if (const ipc::WindowHandle monitor = FindMonitorWindow())
        ipc::sendMessage(monitor, WM_LANGUAGE_CHANGED, i, 0);
    // The language is saved already; nothing is left for the close question to ask about.
}

void TKVCFGMAIN::dnLanguage1LanguageChanged(QObject*, const QString& LanguageShortID, const QString&) {
    // This handler keeps its own mapping of just two short IDs. Any other language leaves the menu
    // font as it was.
    if (LanguageShortID == QLatin1String("0804"))
        SetMenuItemFontFamily(QStringLiteral("黑体"));
    else if (LanguageShortID == QLatin1String("0409"))
        SetMenuItemFontFamily(QStringLiteral("Tahoma"));
}

// ---------------------------------------------------------------------------------------------------
// The macro entry of the assignment menu

QString TKVCFGMAIN::MacroMenuCaption(const TMACROKEYINFO& macro) {
    // nMacroIndex counts from 0 and the caption from 1. For example, index 0 named "Fire" gives
    // "<translated MACRO> #1 <Fire>".
    return TranslateText(QStringLiteral("MACRO")) + QStringLiteral(" #") +
           QString::number(macro.nMacroIndex + 1) + QStringLiteral(" <") + macro.macroName() +
           QStringLiteral(">");
}

std::vector<std::pair<std::uint32_t, QString>> TKVCFGMAIN::MacroMenuEntries() const {
    // IDs are this value times 100 plus a position. The manager entry is 1101, and macros follow
    // from 1102: three macros give 1102, 1103 and 1104.
    constexpr std::uint32_t kMacroItem = 11;
    std::vector<std::pair<std::uint32_t, QString>> entries;
    entries.emplace_back(kMacroItem * 100 + 1, TranslateText(QStringLiteral("MACRO MANAGER")));
    // Without a database, only the manager entry is listed.
    if (!FMacroSetClass)
        return entries;
    auto list = std::make_unique<TMACROKEYINFOLIST>();
    // Lists the macros of the database's current macro class.
    FMacroSetClass->CurrentMacroClass().GetMacroKeyInfoList(*list);
    for (int k = 0; k < list->macroInfoCount(); ++k)
        entries.emplace_back(kMacroItem * 100 + 2 + static_cast<std::uint32_t>(k),
                             MacroMenuCaption(list->MacroInfos[k]));
    return entries;
}

void TKVCFGMAIN::RefreshMacroMenu() {
    if (!DNMENUEX1)
        return;
    TdnMenuItemsEx& top = DNMENUEX1->Items();
    for (int i = 0; i < top.Count(); ++i) {
        TdnMenuItemEx* item = top.GetItem(i);
        // Only the first top-level item with ID 11 is refreshed. If none has it, nothing changes.
        if (item->ItemID() != 11)
            continue;
        TdnMenuItemsEx& sub = item->SubItems();
        sub.Clear();
        // Only the captions are added, in entry order. The manager entry comes first, then one
        // item per macro.
        for (const auto& [id, caption] : MacroMenuEntries())
            sub.Add(caption);
        return;
    }
}

// ---------------------------------------------------------------------------------------------------
// Skin

void TKVCFGMAIN::AssignButtonImages(TBitmapStateButton* button, const QString& folder, const QString& normal,
                                    const QString& hot, const QString& down) {
    // Forwards to the shared skin helper of TSkinDialog.
    TSkinDialog::AssignButtonImages(button, folder, normal, hot, down);
}

void TKVCFGMAIN::AssignImage(TImageControl* image, const QString& folder, const QString& name) {
    TSkinDialog::AssignImage(image, folder, name);
}

void TKVCFGMAIN::LoadApplicationIcon() {
    // The icon path is resolved regardless of case. A missing file, or one that gives no icon,
    // leaves the current icons as they are.
    const QString file =
        resolvePathIgnoringCase(paths::programDir() + QStringLiteral("/images/0409/icons/logo.ico"));
    if (file.isEmpty())
        return;
    const QIcon icon(file);
    if (icon.isNull())
        return;
    // Set on the application, so later windows inherit it, and on this window directly.
    QApplication::setWindowIcon(icon);
    setWindowIcon(icon);
}

void TKVCFGMAIN::LoadSkin() {
    const QString styleFile =
        resolvePathIgnoringCase(paths::programDir() + QStringLiteral("/images/dn.uistyle"));
    if (!styleFile.isEmpty()) {
        QFile file(styleFile);
        // A file larger than 1 MiB, or one that cannot be opened, leaves the default style in
        // place. The file's rules are appended after the default ones, so a skin rule can override
        // a default rule of the same selector.
        if (file.size() <= kMaxStyleFileSize && file.open(QIODevice::ReadOnly)) {
            dnStyle =
                QString::fromUtf8(kDefaultStyle) + QLatin1Char('\n') + QString::fromUtf8(file.readAll());
            setStyleSheet(dnStyle);
        }
    }
    LoadApplicationIcon();

    const QString background = QStringLiteral("background");
    const QString buttons = QStringLiteral("Buttons");
    const QString controls = QStringLiteral("controls");
    AssignImage(ImageMain, background, QStringLiteral("cfgMainback.png"));
    AssignImage(ImageMouseLayoutFront, background, QStringLiteral("mouse-layout-front.png"));
    AssignImage(ImageMouseLayoutSide, background, QStringLiteral("mouse-layout-Side.png"));
    AssignImage(ImageMouseLayoutColor, background, QStringLiteral("mouse-layout-Color.png"));
    AssignImage(ImageTest, background, QStringLiteral("DB-CLICK-TEST-AREA.png"));

    for (TBitmapStateButton* tab : TabButtons)
        AssignButtonImages(tab, QStringLiteral("buttons"), QStringLiteral("tabbutton-1.png"),
                           QStringLiteral("tabbutton-2.png"), QStringLiteral("tabbutton-3.png"));
    // Puts the wanted family first and keeps the font's own family as the fallback when the wanted
    // one is not installed.
    auto withFamily = [](QFont font, const QString& family) {
        font.setFamilies({family, font.family()});
        return font;
    };
    for (TBitmapStateButton* profile : ProfileButtons) {
        AssignButtonImages(profile, buttons, QStringLiteral("ProfileButton-1.png"),
                           QStringLiteral("ProfileButton-2.png"), QStringLiteral("ProfileButton-3.png"));
        QFont font = withFamily(profile->font(), QStringLiteral("Futura Std Medium"));
        font.setBold(true);
        font.setItalic(true);
        profile->setFont(font);
    }
    for (TBitmapStateButton* view : {BTNFrontView, BTNSIDEVIEW}) {
        AssignButtonImages(view, buttons, QStringLiteral("ProfileButton-1.png"),
                           QStringLiteral("ProfileButton-2.png"), QStringLiteral("ProfileButton-3.png"));
        QFont font = withFamily(view->font(), QStringLiteral("Futura Std Medium"));
        font.setPixelSize(11);
        view->setFont(font);
    }
    for (TBitmapStateButton* assign : AssignButtons) {
        AssignButtonImages(assign, buttons, QStringLiteral("ButtonAssign-1.png"),
                           QStringLiteral("ButtonAssign-2.png"), QStringLiteral("ButtonAssign-3.png"));
        QFont font = withFamily(assign->font(), QStringLiteral("Myriad Pro"));
        font.setBold(true);
        assign->setFont(font);
    }
    for (TImageControl* scale : {ImageAcce, Imagescrollspeed, ImagePointerSpeed})
        AssignImage(scale, controls, QStringLiteral("Indicator-bar-back.png"));
    AssignImage(Imagedbclickspeed, controls, QStringLiteral("Indicator-bar-back-sm.png"));
    for (TImageControl* image : ImageCPIX)
        AssignImage(image, controls, QStringLiteral("dpi-indicator-x.png"));
    for (TImageControl* image : ImageCPIY)
        AssignImage(image, controls, QStringLiteral("dpi-indicator-y.png"));
    // These buttons share one image for the hot and down states.
    for (TBitmapStateButton* button :
         {BtnOK, BtnCancel, BtnApply, BtnRestor, BtnRestoreall, BtnLoad, BtnSave})
        AssignButtonImages(button, buttons, QStringLiteral("ok-1.png"), QStringLiteral("ok-2.png"),
                           QStringLiteral("ok-2.png"));
    AssignButtonImages(BTNMIN, buttons, QStringLiteral("min-1.png"), QStringLiteral("min-3.png"),
                       QStringLiteral("min-2.png"));
    AssignButtonImages(BtnClose, buttons, QStringLiteral("Close-1.png"), QStringLiteral("Close-3.png"),
                       QStringLiteral("Close-2.png"));
    AssignButtonImages(BtnHelp, buttons, QStringLiteral("help-1.png"), QStringLiteral("help-3.png"),
                       QStringLiteral("help-2.png"));
    // The side view's scroll buttons have no skin images of their own: the scroll-bar arrows serve.
    AssignButtonImages(BTNSIDEBUTTONUP, controls, QStringLiteral("scroll-bar-top-button.png"),
                       QStringLiteral("scroll-bar-top-button.png"),
                       QStringLiteral("scroll-bar-top-button.png"));
    AssignButtonImages(BTNSIDEBUTTONDOWN, controls, QStringLiteral("scroll-bar-bottom-button.png"),
                       QStringLiteral("scroll-bar-bottom-button.png"),
                       QStringLiteral("scroll-bar-bottom-button.png"));
}

// ---------------------------------------------------------------------------------------------------
// Messages from the monitor

void TKVCFGMAIN::WMMonitorExit() {
    // Emitted before anything closes, so listeners act while the window still exists. An injected
    // terminator then replaces the hide and exit.
    emit ApplicationTerminating();
    if (FTerminator) {
        FTerminator();
        return;
    }
    hide();
    QCoreApplication::exit(0);
}

// Accepted and ignored.
void TKVCFGMAIN::WMConfigReserved() {}

void TKVCFGMAIN::WMProfileSwitched(std::int64_t wParam) {
    // Profile numbers outside 0 to kProfileCount-1 are ignored.
    if (wParam < 0 || wParam >= kProfileCount)
        return;
    FMouseLink->MouseSwitchedProfile(static_cast<int>(wParam));
}

void TKVCFGMAIN::WMCPILevelChanged(std::int64_t wParam, std::int64_t lParam) {
    // The level is range-checked even for a read, and nothing happens without a data module.
    if (wParam < 0 || wParam >= kCPILevelCount || !DM)
        return;
    if (lParam == kCPILevelRead)
        FMouseLink->MouseLevelRead(); // a monitor's start: the level follows under the switch rule
    else
        FMouseLink->MouseLevelChanged(static_cast<int>(wParam)); // the mouse's DPI button
}

std::int64_t TKVCFGMAIN::HandleWindowMessage(const ipc::WindowMessage& message) {
    // Messages it does not know are ignored, and every message is answered with 0.
    switch (message.message) {
    case WM_MONITOR_EXIT:
        WMMonitorExit();
        break;
    case WM_CONFIG_RESERVED:
        WMConfigReserved();
        break;
    case WM_PROFILE_SWITCHED:
        WMProfileSwitched(message.wParam);
        break;
    case WM_CPI_LEVEL_CHANGED:
        WMCPILevelChanged(message.wParam, message.lParam);
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Events

bool TKVCFGMAIN::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the event. ShortcutOverride is swallowed as well, so no shortcut
    // fires while the box has focus.
    if (watched == PopBoxLanguage) {
        // The language cannot be changed from the keyboard.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
            event->type() == QEvent::ShortcutOverride)
            return true;
    } else if (watched == ListBoxMouseTest) {
        // The paint is not consumed. The item is centred first, and then the list box paints
        // normally.
        if (event->type() == QEvent::Paint)
            ListBoxMouseTestPaint();
    } else if (watched == lblwebsite) {
        // A left-button release over the label counts as its click. The event still passes on.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            lblwebsiteClick();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kv
