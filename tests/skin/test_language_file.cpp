// The language file: byte layout, round trips, damaged files, and how a set reads it.
#include "skin/lang/LanguageFile.h"
#include "skin/lang/LanguageSet.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>

using kv::TuiLang;
using kv::lang::LanguageFileContent;
using kv::lang::parseLanguageFile;
using kv::lang::serializeLanguageFile;
using kv::lang::TextList;

namespace {

// A set with the original "Apply" and one language "0804" holding "Apply=应用".
const std::vector<std::uint8_t> kExample = {
    0x07, 0x00, 0x00, 0x00,                                                             // originals: 7 units
    0x41, 0x00, 0x70, 0x00, 0x70, 0x00, 0x6C, 0x00, 0x79, 0x00, 0x0D, 0x00, 0x0A, 0x00, // "Apply\r\n"
    0x01, 0x00, 0x00, 0x00,                                                             // one language
    0x04, 0x00, 0x00, 0x00, 0x30, 0x00, 0x38, 0x00, 0x30, 0x00, 0x34, 0x00,             // "0804"
    0x0A, 0x00, 0x00, 0x00,                                                             // table: 10 units
    0x41, 0x00, 0x70, 0x00, 0x70, 0x00, 0x6C, 0x00, 0x79, 0x00, 0x3D, 0x00, 0x94, 0x5E,
    0x28, 0x75, 0x0D, 0x00, 0x0A, 0x00};

// Wraps the byte vector unchanged, so kExample can be handed to the readers, which take a
// QByteArray.
QByteArray bytes(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// Little helpers to build damaged images by hand.
void putInt(QByteArray& out, std::int32_t v) {
    // Copies the int32 in the host's byte order. The hand-built images match kExample's
    // low-byte-first counts only on a little-endian host.
    char raw[4];
    std::memcpy(raw, &v, 4);
    out.append(raw, 4);
}
// Appends the raw UTF-16 code units, two bytes each, with no count before them. A test can then
// follow a count with units that disagree with it.
void putUnits(QByteArray& out, const QString& s) {
    out.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}
// Writes a string the way the file stores one: a 32-bit count of UTF-16 units (not bytes), then
// the units. "0804" gives a count of 4 and 8 bytes.
void putString(QByteArray& out, const QString& s) {
    putInt(out, std::int32_t(s.size()));
    putUnits(out, s);
}

} // namespace

TEST(LanguageFile, WorkedExampleReadsAndWritesByteForByte) {
    const QByteArray image = bytes(kExample);
    // The size follows from the counts in kExample: 4 + 7×2 bytes for the originals, 4 for the
    // language count, 4 + 4×2 for the name and 4 + 10×2 for the table. That makes 58.
    ASSERT_EQ(image.size(), 58);

    TuiLang set;
    ASSERT_TRUE(set.ReadStoredSet(image));
    EXPECT_EQ(set.Original().items(), QStringList{QStringLiteral("Apply")});
    ASSERT_EQ(set.Resources().count(), 1);
    EXPECT_EQ(set.Resources().name(0), QStringLiteral("0804"));
    EXPECT_EQ(set.Resources().table(0)->items(), QStringList{QString::fromUtf8("Apply=应用")});

    // The result tests false when the writer refuses, so it is checked before it is dereferenced.
    const auto written = set.WriteStoredSet();
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, image);

    // The same set built by hand writes the same bytes.
    TuiLang built;
    built.Original().add(QStringLiteral("Apply"));
    // AddLang gives the new name an empty table at the next index, which is why table(0) can be
    // filled right after it.
    ASSERT_TRUE(built.AddLang(QStringLiteral("0804")));
    built.Resources().table(0)->add(QString::fromUtf8("Apply=应用"));
    // Writing the hand-built set reproduces the image byte for byte. So the writer ends every
    // line, the last one included, with CR LF, as in "Apply\r\n".
    EXPECT_EQ(*built.WriteStoredSet(), image);
}

