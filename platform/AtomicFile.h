#pragma once
// Every writer of the project stores whole files the same way: a temporary file in the same folder
// (".kvtmp-<pid of the writer>-<random>"), written whole, flushed to the disk, then renamed over the
// target. Readers see the old or the new
// content, never a mix; a failed write leaves the old content whole and removes its temporary file.
// A failure names its cause as the system gives it ("No space left on device", "File too large",
// "Permission denied" ...), also when only a part of the bytes could be written.

#include <QByteArray>
#include <QString>

#include <functional>

namespace kv {

// Writes `bytes` as the whole content of `path` atomically. Creates no folders. On failure returns
// false and puts a readable reason in *error; the previous file (if any) is unchanged. A symbolic link
// at `path` is followed: its target is replaced.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Creates `path` with `bytes` unless something of that name exists; an existing file is never
// replaced, so two programs that create the same file at the same moment keep whichever came first.
enum class CreateFileResult { Created, Existed, Failed };
CreateFileResult createFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Removes what interrupted writes of this project left in `folder` (not below it): its temporary files
// ".kvtmp-<pid>-<hex>" whose writing process is gone, and those of the earlier form ".kvtmp-<hex>" once
// they are a minute old. A file that a running program may still be writing stays, and no other name
// is touched. The number of files removed.
int removeAbandonedTemporaryFiles(const QString& folder);
// A name of the form of those temporary files (".kvtmp-..."): the next start may remove such a file.
bool isTemporaryFileName(const QString& name);

// Tests put a failing file layer in place: while a predicate is set, every atomic write whose target
// path it accepts fails after the temporary file was written and before it replaces the target, as a
// full disk would. An empty function removes it. Safe to call from any thread.
void setAtomicWriteFailure(std::function<bool(const QString& path)> fails);

} // namespace kv
