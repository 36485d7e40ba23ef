#pragma once
// What the dialogs that capture keys from the keyboard share (single key, key combination, fire key):
// the skinned 478 x 292 frame with its title and its OK and cancel buttons (BTNOK, BTNCANCEL), and a
// frame that leaves every key to the capture: Escape, Enter or Space pressed to be recorded never
// closes the dialog or presses one of its buttons (the buttons take no keyboard focus; they answer the
// mouse), and Tab or Backtab never moves the focus: the keyboard never takes the focus into a number
// box, only a click does. Keys typed into a focused number box are the box's; a click outside the
// boxes gives the keys to the capture again. The capture runs while the program shows the dialog
// (DialogShown to DialogHidden).

#include "cfg/SkinDialog.h"

#include <functional>

class QLabel;
class QLineEdit;

namespace kv {

class TKeyCaptureDialog : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 478;
    static constexpr int kHeight = 292;

    explicit TKeyCaptureDialog(const QString& className);

    TBitmapStateButton* BTNOK = nullptr;     // result 1
    TBitmapStateButton* BTNCANCEL = nullptr; // result 2
    // Set by the show function; nothing reads it.
    bool FCreateByOther = false;

protected:
    // A label whose text is translated (and follows language switches).
    // Both are placed in `parent` (null: the dialog).
    QLabel* MakeLabel(const QString& name, const QString& original, const QRect& geometry, int pixelSize,
                      bool bold = false, QWidget* parent = nullptr);
    // The dialog's title: a translated label, bold and centred.
    QLabel* MakeTitle(const QString& name, const QString& original, const QRect& geometry);
    // The read-only box that shows the captured key.
    QLineEdit* MakeKeyBox(const QString& name, const QRect& geometry, QWidget* parent = nullptr);
    // A button that ends the dialog with `result` (0: none) when clicked.
    TBitmapStateButton* MakeButton(const QString& name, const QString& original, const QRect& geometry,
                                   int result);
    // BTNOK and BTNCANCEL at their places: OK (its object name `okName`) runs `onOk` and then ends the
    // dialog with mrOk, cancel (captioned `cancelCaption`) ends it with mrCancel.
    void MakeOkCancelButtons(const QString& okName, const QString& cancelCaption,
                             const std::function<void()>& onOk);
    // The skin: OK and cancel buttons (ok-1/2/3.png in "buttons") and the background (dlg-back.png).
    void LoadCaptureSkin();

    // The program showed or hid the dialog (not the window system).
    virtual void DialogShown() {}
    virtual void DialogHidden() {}

    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Backtab are keys to capture: the focus stays where it is.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

} // namespace kv
