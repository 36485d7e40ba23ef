// The new-macro dialog: a stub to be replaced by the dialog.
#include "cfg/macrocreat.h"

#include "cfg/SkinDialog.h"

namespace kv {

// Will show the dialog and return the typed name.
int ShowCreateMacroDialog(QString& AMacroName, const QString&) {
    AMacroName.clear();
    return mrCancel;
}

} // namespace kv
