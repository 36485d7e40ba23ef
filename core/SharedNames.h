#pragma once
// Fixed names by which the two programs know themselves and each other. The class names are also the
// names of the single-instance locks and of the message sockets; the executable names are mapped by the
// launcher to the programs in the program folder. Never change these values: other installations rely
// on them.

namespace kv {

// Configuration program: main window class (and single-instance name), executable, application title.
inline constexpr char ConfigMainFormClass[] = "TKVCFGMAIN";
inline constexpr char ConfigExeName[] = "KVCFG.EXE";
inline constexpr char ConfigAppTitle[] = "GAMING MOUSE DRIVER"; // translated before use

// Tray monitor: main window class (and single-instance name), executable, application title, tray hint.
inline constexpr char MonitorMainFormClass[] = "TKVMONMAIN";
inline constexpr char MonitorExeName[] = "KVMON.EXE";
inline constexpr char MonitorAppTitle[] = "GAMING MOUSE MONITOR";
inline constexpr char MonitorTrayHint[] = "GAMING MOUSE DRIVER"; // translated before use

} // namespace kv
