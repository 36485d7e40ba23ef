#include "platform/AtomicFile.h"

#include <QSaveFile>

#include <mutex>

namespace kv {

namespace {
std::mutex g_failureMutex;
std::function<bool(const QString&)> g_failure;

bool injectedFailure(const QString& path) {
    std::lock_guard lock(g_failureMutex);
    return g_failure && g_failure(path);
}
} // namespace

void setAtomicWriteFailure(std::function<bool(const QString& path)> fails) {
    std::lock_guard lock(g_failureMutex);
    g_failure = std::move(fails);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (injectedFailure(path)) {
        if (error)
            *error = QStringLiteral("%1: No space left on device (injected)").arg(path);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace kv
