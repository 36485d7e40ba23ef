// Stored records: byte-exact images, bounded text, clamped counts, images of any size.

#include "core/settings/ProfileRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

using namespace kv;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, so value 0x0102 with width 2 at offset 8 puts 0x02 at byte 8 and 0x01
// at byte 9. `at` throws on an offset past the image, so a wrong hand-built offset fails the test
// instead of writing out of bounds.
void putLE(Bytes& image, std::size_t offset, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        image.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

// Each UTF-16 unit takes two bytes, so unit i lands at offset + 2*i. No terminator is written; the
// test relies on the image already being zero there.
void putUnits(Bytes& image, std::size_t offset, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        putLE(image, offset + 2 * i, text[i], 2);
}

// Copies the view into a vector so that vector comparison checks every byte and reports the whole
// image on mismatch.
Bytes toBytes(QByteArrayView image) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(image.data());
    return Bytes(p, p + image.size());
}

QByteArray toQByteArray(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The fixed seed makes the image the same on every run. Each 32-bit draw keeps only its low byte.
Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(rng());
    return out;
}

// Value-initialises a record inside storage that held garbage, as the system creates records.
template <class T> struct CreatedInDirtyStorage {
    // The nonzero pattern goes in before construction, so a record type whose `T{}` left some
    // bytes uninitialised would show them in CreatedRecordIsAllZero.
    CreatedInDirtyStorage() {
        std::memset(storage.get(), 0xA5, sizeof(T));
        record = new (storage.get()) T{};
    }
    std::unique_ptr<unsigned char[]> storage{new unsigned char[sizeof(T) + alignof(T)]};
    T* record = nullptr;
};

// Absolute byte offset of ConfigInfo in the profile image. The expected offsets below are written
// as kConfig plus an offset inside ConfigInfo.
constexpr std::size_t kConfig = 872; // ConfigInfo inside a profile
// Byte stride of one button function record: button n starts at kConfig + n * kButton. For
// example, button 18's ButtonIndex is at kConfig + 18 * 4168 + 4148.
constexpr std::size_t kButton = 4168;

} // namespace

// ---------------------------------------------------------------------------------------------------
// One profile with distinctive values, against an image built by hand at absolute offsets.

