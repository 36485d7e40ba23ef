/*
 * Keeps four control attributes as dynamic Qt properties. Every getter returns 0 or an empty
 * string for a null control, and every setter does nothing for one. A property that was never set
 * reads back the same defaults, because an invalid QVariant converts to 0 or to an empty string.
 */
#include "cfg/controls/ControlProps.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace kv {

namespace {
constexpr const char* kTag = "Tag";
constexpr const char* kStyleLookup = "StyleLookup";
constexpr const char* kGroupName = "GroupName";
constexpr const char* kBindingName = "BindingName";
} // namespace

int Tag(const QObject* control) {
    return control ? control->property(kTag).toInt() : 0;
}

void SetTag(QObject* control, int tag) {
    if (control)
        control->setProperty(kTag, tag);
}

QString StyleLookup(const QObject* control) {
    return control ? control->property(kStyleLookup).toString() : QString();
}

void SetStyleLookup(QWidget* control, const QString& style) {
    // An unchanged style name skips the costly repolish.
    if (!control || StyleLookup(control) == style)
        return;
    control->setProperty(kStyleLookup, style);
    // Unpolish and polish are needed because the style sheet's attribute selectors are not
    // re-evaluated when a dynamic property changes on its own.
    control->style()->unpolish(control);
    control->style()->polish(control);
    control->update();
}

QString GroupName(const QObject* control) {
    return control ? control->property(kGroupName).toString() : QString();
}

void SetGroupName(QObject* control, const QString& group) {
    if (control)
        control->setProperty(kGroupName, group);
}

QString BindingName(const QObject* control) {
    return control ? control->property(kBindingName).toString() : QString();
}

void SetBindingName(QObject* control, const QString& name) {
    if (control)
        control->setProperty(kBindingName, name);
}

} // namespace kv
