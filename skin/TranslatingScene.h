#pragma once
// UiScene: a window's scene for the translation engine. The scene registers with the engine for as
// long as its root widget lives, and whenever the active language changes it re-applies the texts of
// its auto-translating controls:
//  - a control's stored text (set with UiScene::setText) is shown as TranslateText of it; the stored
//    text itself never changes;
//  - a control's tooltip is replaced by TranslateText of the tooltip shown at that moment (while the
//    engine restores the originals, that lookup runs backwards and brings the original back).
// The language component's form walk leaves a scene's widgets to the scene.
//
//     auto* scene = new kv::UiScene(window);           // owned by `window`
//     kv::UiScene::setText(applyButton, "APPLY");      // shows the translation, now and after switches

#include "skin/lang/TranslateEngine.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace kv {

class UiScene final : public QObject, public lang::Scene {
    Q_OBJECT
public:
    explicit UiScene(QWidget* root);
    ~UiScene() override;

    QWidget* root() const;
    void ApplyStyles() override;
    const QObject* SceneObject() const override;

    // Makes `control` auto-translating with `original` as its stored text and shows its translation.
    static void setText(QWidget* control, const QString& original);
    // The stored (original) text of an auto-translating control; empty when it has none.
    static QString storedText(const QWidget* control);
    // Turns auto-translation of a control (its stored text and its tooltip) on or off.
    static void setAutoTranslate(QWidget* control, bool on);
    static bool autoTranslate(const QWidget* control);

    // Applies the current translation to one control (what ApplyStyles does for each).
    static void applyControl(QWidget* control);

private:
    QPointer<QWidget> m_root;
};

} // namespace kv