TEST(ProfileRecordsGolden, ProfileImageMatchesHandBuiltImage) {
    // Heap-allocated because the record image is 142240 bytes.
    auto profile = std::make_unique<TMouseProfileInfo>();
    TMouseProfileInfo& p = *profile;
    p.ProfileHeader.FFileVersion = kProfileFileVersion;
    p.ProfileHeader.FProfileSize = 0x11223344u;
    p.ProfileHeader.FProfileUID.setDataTime(45000.5);
    // FunctionList starts at byte 72, so entry 799 lands at byte 871, the last byte before
    // ConfigInfo at 872.
    p.FunctionList.FunctionInfo[799] = 0x7E;

    TMOUSECONFIGINFO& c = p.ConfigInfo;
    TBUTTONFUNCINFO& b0 = c.ButtonFuncInfo[0];
    // Every field gets a value that differs from its neighbours, so a field at the wrong offset or
    // width shows up as a single mismatching byte.
    b0.SingleKeyInfo.nKeyValue1 = 0x41;
    b0.SingleKeyInfo.setSingleKeyText(u"A");
    b0.ComboKeyInfo.nModifier = 0x0A;
    b0.MediaKeyInfo.nKeyValue2 = 0x00E9;
    b0.setMacroSetName(u"Set");
    b0.MacroKeyInfo.nMacroIndex = 7;
    b0.MacroKeyInfo.MacroList[127].VALUE2 = 0x5A;
    b0.MacroKeyInfo.setMacroName(u"Mz");
    b0.AuxValue1 = 0xA1;
    b0.RawParams[0] = 0x13;
    b0.RawParams[2] = 0x37;
    b0.FireKeyInfo.KeyValue.nKeyValue1 = 0x20;
    // Stored as two's complement, so -2 appears as 0xFFFFFFFE in the four bytes at kConfig + 4140.
    b0.MouseKeyParam = -2;
    b0.AuxValue2 = 0xA2;
    b0.Reserved4145[0] = 0xB1;
    b0.Reserved4145[2] = 0xB3;
    b0.ButtonIndex = 0x0102;
    b0.FunctionIndex = 28;
    b0.FunctionGroup = 11;
    b0.FunctionType = 19;
    // Four distinct bytes, so reversed byte order or a two-byte field would fail.
    b0.FunctionCode = 0x01020304;
    c.ButtonFuncInfo[18].ButtonIndex = 18;
    c.ButtonFuncInfo[18].FunctionType = 13;
    // HWheelButtonFuncInfo starts at kConfig + 87528, which equals 21 * kButton. Entry 1 is one
    // stride further, and Reserved4164[3] is its last byte, at 4167.
    c.HWheelButtonFuncInfo[1].Reserved4164[3] = 0xEE;
    c.VWheelSpeed = 3;
    c.DoubleClickSpeed = 550;
    c.ReportRate = 1000;
    c.CurrentCPIIndex = 3;
    c.UseDiffentXY[4] = 1;
    c.CPIState[4].X = 3200;
    c.CPIState[4].Y = 1600;
    c.CPIState[4].Enabled = 1;
    c.CPILevel = 5;
    c.ApplicationList[0] = 0x61;
    c.LEDConfig = {0x10, 0x20, 0x30, 2, 3, 4};
    c.Sensorlift.SensorLift = 9;
    c.ButtonCount = 19;
    c.MacroPath.FilePath[1025] = 0x5F;
    // The largest int32, so all four bytes of the field are checked.
    c.FireKeyCount = 0x7FFFFFFF;

    p.HWheelFunctionList.FunctionInfo[0] = 0x48;
    p.VWheelFunctionList.FunctionInfo[0] = 0x56;
    p.MacroKeyInfoList.MacroInfos[29].nMacroIndex = 29;
    // 128 is the highest MacroListCount that the accessor returns unclamped.
    p.MacroKeyInfoList.MacroInfos[29].MacroListCount = 128;
    p.MacroKeyInfoList.nMacroInfoCount = 30;
    p.MacroInfoToDevice.MacroInfos[4].ErrorCount = 5;
    p.MacroInfoToDevice.nMacroInfoCount = 5;
    p.OtherConfig[0] = 0xC0;
    p.OtherConfig[27] = 0xC1;

    // Zero everywhere except the fields set above. The size equals the full profile record.
    Bytes expected(142240, 0);
    putLE(expected, 0, 259, 4);
    putLE(expected, 56, 0x11223344u, 4);
    putLE(expected, 64, 0x40E5F91000000000ull, 8); // 45000.5 as an IEEE-754 double
    putLE(expected, 72 + 799, 0x7E, 1);
    putLE(expected, kConfig + 2, 0x41, 2);
    putUnits(expected, kConfig + 6, u"A");
    putLE(expected, kConfig + 68 + 8, 0x0A, 2);
    putLE(expected, kConfig + 140 + 2, 0xE9, 2);
    putUnits(expected, kConfig + 208, u"Set");
    // Inside a button, MacroKeyInfo starts at 332. Its 128 macro actions of 6 bytes fill 768
    // bytes, and nMacroIndex sits at 778 within it.
    putLE(expected, kConfig + 332 + 778, 7, 2);
    // Action 127 starts at 127 * 6, and VALUE2 is its last byte, byte 5.
    putLE(expected, kConfig + 332 + 127 * 6 + 5, 0x5A, 1);
    putUnits(expected, kConfig + 332 + 782, u"Mz");
    putLE(expected, kConfig + 1240, 0xA1, 1);
    putLE(expected, kConfig + 4064, 0x13, 1);
    putLE(expected, kConfig + 4066, 0x37, 1);
    putLE(expected, kConfig + 4068 + 6, 0x20, 2);
    putLE(expected, kConfig + 4140, 0xFFFFFFFEu, 4);
    putLE(expected, kConfig + 4144, 0xA2, 1);
    putLE(expected, kConfig + 4145, 0xB1, 1);
    putLE(expected, kConfig + 4147, 0xB3, 1);
    putLE(expected, kConfig + 4148, 0x0102, 2);
    putLE(expected, kConfig + 4150, 28, 2);
    putLE(expected, kConfig + 4152, 11, 1);
    putLE(expected, kConfig + 4156, 19, 4);
    putLE(expected, kConfig + 4160, 0x01020304, 4);
    putLE(expected, kConfig + 18 * kButton + 4148, 18, 2);
    putLE(expected, kConfig + 18 * kButton + 4156, 13, 4);
    putLE(expected, kConfig + 87528 + kButton + 4167, 0xEE, 1);
    putLE(expected, kConfig + 95868, 3, 2);
    putLE(expected, kConfig + 95872, 550, 2);
    putLE(expected, kConfig + 95880, 1000, 2);
    // Absolute offset 96756 is kConfig + 95884.
    putLE(expected, 96756, 3, 4); // CurrentCPIIndex
    putLE(expected, kConfig + 95896 + 8, 1, 2);
    putLE(expected, kConfig + 95920 + 40, 3200, 2);
    putLE(expected, kConfig + 95920 + 42, 1600, 2);
    putLE(expected, kConfig + 95920 + 44, 1, 2);
    putLE(expected, kConfig + 96030, 5, 2);
    putLE(expected, kConfig + 96034, 0x61, 1);
    // Absolute offsets from here to the macro paths: 107166 is kConfig + 106294.
    putLE(expected, 107166, 0x040302302010ull, 6); // LEDConfig R G B BRIGHT SPEED SECOND
    putLE(expected, 107172, 9, 1);                 // Sensorlift
    putLE(expected, 107176, 19, 4);                // ButtonCount
    putLE(expected, kConfig + 107334 + 1025, 0x5F, 1);
    putLE(expected, kConfig + 108364, 0x7FFFFFFF, 4);
    putLE(expected, 109240, 0x48, 1);
    putLE(expected, 110040, 0x56, 1);
    // MacroKeyInfoList starts at 110840 with 896-byte entries. 30 entries end at 137720, where the
    // count is stored.
    putLE(expected, 110840 + 29 * 896 + 778, 29, 2);
    putLE(expected, 110840 + 29 * 896 + 768, 128, 4);
    putLE(expected, 137720, 30, 2);
    // MacroInfoToDevice starts at 137724. Five 896-byte entries end at 142204, the count's offset,
    // and OtherConfig follows at 142208.
    putLE(expected, 137724 + 4 * 896 + 892, 5, 4);
    putLE(expected, 142204, 5, 2);
    putLE(expected, 142208, 0xC0, 1);
    putLE(expected, 142235, 0xC1, 1);

    // Comparing byte by byte with ASSERT stops at the first differing offset and names it, instead
    // of dumping two 142240-byte arrays.
    const QByteArray image = recordImage(p);
    ASSERT_EQ(image.size(), 142240);
    const Bytes actual = toBytes(image);
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(actual[i], expected[i]) << "byte " << i;

    // And the other way: the hand-built image reads back into the same fields.
    const auto back =
        std::make_unique<TMouseProfileInfo>(recordFromImage<TMouseProfileInfo>(toQByteArray(expected)));
    // Valid because the hand-built image carries 259 in its first four bytes.
    EXPECT_TRUE(back->hasValidVersion());
    EXPECT_DOUBLE_EQ(back->ProfileHeader.FProfileUID.dataTime(), 45000.5);
    EXPECT_EQ(back->ConfigInfo.ButtonFuncInfo[0].MouseKeyParam, -2);
    EXPECT_EQ(back->ConfigInfo.ButtonFuncInfo[0].macroSetName(), QStringLiteral("Set"));
    EXPECT_EQ(back->ConfigInfo.ButtonFuncInfo[0].MacroKeyInfo.macroName(), QStringLiteral("Mz"));
    EXPECT_EQ(back->ConfigInfo.CPIState[4].X, 3200);
    EXPECT_EQ(back->ConfigInfo.LEDConfig.BREATH_SECOND, 4);
    // 19 is the top of the ButtonCount clamp, so the raw value comes back unchanged.
    EXPECT_EQ(back->ConfigInfo.buttonCount(), 19);
    EXPECT_EQ(back->MacroKeyInfoList.macroInfoCount(), 30);
    EXPECT_EQ(back->MacroKeyInfoList.MacroInfos[29].macroListCount(), 128);
}

