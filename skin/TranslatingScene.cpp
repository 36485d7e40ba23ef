/*
 * Implements UiScene, which keeps all of its per-control state as dynamic properties on the
 * widgets themselves, so the static helpers work on any widget without a scene at hand. The
 * constructor registers the scene with the translation engine and the destructor unregisters it.
 * ApplyStyles applies applyControl to the root and to every descendant widget. applyControl
 * rewrites the caption from the stored text and the tooltip from the tooltip shown at that moment,
 * but only for controls whose auto-translate flag is set.
 */
#include "skin/TranslatingScene.h"

#include <QMetaProperty>
#include <QVariant>
#include <QWidget>

namespace kv {

namespace {
// The auto-translate flag is stored under the engine's property name kSceneTextProperty, so it is
// the same property the engine header names.
constexpr const char* kAutoTranslate = kSceneTextProperty;
constexpr const char* kStoredText = "kvStoredText";

// Shows `text` in the control's caption property: "text" when it has one, else "title".
void showCaption(QWidget* control, const QString& text) {
    const QMetaObject* meta = control->metaObject();
    // "text" is tried before "title", and the loop returns after the first writable one, so a
    // control with both only ever gets "text". A control with neither writable property is left
    // unchanged.
    for (const char* name : {"text", "title"}) {
        const int index = meta->indexOfProperty(name);
        if (index < 0)
            continue;
        const QMetaProperty property = meta->property(index);
        if (property.isWritable()) {
            // The write is skipped when the caption already shows `text`, so re-applying an
            // unchanged translation does not write the property again.
            if (property.read(control).toString() != text)
                property.write(control, text);
            return;
        }
    }
}
} // namespace

// The scene is a QObject child of `root` and is destroyed with it. The QPointer still guards
// ApplyStyles if the root is gone first.
UiScene::UiScene(QWidget* root) : QObject(root), m_root(root) {
    RegisterScene(this);
}

UiScene::~UiScene() {
    UnregisterScene(this);
}

QWidget* UiScene::root() const {
    return m_root;
}

const QObject* UiScene::SceneObject() const {
    return m_root.data();
}

void UiScene::ApplyStyles() {
    if (!m_root)
        return;
    // findChildren returns only descendants, so the root is handled on its own first.
    applyControl(m_root);
    const QList<QWidget*> controls = m_root->findChildren<QWidget*>();
    for (QWidget* control : controls)
        applyControl(control);
}

void UiScene::applyControl(QWidget* control) {
    if (!control || !autoTranslate(control))
        return;
    const QVariant stored = control->property(kStoredText);
    // A control made auto-translating with setAutoTranslate but never given a stored text has no
    // valid stored property, so only its tooltip is processed.
    if (stored.isValid())
        showCaption(control, TranslateText(stored.toString()));
    const QString tip = control->toolTip();
    if (!tip.isEmpty()) {
        const QString translated = TranslateText(tip);
        if (translated != tip)
            control->setToolTip(translated);
    }
}

void UiScene::setText(QWidget* control, const QString& original) {
    if (!control)
        return;
    // The flag is set here, so a later setAutoTranslate(control, false) stops ApplyStyles from
    // touching the control while keeping its stored text.
    control->setProperty(kAutoTranslate, true);
    control->setProperty(kStoredText, original);
    showCaption(control, TranslateText(original));
}

QString UiScene::storedText(const QWidget* control) {
    return control ? control->property(kStoredText).toString() : QString();
}

void UiScene::setAutoTranslate(QWidget* control, bool on) {
    if (control)
        control->setProperty(kAutoTranslate, on);
}

bool UiScene::autoTranslate(const QWidget* control) {
    return control && control->property(kAutoTranslate).toBool();
}

} // namespace kv
