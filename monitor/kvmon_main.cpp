// kvmon: the tray monitor. One instance per user; the data module first, then the hidden main form.
// SIGINT and SIGTERM end it as Exit would, without telling the configuration program.

#include "core/SharedNames.h"
#include "core/hook/HookComponent.h"
#include "core/settings/DataModule.h"
#include "monitor/MonitorForm.h"
#include "platform/TerminationSignals.h"
#include "platform/ipc/InstanceLock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

namespace {

bool headless() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace

int main(int argc, char** argv) {
    // A second monitor ends at once, before it opens anything.
    kv::ipc::InstanceLock lock;
    QString lockError;
    switch (lock.acquire(QString::fromLatin1(kv::MonitorMainFormClass), &lockError)) {
    case kv::ipc::InstanceLock::Result::AlreadyRunning:
        return 0;
    case kv::ipc::InstanceLock::Result::Failed:
        std::fprintf(stderr, "kvmon: %s\n", qPrintable(lockError));
        return 1;
    case kv::ipc::InstanceLock::Result::Acquired:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvmon"));
    // The form is never shown at start, and hiding the about panel must not end the monitor.
    QApplication::setQuitOnLastWindowClosed(false);
    kv::quitOnTerminationSignals(app);
    kv::TdnHook::SetShowMessageHandler(kv::ShowMonitorMessage);

    std::unique_ptr<kv::TDM> dm;
    try {
        dm = std::make_unique<kv::TDM>();
    } catch (const kv::EInOutError& e) {
        std::fprintf(stderr, "kvmon: %s\n", e.what());
        if (!headless())
            QMessageBox::critical(nullptr, QStringLiteral("Error"), e.message());
        return 1;
    }
    int result = 0;
    {
        kv::TKVMONMAIN form(*dm);
        result = QApplication::exec();
    }
    dm.reset();
    lock.release();
    return result;
}