// TALLGAMESINFO holds five 6190-byte entries (30950 bytes), then CurrentGame at 30950 and
// CurrentLanguage at 30952, for 30954 bytes in all.
TEST(ProfileRecordsGolden, SettingRecordsAndPayloadsAtTheirOffsets) {
    auto all = std::make_unique<TALLGAMESINFO>();
    all->Allgameset[0].EntryFlag = 1;
    all->Allgameset[4].setFileName(u"Profile5");
    all->Allgameset[4].setFilePath(u"/p");
    all->Allgameset[4].setKeyPath(u"k");
    all->Allgameset[4].setMacroFolder(u"m");
    all->Allgameset[4].StorageMode = kStorageFile;
    all->CurrentGame = 2;
    all->CurrentLanguage = 7;

    Bytes expected(30954, 0);
    putLE(expected, 0, 1, 2);
    // Entry layout: flag at 0, FilePath at 2 (2048 bytes), KeyPath at 2050, FileName at 4098 (42
    // bytes), MacroFolder at 4140, StorageMode at 6188.
    const std::size_t e4 = 4 * 6190;
    putUnits(expected, e4 + 2, u"/p");
    putUnits(expected, e4 + 2050, u"k");
    putUnits(expected, e4 + 4098, u"Profile5");
    putUnits(expected, e4 + 4140, u"m");
    putLE(expected, e4 + 6188, 1, 1);
    putLE(expected, 30950, 2, 2);
    putLE(expected, 30952, 7, 1);
    EXPECT_EQ(toBytes(recordImage(*all)), expected);

    auto group = std::make_unique<TProfileSettingGroup>();
    group->CurrentProfileGroup = 1;
    // A zero index leaves the image unchanged, so no putLE is needed for it.
    group->ProfileIndexOfProfileGroup[0] = 0;
    group->ProfileIndexOfProfileGroup[1] = 4;
    group->ProfileSettingList[0].setFileName(u"G");
    group->ProfileSettingList[4].StorageMode = kStorageFile;
    // CurrentProfileGroup and two 4-byte indexes take bytes 0 to 11, so the entry list starts at
    // 12.
    Bytes g(30964, 0);
    putLE(g, 0, 1, 4);
    putLE(g, 8, 4, 4);
    putUnits(g, 12 + 4098, u"G");
    putLE(g, 12 + 4 * 6190 + 6188, 1, 1);
    EXPECT_EQ(toBytes(recordImage(*group)), g);

    // A macro action is 6 bytes. The action code comes first, and setDelayMs(300) stores 300 =
    // 0x012C as bytes 44, 1 in the last two.
    TMACROKEY delay{kMacroActionDelay, 0, 0, 0};
    delay.setDelayMs(300);
    EXPECT_EQ(toBytes(recordImage(delay)), (Bytes{6, 0, 0, 0, 44, 1}));
    TMACROKEY key{kMacroActionKey, 1, 0, 0};
    // A key action keeps the key code in byte 4 and the extended flag in byte 5, and keyCode and
    // keyExtended read them from there.
    key.setKey(0x25, 1);
    EXPECT_EQ(toBytes(recordImage(key)), (Bytes{4, 0, 1, 0, 0x25, 1}));
    EXPECT_EQ(key.keyCode(), 0x25);
    EXPECT_EQ(key.keyExtended(), 1);

    // Loop count, delay and key code take bytes 0 to 5. The embedded KeyValue starts at 6, so its
    // extended flag lands at 8 and its text at 10.
    TADVANCEDFIREKEYINFO fire{};
    fire.nLoopCount = 3;
    fire.DelyValue = 0x0140;
    fire.KeyCode = 129;
    fire.KeyValue.nKey1Extended = 1;
    fire.KeyValue.setSingleKeyText(u"Q");
    Bytes f(72, 0);
    putLE(f, 0, 3, 2);
    putLE(f, 2, 0x0140, 2);
    putLE(f, 4, 129, 2);
    putLE(f, 8, 1, 2);
    putUnits(f, 10, u"Q");
    EXPECT_EQ(toBytes(recordImage(fire)), f);

    TCOMBOKEYINFO combo{};
    combo.nKeyValue2 = 0x43;
    combo.nKey2Extended = 1;
    combo.setComboKeyText(u"Ctrl+C");
    // Same 72-byte size as the fire record, with its text also at byte 10. Here the second key
    // value and flag sit at bytes 4 and 6.
    Bytes cb(72, 0);
    putLE(cb, 4, 0x43, 2);
    putLE(cb, 6, 1, 2);
    putUnits(cb, 10, u"Ctrl+C");
    EXPECT_EQ(toBytes(recordImage(combo)), cb);
}

