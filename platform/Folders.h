#pragma once
// Folders that the programs make for themselves. Both programs may make the same folder at the same
// moment (a first start of the configuration program while the monitor starts): a folder that exists
// after a failed create was made by the other one and is success. Only a folder that cannot be had
// (a file in the way, no permission, a full disk) is an error.

#include <QString>

namespace kv {

// Makes sure `path` is a folder (a symbolic link to a folder counts): creates it when missing, with its
// missing parents when `withParents`, else only the last level. False with the reason in *error when
// there is no folder at `path` afterwards.
bool ensureFolder(const QString& path, bool withParents, QString* error = nullptr);

} // namespace kv
