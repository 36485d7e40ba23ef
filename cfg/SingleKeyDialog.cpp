#include "cfg/SingleKeyDialog.h"

#include "core/KeyTables.h"
#include "core/hook/HookComponent.h"

#include <QLabel>
#include <QLineEdit>

namespace kv {

TFrmSingleKey::TFrmSingleKey() : TKeyCaptureDialog(QStringLiteral("FrmSingleKey")) {
    Label2 = MakeTitle(QStringLiteral("Label2"), QStringLiteral("ASSIGN ONE KEYBOARD KEY"),
                       QRect(20, 22, 438, 34));
    Label1 = MakeLabel(QStringLiteral("Label1"),
                       QStringLiteral("PLEASE ENTER A SINGLE KEY, IT CAN BE A ANY KEY ON THE KEYBOARD"),
                       QRect(44, 74, 390, 48), 13);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    TextSingle = MakeKeyBox(QStringLiteral("TextSingle"), QRect(114, 144, 250, 32));
    MakeOkCancelButtons(QStringLiteral("BTNOK"), QStringLiteral("CANCEL"), BTNOK, BTNCANCEL,
                        [this] { BtnOKClick(); });

    dnHook = new TdnHook(this);
    dnHook->setObjectName(QStringLiteral("dnHook"));
    dnHook->OnRecordKeyboardSingleKey = [this](TdnHook* Sender, std::int32_t Key, std::uint32_t ScanKey,
                                               std::int32_t AState, std::int32_t AKeyExtended,
                                               const QString& SingleKeyString, bool& ABlocked) {
        dnHookRecordKeyboardSingleKey(Sender, Key, ScanKey, AState, AKeyExtended, SingleKeyString, ABlocked);
    };
    FormCreate();
    TextSingle->setFocus();
}

TFrmSingleKey::~TFrmSingleKey() {
    FormDestroy();
}

void TFrmSingleKey::FormCreate() {
    LoadCaptureSkin(BTNOK, BTNCANCEL);
}

void TFrmSingleKey::FormShow() {
    dnHook->RecordKeyboardSingleKey();
}

void TFrmSingleKey::FormClose() {
    dnHook->StopRecordKeyboardSingleKey();
}

void TFrmSingleKey::FormDestroy() {}

void TFrmSingleKey::BtnOKClick() {}

void TFrmSingleKey::BtnCancelClick() {}

void TFrmSingleKey::BtnCloseClick() {
    close();
}

void TFrmSingleKey::ShowSingleKeyText() {
    TextSingle->setText(GetKeyDescriptionByVKCode(FSingleKey.nKeyValue1, FSingleKey.nKey1Extended));
}

// Presses and releases alike; the key also reaches the dialog (which takes no action on it).
void TFrmSingleKey::dnHookRecordKeyboardSingleKey(TdnHook*, std::int32_t Key, std::uint32_t, std::int32_t,
                                                  std::int32_t AKeyExtended, const QString& SingleKeyString,
                                                  bool&) {
    if (!IsKeyboardPageKey(Key, AKeyExtended))
        return; // the mouse could not type it
    TextSingle->setText(SingleKeyString);
    FSingleKey.nKeyValue1 = static_cast<std::uint16_t>(Key);
    FSingleKey.nKey1Extended = static_cast<std::uint16_t>(AKeyExtended);
}

int ShowSingleKeyDialog(TSINGLEKEYINFO& AInfo) {
    if (FrmSingleKey != nullptr)
        return mrCancel; // one at a time
    TFrmSingleKey form;
    FrmSingleKey = &form;
    form.FCreateByOther = true;
    form.FSingleKey = AInfo;
    form.ShowSingleKeyText();
    const int result = ExecModalDialog(form);
    AInfo = form.FSingleKey;
    FrmSingleKey = nullptr;
    return result;
}

} // namespace kv