// ---------------------------------------------------------------------------------------------------
// Any image round-trips byte for byte, padding and reserved bytes included.

template <class T> class RecordImageRoundTrip : public ::testing::Test {};
using AllRecords =
    ::testing::Types<TMouseProfileInfo, TProfileHeader, TMOUSECONFIGINFO, TBUTTONFUNCINFO, TMACROKEYINFO,
                     TMACROKEYINFOLIST, TMACROINFOLIST_TO_DEVICE, TPROFILESETTINGINFO, TALLGAMESINFO,
                     TProfileSettingGroup, TSINGLEKEYINFO, TCOMBOKEYINFO, TADVANCEDFIREKEYINFO,
                     THID_CODE_INFO, TMACROKEY, TCPISTATE, TLEDCONFIG, TSENSORLIFT, TFUNCTIONLIST,
                     TPROFILE_MACRO_PATH, TProfileUIDData>;
// Instantiates every TYPED_TEST below once for each record type in AllRecords.
TYPED_TEST_SUITE(RecordImageRoundTrip, AllRecords);

TYPED_TEST(RecordImageRoundTrip, RandomImageSurvivesReadCopyAndWrite) {
    using T = TypeParam;
    // The seed depends on the record size, so records of different sizes get different byte
    // patterns.
    const Bytes random = randomBytes(sizeof(T), 20261214u + static_cast<unsigned>(sizeof(T)));
    auto record = std::make_unique<T>();
    // A full-length image is consumed exactly, and the returned count equals the record size.
    EXPECT_EQ(readRecordImage(*record, toQByteArray(random)), sizeof(T));
    // Random bytes also fill padding and reserved areas, so a write that rebuilt fields one by one
    // would lose them and fail here.
    EXPECT_EQ(toBytes(recordImage(*record)), random);

    // Records are passed and assigned as value copies: a copy carries every byte.
    auto copy = std::make_unique<T>(*record);
    // The copy constructor and assignment run in sequence; memcmp on the raw bytes then shows that
    // both carry padding along.
    auto assigned = std::make_unique<T>();
    *assigned = *copy;
    const auto bytes = recordBytes(*assigned);
    EXPECT_EQ(std::memcmp(bytes.data(), random.data(), sizeof(T)), 0);
}

