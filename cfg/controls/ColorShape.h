#pragma once
// TColorShape: a plain shape of the light page, drawn with a fill and an outline (stroke) colour: a
// rectangle (the colour swatches, the preview background), a rounded rectangle (the mouse outline) or
// a path (the logo). A click raises Clicked().

#include <QColor>
#include <QPainterPath>
#include <QWidget>

namespace kv {

class TColorShape : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Rectangle, RoundRect, Path };

    TColorShape(Kind kind, QWidget* parent = nullptr);

    Kind ShapeKind() const { return m_kind; }
    QColor Fill() const { return m_fill; }
    QColor Stroke() const { return m_stroke; }
    // Colours as 0xAARRGGBB.
    QRgb FillColor() const { return m_fill.rgba(); }
    QRgb StrokeColor() const { return m_stroke.rgba(); }
    void SetFill(const QColor& color);
    void SetStroke(const QColor& color);
    void SetStrokeThickness(qreal thickness);
    void SetCornerRadius(qreal radius);
    // The outline of a Path shape, in a 0..1 x 0..1 box scaled to the control.
    void SetPath(const QPainterPath& unitPath);

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Kind m_kind;
    QColor m_fill = Qt::white;
    QColor m_stroke = Qt::transparent;
    qreal m_strokeThickness = 1;
    qreal m_radius = 8;
    QPainterPath m_unitPath;
};

} // namespace kv
