// One instance per program, across processes, and the start of a program from the program folder.
#include "platform/ipc/InstanceLock.h"
#include "platform/ipc/ProgramLauncher.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Helper program built next to the tests. Run with "lock" and a lock name, it prints "locked\n"
// once it holds the lock; a refused start ends with exit code 0 and prints no "locked".
const QString kPeerProgram = QStringLiteral(KV_TEST_BIN_DIR "/kv_ipc_peer");

// Each test gets the shared Qt core application and its own TempHome, whose runtime folder holds
// the lock folder checked below.
class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override { kvtest::coreApp(); }
    kvtest::TempHome home;
};

TEST_F(InstanceLockTest, SecondInstanceEndsAtOnceUntilTheFirstDies) {
    const QStringList args{QStringLiteral("lock"), QStringLiteral("TKVTESTLOCK")};
    QProcess first;
    first.setProgram(kPeerProgram);
    first.setArguments(args);
    first.start();
    ASSERT_TRUE(first.waitForStarted(5000));
    // Output is gathered across polls because each readAllStandardOutput call returns only what
    // arrived since the last one, so "locked\n" may come split over several reads.
    QByteArray out;
    ASSERT_TRUE(
        kvtest::waitFor([&] { return (out += first.readAllStandardOutput()).contains("locked\n"); }, 5s));

    // Two refused starts in a row must each end within 5 s on their own, because a failing
    // waitForFinished stops the test.
    for (int i = 0; i < 2; ++i) {
        QProcess second;
        second.start(kPeerProgram, args);
        ASSERT_TRUE(second.waitForFinished(5000)) << "a second instance must not stay";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_FALSE(second.readAllStandardOutput().contains("locked"));
    }

    // The kernel drops the lock with the process: no stale lock after SIGKILL.
    ASSERT_TRUE(kvtest::signalProgram(first, SIGKILL));
    ASSERT_TRUE(first.waitForFinished(5000));
    QProcess third;
    third.start(kPeerProgram, args);
    ASSERT_TRUE(third.waitForStarted(5000));
    QByteArray thirdOut;
    EXPECT_TRUE(kvtest::waitFor(
        [&] { return (thirdOut += third.readAllStandardOutput()).contains("locked\n"); }, 5s));
    if (kvtest::signalProgram(third, SIGKILL))
        third.waitForFinished(5000);
}

// Within one process, an object that already holds the name gets Acquired again, and another
// object gets AlreadyRunning until the holder calls release().
TEST_F(InstanceLockTest, InProcessStatesAndRefusals) {
    using Result = kv::ipc::InstanceLock::Result;
    kv::ipc::InstanceLock a;
    kv::ipc::InstanceLock b;
    EXPECT_EQ(a.acquire(QStringLiteral("TKVTESTLOCK")), Result::Acquired);
    EXPECT_EQ(a.acquire(QStringLiteral("TKVTESTLOCK")), Result::Acquired) << "taking it again is harmless";
    EXPECT_EQ(b.acquire(QStringLiteral("TKVTESTLOCK")), Result::AlreadyRunning);
    a.release();
    EXPECT_EQ(b.acquire(QStringLiteral("TKVTESTLOCK")), Result::Acquired);

    kv::ipc::InstanceLock c;
    QString error;
    // Each of these names (empty, containing "..", containing a slash, or starting with a dot)
    // gives Failed and leaves c without the lock.
    for (const char* bad : {"", "../TKVTESTLOCK", "a/b", ".x"}) {
        EXPECT_EQ(c.acquire(QString::fromLatin1(bad), &error), Result::Failed) << bad;
        EXPECT_FALSE(c.isHeld());
    }

    // A runtime folder that others can enter is not used.
    const QString folder = home.runtimeDir() + QStringLiteral("/kvmouse");
    // Mode 0755 lets group and others enter the folder, so the next acquire must fail and give a
    // reason; 0700 is put back afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    error.clear();
    EXPECT_EQ(c.acquire(QStringLiteral("TKVOTHER"), &error), Result::Failed);
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override { kvtest::coreApp(); }
    kvtest::TempHome home;
};