// Every byte, padding included, must be zero after value-initialisation, even in storage that held
// the 0xA5 pattern.
TYPED_TEST(RecordImageRoundTrip, CreatedRecordIsAllZero) {
    using T = TypeParam;
    CreatedInDirtyStorage<T> created;
    const auto bytes = recordBytes(*created.record);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], std::byte{0}) << "byte " << i;
}

TEST(ProfileRecordsImages, OutOfRangeValuesSurviveTheRoundTrip) {
    // The accessors clamp what they hand out; the stored bytes stay what they were.
    auto profile = std::make_unique<TMouseProfileInfo>();
    // All three values lie outside their accessor ranges: 1000 is above 19, -7 is below 0, and
    // 0xFFFF is above 30.
    profile->ConfigInfo.ButtonCount = 1000;
    profile->ConfigInfo.CurrentCPIIndex = -7;
    profile->MacroKeyInfoList.nMacroInfoCount = 0xFFFF;
    const QByteArray before = recordImage(*profile);
    const auto back = std::make_unique<TMouseProfileInfo>(recordFromImage<TMouseProfileInfo>(before));
    EXPECT_EQ(back->ConfigInfo.buttonCount(), 19);
    EXPECT_EQ(back->ConfigInfo.currentCPIIndex(), 0);
    EXPECT_EQ(back->MacroKeyInfoList.macroInfoCount(), 30);
    // Re-encoding gives the original image, so clamping happens only in the accessors and never in
    // the stored fields.
    EXPECT_EQ(recordImage(*back), before);
    EXPECT_EQ(back->ConfigInfo.ButtonCount, 1000);
}

