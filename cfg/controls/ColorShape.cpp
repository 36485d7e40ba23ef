/*
 * Paints a rectangle, a rounded rectangle or a unit path scaled to the widget, filled and
 * optionally outlined. Each setter repaints. A left click released inside the widget raises
 * Clicked().
 */
#include "cfg/controls/ColorShape.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

namespace kv {

TColorShape::TColorShape(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TColorShape::SetFill(const QColor& color) {
    m_fill = color;
    update();
}

void TColorShape::SetStroke(const QColor& color) {
    m_stroke = color;
    update();
}

void TColorShape::SetStrokeThickness(qreal thickness) {
    m_strokeThickness = thickness;
    update();
}

void TColorShape::SetCornerRadius(qreal radius) {
    m_radius = radius;
    update();
}

void TColorShape::SetPath(const QPainterPath& unitPath) {
    m_unitPath = unitPath;
    update();
}

void TColorShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = m_strokeThickness / 2;
    // Insetting by half the stroke keeps the outline inside the widget: a stroke of 2 on a 100 x
    // 50 widget gives a box at (1, 1), 98 x 48.
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath path;
    switch (m_kind) {
    case Kind::Rectangle:
        path.addRect(box);
        break;
    case Kind::RoundRect:
        path.addRoundedRect(box, m_radius, m_radius);
        break;
    case Kind::Path: {
        // A unit point is scaled by the box size and then offset by its corner. With the box
        // above, (0.5, 0.5) maps to (50, 25).
        QTransform scale;
        scale.translate(box.left(), box.top());
        scale.scale(box.width(), box.height());
        path = scale.map(m_unitPath);
        break;
    }
    }
    painter.fillPath(path, m_fill);
    // A transparent (the default) or zero-width stroke is skipped, leaving the fill only.
    if (m_stroke.alpha() > 0 && m_strokeThickness > 0) {
        painter.setPen(QPen(m_stroke, m_strokeThickness));
        painter.drawPath(path);
    }
}

void TColorShape::mouseReleaseEvent(QMouseEvent* event) {
    // The signal is raised only for a left release inside the widget, before the base handler
    // runs.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    QWidget::mouseReleaseEvent(event);
}

} // namespace kv
