#pragma once
// Making the controls of the skinned windows in code: every control gets its name, and fixed captions
// go through the translation (and follow language switches).

#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace kv {

class TBitmapStateButton;

template <typename T> T* named(T* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

// A label at `geometry` in a font of `pixelSize` pixels. Only a fixed caption is translated; a label
// that shows values (no `text` here) keeps what code puts in.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
                  int pixelSize = 12, bool bold = false);

// An image button at `geometry`, with the caption `text` (none when empty).
TBitmapStateButton* makeButton(QWidget* parent, const QString& name, const QString& text,
                               const QRect& geometry);

} // namespace kv