TEST(ProfileRecordsImages, ShortAndLongImagesStayInBounds) {
    // Larger than any record, so the same buffer serves as both a short prefix and an over-long
    // image.
    const Bytes random = randomBytes(200000, 7);

    // Short: as far as the image goes; the rest is what the caller chose.
    TMACROKEYINFO fill{};
    // Distinctive fill values, so the bytes beyond the 100-byte image can be traced back to
    // `fill`.
    fill.Version = 0xDEADBEEF;
    fill.ErrorCount = 3;
    const QByteArray shortImage = toQByteArray(Bytes(random.begin(), random.begin() + 100));
    // The result starts as a copy of `fill`, and then the first 100 image bytes are written over
    // it.
    const TMACROKEYINFO made = recordFromImage(shortImage, fill);
    const Bytes madeBytes = toBytes(recordImage(made));
    EXPECT_TRUE(std::equal(madeBytes.begin(), madeBytes.begin() + 100, random.begin()));
    const Bytes fillBytes = toBytes(recordImage(fill));
    EXPECT_TRUE(std::equal(madeBytes.begin() + 100, madeBytes.end(), fillBytes.begin() + 100));
    // Version lies beyond byte 100 of the record, so it keeps the fill value.
    EXPECT_EQ(made.Version, 0xDEADBEEFu);

    // Zero fill when no record is given.
    const TMACROKEYINFO zeroFilled = recordFromImage<TMACROKEYINFO>(shortImage);
    // Without a fill record, the part the image does not cover starts from zero.
    EXPECT_EQ(zeroFilled.Version, 0u);

    // Long: the record part only.
    auto profile = std::make_unique<TMouseProfileInfo>();
    // Only the first 142240 bytes are taken, and the count returned is the record size, not the
    // image size.
    EXPECT_EQ(readRecordImage(*profile, toQByteArray(random)), sizeof(TMouseProfileInfo));
    EXPECT_EQ(toBytes(recordImage(*profile)), Bytes(random.begin(), random.begin() + 142240));

    // Empty or missing: nothing changes.
    TLEDCONFIG led{1, 2, 3, 4, 5, 6};
    // An empty view and a null pointer both read nothing and return 0, leaving the record as it
    // was.
    EXPECT_EQ(readRecordImage(led, QByteArrayView()), 0u);
    EXPECT_EQ(readRecordImage(led, nullptr, 6), 0u);
    EXPECT_EQ(led.BREATH_SECOND, 6);
    const std::byte three[3] = {std::byte{9}, std::byte{8}, std::byte{7}};
    // Three bytes overwrite only R, G and B; the other three fields keep 4, 5 and 6.
    EXPECT_EQ(readRecordImage(led, std::span<const std::byte>(three)), 3u);
    EXPECT_EQ(toBytes(recordImage(led)), (Bytes{9, 8, 7, 4, 5, 6}));
}

// ---------------------------------------------------------------------------------------------------
// Fixed UTF-16 text

TEST(ProfileRecordsText, FullNameWithoutTerminatorReadsBounded) {
    // Another installation wrote 51 units and no zero; the bytes after the name are not text.
    TMACROKEYINFO macro{};
    // Fills all kMacroNameCapacity units, 51 here, with no zero. Unit 50 gets 'a' + 24, which is
    // 'y'.
    for (int i = 0; i < kMacroNameCapacity; ++i)
        macro.szMacroName[i] = static_cast<char16_t>(u'a' + i % 26);
    macro.Version = 0x00420041; // would read as "AB" if the reader ran on
    macro.HaveErrors = 0x00440043;
    const QString name = macro.macroName();
    // Reading stops at the capacity, so the name has 51 characters and none of the bytes of
    // Version or HaveErrors.
    EXPECT_EQ(name.size(), kMacroNameCapacity);
    EXPECT_TRUE(name.endsWith(QChar(u'a' + 50 % 26)));
    EXPECT_EQ(fixedTextView(macro.szMacroName).size(), 51u);
    // With a limit of 0, the length counts nothing.
    EXPECT_EQ(fixedTextLength(macro.szMacroName, 0), 0u);
}

