/*
 * Keeps the dialog responder and the dialog owner in function-local statics and builds the skinned
 * dialog frame on top of them. A TSkinDialog takes the current owner as its parent when it is
 * constructed, so SetDialogOwner must run before dialogs are made. ExecModalDialog reads the
 * responder again at each call. Skin images are written into buttons and image controls only when
 * the image database yields one; otherwise each control keeps the image it already has.
 */
#include "cfg/SkinDialog.h"

#include "cfg/controls/BorderlessFrame.h"
#include "skin/SkinImages.h"
#include "skin/TranslatingScene.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace kv {

namespace {
// Each function-local static is created on first use, so it exists before any dialog or test
// touches it.
TDialogResponder& responderSlot() {
    static TDialogResponder responder;
    return responder;
}
QPointer<QWidget>& ownerSlot() {
    static QPointer<QWidget> owner;
    return owner;
}
} // namespace

// The old responder is moved out before the new one is stored, so the returned value is the
// previous one and DialogResponderScope can put it back.
TDialogResponder SetDialogResponder(TDialogResponder responder) {
    TDialogResponder previous = std::move(responderSlot());
    responderSlot() = std::move(responder);
    return previous;
}

bool HasDialogResponder() {
    return static_cast<bool>(responderSlot());
}

int ExecModalDialog(QDialog& dialog) {
    int result = 0;
    // The responder is copied here, so it stays callable even if it replaces the slot while it
    // runs.
    if (TDialogResponder responder = responderSlot()) {
        // Clearing the result first tells a responder that clicked a button apart from one that
        // did nothing, because a click leaves that button's value in result().
        dialog.setResult(0);
        dialog.show();
        const int answered = responder(dialog);
        // A nonzero answer wins. An answer of 0 keeps result(), for example 1 after the responder
        // clicked OK.
        result = answered != 0 ? answered : dialog.result();
        dialog.hide();
    } else {
        result = dialog.exec();
    }
    // A result of 0 (no button ended the dialog) is reported as cancel, 2.
    return result == 0 ? mrCancel : result;
}

QWidget* DialogOwner() {
    return ownerSlot().data();
}

void SetDialogOwner(QWidget* owner) {
    ownerSlot() = owner;
}

QPoint CentredOnOwner(const QWidget* owner, QSize size) {
    // With no owner there is no window, and the primary screen is used instead.
    const QWidget* window = owner ? owner->window() : nullptr;
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // The dialog is centred on the owner's frame only while the owner is visible; otherwise it is
    // centred on the screen's available area.
    const QRect around = window && window->isVisible() ? window->frameGeometry() : area;
    QPoint at(around.x() + (around.width() - size.width()) / 2,
              around.y() + (around.height() - size.height()) / 2);
    if (area.isValid()) {
        // std::max keeps the upper bound at or above the lower one when the dialog is wider than
        // the area, which pins it to the left edge. Example: area x 0..1919, width 478, owner at x
        // 1800 with width 200: 1800 + (200 - 478) / 2 = 1661, clamped to 1920 - 478 = 1442.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    return at;
}

TSkinDialog::TSkinDialog(const QString& className, int width, int height, int backMargin)
    : QDialog(DialogOwner(), Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(className);
    setModal(true);
    // A translucent background lets the rounded corners of the frame's plate show the desktop
    // behind them.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(width, height);
    // The frame is a QObject child of the dialog, so it lives as long as the dialog does; it
    // paints the plate and drags the dialog.
    new TBorderlessFrame(*this, {QColor(0x55, 0x5a, 0x63), QColor(0x1c, 0x1e, 0x22), 8});
    uiScene1 = new UiScene(this);
    ImageBack = new TImageControl(this);
    ImageBack->setObjectName(QStringLiteral("ImageBack"));
    // Example: a 478 x 292 dialog with a margin of 5 puts ImageBack at (5, 5), 468 x 282.
    ImageBack->setGeometry(backMargin, backMargin, width - 2 * backMargin, height - 2 * backMargin);
    ImageBack->setAutoFillBackground(false);
}

void TSkinDialog::FitBackTitleBand(int bottom) {
    // The second margins give the drawn title band a height of bottom minus ImageBack's top.
    // Example: bottom 70 with ImageBack at y 5 gives a band 65 rows tall.
    ImageBack->SetEdges(QMargins(kBackEdge, kBackTitleRows, kBackEdge, kBackEdge),
                        QMargins(kBackEdge, bottom - ImageBack->y(), kBackEdge, kBackEdge));
}

void TSkinDialog::SetModalResult(TBitmapStateButton* button, int result) {
    connect(button, &QAbstractButton::clicked, this, [this, result] { done(result); });
}

void TSkinDialog::AssignButtonImages(TBitmapStateButton* button, const QString& folder, const QString& normal,
                                     const QString& hot, const QString& down) {
    TImageDataBase* db = ImageDataBase();
    // With no database or no button, nothing changes.
    if (!db || !button)
        return;
    QPixmap image = button->Bitmap();
    // Each image is set only when AssignIMAGE returns true, so a name the skin lacks leaves that
    // state's image as it was.
    if (db->AssignIMAGE(image, normal, folder))
        button->SetBitmap(image);
    image = button->BitmapHot();
    if (db->AssignIMAGE(image, hot, folder))
        button->SetBitmapHot(image);
    image = button->BitmapDown();
    if (db->AssignIMAGE(image, down, folder))
        button->SetBitmapDown(image);
}

void TSkinDialog::AssignImage(TImageControl* image, const QString& folder, const QString& name) {
    TImageDataBase* db = ImageDataBase();
    if (!db || !image)
        return;
    QPixmap pixmap = image->Bitmap();
    if (db->AssignIMAGE(pixmap, name, folder))
        image->SetBitmap(pixmap);
}

void TSkinDialog::reject() {
    // Escape and the window's close end the dialog with 2 instead of QDialog's 0.
    done(mrCancel);
}

void TSkinDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show started by code re-centres the dialog. A show the window system raises on its
    // own, such as after a restore, leaves a dragged dialog where it is.
    if (!event->spontaneous())
        move(CentredOnOwner(parentWidget(), frameGeometry().size()));
}

} // namespace kv
