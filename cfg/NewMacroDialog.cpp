// The new-macro dialog.
#include "cfg/NewMacroDialog.h"

#include "cfg/MessageDialog.h"
#include "cfg/controls/ControlFactory.h"
#include "cfg/controls/ControlProps.h"
#include "core/macro/MacroList.h"
#include "skin/TranslatingScene.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace kv {

TFrmCreat::TFrmCreat() : TSkinDialog(QStringLiteral("FrmCreat"), kWidth, kHeight) {
    setStyleSheet(
        QStringLiteral("QLabel { color: #e8e8e8; }"
                       "QLineEdit { background: #0f1012; color: #e8e8e8; border: 1px solid #555a63; "
                       "padding: 2px 4px; }") +
        kSkinBoxMenuStyle);
    // The title spans the dialog's width less 20 pixels on each side and is centred in it.
    Label3 = makeLabel(this, QStringLiteral("Label3"), QStringLiteral("CREATE MACRO"),
                       QRect(20, 22, kWidth - 40, 34), 16, true);
    Label3->setAlignment(Qt::AlignCenter);
    Label4 = makeLabel(this, QStringLiteral("Label4"), QStringLiteral("NEW MACRO NAME:"),
                       QRect(60, 92, 360, 22), 13, false);
    TextboxMacroName = new QLineEdit(this);
    TextboxMacroName->setObjectName(QStringLiteral("TextboxMacroName"));
    TextboxMacroName->setGeometry(60, 120, 358, 30);
    SetStyleLookup(TextboxMacroName, QStringLiteral("Nametextboxstyle"));
    // The filter lets eventFilter see key releases in the name box, which is how Enter acts as OK.
    TextboxMacroName->installEventFilter(this);
    // A name is one line: line breaks and tabs typed or pasted become spaces at once.
    connect(TextboxMacroName, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString oneLine = TdnMacroClass::OneLineMacroName(text);
        if (oneLine == text)
            return;
        // The cursor is read before setText, which would move it to the end; it is then put back,
        // clamped to the new length, so typing goes on where it was.
        const int cursor = TextboxMacroName->cursorPosition();
        // setText emits textChanged again, but the second pass finds the text already on one line
        // and returns, so there is no loop.
        TextboxMacroName->setText(oneLine);
        TextboxMacroName->setCursorPosition(std::min(cursor, static_cast<int>(oneLine.size())));
    });

    BTNOK = new TBitmapStateButton(this);
    BTNOK->setObjectName(QStringLiteral("BTNOK"));
    BTNOK->setGeometry(112, 226, 110, 34);
    UiScene::setText(BTNOK, QStringLiteral("OK"));
    // The name is taken before done closes the dialog, since ShowCreateMacroDialog reads
    // FMacroName afterwards.
    connect(BTNOK, &QAbstractButton::clicked, this, [this] {
        BTNOKClick();
        done(mrOk);
    });
    BTNCANCEL = new TBitmapStateButton(this);
    BTNCANCEL->setObjectName(QStringLiteral("BTNCANCEL"));
    BTNCANCEL->setGeometry(256, 226, 110, 34);
    UiScene::setText(BTNCANCEL, QStringLiteral("CANCEL"));
    // CANCEL never runs BTNOKClick, so FMacroName keeps its empty default.
    SetModalResult(BTNCANCEL, mrCancel);

    // The name box is the first control.
    setFocusProxy(TextboxMacroName);
    // The skin is loaded only after BTNOK and BTNCANCEL exist, because the loader takes both
    // buttons.
    FormCreate();
}

void TFrmCreat::FormCreate() {
    LoadCreateMacroSkin();
}

void TFrmCreat::LoadCreateMacroSkin() {
    detail::LoadMessageDialogSkin(*this, BTNOK, BTNCANCEL);
}

QString TFrmCreat::CutMacroName(const QString& AName) {
    if (AName.size() <= kMaxNameLength)
        return AName;
    qsizetype length = kMaxNameLength;
    // For a 51-unit name whose unit at index 49 opens a surrogate pair, length drops to 49, so 49
    // units are kept and the pair stays whole.
    if (AName.at(length - 1).isHighSurrogate())
        --length;
    return AName.left(length);
}

void TFrmCreat::BTNOKClick() {
    FMacroName = CutMacroName(TdnMacroClass::OneLineMacroName(TextboxMacroName->text()));
}

// The dialog must take the keyboard at once although another modal window is open below it: it
// comes to the foreground and gives its name box the focus directly (no click is synthesised into
// the box on this platform; the focus is what that click was for).
void TFrmCreat::FormActivate() {
    BringWindowToForeground(this);
    TextboxMacroName->setFocus(Qt::ActiveWindowFocusReason);
}

bool TFrmCreat::event(QEvent* event) {
    // The base handler runs first, so activation is complete before the foreground and focus steps
    // in FormActivate.
    const bool result = TSkinDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return result;
}

void TFrmCreat::showEvent(QShowEvent* event) {
    TSkinDialog::showEvent(event);
    // Focus is set again on every show, not only in the constructor, because the box must have the
    // keyboard each time the dialog opens.
    TextboxMacroName->setFocus(Qt::OtherFocusReason);
}

bool TFrmCreat::eventFilter(QObject* watched, QEvent* event) {
    // Enter released in the name box is OK.
    if (watched == TextboxMacroName && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both the main Return key and the keypad Enter count; returning true keeps the release
        // from reaching the box.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BTNOKClick();
            done(mrOk);
            return true;
        }
    }
    return TSkinDialog::eventFilter(watched, event);
}

bool BringWindowToForeground(QWidget* AWnd) {
    if (AWnd == nullptr)
        return false;
    // The top-level window is used, so any child widget passed in raises its whole window.
    QWidget* window = AWnd->window();
    if (window->isMinimized())
        window->showNormal();
    if (window->isActiveWindow())
        return true;
    window->raise();
    window->activateWindow();
    return window->isActiveWindow();
}

int ShowCreateMacroDialog(QString& AMacroName, const QString& AMacroPath) {
    TFrmCreat dialog;
    // The global points at this stack object only while the modal loop runs and is cleared before
    // it goes out of scope.
    FrmCreat = &dialog;
    dialog.FMacroPath = AMacroPath;
    const int result = ExecModalDialog(dialog);
    AMacroName = dialog.FMacroName;
    FrmCreat = nullptr;
    return result;
}

} // namespace kv
