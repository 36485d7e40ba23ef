// The single-key dialog: a stub to be replaced by the dialog.
#include "cfg/SingleKeyfrm.h"

#include "cfg/SkinDialog.h"

namespace kv {

// Will show the dialog and capture a key.
int ShowSingleKeyDialog(TSINGLEKEYINFO&) {
    return mrCancel;
}

} // namespace kv
