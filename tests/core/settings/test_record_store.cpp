// The record store: raw images in memory, in registry values and in files, with its events and vetoes.
#include "core/settings/RecordStore.h"
#include "platform/AtomicFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

using kv::EInOutError;
using kv::TdnProfile;
using namespace kv::registry;

namespace {

// Size of a full profile record image.
constexpr int kProfileSize = 142240;
const QString kKey = QStringLiteral("software\\software\\radizidudozada");

// Clears the injected atomic-write failure when the test's scope ends, even when an assertion
// returns early, so later tests write normally.
struct FailureGuard {
    ~FailureGuard() { kv::setAtomicWriteFailure({}); }
};

// Registry loads and saves need a hive, a key path and a value name, as
// RegistryOperationsNeedHiveKeyAndName shows.
void setUpRegistry(TdnProfile& store, const QString& name) {
    store.setRootKey(HKEY_CURRENT_USER);
    store.setKeyPath(kKey);
    store.setFileName(name);
}

} // namespace

// Write copies from the start of the stream and only grows it. A 100-byte write over 142240 bytes
// replaces the first 100 and keeps the size.
TEST(RecordStore, WriteNeverShortensAndReadNeverReadsPastTheEnd) {
    TdnProfile store;
    EXPECT_EQ(store.Size(), 0);
    const std::vector<char> full(kProfileSize, 'F');
    EXPECT_EQ(store.Write(full.data(), kProfileSize), kProfileSize);
    const std::vector<char> head(100, 'h');
    EXPECT_EQ(store.Write(head.data(), 100), 100);
    EXPECT_EQ(store.Size(), kProfileSize);
    EXPECT_EQ(store.Stream().size(), kProfileSize);
    EXPECT_EQ(store.Stream().left(100), QByteArray(100, 'h'));
    EXPECT_EQ(store.Stream().mid(100), QByteArray(kProfileSize - 100, 'F'));

    TdnProfile small;
    small.Write("0123456789", 10);
    std::vector<char> record(kProfileSize, 'r');
    // Read copies the smaller of the requested and stored sizes, 10 here, and leaves the rest of
    // the buffer untouched.
    EXPECT_EQ(small.Read(record.data(), kProfileSize), 10);
    EXPECT_EQ(QByteArray(record.data(), 10), QByteArray("0123456789"));
    EXPECT_EQ(record[10], 'r');
    EXPECT_EQ(record[kProfileSize - 1], 'r');

    // Only setSize shortens the stream. A null buffer or a negative count transfers nothing and
    // returns 0.
    small.setSize(4);
    EXPECT_EQ(small.Stream(), QByteArray("0123"));
    EXPECT_EQ(small.Read(nullptr, 4), 0);
    EXPECT_EQ(small.Write("x", -1), 0);
}

// A folder is taken only if it exists, and is stored with a trailing '/'. A missing or empty path
// keeps the previous folder.
TEST(RecordStore, FilePathTakesOnlyExistingFoldersWithATrailingSlash) {
    kvtest::TempHome home;
    TdnProfile store;
    const QString folder = home.path() + QStringLiteral("/profiles");
    store.setFilePath(folder);
    EXPECT_TRUE(store.FilePath().isEmpty());
    QDir().mkpath(folder);
    store.setFilePath(folder);
    EXPECT_EQ(store.FilePath(), folder + QLatin1Char('/'));
    store.setFilePath(home.path() + QStringLiteral("/missing"));
    store.setFilePath(QString());
    EXPECT_EQ(store.FilePath(), folder + QLatin1Char('/'));
}

TEST(RecordStore, RegistryOperationsNeedHiveKeyAndName) {
    kvtest::TempHome home;
    TdnProfile store;
    store.Write("abc", 3);
    store.setKeyPath(kKey);
    store.setFileName(QStringLiteral("v.pfd"));
    // A root key of 0 fails, and so does the other hive set next.
    EXPECT_FALSE(store.SaveStreamToRegistry()); // RootKey left at 0
    EXPECT_FALSE(store.LoadStreamFromRegistry());
    store.setRootKey(0x80000003u); // another hive
    EXPECT_FALSE(store.SaveStreamToRegistry());
    store.setRootKey(HKEY_CURRENT_USER);
    store.setKeyPath(QString());
    EXPECT_FALSE(store.SaveStreamToRegistry());
    store.setKeyPath(kKey);
    store.setFileName(QString());
    EXPECT_FALSE(store.SaveStreamToRegistry());
    EXPECT_EQ(store.Stream(), QByteArray("abc"));
    // Failed registry operations leave nothing behind on disk.
    EXPECT_FALSE(QFileInfo::exists(Registry().root()));
}

