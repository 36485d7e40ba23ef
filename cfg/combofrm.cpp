// The combination dialog: a stub to be replaced by the dialog.
#include "cfg/combofrm.h"

#include "cfg/SkinDialog.h"

namespace kv {

// Will show the dialog and capture a key combination.
int ShowComboDialog(TCOMBOKEYINFO&) {
    return mrCancel;
}

} // namespace kv
