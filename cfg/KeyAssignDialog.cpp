/*
 * Builds the parts shared by the single-key and combination dialogs: title, prompt, OK and cancel
 * buttons, and the hook component. The skin is loaded last.
 */
#include "cfg/KeyAssignDialog.h"

#include "core/hook/HookComponent.h"

#include <QLabel>

namespace kv {

TKeyAssignDialog::TKeyAssignDialog(const QString& AClassName, const QString& ATitle, const QString& APrompt,
                                   const QRect& APromptGeometry, const QString& AOkName)
    : TKeyCaptureDialog(AClassName) {
    Label2 = MakeTitle(QStringLiteral("Label2"), ATitle, QRect(20, 22, 438, 34));
    Label1 = MakeLabel(QStringLiteral("Label1"), APrompt, APromptGeometry, 13);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Made before FormCreate, because loading the skin needs BTNOK and BTNCANCEL.
    MakeOkCancelButtons(AOkName, QStringLiteral("CANCEL"), [this] { BtnOKClick(); });
    dnHook = new TdnHook(this);
    dnHook->setObjectName(QStringLiteral("dnHook"));
    FormCreate();
}

TKeyAssignDialog::~TKeyAssignDialog() {
    FormDestroy();
}

void TKeyAssignDialog::FormCreate() {
    LoadCaptureSkin();
}

// Closing hides the dialog, and the hide runs FormClose, which stops the recorder.
void TKeyAssignDialog::BtnCloseClick() {
    close();
}

} // namespace kv
