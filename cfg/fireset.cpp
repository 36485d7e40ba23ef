// The fire-key dialog: a stub to be replaced by the dialog.
#include "cfg/fireset.h"

#include "cfg/SkinDialog.h"

namespace kv {

// Will show the dialog and edit the fire setting.
int ShowFireDialog(TADVANCEDFIREKEYINFO&) {
    return mrCancel;
}

} // namespace kv
