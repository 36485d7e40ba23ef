/*
 * Paints its colour as a rounded swatch with a drop-down mark and opens a QColorDialog when a left
 * click is released inside it. The chosen colour goes through SetColor, so Change() fires only
 * when the value really differs.
 */
#include "cfg/controls/ColorBox.h"

#include "cfg/controls/DesktopDialog.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

namespace kv {

TColorBox::TColorBox(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

void TColorBox::SetColor(QRgb color) {
    // The same value causes no repaint and no Change(), so a dialog that returns the current
    // colour raises nothing.
    if (m_color == color)
        return;
    m_color = color;
    update();
    emit Change();
}

void TColorBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(QColor(0x80, 0x86, 0x90), 1));
    painter.setBrush(QColor::fromRgba(m_color));
    painter.drawRoundedRect(box, 3, 3);
    // The drop-down mark.
    const qreal s = std::min(box.height() / 3, 8.0);
    const QPointF c(box.right() - s - 4, box.center().y());
    QPolygonF mark;
    mark << QPointF(c.x() - s / 2, c.y() - s / 4) << QPointF(c.x() + s / 2, c.y() - s / 4)
         << QPointF(c.x(), c.y() + s / 3);
    painter.setPen(Qt::NoPen);
    // The mark is black on light colours (grey above 128) and white on dark ones; qGray ignores
    // alpha.
    painter.setBrush(qGray(m_color) > 128 ? QColor(Qt::black) : QColor(Qt::white));
    painter.drawPolygon(mark);
}

void TColorBox::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A release outside the box is treated as a cancelled click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    QColorDialog dialog(QColor::fromRgba(m_color));
    PrepareDesktopDialog(dialog, this);
    // Cancelling the dialog leaves the colour unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QColor chosen = dialog.selectedColor();
    if (chosen.isValid())
        SetColor(chosen.rgba());
}

} // namespace kv
