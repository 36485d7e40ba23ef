/*
 * Shared helpers of the item collections: the index error, and the search for an unused numbered
 * default name.
 */
#include "core/settings/CollectionItems.h"

#include <stdexcept>
#include <string>

namespace kv {

void ThrowListIndexError(int index) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

int FirstFreeItemNumber(const QString& prefix, const QStringList& names) {
    // Example: with "Command1" and "Command3" taken, this returns 2.
    for (int n = 1;; ++n) {
        if (!names.contains(prefix + QString::number(n), Qt::CaseInsensitive))
            return n;
    }
}

} // namespace kv