TEST(RecordStore, RegistryValueTakesItsStoredSizeAndEventsRun) {
    kvtest::TempHome home;
    TdnProfile writer;
    setUpRegistry(writer, QStringLiteral("Profile1.pfd"));
    writer.Write(QByteArray(500, 'v').constData(), 500);
    std::vector<std::string> events;
    writer.OnBeforeSaveToRegistry = [&](QByteArray&, bool&) { events.push_back("before-save"); };
    writer.OnAfterSaveToRegistry = [&](const QByteArray& s) {
        events.push_back("after-save " + std::to_string(s.size()));
    };
    ASSERT_TRUE(writer.SaveStreamToRegistry());

    TdnProfile reader;
    // A differently cased value name reaches the value saved as "Profile1.pfd".
    setUpRegistry(reader, QStringLiteral("PROFILE1.PFD"));
    // Prefilled to full size, so the test can show that loading replaces Stream but leaves Size at
    // 142240.
    reader.Write(QByteArray(kProfileSize, 'x').constData(), kProfileSize);
    reader.OnBeforeLoadFromRegistry = [&](QByteArray&, bool&) { events.push_back("before-load"); };
    reader.OnAfterLoadFromRegistry = [&](const QByteArray& s) {
        events.push_back("after-load " + std::to_string(s.size()));
    };
    ASSERT_TRUE(reader.LoadStreamFromRegistry());
    EXPECT_EQ(reader.Stream(), QByteArray(500, 'v'));
    EXPECT_EQ(reader.Size(), kProfileSize); // loading does not change Size
    // Each before-handler runs ahead of its operation, and each after-handler receives the stream
    // that was transferred, 500 bytes here.
    EXPECT_EQ(events,
              (std::vector<std::string>{"before-save", "after-save 500", "before-load", "after-load 500"}));

    // A missing value: false, stream unchanged (the key is created by the load).
    reader.setFileName(QStringLiteral("missing.pfd"));
    EXPECT_FALSE(reader.LoadStreamFromRegistry());
    EXPECT_EQ(reader.Stream(), QByteArray(500, 'v'));
}

TEST(RecordStore, VetoesCancelAndChangeNothing) {
    kvtest::TempHome home;
    TdnProfile store;
    setUpRegistry(store, QStringLiteral("v.pfd"));
    store.Write("abc", 3);
    // Setting the flag to false cancels the save: it returns false, and neither the value nor its
    // key is created.
    store.OnBeforeSaveToRegistry = [](QByteArray&, bool& go) { go = false; };
    EXPECT_FALSE(store.SaveStreamToRegistry());
    EXPECT_FALSE(Registry().valueExists(HKEY_CURRENT_USER, kKey, QStringLiteral("v.pfd")));
    EXPECT_FALSE(Registry().keyExists(HKEY_CURRENT_USER, kKey));

    const QString path = home.path() + QStringLiteral("/a/v.pfd");
    // A vetoed file save creates neither the file nor its folder.
    store.OnBeforeSaveToFile = [](QByteArray&, bool& go) { go = false; };
    EXPECT_FALSE(store.SaveStreamToFile(path));
    EXPECT_FALSE(QFileInfo::exists(path));

    ASSERT_TRUE(kvtest::writeFile(path, "file"));
    // A vetoed load keeps the in-memory stream, here "abc", even though the file holds "file".
    store.OnBeforeLoadFromFile = [](QByteArray&, bool& go) { go = false; };
    EXPECT_FALSE(store.LoadStreamFromFile(path));
    EXPECT_EQ(store.Stream(), QByteArray("abc"));
}

