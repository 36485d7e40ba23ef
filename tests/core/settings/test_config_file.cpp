// Settings read from config.ini and the creation stamp of new profiles.

#include "core/SharedNames.h"
#include "core/settings/ConfigFile.h"
#include "platform/UserPaths.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>
#include <QTime>
#include <QTimeZone>

#include <optional>

namespace {

// Builds the array from all N-1 characters of the literal, dropping only the terminating zero, so
// zero bytes inside the literal are kept; for example, raw("a\0b") has N = 4 and gives 3 bytes,
// where a plain const char* constructor would stop after "a".
template <size_t N> QByteArray raw(const char (&s)[N]) {
    return QByteArray(s, qsizetype(N - 1));
}

// Expected ProfileRegFolder whenever config.ini gives no usable value; the shipped-file test
// compares against it too.
const QString kDefaultRegFolder = QStringLiteral("software\\software\\radizidudozada");

// One config.ini content with what both readers must produce from it; the member initializers are
// the defaults, so a case overrides only the fields its content changes.
struct ConfigCase {
    const char* name;
    std::optional<QByteArray> content; // nullopt: no config.ini at all
    QString regFolder = kDefaultRegFolder;
    QString profileFolder = QStringLiteral("Profile");
    QString prefix = QStringLiteral("Profile");
    QString macroFolder = QStringLiteral("MacroDB");
    int nologo = 0;
    QString website = QStringLiteral("http://");
    // Expected HelpFile list, each entry kept as "key=value" in the order of the file.
    QStringList help = {};
};

std::vector<ConfigCase> configCases() {
    std::vector<ConfigCase> cases;
    // nullopt makes the test skip writing, so the path read has never existed.
    cases.push_back({"missing file gives every default", std::nullopt});
    cases.push_back({"empty file gives every default", QByteArray()});
    // Built with raw so its zero bytes reach the file; whatever the bytes are, both readers must
    // fall back to every default.
    cases.push_back({"garbage gives every default", raw("\x7f\x45LF\x01\x01\0\0\xff\xfe\n\0[options]\0\n")});
    {
        // The value read is appended to "software\\": korvanegmmouse becomes
        // software\korvanegmmouse.
        ConfigCase c{"the value read follows the prefix", "[options]\nProfileRegFolder=korvanegmmouse\n"};
        c.regFolder = QStringLiteral("software\\korvanegmmouse");
        cases.push_back(c);
    }
    // Spelling out the default value still gets the prefix, giving
    // software\software\radizidudozada, which equals kDefaultRegFolder, so nothing is overridden.
    cases.push_back({"the default value spelled out gives the prefix twice",
                     "[options]\nProfileRegFolder=software\\radizidudozada\n"});
    {
        ConfigCase c{"names ignore case, values are literal",
                     "[OPTIONS]\nPROFILEREGFOLDER=My\\Mouse\nPROFILEFOLDER=Profiles\\x\n"
                     "ProfilePrefix=Game\nPROFILEMACROFOLDER=Macros\n"};
        c.regFolder = QStringLiteral("software\\My\\Mouse");
        c.profileFolder = QStringLiteral("Profiles\\x");
        c.prefix = QStringLiteral("Game");
        c.macroFolder = QStringLiteral("Macros");
        cases.push_back(c);
    }
    {
        // A key that is present but empty replaces its default with an empty string; the quoted ""
        // and the value of only spaces are both expected to end up empty, and ProfileRegFolder
        // keeps just its prefix.
        ConfigCase c{
            "present but empty gives empty, not the default",
            "[options]\nProfileRegFolder=\nprofileFolder=\nprofilePrefix=\"\"\nprofileMacroFolder=  \n"
            "[OtherConfig]\nOfficialWebsite=\n"};
        c.regFolder = QStringLiteral("software\\");
        c.profileFolder = c.prefix = c.macroFolder = c.website = QString();
        cases.push_back(c);
    }
    {
        // The second 0409 line does not replace or add to the first, 0411 with an empty value is
        // dropped, and the quotes around "help ko.chm" are removed.
        ConfigCase c{"help files in file order, an empty value gives no entry",
                     "[HelpFiles]\n0804=help_cn.chm\n0409=help_en.chm\n0411=\n0412=\"help ko.chm\"\n"
                     "0409=later\n"};
        c.help = {QStringLiteral("0804=help_cn.chm"), QStringLiteral("0409=help_en.chm"),
                  QStringLiteral("0412=help ko.chm")};
        cases.push_back(c);
    }
    {
        ConfigCase c{"one help file kept, an empty one dropped", "[HelpFiles]\n0409=help_en.chm\n0804=\n"};
        c.help = {QStringLiteral("0409=help_en.chm")};
        cases.push_back(c);
    }
    {
        ConfigCase c{"other settings read",
                     "[otherconfig]\nnologo=1\nofficialwebsite=\"https://example.org/a=b\"\n"};
        c.nologo = 1;
        c.website = QStringLiteral("https://example.org/a=b");
        cases.push_back(c);
    }
    // Each NoLogo case yields 0 even though the reader starts from the preset 99.
    cases.push_back({"NoLogo not an integer counts as 0", "[OtherConfig]\nNoLogo=yes\n"});
    // 4294967297 is 2^32 + 1, which does not fit in 32 bits.
    cases.push_back({"NoLogo beyond 32 bits counts as 0", "[OtherConfig]\nNoLogo=4294967297\n"});
    cases.push_back({"NoLogo empty counts as 0", "[OtherConfig]\nNoLogo=\n"});
    {
        // The byte order mark is skipped, CRLF ends lines, and the two bytes after "Profil" decode
        // as UTF-8 to é.
        ConfigCase c{
            "UTF-8 with BOM and CRLF",
            "\xEF\xBB\xBF[options]\r\nprofileFolder=Profil\xC3\xA9\r\n[HelpFiles]\r\n0409=h.chm\r\n"};
        c.profileFolder = QStringLiteral("Profil\u00e9");
        c.help = {QStringLiteral("0409=h.chm")};
        cases.push_back(c);
    }
    {
        // Damage stays with its own line: the invalid byte, the line without "=" and the zero
        // inside ProfileRegFolder each leave that key at its default, while the intact
        // profileMacroFolder line and 0804 are still read.
        ConfigCase c{"broken lines give the default key by key",
                     raw("[options]\nprofileFolder=Bad\xff\nprofilePrefix\nprofileMacroFolder=Good\n"
                         "ProfileRegFolder=a\0b\n[HelpFiles]\n0409\n0804=x\n")};
        c.macroFolder = QStringLiteral("Good");
        c.help = {QStringLiteral("0804=x")};
        cases.push_back(c);
    }
    return cases;
}

// All cases share one temporary folder; n counts every case, including the one with no file, so no
// case reads a file left by another.
TEST(ConfigFile, ReadsOptionsAndOtherConfig) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const ConfigCase& c : configCases()) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("config%1.ini").arg(n++));
        if (c.content) {
            ASSERT_TRUE(kvtest::writeFile(path, *c.content));
        }

        kv::TOptionsFromConfigFile options;
        // A preset value shows the reader writes every field, defaults included, rather than
        // leaving what was there.
        options.ProfileFolder = QStringLiteral("stale");
        kv::ReadOptionsFromConfigFile(options, path);
        EXPECT_EQ(options.ProfileRegFolder, c.regFolder);
        EXPECT_EQ(options.ProfileFolder, c.profileFolder);
        EXPECT_EQ(options.ProfileNamePrefix, c.prefix);
        EXPECT_EQ(options.ProfileMacroFolder, c.macroFolder);

        // Nologo and HelpFile are preset so that stale values would show; the lock-state fields
        // are preset to check that the reader leaves them unchanged.
        kv::TOtherConfig other;
        other.ShowNumLock = 11;
        other.ShowCapsLock = 12;
        other.ShowScrollLock = 13;
        other.ShowLockStatePop = 14;
        other.Nologo = 99;
        other.HelpFile = {QStringLiteral("stale=entry")};
        kv::ReadOtherConfig(other, path);
        EXPECT_EQ(other.Nologo, c.nologo);
        EXPECT_EQ(other.OfficialWebsite, c.website);
        EXPECT_EQ(other.HelpFile, c.help);
        // The lock-state fields are not the file's business.
        EXPECT_EQ(other.ShowNumLock, 11);
        EXPECT_EQ(other.ShowCapsLock, 12);
        EXPECT_EQ(other.ShowScrollLock, 13);
        EXPECT_EQ(other.ShowLockStatePop, 14);
    }
}

