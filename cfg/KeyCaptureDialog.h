#pragma once
// What the dialogs that capture keys from the keyboard share (single key, key combination, fire key):
// the skinned 478 x 292 frame with its OK and cancel buttons, and a frame that leaves every key to the
// capture: Escape, Enter or Space pressed to be recorded never closes the dialog or presses one of its
// buttons (the buttons take no keyboard focus; they answer the mouse).

#include "cfg/SkinDialog.h"

class QLabel;
class QLineEdit;

namespace kv {

class TKeyCaptureDialog : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 478;
    static constexpr int kHeight = 292;

    explicit TKeyCaptureDialog(const QString& className);

protected:
    // A label whose text is translated (and follows language switches).
    // Both are placed in `parent` (null: the dialog).
    QLabel* MakeLabel(const QString& name, const QString& original, const QRect& geometry, int pixelSize,
                      bool bold = false, QWidget* parent = nullptr);
    // The read-only box that shows the captured key.
    QLineEdit* MakeKeyBox(const QString& name, const QRect& geometry, QWidget* parent = nullptr);
    // A button that ends the dialog with `result` (0: none) when clicked.
    TBitmapStateButton* MakeButton(const QString& name, const QString& original, const QRect& geometry,
                                   int result);
    // The skin: OK and cancel buttons (ok-1/2/3.png in "buttons") and the background (dlg-back.png).
    void LoadCaptureSkin(TBitmapStateButton* ok, TBitmapStateButton* cancel);

    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kv
