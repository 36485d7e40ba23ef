#pragma once
// TDamagedImages: the record of the stored images that were found damaged and set aside as a ".bad"
// copy (the game profiles, the setting group and the all-settings record in the registry or a ".pfd"
// file, and MacroSet.MSDB), so that the user hears of each one once, whichever program found it.
//
// Both programs load the stores at start, either may be first, and a damaged image that is completed
// only in memory is found again at every start until a save replaces it. So each finding is kept in
// the registry (key "Software\KVMouse\DamagedImages", one binary value per finding, named after the
// copy and the damaged bytes): the same damage found again is the same value. Reporting marks a finding
// with a second value that is created only when it does not exist yet, so that of two programs
// reporting at the same moment only one gets it. A reported finding is forgotten once its file no
// longer holds the damaged image (it was saved anew), so that a later damage is reported again.
//
// Nothing here raises: the record is a best effort and never stops a start.

#include "platform/Registry.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace kv {

struct TDamagedImage {
    QString File; // the damaged file as the program found it (a registry value's file, a .pfd, ...)
    QString Copy; // the copy kept of it beside it
    bool operator==(const TDamagedImage&) const = default;
};

class TDamagedImages {
public:
    static inline const QString kKeyPath = QStringLiteral("Software\\KVMouse\\DamagedImages");

    // The record in `registry` (by default the user's).
    explicit TDamagedImages(registry::Registry registry = registry::Registry());

    // `file` was found damaged and set aside as `copy`; `image` holds the damaged bytes as they were
    // found, or is null when the file itself was moved to the copy.
    void Record(const QString& file, const QString& copy, const QByteArray* image) const;

    // The findings no program has reported yet; from now on they count as reported (a program asking
    // at the same moment does not get them). Reported findings whose file was saved anew since are
    // forgotten here.
    std::vector<TDamagedImage> TakeUnreported() const;

private:
    registry::Registry m_registry;
};

} // namespace kv
