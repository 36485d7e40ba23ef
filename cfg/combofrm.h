#pragma once
// TFrmCombo: the dialog that captures a key combination for a mouse button.

#include "core/ProfileRecords.h"

namespace kv {

// Shows the dialog with a copy of AInfo and copies the record back whatever the result; returns the
// modal result (1 OK, 2 cancel).
int ShowComboDialog(TCOMBOKEYINFO& AInfo);

} // namespace kv
