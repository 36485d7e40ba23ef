#pragma once
// What the single-key dialog (TFrmSingleKey) and the combination dialog (TFrmCombo) share on top of
// the capture frame: the title Label2 and the prompt Label1, the hook component dnHook whose recorder
// runs while the program shows the dialog (FormShow starts it, FormClose stops it), the skin
// (FormCreate), and the course of their show functions (ShowKeyAssignDialog): one dialog at a time,
// the record copied in and shown, and copied back whatever the result.

#include "cfg/KeyCaptureDialog.h"

class QLabel;

namespace kv {

class TdnHook;

class TKeyAssignDialog : public TKeyCaptureDialog {
    Q_OBJECT
public:
    ~TKeyAssignDialog() override;

    QLabel* Label2 = nullptr; // title
    QLabel* Label1 = nullptr; // prompt
    TdnHook* dnHook = nullptr;

    void FormCreate();
    // Start and stop the dialog's recorder.
    virtual void FormShow() = 0;
    virtual void FormClose() = 0;
    void FormDestroy() {}
    void BtnOKClick() {}
    void BtnCloseClick();

protected:
    // The title and the prompt (at APromptGeometry), the OK button named AOkName and the cancel
    // button, the hook component (its recorder's event is the dialog's to connect) and the skin.
    TKeyAssignDialog(const QString& AClassName, const QString& ATitle, const QString& APrompt,
                     const QRect& APromptGeometry, const QString& AOkName);

    void DialogShown() override { FormShow(); }
    void DialogHidden() override { FormClose(); }
};

// The show function of a key assignment dialog TForm, whose record is its member ARecord and whose
// AShowText shows the record's key: while AForm is set another call returns mrCancel at once; else a
// form shows a copy of AInfo, and its record is copied back into AInfo whatever the result. Returns
// the modal result (1 OK, 2 cancel).
template <class TForm, class TRecord>
int ShowKeyAssignDialog(TForm*& AForm, TRecord TForm::*ARecord, void (TForm::*AShowText)(), TRecord& AInfo) {
    if (AForm != nullptr)
        return mrCancel; // one at a time
    TForm form;
    AForm = &form;
    form.FCreateByOther = true;
    form.*ARecord = AInfo;
    (form.*AShowText)();
    const int result = ExecModalDialog(form);
    AInfo = form.*ARecord;
    AForm = nullptr;
    return result;
}

} // namespace kv
