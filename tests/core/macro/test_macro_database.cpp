// The macro database file at raw offsets, its start-up, damaged files and set names.

#include "core/macro/MacroClasses.h"
#include "core/settings/DamagedImages.h"
#include "core/settings/RecordStore.h"
#include "platform/AtomicFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace kv;

namespace {

// The file is exactly a 4-byte header plus 21 set blocks: 4 + 21 × 27840 = 584644. So the image
// has room for 21 sets and no more, which the full-database tests below rely on.
constexpr qsizetype kDbSize = 584644;
// A set block is a 64-byte header (the name from byte 0, the macro count at byte 60) followed by
// macro records. Since 64 + 31 × 896 = 27840, each block has slots for 31 records.
constexpr qsizetype kSetSize = 27840;
// One macro record: 6-byte actions from byte 0 up to the action count at 768 (room for 768 / 6 =
// 128 actions), the loop flag at 774, the loop count at 776, the macro index at 778 and a name of
// up to 51 UTF-16 units from 782.
constexpr qsizetype kMacroSize = 896;

// Set s starts after the 4-byte file header; for example, set 1 starts at 4 + 27840 = 27844.
qsizetype setOffset(int set) {
    return 4 + kSetSize * set;
}
// Macro m of set s follows that set's 64-byte header; for example, macro 1 of set 0 starts at 4 +
// 64 + 896 = 964.
qsizetype macroOffset(int set, int macro) {
    return setOffset(set) + 64 + kMacroSize * macro;
}

// Each byte is cast to unsigned char first, so a byte of 0x80 or more is not sign-extended before
// the shift. The low byte comes first (little-endian).
unsigned le16(const QByteArray& b, qsizetype at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
// Builds the unsigned value from four bytes, low byte first, then reinterprets it as signed, so
// the bytes FF FF FF FF read back as -1.
std::int32_t le32(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}
// Writes only the low 16 bits of v, low byte first; any higher bits are dropped.
void put16(QByteArray& b, qsizetype at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// The inverse of le32: a negative value goes through the unsigned cast and is written in two's
// complement.
void put32(QByteArray& b, qsizetype at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Writes one UTF-16 unit per two bytes and no terminator. A name shorter than its field ends at
// the zero bytes the image already holds there.
void putText(QByteArray& b, qsizetype at, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        put16(b, at + 2 * i, text[i].unicode());
}
// Reads at most capacity units and stops at the first zero unit, so a field filled to capacity
// with no terminator still reads back whole.
QString textAt(const QByteArray& b, qsizetype at, int capacity) {
    QString out;
    for (int i = 0; i < capacity; ++i) {
        const unsigned unit = le16(b, at + 2 * i);
        if (unit == 0)
            break;
        out += QChar(static_cast<char16_t>(unit));
    }
    return out;
}

// A database image built byte by byte: sets of named macros, each macro with its actions.
struct RawMacro {
    // Written at byte 782 of the macro's record.
    QString name;
    // Each action's six bytes are copied verbatim, in order, into the record.
    std::vector<std::array<std::uint8_t, 6>> actions;
};
// Starts from an all-zero image of the full database size, so every field and slot not written
// here stays zero. The set count at byte 0 and each set's macro count at +60 come from the vector
// sizes.
QByteArray rawDatabase(const std::vector<std::pair<QString, std::vector<RawMacro>>>& sets) {
    QByteArray b(kDbSize, '\0');
    put16(b, 0, static_cast<unsigned>(sets.size()));
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const int si = static_cast<int>(s);
        putText(b, setOffset(si), sets[s].first);
        put16(b, setOffset(si) + 60, static_cast<unsigned>(sets[s].second.size()));
        for (std::size_t m = 0; m < sets[s].second.size(); ++m) {
            const RawMacro& macro = sets[s].second[m];
            const qsizetype at = macroOffset(si, static_cast<int>(m));
            // Action a lands at byte 6 × a of its record.
            for (std::size_t a = 0; a < macro.actions.size(); ++a)
                for (int k = 0; k < 6; ++k)
                    b[at + static_cast<qsizetype>(6 * a) + k] =
                        static_cast<char>(macro.actions[a][static_cast<std::size_t>(k)]);
            put32(b, at + 768, static_cast<std::int32_t>(macro.actions.size()));
            // The macro index is written as the record's position in its set, matching what the
            // saves in these tests write at +778.
            put16(b, at + 778, static_cast<unsigned>(m));
            putText(b, at + 782, macro.name);
        }
    }
    return b;
}

// The message of the I/O error a step raises; empty when it raises none.
QString failureOf(const std::function<void()>& step) {
    // Only EInOutError is caught, so any other exception passes through and fails the test. A step
    // that returns normally yields an empty string, which tells "no error" apart from an error.
    try {
        step();
    } catch (const EInOutError& e) {
        return e.message();
    }
    return QString();
}

class MacroSetFiles : public ::testing::Test {
protected:
    kvtest::TempHome home; // the record of damaged files goes into its registry
    QTemporaryDir dir;
    // Each test gets a fresh temporary folder, so no database carries over between tests.
    QString path() const { return dir.filePath(QStringLiteral("MacroSet.MSDB")); }
    // The copy of a damaged database is its path with ".bad" appended.
    QString badPath() const { return path() + QStringLiteral(".bad"); }
    // Clears any injected write failure after every test, including one stopped early by a failed
    // assertion, so the hook cannot fail writes in later tests.
    void TearDown() override { setAtomicWriteFailure({}); }
};

} // namespace

TEST_F(MacroSetFiles, WrittenSetAtRawOffsets) {
    TdnMacroSetClass db;
    // A missing file loads successfully and is created empty, giving a database with no sets.
    EXPECT_TRUE(db.LoadMacrosetDB(path()));
    // Creating a set makes it current, so the macros created next go into "Games".
    EXPECT_TRUE(db.CreateNewMacroSet(QStringLiteral("Games")));
    EXPECT_TRUE(db.CreateNewMacro(QStringLiteral("Jump")));
    EXPECT_TRUE(db.CreateNewMacro(QStringLiteral("Run")));
    TdnMacroClass& list = db.CurrentMacroClass();
    // Selects Jump, so the editor taken below belongs to Jump.
    list.setMacroListIndex(0);
    TMACROKEY a{};
    a.nKeyType = kMacroActionKey;
    a.nKeyState = 1;
    a.setKey(0x20, 0);
    // In the empty macro the key press becomes action 0.
    list.CurrentMacroAction()->InsertActionAfter(a, 0);
    TMACROKEY d{};
    d.nKeyType = kMacroActionDelay;
    d.setDelayMs(300);
    // Inserting after action 0 puts the delay at action 1. That is why its type shows at +6 and
    // its milliseconds at +10.
    list.CurrentMacroAction()->InsertActionAfter(d, 0);
    // Sets macro 0's loop flag to 1 and its loop count to 3; both are checked at bytes 774 and
    // 776.
    list.SetMacroLoopValue(0, 1, 3);
    // Hands the macro list's edits back to the current set, since the save writes from the sets.
    db.SaveBackCurrentMacroClassDataToCurrentMacroList();
    db.SaveMacroSetDB();

    const QByteArray b = kvtest::readFile(path());
    ASSERT_EQ(b.size(), kDbSize);
    EXPECT_EQ(le16(b, 0), 1u);
    // The two bytes after the set count stay zero in a written file.
    EXPECT_EQ(le16(b, 2), 0u);
    EXPECT_EQ(textAt(b, setOffset(0), 30), QStringLiteral("Games"));
    EXPECT_EQ(le16(b, setOffset(0) + 60), 2u);
    const qsizetype m0 = macroOffset(0, 0);
    EXPECT_EQ(le16(b, m0 + 0), 4u); // key
    EXPECT_EQ(le16(b, m0 + 2), 1u); // press
    EXPECT_EQ(static_cast<unsigned char>(b[m0 + 4]), 0x20);
    EXPECT_EQ(le16(b, m0 + 6), 6u); // delay
    EXPECT_EQ(le16(b, m0 + 10), 300u);
    EXPECT_EQ(le32(b, m0 + 768), 2);                       // MacroListCount
    EXPECT_EQ(static_cast<unsigned char>(b[m0 + 774]), 1); // nLoopRunWhenPressed
    EXPECT_EQ(le16(b, m0 + 776), 3u);                      // nLoopCount
    EXPECT_EQ(le16(b, m0 + 778), 0u);                      // nMacroIndex
    EXPECT_EQ(textAt(b, m0 + 782, 51), QStringLiteral("Jump"));
    const qsizetype m1 = macroOffset(0, 1);
    EXPECT_EQ(le16(b, m1 + 778), 1u);
    EXPECT_EQ(textAt(b, m1 + 782, 51), QStringLiteral("Run"));
    // Run was never edited, so its action count is zero.
    EXPECT_EQ(le32(b, m1 + 768), 0);
    // Nothing beyond the sets in use.
    EXPECT_EQ(b.mid(setOffset(1)), QByteArray(kDbSize - setOffset(1), '\0'));
}

TEST_F(MacroSetFiles, ReadFromBytes) {
    // The image holds two sets. "First" has one macro: a press and a release of key 0x41. "Second"
    // has an empty macro and one with a single delay, whose bytes 0x2C, 0x01 read little-endian as
    // 300 ms.
    const QByteArray image = rawDatabase({
        {QStringLiteral("First"), {{QStringLiteral("a"), {{4, 0, 1, 0, 0x41, 0}, {4, 0, 0, 0, 0x41, 0}}}}},
        {QStringLiteral("Second"),
         {{QStringLiteral("x"), {}}, {QStringLiteral("y"), {{6, 0, 0, 0, 0x2C, 0x01}}}}},
    });
    ASSERT_TRUE(kvtest::writeFile(path(), image));
    TdnMacroSetClass db;
    EXPECT_TRUE(db.LoadMacrosetDB(path()));
    // A well-formed file leaves no ".bad" copy.
    EXPECT_FALSE(QFile::exists(badPath()));
    // Until a switch the macro list holds no set's macros: nothing of it reaches a set.
    EXPECT_TRUE(db.CreateNewMacro(QStringLiteral("stray")));
    EXPECT_EQ(db.GetMacroSetListNames(), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    // A set is found by name without regard to letter case.
    EXPECT_EQ(db.GetMacroListNamesByMacroSetName(QStringLiteral("second")),
              (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(db.GetMacroListNamesByMacroSetIndex(0), QStringList{QStringLiteral("a")});
    // Index 2 is past the two sets, so there is no value at all, unlike the empty list returned
    // for an unknown name.
    EXPECT_FALSE(db.GetMacroListNamesByMacroSetIndex(2).has_value());
    EXPECT_TRUE(db.GetMacroListNamesByMacroSetName(QStringLiteral("none")).isEmpty());

    // Switching by name also ignores case, while the stored spelling "Second" is the one reported.
    db.SwitchToMacroSet(QStringLiteral("SECOND"));
    EXPECT_EQ(db.CurrentMacroSetName(), QStringLiteral("Second"));
    EXPECT_EQ(db.CurrentMacroSetIndex(), 1);
    TdnMacroClass& list = db.CurrentMacroClass();
    ASSERT_EQ(list.MacroListCount(), 2);
    // After a switch the set's first macro is current.
    EXPECT_EQ(list.MacroListIndex(), 0);
    list.setMacroListIndex(1);
    // The delay's word 0x012C is 300 ms.
    EXPECT_EQ(list.CurrentMacroAction()->TotalDelay(), 300u);

    // An unchanged database saves back to the same bytes.
    db.SaveMacroSetDB();
    // Every byte is preserved, including the bytes these tests do not interpret.
    EXPECT_EQ(kvtest::readFile(path()), image);
}

TEST_F(MacroSetFiles, StartUpCreatesTheDefaultDatabase) {
    {
        TdnMacroSetClass db;
        EXPECT_TRUE(db.LoadMacrosetDB(path()));
        // The missing file is written at once, empty.
        EXPECT_EQ(kvtest::readFile(path()), QByteArray(kDbSize, '\0'));
        // The freshly created database holds no sets.
        EXPECT_EQ(db.MacroSetCount(), 0);
    }
    // With the file removed, the next start creates it again, this time with the default set.
    ASSERT_TRUE(QFile::remove(path()));
    TdnMacroSetClass db;
    // Creates "DefaultMacroSet" with Macro1 and Macro2, numbered 0 and 1, makes it current and
    // writes the file.
    db.OpenWithDefaultMacroSet(path());
    const QByteArray b = kvtest::readFile(path());
    ASSERT_EQ(b.size(), kDbSize);
    EXPECT_EQ(le16(b, 0), 1u);
    EXPECT_EQ(textAt(b, setOffset(0), 30), QStringLiteral("DefaultMacroSet"));
    EXPECT_EQ(le16(b, setOffset(0) + 60), 2u);
    EXPECT_EQ(textAt(b, macroOffset(0, 0) + 782, 51), QStringLiteral("Macro1"));
    EXPECT_EQ(textAt(b, macroOffset(0, 1) + 782, 51), QStringLiteral("Macro2"));
    EXPECT_EQ(le16(b, macroOffset(0, 0) + 778), 0u);
    EXPECT_EQ(le16(b, macroOffset(0, 1) + 778), 1u);
    EXPECT_EQ(db.CurrentMacroSetName(), QStringLiteral("DefaultMacroSet"));
    EXPECT_EQ(db.CurrentMacroClass().MacroListCount(), 2);

    // A second start finds the set (in any letter case) and writes nothing.
    ASSERT_TRUE(kvtest::writeFile(path(), rawDatabase({{QStringLiteral("defaultmacroset"), {}}})));
    TdnMacroSetClass again;
    again.OpenWithDefaultMacroSet(path());
    EXPECT_EQ(again.CurrentMacroSetName(), QStringLiteral("defaultmacroset"));
    EXPECT_EQ(again.CurrentMacroClass().MacroListCount(), 0);
    // A macro count still zero shows that the start-up added no macros and did not rewrite the
    // set.
    EXPECT_EQ(le16(kvtest::readFile(path()), setOffset(0) + 60), 0u);
}

// A full database without "DefaultMacroSet" (21 sets of the user's): its first set is current, and a
// macro made then reaches the file.
TEST_F(MacroSetFiles, AFullDatabaseWithoutTheDefaultSetMakesItsFirstSetCurrent) {
    // 21 sets is all the image holds, so there is no room to add the default set.
    std::vector<std::pair<QString, std::vector<RawMacro>>> sets;
    for (int k = 0; k < 21; ++k)
        sets.push_back({QStringLiteral("Set%1").arg(k), {{QStringLiteral("m%1").arg(k), {}}}});
    ASSERT_TRUE(kvtest::writeFile(path(), rawDatabase(sets)));
    TdnMacroSetClass db;
    db.OpenWithDefaultMacroSet(path());
    EXPECT_EQ(db.MacroSetCount(), 21);
    EXPECT_EQ(db.CurrentMacroSetIndex(), 0);
    EXPECT_EQ(db.CurrentMacroSetName(), QStringLiteral("Set0"));
    EXPECT_EQ(db.CurrentMacroClass().MacroListCount(), 1);

    // The new macro goes into Set0 and reaches the file with no explicit save-back.
    ASSERT_TRUE(db.CreateNewMacro(QStringLiteral("new")));
    db.SaveMacroSetDB();
    TdnMacroSetClass again;
    ASSERT_TRUE(again.LoadMacrosetDB(path()));
    // The new macro is appended after m0, and Set1 is untouched.
    EXPECT_EQ(again.GetMacroListNamesByMacroSetIndex(0),
              (QStringList{QStringLiteral("m0"), QStringLiteral("new")}));
    EXPECT_EQ(again.GetMacroListNamesByMacroSetIndex(1), QStringList{QStringLiteral("m1")});

    // With room the start-up makes the default set, as always.
    sets.resize(3);
    ASSERT_TRUE(kvtest::writeFile(path(), rawDatabase(sets)));
    TdnMacroSetClass roomy;
    roomy.OpenWithDefaultMacroSet(path());
    EXPECT_EQ(roomy.CurrentMacroSetName(), QStringLiteral("DefaultMacroSet"));
    // The default set is appended after the three existing sets, at index 3.
    EXPECT_EQ(roomy.CurrentMacroSetIndex(), 3);
}

TEST_F(MacroSetFiles, ShortFileIsKeptAsBad) {
    QByteArray damaged = rawDatabase({{QStringLiteral("Mine"), {{QStringLiteral("keep"), {}}}}});
    damaged.chop(1); // 584,643 bytes
    ASSERT_TRUE(kvtest::writeFile(path(), damaged));
    TdnMacroSetClass db;
    db.OpenWithDefaultMacroSet(path());
    // The damaged bytes are copied unchanged to ".bad" before the database is replaced.
    EXPECT_EQ(kvtest::readFile(badPath()), damaged);
    // The copy is recorded once, as the pair of the original and the copy path, in the registry
    // under the temporary home.
    EXPECT_EQ(kv::TDamagedImages().TakeUnreported(), (std::vector<kv::TDamagedImage>{{path(), badPath()}}));
    EXPECT_TRUE(db.ReplacedAtOpen());
    EXPECT_EQ(db.SetMadeAtOpen(), QStringLiteral("DefaultMacroSet"));
    // Nothing of "Mine" is read from the short file; the replacement holds only the default set.
    EXPECT_EQ(db.GetMacroSetListNames(), QStringList{QStringLiteral("DefaultMacroSet")});
    const QByteArray b = kvtest::readFile(path());
    EXPECT_EQ(b.size(), kDbSize);
    EXPECT_EQ(textAt(b, setOffset(0), 30), QStringLiteral("DefaultMacroSet"));

    // A tiny file too.
    ASSERT_TRUE(kvtest::writeFile(path(), QByteArray("\x01\x00", 2)));
    TdnMacroSetClass tiny;
    // LoadMacrosetDB on its own reports the damage by returning false and reads no sets.
    EXPECT_FALSE(tiny.LoadMacrosetDB(path()));
    EXPECT_EQ(tiny.MacroSetCount(), 0);
    // The earlier ".bad" copy is replaced by this file's bytes.
    EXPECT_EQ(kvtest::readFile(badPath()), QByteArray("\x01\x00", 2));
    // The short file itself is not rewritten by the load.
    EXPECT_EQ(kvtest::readFile(path()).size(), 2);
}

TEST_F(MacroSetFiles, LongerFileUsesItsDatabasePart) {
    QByteArray image = rawDatabase({{QStringLiteral("DefaultMacroSet"), {{QStringLiteral("m"), {}}}}});
    // Pads the file to 600000 bytes, so 15356 extra bytes follow the database part.
    image.append(QByteArray(600000 - kDbSize, '\x5A'));
    ASSERT_TRUE(kvtest::writeFile(path(), image));
    TdnMacroSetClass db;
    EXPECT_TRUE(db.LoadMacrosetDB(path()));
    // A longer file is not treated as damaged.
    EXPECT_FALSE(QFile::exists(badPath()));
    EXPECT_EQ(db.GetMacroListNamesByMacroSetIndex(0), QStringList{QStringLiteral("m")});
    db.SaveMacroSetDB();
    // Saving writes only the first kDbSize bytes, so the trailing bytes are dropped.
    EXPECT_EQ(kvtest::readFile(path()), image.left(kDbSize));
}

TEST_F(MacroSetFiles, CountsOutOfRange) {
    // 31 macros in a set (the 31st never reaches the device), a macro of 200 actions.
    std::vector<RawMacro> macros;
    // 31 records fit the set block's slots but are more than the macro list keeps.
    for (int m = 0; m < 31; ++m)
        macros.push_back({QStringLiteral("M%1").arg(m), {}});
    QByteArray image = rawDatabase({{QStringLiteral("DefaultMacroSet"), macros}});
    // Raises macro 2's action count to 200, past the 128 actions its 768 bytes of action slots
    // hold.
    put32(image, macroOffset(0, 2) + 768, 200);
    ASSERT_TRUE(kvtest::writeFile(path(), image));

    TdnMacroSetClass db;
    // Out-of-range counts make the load return false and copy the file to ".bad", yet the sets are
    // still read.
    EXPECT_FALSE(db.LoadMacrosetDB(path()));
    EXPECT_EQ(kvtest::readFile(badPath()), image);
    db.SwitchToMacroSet(QStringLiteral("DefaultMacroSet"));
    TdnMacroClass& list = db.CurrentMacroClass();
    // The list keeps kMacroCount macros; the 31st is dropped.
    EXPECT_EQ(list.MacroListCount(), kMacroCount);
    auto device = std::make_unique<TMACROKEYINFOLIST>();
    list.GetMacroKeyInfoList(*device);
    EXPECT_EQ(device->nMacroInfoCount, kMacroCount);
    // The last kept macro, M29, is in device slot 29.
    EXPECT_EQ(device->MacroInfos[29].macroName(), QStringLiteral("M29"));
    list.setMacroListIndex(2);
    // Macro 2's action count is cut to kMacroActionCount.
    EXPECT_EQ(list.CurrentMacroAction()->MacroListCount(), kMacroActionCount);

    db.SaveMacroSetDB();
    const QByteArray b = kvtest::readFile(path());
    // The save writes the cut counts: 30 macros in the set header and 128 actions in macro 2.
    EXPECT_EQ(le16(b, setOffset(0) + 60), 30u);
    EXPECT_EQ(le32(b, macroOffset(0, 2) + 768), 128);

    // More than 21 sets: the first 21 are read.
    QByteArray many = rawDatabase({{QStringLiteral("S"), {}}});
    put16(many, 0, 40);
    // Names all 21 set blocks the image holds, while the header still claims 40.
    for (int s = 0; s < 21; ++s)
        putText(many, setOffset(s), QStringLiteral("S%1").arg(s));
    ASSERT_TRUE(kvtest::writeFile(path(), many));
    TdnMacroSetClass big;
    // The load returns false and reads 21 sets.
    EXPECT_FALSE(big.LoadMacrosetDB(path()));
    EXPECT_EQ(big.MacroSetCount(), 21);
    EXPECT_EQ(kvtest::readFile(badPath()), many);
    // With 21 sets the database is full, so another set is refused.
    EXPECT_FALSE(big.CreateNewMacroSet(QStringLiteral("another")));
    EXPECT_EQ(big.MacroSetCount(), 21);
    big.SaveMacroSetDB();
    // The header now states 21.
    EXPECT_EQ(le16(kvtest::readFile(path()), 0), 21u);
}

TEST_F(MacroSetFiles, DamagedFileIsNeverOverwrittenWithoutItsCopy) {
    // 100 bytes of a single value, far too short for a database.
    QByteArray damaged(100, '\x33');
    ASSERT_TRUE(kvtest::writeFile(path(), damaged));
    // Makes every atomic write to a path ending in ".bad" fail, so the damaged file cannot be
    // copied.
    setAtomicWriteFailure([](const QString& p) { return p.endsWith(QStringLiteral(".bad")); });
    TdnMacroSetClass db;
    // The load raises an EInOutError; its message is captured and checked after the hook is
    // cleared.
    const QString noCopy = failureOf([&] { db.LoadMacrosetDB(path()); });
    // Clears the hook right away, so the save below meets no injected failure.
    setAtomicWriteFailure({});
    // The copy is named once, with the reason.
    EXPECT_EQ(noCopy.count(badPath()), 1) << noCopy.toStdString();
    EXPECT_TRUE(noCopy.contains(QStringLiteral("(injected)"))) << noCopy.toStdString();
    db.CreateNewMacroSet(QStringLiteral("DefaultMacroSet"));
    // The save still throws, because the damaged file was never copied; the next check shows its
    // bytes unchanged.
    EXPECT_THROW(db.SaveMacroSetDB(), EInOutError);
    EXPECT_EQ(kvtest::readFile(path()), damaged);
}

TEST_F(MacroSetFiles, WriteFailures) {
    TdnMacroSetClass db;
    db.OpenWithDefaultMacroSet(path());
    // A snapshot of the file as start-up wrote it, with two macros.
    const QByteArray before = kvtest::readFile(path());
    db.CreateNewMacro(QStringLiteral("Macro3"));
    // Fails only writes to the database file itself.
    setAtomicWriteFailure([](const QString& p) { return p.endsWith(QStringLiteral("MacroSet.MSDB")); });
    const QString notWritten = failureOf([&] { db.SaveMacroSetDB(); });
    // A failed atomic write leaves the previous bytes in place.
    EXPECT_EQ(kvtest::readFile(path()), before);
    setAtomicWriteFailure({});
    // The file is named once, with the reason.
    EXPECT_EQ(notWritten.count(path()), 1) << notWritten.toStdString();
    EXPECT_TRUE(notWritten.contains(QStringLiteral("(injected)"))) << notWritten.toStdString();
    // Once the hook is gone the same save succeeds, and the set count shows three macros.
    db.SaveMacroSetDB();
    EXPECT_EQ(le16(kvtest::readFile(path()), setOffset(0) + 60), 3u);

    // A missing file whose folder does not exist cannot be created.
    TdnMacroSetClass nowhere;
    // The parent folder "missing" does not exist.
    const QString missing = dir.filePath(QStringLiteral("missing/MacroSet.MSDB"));
    const QString notCreated = failureOf([&] { nowhere.LoadMacrosetDB(missing); });
    EXPECT_EQ(notCreated.count(missing), 1) << notCreated.toStdString();
    // The message carries the system's text for ENOENT, as strerror gives it in the local
    // encoding.
    EXPECT_TRUE(notCreated.contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
        << notCreated.toStdString();
    // A path that exists but is no file is neither read nor replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.MSDB")));
    TdnMacroSetClass folder;
    // The load throws, and the next check shows the folder was not replaced by a file.
    EXPECT_THROW(folder.LoadMacrosetDB(dir.filePath(QStringLiteral("folder.MSDB"))), EInOutError);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder.MSDB"))).isDir());
    // Never loaded: nowhere to save.
    TdnMacroSetClass unloaded;
    // A database that was never loaded has no path, so saving throws.
    EXPECT_THROW(unloaded.SaveMacroSetDB(), EInOutError);
}

TEST(MacroSetNames, CaseOfAToZOnly) {
    // ASCII letters match across case.
    EXPECT_TRUE(SameMacroSetName(u"ABC", u"abc"));
    EXPECT_TRUE(SameMacroSetName(u"DefaultMacroSet", u"DEFAULTMACROSET"));
    EXPECT_FALSE(SameMacroSetName(u"\u00C4", u"\u00E4")); // Ä, ä
    EXPECT_FALSE(SameMacroSetName(u"ABC", u"ABCD"));
    EXPECT_FALSE(SameMacroSetName(u"[", u"{")); // not letters: 0x5B and 0x7B stay apart
    // '@' (0x40) and '`' (0x60) also differ by 0x20 but are not letters, so they stay apart.
    EXPECT_FALSE(SameMacroSetName(u"@", u"`"));

    TdnMacroSetClass db;
    EXPECT_TRUE(db.CreateNewMacroSet(QStringLiteral("ABC")));
    EXPECT_TRUE(db.MacroSetExist(QStringLiteral("abc")));
    // "abc" matches the existing "ABC" under case folding, so it is refused.
    EXPECT_FALSE(db.CreateNewMacroSet(QStringLiteral("abc")));
    // Ä and ä do not fold together, so they make two separate sets, three sets in all.
    EXPECT_TRUE(db.CreateNewMacroSet(QStringLiteral("\u00C4")));
    EXPECT_TRUE(db.CreateNewMacroSet(QStringLiteral("\u00E4")));
    EXPECT_EQ(db.MacroSetCount(), 3);
}

TEST(MacroSetNames, LengthLimits) {
    TdnMacroSetClass db;
    // 30 units fill the set name field exactly.
    const QString thirty(30, u'n');
    ASSERT_TRUE(db.CreateNewMacroSet(thirty));
    const TdnMacroListOfMacroSet& set = db.MacroSetList()[0];
    EXPECT_EQ(set.MacroSetName[29], u'n'); // no terminator when full
    EXPECT_EQ(set.macroSetName(), thirty);
    EXPECT_TRUE(db.MacroSetExist(thirty));
    // A longer name is cut to 30 characters: it is then the same set.
    EXPECT_FALSE(db.CreateNewMacroSet(thirty + QStringLiteral("more")));
    EXPECT_EQ(db.MacroSetCount(), 1);
    // The name is cut to the first 30 of its 40 units.
    EXPECT_EQ(TdnMacroSetClass::StoredMacroSetName(QString(40, u'q')), QString(30, u'q'));
}

TEST(MacroSetOperations, SetsAndSwitching) {
    TdnMacroSetClass db;
    // With no sets the current index is 0, not -1.
    EXPECT_EQ(db.CurrentMacroSetIndex(), 0);
    // Without a current set a save-back changes nothing.
    db.CreateNewMacroSet(QStringLiteral("A"));
    // -1 selects no set.
    db.SwitchToMacroSet(-1);
    EXPECT_EQ(db.CurrentMacroSetName(), QString());
    EXPECT_EQ(db.CurrentMacroSetIndex(), -1);
    // Creating a macro still succeeds, but into a list that belongs to no set, so set A keeps zero
    // macros.
    EXPECT_TRUE(db.CreateNewMacro(QStringLiteral("orphan")));
    EXPECT_EQ(db.MacroSetList()[0].MacroArrayCount, 0);

    // Switching loads A's own macros, not the orphan.
    db.SwitchToMacroSet(0);
    EXPECT_EQ(db.CurrentMacroClass().MacroListCount(), 0); // the set's own macros
    db.CreateNewMacro(QStringLiteral("a1"));
    // Creating B stores A's macro a1 back into A and makes B current.
    EXPECT_TRUE(db.CreateNewMacroSet(QStringLiteral("B")));
    EXPECT_EQ(db.CurrentMacroSetName(), QStringLiteral("B"));
    db.CreateNewMacro(QStringLiteral("b1"));
    // "a" matches A, so the create is refused, but A becomes current again with its one macro.
    EXPECT_FALSE(db.CreateNewMacroSet(QStringLiteral("a")));
    EXPECT_EQ(db.CurrentMacroSetName(), QStringLiteral("A"));
    EXPECT_EQ(db.CurrentMacroKeyInfoList().size(), 1u);
    EXPECT_EQ(db.CurrentMacroClass().MacroKeyInfoList()[0].macroName(), QStringLiteral("a1"));
    // No set 7 exists; the next line's name matches no set either.
    db.SwitchToMacroSet(7); // ignored
    db.SwitchToMacroSet(QStringLiteral("none"));
    EXPECT_EQ(db.CurrentMacroSetName(), QStringLiteral("A"));

    // "b" already exists as B under case folding.
    EXPECT_FALSE(db.ReNameMacroSet(QStringLiteral("A"), QStringLiteral("b")));
    // No set named Z exists.
    EXPECT_FALSE(db.ReNameMacroSet(QStringLiteral("Z"), QStringLiteral("C")));
    EXPECT_TRUE(db.ReNameMacroSet(QStringLiteral("a"), QStringLiteral("C")));
    EXPECT_EQ(db.GetMacroSetListNames(), (QStringList{QStringLiteral("C"), QStringLiteral("B")}));
    EXPECT_EQ(db.CurrentMacroSetName(), QStringLiteral("A")); // not updated by a rename

    // D is appended at index 2 and becomes current.
    EXPECT_TRUE(db.CreateNewMacroSet(QStringLiteral("D")));
    // Deleting the current set D makes the set before it, B, current.
    db.DeleteMacroSet(2);
    EXPECT_EQ(db.CurrentMacroSetName(), QStringLiteral("B"));
    // C is deleted by its case-folded name; B moves to index 0 and stays current.
    db.DeleteMacroSet(QStringLiteral("c"));
    EXPECT_EQ(db.CurrentMacroSetName(), QStringLiteral("B"));
    EXPECT_EQ(db.CurrentMacroSetIndex(), 0);
    db.DeleteMacroSet(0);
    EXPECT_EQ(db.MacroSetCount(), 0);
    db.SaveBackCurrentMacroClassDataToCurrentMacroList(); // no set: nothing happens
    // Deleting from an empty set list does nothing.
    db.DeleteMacroSet(0);
}

TEST_F(MacroSetFiles, DeletedMacroLeavesItsSlotBytes) {
    TdnMacroSetClass db;
    db.OpenWithDefaultMacroSet(path());
    // The third macro takes slot 2.
    ASSERT_TRUE(db.CreateNewMacro(QStringLiteral("Macro3")));
    db.SaveMacroSetDB();
    // Keeps slot 2's 896 bytes as written when there were three macros.
    const QByteArray third = kvtest::readFile(path()).mid(macroOffset(0, 2), kMacroSize);
    // Deleting Macro1 moves Macro2 to slot 0 and renumbers it.
    db.DeleteMacro(QStringLiteral("Macro1"));
    db.SaveMacroSetDB();
    const QByteArray b = kvtest::readFile(path());
    EXPECT_EQ(le16(b, setOffset(0) + 60), 2u);
    EXPECT_EQ(textAt(b, macroOffset(0, 0) + 782, 51), QStringLiteral("Macro2"));
    EXPECT_EQ(le16(b, macroOffset(0, 0) + 778), 0u);
    EXPECT_EQ(le16(b, macroOffset(0, 1) + 778), 1u);
    // The save writes only the counted slots, so slot 2 still holds the bytes of the earlier save.
    EXPECT_EQ(b.mid(macroOffset(0, 2), kMacroSize), third);

    EXPECT_TRUE(db.ReNameMacro(QStringLiteral("Macro2"), QStringLiteral("Renamed")));
    // Deletes "Renamed" at position 0, leaving Macro3 as the only macro.
    db.DeleteMacro(0);
    EXPECT_EQ(db.MacroSetList()[0].MacroArrayCount, 1);
    EXPECT_EQ(db.CurrentMacroKeyInfoList()[0].macroName(), QStringLiteral("Macro3"));
}

// Edits given up: the object returns to what it held, its current set and current macro included;
// the file is untouched until a save.
TEST_F(MacroSetFiles, RestoredStateGivesEveryEditUp) {
    TdnMacroSetClass db;
    db.OpenWithDefaultMacroSet(path());
    // Makes Macro2 current, so the restore must bring back index 1.
    db.CurrentMacroClass().setMacroListIndex(1);
    const QByteArray file = kvtest::readFile(path());
    // A snapshot of the sets, the current set and the current macro; the file is read separately
    // above.
    const TdnMacroSetState opened = db.TakeState();

    // Macros created, deleted and changed, another set made current.
    ASSERT_TRUE(db.CreateNewMacro(QStringLiteral("Macro3")));
    db.DeleteMacro(QStringLiteral("Macro1"));
    // Sets the auto-delay flag on Macro2, which is at position 0 after the delete. The restore
    // must clear it.
    db.CurrentMacroClass().SetMacroAutoDelay(0, 1);
    db.SaveBackCurrentMacroClassDataToCurrentMacroList();
    ASSERT_TRUE(db.CreateNewMacroSet(QStringLiteral("Other")));
    ASSERT_TRUE(db.CreateNewMacro(QStringLiteral("o1")));

    db.RestoreState(opened);
    EXPECT_EQ(db.MacroSetCount(), 1);
    EXPECT_EQ(db.CurrentMacroSetName(), QStringLiteral("DefaultMacroSet"));
    EXPECT_EQ(db.CurrentMacroSetIndex(), 0);
    EXPECT_EQ(db.GetMacroListNamesByMacroSetIndex(0).value_or(QStringList()),
              (QStringList{QStringLiteral("Macro1"), QStringLiteral("Macro2")}));
    const std::vector<TMACROKEYINFO>& macros = db.CurrentMacroClass().MacroKeyInfoList();
    ASSERT_EQ(macros.size(), 2u);
    EXPECT_EQ(macros[0].macroName(), QStringLiteral("Macro1"));
    // Macro2's auto-delay flag is back to 0.
    EXPECT_EQ(macros[1].nAutoAddDelay, 0);
    EXPECT_EQ(db.CurrentMacroKeyInfoList().size(), 2u);
    EXPECT_EQ(db.CurrentMacroClass().MacroListIndex(), 1);
    // The editor is rebuilt for macro 1, not left empty.
    ASSERT_NE(db.CurrentMacroClass().CurrentMacroAction(), nullptr);
    EXPECT_EQ(db.CurrentMacroClass().CurrentMacroAction()->MacroIndex(), 1);
    // The edits and the restore never touched the file.
    EXPECT_EQ(kvtest::readFile(path()), file);

    // Edits after the restore reach the set and the file as before.
    ASSERT_TRUE(db.CreateNewMacro(QStringLiteral("Macro3")));
    db.SaveMacroSetDB();
    TdnMacroSetClass reread;
    reread.LoadMacrosetDB(path());
    EXPECT_EQ(reread.GetMacroListNamesByMacroSetIndex(0).value_or(QStringList()),
              (QStringList{QStringLiteral("Macro1"), QStringLiteral("Macro2"), QStringLiteral("Macro3")}));
}