TEST(ProfileRecordsText, SettingTruncatesAndZeroFills) {
    TMACROKEYINFO macro{};
    macro.Version = 0x01020304;

    // A long name first leaves units behind that a shorter one must clear.
    const QString sixty(60, QChar(u'x'));
    // The sixty characters are cut to 50, so the last unit stays the terminator and the write
    // never reaches Version.
    EXPECT_EQ(setFixedText(macro.szMacroName, sixty), 50u);
    EXPECT_EQ(macro.macroName(), QString(50, QChar(u'x')));
    EXPECT_EQ(macro.szMacroName[50], u'\0');
    EXPECT_EQ(macro.Version, 0x01020304u);

    // The shorter name must zero units 6 to 50 that the 50-character name filled.
    macro.setMacroName(u"Macro1");
    EXPECT_EQ(macro.macroName(), QStringLiteral("Macro1"));
    for (int i = 6; i < kMacroNameCapacity; ++i)
        ASSERT_EQ(macro.szMacroName[i], u'\0') << "unit " << i;

    // Exactly 50 characters: units 0..49, unit 50 the zero.
    const QString fifty(50, QChar(u'y'));
    EXPECT_EQ(setFixedText(macro.szMacroName, fifty), 50u);
    EXPECT_EQ(macro.szMacroName[49], u'y');
    EXPECT_EQ(macro.szMacroName[50], u'\0');

    // Text stops at an embedded zero, and the rest is cleared.
    EXPECT_EQ(setFixedText(macro.szMacroName, std::u16string_view(u"ab\0cd", 5)), 2u);
    // Setting "ab" before the embedded zero clears both the zero's slot and everything after it.
    EXPECT_EQ(macro.szMacroName[3], u'\0');

    // Empty text clears everything.
    setFixedText(macro.szMacroName, QString());
    // Setting an empty QString clears every unit, so the length up to the full capacity is 0.
    EXPECT_EQ(fixedTextLength(macro.szMacroName, kMacroNameCapacity), 0u);
}

// SingleKeyText holds 31 units: 30 text units plus the terminator.
TEST(ProfileRecordsText, TruncationNeverSplitsASurrogatePair) {
    TSINGLEKEYINFO key{};
    // 29 letters then a character outside the basic plane: the pair would need units 29 and 30,
    // but unit 30 is kept for the terminator.
    std::u16string text(29, u'k');
    text += u"\U0001F600";
    // Only the 29 letters are written, because half a surrogate pair would be invalid text.
    EXPECT_EQ(setFixedText(key.SingleKeyText, text), 29u);
    EXPECT_EQ(key.SingleKeyText[29], u'\0');
    // One letter less: the pair fits.
    text.erase(0, 1);
    // 28 letters plus the 2-unit pair make exactly 30 units, which fits.
    EXPECT_EQ(setFixedText(key.SingleKeyText, text), 30u);
    EXPECT_EQ(key.singleKeyText(), QString::fromStdU16String(text));
}

TEST(ProfileRecordsText, PathsAndNamesOfStoreDescriptors) {
    auto info = std::make_unique<TPROFILESETTINGINFO>();
    // Letters outside ASCII are kept as UTF-16 units and come back unchanged.
    info->setFileName(QStringLiteral("GameProfile_ÄÖ_1"));
    info->setFilePath(QString(2000, QChar(u'p')));
    EXPECT_EQ(info->fileName(), QStringLiteral("GameProfile_ÄÖ_1"));
    // FilePath has 1024 units (2048 bytes), so 2000 characters keep 1023. FileName has 21 units
    // (42 bytes), so 40 characters keep 20.
    EXPECT_EQ(info->filePath().size(), 1023);
    info->setFileName(QString(40, QChar(u'n')));
    EXPECT_EQ(info->fileName().size(), 20);
}

// ---------------------------------------------------------------------------------------------------
// Counts and indexes from outside

