#pragma once
// TColorBox: shows one colour and lets the user pick any other (a colour dialog opens on a click).
// Change() is raised whenever the colour changes, by the user or by code (block the box's signals to
// set a colour silently).

#include <QColor>
#include <QWidget>

namespace kv {

class TColorBox : public QWidget {
    Q_OBJECT
public:
    explicit TColorBox(QWidget* parent = nullptr);

    // 0xAARRGGBB.
    QRgb Color() const { return m_color; }
    void SetColor(QRgb color);

signals:
    void Change();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRgb m_color = 0xFFFFFFFFu;
};

} // namespace kv
