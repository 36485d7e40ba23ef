#pragma once
// TKVCFGMAIN: the one window of the configuration program. A borderless 801 x 638 window with the
// caption area (help, minimise, close, language box), four tabs (GENERAL, DPI, LIGHT, INFO), the two
// views of the mouse with its assign buttons, and the bottom bar (profiles, restore, load, save, apply,
// cancel, OK). It owns the macro database object, the HID transport and watcher, the language
// component, the command collection that refreshes every group of controls, and the endpoint through
// which the tray monitor reaches it ("TKVCFGMAIN").
//
// The window holds the controls (public, each with the object name the code and the tests find it
// by) and the frame's own behaviour: start-up, tabs and views, language, help, skin, the messages from
// the monitor. Each setting area lives in a controller of its own, reached through the accessors
// below: DPI page (TDpiTab), light / polling rate / general settings (TLightSettings), apply and upload
// (TApplyUpload), profile actions (TProfileActions), button assignment (TButtonAssign) and the link to
// the mouse (TMouseLink: what goes to the mouse outside an upload and what the monitor is told). A controller
// reaches the controls through the window it was given (F.TrackPointSpeed ...) and connects them to
// its handlers in its Wire(), which the window calls once before the first refresh.
//
// Texts: a caption given with UiScene::setText(control, original) is shown translated and follows
// every language switch (the scene re-applies the original's translation, overwriting whatever plain
// setText put there meanwhile). The assign buttons and the fixed captions are set that way; labels that
// show values (TxtCPI1XNum ...) have no stored text and keep what code puts in with setText.
//
// Everything runs on the main thread.

#include "cfg/MainWindowState.h"
#include "core/settings/CommandCollection.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/ipc/WindowLink.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGraphicsDropShadowEffect;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTimer;

namespace kv {

class TApplyUpload;
class TBitmapStateButton;
class TButtonAssign;
class TColorBox;
class TColorShape;
class TDpiTab;
class TImageControl;
class TLightSettings;
class TMouseLink;
class TProfileActions;
class TRadioButton;
class TTrackBar;
class TdnHIDData;
class TdnHIDEvent;
class TdnLanguage;
class TdnMacroSetClass;
class TdnMenuEx;
class TdnSTDCommand;
class UiScene;

class TKVCFGMAIN : public QWidget {
    Q_OBJECT
public:
    // Creates the controls and components, then runs FormCreate. Raises EInOutError when the macro
    // database cannot be read or written (the program's start then ends with its message). DM must
    // exist.
    explicit TKVCFGMAIN(QWidget* parent = nullptr);
    ~TKVCFGMAIN() override;
    TKVCFGMAIN(const TKVCFGMAIN&) = delete;
    TKVCFGMAIN& operator=(const TKVCFGMAIN&) = delete;

    static constexpr int kWidth = 801;
    static constexpr int kHeight = 638;
    static constexpr int kSideScrollStep = 28;

    // ---- setting areas
    TDpiTab& DpiTab() { return *FDpiTab; }
    TLightSettings& LightSettings() { return *FLightSettings; }
    TApplyUpload& ApplyUpload() { return *FApplyUpload; }
    TProfileActions& ProfileActions() { return *FProfileActions; }
    TButtonAssign& ButtonAssign() { return *FButtonAssign; }
    // What goes to the mouse outside an upload, and what the monitor is told.
    TMouseLink& MouseLink() { return *FMouseLink; }

    // ---- the frame's behaviour
    void FormCreate();
    void FormShow();
    void SelectTab(int AIndex);
    void ShowMouseView(bool ASideView);
    void doSideButtonsup();
    void doSideButtonsdown();
    void BTNMINClick();
    void ImageTestDblClick();
    void ListBoxMouseTestPaint();
    void BtnHelpClick();
    void lblwebsiteClick();
    void FillLanguageBox();
    void ApplyLanguageSettings();
    void PopBoxLanguageChange();
    // Published for the language component's change event; bound to nothing.
    void dnLanguage1LanguageChanged(QObject* AComponent, const QString& LanguageShortID,
                                    const QString& LanguageLongName);
    void RefreshMacroMenu();
    void LoadSkin();
    void LoadApplicationIcon();
    void ReadNoLogoOption();

    // ---- messages from the monitor (parameters checked: out of range is ignored)
    void WMMonitorExit();
    void WMConfigReserved();
    void WMProfileSwitched(std::int64_t wParam);
    void WMCPILevelChanged(std::int64_t wParam, std::int64_t lParam = 0);
    // Routes one message to the methods above.
    std::int64_t HandleWindowMessage(const ipc::WindowMessage& message);

