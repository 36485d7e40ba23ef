#pragma once
// What the item collections of the components share (commands, functions, menu items): the error of
// an index outside the list, and the default names "<prefix>1", "<prefix>2" ... of new items.

#include <QString>
#include <QStringList>

namespace kv {

// Throws std::out_of_range with "List index out of bounds (<index>)".
[[noreturn]] void ThrowListIndexError(int index);

// The smallest n >= 1 for which "<prefix>n" is none of `names` (letter case ignored).
int FirstFreeItemNumber(const QString& prefix, const QStringList& names);

} // namespace kv
