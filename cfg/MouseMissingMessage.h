#pragma once
// The warning of the configuration window when the mouse could not be reached: a mouse that is not
// there is asked for ("PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!"); a mouse that is
// plugged in but that the system does not let this user open is reported as that, with its device
// file and the way to grant access.

#include <QString>

namespace kv {

class TdnHIDData;

// The translated text of the warning, after a fresh search for the mouse through `hid`.
QString MouseMissingMessage(TdnHIDData& hid);
// The warning shown (title "WARNING").
void ShowMouseMissing(TdnHIDData& hid);

// The text for a mouse that is plugged in but refused (its English original, before translation and
// before the refused devices are put in), and how each refused device is named in it (%1 its device
// file, %2 and %3 its vendor and product number).
inline constexpr char kMouseNotPermittedText[] =
    "YOUR MOUSE IS PLUGGED IN, BUT THIS USER MAY NOT OPEN %1. GRANT ACCESS WITH THE UDEV RULE OF THE "
    "README, THEN PLUG THE MOUSE IN AGAIN.";
inline constexpr char kMouseNotPermittedDeviceText[] = "%1 (VENDOR %2, PRODUCT %3)";

} // namespace kv
