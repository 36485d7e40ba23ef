#pragma once
// The monitor's share of the profile records: the registry value "ProfileID" that tells which profile
// is current on the mouse, and the working profile the monitor acts on.

#include "core/settings/DataModule.h"

#include <QString>

#include <optional>

namespace kv::monitor {

// The integer value that only the monitor writes (a name no profile store may take).
inline const QString& kProfileIDValueName = TDM::kProfileIDName;

// Writes "ProfileID" := AValue under the data module's registry key (ProfileRegFolder) when that key
// exists and the value is not AValue already; a missing key is not created and nothing is written
// (false). Never raises.
bool WriteProfileID(const TDM& dm, int AValue);

// The mouse made profile AProfileIndex (0..4) current: its record is read again from the registry
// (when the registry holds none, the store keeps what it has) and it becomes the data module's current
// and working profile. Nothing is saved. False when the index is out of range or the store could not
// be read (the working profile is then as before or the store's). Never raises.
bool LoadMouseProfile(TDM& dm, int AProfileIndex);

// The monitor takes the profile the mouse is on: AMouseProfile when the mouse answered, else (at the
// start) "ProfileID", else the stored current game. It is written as "ProfileID" and becomes the
// working profile the monitor acts on. The profile taken. Never raises.
int TakeMouseProfile(TDM& dm, std::optional<int> AMouseProfile);

} // namespace kv::monitor