    // ---- helpers the setting areas share
    // The caption of a macro's entry in the assignment menu: "MACRO #<n> <name>" (translated word).
    static QString MacroMenuCaption(const TMACROKEYINFO& macro);
    // The entries of the macro item of the assignment menu: (identifier, caption), "MACRO MANAGER"
    // first, then one per macro of the current set.
    std::vector<std::pair<std::uint32_t, QString>> MacroMenuEntries() const;
    // The item font family the assignment menu takes for a language ("" = leave it).
    static QString MenuFontFamilyForLanguage(const QString& shortId);
    // The help entry of a language in "name=value" pairs: the value of the key equal to the short id
    // (any case), else of key "0409"; nullopt when neither key exists.
    static std::optional<QString> HelpEntryForLanguage(const QStringList& helpFiles, const QString& shortId);
    // What a help or web-site value opens: a file inside the program folder, or a web or mail address
    // (http, https, mailto); nullopt for anything else (nothing is opened).
    static std::optional<QUrl> ShellTarget(const QString& value, const QString& programDir);

    // ---- seams (tests)
    // Opens an address outside the program (default: the desktop's handler).
    using UrlOpener = std::function<bool(const QUrl&)>;
    void SetUrlOpener(UrlOpener opener) { FUrlOpener = std::move(opener); }
    // Starts the monitor or raises its window (default: RaiseOrStartMonitor).
    using MonitorStarter = std::function<void()>;
    void SetMonitorStarter(MonitorStarter starter) { FMonitorStarter = std::move(starter); }
    // Ends the program (default: the application quits).
    using Terminator = std::function<void()>;
    void SetTerminator(Terminator terminator) { FTerminator = std::move(terminator); }
    ipc::WindowEndpoint* Endpoint() const { return FEndpoint; }

    // ---- scene and caption area
    UiScene* uiScene1 = nullptr;
    QString dnStyle; // the style sheet in use (the file images/dn.uistyle when present)
    TImageControl* ImageMain = nullptr;
    QLabel* LabelAppTitle = nullptr;
    TBitmapStateButton* BtnClose = nullptr;
    TBitmapStateButton* BtnHelp = nullptr;
    TBitmapStateButton* BTNMIN = nullptr;
    QComboBox* PopBoxLanguage = nullptr;

    // ---- tabs
    QStackedWidget* TabControlMain = nullptr;
    QWidget* TabItemGeneral = nullptr;
    QWidget* TabItemDPI = nullptr;
    QWidget* TabItemLight = nullptr;
    QWidget* TabItemInfo = nullptr;
    TBitmapStateButton* BtnMainConfig = nullptr; // Tag 0
    TBitmapStateButton* BtnCPI = nullptr;        // Tag 1
    TBitmapStateButton* BtnColor = nullptr;      // Tag 2
    TBitmapStateButton* BtnUpdate = nullptr;     // Tag 3
    std::array<TBitmapStateButton*, 4> TabButtons{};

