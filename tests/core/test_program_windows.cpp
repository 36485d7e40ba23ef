// How the two programs find, notify, start and raise each other.
#include "core/ProgramMessages.h"
#include "core/ProgramWindows.h"
#include "core/SharedNames.h"
#include "platform/UserPaths.h"
#include "platform/ipc/WindowEndpoint.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Each test gets the core application and a fresh temporary home. TearDown clears the
// program-folder override so that later tests do not start programs from this test's folder.
class ProgramWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { kvtest::coreApp(); }
    void TearDown() override { kv::paths::setProgramDirOverride(QString()); }

    // A program folder holding a stub under the given program file name, which reports its start.
    QString programFolderWithStub(const QString& fileName) {
        // The stub built next to the tests is copied under the requested file name and made
        // owner-readable and executable. The folder is then used as the program-folder override.
        const QString dir = home.path() + QStringLiteral("/programs");
        QDir().mkpath(dir);
        QFile::copy(QStringLiteral(KV_TEST_BIN_DIR "/kv_launch_stub"), dir + QLatin1Char('/') + fileName);
        QFile::setPermissions(dir + QLatin1Char('/') + fileName, QFile::ReadOwner | QFile::ExeOwner);
        return dir;
    }

    kvtest::TempHome home;
};

// A finder returns 0 until an endpoint listens under its class name, and each finder sees only its
// own class. Closing the monitor endpoint removes it from the search, while the configuration
// endpoint stays findable.
TEST_F(ProgramWindowsTest, EachProgramFindsOnlyTheOthersWindow) {
    EXPECT_EQ(kv::FindMonitorWindow(), 0u);
    EXPECT_EQ(kv::FindConfigWindow(), 0u);

    kv::ipc::WindowEndpoint monitor(QString::fromLatin1(kv::MonitorMainFormClass),
                                    kv::monitorWindowMessages());
    ASSERT_TRUE(monitor.listen());
    EXPECT_NE(kv::FindMonitorWindow(), 0u);
    EXPECT_EQ(kv::FindConfigWindow(), 0u);

    kv::ipc::WindowEndpoint config(QString::fromLatin1(kv::ConfigMainFormClass), kv::configWindowMessages());
    ASSERT_TRUE(config.listen());
    EXPECT_NE(kv::FindConfigWindow(), 0u);
    EXPECT_NE(kv::FindConfigWindow(), kv::FindMonitorWindow());

    monitor.close();
    EXPECT_EQ(kv::FindMonitorWindow(), 0u);
    EXPECT_NE(kv::FindConfigWindow(), 0u);
}

// The endpoint is built with the monitor's message list. Messages on that list reach the handler
// in the order they were sent; any other message is refused before the handler.
TEST_F(ProgramWindowsTest, WindowsTakeOnlyTheirOwnMessagesAndNeverTheInternalOne) {
    kv::ipc::WindowEndpoint monitor(QString::fromLatin1(kv::MonitorMainFormClass),
                                    kv::monitorWindowMessages());
    std::vector<std::uint32_t> seen;
    monitor.setHandler([&](const kv::ipc::WindowMessage& m) -> std::int64_t {
        seen.push_back(m.message);
        return 0;
    });
    ASSERT_TRUE(monitor.listen());

    // Sent to the monitor by the configuration program: served.
    ASSERT_TRUE(kv::ipc::sendMessage(kv::FindMonitorWindow(), kv::WM_PROFILE_CHANGED, 1, 2));
    ASSERT_TRUE(kv::ipc::sendMessage(kv::FindMonitorWindow(), kv::WM_LANGUAGE_CHANGED, 1, 0));
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{kv::WM_PROFILE_CHANGED, kv::WM_LANGUAGE_CHANGED}));

    // The monitor's own device action and the configuration window's messages never get in.
    for (const std::uint32_t refused : {kv::WM_DEVICE_ACTION, kv::WM_PROFILE_SWITCHED, kv::WM_MONITOR_EXIT}) {
        const auto window = kv::FindMonitorWindow();
        ASSERT_NE(window, 0u);
        EXPECT_FALSE(kv::ipc::sendMessage(window, refused, 21, 1)) << refused;
        // A refused message makes sendMessage fail and closes that connection, so the next search
        // returns a different handle. For this reason the window is looked up again on each pass.
        EXPECT_NE(kv::FindMonitorWindow(), window) << "the refused connection was closed";
    }
    // The predicate is always false, so this only runs the event loop for 50 ms.
    kvtest::waitFor([] { return false; }, 50ms); // let any queued delivery run
    EXPECT_EQ(seen.size(), 2u);
}

// While a configuration window listens, RaiseOrStartConfig only asks it to activate, and the stub
// never writes its output file. Without one, it starts kvcfg from the overridden folder, and the
// stub records its path in the file named by KV_STUB_OUT. The folder holds no monitor program, so
// the last call returns false.
TEST_F(ProgramWindowsTest, RaisesTheRunningProgramOrStartsIt) {
    kv::paths::setProgramDirOverride(programFolderWithStub(QStringLiteral("kvcfg")));
    const QString out = home.path() + QStringLiteral("/started.txt");
    qputenv("KV_STUB_OUT", QFile::encodeName(out));

    // Running: raised, not started again.
    {
        kv::ipc::WindowEndpoint config(QString::fromLatin1(kv::ConfigMainFormClass),
                                       kv::configWindowMessages());
        int raised = 0;
        QObject::connect(&config, &kv::ipc::WindowEndpoint::activateRequested, [&] { ++raised; });
        ASSERT_TRUE(config.listen());
        EXPECT_TRUE(kv::RaiseOrStartConfig());
        EXPECT_TRUE(kvtest::waitFor([&] { return raised == 1; }, 5s));
    }
    EXPECT_FALSE(QFile::exists(out));

    // Not running: started from the program folder.
    EXPECT_TRUE(kv::RaiseOrStartConfig());
    EXPECT_TRUE(kvtest::waitFor([&] { return QFile::exists(out); }, 5s));
    qunsetenv("KV_STUB_OUT");
    EXPECT_TRUE(kvtest::readFile(out).contains("/programs/kvcfg\n"));

    // No monitor program in the folder: nothing starts, nothing breaks.
    EXPECT_FALSE(kv::RaiseOrStartMonitor());
}

} // namespace
