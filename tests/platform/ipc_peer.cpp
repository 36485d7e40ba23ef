// A small program that the window-link tests start as the other side:
//   kv_ipc_peer lock <name>            take the single-instance lock; a second instance ends at once
//                                      with status 0, the holder prints "locked" and waits
//   kv_ipc_peer peer <class> <partner> listen as window <class>, print "listening", answer the test
//                                      messages below; <partner> is the window it talks back to
#include "platform/ipc/InstanceLock.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/ipc/WindowLink.h"

#include "IpcTestMessages.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int runLock(const QString& name) {
    kv::ipc::InstanceLock lock;
    QString error;
    switch (lock.acquire(name, &error)) {
    case kv::ipc::InstanceLock::Result::AlreadyRunning:
        return 0;
    case kv::ipc::InstanceLock::Result::Failed:
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    case kv::ipc::InstanceLock::Result::Acquired:
        break;
    }
    say("locked");
    for (;;)
        ::pause();
}

int runPeer(int argc, char** argv, const QString& className, const QString& partner) {
    using namespace kvtest::ipcmsg;
    QCoreApplication app(argc, argv);
    kv::ipc::WindowEndpoint endpoint(className, acceptedByPeer());
    std::int64_t expected = 0;
    bool outOfOrder = false;
    endpoint.setHandler([&](const kv::ipc::WindowMessage& m) -> std::int64_t {
        switch (m.message) {
        case kNested: {
            // Inside our own handler: post to the partner, then send back to it and wait.
            const auto window = kv::ipc::findWindow(partner);
            kv::ipc::postMessage(window, kOrdered, kMarkerPost, 0);
            std::int64_t answer = 0;
            if (!kv::ipc::sendMessage(window, kNestedBack, m.wParam + 1, 0, &answer))
                return -1;
            return 1000 + answer;
        }
        case kPostMeN: {
            const auto window = kv::ipc::findWindow(partner);
            std::int64_t posted = 0;
            for (std::int64_t i = 0; i < m.wParam; ++i)
                posted += kv::ipc::postMessage(window, kOrdered, i, 0) ? 1 : 0;
            return posted;
        }
        case kOrdered:
            if (m.wParam == expected)
                ++expected;
            else
                outOfOrder = true;
            return 0;
        case kQueryOrdered:
            return outOfOrder ? -1 : expected;
        case kEcho:
            return m.wParam * 2 + m.lParam;
        case kVanish:
            ::_exit(3);
        case kQuit:
            QCoreApplication::quit();
            return 0;
        default:
            return 0;
        }
    });
    QObject::connect(&endpoint, &kv::ipc::WindowEndpoint::activateRequested, [] { say("activated"); });
    QString error;
    if (!endpoint.listen(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    say("listening");
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "lock")
        return runLock(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && QByteArray(argv[1]) == "peer")
        return runPeer(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    std::fprintf(stderr, "usage: kv_ipc_peer lock <name> | peer <class> <partner>\n");
    return 64;
}
