#pragma once
// TFrmMacro: the macro manager, working on the main window's macro database object.

#include <QString>

namespace kv {

class TdnMacroSetClass;

// Shows the manager over AMacroSetClass with AMacroName selected when it exists; on OK AMacroName is
// the current macro's name. ANeedUpdate tells whether the working profile's macro list was replaced.
// Returns the modal result (1 OK, 2 closed or cancelled).
int ShowMacroManagerDialog(TdnMacroSetClass& AMacroSetClass, QString& AMacroName, bool& ANeedUpdate);

} // namespace kv