TEST(ProfileRecordsAccessors, ClampedToWhatFits) {
    // Each case holds a raw stored value and the value its accessor must return; `what` labels a
    // failure.
    struct Case {
        const char* what;
        long long stored;
        int expected;
    };
    auto config = std::make_unique<TMOUSECONFIGINFO>();
    // buttonCount clamps to the range 0 to 19.
    for (const Case& c :
         {Case{"ButtonCount", -1, 0}, Case{"ButtonCount", 18, 18}, Case{"ButtonCount", 19, 19},
          Case{"ButtonCount", 20, 19}, Case{"ButtonCount", 0x7FFFFFFF, 19}}) {
        config->ButtonCount = static_cast<std::int32_t>(c.stored);
        EXPECT_EQ(config->buttonCount(), c.expected) << c.what << " " << c.stored;
    }
    for (const Case& c : {Case{"CurrentCPIIndex", -3, 0}, Case{"CurrentCPIIndex", 4, 4},
                          Case{"CurrentCPIIndex", 5, 4}, Case{"CurrentCPIIndex", -2147483647 - 1, 0}}) {
        config->CurrentCPIIndex = static_cast<std::int32_t>(c.stored);
        EXPECT_EQ(config->currentCPIIndex(), c.expected) << c.what << " " << c.stored;
    }
    // cpiLevel is unsigned and capped at 5.
    for (const Case& c : {Case{"CPILevel", 0, 0}, Case{"CPILevel", 5, 5}, Case{"CPILevel", 11, 5},
                          Case{"CPILevel", 0xFFFF, 5}}) {
        config->CPILevel = static_cast<std::uint16_t>(c.stored);
        EXPECT_EQ(config->cpiLevel(), c.expected) << c.what << " " << c.stored;
    }

    TMACROKEYINFO macro{};
    // macroListCount clamps to the range 0 to 128.
    for (const Case& c : {Case{"MacroListCount", -5, 0}, Case{"MacroListCount", 59, 59},
                          Case{"MacroListCount", 128, 128}, Case{"MacroListCount", 129, 128}}) {
        macro.MacroListCount = static_cast<std::int32_t>(c.stored);
        EXPECT_EQ(macro.macroListCount(), c.expected) << c.what << " " << c.stored;
    }
    // macroIndex caps at 29. macroIndexInRange tells whether the raw value was below 30, so a
    // caller can tell a clamp from a real 29.
    for (const Case& c : {Case{"nMacroIndex", 0, 0}, Case{"nMacroIndex", 29, 29}, Case{"nMacroIndex", 30, 29},
                          Case{"nMacroIndex", 0xFFFF, 29}}) {
        macro.nMacroIndex = static_cast<std::uint16_t>(c.stored);
        EXPECT_EQ(macro.macroIndex(), c.expected) << c.what << " " << c.stored;
        EXPECT_EQ(macro.macroIndexInRange(), c.stored < 30) << c.what << " " << c.stored;
    }

    auto list = std::make_unique<TMACROKEYINFOLIST>();
    auto toDevice = std::make_unique<TMACROINFOLIST_TO_DEVICE>();
    // The list count caps at its 30 entries, and the to-device count at its 5.
    for (const Case& c : {Case{"list", 0, 0}, Case{"list", 30, 30}, Case{"list", 31, 30}}) {
        list->nMacroInfoCount = static_cast<std::uint16_t>(c.stored);
        EXPECT_EQ(list->macroInfoCount(), c.expected) << c.what << " " << c.stored;
    }
    for (const Case& c : {Case{"to device", 5, 5}, Case{"to device", 6, 5}, Case{"to device", 30, 5}}) {
        toDevice->nMacroInfoCount = static_cast<std::uint16_t>(c.stored);
        EXPECT_EQ(toDevice->macroInfoCount(), c.expected) << c.what << " " << c.stored;
    }
}

// Selections that are out of range fall back to 0 instead of the highest allowed value:
// CurrentGame 5 gives 0, not 4.
TEST(ProfileRecordsAccessors, SelectionsOutOfRangeFallBackToTheFirst) {
    auto all = std::make_unique<TALLGAMESINFO>();
    for (const auto& [stored, expected] : {std::pair{0, 0}, {4, 4}, {5, 0}, {0xFFFF, 0}}) {
        all->CurrentGame = static_cast<std::uint16_t>(stored);
        EXPECT_EQ(all->currentGame(), expected) << stored;
    }

    TPROFILESETTINGINFO& entry = all->Allgameset[1];
    for (const auto& [stored, expected] : {std::pair{0, 0}, {1, 1}, {2, 0}, {0xFF, 0}}) {
        entry.StorageMode = static_cast<std::uint8_t>(stored);
        // Only 0 and 1 are valid storage modes; any other byte reads as 0.
        EXPECT_EQ(entry.storageMode(), expected) << stored;
    }

    auto group = std::make_unique<TProfileSettingGroup>();
    for (const auto& [stored, expected] : {std::pair{0, 0}, {1, 1}, {2, 0}, {-1, 0}}) {
        group->CurrentProfileGroup = stored;
        EXPECT_EQ(group->currentProfileGroup(), expected) << stored;
    }
    group->ProfileIndexOfProfileGroup[0] = 3;
    group->ProfileIndexOfProfileGroup[1] = 5;
    // An index stored above 4 reads as 0, and so does a group number outside 0 to 1, whether 2 or
    // -1.
    EXPECT_EQ(group->profileIndexOfGroup(0), 3);
    EXPECT_EQ(group->profileIndexOfGroup(1), 0);
    EXPECT_EQ(group->profileIndexOfGroup(2), 0);
    EXPECT_EQ(group->profileIndexOfGroup(-1), 0);
}