TEST(LanguageFile, TwoLanguagesRoundTripThroughAFile) {
    kvtest::TempHome home;
    TuiLang set;
    // The texts include a leading space and multibyte UTF-8, so the round trip is checked on more
    // than plain ASCII.
    for (const char* text : {"OK", "CANCEL", "APPLY", " CLOSE", "\xF0\x9F\x96\xB1 MOUSE"})
        set.Original().add(QString::fromUtf8(text));
    ASSERT_TRUE(set.AddLang(QStringLiteral("0409")));
    ASSERT_TRUE(set.AddLang(QStringLiteral("0804")));
    set.Resources().table(0)->add(QStringLiteral("OK=Ok"));
    set.Resources().table(1)->add(QString::fromUtf8("OK=确定"));
    set.Resources().table(1)->add(QString::fromUtf8("CANCEL=取消"));
    set.Resources().table(1)->add(QString::fromUtf8("\xF0\x9F\x96\xB1 MOUSE=\xF0\x9F\x96\xB1 鼠标"));

    const QString path = QDir(home.path()).filePath(QStringLiteral("dn.local"));
    QString error;
    // The error text is streamed on failure, so a refused save shows why it was refused.
    ASSERT_TRUE(set.SaveToFile(path, &error)) << error.toStdString();

    TuiLang back;
    // LoadFromFile tells Loaded, Damaged and Missing apart; only Loaded passes here.
    ASSERT_EQ(back.LoadFromFile(path), TuiLang::LoadResult::Loaded);
    EXPECT_EQ(back.Original().items(), set.Original().items());
    ASSERT_EQ(back.Resources().count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.Resources().name(i), set.Resources().name(i));
        EXPECT_EQ(back.Resources().table(i)->items(), set.Resources().table(i)->items());
    }
    // The loaded set must write back exactly the bytes on disk, so nothing is lost or reordered
    // between save and load.
    EXPECT_EQ(*back.WriteStoredSet(), kvtest::readFile(path));
}

