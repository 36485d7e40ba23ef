#pragma once
// TFrmSingleKey: the dialog that captures one keyboard key for a mouse button. While it is shown, the
// single-key recorder of its hook component runs; every key pressed or released in it becomes the
// record's key and its text is shown. Keys the mouse cannot type as a keyboard key (media, browser and
// launch keys, keys without a usage) are not taken: the record keeps its key.

#include "cfg/KeyAssignDialog.h"
#include "core/settings/ProfileRecords.h"

#include <cstdint>

class QLineEdit;

namespace kv {

class TFrmSingleKey : public TKeyAssignDialog {
    Q_OBJECT
public:
    TFrmSingleKey();

    QLineEdit* TextSingle = nullptr;

    // The record being edited.
    TSINGLEKEYINFO FSingleKey{};

    void FormShow() override;
    void FormClose() override;
    void BtnCancelClick() {}
    void ShowSingleKeyText();
    void dnHookRecordKeyboardSingleKey(TdnHook* Sender, std::int32_t Key, std::uint32_t ScanKey,
                                       std::int32_t AState, std::int32_t AKeyExtended,
                                       const QString& SingleKeyString, bool& ABlocked);
};

// The dialog while a ShowSingleKeyDialog call runs; null otherwise.
inline TFrmSingleKey* FrmSingleKey = nullptr;

// Shows the dialog with a copy of AInfo and copies the record back whatever the result; returns the
// modal result (1 OK, 2 cancel).
int ShowSingleKeyDialog(TSINGLEKEYINFO& AInfo);

} // namespace kv
