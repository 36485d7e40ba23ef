#pragma once
// Reading a file that the programs did not write themselves this run (a language file, a stored value,
// a profile someone handed over): only a regular file is opened, without waiting (a FIFO or a device
// of that name would hang the start), and never more than a given size is taken into memory.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kv {

enum class RegularFileStatus { Read, Missing, Refused };

// The whole content of `path` when it is a regular file (a symbolic link to one counts) of at most
// `maxSize` bytes. Missing when nothing of that name exists; Refused, with the reason in *error, when it
// is no regular file, is larger, or cannot be read. *bytes is set only when the file was read.
RegularFileStatus readRegularFile(const QString& path, qint64 maxSize, QByteArray* bytes,
                                  QString* error = nullptr);

} // namespace kv
