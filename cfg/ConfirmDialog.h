#pragma once
// TFrmDialog2: the confirmation dialog of the restore actions, a title and two text lines.
// ShowDialog2 returns 1 for OK and 2 for CANCEL (or any other way of closing it).

#include "cfg/SkinDialog.h"

class QLabel;

namespace kv {

class TFrmDialog2 : public TSkinDialog {
    Q_OBJECT
public:
    TFrmDialog2();

    QLabel* sdf234234 = nullptr;
    QLabel* LabelTitle = nullptr;
    QLabel* LabelText = nullptr;
    QLabel* LabelText2 = nullptr;
    TBitmapStateButton* Btnimage = nullptr;
    TBitmapStateButton* BTNOK = nullptr;
    TBitmapStateButton* BTNCANCEL = nullptr;
    TBitmapStateButton* BitmapStateButton1 = nullptr;

    bool FCreateByOther = false;

    static constexpr int kWidth = 478;
    static constexpr int kHeight = 292;

    void LoadDialogSkin();
};

// The dialog of the running ShowDialog2 call; null outside it.
inline TFrmDialog2* FrmDialog2 = nullptr;

int ShowDialog2(const QString& ATitle, const QString& AText, const QString& AText2);

} // namespace kv