// The override redirects configFilePath to the test's program folder; it is cleared before any
// EXPECT so that a failing check cannot leave it in force.
TEST(ConfigFile, ShippedFileInTheProgramFolderGivesTheDefaults) {
    kv::paths::setProgramDirOverride(kvtest::programDir());
    EXPECT_EQ(kv::configFilePath(), kvtest::programDir() + QStringLiteral("/config.ini"));
    // An empty or missing shipped file would also give the defaults, so the test first insists on
    // real content.
    ASSERT_FALSE(kvtest::readFile(kv::configFilePath()).isEmpty());

    kv::TOptionsFromConfigFile options;
    kv::ReadOptionsFromConfigFile(options);
    kv::TOtherConfig other;
    kv::ReadOtherConfig(other);
    kv::paths::setProgramDirOverride(QString());

    EXPECT_EQ(options.ProfileRegFolder, kDefaultRegFolder);
    EXPECT_EQ(options.ProfileFolder, QStringLiteral("Profile"));
    EXPECT_EQ(options.ProfileNamePrefix, QStringLiteral("Profile"));
    EXPECT_EQ(options.ProfileMacroFolder, QStringLiteral("MacroDB"));
    EXPECT_EQ(other.Nologo, 0);
    EXPECT_EQ(other.OfficialWebsite, QStringLiteral("http://"));
    EXPECT_TRUE(other.HelpFile.isEmpty());
}

