/*
 * Makes folders by trying each path first and, only when its parent is missing, recursing up to
 * make the parents before it. A mkdir that fails but leaves a folder behind counts as success, so
 * another process creating the same folder at the same moment causes no error.
 */
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kv {

namespace {

bool isFolder(const QByteArray& native) {
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir, and a folder there afterwards whoever made it; errno of the failed mkdir otherwise.
bool makeOne(const QByteArray& native, int* cause) {
    if (::mkdir(native.constData(), 0777) == 0)
        return true;
    *cause = errno;
    return isFolder(native);
}

// Only ENOENT with withParents goes up a level. For /a/b/c with /a missing, it makes /a, then
// /a/b, then /a/b/c. The parent == path check stops the recursion at the root.
bool make(const QString& path, bool withParents, int* cause) {
    const QByteArray native = QFile::encodeName(path);
    if (isFolder(native) || makeOne(native, cause))
        return true;
    if (*cause != ENOENT || !withParents)
        return false;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent == path || !make(parent, true, cause))
        return false;
    return makeOne(native, cause);
}

} // namespace

bool ensureFolder(const QString& path, bool withParents, QString* error) {
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no folder given");
        return false;
    }
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    int cause = 0;
    if (make(clean, withParents, &cause))
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(clean, QString::fromLocal8Bit(std::strerror(cause)));
    return false;
}

} // namespace kv
