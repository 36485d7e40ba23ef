// KVCfg: the configuration program. One instance per user; the data module first, then the window.

#include "cfg/AppMouseSettings.h"
#include "cfg/KVApplication.h"
#include "cfg/MainWindow.h"
#include "core/SharedNames.h"
#include "core/WorkerThread.h"
#include "core/hook/HookComponent.h"
#include "core/settings/DataModule.h"
#include "platform/ipc/InstanceLock.h"
#include "skin/SkinImages.h"

#include <chrono>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // A second start ends at once, without a window and without touching the running one.
    kv::ipc::InstanceLock instance;
    QString error;
    switch (instance.acquire(QString::fromLatin1(kv::ConfigMainFormClass), &error)) {
    case kv::ipc::InstanceLock::Result::AlreadyRunning:
        return 0;
    case kv::ipc::InstanceLock::Result::Failed:
        std::fprintf(stderr, "kvcfg: %s\n", qPrintable(error));
        return 1;
    case kv::ipc::InstanceLock::Result::Acquired:
        break;
    }

    kv::TKVApplication app(argc, argv);
    kv::ImageDataBaseScope images;
    kv::TdnHook::SetShowMessageHandler(&kv::TKVApplication::ShowSystemError);
    kv::InstallApplicationMouseSettings();

    std::unique_ptr<kv::TDM> dataModule;
    std::unique_ptr<kv::TKVCFGMAIN> window;
    try {
        dataModule = std::make_unique<kv::TDM>();
        window = std::make_unique<kv::TKVCFGMAIN>();
    } catch (const std::exception& failure) {
        window.reset();
        dataModule.reset();
        kv::TKVApplication::HandleException(QString::fromStdString(failure.what()));
        return 1;
    }
    window->show();
    const int result = app.exec();

    // The mouse-parameter worker of a last apply finishes before the program goes.
    kv::TdnThread::WaitForAll(std::chrono::seconds(3));
    window.reset();
    dataModule.reset();
    return result;
}
