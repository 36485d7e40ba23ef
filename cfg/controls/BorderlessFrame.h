#pragma once
// What a borderless window of the configuration program has in place of the window system's frame:
// a plain rounded plate painted behind its content (what shows where the skin has no image), and the
// window moved by dragging it with the left button anywhere outside its controls.
//
// The frame watches the window's own paint and mouse events (an event filter on the window) and lets
// each of them on to the window; it lives as long as the window (its QObject child).

#include <QColor>
#include <QObject>
#include <QPoint>

class QWidget;

namespace kv {

class TBorderlessFrame : public QObject {
public:
    // The plate: a one-pixel border, a fill and the corners' radius.
    struct TPlate {
        QColor Border;
        QColor Fill;
        qreal Radius = 0;
    };

    TBorderlessFrame(QWidget& window, const TPlate& plate);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    TPlate m_plate;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace kv
