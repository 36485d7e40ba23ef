/*
 * Draws a button from up to three pixmaps or, without them, a rounded plate in three colours, with
 * the caption elided on top. The pressed state comes from QAbstractButton: the checked flag when
 * the button is checkable (StaysPressed), the down flag otherwise, so the toggle and clicked() are
 * Qt's own. Hover is tracked in m_hot by the enter and leave events, and every setter repaints.
 */
#include "cfg/controls/BitmapStateButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kv {

TBitmapStateButton::TBitmapStateButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    // With NoFocus, clicking the button does not move keyboard focus to it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

TBitmapStateButton::TBitmapStateButton(const QString& text, QWidget* parent) : TBitmapStateButton(parent) {
    setText(text);
}

void TBitmapStateButton::SetBitmap(const QPixmap& bitmap) {
    m_bitmap = bitmap;
    update();
}

void TBitmapStateButton::SetBitmapHot(const QPixmap& bitmap) {
    m_bitmapHot = bitmap;
    update();
}

void TBitmapStateButton::SetBitmapDown(const QPixmap& bitmap) {
    m_bitmapDown = bitmap;
    update();
}

void TBitmapStateButton::SetPlateColor(const QColor& color) {
    m_plate = color;
    update();
}

void TBitmapStateButton::SetHotColor(const QColor& color) {
    m_hotColor = color;
    update();
}

void TBitmapStateButton::SetDownColor(const QColor& color) {
    m_downColor = color;
    update();
}

void TBitmapStateButton::SetTextColor(const QColor& color) {
    m_text = color;
    update();
}

void TBitmapStateButton::SetStaysPressed(bool stays) {
    // A checkable QAbstractButton flips its checked state on each click before it emits clicked().
    setCheckable(stays);
}

bool TBitmapStateButton::IsPressed() const {
    // Example: a stays-pressed button toggled on reports true even while the mouse is up.
    return isCheckable() ? isChecked() : isDown();
}

void TBitmapStateButton::SetIsPressed(bool pressed) {
    if (isCheckable())
        setChecked(pressed);
    else
        setDown(pressed);
}

QSize TBitmapStateButton::sizeHint() const {
    // The natural size is the normal image's size. Without one it is the text plus padding: a
    // caption 60 pixels wide in a font 15 pixels high gives 84 x 27.
    if (!m_bitmap.isNull())
        return m_bitmap.deviceIndependentSize().toSize();
    return {fontMetrics().horizontalAdvance(text()) + 24, fontMetrics().height() + 12};
}

void TBitmapStateButton::enterEvent(QEnterEvent* event) {
    m_hot = true;
    update();
    emit MouseEnter();
    QAbstractButton::enterEvent(event);
}

void TBitmapStateButton::leaveEvent(QEvent* event) {
    m_hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TBitmapStateButton::mouseReleaseEvent(QMouseEvent* event) {
    // This is read before the base handler runs because that handler clears isDown. A release
    // outside the button raises no MouseUp.
    const bool over = isEnabled() && isDown() && hitButton(event->position().toPoint());
    QAbstractButton::mouseReleaseEvent(event);
    if (over)
        emit MouseUp(event->button());
}

void TBitmapStateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        painter.setOpacity(0.45);

    // isDown also counts for a checkable button, so one that is toggled off still shows the down
    // image while it is held.
    const bool down = IsPressed() || isDown();
    const QPixmap* image = &m_bitmap;
    // Order of choice: the down image, then the hot image (only when enabled), then the normal
    // one. A state without an image falls back to the normal image.
    if (down && !m_bitmapDown.isNull())
        image = &m_bitmapDown;
    else if (m_hot && isEnabled() && !m_bitmapHot.isNull())
        image = &m_bitmapHot;

    if (!image->isNull()) {
        painter.drawPixmap(QRectF(rect()), *image, QRectF(image->rect()));
    } else {
        // The plain plate of a button without skin.
        QPainterPath plate;
        // The half-pixel inset puts the one-pixel border on pixel centres, so its edge is not
        // clipped.
        plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        const QColor fill = down ? m_downColor : (m_hot && isEnabled() ? m_hotColor : m_plate);
        painter.fillPath(plate, fill);
        painter.setPen(QPen(QColor(0x6a, 0x70, 0x7a), 1));
        painter.drawPath(plate);
    }

    if (!text().isEmpty()) {
        painter.setFont(font());
        painter.setPen(m_text);
        // The caption is elided to the width minus 4 so that it stays inside the plate.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width() - 4);
        painter.drawText(rect(), Qt::AlignCenter, shown);
    }
}

} // namespace kv
