// A small program that runs the HID transport and the device watcher as the monitor does: on every
// arrival it stops its readers and searches again for the mouse's vendor collection. It prints one line
// per event on standard output:
//   change | arrival <ms> | removal
//   readers <n> <ms>                      after each search
//   data <report id> <hex bytes> <main|other> <ms>
//   gone <path>
// <ms> counts from the program's start. Options: --config PATH (the config.ini to read).

#include "core/HidUsage.h"
#include "core/device/DeviceArrivalWatcher.h"
#include "core/device/HidTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QCoreApplication app(argc, argv);
    QString config;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--config"))
            config = args[i + 1];
    }
    auto line = [](const QString& text) {
        std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    };

    kv::TdnHIDData hid(config, &app);
    kv::TdnHIDEvent watcher(&app);
    hid.OnData = [&](const QString&, const QString&, std::uint8_t reportId, const std::uint8_t* data,
                     std::uint16_t size) {
        QString hex;
        for (std::uint16_t i = 0; i < size; ++i)
            hex += QStringLiteral("%1").arg(data[i], 2, 16, QLatin1Char('0')) + (i + 1 < size ? " " : "");
        const bool onMain = QThread::currentThread() == app.thread();
        line(QStringLiteral("data %1 %2 %3 %4")
                 .arg(reportId)
                 .arg(hex, onMain ? QStringLiteral("main") : QStringLiteral("other"))
                 .arg(clock.elapsed()));
    };
    hid.OnDeviceNotConnected = [&](const QString&, const QString& path) {
        line(QStringLiteral("gone ") + path);
    };
    watcher.OnDeviceChange = [&](QObject*) { line(QStringLiteral("change")); };
    watcher.OnDeviceRemove = [&](QObject*) { line(QStringLiteral("removal")); };
    watcher.OnDeviceArrival = [&](QObject*) {
        line(QStringLiteral("arrival %1").arg(clock.elapsed()));
        hid.HidStopRead();
        hid.HidFindAndReadDevice(kv::kMouseVendorCollection, QStringLiteral("*"));
        line(QStringLiteral("readers %1 %2").arg(hid.runningReaderCount()).arg(clock.elapsed()));
    };
    return app.exec();
}
