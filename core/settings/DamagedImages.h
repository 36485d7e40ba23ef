#pragma once
// TDamagedImages: the record of the stored images that were found damaged and set aside as a ".bad"
// copy (the game profiles, the setting group and the all-settings record in the registry or a ".pfd"
// file, and MacroSet.MSDB), so that the user hears of each finding, whichever program made it: found
// when a store was read (what the image lacked is back at its defaults), or when a save was about to
// write over a copy that the start had not read (the copy holds the saved record now).
//
// Both programs load the stores at start, either may be first, and only the configuration window tells
// the user. So a finding waits in the registry (key "Software\KVMouse\DamagedImages", one binary value
// per copy, named after the copy) until the window takes it. While it waits, the same copy set aside
// again (the other program starting at the same moment, the monitor reloading a profile) is that same
// finding. Taking removes the finding's value, so that of two programs taking at the same moment only
// one gets it, and notes what was told and by which window.
//
// Once taken, the next time the image is set aside is a new finding: the same damage found again after
// it was told is told again (the file may have been damaged anew, and whatever was saved in it since is
// gone from it), at the latest at the next start of the window. Only the very damage that the window
// still open has told (the same damaged bytes, found by the monitor it started, say) is not told twice.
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
    // Found by a save that then wrote the whole record over the file (else found by reading it).
    bool WrittenOver = false;
    bool operator==(const TDamagedImage&) const = default;
};

class TDamagedImages {
public:
    static inline const QString kKeyPath = QStringLiteral("Software\\KVMouse\\DamagedImages");

    // The record in `registry` (by default the user's).
    explicit TDamagedImages(registry::Registry registry = registry::Registry());

    // `found.File` was found damaged and set aside as `found.Copy` just now; `image` holds the damaged
    // bytes as they were found, or is null when the file itself was moved to the copy.
    void Record(const TDamagedImage& found, const QByteArray* image) const;

    // The findings not told yet; from now on they are told by this process (a program asking at the
    // same moment does not get them).
    std::vector<TDamagedImage> TakeUnreported() const;

private:
    registry::Registry m_registry;
};

} // namespace kv
