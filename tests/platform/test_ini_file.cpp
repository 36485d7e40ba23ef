// The config.ini reader: Windows profile-file rules, and no crash or leak of bad lines on damaged input.

#include "platform/IniFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <optional>

using kv::IniFile;

namespace {

// A byte string with its embedded NULs.
template <size_t N> QByteArray raw(const char (&s)[N]) {
    // N counts the literal's terminating NUL, so N - 1 bytes are taken, and passing the length
    // keeps embedded NULs that the plain const char* constructor would stop at. For example,
    // raw("a\0b") has N = 4 and yields the three bytes a, NUL, b.
    return QByteArray(s, qsizetype(N - 1));
}

// One lookup scenario: the bytes to parse, the section and key to ask for (converted from
// Latin-1), and the expected result. name goes to SCOPED_TRACE so a failure says which case broke.
struct LookupCase {
    const char* name;
    QByteArray content;
    const char* section;
    const char* key;
    std::optional<QString> expected; // nullopt: the key reads as missing (the default comes back)
};

// Shared content for most lookup cases, where each key exercises one rule: blanks around names,
// quote stripping, two keys differing only in case, extra equals signs, a semicolon inside a
// value, tabs, and a UTF-8 value written as raw bytes.
const QByteArray kBasic = "[Options]\n"
                          "ProfileRegFolder=software\\radizidudozada\n"
                          "Empty=\n"
                          "Spaced =   two words  \n"
                          "Quoted=\"  inner  \"\n"
                          "Single='x'\n"
                          "Mismatched=\"abc'\n"
                          "LoneQuote=\"\n"
                          "EmptyQuotes=\"\"\n"
                          "Twice=first\n"
                          "TWICE=second\n"
                          "Equals=a=b=c\n"
                          "Semi=value ; not a comment\n"
                          "Tab=\tx\t\n"
                          "Unicode=Profil \xc3\xa9t\xc3\xa9\n";

std::vector<LookupCase> lookupCases() {
    // Plain literals go through QByteArray's const char* constructor, which ends at the first NUL,
    // so every case that needs a NUL byte uses raw(). "binary garbage" starts with a NUL, so
    // without raw() its content would be empty and the case would not test garbage at all.
    return {
        {"exact names", kBasic, "Options", "ProfileRegFolder", QStringLiteral("software\\radizidudozada")},
        {"case of section and key", kBasic, "OPTIONS", "profileregfolder",
         QStringLiteral("software\\radizidudozada")},
        {"backslashes literal", "[s]\nk=a\\nb\\t\\\\c\\\n", "s", "k", QStringLiteral("a\\nb\\t\\\\c\\")},
        {"empty value is empty, not missing", kBasic, "options", "Empty", QString()},
        {"missing key", kBasic, "options", "Nope", std::nullopt},
        {"missing section", kBasic, "Other", "Empty", std::nullopt},
        {"blanks trimmed around names and values", kBasic, "options", "spaced", QStringLiteral("two words")},
        {"one pair of quotes removed, inner blanks kept", kBasic, "options", "Quoted",
         QStringLiteral("  inner  ")},
        {"single quotes removed", kBasic, "options", "Single", QStringLiteral("x")},
        {"mismatched quotes kept", kBasic, "options", "Mismatched", QStringLiteral("\"abc'")},
        {"a lone quote kept", kBasic, "options", "LoneQuote", QStringLiteral("\"")},
        {"empty quotes give empty", kBasic, "options", "EmptyQuotes", QString()},
        {"first of a repeated key wins", kBasic, "options", "twice", QStringLiteral("first")},
        {"split at the first equals sign", kBasic, "options", "Equals", QStringLiteral("a=b=c")},
        {"no comment stripping in values", kBasic, "options", "Semi",
         QStringLiteral("value ; not a comment")},
        {"tabs are blanks", kBasic, "options", "Tab", QStringLiteral("x")},
        {"UTF-8 values", kBasic, "options", "Unicode", QStringLiteral("Profil \u00e9t\u00e9")},
        {"UTF-8 BOM", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", QStringLiteral("v")},
        {"CRLF", "[s]\r\nk=v\r\nj=w\r\n", "s", "j", QStringLiteral("w")},
        {"CR only", "[s]\rk=v\r", "s", "k", QStringLiteral("v")},
        {"no final line end", "[s]\nk=v", "s", "k", QStringLiteral("v")},
        {"indented lines and section", "  [ s ]  \n   k = v \n", "s", "k", QStringLiteral("v")},
        {"text after the closing bracket ignored", "[s] trailing\nk=v\n", "s", "k", QStringLiteral("v")},
        {"header without closing bracket", "[s\nk=v\n", "s", "k", QStringLiteral("v")},
        {"comment line", "[s]\n;k=v\n", "s", ";k", std::nullopt},
        {"key before any section", "k=v\n[s]\n", "s", "k", std::nullopt},
        {"line without equals sign", "[s]\nk\nj=1\n", "s", "k", std::nullopt},
        {"line without equals sign does not hurt the next", "[s]\nk\nj=1\n", "s", "j", QStringLiteral("1")},
        {"empty key name", "[s]\n=v\n", "s", "", std::nullopt},
        {"first of a repeated section wins", "[s]\nk=1\n[S]\nk=2\nj=3\n", "s", "k", QStringLiteral("1")},
        {"keys of a repeated section are ignored", "[s]\nk=1\n[S]\nj=3\n", "s", "j", std::nullopt},
        {"invalid UTF-8 line skipped", "[s]\nk=\xff\xfe\nj=ok\n", "s", "k", std::nullopt},
        {"invalid UTF-8 line leaves others", "[s]\nk=\xff\xfe\nj=ok\n", "s", "j", QStringLiteral("ok")},
        {"overlong UTF-8 skipped", "[s]\nk=\xc0\xaf\n", "s", "k", std::nullopt},
        {"cut UTF-8 sequence skipped", "[s]\nk=\xe2\x82\n", "s", "k", std::nullopt},
        {"NUL inside a line skipped", raw("[s]\nk=a\0b\nj=ok\n"), "s", "k", std::nullopt},
        {"NUL line leaves others", raw("[s]\nk=a\0b\nj=ok\n"), "s", "j", QStringLiteral("ok")},
        {"binary garbage", raw("\x00\x01\x02\xff[s]\x00k=v\x1b\x7f"), "s", "k", std::nullopt},
        {"garbage lines before good ones", raw("\x89PNG\r\n\x1a\n\0\0\xff\n[s]\nk=v\n"), "s", "k",
         QStringLiteral("v")},
        {"UTF-16 reads as not text", raw("\xff\xfe[\0s\0]\0\n\0k\0=\0v\0"), "s", "k", std::nullopt},
        {"empty content", "", "s", "k", std::nullopt},
    };
}

// Each case is checked twice: contains() must agree with whether a value is expected, and value()
// must give the expected string or, when the key is missing, the "<default>" fallback. Together
// they tell an empty value (contains true, value empty) apart from a missing key.
TEST(IniFile, LookupRules) {
    for (const LookupCase& c : lookupCases()) {
        SCOPED_TRACE(c.name);
        const IniFile ini = IniFile::fromBytes(c.content);
        const QString section = QString::fromLatin1(c.section);
        const QString key = QString::fromLatin1(c.key);
        const QString fallback = QStringLiteral("<default>");
        if (c.expected) {
            EXPECT_TRUE(ini.contains(section, key));
            EXPECT_EQ(ini.value(section, key, fallback), *c.expected);
        } else {
            EXPECT_FALSE(ini.contains(section, key));
            EXPECT_EQ(ini.value(section, key, fallback), fallback);
        }
    }
}

TEST(IniFile, KeysAndSectionsInFileOrder) {
    const IniFile ini = IniFile::fromBytes("[HelpFiles]\n0804=help_cn.chm\n0409=help_en.chm\nbroken\n0411=\n"
                                           "0409=again\n[Other]\nz=1\n[helpfiles]\nlate=1\n");
    // keys() lists each distinct name once, in first-seen order. 0409 appears twice and "broken"
    // has no equals sign, so the list is 0804, 0409, 0411. 0411 stays even though its value is
    // empty, and "late" is left out because [helpfiles] repeats a section already seen.
    EXPECT_EQ(ini.keys(QStringLiteral("helpfiles")),
              (QStringList{QStringLiteral("0804"), QStringLiteral("0409"), QStringLiteral("0411")}));
    // A repeated section keeps its first spelling, HelpFiles, and is not listed a second time.
    EXPECT_EQ(ini.sections(), (QStringList{QStringLiteral("HelpFiles"), QStringLiteral("Other")}));
    // hasSection ignores case, and keys() of an unknown section gives an empty list rather than
    // failing.
    EXPECT_TRUE(ini.hasSection(QStringLiteral("OTHER")));
    EXPECT_FALSE(ini.hasSection(QStringLiteral("missing")));
    EXPECT_TRUE(ini.keys(QStringLiteral("missing")).isEmpty());
}

TEST(IniFile, IntegerValues) {
    const IniFile ini = IniFile::fromBytes("[s]\na=1\nb=-42\nc=+7\nd=0x1F\ne=$10\nf=abc\ng=12abc\nh=\n"
                                           "i=2147483647\nj=2147483648\nk=-2147483648\nl=-\nm=0x\nn= 5 \n"
                                           "o=1.5\n");
    struct Case {
        const char* key;
        int expected;
    };
    // The fallback is -1, so each -1 row means rejected. Decimal with an optional sign, 0x hex and
    // $ hex are accepted: d=0x1F gives 31, e=$10 gives 16, and n shows that blanks are trimmed
    // first. Trailing text (g), fractions (o), a bare sign or prefix (l, m) and j, one past
    // INT_MAX, all give the fallback. k is written as -2147483647 - 1 because the literal
    // 2147483648 does not fit in int before it is negated.
    const Case cases[] = {{"a", 1},
                          {"b", -42},
                          {"c", 7},
                          {"d", 31},
                          {"e", 16},
                          {"f", -1},
                          {"g", -1},
                          {"h", -1},
                          {"i", 2147483647},
                          {"j", -1},
                          {"k", -2147483647 - 1},
                          {"l", -1},
                          {"m", -1},
                          {"n", 5},
                          {"o", -1},
                          {"missing", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.intValue(QStringLiteral("s"), QString::fromLatin1(c.key), -1), c.expected);
    }
}

TEST(IniFile, LoadsFromDiskAndToleratesBadPaths) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    // The file uses CRLF line ends and a different case for section and key than the lookup, so
    // load() must apply the same rules as fromBytes().
    ASSERT_TRUE(kvtest::writeFile(path, "[options]\r\nprofileFolder=Mine\r\n"));
    EXPECT_EQ(IniFile::load(path).value(QStringLiteral("OPTIONS"), QStringLiteral("ProfileFolder")),
              QStringLiteral("Mine"));

    // Missing file, a folder, an empty path: all read as an empty file.
    for (const QString& bad : {dir.filePath(QStringLiteral("none.ini")), dir.path(), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        const IniFile ini = IniFile::load(bad);
        // A missing file, a folder and an empty path must not be errors; the caller just gets its
        // defaults.
        EXPECT_TRUE(ini.sections().isEmpty());
        EXPECT_EQ(ini.value(QStringLiteral("options"), QStringLiteral("profileFolder"), QStringLiteral("d")),
                  QStringLiteral("d"));
    }
}

TEST(IniFile, LargeContentIsReadUpToTheLimit) {
    // A section at the start, filler lines past the limit, a key straddling the limit, and one after it.
    QByteArray content = "[s]\nfirst=1\n";
    // Each filler is a comment line of 63 bytes ("; ", 60 x, newline), so it adds no keys.
    const QByteArray filler = "; " + QByteArray(60, 'x') + "\n";
    while (content.size() + filler.size() <= IniFile::MaxBytes - 8)
        content += filler;
    content += QByteArray(IniFile::MaxBytes - 4 - content.size() - 1, ' ') + '\n';
    ASSERT_EQ(content.size(), IniFile::MaxBytes - 4);
    content += "cut=abcdefgh\n"; // starts just before the limit, ends after it
    content += "after=1\n";
    ASSERT_GT(content.size(), IniFile::MaxBytes);

    const IniFile ini = IniFile::fromBytes(content);
    // A line that does not end within the limit is dropped whole, not kept cut short: cut is
    // absent rather than reading "abcdefgh" partly. Everything after it is gone too, and
    // truncated() reports the loss.
    EXPECT_TRUE(ini.truncated());
    EXPECT_EQ(ini.value(QStringLiteral("s"), QStringLiteral("first")), QStringLiteral("1"));
    EXPECT_FALSE(ini.contains(QStringLiteral("s"), QStringLiteral("cut")));
    EXPECT_FALSE(ini.contains(QStringLiteral("s"), QStringLiteral("after")));

    // The same from disk.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.ini"));
    ASSERT_TRUE(kvtest::writeFile(path, content));
    // load() applies the same limit as fromBytes(), so the file on disk gives the same result as
    // the bytes in memory.
    const IniFile fromDisk = IniFile::load(path);
    EXPECT_TRUE(fromDisk.truncated());
    EXPECT_EQ(fromDisk.value(QStringLiteral("s"), QStringLiteral("first")), QStringLiteral("1"));
    EXPECT_FALSE(fromDisk.contains(QStringLiteral("s"), QStringLiteral("cut")));

    // A line that ends exactly at the limit is complete and kept.
    QByteArray exact = "[s]\n";
    while (exact.size() + filler.size() <= IniFile::MaxBytes - 8)
        exact += filler;
    // The number of 'v's makes the content exactly MaxBytes long, so k's last byte is the limit's
    // last byte and its newline is the first byte past it. k still counts as complete, while
    // more=1 is beyond the limit. truncated() is true because the content runs past MaxBytes.
    exact += QByteArray("k=") + QByteArray(IniFile::MaxBytes - exact.size() - 2, 'v');
    exact += "\nmore=1\n";
    const IniFile atLimit = IniFile::fromBytes(exact);
    EXPECT_TRUE(atLimit.truncated());
    EXPECT_TRUE(atLimit.contains(QStringLiteral("s"), QStringLiteral("k")));
    EXPECT_FALSE(atLimit.contains(QStringLiteral("s"), QStringLiteral("more")));
}

} // namespace
