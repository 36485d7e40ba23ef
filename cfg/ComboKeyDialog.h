#pragma once
// TFrmCombo: the dialog that captures a key combination for a mouse button (Windows key, Ctrl, Shift,
// Alt with any keyboard key, or two keys pressed within 100 ms). While it is shown, the combination
// recorder of its hook component runs; each combination recorded becomes the record's and its text is
// shown. A combination with a key the mouse cannot type as a keyboard key (media, browser and launch
// keys, keys without a usage) is not taken: the record keeps its combination.

#include "cfg/KeyAssignDialog.h"
#include "core/settings/ProfileRecords.h"

#include <cstdint>

class QLineEdit;

namespace kv {

// Its OK button is BTNOK with the object name "BtnOK".
class TFrmCombo : public TKeyAssignDialog {
    Q_OBJECT
public:
    TFrmCombo();

    QLineEdit* TextCombo = nullptr;

    // The record being edited.
    TCOMBOKEYINFO FComboKey{};

    void FormShow() override;
    void FormClose() override;
    void ShowComboKeyText();
    void dnHookRecordKeyboardComboKey(TdnHook* Sender, std::int32_t Key1, std::int32_t Key1Extended,
                                      std::int32_t Key2, std::int32_t Key2Extended, std::int32_t Modifier,
                                      const QString& ComboKeyString);
};

// The dialog while a ShowComboDialog call runs; null otherwise.
inline TFrmCombo* FrmCombo = nullptr;

// Shows the dialog with a copy of AInfo and copies the record back whatever the result; returns the
// modal result (1 OK, 2 cancel).
int ShowComboDialog(TCOMBOKEYINFO& AInfo);

// The text of a combination from its keys: the modifiers ("Ctrl+"), the first key's text, then "+" and
// the second key's text when it has one. A key without a text adds nothing: "Ctrl++X" for Ctrl with a
// first key unknown to the key table and X.
QString ComboKeyDescription(const TCOMBOKEYINFO& AInfo);

} // namespace kv
