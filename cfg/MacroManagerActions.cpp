// TFrmMacro, the macro manager window (MacroManagerDialog.h), second part: the action list of the
// current macro with the live view of a recording, the recording itself, the edit tools, the mouse
// actions and the delay edit. The controls, the macro list and options are in MacroManagerDialog.cpp.
#include "cfg/MacroManagerDialog.h"

#include "cfg/controls/ControlFactory.h"
#include "cfg/controls/ControlProps.h"
#include "cfg/controls/NumberBox.h"
#include "core/hook/HookComponent.h"
#include "core/macro/MacroClasses.h"
#include "skin/PopupMenu.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace kv {

namespace {

// Binding name that marks a delay row; ListBoxMacroKeyDblClick compares a row's upper-cased
// binding name with it to decide whether the row's delay can be edited.
const QString kDelayBinding = QStringLiteral("DELAY");
const QString kDelayEditBinding = QStringLiteral("DELAYEDIT");

// The delay editor takes numbers up to this; what it stores is at most 65535.
constexpr int kLargestTypedDelay = 999999999;
// Height of every action row, used both for the list item's size hint and for the label and spin
// box geometry inside the row.
constexpr int kActionRowHeight = 22;

} // namespace

// ---------------------------------------------------------------------------------------------------
// Action rows

QWidget* TFrmMacro::MakeActionRow(TActionRowKind kind, const QString& text, int action) {
    // Builds the widget for one action row. The kind picks the template name, the flag image name
    // and which loaded flag pixmap to copy, so the skin images must already be loaded when a row
    // is built.
    QString templateName;
    QString flagName;
    const QPixmap* flag = nullptr;
    switch (kind) {
    case TActionRowKind::Delay:
        templateName = QStringLiteral("ListItemDelay");
        flagName = QStringLiteral("IMGMACROFLAGDELAY");
        flag = &FFlagDelay;
        break;
    case TActionRowKind::KeyDown:
        templateName = QStringLiteral("ListItemKeyDown");
        flagName = QStringLiteral("IMGMACROFLAGDOWN");
        flag = &FFlagDown;
        break;
    case TActionRowKind::KeyUp:
        templateName = QStringLiteral("ListItemKeyUp");
        flagName = QStringLiteral("IMGMACROFLAGUP");
        flag = &FFlagUp;
        break;
    case TActionRowKind::MouseDown:
        templateName = QStringLiteral("ListItemMouseDown");
        flagName = QStringLiteral("IMGMACROFLAGDOWNMOUSE");
        flag = &FFlagDownMouse;
        break;
    case TActionRowKind::MouseUp:
        templateName = QStringLiteral("ListItemMouseUp");
        flagName = QStringLiteral("IMGMACROFLAGUPMOUSE");
        flag = &FFlagUpMouse;
        break;
    }
    // The row is created without a parent; InsertActionRow hands it to the list through
    // setItemWidget.
    auto* row = named(new QWidget, templateName);
    row->setAttribute(Qt::WA_TranslucentBackground);
    // The tag is the action's index in the macro's list, read back by ActionOfRow; rows of a live
    // recording get -1, so selecting them never moves the editor's action index.
    SetTag(row, action);
    auto* image = named(new TImageControl(row), flagName);
    image->setGeometry(14, 3, 16, 16);
    image->SetBitmap(*flag);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A delay row hides the flag, shows its milliseconds in a label at the elapsed column, and
    // holds a hidden spin box over that label that a double click brings up.
    if (kind == TActionRowKind::Delay) {
        SetBindingName(row, kDelayBinding);
        image->hide();
        QLabel* label = MakeDataLabel(row, QRect(kElapsedColumn, 0, 90, kActionRowHeight));
        label->setText(text);
        auto* edit = named(new QSpinBox(row), QStringLiteral("TextEditDelay"));
        SetBindingName(edit, kDelayEditBinding);
        edit->setGeometry(kElapsedColumn - 4, 0, 90, kActionRowHeight);
        // The box takes any whole number typed; the commit brings it into 1..65535.
        edit->setRange(0, kLargestTypedDelay);
        edit->setValue(10);
        // With keyboard tracking off, valueChanged comes when typing ends or an arrow steps the
        // value, not on every keystroke.
        edit->setKeyboardTracking(false);
        edit->hide();
        // Each delay row has its own box, but only the one the double click made current in
        // FDelayEdit may commit.
        connect(edit, &QSpinBox::valueChanged, this, [this, edit](int value) {
            if (FDelayEdit == edit)
                CommitDelayEdit(value);
        });
        // Enter commits also a value that did not change (the edit ends).
        connect(edit, &QAbstractSpinBox::editingFinished, this, [this, edit] {
            // editingFinished is also emitted on focus loss; the hasFocus check leaves that case
            // to the FocusOut handling in eventFilter.
            if (FDelayEdit == edit && edit->hasFocus())
                CommitDelayEdit(edit->value());
        });
        // The window's eventFilter takes this box's Escape (abandon the edit) and its focus loss.
        edit->installEventFilter(this);
    } else {
        // "ListItem" is eight characters, so mid(8) turns "ListItemMouseUp" into "MouseUp" and
        // then "MOUSEUP".
        SetBindingName(row, templateName.mid(8).toUpper()); // KEYDOWN, KEYUP, MOUSEDOWN, MOUSEUP
        QLabel* label = MakeDataLabel(row, QRect(kButtonColumn, 0, 128, kActionRowHeight));
        label->setText(text);
    }
    return row;
}

