// Import and export of profile files through the data module.
#include "core/settings/DataModule.h"
#include "core/settings/ProfileFiles.h"
#include "platform/AtomicFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace kv;

namespace {

// Byte offset of LEDConfig.R within a profile image, as the long-file import check relies on.
constexpr int kLedOffset = 872 + 106294;

class ProfileFiles : public ::testing::Test {
public:
    void SetUp() override {
        // The data module reads this config on construction, so the file must exist before the TDM
        // is built.
        ASSERT_TRUE(kvtest::writeFile(config(), "[options]\nProfileRegFolder=software\\radizidudozada\n"));
        dm = std::make_unique<TDM>(TDMEnvironment{config(), {}, {}});
    }
    // Clears the injected write failure so one test's hook cannot make later tests fail.
    void TearDown() override { setAtomicWriteFailure({}); }
    QString config() const { return home.path() + QStringLiteral("/program/config.ini"); }
    // Reads from the registry key named by the ProfileRegFolder written in SetUp; an absent value
    // gives an empty array.
    QByteArray registryValue(const QString& name) const {
        return registry::Registry()
            .readBinary(registry::HKEY_CURRENT_USER, QStringLiteral("software\\software\\radizidudozada"),
                        name)
            .value_or(QByteArray());
    }
    // A save dialog that records its arguments and answers `answer`.
    TProfileSaveDialog saveDialog(const QString& answer) {
        // Captures this so the test can later check which folder, filter and suffix the export
        // code offered.
        return [this, answer](const QString& folder, const QString& filter, const QString& suffix) {
            seenFolder = folder;
            seenFilter = filter;
            seenSuffix = suffix;
            return answer;
        };
    }
    TProfileOpenDialog openDialog(const QString& answer) {
        return [this, answer](const QString& folder, const QString& filter) {
            seenFolder = folder;
            seenFilter = filter;
            return answer;
        };
    }

    kvtest::TempHome home;
    std::unique_ptr<TDM> dm;
    QString seenFolder, seenFilter, seenSuffix;
};

TEST_F(ProfileFiles, ExportThenImportGivesTheSameImage) {
    dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R = 12;
    dm->SaveBackToCurrentProfileInfo();
    // The test relies on profile 3 being current, so its stream holds the edited image.
    const QByteArray image = dm->dnProfileGame3.Stream();
    const QString folder = home.path() + QStringLiteral("/exports");
    QString message;
    ASSERT_TRUE(SaveProfileToFile(*dm, folder, saveDialog(folder + QStringLiteral("/mine")), &message));
    // The folder is passed on with a trailing slash.
    EXPECT_EQ(seenFolder, folder + QLatin1Char('/'));
    EXPECT_EQ(seenFilter, QStringLiteral("pfd (*.pfd)"));
    EXPECT_EQ(seenSuffix, QStringLiteral("pfd"));
    const QString file = folder + QStringLiteral("/mine.pfd"); // the suffix added, the folder created
    EXPECT_EQ(kvtest::readFile(file), image);

    // Another profile takes it in.
    dm->SwitchToProfile(0);
    // Clearing all changed flags lets the check below prove that the import set the flag.
    for (int p = 0; p < 5; ++p)
        dm->SetProfileChanged(p, false);
    // Index 0 is profile 1, so the file must land in dnProfileGame1, the working record, the
    // registry and the profile file on disk.
    EXPECT_EQ(LoadProfileFromFile(*dm, folder, openDialog(file)), kProfileImported);
    EXPECT_EQ(seenFolder, folder + QLatin1Char('/'));
    EXPECT_EQ(dm->dnProfileGame1.Stream(), image);
    EXPECT_EQ(recordImage(dm->FCurrentProfileInfo), image);
    EXPECT_EQ(registryValue(QStringLiteral("Profile1.pfd")), image);
    EXPECT_EQ(kvtest::readFile(dm->dnProfileGame1.FilePath() + dm->dnProfileGame1.FileName()), image);
    EXPECT_TRUE(dm->IsProfileChanged(0));
    EXPECT_EQ(dm->dnProfileGame1.FileName(), QStringLiteral("Profile1.pfd")); // its own name stays
    EXPECT_EQ(registryValue(QStringLiteral("ProfileSettingGroup.pfd")),
              recordImage(dm->FProfileSettingGroup));
}

TEST_F(ProfileFiles, ImportRefusesOtherVersionsShortAndMissingFilesAndChangesNothing) {
    const QByteArray image = dm->dnProfileGame3.Stream();
    const QString dir = home.path() + QStringLiteral("/in/");
    QByteArray oldVersion = image;
    oldVersion[0] = 2; // version 258
    QByteArray longer = image + QByteArray(64, 'T');
    longer[kLedOffset] = 33;
    ASSERT_TRUE(kvtest::writeFile(dir + QStringLiteral("old.pfd"), oldVersion));
    // One byte shorter than the 142,240 bytes kept from the long file.
    ASSERT_TRUE(kvtest::writeFile(dir + QStringLiteral("short.pfd"), image.left(142239)));
    ASSERT_TRUE(kvtest::writeFile(dir + QStringLiteral("tiny.pfd"), "\x03\x01"));
    ASSERT_TRUE(kvtest::writeFile(dir + QStringLiteral("long.pfd"), longer));
    // A directory with a profile name must be refused like a missing file.
    QDir().mkpath(dir + QStringLiteral("folder.pfd"));

    // Snapshot of the working record, so each refused import can be shown to leave it as it was.
    const QByteArray work = recordImage(dm->FCurrentProfileInfo);
    dm->SetProfileChanged(2, false);
    for (const char* name : {"old.pfd", "short.pfd", "tiny.pfd", "missing.pfd", "folder.pfd"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ImportProfileFile(*dm, dir + QLatin1String(name)), kProfileImportRefused);
        EXPECT_EQ(dm->dnProfileGame3.Stream(), image);
        EXPECT_EQ(recordImage(dm->FCurrentProfileInfo), work);
        EXPECT_FALSE(dm->IsProfileChanged(2));
    }
    // A refused import writes nothing to the registry.
    EXPECT_TRUE(registryValue(QStringLiteral("Profile3.pfd")).isEmpty());
    // An empty dialog answer counts as cancelled and keeps the image.
    EXPECT_EQ(LoadProfileFromFile(*dm, dir, openDialog(QString())), kProfileImportCancelled);
    EXPECT_EQ(dm->dnProfileGame3.Stream(), image);

    // A longer file: its first 142,240 bytes.
    EXPECT_EQ(ImportProfileFile(*dm, dir + QStringLiteral("long.pfd")), kProfileImported);
    EXPECT_EQ(dm->dnProfileGame3.Stream(), longer.left(142240));
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R, 33);
}

