/*
 * Works out the program folder and the per-user roots from an override, the environment and Qt,
 * and checks that a private folder really is private. The mutex guards only the program-folder
 * override, so that override may be set from any thread.
 */
#include "platform/UserPaths.h"

#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::paths {

namespace {
std::mutex g_mutex;
QString g_programDirOverride;

QString envPath(const char* name) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString() : QString::fromLocal8Bit(v);
}

QString homeDir() {
    const QString home = envPath("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}
} // namespace

// Order: the override, then the application's folder once a QCoreApplication exists, else the
// folder of the executable that /proc/self/exe links to.
QString programDir() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_programDirOverride.isEmpty())
            return g_programDirOverride;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

void setProgramDirOverride(const QString& dir) {
    std::lock_guard lock(g_mutex);
    g_programDirOverride = dir;
}

QString registryRoot() {
    QString config = envPath("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = homeDir() + QStringLiteral("/.config");
    // cleanPath drops doubled or trailing separators: XDG_CONFIG_HOME "/x/" gives
    // "/x/kvmouse/registry".
    return QDir::cleanPath(config + QStringLiteral("/kvmouse/registry"));
}

QString documentsLocation() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = homeDir() + QStringLiteral("/Documents");
    return QDir::cleanPath(docs);
}

bool ensurePrivateDir(const QString& dir, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(dir, why);
        return false;
    };
    const QByteArray native = QFile::encodeName(dir);
    struct stat st {};
    // lstat is used so that a symbolic link is seen as a link and refused below, not followed.
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        const QFileInfo info(dir);
        QString reason;
        if (!ensureFolder(info.absolutePath(), true, &reason))
            return fail(QStringLiteral("cannot create the parent folder (%1)").arg(reason));
        // EEXIST is tolerated for a folder made meanwhile by another process; the lstat after it
        // and the checks below decide whether it can be used.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (::lstat(native.constData(), &st) != 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("not a folder (or a symbolic link); refusing to use it"));
    if (st.st_uid != ::getuid())
        return fail(QStringLiteral("owned by another user (uid %1); refusing to use it").arg(st.st_uid));
    // Any group or other bit refuses the folder: mode 0755 is reported as "mode 755".
    if ((st.st_mode & 077) != 0)
        return fail(QStringLiteral("open to other users (mode %1); refusing to use it")
                        .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
    return true;
}

QString runtimeDir(QString* error) {
    QString base = envPath("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR, uid 1000 gets /tmp/kvmouse-1000.
    QString dir = base.isEmpty() ? QStringLiteral("/tmp/kvmouse-%1").arg(::getuid())
                                 : QDir::cleanPath(base + QStringLiteral("/kvmouse"));
    if (!ensurePrivateDir(dir, error))
        return QString();
    return dir;
}

} // namespace kv::paths
