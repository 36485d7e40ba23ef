#pragma once
// Where the programs keep things: the program folder and the per-user roots. Every root follows the
// standard environment variables, so that tests run inside a temporary HOME.

#include <QString>

namespace kv::paths {

// Folder of the running executable (binaries and shipped data side by side).
QString programDir();
// Tests and tools may put another program folder in place; an empty string restores the default.
void setProgramDirOverride(const QString& dir);

// ${XDG_CONFIG_HOME:-~/.config}/kvmouse/registry (not created here).
QString registryRoot();

// The user's documents folder (not created here: its user says what a failure to make it means).
QString documentsLocation();

// ${XDG_RUNTIME_DIR}/kvmouse (fallback /tmp/kvmouse-<uid>), created 0700 when missing and refused when
// it is not a private folder of ours. Empty on refusal, with the reason in *error.
QString runtimeDir(QString* error = nullptr);

// Makes sure `dir` is a private folder of ours: created (with parents) mode 0700 when missing;
// an existing one must be a real folder (not a link), owned by this user, with no access for group or
// others. Returns false with a clear message in *error otherwise.
bool ensurePrivateDir(const QString& dir, QString* error);

} // namespace kv::paths