TEST_F(ProfileFiles, ExportFailuresGiveThePermissionMessage) {
    QString message, detail;
    // A cancelled save returns false without setting a message.
    EXPECT_FALSE(SaveProfileToFile(*dm, home.path(), saveDialog(QString()), &message));
    EXPECT_TRUE(message.isEmpty()); // cancelled

    // A folder where the file should be, a folder two levels down, a failing disk.
    const QString blocked = home.path() + QStringLiteral("/blocked.pfd");
    QDir().mkpath(blocked);
    for (const QString& path :
         {blocked, home.path() + QStringLiteral("/a/b/c.pfd"), home.path() + QStringLiteral("/ok.pfd")}) {
        SCOPED_TRACE(path.toStdString());
        // Only paths ending in ok.pfd fail to write; the other two paths fail on their own.
        setAtomicWriteFailure([](const QString& p) { return p.endsWith(QStringLiteral("ok.pfd")); });
        message.clear();
        EXPECT_FALSE(ExportProfileFile(*dm, path, &message, &detail));
        EXPECT_EQ(message, QStringLiteral("No permission to save file!please change directory!"));
        // Each failure also fills the detail text.
        EXPECT_FALSE(detail.isEmpty());
    }
    // No failed export removes the blocking folder, leaves a partial ok.pfd or creates the missing
    // parent folders.
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/ok.pfd")));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/a")));
    // An existing folder named like the old probe does not matter.
    setAtomicWriteFailure({});
    QDir().mkpath(home.path() + QStringLiteral("/tmp2323"));
    // Once the hook is cleared, the same path succeeds; the detail pointer is optional.
    EXPECT_TRUE(ExportProfileFile(*dm, home.path() + QStringLiteral("/ok.pfd"), &message));
    EXPECT_EQ(kvtest::readFile(home.path() + QStringLiteral("/ok.pfd")), dm->dnProfileGame3.Stream());
}

} // namespace
