#pragma once
// Properties every control of the skinned windows may carry, kept as dynamic properties so that any
// widget (ours or Qt's) can have them and code finds them by name:
//  - Tag: an integer chosen by the window (tab index, level, button number...);
//  - StyleLookup: the name of the style the control is drawn with ("MYDPIBTNA", "wlabel"...); the
//    window's style sheet selects on it ([StyleLookup="MYDPIBTNA"]);
//  - GroupName: the group of a radio button;
//  - BindingName: the name a track bar is found by ("CPI1").

#include <QString>

class QObject;
class QWidget;

namespace kv {

int Tag(const QObject* control);
void SetTag(QObject* control, int tag);

QString StyleLookup(const QObject* control);
// Sets the style name and re-applies the style sheet to the control.
void SetStyleLookup(QWidget* control, const QString& style);

QString GroupName(const QObject* control);
void SetGroupName(QObject* control, const QString& group);

QString BindingName(const QObject* control);
void SetBindingName(QObject* control, const QString& name);

} // namespace kv
