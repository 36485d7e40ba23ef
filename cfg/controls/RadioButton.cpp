/*
 * Radio buttons are grouped by name through a QButtonGroup kept as a named child of a scope
 * object, not by their parent widget. The constructor stores the tag and group name on the button
 * and adds it to the group that RadioGroup finds or makes. SwitchOffGroup clears a whole group.
 */
#include "cfg/controls/RadioButton.h"

#include "cfg/controls/ControlProps.h"

#include <QButtonGroup>

namespace kv {

TRadioButton::TRadioButton(const QString& text, const QString& groupName, int tag, QObject* scope,
                           QWidget* parent)
    : QRadioButton(text, parent) {
    // Exclusion comes from the shared group, not from sharing a parent, so buttons in different
    // containers of one window still exclude each other.
    setAutoExclusive(false);
    setFocusPolicy(Qt::NoFocus);
    kv::SetTag(this, tag);
    kv::SetGroupName(this, groupName);
    // The tag becomes the button's id in the group.
    RadioGroup(scope, groupName)->addButton(this, tag);
}

QString TRadioButton::GroupName() const {
    return kv::GroupName(this);
}

int TRadioButton::Tag() const {
    return kv::Tag(this);
}

QButtonGroup* RadioGroup(QObject* scope, const QString& groupName) {
    const QString name = QStringLiteral("RadioGroup_") + groupName;
    // Only direct children of `scope` are searched, and the first group with that name is
    // returned.
    for (QButtonGroup* group : scope->findChildren<QButtonGroup*>(name, Qt::FindDirectChildrenOnly))
        return group;
    // The new group is owned by `scope` and is deleted with it.
    auto* group = new QButtonGroup(scope);
    group->setObjectName(name);
    group->setExclusive(true);
    return group;
}

void SwitchOffGroup(QButtonGroup* group) {
    if (!group)
        return;
    // An exclusive group refuses to uncheck its checked button, so exclusion is turned off for the
    // loop and back on afterwards.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

} // namespace kv
