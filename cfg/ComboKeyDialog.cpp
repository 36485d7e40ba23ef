/*
 * Builds the combination dialog and filters what its hook component records. FormShow starts the
 * recorder and FormClose stops it. Each combination recorded goes through
 * dnHookRecordKeyboardComboKey, and only one whose keys both pass typableKey replaces FComboKey
 * and the box text. ShowComboDialog hands the dialog, its record member and its display method to
 * the shared key-assign helper.
 */
#include "cfg/ComboKeyDialog.h"

#include "core/KeyTables.h"
#include "core/hook/HookComponent.h"

#include <QLineEdit>

namespace kv {

namespace {
// A key of a combination the mouse can type: none (0) or a keyboard-page key.
bool typableKey(std::int32_t key, std::int32_t extended) {
    // Zero stands for an absent key, so a single key with modifiers (Key2 zero) still passes.
    return key == 0 || IsKeyboardPageKey(key, extended);
}
} // namespace

TFrmCombo::TFrmCombo()
    : TKeyAssignDialog(
          QStringLiteral("FrmCombo"), QStringLiteral("ASSIGN COMBO KEY"),
          QStringLiteral("PLEASE ENTER THE KEY COMBINATION, IT CAN BE A WIN, CTRL, SHIFT, ALT + ANY "
                         "OF THE KEYBOARD KEYS."),
          QRect(44, 70, 390, 56), QStringLiteral("BtnOK")) {
    TextCombo = MakeKeyBox(QStringLiteral("TextCombo"), QRect(94, 144, 290, 32));
    // The recorder callback is set in the constructor, so it is in place before FormShow starts
    // recording.
    dnHook->OnRecordKeyboardComboKey = [this](TdnHook* Sender, std::int32_t Key1, std::int32_t Key1Extended,
                                              std::int32_t Key2, std::int32_t Key2Extended,
                                              std::int32_t Modifier, const QString& ComboKeyString) {
        dnHookRecordKeyboardComboKey(Sender, Key1, Key1Extended, Key2, Key2Extended, Modifier,
                                     ComboKeyString);
    };
    TextCombo->setFocus();
}

void TFrmCombo::FormShow() {
    dnHook->RecordKeyboardComboKey();
}

void TFrmCombo::FormClose() {
    dnHook->StopRecordKeyboardComboKey();
}

void TFrmCombo::ShowComboKeyText() {
    TextCombo->setText(ComboKeyDescription(FComboKey));
}

void TFrmCombo::dnHookRecordKeyboardComboKey(TdnHook*, std::int32_t Key1, std::int32_t Key1Extended,
                                             std::int32_t Key2, std::int32_t Key2Extended,
                                             std::int32_t Modifier, const QString& ComboKeyString) {
    // Both keys are checked before any field is written, so a refused combination leaves the text
    // and every field of FComboKey as they were.
    if (!typableKey(Key1, Key1Extended) || !typableKey(Key2, Key2Extended))
        return; // the mouse could not type it
    TextCombo->setText(ComboKeyString);
    // Each value is narrowed to the 16-bit fields of the record.
    FComboKey.nKeyValue1 = static_cast<std::uint16_t>(Key1);
    FComboKey.nKey1Extended = static_cast<std::uint16_t>(Key1Extended);
    FComboKey.nKeyValue2 = static_cast<std::uint16_t>(Key2);
    FComboKey.nKey2Extended = static_cast<std::uint16_t>(Key2Extended);
    FComboKey.nModifier = static_cast<std::uint16_t>(Modifier);
}

QString ComboKeyDescription(const TCOMBOKEYINFO& AInfo) {
    QString text = GetModifierKeyString(AInfo.nModifier) +
                   GetKeyDescriptionByVKCode(AInfo.nKeyValue1, AInfo.nKey1Extended);
    const QString t2 = GetKeyDescriptionByVKCode(AInfo.nKeyValue2, AInfo.nKey2Extended);
    // The "+" is added only when the second key has a text, so Ctrl with A and no second key reads
    // "Ctrl+A".
    if (!t2.isEmpty())
        text += QStringLiteral("+") + t2;
    return text;
}

int ShowComboDialog(TCOMBOKEYINFO& AInfo) {
    return ShowKeyAssignDialog(FrmCombo, &TFrmCombo::FComboKey, &TFrmCombo::ShowComboKeyText, AInfo);
}

} // namespace kv
