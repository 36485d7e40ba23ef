#pragma once
// TFrmSingleKey: the dialog that captures one keyboard key for a mouse button. While it is shown, the
// single-key recorder of its hook component runs; every key pressed or released in it becomes the
// record's key and its text is shown. Keys the mouse cannot type as a keyboard key (media, browser and
// launch keys, keys without a usage) are not taken: the record keeps its key.

#include "cfg/KeyCaptureDialog.h"
#include "core/settings/ProfileRecords.h"

#include <cstdint>

class QLabel;
class QLineEdit;

namespace kv {

class TdnHook;

class TFrmSingleKey : public TKeyCaptureDialog {
    Q_OBJECT
public:
    TFrmSingleKey();
    ~TFrmSingleKey() override;

    QLabel* Label2 = nullptr; // title
    QLabel* Label1 = nullptr;
    QLineEdit* TextSingle = nullptr;
    TBitmapStateButton* BTNOK = nullptr;     // result 1
    TBitmapStateButton* BTNCANCEL = nullptr; // result 2
    TdnHook* dnHook = nullptr;

    // The record being edited.
    TSINGLEKEYINFO FSingleKey{};
    bool FCreateByOther = false;

    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void BtnOKClick();
    void BtnCancelClick();
    void BtnCloseClick();
    void ShowSingleKeyText();
    void dnHookRecordKeyboardSingleKey(TdnHook* Sender, std::int32_t Key, std::uint32_t ScanKey,
                                       std::int32_t AState, std::int32_t AKeyExtended,
                                       const QString& SingleKeyString, bool& ABlocked);

protected:
    void DialogShown() override { FormShow(); }
    void DialogHidden() override { FormClose(); }
};

// The dialog while a ShowSingleKeyDialog call runs; null otherwise.
inline TFrmSingleKey* FrmSingleKey = nullptr;

// Shows the dialog with a copy of AInfo and copies the record back whatever the result; returns the
// modal result (1 OK, 2 cancel).
int ShowSingleKeyDialog(TSINGLEKEYINFO& AInfo);

} // namespace kv
