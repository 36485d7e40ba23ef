// The per-user registry kept as files: names, keys, values, atomic replacement and refusals.
#include "platform/AtomicFile.h"
#include "platform/Registry.h"
#include "platform/UserPaths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kv::registry;

namespace {

// A key path with backslash separators, shared by the tests below; keyFolder maps it to lowercase
// folder names.
const QString kKey = QStringLiteral("software\\software\\radizidudozada");

// The destructor clears the injected write failure, so a test that stops early at a failed
// assertion does not leave a failing file layer behind.
struct FailureGuard {
    ~FailureGuard() { kv::setAtomicWriteFailure({}); }
};

} // namespace

// escapeName lowercases, then percent-encodes '/', '\\', '%' and non-ASCII characters as UTF-8
// bytes, so "Äx" becomes "äx" and then "%C3%A4x". Spaces, '-', '_' and '.' stay; empty, "." and
// ".." are refused, while "..." is an ordinary name.
TEST(Registry, EscapesNamesAndRefusesThoseThatLeaveTheRoot) {
    struct Case {
        QString name;
        QString escaped; // empty: refused
    };
    const Case cases[] = {
        {QStringLiteral("ProfileSettingGroup.pfd"), QStringLiteral("profilesettinggroup.pfd")},
        {QStringLiteral("ProfileID"), QStringLiteral("profileid")},
        {QStringLiteral("a b-c_d"), QStringLiteral("a b-c_d")},
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
        {QStringLiteral("a\\b"), QStringLiteral("a%5Cb")},
        {QStringLiteral("100%"), QStringLiteral("100%25")},
        {QStringLiteral("\u00C4x"), QStringLiteral("%C3%A4x")}, // case-folded, then UTF-8
        {QStringLiteral("..."), QStringLiteral("...")},
        {QString(), QString()},
        {QStringLiteral("."), QString()},
        {QStringLiteral(".."), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeName(c.name), c.escaped) << c.name.toStdString();
}

// Backslashes split the key into escaped parts, and a trailing empty part is dropped. Hive 0 gives
// an empty path and an error, and ".." or a lone backslash is refused. Forward slashes are escaped
// inside one part, so "a/../../b" stays a single folder below the hive.
TEST(Registry, KeysAreFoldersBelowTheHiveAndPathsCannotEscape) {
    kvtest::TempHome home;
    Registry reg;
    EXPECT_EQ(reg.root(), home.configHome() + QStringLiteral("/kvmouse/registry"));
    EXPECT_EQ(reg.keyFolder(HKEY_CURRENT_USER, kKey),
              reg.root() + QStringLiteral("/hkey_current_user/software/software/radizidudozada"));
    EXPECT_EQ(reg.keyFolder(HKEY_CURRENT_USER, QStringLiteral("Software\\X\\")),
              reg.root() + QStringLiteral("/hkey_current_user/software/x"));
    QString error;
    EXPECT_TRUE(reg.keyFolder(0, kKey, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(reg.keyFolder(HKEY_CURRENT_USER, QStringLiteral("software\\..\\..\\etc")).isEmpty());
    EXPECT_TRUE(reg.keyFolder(HKEY_CURRENT_USER, QStringLiteral("\\")).isEmpty());
    EXPECT_EQ(reg.keyFolder(HKEY_CURRENT_USER, QStringLiteral("a/../../b")),
              reg.root() + QStringLiteral("/hkey_current_user/a%2F..%2F..%2Fb"));

    // openKey without create fails on a missing key and with create makes it; later lookups ignore
    // case, and writeBinary does not create a missing key.
    EXPECT_FALSE(reg.keyExists(HKEY_CURRENT_USER, kKey));
    EXPECT_FALSE(reg.openKey(HKEY_CURRENT_USER, kKey, false));
    EXPECT_TRUE(reg.openKey(HKEY_CURRENT_USER, kKey, true));
    EXPECT_TRUE(reg.keyExists(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Software\\RadiZidudozada")));
    EXPECT_FALSE(
        reg.writeBinary(HKEY_CURRENT_USER, QStringLiteral("software\\missing"), QStringLiteral("v"), "x"));
}

TEST(Registry, ValuesRoundTripWithoutRegardToCase) {
    kvtest::TempHome home;
    Registry reg;
    ASSERT_TRUE(reg.openKey(HKEY_CURRENT_USER, kKey, true));
    // Marker bytes at both ends of the 30954-byte image catch a truncated or shifted copy.
    QByteArray image(30954, '\0');
    image[0] = 'A';
    image[30953] = '\x7F';
    ASSERT_TRUE(reg.writeBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("AllSettings.pfd"), image));
    const QString file =
        reg.valueFile(HKEY_CURRENT_USER, kKey, QStringLiteral("allsettings.pfd"), ValueType::Binary);
    EXPECT_TRUE(file.endsWith(QStringLiteral("/allsettings.pfd.bin")));
    EXPECT_EQ(kvtest::readFile(file), image); // the file is the raw image
    EXPECT_EQ(reg.readBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("ALLSETTINGS.PFD")), image);
    EXPECT_EQ(reg.valueType(HKEY_CURRENT_USER, kKey, QStringLiteral("allsettings.pfd")), ValueType::Binary);

    // Integers: 4 bytes little-endian; writing another type replaces the value.
    ASSERT_TRUE(reg.writeInteger(HKEY_CURRENT_USER, kKey, QStringLiteral("ProfileID"), 0x01020304));
    EXPECT_EQ(kvtest::readFile(
                  reg.valueFile(HKEY_CURRENT_USER, kKey, QStringLiteral("profileid"), ValueType::Integer)),
              QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(reg.readInteger(HKEY_CURRENT_USER, kKey, QStringLiteral("profileid")), 0x01020304);
    EXPECT_FALSE(reg.readBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("profileid")));
    ASSERT_TRUE(reg.writeBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("ProfileID"), QByteArray("\x01", 1)));
    EXPECT_EQ(reg.valueType(HKEY_CURRENT_USER, kKey, QStringLiteral("ProfileID")), ValueType::Binary);
    EXPECT_FALSE(reg.readInteger(HKEY_CURRENT_USER, kKey, QStringLiteral("ProfileID")));

    EXPECT_TRUE(reg.deleteValue(HKEY_CURRENT_USER, kKey, QStringLiteral("ProfileID")));
    EXPECT_EQ(reg.valueType(HKEY_CURRENT_USER, kKey, QStringLiteral("ProfileID")), ValueType::None);
    // A damaged integer (not 4 bytes) is unreadable rather than misread.
    kvtest::writeFile(reg.valueFile(HKEY_CURRENT_USER, kKey, QStringLiteral("n"), ValueType::Integer), "123");
    EXPECT_FALSE(reg.readInteger(HKEY_CURRENT_USER, kKey, QStringLiteral("n")));
}

TEST(Registry, FailedWritesLeaveTheOldValueWholeAndSayWhy) {
    kvtest::TempHome home;
    FailureGuard guard;
    Registry reg;
    ASSERT_TRUE(reg.openKey(HKEY_CURRENT_USER, kKey, true));
    const QByteArray old(500, 'o');
    ASSERT_TRUE(reg.writeBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("v"), old));

    // A failing file layer (a full disk).
    kv::setAtomicWriteFailure([](const QString& path) { return path.endsWith(QStringLiteral("/v.bin")); });
    QString error;
    EXPECT_FALSE(reg.writeBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("v"), QByteArray(900, 'n'), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("No space left"))) << error.toStdString();
    EXPECT_EQ(reg.readBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("v")), old);
    kv::setAtomicWriteFailure({});
    // No temporary file is left behind.
    EXPECT_EQ(QDir(reg.keyFolder(HKEY_CURRENT_USER, kKey)).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A folder where the value file should be.
    const QString blocked = reg.valueFile(HKEY_CURRENT_USER, kKey, QStringLiteral("w"), ValueType::Binary);
    // A folder at the value file's path makes the write fail with an error; the folder is left as
    // it is and is not taken as a value.
    ASSERT_TRUE(QDir().mkpath(blocked));
    error.clear();
    EXPECT_FALSE(reg.writeBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("w"), "data", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_EQ(reg.valueType(HKEY_CURRENT_USER, kKey, QStringLiteral("w")), ValueType::None);
}

// With the root a plain file, creating a key fails with a "cannot create" message, reads and
// writes fail, and the file keeps its content.
TEST(Registry, ARootThatIsAFileRefusesEveryKey) {
    kvtest::TempHome home;
    Registry reg;
    ASSERT_TRUE(kvtest::writeFile(reg.root(), "not a folder"));
    QString error;
    EXPECT_FALSE(reg.openKey(HKEY_CURRENT_USER, kKey, true, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot create"))) << error.toStdString();
    EXPECT_FALSE(reg.writeBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("v"), "x"));
    EXPECT_FALSE(reg.readBinary(HKEY_CURRENT_USER, kKey, QStringLiteral("v")));
    EXPECT_EQ(kvtest::readFile(reg.root()), QByteArray("not a folder"));
}
