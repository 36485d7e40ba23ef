#pragma once
// TFrmFire: the dialog of a button's rapid-fire setting.

#include "core/ProfileRecords.h"

namespace kv {

// Shows the dialog with a copy of AInfo and copies the record back whatever the result; returns the
// modal result (1 OK, 2 cancel).
int ShowFireDialog(TADVANCEDFIREKEYINFO& AInfo);

} // namespace kv