// The name is lowercased and a ".EXE" suffix dropped, so "KVMON.EXE" gives "kvmon", and a name
// without the suffix stays as it is. Names that are empty, only the suffix, or hold a path, a
// space or shell characters give an empty string.
TEST_F(LauncherTest, ExecutableNamesMapToProgramFiles) {
    EXPECT_EQ(kv::ipc::programFileName(QStringLiteral("KVMON.EXE")), QStringLiteral("kvmon"));
    EXPECT_EQ(kv::ipc::programFileName(QStringLiteral("KVCFG.EXE")), QStringLiteral("kvcfg"));
    EXPECT_EQ(kv::ipc::programFileName(QStringLiteral("kvmouse-emu")), QStringLiteral("kvmouse-emu"));
    for (const char* bad :
         {"", ".EXE", "../KVMON.EXE", "bin/KVMON.EXE", "KV MON.EXE", "KVMON;ls.EXE", "$(id).exe"})
        EXPECT_TRUE(kv::ipc::programFileName(QString::fromLatin1(bad)).isEmpty()) << bad;
}

TEST_F(LauncherTest, StartsTheProgramFromTheProgramFolderWithoutAShell) {
    // A program folder whose name a shell would take apart (or run a part of).
    const QString dir = home.path() + QStringLiteral("/prog dir;$(touch SHELLRAN) `touch SHELLRAN` 'q'");
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(KV_TEST_BIN_DIR "/kv_launch_stub"), dir + QStringLiteral("/kvstub")));
    QFile::setPermissions(dir + QStringLiteral("/kvstub"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString out = home.path() + QStringLiteral("/stub.txt");
    // The stub takes its output file from KV_STUB_OUT in the environment it inherits, so the
    // variable is set just before the start and removed right after it.
    qputenv("KV_STUB_OUT", QFile::encodeName(out));

    QString error;
    const auto pid = kv::ipc::startProgram(QStringLiteral("KVSTUB.EXE"), dir, &error);
    qunsetenv("KV_STUB_OUT");
    ASSERT_TRUE(pid.has_value()) << error.toStdString();
    EXPECT_GT(*pid, 0);
    // The output file showing up is the sign that the stub ran; the kill then only ends a stub
    // that has not exited yet.
    ASSERT_TRUE(kvtest::waitFor([&] { return QFile::exists(out); }, 5s));
    ::kill(static_cast<pid_t>(*pid), SIGKILL); // normally gone already

    const QList<QByteArray> lines = kvtest::readFile(out).split('\n');
    // The stub reports resolved paths, so the expected ones use the canonical folder in the file
    // system's byte encoding.
    const QByteArray nativeDir = QFile::encodeName(QDir(dir).canonicalPath());
    EXPECT_TRUE(lines.contains("cwd=" + nativeDir));
    EXPECT_TRUE(lines.contains("exe=" + nativeDir + "/kvstub"));
    EXPECT_TRUE(lines.contains("argc=1")) << "no arguments";
    EXPECT_TRUE(lines.contains("argv0=" + nativeDir + "/kvstub")) << "started by its absolute path";
    // A shell splitting the folder name could run touch in any of these three folders; no SHELLRAN
    // in any of them means no shell took part.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/SHELLRAN")));
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/SHELLRAN")));
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/SHELLRAN")));
}

// A missing file, a folder, a plain file without execute permission, a relative path out of the
// folder and an absolute path each give no pid and a non-empty error.
TEST_F(LauncherTest, RefusesWhatIsNoProgramOfTheFolder) {
    const QString dir = home.path() + QStringLiteral("/prog");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/kvsub")));
    ASSERT_TRUE(kvtest::writeFile(dir + QStringLiteral("/kvplain"), "not a program\n"));
    for (const char* name : {"KVMISSING.EXE", "KVSUB.EXE", "KVPLAIN.EXE", "../prog/kvplain", "/bin/sh"}) {
        QString error;
        EXPECT_FALSE(kv::ipc::startProgram(QString::fromLatin1(name), dir, &error).has_value()) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
}

} // namespace
