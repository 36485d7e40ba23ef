/*
 * Paints a rounded plate and moves the window by a left-button drag, through an event filter on
 * the window. The filter returns false for every event, so the window still gets each one and
 * paints its own content over the plate. A drag moves the window by the offset between the pointer
 * and the frame's top-left, which is recorded at the press.
 */
#include "cfg/controls/BorderlessFrame.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace kv {

TBorderlessFrame::TBorderlessFrame(QWidget& window, const TPlate& plate)
    : QObject(&window), m_window(window), m_plate(plate) {
    window.installEventFilter(this);
}

bool TBorderlessFrame::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed on the window only; this guard ignores any other object.
    if (watched != &m_window)
        return false;
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(&m_window);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_plate.Border, 1));
        painter.setBrush(m_plate.Fill);
        painter.drawRoundedRect(QRectF(m_window.rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_plate.Radius,
                                m_plate.Radius);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: { // the second press of a double-click drags as well
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_dragging = true;
            // Example: a press at (600, 400) with the frame at (500, 300) gives an offset of (100,
            // 100). A move to (700, 450) then places the window at (600, 350).
            m_dragOffset = mouse->globalPosition().toPoint() - m_window.frameGeometry().topLeft();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Checking the held buttons stops the drag even if the release was never seen.
        if (m_dragging && (mouse->buttons() & Qt::LeftButton))
            m_window.move(mouse->globalPosition().toPoint() - m_dragOffset);
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return false;
}

} // namespace kv
