#pragma once
// TFrmCreat: the dialog in which the user names a new macro.

#include <QString>

namespace kv {

// Shows the dialog; AMacroName is the typed name (at most 50 characters) after OK, empty after
// CANCEL. Returns the modal result (1 OK, 2 CANCEL).
int ShowCreateMacroDialog(QString& AMacroName, const QString& AMacroPath);

} // namespace kv
