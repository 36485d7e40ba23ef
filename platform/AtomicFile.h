#pragma once
// Every writer of the project stores whole files the same way: a temporary file in the same folder,
// flushed, then renamed over the target. Readers see the old or the new content, never a mix; a failed
// write leaves the old content whole.

#include <QByteArray>
#include <QString>

namespace kv {

// Writes `bytes` as the whole content of `path` atomically. Creates no folders. On failure returns
// false and puts a readable reason in *error; the previous file (if any) is unchanged.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace kv
