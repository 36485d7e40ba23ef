// The file layer every store stands on: atomic writes that name the cause of a failure (also when
// the disk took only a part of the bytes), files and folders that two programs create at the same
// moment, the lock of a folder, and reading only regular files of a bounded size.
#include "platform/AtomicFile.h"
#include "platform/FolderLock.h"
#include "platform/Folders.h"
#include "platform/RegularFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv;

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes `bytes` over `path` (which holds "old") and reports "<0 or 1> <reason>".
int writeAndReport(const QString& path, const QByteArray& bytes, std::string& out) {
    QString error;
    const bool ok = writeFileAtomically(path, bytes, &error);
    out = (ok ? "1 " : "0 ") + error.toStdString();
    return 0;
}

bool writeProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// In this (child) process: a private mount namespace inside a user namespace, with a
// tmpfs of `bytes` bytes on `folder`; nothing of it is seen outside the child. False when the system
// does not allow it.
bool mountSmallDisk(const QString& folder, int bytes, std::string& why) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        why = "unshare: " + std::string(std::strerror(errno));
        return false;
    }
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        why = "uid map refused";
        return false;
    }
    // Private first, so that the mount below never reaches the system's namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = "private mounts: " + std::string(std::strerror(errno));
        return false;
    }
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.c_str()) != 0) {
        why = "tmpfs: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

// The kernel takes a part of the bytes and then refuses the rest: the failure names its cause, the old
// file is whole and no temporary file is left behind. A file size limit makes the short write happen
// on every system.
TEST(AtomicFile, AShortWriteNamesItsCause) {
    kvtest::TempHome home;
    const QString path = home.path() + QStringLiteral("/value.bin");
    ASSERT_TRUE(kvtest::writeFile(path, "old"));
    const kvtest::ChildResult child = kvtest::runInChild([&](std::string& out) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 1;
        return writeAndReport(path, QByteArray(100000, 'n'), out);
    });
    ASSERT_EQ(child.result, 0);
    EXPECT_EQ(child.out.substr(0, 2), "0 ");
    EXPECT_NE(child.out.find("File too large"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("Unknown error"), std::string::npos) << child.out;
    EXPECT_EQ(kvtest::readFile(path), QByteArray("old"));
    EXPECT_EQ(entries(home.path()).filter(QStringLiteral("kvtmp")), QStringList());
}

// A disk that fills up in the middle of the write: "No space left on device".
TEST(AtomicFile, AFullDiskSaysNoSpaceLeftOnDevice) {
    kvtest::TempHome home;
    const QString disk = home.path() + QStringLiteral("/disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const kvtest::ChildResult child = kvtest::runInChild([&](std::string& out) {
        std::string why;
        if (!mountSmallDisk(disk, 64 * 1024, why)) {
            out = why;
            return 77;
        }
        const QString path = disk + QStringLiteral("/profile.pfd");
        QString error;
        if (!writeFileAtomically(path, QByteArray(1000, 'o'), &error)) {
            out = "first write failed: " + error.toStdString();
            return 1;
        }
        writeAndReport(path, QByteArray(142240, 'n'), out);
        const QByteArray kept = kvtest::readFile(path);
        if (kept != QByteArray(1000, 'o'))
            out += " | the old file changed";
        if (!entries(disk).filter(QStringLiteral("kvtmp")).isEmpty())
            out += " | a temporary file was left";
        return 0;
    });
    if (child.result == 77)
        GTEST_SKIP() << "no private tmpfs on this system: " << child.out;
    ASSERT_EQ(child.result, 0) << child.out;
    EXPECT_EQ(child.out.substr(0, 2), "0 ");
    EXPECT_NE(child.out.find("No space left on device"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find(" | "), std::string::npos) << child.out;
}

TEST(AtomicFile, ReplacesWholeAndKeepsTheModeOfTheOldFile) {
    kvtest::TempHome home;
    const QString path = home.path() + QStringLiteral("/value.bin");
    QString error;
    ASSERT_TRUE(writeFileAtomically(path, QByteArray(5000, 'a'), &error)) << error.toStdString();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("b"), &error)) << error.toStdString();
    EXPECT_EQ(kvtest::readFile(path), QByteArray("b"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A link is followed: its target gets the content.
    const QString link = home.path() + QStringLiteral("/link.bin");
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_TRUE(writeFileAtomically(link, QByteArray("c"), &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(kvtest::readFile(path), QByteArray("c"));
    // No folder, no file: the reason.
    EXPECT_FALSE(writeFileAtomically(home.path() + QStringLiteral("/none/x"), "x", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("No such file or directory"))) << error.toStdString();
    EXPECT_EQ(entries(home.path()).filter(QStringLiteral("kvtmp")), QStringList());
}

// Programs that create the same file at the same moment: exactly one creates it, the others find it,
// and the file is whole.
TEST(AtomicFile, CreatingTheSameFileTogetherKeepsTheFirst) {
    kvtest::TempHome home;
    const QString path = home.path() + QStringLiteral("/MacroSet.MSDB");
    QString error;
    ASSERT_TRUE(kvtest::writeFile(path, "mine"));
    EXPECT_EQ(createFileAtomically(path, "other", &error), CreateFileResult::Existed);
    EXPECT_EQ(kvtest::readFile(path), QByteArray("mine"));
    ASSERT_TRUE(QFile::remove(path));

    for (int round = 0; round < 10; ++round) {
        const std::vector<int> results = kvtest::runTogether(6, [&] {
            const QByteArray mine(584644, static_cast<char>('a' + ::getpid() % 26));
            switch (createFileAtomically(path, mine)) {
            case CreateFileResult::Created:
                return 1;
            case CreateFileResult::Existed:
                return 2;
            case CreateFileResult::Failed:
                return 3;
            }
            return 4;
        });
        EXPECT_EQ(std::count(results.begin(), results.end(), 1), 1) << "round " << round;
        EXPECT_EQ(std::count(results.begin(), results.end(), 2), 5) << "round " << round;
        const QByteArray content = kvtest::readFile(path);
        ASSERT_EQ(content.size(), 584644);
        EXPECT_EQ(content.count(content.at(0)), 584644);
        EXPECT_EQ(entries(home.path()).filter(QStringLiteral("kvtmp")), QStringList());
        ASSERT_TRUE(QFile::remove(path));
    }
}

// Programs that make the same folders at the same moment all succeed; a folder that cannot be had is
// an error with its reason.
TEST(Folders, MadeTogetherTheyAreThereForEveryone) {
    kvtest::TempHome home;
    for (int round = 0; round < 20; ++round) {
        const QString base = home.path() + QStringLiteral("/round%1").arg(round);
        const std::vector<int> results = kvtest::runTogether(6, [&] {
            for (const char* folder : {"/Documents/Profile", "/Documents/Profile/MacroDB"})
                if (!ensureFolder(base + QLatin1String(folder), true))
                    return 1;
            for (int n = 1; n <= 5; ++n)
                if (!ensureFolder(base + QStringLiteral("/Documents/Profile/Profile%1_Macros").arg(n), false))
                    return 2;
            return 0;
        });
        EXPECT_EQ(results, std::vector<int>(6, 0)) << "round " << round;
    }
    QString error;
    const QString blocked = home.path() + QStringLiteral("/file");
    ASSERT_TRUE(kvtest::writeFile(blocked, "x"));
    EXPECT_FALSE(ensureFolder(blocked, true, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("File exists"))) << error.toStdString();
    EXPECT_FALSE(ensureFolder(blocked + QStringLiteral("/below"), true, &error));
    EXPECT_FALSE(ensureFolder(home.path() + QStringLiteral("/a/b"), false, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("No such file or directory"))) << error.toStdString();
    EXPECT_TRUE(ensureFolder(home.path() + QStringLiteral("/a/b"), true));
}

// A step done under the lock of a folder may call another that takes it too (by the same or another
// path): it does not wait for itself, and the folder stays locked against the other program until the
// outer step lets go.
TEST(FolderLock, ItsHolderTakesItAgainAndOthersWaitForTheOuterOne) {
    kvtest::TempHome home;
    const QString folder = home.path() + QStringLiteral("/key");
    const QString link = home.path() + QStringLiteral("/link");
    ASSERT_TRUE(ensureFolder(folder, false));
    ASSERT_TRUE(QFile::link(folder, link));
    // As the other program would: a descriptor of its own, without waiting.
    const auto othersMayLock = [&] {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return free;
    };
    const kvtest::ChildResult child = kvtest::runInChild([&](std::string& out) {
        ::alarm(10); // a lock that waits for its own holder ends the child instead
        {
            const FolderLock outer(folder);
            {
                const FolderLock again(folder);
                const FolderLock byLink(link);
                out += again.isHeld() && byLink.isHeld() ? "taken again, " : "not taken again, ";
            }
            out += othersMayLock() ? "free" : "held";
        }
        out += othersMayLock() ? ", then free" : ", then held";
        return 0;
    });
    EXPECT_EQ(child.result, 0);
    EXPECT_EQ(child.out, "taken again, held, then free");
}

TEST(RegularFile, OnlyRegularFilesOfBoundedSizeAreRead) {
    kvtest::TempHome home;
    const QString dir = home.path();
    ASSERT_TRUE(kvtest::writeFile(dir + QStringLiteral("/ten"), "0123456789"));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/ten"), dir + QStringLiteral("/link")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/fifo")).constData(), 0600), 0);

    QByteArray bytes;
    QString error;
    EXPECT_EQ(readRegularFile(dir + QStringLiteral("/ten"), 10, &bytes, &error), RegularFileStatus::Read);
    EXPECT_EQ(bytes, QByteArray("0123456789"));
    EXPECT_EQ(readRegularFile(dir + QStringLiteral("/link"), 10, &bytes, &error), RegularFileStatus::Read);
    EXPECT_EQ(readRegularFile(dir + QStringLiteral("/ten"), 9, &bytes, &error), RegularFileStatus::Refused);
    EXPECT_TRUE(error.contains(QStringLiteral("larger than 9 bytes"))) << error.toStdString();
    EXPECT_EQ(readRegularFile(dir + QStringLiteral("/none"), 10, &bytes, &error), RegularFileStatus::Missing);
    // A FIFO is not waited for.
    EXPECT_EQ(readRegularFile(dir + QStringLiteral("/fifo"), 10, &bytes, &error), RegularFileStatus::Refused);
    EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << error.toStdString();
    EXPECT_EQ(readRegularFile(dir, 10, &bytes, &error), RegularFileStatus::Refused);
    EXPECT_EQ(bytes, QByteArray("0123456789"));
}
