/*
 * Reads a whole file into memory only when the opened descriptor is a regular file within a size
 * limit. The file is opened without blocking, its type and size are checked with fstat on the
 * descriptor itself, and the read loop stops just past the limit even if the file grows meanwhile.
 */
#include "platform/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

RegularFileStatus refuse(QString* error, const QString& path, const QString& reason) {
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, reason);
    return RegularFileStatus::Refused;
}

QString reasonOf(int cause) {
    return QString::fromLocal8Bit(std::strerror(cause));
}

} // namespace

RegularFileStatus readRegularFile(const QString& path, qint64 maxSize, QByteArray* bytes, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    // Opening a FIFO for reading would wait for a writer: open without waiting, then look at what it is.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        struct stat st {};
        // ENOENT with nothing at all at that name is Missing. A symbolic link whose target is gone
        // still exists for lstat, so it is Refused.
        if (cause == ENOENT && ::lstat(native.constData(), &st) != 0)
            return RegularFileStatus::Missing;
        return refuse(error, path, reasonOf(cause));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse(error, path, reasonOf(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(error, path, QStringLiteral("not a regular file"));
    if (st.st_size > maxSize)
        return refuse(error, path, QStringLiteral("larger than %1 bytes").arg(maxSize));
    // Read what is there now, up to one byte past the limit (the file may grow meanwhile).
    QByteArray content(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    qsizetype have = 0;
    // The buffer starts at the reported size and grows by 64 KiB, never beyond maxSize + 1.
    // Example with maxSize 100 and a 100-byte file: the first read fills it, it grows to 101, the
    // next read returns 0 and all 100 bytes are kept. Had the file grown, a 101st byte would fill
    // it and it would be refused. A reported size of 0, as /proc files give, starts the growth at
    // once.
    for (;;) {
        if (have == content.size()) {
            if (content.size() > maxSize)
                return refuse(error, path, QStringLiteral("larger than %1 bytes").arg(maxSize));
            content.resize(std::min<qsizetype>(content.size() + 65536, static_cast<qsizetype>(maxSize) + 1));
        }
        const ssize_t n = ::read(fd, content.data() + have, static_cast<size_t>(content.size() - have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return refuse(error, path, reasonOf(errno));
        }
        if (n == 0)
            break;
        have += n;
    }
    content.truncate(have);
    *bytes = std::move(content);
    return RegularFileStatus::Read;
}

} // namespace kv
