/*
 * Turns an executable name into a plain lower-case file name and starts that file from the program
 * folder as a detached process, with no arguments. Every failure returns nothing and, when error
 * is given, a message.
 */
#include "platform/ipc/ProgramLauncher.h"

#include "platform/UserPaths.h"
#include "platform/ipc/MessageSocket.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace kv::ipc {

QString programFileName(const QString& exeName) {
    // Lower-casing comes first so an upper-case suffix is dropped too: "KVMON.EXE" becomes
    // "kvmon.exe", then "kvmon".
    QString name = exeName.toLower();
    if (name.endsWith(QLatin1String(".exe")))
        name.chop(4);
    // isPlainName rejects '/' and a leading dot, so the result names a file directly inside the
    // program folder.
    if (!detail::isPlainName(name))
        return QString();
    return name;
}

std::optional<qint64> startProgram(const QString& exeName, const QString& programDir, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<qint64> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString name = programFileName(exeName);
    if (name.isEmpty())
        return fail(QStringLiteral("not a program name: \"%1\"").arg(exeName));
    // A relative programDir is made absolute here; the same folder later becomes the working
    // folder of the new process.
    const QString dir = QDir(programDir.isEmpty() ? paths::programDir() : programDir).absolutePath();
    const QFileInfo program(QDir(dir).filePath(name));
    // Checked beforehand so a missing or non-executable file gets its own message; startDetached
    // can still fail after this.
    if (!program.isFile() || !program.isExecutable())
        return fail(QStringLiteral("no program %1").arg(program.absoluteFilePath()));
    // QProcess runs the file itself (fork + exec of the absolute path); it never asks a shell.
    qint64 pid = 0;
    if (!QProcess::startDetached(program.absoluteFilePath(), {}, dir, &pid))
        return fail(QStringLiteral("cannot start %1").arg(program.absoluteFilePath()));
    return pid;
}

} // namespace kv::ipc
