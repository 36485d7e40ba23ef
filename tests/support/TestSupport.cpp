#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdlib>
#include <thread>

namespace kvtest {

QString programDir() {
    return QStringLiteral(KV_PROGRAM_DIR);
}

TempHome::TempHome() {
    m_dir.setAutoRemove(true);
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("config"));
    root.mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(runtimeDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setEnv("HOME", m_dir.path());
    setEnv("XDG_CONFIG_HOME", configHome());
    setEnv("XDG_RUNTIME_DIR", runtimeDir());
    setEnv("XDG_DOCUMENTS_DIR", documentsDir());
    setEnv("KV_VHID_DIR", QString());
}

TempHome::~TempHome() {
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

QString TempHome::configHome() const {
    return m_dir.filePath(QStringLiteral("config"));
}
QString TempHome::runtimeDir() const {
    return m_dir.filePath(QStringLiteral("runtime"));
}
QString TempHome::documentsDir() const {
    return m_dir.filePath(QStringLiteral("Documents"));
}

void TempHome::setEnv(const char* name, const QString& value) {
    if (!m_saved.count(name)) {
        const char* old = std::getenv(name);
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value.isEmpty())
        ::unsetenv(name);
    else
        ::setenv(name, value.toLocal8Bit().constData(), 1);
}

QCoreApplication* coreApp() {
    if (QCoreApplication* existing = QCoreApplication::instance())
        return existing;
    static int argc = 1;
    static char arg0[] = "kvtest";
    static char* argv[] = {arg0, nullptr};
    return new QCoreApplication(argc, argv);
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

} // namespace kvtest