TEST(RecordStore, FilesLoadWholeAndSaveCreatingOneFolderLevel) {
    kvtest::TempHome home;
    TdnProfile store;
    store.Write("profile", 7);
    const QString oneLevel = home.path() + QStringLiteral("/new/p.pfd");
    // Saving creates one missing folder level. The two-level path below fails and creates nothing.
    EXPECT_TRUE(store.SaveStreamToFile(oneLevel));
    EXPECT_EQ(kvtest::readFile(oneLevel), QByteArray("profile"));
    EXPECT_FALSE(store.SaveStreamToFile(home.path() + QStringLiteral("/no/parent/p.pfd")));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/no")));
    EXPECT_TRUE(store.FilePath().isEmpty()); // the path form changes neither folder nor name

    TdnProfile loader;
    EXPECT_FALSE(loader.LoadStreamFromFile(home.path() + QStringLiteral("/new/missing.pfd")));
    // A path that names a folder fails like a missing file.
    EXPECT_FALSE(loader.LoadStreamFromFile(home.path() + QStringLiteral("/new"))); // a folder is no file
    ASSERT_TRUE(loader.LoadStreamFromFile(oneLevel));
    EXPECT_EQ(loader.Stream(), QByteArray("profile"));

    // The own-file forms need FilePath.
    EXPECT_FALSE(loader.SaveStreamToFile());
    EXPECT_FALSE(loader.LoadStreamFromFile());
    // PreSaveStreamToFile creates the folder and stores the folder and name without writing the
    // file. The argument-free SaveStreamToFile then writes there.
    ASSERT_TRUE(loader.PreSaveStreamToFile(home.path() + QStringLiteral("/other/q.pfd")));
    EXPECT_EQ(loader.FilePath(), home.path() + QStringLiteral("/other/"));
    EXPECT_EQ(loader.FileName(), QStringLiteral("q.pfd"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/other/q.pfd")));
    ASSERT_TRUE(loader.SaveStreamToFile());
    TdnProfile again;
    again.setFilePath(home.path() + QStringLiteral("/other"));
    again.setFileName(QStringLiteral("q.pfd"));
    ASSERT_TRUE(again.LoadStreamFromFile());
    EXPECT_EQ(again.Stream(), QByteArray("profile"));
}

TEST(RecordStore, FailedWritesRaiseAndKeepTheOldContent) {
    kvtest::TempHome home;
    FailureGuard guard;
    TdnProfile store;
    setUpRegistry(store, QStringLiteral("v.pfd"));
    store.Write("old", 3);
    ASSERT_TRUE(store.SaveStreamToRegistry());
    const QString file = home.path() + QStringLiteral("/f.pfd");
    ASSERT_TRUE(store.SaveStreamToFile(file));

    store.Write("new", 3);
    // The injected failure makes every atomic write fail. Both saves raise EInOutError, and the
    // old registry value and file stay intact.
    kv::setAtomicWriteFailure([](const QString&) { return true; });
    EXPECT_THROW(store.SaveStreamToRegistry(), EInOutError);
    EXPECT_THROW(store.SaveStreamToFile(file), EInOutError);
    kv::setAtomicWriteFailure({});
    EXPECT_EQ(Registry().readBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("v.pfd")), QByteArray("old"));
    EXPECT_EQ(kvtest::readFile(file), QByteArray("old"));

    // A folder where the file should be.
    const QString blocked = home.path() + QStringLiteral("/blocked.pfd");
    // A folder occupying the file's path makes the save raise, and the message names the file.
    QDir().mkpath(blocked);
    try {
        store.SaveStreamToFile(blocked);
        ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("blocked.pfd"))) << e.what();
    }

    // A value of another type than binary data cannot be loaded as a record.
    Registry().writeInteger(HKEY_CURRENT_USER, kKey, QStringLiteral("n.pfd"), 5);
    store.setFileName(QStringLiteral("n.pfd"));
    EXPECT_THROW(store.LoadStreamFromRegistry(), EInOutError);
    EXPECT_EQ(store.Stream(), QByteArray("new"));
}

TEST(RecordStore, RestoreToDefaultHandsTheStreamToTheHandlerUntouched) {
    TdnProfile store;
    store.RestoreToDefault(); // no handler: nothing happens
    store.Write("abcdef", 6);
    QByteArray seen;
    // The handler receives the stream by reference, so its change to byte 1 remains in Stream
    // afterwards.
    store.OnRestoreToDefault = [&](QByteArray& s) {
        seen = s;
        s[1] = 'X';
    };
    store.RestoreToDefault();
    EXPECT_EQ(seen, QByteArray("abcdef"));
    EXPECT_EQ(store.Stream(), QByteArray("aXcdef"));
}
