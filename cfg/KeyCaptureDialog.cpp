#include "cfg/KeyCaptureDialog.h"

#include "cfg/MessageDialog.h"
#include "skin/TranslatingScene.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>

namespace kv {

TKeyCaptureDialog::TKeyCaptureDialog(const QString& className) : TSkinDialog(className, kWidth, kHeight) {
    // A click outside the boxes takes the keyboard focus from a number box: keys are captured again.
    setFocusPolicy(Qt::ClickFocus);
    // The number boxes (fire dialog) in the same dark colours as the key box: light text on the
    // platform's white spin box would not be readable.
    setStyleSheet(QStringLiteral("QLabel, QRadioButton, QGroupBox { color: #e8e8e8; }"
                                 "QLineEdit { background: #121316; color: #f0f0f0; border: 1px solid #555a63;"
                                 " border-radius: 3px; padding: 2px 6px; }"
                                 "QLineEdit:disabled { color: #7a7f88; }"
                                 "QAbstractSpinBox { background: #121316; color: #f0f0f0;"
                                 " border: 1px solid #555a63; border-radius: 3px; }"
                                 "QAbstractSpinBox:disabled { color: #7a7f88; }") +
                  kSkinBoxMenuStyle);
}

QLabel* TKeyCaptureDialog::MakeLabel(const QString& name, const QString& original, const QRect& geometry,
                                     int pixelSize, bool bold, QWidget* parent) {
    QLabel* label = detail::MessageLabel(parent != nullptr ? parent : this, name, pixelSize, geometry);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    UiScene::setText(label, original);
    return label;
}

QLineEdit* TKeyCaptureDialog::MakeKeyBox(const QString& name, const QRect& geometry, QWidget* parent) {
    auto* box = new QLineEdit(parent != nullptr ? parent : this);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    return box;
}

QLabel* TKeyCaptureDialog::MakeTitle(const QString& name, const QString& original, const QRect& geometry) {
    QLabel* title = MakeLabel(name, original, geometry, 16, true);
    title->setAlignment(Qt::AlignCenter);
    return title;
}

TBitmapStateButton* TKeyCaptureDialog::MakeButton(const QString& name, const QString& original,
                                                  const QRect& geometry, int result) {
    auto* button = new TBitmapStateButton(this);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::NoFocus);
    UiScene::setText(button, original);
    if (result != 0)
        SetModalResult(button, result);
    return button;
}

void TKeyCaptureDialog::MakeOkCancelButtons(const QString& okName, const QString& cancelCaption,
                                            const std::function<void()>& onOk) {
    BTNOK = MakeButton(okName, QStringLiteral("OK"), QRect(112, 226, 110, 34), 0);
    // Connected before the modal result: the dialog's record is complete when it ends.
    connect(BTNOK, &QAbstractButton::clicked, this, onOk);
    SetModalResult(BTNOK, mrOk);
    BTNCANCEL = MakeButton(QStringLiteral("BTNCANCEL"), cancelCaption, QRect(256, 226, 110, 34), mrCancel);
}

void TKeyCaptureDialog::LoadCaptureSkin() {
    detail::LoadMessageDialogSkin(*this, BTNOK, BTNCANCEL);
}

// Keys belong to the capture: none of them closes the dialog.
void TKeyCaptureDialog::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

bool TKeyCaptureDialog::focusNextPrevChild(bool) {
    // A focused control that is being disabled hands the focus to the dialog itself, not on to the
    // next control (a number box).
    if (QWidget* focus = focusWidget(); focus != nullptr && focus != this && !focus->isEnabled())
        setFocus(Qt::OtherFocusReason);
    return true;
}

void TKeyCaptureDialog::showEvent(QShowEvent* event) {
    TSkinDialog::showEvent(event);
    if (!event->spontaneous())
        DialogShown();
}

void TKeyCaptureDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous())
        DialogHidden();
    TSkinDialog::hideEvent(event);
}

} // namespace kv
