#pragma once
// TFrmDialog: the message dialog of the configuration program, a title and one text, used for warnings
// and yes/no questions. ShowDialog returns 1 when OK was pressed and 2 for CANCEL (or any other way of
// closing it); callers treat everything but 1 as "no". The texts are shown through the translation
// (a text that is already translated shows as it is).

#include "cfg/SkinDialog.h"

class QLabel;

namespace kv {

class TFrmDialog : public TSkinDialog {
    Q_OBJECT
public:
    TFrmDialog();

    QLabel* sdf234234 = nullptr;  // an empty top label
    QLabel* LabelTitle = nullptr; // "WARNING!" until set
    QLabel* LabelText = nullptr;
    TBitmapStateButton* Btnimage = nullptr; // the warning picture
    TBitmapStateButton* BTNOK = nullptr;
    TBitmapStateButton* BTNCANCEL = nullptr;
    TBitmapStateButton* BitmapStateButton1 = nullptr; // hidden, result 1

    bool FCreateByOther = false;

    static constexpr int kWidth = 478;
    static constexpr int kHeight = 292;

    void LoadDialogSkin();
};

// The dialog of the running ShowDialog call; null outside it.
inline TFrmDialog* FrmDialog = nullptr;

int ShowDialog(const QString& ATitle, const QString& AText);

namespace detail {
// Builds the parts both message dialogs share (title, picture, buttons) into `dialog`.
void BuildMessageDialog(TSkinDialog& dialog, QLabel*& top, QLabel*& title, TBitmapStateButton*& picture,
                        TBitmapStateButton*& ok, TBitmapStateButton*& cancel, TBitmapStateButton*& hidden);
// A message text's label (TWrappingLabel: a word longer than a line is broken, not cut).
QLabel* MessageLabel(QWidget* parent, const QString& name, int pixelSize, const QRect& geometry);
// A message label whose text does not fit its box gets a smaller font (down to 10 pixels); a text that
// does not fit even then makes its box taller, down to the control below it, and scrolls inside it
// when that is not enough (the label then sits in a scroll area named after it, "<name>Scroll"). No
// line is cut; the dialog keeps its size and its buttons their places.
void FitMessageText(QLabel* label);
void LoadMessageDialogSkin(TSkinDialog& dialog, TBitmapStateButton* ok, TBitmapStateButton* cancel);
} // namespace detail

} // namespace kv
