/*
 * Maps a path onto the file system ignoring case, one component at a time. A component that exists
 * as written is taken unchanged, and otherwise the folder is listed and the first entry equal to
 * it ignoring case is used. A path that already exists is returned at once, and any component with
 * no match gives an empty result.
 */
#include "platform/PathResolver.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace kv {

namespace {

QString join(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// The entry of `folder` whose name equals `name` ignoring case; empty when there is none.
QString findIgnoringCase(const QString& folder, const QString& name) {
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // Sorting makes the choice fixed when several entries differ only in case; for example, "A" is
    // taken before "a".
    std::sort(entries.begin(), entries.end());
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

} // namespace

QString resolvePathIgnoringCase(const QString& path) {
    if (path.isEmpty())
        return {};
    if (QFileInfo::exists(path))
        return path;

    const bool absolute = path.startsWith(QLatin1Char('/'));
    QString current = absolute ? QStringLiteral("/") : QString();
    const QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        if (name == QLatin1String("."))
            continue;
        const QString exact = join(current, name);
        if (name == QLatin1String("..") || QFileInfo::exists(exact)) {
            current = exact;
            continue;
        }
        const QString found = findIgnoringCase(current, name);
        if (found.isEmpty())
            return {};
        current = join(current, found);
    }
    // A path made only of "." components leaves current empty and resolves to nothing.
    if (current.isEmpty() || !QFileInfo::exists(current))
        return {};
    return current;
}

} // namespace kv
