#pragma once
// Starts one of our programs by its executable name ("KVMON.EXE", "KVCFG.EXE"): the name is lower-cased
// and a trailing ".exe" dropped, the program with that name in the program folder is started by its
// absolute path, with the program folder as working folder and no arguments. No shell is involved, and
// a name that is not a plain file name starts nothing.

#include <QString>

#include <optional>

namespace kv::ipc {

// "KVMON.EXE" -> "kvmon"; empty when the result is no plain file name.
QString programFileName(const QString& exeName);

// Starts the program; the process id of the new process, or nothing when it could not be started
// (with the reason in *error). `programDir` empty: the program folder of this build or installation.
std::optional<qint64> startProgram(const QString& exeName, const QString& programDir = QString(),
                                   QString* error = nullptr);

} // namespace kv::ipc
