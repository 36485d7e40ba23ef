#pragma once
// TRadioButton: a radio button of a named group. All radio buttons of one group name under the same
// scope (the window) exclude each other, wherever they sit in the window. Its change is the toggled()
// signal: raised for the button switched off and for the one switched on, also when code switches.

#include <QRadioButton>

class QButtonGroup;

namespace kv {

class TRadioButton : public QRadioButton {
    Q_OBJECT
public:
    // `scope`: the object that holds the groups (normally the window); `tag`: the button's Tag.
    TRadioButton(const QString& text, const QString& groupName, int tag, QObject* scope, QWidget* parent);

    QString GroupName() const;
    int Tag() const;
    bool IsChecked() const { return isChecked(); }
    void SetIsChecked(bool on) { setChecked(on); }
};

// The exclusive group of that name under `scope`, made on first use (a child of `scope` with the
// group name as its object name).
QButtonGroup* RadioGroup(QObject* scope, const QString& groupName);
// Switches every button of the group off (an exclusive group cannot do that by itself).
void SwitchOffGroup(QButtonGroup* group);

} // namespace kv