TEST(LanguageFile, DamagedImagesAreRefusedAndChangeNothing) {
    const QByteArray example = bytes(kExample);
    struct Case {
        const char* what;
        QByteArray image;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", QByteArray()});
    // Each cut keeps a prefix of the 58-byte example. Three bytes cannot hold the first count, 10
    // ends inside the originals' 14 bytes, and 18 ends right after them.
    cases.push_back({"three bytes", example.left(3)});
    cases.push_back({"cut inside the originals", example.left(10)});
    cases.push_back({"cut before the language count", example.left(18)});
    // At 26 bytes the name's count of 4 units is present but none of its 8 bytes are. At 50 the
    // table has 12 of its 20 bytes, and at 57 its last unit is only half there.
    cases.push_back({"cut inside a name", example.left(26)});
    cases.push_back({"cut inside the table", example.left(50)});
    cases.push_back({"one byte short", example.left(57)});
    {
        QByteArray b;
        // A count below zero is refused, even though a language count of zero follows it.
        putInt(b, -1);
        putInt(b, 0);
        cases.push_back({"negative string length", b});
    }
    {
        QByteArray b;
        // The largest int32 count is followed by only 4 bytes, far fewer than it claims.
        putInt(b, 0x7FFFFFFF);
        putInt(b, 0);
        cases.push_back({"string length larger than the file", b});
    }
    {
        QByteArray b;
        putString(b, QStringLiteral("A\r\n"));
        putInt(b, -3);
        cases.push_back({"negative language count", b});
    }
    {
        QByteArray b;
        putString(b, QStringLiteral("A\r\n"));
        // Only one language follows a count of 100000000, so the reader runs out of bytes and
        // refuses.
        putInt(b, 100000000);
        putString(b, QStringLiteral("0804"));
        putString(b, QString());
        cases.push_back({"language count larger than the file", b});
    }
    {
        QByteArray b;
        putInt(b, 2);
        putUnits(b, QStringLiteral("A"));
        // The count of 2 covers "A" plus one unit built by hand. Bytes 00 D8 are the little-endian
        // unit 0xD800, and no low surrogate follows it.
        b.append(char(0x00)).append(char(0xD8)); // lone high surrogate
        putInt(b, 0);
        cases.push_back({"unpaired high surrogate", b});
    }
    {
        QByteArray b;
        // An empty originals string and one language, then a one-unit table whose only unit is
        // 0xDC00.
        putString(b, QString());
        putInt(b, 1);
        putString(b, QStringLiteral("0804"));
        putInt(b, 1);
        b.append(char(0x00)).append(char(0xDC)); // lone low surrogate
        cases.push_back({"unpaired low surrogate in a table", b});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        // Every case must give a false result and fill the error text.
        EXPECT_FALSE(parseLanguageFile(c.image, &error));
        EXPECT_FALSE(error.isEmpty());

        // A set that already holds languages keeps them exactly.
        TuiLang set;
        // The set is loaded with the example first, so a refused read can be seen to leave its
        // content untouched: reading is all or nothing.
        ASSERT_TRUE(set.ReadStoredSet(example));
        EXPECT_FALSE(set.ReadStoredSet(c.image));
        EXPECT_EQ(*set.WriteStoredSet(), example);

        // The same through a file.
        kvtest::TempHome home;
        const QString path = QDir(home.path()).filePath(QStringLiteral("dn.local"));
        ASSERT_TRUE(kvtest::writeFile(path, c.image));
        // The same image read through a file gives Damaged, not Missing, and again leaves the set
        // as it was.
        EXPECT_EQ(set.LoadFromFile(path), TuiLang::LoadResult::Damaged);
        EXPECT_EQ(*set.WriteStoredSet(), example);
    }
}

// Bytes after the last table are not part of the set: the file reads as if they were not there.
TEST(LanguageFile, BytesAfterTheLastTableAreIgnored) {
    const QByteArray example = bytes(kExample);
    // Read as another string, the last tail would be a count of 0x7FFFFFFF. The reader stops after
    // the languages the count announced, so it never reads it.
    for (const QByteArray& tail :
         {QByteArray(1, '\0'), QByteArray(4, '\0'), QByteArray("\xFF\xFF\xFF\x7F junk")}) {
        SCOPED_TRACE(tail.toHex().toStdString());
        const auto parsed = parseLanguageFile(example + tail);
        ASSERT_TRUE(parsed);
        // The parse with the tail must equal the parse without it.
        EXPECT_EQ(*parsed, *parseLanguageFile(example));

        kvtest::TempHome home;
        const QString path = QDir(home.path()).filePath(QStringLiteral("dn.local"));
        ASSERT_TRUE(kvtest::writeFile(path, example + tail));
        TuiLang set;
        ASSERT_EQ(set.LoadFromFile(path), TuiLang::LoadResult::Loaded);
        // Writing back drops the tail and gives the 58 example bytes.
        EXPECT_EQ(*set.WriteStoredSet(), example);
    }
}

// Only a regular file of at most 16 MiB is read: a FIFO of that name would hang the start, and a larger
// file is no language file. A link to a language file is read.
TEST(LanguageFile, OnlyARegularFileOfBoundedSizeIsRead) {
    kvtest::TempHome home;
    const QDir dir(home.path());
    const QByteArray example = bytes(kExample);

    const QString fifo = dir.filePath(QStringLiteral("fifo.local"));
    // mkfifo makes a named pipe. A plain open for reading blocks until some writer appears, so the
    // test would hang if the loader read it like a file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.local"));
    ASSERT_TRUE(dir.mkdir(QStringLiteral("folder.local")));
    // The largest file read, with the example at its start, and one byte more.
    QByteArray largest = example;
    // The zero padding brings the file to exactly kMaxLanguageFileSize. Those bytes lie after the
    // last table and are ignored like any tail.
    largest.append(QByteArray(kv::lang::kMaxLanguageFileSize - example.size(), '\0'));
    const QString atLimit = dir.filePath(QStringLiteral("limit.local"));
    ASSERT_TRUE(kvtest::writeFile(atLimit, largest));
    const QString tooLarge = dir.filePath(QStringLiteral("large.local"));
    // One byte over the limit.
    ASSERT_TRUE(kvtest::writeFile(tooLarge, largest + '\0'));
    const QString link = dir.filePath(QStringLiteral("link.local"));
    // On Unix QFile::link makes a symbolic link, so this case checks that the link is followed to
    // the regular file.
    ASSERT_TRUE(QFile::link(atLimit, link));

    struct Case {
        QString path;
        TuiLang::LoadResult expected;
    };
    for (const Case& c :
         {Case{fifo, TuiLang::LoadResult::Damaged}, Case{folder, TuiLang::LoadResult::Damaged},
          Case{tooLarge, TuiLang::LoadResult::Damaged}, Case{atLimit, TuiLang::LoadResult::Loaded},
          Case{link, TuiLang::LoadResult::Loaded}}) {
        SCOPED_TRACE(c.path.toStdString());
        TuiLang set;
        QString error;
        EXPECT_EQ(set.LoadFromFile(c.path, &error), c.expected) << error.toStdString();
        // A refused load adds no language to the fresh set. Every refusal fills the error text,
        // while success leaves it empty.
        EXPECT_EQ(set.Resources().count(), c.expected == TuiLang::LoadResult::Loaded ? 1 : 0);
        EXPECT_EQ(error.isEmpty(), c.expected == TuiLang::LoadResult::Loaded);
    }
}

TEST(LanguageFile, ReadingSplitsLinesAndSortsTables) {
    QByteArray b;
    // Originals: CR, LF, CR LF, VT, FF, U+2028, U+2029 all break; duplicates collapse; text after the
    // last break is a line; an empty piece between two breaks is a line.
    putString(b, QString::fromUtf16(u"b\ra\nc\r\nd\ve\ff\u2028g\u2029b\r\n\r\nlast"));
    // Three languages follow; the third repeats the first's name "0804".
    putInt(b, 3);
    putString(b, QStringLiteral("0804"));
    // Table lines are split, deduplicated and sorted the same way, giving A=a then Z=z.
    putString(b, QStringLiteral("Z=z\r\nA=a\r\nA=a\r\n"));
    putString(b, QStringLiteral("EMPTY"));
    // An empty table string yields a language with no lines, not a refusal.
    putString(b, QString());
    putString(b, QStringLiteral("0804"));
    putString(b, QStringLiteral("A=second\r\n"));

    TuiLang set;
    ASSERT_TRUE(set.ReadStoredSet(b));
    EXPECT_EQ(set.Original().items(), (QStringList{QString(), "a", "b", "c", "d", "e", "f", "g", "last"}));
    // The repeated name is still kept as its own entry, so the count is 3.
    ASSERT_EQ(set.Resources().count(), 3);
    EXPECT_EQ(set.Resources().table(0)->items(), (QStringList{"A=a", "Z=z"}));
    EXPECT_TRUE(set.Resources().table(1)->isEmpty());
    // A name present twice: the first wins, by name without regard to case.
    EXPECT_EQ(set.GetLangTable(QStringLiteral("0804")), set.Resources().table(0));
    // indexOf compares without regard to case, so "empty" finds "EMPTY" at index 1.
    EXPECT_EQ(set.Resources().indexOf(QStringLiteral("empty")), 1);

    // Reading another image appends its languages; the originals are replaced.
    ASSERT_TRUE(set.ReadStoredSet(bytes(kExample)));
    // The three earlier languages plus the one in kExample make 4. Its "0804" is another repeat,
    // so GetLangTable still returns table 0.
    EXPECT_EQ(set.Resources().count(), 4);
    EXPECT_EQ(set.Original().items(), QStringList{QStringLiteral("Apply")});
    EXPECT_EQ(set.GetLangTable(QStringLiteral("0804")), set.Resources().table(0));

    // A count of zero languages: originals only.
    QByteArray none;
    putString(none, QStringLiteral("X\r\n"));
    putInt(none, 0);
    TuiLang only;
    ASSERT_TRUE(only.ReadStoredSet(none));
    EXPECT_EQ(only.Original().items(), QStringList{QStringLiteral("X")});
    EXPECT_TRUE(only.Resources().isEmpty());
}

TEST(LanguageFile, LineBreaksInEntriesAreRefused) {
    TuiLang set;
    // A name with a line break is refused. So is a repeat of "0804", even passed through toLower,
    // so only one language is added.
    EXPECT_FALSE(set.AddLang(QStringLiteral("08\n04")));
    EXPECT_TRUE(set.AddLang(QStringLiteral("0804")));
    EXPECT_FALSE(set.AddLang(QStringLiteral("0804")));
    EXPECT_FALSE(set.AddLang(QStringLiteral("0804").toLower()));
    EXPECT_EQ(set.Resources().count(), 1);

    kvtest::TempHome home;
    const QString path = QDir(home.path()).filePath(QStringLiteral("dn.local"));
    // The file holds other bytes first, so it can be seen that a refused save leaves it alone.
    ASSERT_TRUE(kvtest::writeFile(path, "previous"));
    for (const QString& bad :
         {QStringLiteral("A\rB=x"), QStringLiteral("A=x\ny"), QString::fromUtf16(u"A=\u2028")}) {
        SCOPED_TRACE(bad.toStdString());
        TuiLang s;
        s.AddLang(QStringLiteral("0804"));
        s.Resources().table(0)->add(bad);
        QString error;
        // The bad line is caught when the set is written, both by WriteStoredSet and by
        // SaveToFile.
        EXPECT_FALSE(s.WriteStoredSet(&error));
        EXPECT_FALSE(s.SaveToFile(path, &error));
        // The earlier file content survives each refused save.
        EXPECT_EQ(kvtest::readFile(path), QByteArray("previous"));
    }
    TuiLang original;
    original.Original().add(QStringLiteral("two\r\nlines"));
    // The writer ends each original with CR LF, so an original holding CR LF would read back as
    // two originals. It is refused as well.
    EXPECT_FALSE(original.WriteStoredSet());
}

// The writer never writes a file that the reader refuses: an unpaired surrogate anywhere (an original,
// a language name, a table line) refuses the save, and the file on disk stays as it was.
TEST(LanguageFile, UnpairedSurrogatesAreRefusedByTheWriter) {
    kvtest::TempHome home;
    const QString path = QDir(home.path()).filePath(QStringLiteral("dn.local"));
    ASSERT_TRUE(kvtest::writeFile(path, "previous"));
    // QChar(0xD800) and QChar(0xDC00) are single surrogate units with no partner.
    const QString high = QString(QChar(0xD800));
    const QString low = QString(QChar(0xDC00));
    struct Case {
        const char* what;
        LanguageFileContent content;
    };
    const std::vector<Case> cases = {
        {"high surrogate in an original", {{QStringLiteral("OK") + high}, {}}},
        {"low surrogate in an original", {{low + QStringLiteral("OK")}, {}}},
        {"reversed pair in an original", {{low + high}, {}}},
        {"surrogate in a language name", {{}, {{QStringLiteral("08") + high, {}}}}},
        {"surrogate in a table line",
         {{QStringLiteral("OK")}, {{QStringLiteral("0804"), {QStringLiteral("OK=") + low}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(serializeLanguageFile(c.content, &error));
        // The error text must name the surrogate problem.
        EXPECT_TRUE(error.contains(QStringLiteral("surrogate"))) << error.toStdString();

        TuiLang set;
        for (const QString& text : c.content.originals)
            set.Original().add(text);
        for (const auto& language : c.content.languages) {
            // The languages go straight into Resources() so the writer's own check is reached.
            // AddLang would refuse such a name first, as the end of the test shows.
            set.Resources().append(language.name, std::make_unique<TextList>(true, true));
            for (const QString& line : language.lines)
                set.Resources().table(set.Resources().count() - 1)->add(line);
        }
        // SaveToFile refuses just as serializeLanguageFile did, and "previous" stays on disk.
        EXPECT_FALSE(set.SaveToFile(path, &error));
        EXPECT_EQ(kvtest::readFile(path), QByteArray("previous"));
    }
    // A pair is a character: written and read back.
    const LanguageFileContent paired{{QString::fromUtf16(u"\U0001F5B1 MOUSE")}, {}};
    // In UTF-16 this character is a high surrogate followed by a low one, a valid pair, so it
    // survives serializing and parsing.
    const auto image = serializeLanguageFile(paired);
    ASSERT_TRUE(image);
    EXPECT_EQ(parseLanguageFile(*image), paired);
    // No language of such a name can be added.
    TuiLang set;
    EXPECT_FALSE(set.AddLang(high));
}

TEST(LanguageFile, MissingFileIsNotAnError) {
    kvtest::TempHome home;
    TuiLang set;
    ASSERT_TRUE(set.ReadStoredSet(bytes(kExample)));
    // A path that does not exist gives Missing, and the set keeps the one language it read from
    // kExample.
    EXPECT_EQ(set.LoadFromFile(QDir(home.path()).filePath(QStringLiteral("none.local"))),
              TuiLang::LoadResult::Missing);
    EXPECT_EQ(set.Resources().count(), 1);
}
