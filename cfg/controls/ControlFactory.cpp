/*
 * Creates named labels and image buttons at a fixed geometry. A caption goes through
 * UiScene::setText so it can follow language switches.
 */
#include "cfg/controls/ControlFactory.h"

#include "cfg/controls/BitmapStateButton.h"
#include "skin/TranslatingScene.h"

#include <QLabel>

namespace kv {

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
                  int pixelSize, bool bold) {
    auto* label = named(new QLabel(parent), name);
    label->setGeometry(geometry);
    // The font starts from the label's inherited font; only its pixel size and weight change.
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    // With empty text the label stays blank for code to fill, and no translation is attached.
    if (!text.isEmpty())
        UiScene::setText(label, text);
    return label;
}

TBitmapStateButton* makeButton(QWidget* parent, const QString& name, const QString& text,
                               const QRect& geometry) {
    auto* button = named(new TBitmapStateButton(parent), name);
    button->setGeometry(geometry);
    if (!text.isEmpty())
        UiScene::setText(button, text);
    return button;
}

} // namespace kv
