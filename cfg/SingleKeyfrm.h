#pragma once
// TFrmSingleKey: the dialog that captures one keyboard key for a mouse button.

#include "core/ProfileRecords.h"

namespace kv {

// Shows the dialog with a copy of AInfo and copies the record back whatever the result; returns the
// modal result (1 OK, 2 cancel).
int ShowSingleKeyDialog(TSINGLEKEYINFO& AInfo);

} // namespace kv
