#pragma once
// TBitmapStateButton: a skinned button drawn from three images, normal (Bitmap), hot while the pointer
// is over it (BitmapHot) and down while pressed (BitmapDown), with its caption centred on top. A
// button that StaysPressed toggles its pressed state (IsPressed) on every click and shows BitmapDown
// while pressed; the toggle happens before clicked() and MouseUp() are raised. Without images the
// button draws a plain rounded plate in the same three states.

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace kv {

class TBitmapStateButton : public QAbstractButton {
    Q_OBJECT
    // Colours of the plain plate (settable from the style sheet: qproperty-PlateColor ...).
    Q_PROPERTY(QColor PlateColor READ PlateColor WRITE SetPlateColor)
    Q_PROPERTY(QColor HotColor READ HotColor WRITE SetHotColor)
    Q_PROPERTY(QColor DownColor READ DownColor WRITE SetDownColor)
    Q_PROPERTY(QColor TextColor READ TextColor WRITE SetTextColor)
public:
    explicit TBitmapStateButton(QWidget* parent = nullptr);
    TBitmapStateButton(const QString& text, QWidget* parent);

    const QPixmap& Bitmap() const { return m_bitmap; }
    const QPixmap& BitmapHot() const { return m_bitmapHot; }
    const QPixmap& BitmapDown() const { return m_bitmapDown; }
    void SetBitmap(const QPixmap& bitmap);
    void SetBitmapHot(const QPixmap& bitmap);
    void SetBitmapDown(const QPixmap& bitmap);

    bool StaysPressed() const { return isCheckable(); }
    void SetStaysPressed(bool stays);
    // Pressed: held down now, or toggled on for a button that stays pressed. Setting it raises no
    // click.
    bool IsPressed() const;
    void SetIsPressed(bool pressed);

    QSize sizeHint() const override;

    QColor PlateColor() const { return m_plate; }
    QColor HotColor() const { return m_hotColor; }
    QColor DownColor() const { return m_downColor; }
    QColor TextColor() const { return m_text; }
    void SetPlateColor(const QColor& color);
    void SetHotColor(const QColor& color);
    void SetDownColor(const QColor& color);
    void SetTextColor(const QColor& color);

signals:
    // The mouse button was released over the button (after the toggle and the click).
    void MouseUp(Qt::MouseButton button);
    void MouseEnter();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap m_bitmap;
    QPixmap m_bitmapHot;
    QPixmap m_bitmapDown;
    bool m_hot = false;
    QColor m_plate{0x30, 0x33, 0x39};
    QColor m_hotColor{0x4a, 0x4f, 0x57};
    QColor m_downColor{0xd0, 0x4a, 0x12};
    QColor m_text{0xe4, 0xe7, 0xeb};
};

} // namespace kv
