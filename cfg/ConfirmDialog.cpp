/*
 * Builds the two-line confirmation dialog from the shared message-dialog parts and runs it modally
 * through ShowDialog2, which publishes the dialog in FrmDialog2 only while the modal run lasts.
 */
#include "cfg/ConfirmDialog.h"

#include "cfg/MessageDialog.h"
#include "skin/TranslatingScene.h"

#include <QLabel>

namespace kv {

TFrmDialog2::TFrmDialog2() : TSkinDialog(QStringLiteral("FrmDialog2"), kWidth, kHeight) {
    detail::BuildMessageDialog(*this, sdf234234, LabelTitle, Btnimage, BTNOK, BTNCANCEL, BitmapStateButton1);
    LabelText = detail::MessageLabel(this, QStringLiteral("LabelText"), 13, QRect(112, 80, 301, 46));
    LabelText2 = detail::MessageLabel(this, QStringLiteral("LabelText2"), 13, QRect(112, 132, 280, 40));
    LoadDialogSkin();
}

void TFrmDialog2::LoadDialogSkin() {
    detail::LoadMessageDialogSkin(*this, BTNOK, BTNCANCEL);
}

int ShowDialog2(const QString& ATitle, const QString& AText, const QString& AText2) {
    TFrmDialog2 dialog;
    // The dialog lives on the stack, so FrmDialog2 is set back to null before the function returns
    // and the dialog is destroyed.
    FrmDialog2 = &dialog;
    dialog.FCreateByOther = true;
    UiScene::setText(dialog.LabelTitle, ATitle);
    UiScene::setText(dialog.LabelText, AText);
    UiScene::setText(dialog.LabelText2, AText2);
    // Fitting comes after setText, so it works on the text just given.
    detail::FitMessageText(dialog.LabelText);
    detail::FitMessageText(dialog.LabelText2);
    const int result = ExecModalDialog(dialog);
    FrmDialog2 = nullptr;
    return result;
}

} // namespace kv
