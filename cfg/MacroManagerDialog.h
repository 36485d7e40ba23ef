#pragma once
// TFrmMacro: the macro manager, a modal window over the main window's macro database object. The user
// creates and deletes macros, sets their delay and loop options, records key strokes from the keyboard
// (through the hook component, inside this window only), inserts mouse-button actions and edits the
// actions (record after, delete, move, copy, cut, paste, delays). Every edit is in the database object
// at once; OK also writes the database file. Leaving without OK (CANCEL answered with OK, the close
// button, Escape answered with OK) gives every edit up: the database object returns to what it held
// when the window opened, and the file is left as it was.
//
// The changes to the macros go through TMacroEditorController; the window keeps its controls and their
// states. Controls carry the object names the code uses (tests find them by name). Rows of the lists
// are widgets named after their templates ("ListItemMacro", "ListItemDelay", "ListItemKeyDown" ...),
// each with a text bound "TEXT"; a macro row has an error icon bound "ERRORICON", a delay row a hidden
// spin box bound "DELAYEDIT".
//
// The class spans two files: MacroManagerDialog.cpp (the controls, the macro list and options, the
// closing) and MacroManagerActions.cpp (the action list, recording, the edit tools, the delay edit).
//
// Main thread only; one window at a time.

#include "cfg/MacroEditorController.h"
#include "cfg/SkinDialog.h"
#include "core/macro/MacroDatabase.h"

#include <QPixmap>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QRect;
class QSpinBox;

namespace kv {

class TdnHook;
class TdnMacroSetClass;
class TdnMenuEx;
class TNumberBox;

class TFrmMacro : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 757;
    static constexpr int kHeight = 582;

    explicit TFrmMacro(TdnMacroSetClass& AMacroSetClass);
    ~TFrmMacro() override;
    TFrmMacro(const TFrmMacro&) = delete;
    TFrmMacro& operator=(const TFrmMacro&) = delete;

    TMacroEditorController& Controller() { return FController; }

    // ---- macro list and options
    void FormCreate();
    void RefreshMacroList();
    void ListBoxMacroListChange();
    void ListBoxMacroListClick();
    void BSBTNNEWMACROClick();
    void BSBTNDELETEMACROClick();
    void IMGMACROLISTSCROLLUPClick();
    void IMGMACROLISTSCROLLDOWNClick();
    void StoreLoopSettings();
    void StoreAutoDelaySetting();
    void BtnAutoDelayClick();
    void BtnCustomDelayMouseUp();
    void BtnMacroLoopClick();
    void BTNLOOPRUNClick();
    void BoxMacroLoopChange();
    // The error icon of every macro row.
    void RefreshErrorIcons();

    // ---- closing
    void BtnOKClick();
    void BtnCancelClick();
    void BTNCLOSEClick();
    void BTNMINClick();
    // The database object returns to what it held when the window opened.
    void DiscardEdits();

    // ---- kept on the window, reached by nothing: the macro menu (rename, up, down), the name box,
    // the apply into the working profile, Label3Click
    void dnMenuMacroItemsClick(std::uint32_t AMenuItemID);
    void CommitMacroRename();
    void TextBoxSelectedMacroNameExit();
    void BTNAPPLYClick();
    void Label3Click();

    // ---- actions, recording and editing
    void ShowMacroActions(const TMACROKEYINFO& AMacroKeyInfo);
    // Start (Tag 0) or stop (Tag 1) of a recording, by the button's Tag.
    void BtnMacroStopClick(TBitmapStateButton* Sender);
    void StartRecordAfter();
    void EnableEditControls(bool AEnable);
    void ShowTotalDelay();
    void DoActionEditToolClick(TBitmapStateButton* Sender);
    void bsbtnMouseEventClick();
    void dnMenuExMouseEventItemsClick(std::uint32_t AMenuItemID);
    void InsertMouseAction(int AButton, bool AAutoDelay);
    void ListBoxMacroKeyChange();
    void ListBoxMacroKeyDblClick();
    void CommitDelayEdit(double AValue);
    void TextEditDelayKillFocus();
    void dnMenuMacroListItemsClick(std::uint32_t AMenuItemID);
    // Hook events.
    void dnHook1RecordKeyboardMacroKeyEx(std::int32_t AState, std::uint32_t TotalTime, std::int32_t AKey,
                                         std::int32_t AExtended, const QString& MacroKeyString);
    void dnHook1StopRecordKeyboardMacroKey(const TMacroKeyList& KeyoboardRecordList);

    // The options as the controls show them.
    TMacroRecordOptions RecordOptions() const;
    // The action row a list row shows (-1 for none).
    int ActionOfRow(int ARow) const;

    // ---- skin
    void LoadMacroManagerSkin();

