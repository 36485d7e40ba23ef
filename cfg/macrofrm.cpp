// The macro manager: a stub to be replaced by the window.
#include "cfg/macrofrm.h"

#include "cfg/SkinDialog.h"

namespace kv {

// Will show the macro manager.
int ShowMacroManagerDialog(TdnMacroSetClass&, QString&, bool& ANeedUpdate) {
    ANeedUpdate = false;
    return mrCancel;
}

} // namespace kv