    // ---- GENERAL page: sliders and their scales
    TTrackBar* TrackPointSpeed = nullptr;
    TTrackBar* TrackAccele = nullptr;
    TTrackBar* TrackScrollSpeed = nullptr;
    TTrackBar* TrackMouseDBClick = nullptr;
    TImageControl* ImagePointerSpeed = nullptr;
    TImageControl* ImageAcce = nullptr;
    TImageControl* Imagescrollspeed = nullptr;
    TImageControl* Imagedbclickspeed = nullptr;
    QLabel* LabelPointerSpeed = nullptr;
    QLabel* LabelAcceleration = nullptr;
    QLabel* LabelScrollSpeed = nullptr;
    QLabel* LabelDoubleClickSpeed = nullptr;
    // polling rate (group "RadioPolling", Tags 0..3)
    QLabel* LabelPollingRate = nullptr;
    TRadioButton* Radio125 = nullptr;
    TRadioButton* Radio250 = nullptr;
    TRadioButton* Radio500 = nullptr;
    TRadioButton* Radio1000 = nullptr;
    // double-click test area
    QLabel* LabelDoubleClickTest = nullptr;
    QWidget* ListBoxMouseTest = nullptr;
    QWidget* ListBoxItemTest = nullptr;
    TImageControl* ImageTest = nullptr;
    QPropertyAnimation* FloatAnimationTest = nullptr;
    // mouse views and assign buttons
    QLabel* LabelButtonAssignment = nullptr;
    TImageControl* ImageMouseLayoutFront = nullptr;
    TImageControl* ImageMouseLayoutSide = nullptr;
    TBitmapStateButton* BTNFrontView = nullptr;
    TBitmapStateButton* BTNSIDEVIEW = nullptr;
    QWidget* LayoutButtonSetFront = nullptr;
    QWidget* LayoutButtonSetSide = nullptr;
    QScrollArea* sideButtonsScrollbox = nullptr;
    TBitmapStateButton* BTNSIDEBUTTONUP = nullptr;
    TBitmapStateButton* BTNSIDEBUTTONDOWN = nullptr;
    TBitmapStateButton* BtnSet1 = nullptr;
    TBitmapStateButton* BtnSet2 = nullptr;
    TBitmapStateButton* BtnSet3 = nullptr;
    TBitmapStateButton* BtnSet4 = nullptr;
    TBitmapStateButton* BtnSet5 = nullptr;
    TBitmapStateButton* BtnSet6 = nullptr;
    TBitmapStateButton* BtnSet7 = nullptr;
    TBitmapStateButton* BtnSet8 = nullptr;
    TBitmapStateButton* Btnset9 = nullptr;
    TBitmapStateButton* BtnSet10 = nullptr;
    TBitmapStateButton* BtnSet11 = nullptr;
    TBitmapStateButton* BtnSet12 = nullptr;
    TBitmapStateButton* BtnSet13 = nullptr;
    TBitmapStateButton* BtnSet14 = nullptr;
    TBitmapStateButton* BtnSet15 = nullptr;
    TBitmapStateButton* BtnSet16 = nullptr;
    TBitmapStateButton* BtnSet17 = nullptr;
    TBitmapStateButton* BtnSet18 = nullptr;
    // BtnSet1 .. BtnSet18 by Tag (0..17).
    std::array<TBitmapStateButton*, 18> AssignButtons{};

    // ---- DPI page: five rows (index = level - 1)
    std::array<QWidget*, 5> RectCPI{};            // RectCPI1..RectCPI5
    std::array<TBitmapStateButton*, 5> BtnCPIn{}; // BtnCPI1..BtnCPI5 (Tag n-1, "DPI"n)
    std::array<QCheckBox*, 5> CheckCPI{};         // CheckCPI1..5 ("LINK XY", Tag n-1)
    std::array<TTrackBar*, 5> TrackCPIX{};        // TrackCPI1X..5X (Tag 0, binding "CPI"n)
    std::array<TTrackBar*, 5> TrackCPIY{};        // TrackCPI1Y..5Y (Tag 1, binding "CPI"n)
    std::array<QLabel*, 5> TxtCPIXNum{};          // TxtCPI1XNum..5XNum
    std::array<QLabel*, 5> TxtCPIYNum{};          // TxtCPI1YNum..5YNum
    std::array<QLabel*, 5> TextCPIX{};            // TextCPI1X..5X (caption "X")
    std::array<QLabel*, 5> TextCPIY{};            // TextCPI1Y..5Y (caption "Y")
    std::array<TImageControl*, 5> ImageCPIX{};    // ImageCPI1X, image2x, Image3x, image4x, IMAGE5X
    std::array<TImageControl*, 5> ImageCPIY{};    // ImageCPI1Y, image2y, image3y, image4y, IMAGE5Y
    std::array<TRadioButton*, 5> DPIL{};          // DPIL1..DPIL5 (Tags 0..4, group "DPIINDEXSEL")
    QLabel* LabelDPILevel = nullptr;

    // ---- LIGHT page
    std::array<TColorShape*, 33> ColorSwatches{}; // Rectangle10..Rectangle42
    TColorBox* ComboColorSelect = nullptr;
    QLabel* LabelLightColor = nullptr;
    QLabel* LabelCustomColor = nullptr;
    TColorShape* RectMouseColorLayoutBackColor = nullptr;
    TImageControl* ImageMouseLayoutColor = nullptr;
    TColorShape* RoundRect1 = nullptr;
    TColorShape* logopath = nullptr;
    QGraphicsDropShadowEffect* Glowlight = nullptr;      // on logopath
    QGraphicsDropShadowEffect* InnerGlowLight = nullptr; // on RoundRect1
    QLabel* LabelBrightness = nullptr;
    TRadioButton* RadioLevelOff = nullptr; // group "Light", Tags 0..3
    TRadioButton* RadioLevelLow = nullptr;
    TRadioButton* RadioLevelMid = nullptr;
    TRadioButton* RadioLevelHigh = nullptr;
    QLabel* LabelBreathing = nullptr;
    TRadioButton* RadioSPClose = nullptr; // group "SPEED", Tags 0..3
    TRadioButton* RadioSPLow = nullptr;
    TRadioButton* RadioSPMid = nullptr;
    TRadioButton* RadioSPHigh = nullptr;

