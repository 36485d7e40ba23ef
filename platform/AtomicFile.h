#pragma once
// Every writer of the project stores whole files the same way: a temporary file in the same folder,
// flushed, then renamed over the target. Readers see the old or the new content, never a mix; a failed
// write leaves the old content whole.

#include <QByteArray>
#include <QString>

#include <functional>

namespace kv {

// Writes `bytes` as the whole content of `path` atomically. Creates no folders. On failure returns
// false and puts a readable reason in *error; the previous file (if any) is unchanged.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Tests put a failing file layer in place: while a predicate is set, every atomic write whose target
// path it accepts fails after the temporary file was written and before it replaces the target, as a
// full disk would. An empty function removes it. Safe to call from any thread.
void setAtomicWriteFailure(std::function<bool(const QString& path)> fails);

} // namespace kv
