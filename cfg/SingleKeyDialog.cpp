/*
 * Lets the user pick one keyboard key for a button: while the dialog is shown, the keyboard hook
 * records keys and each one the mouse can type replaces the shown key and the stored value.
 * FormShow starts the recording and FormClose stops it, and the shared key-assign helper copies
 * the stored key in and out.
 */
#include "cfg/SingleKeyDialog.h"

#include "core/KeyTables.h"
#include "core/hook/HookComponent.h"

#include <QLineEdit>

namespace kv {

TFrmSingleKey::TFrmSingleKey()
    : TKeyAssignDialog(QStringLiteral("FrmSingleKey"), QStringLiteral("ASSIGN ONE KEYBOARD KEY"),
                       QStringLiteral("PLEASE ENTER A SINGLE KEY, IT CAN BE A ANY KEY ON THE KEYBOARD"),
                       QRect(44, 74, 390, 48), QStringLiteral("BTNOK")) {
    TextSingle = MakeKeyBox(QStringLiteral("TextSingle"), QRect(114, 144, 250, 32));
    // The hook reports each recorded key through this callback, which hands it to the dialog's
    // handler.
    dnHook->OnRecordKeyboardSingleKey = [this](TdnHook* Sender, std::int32_t Key, std::uint32_t ScanKey,
                                               std::int32_t AState, std::int32_t AKeyExtended,
                                               const QString& SingleKeyString, bool& ABlocked) {
        dnHookRecordKeyboardSingleKey(Sender, Key, ScanKey, AState, AKeyExtended, SingleKeyString, ABlocked);
    };
    TextSingle->setFocus();
}

void TFrmSingleKey::FormShow() {
    dnHook->RecordKeyboardSingleKey();
}

void TFrmSingleKey::FormClose() {
    dnHook->StopRecordKeyboardSingleKey();
}

void TFrmSingleKey::ShowSingleKeyText() {
    TextSingle->setText(GetKeyDescriptionByVKCode(FSingleKey.nKeyValue1, FSingleKey.nKey1Extended));
}

// Presses and releases alike; the key also reaches the dialog (which takes no action on it).
void TFrmSingleKey::dnHookRecordKeyboardSingleKey(TdnHook*, std::int32_t Key, std::uint32_t, std::int32_t,
                                                  std::int32_t AKeyExtended, const QString& SingleKeyString,
                                                  bool&) {
    // Keys outside the keyboard page are ignored, so the last accepted key stays shown and stored.
    if (!IsKeyboardPageKey(Key, AKeyExtended))
        return; // the mouse could not type it
    TextSingle->setText(SingleKeyString);
    // Only the key code and its extended flag are stored, both cut to 16 bits; the scan code and
    // state are dropped.
    FSingleKey.nKeyValue1 = static_cast<std::uint16_t>(Key);
    FSingleKey.nKey1Extended = static_cast<std::uint16_t>(AKeyExtended);
}

int ShowSingleKeyDialog(TSINGLEKEYINFO& AInfo) {
    // The helper uses the FSingleKey member and ShowSingleKeyText to pass AInfo in and out of the
    // dialog.
    return ShowKeyAssignDialog(FrmSingleKey, &TFrmSingleKey::FSingleKey, &TFrmSingleKey::ShowSingleKeyText,
                               AInfo);
}

} // namespace kv
