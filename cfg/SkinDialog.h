#pragma once
// What every modal window of the configuration program shares: the way it is shown and answered, and
// the skinned dialog frame (borderless, fixed size, one scene, a background image).
//
// Answering without a screen: ExecModalDialog shows a dialog modally, unless a responder is in place
// (tests): then the dialog is shown without a modal loop, the responder is called with it and the
// dialog's result is what the responder returns; a responder that clicks a button of the dialog (which
// ends it with that button's result) may return 0 to keep that result. A dialog closed in any other
// way (Escape, the window's close) ends with 2, as CANCEL does.

#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/ImageControl.h"

#include <QDialog>

#include <functional>

namespace kv {

class UiScene;

// The modal results.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

using TDialogResponder = std::function<int(QDialog& dialog)>;

// Puts a responder in place (empty: dialogs run modally). Returns the previous one.
TDialogResponder SetDialogResponder(TDialogResponder responder);
bool HasDialogResponder();

// Shows `dialog` modally (or hands it to the responder) and returns its result (0 becomes 2).
int ExecModalDialog(QDialog& dialog);

// The window the dialogs are centred on and block (the main window while it exists).
QWidget* DialogOwner();
void SetDialogOwner(QWidget* owner);

// The top-left corner that centres a window of `size` on `owner` (on the screen when there is no
// visible owner), kept inside the screen's available area.
QPoint CentredOnOwner(const QWidget* owner, QSize size);

// Puts a responder in place for the life of the scope.
class DialogResponderScope {
public:
    explicit DialogResponderScope(TDialogResponder responder)
        : m_previous(SetDialogResponder(std::move(responder))) {}
    ~DialogResponderScope() { SetDialogResponder(std::move(m_previous)); }
    DialogResponderScope(const DialogResponderScope&) = delete;
    DialogResponderScope& operator=(const DialogResponderScope&) = delete;

private:
    TDialogResponder m_previous;
};

// The style of the menus the text and number boxes of a skinned dialog open (a right-click): dark like
// the boxes, so that the light text the dialog gives its children stays readable and the enabled
// entries do not look disabled. Each dialog with such boxes adds it to its style sheet.
inline const QString kSkinBoxMenuStyle = QStringLiteral(
    "QMenu { background: #1b1d21; color: #e8e8e8; border: 1px solid #3a3f47; }"
    "QMenu::item:selected { background: #7a3212; }"
    "QMenu::item:disabled { color: #6a6f77; }");

// The skinned dialog frame: borderless, `width` x `height`, not resizable, centred on the dialog owner,
// with the scene uiScene1 and the background ImageBack inside a margin, on the plate of a borderless
// frame (cfg/controls/BorderlessFrame.h: it is moved by dragging it). Buttons given a modal result
// end the dialog with it when clicked.
//
// The dialog is placed on the owner's centre by its own geometry each time it is shown: Qt's own
// placement adds a guessed window frame (10 x 40 pixels) when no window around has a frame, as with
// the borderless main window, and the dialog would sit left of and above the centre.
class TSkinDialog : public QDialog {
    Q_OBJECT
public:
    TSkinDialog(const QString& className, int width, int height, int backMargin = 5);

    UiScene* uiScene1 = nullptr;
    TImageControl* ImageBack = nullptr;

    // The background (dlg-back.png) is drawn for the 478 x 292 dialogs: its title band, the rows down to
    // and with the line under the title, is kBackTitleRows tall, and its rounded edges kBackEdge wide.
    static constexpr int kBackTitleRows = 61;
    static constexpr int kBackEdge = 12;

    // For a dialog of another size, whose title bar ends elsewhere: the background's title band is drawn
    // from the background's top down to `bottom` (in the dialog), its sides and foot keep their size,
    // and only the part between is stretched. Stretched whole, the line under the title would come
    // down with the dialog's height, among its controls.
    void FitBackTitleBand(int bottom);

    // The button ends the dialog with `result` when clicked.
    void SetModalResult(TBitmapStateButton* button, int result);
    // Assigns the three images of a button from the skin (normal, hot, pressed) in `folder`.
    static void AssignButtonImages(TBitmapStateButton* button, const QString& folder, const QString& normal,
                                   const QString& hot, const QString& down);
    // Assigns one image to an image control from the skin.
    static void AssignImage(TImageControl* image, const QString& folder, const QString& name);

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;
};

} // namespace kv
