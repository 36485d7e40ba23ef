// TFrmMacro, the macro manager window (MacroManagerDialog.h), first part: its controls, the macro list
// and options, the closing, and the dialog's entry point ShowMacroManagerDialog. The action list, the
// recording and the edit tools are in MacroManagerActions.cpp.
#include "cfg/MacroManagerDialog.h"

#include "cfg/ConfirmDialog.h"
#include "cfg/KVApplication.h"
#include "cfg/MessageDialog.h"
#include "cfg/NewMacroDialog.h"
#include "cfg/controls/ControlFactory.h"
#include "cfg/controls/ControlProps.h"
#include "cfg/controls/NumberBox.h"
#include "core/hook/HookComponent.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/DataModule.h"
#include "core/settings/RecordStore.h"
#include "skin/PopupMenu.h"
#include "skin/SkinImages.h"
#include "skin/TranslatingScene.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>

namespace kv {

namespace {

// Binding name of every data label, set by MakeDataLabel.
const QString kTextBinding = QStringLiteral("TEXT");
// RefreshErrorIcons finds each macro row's warning icon by this binding name.
const QString kErrorIconBinding = QStringLiteral("ERRORICON");

constexpr int kMacroRowHeight = 24;

// A button that toggles its pressed state on every click when `staysPressed`.
TBitmapStateButton* makeButton(QWidget* parent, const QString& name, const QString& text,
                               const QRect& geometry, bool staysPressed) {
    // The qualified name reaches kv's own four-argument makeButton rather than this five-argument
    // one.
    TBitmapStateButton* button = kv::makeButton(parent, name, text, geometry);
    button->SetStaysPressed(staysPressed);
    return button;
}

// Appended to kSkinBoxMenuStyle in the constructor; the disabled colours make lists and boxes
// greyed out while a recording runs.
const QString kStyleSheet = QStringLiteral(
    "QLabel { color: #e8e8e8; }"
    "QListWidget { background: #15171a; color: #e8e8e8; border: 1px solid #3a3f47; outline: none; }"
    "QListWidget::item:selected { background: #7a3212; }"
    "QListWidget:disabled { color: #8a8f97; }"
    "QLineEdit, QDoubleSpinBox, QSpinBox { background: #0f1012; color: #e8e8e8; border: 1px solid #555a63; }"
    "QLineEdit:disabled, QDoubleSpinBox:disabled, QSpinBox:disabled { color: #6a6f77; }");

} // namespace

// ---------------------------------------------------------------------------------------------------
// Creation

TFrmMacro::TFrmMacro(TdnMacroSetClass& AMacroSetClass)
    : TSkinDialog(QStringLiteral("FrmMacro"), kWidth, kHeight), FController(AMacroSetClass),
      FOpeningState(AMacroSetClass.TakeState()) {
    // FOpeningState, taken from the set in the initializer before any edit, is what DiscardEdits
    // restores on cancel or close; FMacroSetClass is kept for saving and restoring.
    FMacroSetClass = &AMacroSetClass;
    setStyleSheet(kStyleSheet + kSkinBoxMenuStyle);
    // A click outside the boxes takes the keyboard focus from them.
    setFocusPolicy(Qt::ClickFocus);
    // Order matters: connect needs the widgets created, and FormCreate loads the images into those
    // buttons and the flag pixmaps that action rows copy.
    CreateComponents();
    WireComponents();
    FormCreate();
}

TFrmMacro::~TFrmMacro() {
    // The hooks go first: no recording event may reach a window being taken apart.
    dnHook1.reset();
    // Nothing may still point to a delay box once the rows are destroyed.
    FDelayEdit = nullptr;
}

void TFrmMacro::FormCreate() {
    // Stays false unless BTNAPPLYClick runs; ShowMacroManagerDialog hands it to its caller.
    FNeedUpdate = false;
    LoadMacroManagerSkin();
}

// Creates all controls at fixed pixel positions. The column headers add the list's x (205) to the
// column offsets the row labels use, so headers and row text line up.
void TFrmMacro::CreateComponents() {
    // Title bar
    LabelTitle = makeLabel(this, QStringLiteral("LabelTitle"), QStringLiteral("MACRO MANAGER"),
                           QRect(22, 12, 400, 30), 18, true);
    BTNMIN = makeButton(this, QStringLiteral("BTNMIN"), QString(), QRect(688, 14, 24, 24));
    BTNMIN->setToolTip(QStringLiteral("MINIMIZE"));
    UiScene::setAutoTranslate(BTNMIN, true);
    BTNCLOSE = makeButton(this, QStringLiteral("BTNCLOSE"), QString(), QRect(718, 14, 24, 24));
    BTNCLOSE->setToolTip(QStringLiteral("CLOSE"));
    UiScene::setAutoTranslate(BTNCLOSE, true);
    // The background's line under the title: right under the title bar, above the controls (at 56).
    FitBackTitleBand(50);

    // Left column: the macros
    LabelMacroName = makeLabel(this, QStringLiteral("LabelMacroName"), QStringLiteral("MACRO NAME:"),
                               QRect(20, 56, 170, 20), 13, true);
    ImageMacroNameFrame = named(new TImageControl(this), QStringLiteral("ImageMacroNameFrame"));
    ImageMacroNameFrame->setGeometry(20, 78, 170, 26);
    ImageMacroNameFrame->hide();
    TextBoxSelectedMacroName = named(new QLineEdit(this), QStringLiteral("TextBoxSelectedMacroName"));
    TextBoxSelectedMacroName->setGeometry(22, 80, 166, 22);
    TextBoxSelectedMacroName->setEnabled(false);
    TextBoxSelectedMacroName->hide();
    IMGMACROLISTSCROLLUP = named(new TImageControl(this), QStringLiteral("IMGMACROLISTSCROLLUP"));
    IMGMACROLISTSCROLLUP->setGeometry(95, 82, 20, 14);
    ListBoxMacroList = named(new QListWidget(this), QStringLiteral("ListBoxMacroList"));
    ListBoxMacroList->setGeometry(20, 100, 170, 368);
    ListBoxMacroList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    ListBoxMacroList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBoxMacroList->setSelectionMode(QAbstractItemView::SingleSelection);
    IMGMACROLISTSCROLLDOWN = named(new TImageControl(this), QStringLiteral("IMGMACROLISTSCROLLDOWN"));
    IMGMACROLISTSCROLLDOWN->setGeometry(95, 472, 20, 14);
    BSBTNNEWMACRO =
        makeButton(this, QStringLiteral("BSBTNNEWMACRO"), QStringLiteral("NEW"), QRect(20, 494, 80, 30));
    BSBTNDELETEMACRO = makeButton(this, QStringLiteral("BSBTNDELETEMACRO"), QStringLiteral("DELETE"),
                                  QRect(110, 494, 80, 30));
    // Enabled only while a macro row is current (ListBoxMacroListChange).
    BSBTNDELETEMACRO->setEnabled(false);

    // Middle column: the actions
    LabelActionEditor = makeLabel(this, QStringLiteral("LabelActionEditor"),
                                  QStringLiteral("MACRO ACTION EDITOR:"), QRect(205, 56, 290, 20), 13, true);
    makeLabel(this, QStringLiteral("LabelStatus"), QStringLiteral("STATUS"), QRect(207, 80, 50, 18), 11);
    makeLabel(this, QStringLiteral("LabelButton"), QStringLiteral("BUTTON"),
              QRect(205 + kButtonColumn, 80, 120, 18), 11);
    makeLabel(this, QStringLiteral("LabelElapsed"), QStringLiteral("ELAPSED TIME (MS)"),
              QRect(205 + kElapsedColumn - 16, 80, 126, 18), 11);
    ListBoxMacroKey = named(new QListWidget(this), QStringLiteral("ListBoxMacroKey"));
    ListBoxMacroKey->setGeometry(205, 100, 290, 330);
    ListBoxMacroKey->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBoxMacroKey->setSelectionMode(QAbstractItemView::SingleSelection);
    // Banner laid over the bottom of the action list; the live view shows it when the list is
    // full.
    LayoutActionsFull = named(new QWidget(this), QStringLiteral("LayoutActionsFull"));
    LayoutActionsFull->setGeometry(205, 406, 290, 24);
    makeLabel(LayoutActionsFull, QStringLiteral("LabelActionsFull"), QStringLiteral("REACHED MAX"),
              QRect(0, 0, 290, 24), 13, true)
        ->setAlignment(Qt::AlignCenter);
    LayoutActionsFull->setStyleSheet(
        QStringLiteral("QLabel { color: #ff6a3a; background: rgba(0,0,0,160); }"));
    LayoutActionsFull->hide();
    makeLabel(this, QStringLiteral("LabelTotalElapsed"), QStringLiteral("TOTAL ELAPSED TIME"),
              QRect(205, 436, 150, 18), 11);
    LabelAllDelayTime =
        makeLabel(this, QStringLiteral("LabelAllDelayTime"), QString(), QRect(360, 436, 90, 18), 11);
    LabelAllDelayTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelAllDelayTime->setText(QStringLiteral("0"));
    makeLabel(this, QStringLiteral("LabelTotalElapsedUnit"), QStringLiteral("MS"), QRect(456, 436, 40, 18),
              11);
    makeLabel(this, QStringLiteral("LabelTotalActions"), QStringLiteral("TOTAL ACTIONS"),
              QRect(205, 456, 150, 18), 11);
    lableTotalActions =
        makeLabel(this, QStringLiteral("lableTotalActions"), QString(), QRect(360, 456, 90, 18), 11);
    lableTotalActions->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lableTotalActions->setText(QStringLiteral("0"));
    makeLabel(this, QStringLiteral("LabelTotalActionsUnit"), QStringLiteral("ENTRIES"),
              QRect(456, 456, 50, 18), 11);
    LayoutMMBOTTOM = named(new QWidget(this), QStringLiteral("LayoutMMBOTTOM"));
    LayoutMMBOTTOM->setGeometry(205, 482, 290, 44);
    BtnMacroStart =
        makeButton(LayoutMMBOTTOM, QStringLiteral("BtnMacroStart"), QString(), QRect(100, 6, 32, 32), true);
    // Tags 0 and 1 tell BtnMacroStopClick whether start or stop was clicked.
    SetTag(BtnMacroStart, 0);
    BtnMacroStart->setToolTip(QStringLiteral("START RECORD"));
    UiScene::setAutoTranslate(BtnMacroStart, true);
    BtnMacroStop =
        makeButton(LayoutMMBOTTOM, QStringLiteral("BtnMacroStop"), QString(), QRect(158, 6, 32, 32), true);
    SetTag(BtnMacroStop, 1);
    BtnMacroStop->setToolTip(QStringLiteral("STOP RECORD"));
    UiScene::setAutoTranslate(BtnMacroStop, true);
    // Enabled only while a recording runs (StartRecording and the stop path).
    BtnMacroStop->setEnabled(false);

    // Right column: options
    makeLabel(this, QStringLiteral("LabelOption"), QStringLiteral("OPTION:"), QRect(510, 56, 230, 20), 13,
              true);
    // Each option is a stay-pressed 18-pixel button with a label named "Label" plus the button's
    // name beside it.
    const auto option = [this](const QString& name, const QString& label, int y) {
        TBitmapStateButton* button = makeButton(this, name, QString(), QRect(510, y + 2, 18, 18), true);
        makeLabel(this, QStringLiteral("Label") + name, label, QRect(534, y, 210, 22), 11);
        return button;
    };
    BtnAutoDelay = option(QStringLiteral("BtnAutoDelay"), QStringLiteral("RECORD DELAYS BETWEEN ACTION"), 82);
    // Recording delays between actions is on by default.
    BtnAutoDelay->SetIsPressed(true);
    BtnCustomDelay = option(QStringLiteral("BtnCustomDelay"), QStringLiteral("INSERT DEFAULT DELAY"), 110);
    NumBoxDelay = named(new TNumberBox(1, 65535, 10, this), QStringLiteral("NumBoxDelay"));
    NumBoxDelay->setGeometry(534, 134, 80, 22);
    NumBoxDelay->setEnabled(false);
    makeLabel(this, QStringLiteral("LabelDelayUnit"), QStringLiteral("MS"), QRect(620, 136, 40, 18), 11);
    BtnMacroLoop = option(QStringLiteral("BtnMacroLoop"), QStringLiteral("LOOPS TIMES(1-255)"), 166);
    BoxMacroLoop = named(new TNumberBox(1, 255, 1, this), QStringLiteral("BoxMacroLoop"));
    BoxMacroLoop->setGeometry(534, 190, 80, 22);
    BoxMacroLoop->setEnabled(false);
    BTNLOOPRUN = option(QStringLiteral("BTNLOOPRUN"), QStringLiteral("REPEAT RUN WHEN KEY DOWN"), 222);

    // Right column: edit tools
    makeLabel(this, QStringLiteral("LabelActionEditTool"), QStringLiteral("ACTION EDIT TOOL:"),
              QRect(510, 262, 230, 20), 13, true);
    // Lays the tools on a two-column grid, 118 pixels apart across and 36 down: column 1, row 3 is
    // at x 628, y 396.
    const auto tool = [this](const QString& name, const QString& text, int column, int row) {
        return makeButton(this, name, text, QRect(510 + column * 118, 288 + row * 36, 112, 28));
    };
    BSBTNInsertAction = tool(QStringLiteral("BSBTNInsertAction"), QStringLiteral("RECORD AFTER"), 0, 0);
    bsbtnDeleteAction = tool(QStringLiteral("bsbtnDeleteAction"), QStringLiteral("DELETE"), 1, 0);
    bsbtnMoveUpAction = tool(QStringLiteral("bsbtnMoveUpAction"), QStringLiteral("MOVE UP"), 0, 1);
    bsbtnMoveDownAction = tool(QStringLiteral("bsbtnMoveDownAction"), QStringLiteral("MOVE DOWN"), 1, 1);
    BSBTNPasteaction = tool(QStringLiteral("BSBTNPasteaction"), QStringLiteral("PASTE"), 0, 2);
    bsbtnCutAction = tool(QStringLiteral("bsbtnCutAction"), QStringLiteral("CUT"), 1, 2);
    bsbtnCopyAction = tool(QStringLiteral("bsbtnCopyAction"), QStringLiteral("COPY"), 0, 3);
    bsbtnMouseEvent = tool(QStringLiteral("bsbtnMouseEvent"), QStringLiteral("MOUSE ACTION..."), 1, 3);

    // Bottom
    BTNOK = makeButton(this, QStringLiteral("BTNOK"), QStringLiteral("OK"), QRect(512, 532, 110, 34));
    BTNCANCEL =
        makeButton(this, QStringLiteral("BTNCANCEL"), QStringLiteral("CANCEL"), QRect(632, 532, 110, 34));

    // Non-visual: the hook component and the three menus (item identifiers 1, 2, 3 ... in order).
    dnHook1 = std::make_unique<TdnHook>(nullptr);
    // Item identifiers follow AddItems order from 1; the menu click handlers depend on this order.
    dnMenuMacro = named(new TdnMenuEx(this), QStringLiteral("dnMenuMacro"));
    dnMenuMacro->Items().AddItems({QStringLiteral("RENAME"), QStringLiteral("UP"), QStringLiteral("DOWN")});
    dnMenuMacroList = named(new TdnMenuEx(this), QStringLiteral("dnMenuMacroList"));
    dnMenuMacroList->Items().AddItems({QStringLiteral("INSERT"), QStringLiteral("DELETE"),
                                       QStringLiteral("UP"), QStringLiteral("DOWN"), QStringLiteral("COPY"),
                                       QStringLiteral("CUT"), QStringLiteral("PASTE")});
    dnMenuExMouseEvent = named(new TdnMenuEx(this), QStringLiteral("dnMenuExMouseEvent"));
    dnMenuExMouseEvent->Items().AddItems(
        {QStringLiteral("LEFT BUTTON"), QStringLiteral("RIGHT BUTTON"), QStringLiteral("MIDDLE BUTTON")});
}

void TFrmMacro::WireComponents() {
    connect(BTNCLOSE, &QAbstractButton::clicked, this, [this] { BTNCLOSEClick(); });
    connect(BTNMIN, &QAbstractButton::clicked, this, [this] { BTNMINClick(); });
    connect(BTNOK, &QAbstractButton::clicked, this, [this] { BtnOKClick(); });
    connect(BTNCANCEL, &QAbstractButton::clicked, this, [this] { BtnCancelClick(); });

    connect(ListBoxMacroList, &QListWidget::currentRowChanged, this, [this] { ListBoxMacroListChange(); });
    connect(ListBoxMacroList, &QListWidget::itemClicked, this, [this] { ListBoxMacroListClick(); });
    connect(BSBTNNEWMACRO, &QAbstractButton::clicked, this, [this] { BSBTNNEWMACROClick(); });
    connect(BSBTNDELETEMACRO, &QAbstractButton::clicked, this, [this] { BSBTNDELETEMACROClick(); });
    connect(IMGMACROLISTSCROLLUP, &TImageControl::Clicked, this, [this] { IMGMACROLISTSCROLLUPClick(); });
    connect(IMGMACROLISTSCROLLDOWN, &TImageControl::Clicked, this, [this] { IMGMACROLISTSCROLLDOWNClick(); });
    connect(TextBoxSelectedMacroName, &QLineEdit::returnPressed, this, [this] { CommitMacroRename(); });
    TextBoxSelectedMacroName->installEventFilter(this);

    connect(BtnAutoDelay, &QAbstractButton::clicked, this, [this] { BtnAutoDelayClick(); });
    // Custom delay reacts on mouse-up, not on clicked, unlike the other options.
    connect(BtnCustomDelay, &TBitmapStateButton::MouseUp, this, [this] { BtnCustomDelayMouseUp(); });
    connect(BtnMacroLoop, &QAbstractButton::clicked, this, [this] { BtnMacroLoopClick(); });
    connect(BTNLOOPRUN, &QAbstractButton::clicked, this, [this] { BTNLOOPRUNClick(); });
    connect(BoxMacroLoop, &TNumberBox::Change, this, [this] { BoxMacroLoopChange(); });

    connect(ListBoxMacroKey, &QListWidget::currentRowChanged, this, [this] { ListBoxMacroKeyChange(); });
    connect(ListBoxMacroKey, &QListWidget::itemDoubleClicked, this, [this] { ListBoxMacroKeyDblClick(); });
    // Start and stop share one handler, which tells them apart by their tags.
    connect(BtnMacroStart, &QAbstractButton::clicked, this, [this] { BtnMacroStopClick(BtnMacroStart); });
    connect(BtnMacroStop, &QAbstractButton::clicked, this, [this] { BtnMacroStopClick(BtnMacroStop); });
    for (TBitmapStateButton* button :
         {BSBTNInsertAction, bsbtnDeleteAction, bsbtnMoveUpAction, bsbtnMoveDownAction, BSBTNPasteaction,
          bsbtnCutAction, bsbtnCopyAction})
        connect(button, &QAbstractButton::clicked, this, [this, button] { DoActionEditToolClick(button); });
    connect(bsbtnMouseEvent, &QAbstractButton::clicked, this, [this] { bsbtnMouseEventClick(); });

    // Most hook arguments are dropped; note the reordering: the handler takes state, total time,
    // key, extended flag, key text.
    dnHook1->OnRecordKeyboardMacroKeyEx =
        [this](TdnHook*, std::int32_t, std::int32_t Key1, std::int32_t AState, std::int32_t Extended, double,
               std::uint32_t TotalTime, const QString& MacroKeyString, const QString&, const TMacroKeyList&) {
            dnHook1RecordKeyboardMacroKeyEx(AState, TotalTime, Key1, Extended, MacroKeyString);
        };
    dnHook1->OnStopRecordKeyboardMacroKey = [this](TdnHook*, const TMacroKeyList& list) {
        dnHook1StopRecordKeyboardMacroKey(list);
    };
    // Each menu handler gets only the clicked item's identifier.
    dnMenuMacro->setOnItemsClick(
        [this](TdnMenuItemEx*, const QString&, std::uint32_t id, void*, int) { dnMenuMacroItemsClick(id); });
    dnMenuMacroList->setOnItemsClick([this](TdnMenuItemEx*, const QString&, std::uint32_t id, void*, int) {
        dnMenuMacroListItemsClick(id);
    });
    dnMenuExMouseEvent->setOnItemsClick([this](TdnMenuItemEx*, const QString&, std::uint32_t id, void*, int) {
        dnMenuExMouseEventItemsClick(id);
    });
}

// Assigns the skin images. "buttons" and "Buttons" are passed as separate folder names as written.
// The five flag pixmaps are loaded only when an image database exists; otherwise action rows copy
// whatever the flag members hold.
void TFrmMacro::LoadMacroManagerSkin() {
    const QString buttons = QStringLiteral("buttons");
    const QString Buttons = QStringLiteral("Buttons");
    const QString controls = QStringLiteral("controls");
    for (TBitmapStateButton* button : {BTNOK, BTNCANCEL})
        AssignButtonImages(button, buttons, QStringLiteral("ok-1.png"), QStringLiteral("ok-2.png"),
                           QStringLiteral("ok-3.png"));
    for (TBitmapStateButton* button : {BSBTNNEWMACRO, BSBTNDELETEMACRO})
        AssignButtonImages(button, buttons, QStringLiteral("Button-1.png"), QStringLiteral("Button-2.png"),
                           QStringLiteral("Button-3.png"));
    AssignButtonImages(BtnMacroStart, buttons, QStringLiteral("iconstart-1.png"),
                       QStringLiteral("iconstart-2.png"), QStringLiteral("iconstart-2.png"));
    AssignButtonImages(BtnMacroStop, buttons, QStringLiteral("iconstop-1.png"),
                       QStringLiteral("iconstop-2.png"), QStringLiteral("iconstop-2.png"));
    for (TBitmapStateButton* button : {BtnAutoDelay, BtnCustomDelay, BtnMacroLoop, BTNLOOPRUN})
        AssignButtonImages(button, controls, QStringLiteral("checkbox-1.png"),
                           QStringLiteral("checkbox-1.png"), QStringLiteral("checkbox-2.png"));
    for (TBitmapStateButton* button :
         {BSBTNInsertAction, bsbtnDeleteAction, bsbtnMoveUpAction, bsbtnMoveDownAction, BSBTNPasteaction,
          bsbtnCutAction, bsbtnCopyAction, bsbtnMouseEvent})
        AssignButtonImages(button, buttons, QStringLiteral("ButtonTool-1.png"),
                           QStringLiteral("ButtonTool-2.png"), QStringLiteral("ButtonTool-3.png"));
    AssignButtonImages(BTNMIN, Buttons, QStringLiteral("min-1.png"), QStringLiteral("min-3.png"),
                       QStringLiteral("min-2.png"));
    AssignButtonImages(BTNCLOSE, Buttons, QStringLiteral("Close-1.png"), QStringLiteral("Close-3.png"),
                       QStringLiteral("Close-2.png"));
    AssignImage(IMGMACROLISTSCROLLUP, controls, QStringLiteral("scroll-bar-top-button.png"));
    AssignImage(IMGMACROLISTSCROLLDOWN, controls, QStringLiteral("scroll-bar-bottom-button.png"));
    if (TImageDataBase* db = ImageDataBase()) {
        db->AssignIMAGE(FFlagDown, QStringLiteral("macro-action-item-flag-down.png"), controls);
        db->AssignIMAGE(FFlagUp, QStringLiteral("macro-action-item-flag-up.png"), controls);
        db->AssignIMAGE(FFlagDownMouse, QStringLiteral("macro-action-item-mouse-flag-down.png"), controls);
        db->AssignIMAGE(FFlagUpMouse, QStringLiteral("macro-action-item-mouse-flag-up.png"), controls);
        db->AssignIMAGE(FFlagDelay, QStringLiteral("macro-action-item-flag-delay.png"), controls);
    }
    AssignImage(ImageBack, QStringLiteral("background"), QStringLiteral("dlg-back.png"));
}

// ---------------------------------------------------------------------------------------------------
// Rows

QWidget* TFrmMacro::MakeMacroRow(const QString& name, bool haveErrors) {
    auto* row = named(new QWidget, QStringLiteral("ListItemMacro"));
    row->setAttribute(Qt::WA_TranslucentBackground);
    QLabel* text = MakeDataLabel(row, QRect(6, 0, 128, kMacroRowHeight));
    text->setText(name);
    auto* icon = named(new TImageControl(row), QStringLiteral("ImageErrorIcon"));
    SetBindingName(icon, kErrorIconBinding);
    icon->setGeometry(138, 4, 16, 16);
    icon->SetBitmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setVisible(haveErrors);
    return row;
}

// A label whose text is data (a macro name, a key, a number): never translated.
QLabel* TFrmMacro::MakeDataLabel(QWidget* parent, const QRect& geometry) {
    auto* label = new QLabel(parent);
    SetBindingName(label, kTextBinding);
    // CommitDelayEdit finds a row's label by the object name "Text".
    label->setObjectName(QStringLiteral("Text"));
    label->setGeometry(geometry);
    // Clicks and double clicks pass through the label rather than stopping at it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

int TFrmMacro::SelectedMacroRow() const {
    return ListBoxMacroList->currentRow();
}

// The name lives in the item's user data; with no current item the result is an empty string.
QString TFrmMacro::SelectedMacroName() const {
    QListWidgetItem* item = ListBoxMacroList->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// Blocking keeps BoxMacroLoopChange from storing loop settings when the box is set from code.
void TFrmMacro::SetLoopBox(double value) {
    const QSignalBlocker block(BoxMacroLoop);
    BoxMacroLoop->SetValue(value);
}

// A snapshot of the option controls, taken at each live key and again when the recording is
// stored.
TMacroRecordOptions TFrmMacro::RecordOptions() const {
    TMacroRecordOptions options;
    options.AutoDelay = BtnAutoDelay->IsPressed();
    options.CustomDelay = BtnCustomDelay->IsPressed();
    options.CustomDelayMs = NumBoxDelay->Value();
    options.MacroLoop = BtnMacroLoop->IsPressed();
    options.LoopValue = BoxMacroLoop->Value();
    return options;
}

// ---------------------------------------------------------------------------------------------------
// Macro list

void TFrmMacro::RefreshMacroList() {
    // An empty macro set leaves the list disabled, clears the actions and shows zero totals.
    ListBoxMacroList->clear();
    ListBoxMacroList->setEnabled(false);
    TdnMacroClass& macros = FController.Macros();
    if (macros.IsEmpty()) {
        ClearActionList();
        ShowTotalDelay();
        return;
    }
    ListBoxMacroList->setEnabled(true);
    {
        // Filling with signals blocked keeps ListBoxMacroListChange from running for each added
        // row.
        const QSignalBlocker block(ListBoxMacroList);
        for (const TMACROKEYINFO& macro : macros.MacroKeyInfoList()) {
            auto* item = new QListWidgetItem;
            item->setData(Qt::UserRole, macro.macroName());
            item->setSizeHint(QSize(0, kMacroRowHeight));
            ListBoxMacroList->addItem(item);
            ListBoxMacroList->setItemWidget(item, MakeMacroRow(macro.macroName(), macro.HaveErrors >= 1));
        }
        ListBoxMacroList->setCurrentRow(-1);
    }
    // Select first: a list that takes the focus without a current row would make its first row current.
    ListBoxMacroList->setCurrentRow(macros.MacroListIndex());
    ListBoxMacroList->setFocus();
    if (macros.MacroListIndex() >= 0) {
        if (const auto current = FController.CurrentMacro())
            ShowMacroActions(*current);
    }
    RefreshErrorIcons();
}

// Matches list rows to macros by position; a row past the end of the macro list hides its icon.
void TFrmMacro::RefreshErrorIcons() {
    const auto& list = FController.Macros().MacroKeyInfoList();
    for (int row = 0; row < ListBoxMacroList->count(); ++row) {
        QWidget* widget = ListBoxMacroList->itemWidget(ListBoxMacroList->item(row));
        if (!widget)
            continue;
        for (auto* icon : widget->findChildren<TImageControl*>()) {
            if (BindingName(icon) == kErrorIconBinding)
                icon->setVisible(row < static_cast<int>(list.size()) &&
                                 list[static_cast<std::size_t>(row)].HaveErrors >= 1);
        }
    }
}

// A current row makes that macro current and shows its actions; no row disables delete and clears
// the name box.
void TFrmMacro::ListBoxMacroListChange() {
    const int row = SelectedMacroRow();
    if (row >= 0) {
        BSBTNDELETEMACRO->setEnabled(true);
        try {
            FController.Macros().setMacroListIndex(row);
            if (const auto current = FController.CurrentMacro())
                ShowMacroActions(*current);
        } catch (...) {
            // A failure here leaves the window as it is.
        }
    } else {
        BSBTNDELETEMACRO->setEnabled(false);
        TextBoxSelectedMacroName->clear();
    }
}

// itemClicked also fires on the row that is already current, where currentRowChanged does not, so
// the actions are rebuilt here too.
void TFrmMacro::ListBoxMacroListClick() {
    const int row = SelectedMacroRow();
    if (row < 0)
        return;
    ClearActionList();
    FController.Macros().setMacroListIndex(row);
    if (const auto current = FController.CurrentMacro())
        ShowMacroActions(*current);
}

void TFrmMacro::BSBTNNEWMACROClick() {
    // A full macro set only shows a warning.
    if (FController.Macros().IsFull()) {
        ShowDialog(QStringLiteral("WARNING"), QStringLiteral("TOO MANY MACROS TO BE CREATE!"));
        return;
    }
    QString name;
    if (ShowCreateMacroDialog(name, FMacroPath) != mrOk) {
        FController.SaveBack();
        return;
    }
    int index = -1;
    // Selected only moves the current row to the returned index, which shows that macro through
    // currentRowChanged; Created rebuilds the whole list; Nothing changes nothing.
    switch (FController.AddMacro(name, index)) {
    case TNewMacroOutcome::Nothing:
        break;
    case TNewMacroOutcome::Selected:
        ListBoxMacroList->setCurrentRow(index);
        ListBoxMacroList->setFocus();
        break;
    case TNewMacroOutcome::Created:
        RefreshMacroList();
        break;
    }
}

// Needs a current macro and a confirmation; it deletes by the selected row's name, then rebuilds
// the list.
void TFrmMacro::BSBTNDELETEMACROClick() {
    if (FController.Macros().MacroListIndex() == -1)
        return;
    if (ShowDialog(QStringLiteral("DELETE THIS MACRO?"),
                   QStringLiteral("ARE YOU SURE YOU WANT TO DELETE THIS MACRO?")) == mrCancel)
        return;
    FController.DeleteMacro(SelectedMacroName());
    RefreshMacroList();
}

void TFrmMacro::IMGMACROLISTSCROLLUPClick() {
    if (ListBoxMacroList->count() == 0)
        return;
    QScrollBar* bar = ListBoxMacroList->verticalScrollBar();
    // Scrolls by one row's height (the first row's; all rows are 24 high); the scroll bar keeps
    // the value within its range.
    bar->setValue(bar->value() - ListBoxMacroList->visualItemRect(ListBoxMacroList->item(0)).height());
}

void TFrmMacro::IMGMACROLISTSCROLLDOWNClick() {
    if (ListBoxMacroList->count() == 0)
        return;
    QScrollBar* bar = ListBoxMacroList->verticalScrollBar();
    bar->setValue(bar->value() + ListBoxMacroList->visualItemRect(ListBoxMacroList->item(0)).height());
}

// ---------------------------------------------------------------------------------------------------
// Options

void TFrmMacro::StoreLoopSettings() {
    FController.StoreLoopSettings(BTNLOOPRUN->IsPressed(), BtnMacroLoop->IsPressed(), BoxMacroLoop->Value());
}

void TFrmMacro::StoreAutoDelaySetting() {
    FController.StoreAutoDelaySetting(BtnAutoDelay->IsPressed());
}

void TFrmMacro::BtnAutoDelayClick() {
    // Custom delay depends on auto delay: turning auto delay off turns custom delay off and
    // disables its box.
    if (!BtnAutoDelay->IsPressed()) {
        BtnCustomDelay->SetIsPressed(false);
        NumBoxDelay->setEnabled(false);
    }
    StoreAutoDelaySetting();
}

void TFrmMacro::BtnCustomDelayMouseUp() {
    // The reverse rule: pressing custom delay presses auto delay too.
    NumBoxDelay->setEnabled(BtnCustomDelay->IsPressed());
    if (BtnCustomDelay->IsPressed())
        BtnAutoDelay->SetIsPressed(true);
}

void TFrmMacro::BtnMacroLoopClick() {
    // Loop count and loop-run exclude each other: pressing one releases the other. The count box
    // is reset to 1 on each toggle, then both flags and the count are stored.
    if (BtnMacroLoop->IsPressed() && BTNLOOPRUN->IsPressed())
        BTNLOOPRUN->SetIsPressed(false);
    BoxMacroLoop->setEnabled(BtnMacroLoop->IsPressed());
    SetLoopBox(1);
    StoreLoopSettings();
}

void TFrmMacro::BTNLOOPRUNClick() {
    if (BTNLOOPRUN->IsPressed() && BtnMacroLoop->IsPressed())
        BtnMacroLoop->SetIsPressed(false);
    BoxMacroLoop->setEnabled(BtnMacroLoop->IsPressed());
    SetLoopBox(1);
    StoreLoopSettings();
}

// Runs for user edits of the loop box only, since SetLoopBox blocks its signal.
void TFrmMacro::BoxMacroLoopChange() {
    StoreLoopSettings();
}

// ---------------------------------------------------------------------------------------------------
// Closing

void TFrmMacro::BtnOKClick() {
    // Stopping first stores a running recording in the set before it is saved.
    if (IsRecording)
        BtnMacroStopClick(BtnMacroStop);
    // A number still being typed counts as typed (an emptied box takes back its value).
    for (TNumberBox* box : {NumBoxDelay, BoxMacroLoop})
        box->EndEdit();
    try {
        FMacroSetClass->SaveMacroSetDB();
    } catch (const EInOutError& error) {
        // The file keeps its former content; the window stays open.
        TKVApplication::HandleException(QString::fromStdString(error.what()));
        return;
    }
    // The dialog closes with OK only after a successful save.
    done(mrOk);
}

void TFrmMacro::BtnCancelClick() {
    // The recording is stopped before the question; answering no leaves the window open with the
    // recording ended.
    if (IsRecording)
        BtnMacroStopClick(BtnMacroStop);
    if (ShowDialog(QStringLiteral("WARNING"),
                   QStringLiteral("DO YOU WANT TO LEAVE MACRO MANAGER WITHOUT SAVING?")) == mrOk) {
        // Puts the set back to the state taken when the window opened.
        DiscardEdits();
        done(mrCancel);
    }
}

// Closing without OK saves nothing, here as after the question.
void TFrmMacro::BTNCLOSEClick() {
    if (IsRecording)
        BtnMacroStopClick(BtnMacroStop);
    DiscardEdits();
    done(mrCancel);
}

void TFrmMacro::DiscardEdits() {
    FMacroSetClass->RestoreState(FOpeningState);
}

// Any rejection of the dialog goes the close button's way: recording stopped, edits discarded.
void TFrmMacro::reject() {
    BTNCLOSEClick();
}

// Escape asks, as CANCEL does, before the window goes (a delay edit takes its own Escape).
void TFrmMacro::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape asks; other keys and modified Escape go to the base dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        BtnCancelClick();
        return;
    }
    TSkinDialog::keyPressEvent(event);
}

void TFrmMacro::BTNMINClick() {
    // With an owner, its top-level window is minimized; otherwise this window is.
    QWidget* owner = DialogOwner();
    if (owner)
        owner->window()->showMinimized();
    else
        showMinimized();
}

// ---------------------------------------------------------------------------------------------------
// Kept on the window, reached by nothing

void TFrmMacro::dnMenuMacroItemsClick(std::uint32_t AMenuItemID) {
    // Rename enables the name box and disables the list until the rename is committed or left. Up
    // and down set the macro index to the moved macro's new row (row 2 up gives 1) before the
    // rebuild, which selects that index.
    const int row = SelectedMacroRow();
    switch (AMenuItemID) {
    case 1: // RENAME
        ListBoxMacroList->setEnabled(false);
        TextBoxSelectedMacroName->setEnabled(true);
        TextBoxSelectedMacroName->setFocus();
        break;
    case 2: // UP
        if (row > 0) {
            FController.MoveMacroUp(row);
            FController.Macros().setMacroListIndex(row - 1);
            RefreshMacroList();
        }
        break;
    case 3: // DOWN
        if (row >= 0 && row < ListBoxMacroList->count() - 1) {
            FController.MoveMacroDown(row);
            FController.Macros().setMacroListIndex(row + 1);
            RefreshMacroList();
        }
        break;
    default:
        break;
    }
}

// An empty name or a rename the controller refuses puts the selected name back in the box; the
// list is enabled again either way.
void TFrmMacro::CommitMacroRename() {
    if (TextBoxSelectedMacroName->isEnabled())
        TextBoxSelectedMacroName->setEnabled(false);
    const QString text = TextBoxSelectedMacroName->text();
    const int row = SelectedMacroRow();
    if (!text.isEmpty() && FController.RenameMacro(row, text))
        RefreshMacroList();
    else
        TextBoxSelectedMacroName->setText(SelectedMacroName());
    ListBoxMacroList->setEnabled(true);
}

// Leaving the name box abandons the rename and shows the selected name again.
void TFrmMacro::TextBoxSelectedMacroNameExit() {
    ListBoxMacroList->setEnabled(true);
    TextBoxSelectedMacroName->setText(SelectedMacroName());
}

// Asks before applying when any macro has errors; copies the macros to the current profile only
// when DM exists, and marks that the caller must update.
void TFrmMacro::BTNAPPLYClick() {
    if (FController.AnyMacroHasErrors() &&
        ShowDialog2(QStringLiteral("WARNING"), QStringLiteral("UNREASONABLE MACRO DETECTED,"),
                    QStringLiteral("DO YOU WISH TO CONTINUE?")) != mrOk)
        return;
    if (DM)
        FController.CopyMacrosToProfile(DM->FCurrentProfileInfo);
    FNeedUpdate = true;
}

void TFrmMacro::Label3Click() {
    BtnAutoDelayClick();
}

// Escape in the open delay box is consumed so the dialog's keyPressEvent does not ask to cancel.
// Every other event goes on to the base filter.
bool TFrmMacro::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && FDelayEdit != nullptr && watched == FDelayEdit &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        EndDelayEdit(); // Escape abandons the edit: the delay stays as it was
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        if (watched == TextBoxSelectedMacroName && TextBoxSelectedMacroName->isEnabled())
            TextBoxSelectedMacroNameExit();
        else if (FDelayEdit != nullptr && watched == FDelayEdit) {
            // A value typed and then left is taken (the box commits it) before the box goes.
            FDelayEdit->interpretText();
            TextEditDelayKillFocus();
        }
    }
    return TSkinDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------

int ShowMacroManagerDialog(TdnMacroSetClass& AMacroSetClass, QString& AMacroName, bool& ANeedUpdate) {
    TFrmMacro window(AMacroSetClass);
    FrmMacro = &window;
    window.RefreshMacroList();
    TdnMacroClass& macros = window.Controller().Macros();
    if (!AMacroName.isEmpty()) {
        const int index = macros.IndexOfMacroName(AMacroName);
        if (index >= 0) {
            macros.setMacroListIndex(index);
            // Setting the current row after RefreshMacroList emits currentRowChanged, so that
            // macro's actions are shown.
            window.ListBoxMacroList->setCurrentRow(index);
        }
    }
    ANeedUpdate = false;
    const int result = ExecModalDialog(window);
    ANeedUpdate = window.FNeedUpdate;
    if (result == mrOk) {
        if (const auto current = window.Controller().CurrentMacro())
            AMacroName = current->macroName();
    }
    FrmMacro = nullptr;
    return result;
}

} // namespace kv