// Wraps the row widget in a fixed-height item and scrolls to it, so the newest row of a recording
// stays in view.
void TFrmMacro::InsertActionRow(int row, QWidget* widget) {
    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(0, kActionRowHeight));
    // The clamp lets callers pass any index: -1 inserts at the top and an index past the end
    // appends.
    ListBoxMacroKey->insertItem(std::clamp(row, 0, ListBoxMacroKey->count()), item);
    ListBoxMacroKey->setItemWidget(item, widget);
    ListBoxMacroKey->scrollToItem(item);
}

// The pointers are cleared before clear(), which deletes the row widgets and with them any open
// delay box that FDelayEdit points to.
void TFrmMacro::ClearActionList() {
    FDelayEdit = nullptr;
    FDelayEditRow = -1;
    ListBoxMacroKey->clear();
}

// Returns null for -1 or any row outside the list.
QWidget* TFrmMacro::ActionRowWidget(int row) const {
    QListWidgetItem* item = ListBoxMacroKey->item(row);
    return item ? ListBoxMacroKey->itemWidget(item) : nullptr;
}

// Returns -1 both for a missing row and for a live recording row.
int TFrmMacro::ActionOfRow(int ARow) const {
    QWidget* widget = ActionRowWidget(ARow);
    return widget ? Tag(widget) : -1;
}