    // ---- controls
    QLabel* LabelTitle = nullptr;
    TBitmapStateButton* BTNCLOSE = nullptr;
    TBitmapStateButton* BTNMIN = nullptr;
    // left column
    QLabel* LabelMacroName = nullptr;
    TImageControl* ImageMacroNameFrame = nullptr;
    QLineEdit* TextBoxSelectedMacroName = nullptr;
    TImageControl* IMGMACROLISTSCROLLUP = nullptr;
    TImageControl* IMGMACROLISTSCROLLDOWN = nullptr;
    QListWidget* ListBoxMacroList = nullptr;
    TBitmapStateButton* BSBTNNEWMACRO = nullptr;
    TBitmapStateButton* BSBTNDELETEMACRO = nullptr;
    // middle column
    QLabel* LabelActionEditor = nullptr;
    QListWidget* ListBoxMacroKey = nullptr;
    QLabel* LabelAllDelayTime = nullptr;
    QLabel* lableTotalActions = nullptr;
    QWidget* LayoutActionsFull = nullptr;
    QWidget* LayoutMMBOTTOM = nullptr;
    TBitmapStateButton* BtnMacroStart = nullptr; // Tag 0
    TBitmapStateButton* BtnMacroStop = nullptr;  // Tag 1
    // right column
    TBitmapStateButton* BtnAutoDelay = nullptr;
    TBitmapStateButton* BtnCustomDelay = nullptr;
    TNumberBox* NumBoxDelay = nullptr;
    TBitmapStateButton* BtnMacroLoop = nullptr;
    TNumberBox* BoxMacroLoop = nullptr;
    TBitmapStateButton* BTNLOOPRUN = nullptr;
    TBitmapStateButton* BSBTNInsertAction = nullptr;
    TBitmapStateButton* bsbtnDeleteAction = nullptr;
    TBitmapStateButton* bsbtnMoveUpAction = nullptr;
    TBitmapStateButton* bsbtnMoveDownAction = nullptr;
    TBitmapStateButton* BSBTNPasteaction = nullptr;
    TBitmapStateButton* bsbtnCutAction = nullptr;
    TBitmapStateButton* bsbtnCopyAction = nullptr;
    TBitmapStateButton* bsbtnMouseEvent = nullptr;
    // bottom
    TBitmapStateButton* BTNOK = nullptr;
    TBitmapStateButton* BTNCANCEL = nullptr;
    // non-visual
    std::unique_ptr<TdnHook> dnHook1;
    TdnMenuEx* dnMenuMacro = nullptr;        // RENAME, UP, DOWN
    TdnMenuEx* dnMenuMacroList = nullptr;    // INSERT, DELETE, UP, DOWN, COPY, CUT, PASTE
    TdnMenuEx* dnMenuExMouseEvent = nullptr; // LEFT BUTTON, RIGHT BUTTON, MIDDLE BUTTON

    // ---- fields
    TdnMacroSetClass* FMacroSetClass = nullptr;
    QString FMacroPath;
    bool FNeedUpdate = false;
    // Recording state.
    bool IsRecording = false;
    TMacroRecordMode RecordMode = TMacroRecordMode::Replace;
    int LiveRowNew = 0;
    int LiveRowAfter = 0;

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Columns of the action list: STATUS, BUTTON, ELAPSED TIME (MS).
    static constexpr int kButtonColumn = 56;
    static constexpr int kElapsedColumn = 186;
    // A label whose text is data (a macro name, a key, a number): never translated.
    static QLabel* MakeDataLabel(QWidget* parent, const QRect& geometry);

    void CreateComponents();
    void WireComponents();
    QWidget* MakeMacroRow(const QString& name, bool haveErrors);
    QWidget* MakeActionRow(TActionRowKind kind, const QString& text, int action);
    void InsertActionRow(int row, QWidget* widget);
    // The widget of action list row `row` (null for none).
    QWidget* ActionRowWidget(int row) const;
    void ClearActionList();
    int SelectedMacroRow() const;
    QString SelectedMacroName() const;
    void SetLoopBox(double value);
    QSpinBox* DelayEditOfRow(int row) const;
    // The delay edit ends without storing anything: the box goes, the action list takes the focus.
    void EndDelayEdit();
    // Starts the hook's recording into the list: Replace empties the list first, After inserts the
    // live rows behind the selected row.
    void StartRecording(TMacroRecordMode AMode);

    TMacroEditorController FController;
    // The database object as the window found it.
    TdnMacroSetState FOpeningState;
    // The row flags (loaded with the skin).
    QPixmap FFlagDown, FFlagUp, FFlagDownMouse, FFlagUpMouse, FFlagDelay;
    // The spin box of the delay being edited (null when none).
    QSpinBox* FDelayEdit = nullptr;
    int FDelayEditRow = -1;
    // The last recording was stored by the hook's stop event.
    bool FRecordingStored = false;
};

// Shows the manager over AMacroSetClass with AMacroName selected when it exists; on OK AMacroName is
// the current macro's name. ANeedUpdate tells whether the working profile's macro list was replaced.
// Returns the modal result (1 OK, 2 closed or cancelled).
int ShowMacroManagerDialog(TdnMacroSetClass& AMacroSetClass, QString& AMacroName, bool& ANeedUpdate);

// The window of the running ShowMacroManagerDialog call; null outside it.
inline TFrmMacro* FrmMacro = nullptr;

} // namespace kv
