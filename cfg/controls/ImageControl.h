#pragma once
// TImageControl: a skin image drawn over the whole control (stretched, whole or in parts), optionally
// turned about its centre (RotateAngle, in degrees, animatable). Without an image the control draws
// nothing, so a missing skin file leaves whatever lies behind it visible.

#include <QMargins>
#include <QPixmap>
#include <QWidget>

namespace kv {

class TImageControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal RotateAngle READ RotateAngle WRITE SetRotateAngle)
public:
    explicit TImageControl(QWidget* parent = nullptr);

    const QPixmap& Bitmap() const { return m_bitmap; }
    void SetBitmap(const QPixmap& bitmap);

    qreal RotateAngle() const { return m_angle; }
    void SetRotateAngle(qreal degrees);

    // Keep the image's proportions inside the control instead of stretching it.
    void SetKeepAspect(bool keep);

    // Draws the image in nine parts instead of stretching it whole: the image's edges `imageEdges` (in
    // its own pixels) go into the control's edges `controlEdges`, its corners into the control's
    // corners, and only the parts between are stretched. Zero edges (the start): stretched whole.
    // Not with SetKeepAspect.
    void SetEdges(const QMargins& imageEdges, const QMargins& controlEdges);

signals:
    void Clicked();
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPixmap m_bitmap;
    qreal m_angle = 0;
    bool m_keepAspect = false;
    QMargins m_imageEdges;
    QMargins m_controlEdges;
};

} // namespace kv