// Finds the row's delay box by object name; key and mouse rows have none, so they give null.
QSpinBox* TFrmMacro::DelayEditOfRow(int row) const {
    QWidget* widget = ActionRowWidget(row);
    return widget ? widget->findChild<QSpinBox*>(QStringLiteral("TextEditDelay")) : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Actions

void TFrmMacro::ShowMacroActions(const TMACROKEYINFO& AMacroKeyInfo) {
    // Rebuilds the action list and loop controls from the given macro. A set loop-run flag wins
    // over a loop count: the count box shows 0 and the loop button is released; a nonzero count
    // presses the loop button.
    TextBoxSelectedMacroName->setText(SelectedMacroName());
    ClearActionList();

    const bool loopRun = AMacroKeyInfo.nLoopRunWhenPressed != 0;
    BTNLOOPRUN->SetIsPressed(loopRun);
    if (loopRun) {
        SetLoopBox(0);
        BtnMacroLoop->SetIsPressed(false);
    } else if (AMacroKeyInfo.nLoopCount != 0) {
        SetLoopBox(AMacroKeyInfo.nLoopCount);
        BtnMacroLoop->SetIsPressed(true);
    } else {
        SetLoopBox(0);
        BtnMacroLoop->SetIsPressed(false);
    }
    BoxMacroLoop->setEnabled(BtnMacroLoop->IsPressed());

    // Maps the editor's action index to a list row. They can differ because DescribeAction may
    // skip entries: with entries 0..3, entry 1 skipped and current action 3, the selected row is
    // 2.
    int selectRow = -1;
    const TdnActionsClass* editor = FController.Editor();
    const int current = editor ? editor->ActionIndex() : -1;
    {
        // Signals are blocked while filling so the inserts and the reset to row -1 do not reach
        // ListBoxMacroKeyChange.
        const QSignalBlocker block(ListBoxMacroKey);
        const int count = AMacroKeyInfo.macroListCount();
        for (int k = 0; k < count; ++k) {
            const std::optional<TActionRow> row =
                TMacroEditorController::DescribeAction(AMacroKeyInfo.MacroList[k]);
            if (!row)
                continue;
            if (k == current)
                selectRow = ListBoxMacroKey->count();
            InsertActionRow(ListBoxMacroKey->count(), MakeActionRow(row->Kind, row->Text, k));
        }
        ListBoxMacroKey->setCurrentRow(-1);
    }

    ListBoxMacroList->setEnabled(true);
    BtnAutoDelay->SetIsPressed(AMacroKeyInfo.nAutoAddDelay == 1);
    // Selecting after the blocker is gone emits currentRowChanged, so ListBoxMacroKeyChange sets
    // LiveRowAfter and writes the same action index back to the editor.
    if (selectRow >= 0) {
        ListBoxMacroKey->setCurrentRow(selectRow);
        ListBoxMacroKey->scrollToItem(ListBoxMacroKey->item(selectRow));
    }
    ShowTotalDelay();
}

// Shows 0 when there is no editor. The action count is the number of list rows, delay rows
// included.
void TFrmMacro::ShowTotalDelay() {
    LabelAllDelayTime->setText(QStringLiteral("0"));
    if (const TdnActionsClass* editor = FController.Editor())
        LabelAllDelayTime->setText(QString::number(editor->TotalDelay()));
    lableTotalActions->setText(QString::number(ListBoxMacroKey->count()));
}

// Covers every state button in the window, OK, cancel and close included; only the stop button
// (matched by name, any case) stays usable so a recording can be ended.
void TFrmMacro::EnableEditControls(bool AEnable) {
    for (TBitmapStateButton* button : findChildren<TBitmapStateButton*>()) {
        if (button->objectName().compare(QStringLiteral("BtnMacroStop"), Qt::CaseInsensitive) == 0)
            continue;
        button->setEnabled(AEnable);
    }
    ListBoxMacroList->setEnabled(AEnable);
    ListBoxMacroKey->setEnabled(AEnable);
}

// Shared by start (tag 0) and stop (tag 1). Start needs a selected macro row, a non-empty macro
// set and a current macro; otherwise it releases the start button, which stays pressed after a
// click, and does nothing.
void TFrmMacro::BtnMacroStopClick(TBitmapStateButton* Sender) {
    if (Tag(Sender) == 0) {
        if (SelectedMacroRow() < 0 || FController.Macros().IsEmpty() || !FController.HasCurrentMacro()) {
            BtnMacroStart->SetIsPressed(false);
            return;
        }
        StartRecording(TMacroRecordMode::Replace);
        return;
    }
    // A stop while nothing is recording is ignored.
    if (!IsRecording)
        return;
    // Cleared before the stop call; dnHook1StopRecordKeyboardMacroKey sets it, so the check below
    // knows whether the stop event ran.
    FRecordingStored = false;
    // The hook raises the stop event, which stores the recording, before it returns.
    dnHook1->StopRecordKeyboardMacroKeyEx();
    BtnMacroStart->SetIsPressed(false);
    // Both live insertion counters go back to 0 for the next recording.
    LiveRowNew = 0;
    LiveRowAfter = 0;
    EnableEditControls(true);
    IsRecording = false;
    BtnMacroStop->SetIsPressed(false);
    BtnMacroStop->setEnabled(false);
    // Without the hook library nothing was stored: the list shows the macro again instead of the
    // (empty) live view.
    if (!FRecordingStored) {
        if (const auto current = FController.CurrentMacro())
            ShowMacroActions(*current);
    }
}

// Starts a recording that inserts after LiveRowAfter, which the caller or the last list selection
// has set.
void TFrmMacro::StartRecordAfter() {
    if (!FController.HasCurrentMacro())
        return;
    StartRecording(TMacroRecordMode::After);
}

void TFrmMacro::StartRecording(TMacroRecordMode AMode) {
    // The keys typed now are the recording's, not those of a box that had the focus.
    setFocus(Qt::OtherFocusReason);
    // The mode is read by the live view for each key and by StoreRecording when the recording
    // ends.
    RecordMode = AMode;
    // Hides the "REACHED MAX" banner left from an earlier recording.
    LayoutActionsFull->hide();
    // Replace starts from an empty list; After keeps the rows and inserts new ones after the
    // selected row.
    if (AMode == TMacroRecordMode::Replace)
        ClearActionList();
    FRecordingStored = false;
    // Recording before the hook starts: a modifier held now is reported as pressed at once.
    IsRecording = true;
    dnHook1->RecordKeyboardMacroKeyEx();
    EnableEditControls(false);
    BtnMacroStart->SetIsPressed(true);
    BtnMacroStop->SetIsPressed(true);
    BtnMacroStop->setEnabled(true);
    IsRecording = true;
}

// Live view of a recording. Each accepted key may add a delay row and then adds its key row;
// nothing is stored in the macro until the stop event.
void TFrmMacro::dnHook1RecordKeyboardMacroKeyEx(std::int32_t AState, std::uint32_t TotalTime,
                                                std::int32_t AKey, std::int32_t AExtended,
                                                const QString& MacroKeyString) {
    if (!IsRecording || !TMacroEditorController::AcceptsRecordedKey(AKey, AExtended))
        return;
    LayoutActionsFull->hide();
    // The live view never shows more rows than a macro slot of the mouse holds.
    const auto addRow = [this](TActionRowKind kind, const QString& text) {
        // At kMaxMacroActions rows the banner shows and no more rows are added.
        if (ListBoxMacroKey->count() >= TMacroEditorController::kMaxMacroActions) {
            LayoutActionsFull->show();
            return false;
        }
        // Replace appends at 0, 1, 2 ...; After pre-increments, so with row 3 selected the first
        // row goes to 4 and the next to 5.
        const int row = RecordMode == TMacroRecordMode::Replace ? LiveRowNew++ : ++LiveRowAfter;
        InsertActionRow(row, MakeActionRow(kind, text, -1));
        lableTotalActions->setText(QString::number(ListBoxMacroKey->count()));
        return true;
    };
    // LiveDelay decides from the elapsed time, the current options and the row count whether a
    // delay row comes first.
    if (const auto delay =
            TMacroEditorController::LiveDelay(TotalTime, RecordOptions(), ListBoxMacroKey->count())) {
        // If the list filled up on the delay row, the key row is dropped as well.
        if (!addRow(TActionRowKind::Delay, QString::number(*delay)))
            return;
    }
    // State 0 is a key release; any other state is a press.
    addRow(AState == 0 ? TActionRowKind::KeyUp : TActionRowKind::KeyDown,
           QStringLiteral(" ") + MacroKeyString);
}

// Stop event: copies each recorded entry's key data in order and stores them with the same options
// and mode the live view used. Rebuilding from the stored macro replaces the live rows (tag -1)
// with rows that carry real action indexes.
void TFrmMacro::dnHook1StopRecordKeyboardMacroKey(const TMacroKeyList& KeyoboardRecordList) {
    FRecordingStored = true;
    std::vector<TMACROKEYHOOK> entries;
    entries.reserve(static_cast<std::size_t>(KeyoboardRecordList.Count()));
    for (int i = 0; i < KeyoboardRecordList.Count(); ++i)
        entries.push_back(KeyoboardRecordList.Objects(i)->FMacroKey);
    FController.StoreRecording(entries, RecordOptions(), RecordMode);
    if (const auto current = FController.CurrentMacro())
        ShowMacroActions(*current);
    RefreshErrorIcons();
}

// The record-after tool first takes the current row as the insertion point. Any other button maps
// to an edit tool; a sender that is not one of the tool buttons returns without an edit.
void TFrmMacro::DoActionEditToolClick(TBitmapStateButton* Sender) {
    if (!FController.HasCurrentMacro())
        return;
    if (Sender == BSBTNInsertAction) {
        LiveRowAfter = ListBoxMacroKey->currentRow();
        StartRecordAfter();
        return;
    }
    TActionEditTool tool = TActionEditTool::Delete;
    if (Sender == bsbtnMoveUpAction)
        tool = TActionEditTool::MoveUp;
    else if (Sender == bsbtnMoveDownAction)
        tool = TActionEditTool::MoveDown;
    else if (Sender == bsbtnCopyAction)
        tool = TActionEditTool::Copy;
    else if (Sender == bsbtnCutAction)
        tool = TActionEditTool::Cut;
    else if (Sender == BSBTNPasteaction)
        tool = TActionEditTool::Paste;
    else if (Sender != bsbtnDeleteAction)
        return;
    // After the edit the list is rebuilt from the macro and the error icons follow any change.
    FController.ApplyEditTool(tool);
    if (const auto current = FController.CurrentMacro())
        ShowMacroActions(*current);
    RefreshErrorIcons();
}

// Context menu of the action list. Item 1 starts a record-after at the existing LiveRowAfter;
// items 2..7 map to kTools in the menu's order, e.g. item 5 (COPY) gives kTools[3], Copy.
void TFrmMacro::dnMenuMacroListItemsClick(std::uint32_t AMenuItemID) {
    if (!FController.HasCurrentMacro())
        return;
    static constexpr TActionEditTool kTools[] = {TActionEditTool::Delete,   TActionEditTool::MoveUp,
                                                 TActionEditTool::MoveDown, TActionEditTool::Copy,
                                                 TActionEditTool::Cut,      TActionEditTool::Paste};
    if (AMenuItemID == 1) { // INSERT
        StartRecordAfter();
        return;
    }
    // Identifiers outside 1..7 are ignored, which also keeps the kTools index in range.
    if (AMenuItemID < 2 || AMenuItemID > 7)
        return;
    FController.ApplyEditTool(kTools[AMenuItemID - 2]);
    if (const auto current = FController.CurrentMacro())
        ShowMacroActions(*current);
}

void TFrmMacro::bsbtnMouseEventClick() {
    dnMenuExMouseEvent->ShowMainMenu(LayoutMMBOTTOM, TuiPlacement::Right);
}

// Menu items 1, 2, 3 are left, right and middle button; any other identifier inserts nothing.
void TFrmMacro::dnMenuExMouseEventItemsClick(std::uint32_t AMenuItemID) {
    int button = 0;
    switch (AMenuItemID) {
    case 1:
        button = TMacroEditorController::kLeftButton;
        break;
    case 2:
        button = TMacroEditorController::kRightButton;
        break;
    case 3:
        button = TMacroEditorController::kMiddleButton;
        break;
    default:
        return;
    }
    // The inserted action gets an automatic delay when the auto-delay option is pressed.
    InsertMouseAction(button, BtnAutoDelay->IsPressed());
}

void TFrmMacro::InsertMouseAction(int AButton, bool AAutoDelay) {
    // When the controller inserts nothing, the list is left as it is.
    if (!FController.InsertMouseAction(AButton, AAutoDelay))
        return;
    if (const auto current = FController.CurrentMacro())
        ShowMacroActions(*current);
    RefreshErrorIcons();
}

// LiveRowAfter follows the selection so a later record-after inserts after it; rows with action -1
// (live rows, or no row) leave the editor's index unchanged.
void TFrmMacro::ListBoxMacroKeyChange() {
    const int row = ListBoxMacroKey->currentRow();
    LiveRowAfter = row;
    const int action = ActionOfRow(row);
    if (TdnActionsClass* editor = FController.Editor(); editor && action >= 0)
        editor->setActionIndex(action);
}

// Only delay rows open the editor. The box is loaded from the editor's stored value with signals
// blocked, so loading does not commit; focus plus select-all lets typing replace the number.
void TFrmMacro::ListBoxMacroKeyDblClick() {
    const int row = ListBoxMacroKey->currentRow();
    QWidget* widget = ActionRowWidget(row);
    if (!widget || BindingName(widget).toUpper() != kDelayBinding)
        return;
    QSpinBox* edit = DelayEditOfRow(row);
    TdnActionsClass* editor = FController.Editor();
    if (!edit || !editor)
        return;
    FDelayEdit = edit;
    FDelayEditRow = row;
    edit->show();
    {
        const QSignalBlocker block(edit);
        edit->setValue(editor->GetDelayValue(ActionOfRow(row)));
    }
    edit->setFocus();
    edit->selectAll();
}

// The pointers are copied first because EndDelayEdit clears them. The label shows the value the
// controller returns, which may differ from what was typed.
void TFrmMacro::CommitDelayEdit(double AValue) {
    QSpinBox* edit = FDelayEdit;
    const int row = FDelayEditRow;
    if (!edit)
        return;
    const int stored = FController.CommitDelay(ActionOfRow(row), AValue);
    EndDelayEdit();
    if (QWidget* widget = ActionRowWidget(row)) {
        if (auto* label = widget->findChild<QLabel*>(QStringLiteral("Text")))
            label->setText(QString::number(stored));
    }
    ShowTotalDelay();
}

// Hides the box and forgets it without committing; eventFilter calls this after interpretText has
// had its chance to commit.
void TFrmMacro::TextEditDelayKillFocus() {
    if (FDelayEdit)
        FDelayEdit->hide();
    FDelayEdit = nullptr;
    FDelayEditRow = -1;
}

// The edit ends: the box goes and the keyboard focus returns to the action list (not to whichever
// box comes next).
void TFrmMacro::EndDelayEdit() {
    QSpinBox* edit = FDelayEdit;
    FDelayEdit = nullptr; // first: the box's focus loss must not commit
    FDelayEditRow = -1;
    if (edit == nullptr)
        return;
    // Focus moves before hide(); hiding a focused box would pass the focus to the next widget
    // instead.
    if (edit->hasFocus() && ListBoxMacroKey->isEnabled())
        ListBoxMacroKey->setFocus(Qt::OtherFocusReason);
    edit->hide();
}

} // namespace kv
