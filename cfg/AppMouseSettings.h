#pragma once
// Hands the desktop mouse parameters that concern our own program (wheel scroll lines, double-click
// time) to the running application, and points pointer speed and acceleration at the X server when
// the program runs on one. Call once after the QApplication exists.

namespace kv {

void InstallApplicationMouseSettings();

} // namespace kv
