/*
 * A picture widget for skin images: the setters only store the image, the angle, the aspect flag
 * or the nine-part edges and ask for a repaint, and paintEvent applies all of them together on
 * each paint. Left-button releases and double clicks become the Clicked and DoubleClicked signals.
 */
#include "cfg/controls/ImageControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace kv {

TImageControl::TImageControl(QWidget* parent) : QWidget(parent) {
    // A translucent background lets the parent show through wherever the image does not cover the
    // control, such as the bands beside a kept-aspect image or the image's transparent pixels.
    setAttribute(Qt::WA_TranslucentBackground);
}

void TImageControl::SetBitmap(const QPixmap& bitmap) {
    m_bitmap = bitmap;
    update();
}

void TImageControl::SetRotateAngle(qreal degrees) {
    // An unchanged angle skips the repaint, which matters when an animation sets the same value
    // again and again.
    if (m_angle == degrees)
        return;
    m_angle = degrees;
    update();
}

void TImageControl::SetKeepAspect(bool keep) {
    m_keepAspect = keep;
    update();
}

void TImageControl::SetEdges(const QMargins& imageEdges, const QMargins& controlEdges) {
    m_imageEdges = imageEdges;
    m_controlEdges = controlEdges;
    update();
}

void TImageControl::paintEvent(QPaintEvent*) {
    if (m_bitmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF target(rect());
    if (m_keepAspect) {
        // For example, a 200x100 image in a 100x100 control becomes 100x50, and centring it puts
        // it at y 25 to 75.
        const QSizeF scaled = QSizeF(m_bitmap.size()).scaled(target.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF(0, 0), scaled);
        target.moveCenter(QRectF(rect()).center());
    }
    // The turn is about the control's centre, so a kept-aspect image, which is centred there too,
    // turns about its own middle.
    if (m_angle != 0) {
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.rotate(m_angle);
        painter.translate(-centre);
    }
    // The nine-part drawing fills the whole rect() and ignores `target`, but it is still turned by
    // the angle set above.
    if (!m_keepAspect && !(m_imageEdges.isNull() && m_controlEdges.isNull()))
        qDrawBorderPixmap(&painter, rect(), m_controlEdges, m_bitmap, m_bitmap.rect(), m_imageEdges);
    else
        painter.drawPixmap(target, m_bitmap, QRectF(m_bitmap.rect()));
}

void TImageControl::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged out of the control before release gives no Clicked.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    QWidget::mouseReleaseEvent(event);
}

void TImageControl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit DoubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace kv