TEST(ConfigFile, SharedNames) {
    EXPECT_STREQ(kv::ConfigMainFormClass, "TKVCFGMAIN");
    EXPECT_STREQ(kv::ConfigExeName, "KVCFG.EXE");
    EXPECT_STREQ(kv::ConfigAppTitle, "GAMING MOUSE DRIVER");
    EXPECT_STREQ(kv::MonitorMainFormClass, "TKVMONMAIN");
    EXPECT_STREQ(kv::MonitorExeName, "KVMON.EXE");
    EXPECT_STREQ(kv::MonitorAppTitle, "GAMING MOUSE MONITOR");
    EXPECT_STREQ(kv::MonitorTrayHint, "GAMING MOUSE DRIVER");
}

// An OLE date counts days from 1899-12-30, with the time as a fraction of a day: 2024-02-29 18:00
// is day 45351 plus 18/24 = 45351.75.
TEST(ProfileUID, OleDatesFromFixedClocks) {
    struct Case {
        QDate date;
        QTime time;
        double expected;
    };
    // The day 1899-12-28 is day -2, and noon adds 0.5 away from zero, giving -2.5.
    const Case cases[] = {
        {QDate(1899, 12, 30), QTime(0, 0), 0.0},
        {QDate(1899, 12, 31), QTime(12, 0), 1.5},
        {QDate(1900, 1, 1), QTime(0, 0), 2.0},
        {QDate(2000, 1, 1), QTime(0, 0), 36526.0},
        {QDate(2000, 1, 1), QTime(12, 0, 0, 500), 36526.0 + 43200.5 / 86400.0},
        {QDate(2024, 2, 29), QTime(18, 0), 45351.75},
        {QDate(2024, 12, 31), QTime(23, 59, 59, 999), 45657.0 + 86399.999 / 86400.0},
        // Before the epoch the fraction still counts forward from midnight.
        {QDate(1899, 12, 29), QTime(6, 0), -1.25},
        {QDate(1899, 12, 28), QTime(12, 0), -2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString() + " " + c.time.toString().toStdString());
        // Without a zone this is local time; the LocalClock lambda hands it to NewProfileUID in
        // place of the real clock.
        const QDateTime local(c.date, c.time);
        const kv::LocalClock clock = [&] { return local; };
        EXPECT_DOUBLE_EQ(kv::NewProfileUID(clock), c.expected);
        // The stamp is the wall-clock time of the given date-time, whatever its zone.
        const QDateTime utc(c.date, c.time, QTimeZone::utc());
        EXPECT_DOUBLE_EQ(kv::oleDateFromDateTime(utc), c.expected);
    }
    // An invalid QDateTime is stamped 0.0, the epoch itself.
    EXPECT_EQ(kv::oleDateFromDateTime(QDateTime()), 0.0);
}

TEST(ProfileUID, ProcessClockCanBeFixedAndRestored) {
    const QDateTime fixed(QDate(2021, 6, 15), QTime(8, 30));
    // The clock is process-wide; passing {} restores the real clock, and the bracketing below
    // relies on that.
    kv::setProfileUIDClock([fixed] { return fixed; });
    EXPECT_DOUBLE_EQ(kv::NewProfileUID(), kv::oleDateFromDateTime(fixed));
    kv::setProfileUIDClock({});

    // A stamp taken between two reads of the current time must lie between their OLE values.
    const double before = kv::oleDateFromDateTime(QDateTime::currentDateTime());
    const double now = kv::NewProfileUID();
    const double after = kv::oleDateFromDateTime(QDateTime::currentDateTime());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_GT(now, 43000.0); // some day after 2017
}

} // namespace