    // ---- INFO page
    QLabel* LabelVersion = nullptr;
    QLabel* LabelNotice = nullptr;
    QLabel* LabelHiddenLine = nullptr;
    QLabel* lblwebsite = nullptr;
    QLabel* LabelProductName = nullptr;
    QLabel* LabelSupport = nullptr;

    // ---- bottom bar
    TBitmapStateButton* BtnApply = nullptr;
    TBitmapStateButton* BtnCancel = nullptr;
    TBitmapStateButton* BtnOK = nullptr;
    TBitmapStateButton* BtnRestor = nullptr;
    TBitmapStateButton* BtnLoad = nullptr;
    TBitmapStateButton* BtnSave = nullptr;
    TBitmapStateButton* BtnRestoreall = nullptr;
    TBitmapStateButton* BtnProfile1 = nullptr; // Tags 0..4
    TBitmapStateButton* BtnProfile2 = nullptr;
    TBitmapStateButton* BtnProfile3 = nullptr;
    TBitmapStateButton* BtnProfile4 = nullptr;
    TBitmapStateButton* BtnProfile5 = nullptr;
    std::array<TBitmapStateButton*, 5> ProfileButtons{};
    QProgressBar* ProgressBarTime = nullptr; // hidden, 0..100
    QSpinBox* SpinBox1 = nullptr;            // hidden, read-only, 0..32

    // ---- non-visual components
    TdnCommandSetting dnCommandSetting1; // SetButton, SetCPI, SetMouseParam, SetProfileBtn, SetReport, SetLED
    TdnSTDCommand* dnSTDCommand1 = nullptr;
    QTimer* TimerProcess = nullptr;     // 100 ms, disabled
    QTimer* Timer2 = nullptr;           // 500 ms, disabled
    TdnMenuEx* dnMenuEx1111 = nullptr;  // never shown
    TdnMenuEx* DNMENUEX12222 = nullptr; // never shown
    TdnMenuEx* DNMENUEX1 = nullptr;     // the assignment menu
    TdnHIDData* dnHIDData1 = nullptr;
    TdnHIDEvent* dnHIDEvent1 = nullptr;
    TdnLanguage* dnLanguage1 = nullptr;

    // ---- fields
    std::unique_ptr<TdnMacroSetClass> FMacroSetClass;
    int FCurrentMacro = 0;
    int FNoLogoOptionHideLogo = 0;
    QString FProfilePath;
    QString FMacroPath;
    // The double-click test area waits for its first paint (1) to centre its content.
    int FFirstPaint = 1;

signals:
    // The window ends the program at once (the monitor's exit).
    void ApplicationTerminating();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Design time: every control with its place, texts and fixed properties (MainWindowLayout.cpp).
    void CreateComponents();
    void CreateCaptionArea();
    void CreateGeneralPage();
    void CreateDpiPage();
    void CreateLightPage();
    void CreateInfoPage();
    void CreateBottomBar();
    void CreateAssignMenus();
    void CreateNonVisualComponents();
    void WireFrame();
    bool OpenShellTarget(const QString& value);
    void AssignButtonImages(TBitmapStateButton* button, const QString& folder, const QString& normal,
                            const QString& hot, const QString& down);
    void AssignImage(TImageControl* image, const QString& folder, const QString& name);
    void SetMenuItemFontFamily(const QString& family);

    std::unique_ptr<TDpiTab> FDpiTab;
    std::unique_ptr<TLightSettings> FLightSettings;
    std::unique_ptr<TApplyUpload> FApplyUpload;
    std::unique_ptr<TProfileActions> FProfileActions;
    std::unique_ptr<TButtonAssign> FButtonAssign;
    std::unique_ptr<TMouseLink> FMouseLink;

    ipc::WindowEndpoint* FEndpoint = nullptr;
    UrlOpener FUrlOpener;
    MonitorStarter FMonitorStarter;
    Terminator FTerminator;
};

// The window while it exists (one per program); null otherwise.
inline TKVCFGMAIN* KVCFGMAIN = nullptr;

} // namespace kv
