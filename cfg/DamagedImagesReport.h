#pragma once
// The configuration window tells the user of every stored image that either program found damaged and
// set aside as a ".bad" copy since the last time (core/settings/DamagedImages.h): one warning for each,
// naming the file and the copy. Each is told once, also when both programs look at the same moment.
// The window looks when it is shown, after APPLY's saves and before it closes.

#include "core/settings/DamagedImages.h"

#include <QString>

namespace kv {

// Shows the warnings (skinned, "WARNING") of the findings not reported yet in `registry`'s record.
void ReportDamagedImages(const registry::Registry& registry);

// The warnings' texts (English originals; %1 the damaged file, %2 the name of its copy beside it): an
// image found damaged when it was read, and one that a save then wrote over.
inline constexpr char kDamagedImageText[] =
    "%1 WAS DAMAGED; WHAT COULD NOT BE READ FROM IT IS BACK AT ITS DEFAULTS. THE DAMAGED FILE IS KEPT AS %2.";
inline constexpr char kDamagedImageWrittenOverText[] =
    "%1 WAS DAMAGED AND HAS BEEN WRITTEN ANEW WITH THE SAVED SETTINGS. THE DAMAGED FILE IS KEPT AS %2.";

// The text of one finding, translated.
QString DamagedImageMessage(const TDamagedImage& AImage);

} // namespace kv
