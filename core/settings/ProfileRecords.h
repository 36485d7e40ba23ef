#pragma once
// The stored records of the mouse software: one game profile with everything inside it
// (TMouseProfileInfo: TProfileHeader, TMOUSECONFIGINFO with its TBUTTONFUNCINFO, TCPISTATE, TLEDCONFIG,
// TSENSORLIFT ...), the store descriptors of the profiles (TProfileSettingGroup, TPROFILESETTINGINFO,
// TALLGAMESINFO), the macro records (TMACROKEYINFO, TMACROKEY, TMACROKEYINFOLIST,
// TMACROINFOLIST_TO_DEVICE) and the key payloads that the dialogs exchange (TSINGLEKEYINFO,
// TCOMBOKEYINFO, TADVANCEDFIREKEYINFO, THID_CODE_INFO).
//
// Every record here is a file format. Its exact byte image (little-endian, aligned as the original
// toolchain laid it out: each field at a multiple of min(its size, 8), the record rounded up to its
// largest field) is a registry binary value, a .pfd file or a slot of the macro database, and other
// installations read and write the same images. So:
//  - every gap and every reserved block is a named byte array: the compiler inserts no padding, and a
//    memcpy of the record is its image (checked below for every field);
//  - a record the system creates starts as all zero bytes (value-initialise it: `T r{};`);
//  - counts and indexes inside an image come from outside (another program, another installation, a
//    damaged file): read them through the clamped accessors, which never change the raw bytes, so an
//    image always round-trips byte for byte;
//  - fixed UTF-16 text arrays need no terminator when full: read them with the bounded helpers.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace kv {

// ---------------------------------------------------------------------------------------------------
// Constants of the records

inline constexpr std::int32_t kProfileFileVersion = 259; // FFileVersion of every valid profile

inline constexpr int kProfileCount = 5;           // game profiles of the mouse
inline constexpr int kProfileGroupCount = 2;      // entries of ProfileIndexOfProfileGroup
inline constexpr int kButtonFuncInfoCount = 19;   // entries of ButtonFuncInfo (ButtonCount at most)
inline constexpr int kAssignableButtonCount = 18; // entries 0..17 are the assignable buttons
inline constexpr int kWheelButtonFuncInfoCount = 2;
inline constexpr int kCPIStateCount = 11;           // DPI slots in a profile
inline constexpr int kCPILevelCount = 5;            // DPI levels in use (entries 0..4, CPILevel at most)
inline constexpr int kMacroActionCount = 128;       // actions of one macro (MacroListCount at most)
inline constexpr int kMacroCount = 30;              // macros of a list, also the macro slots of the mouse
inline constexpr int kMacroToDeviceCount = 5;       // macros of TMACROINFOLIST_TO_DEVICE
inline constexpr int kMacroNameCapacity = 51;       // UTF-16 units of szMacroName
inline constexpr int kMacroNameMaxLength = 50;      // characters of a macro name (one unit for the zero)
inline constexpr int kKeyTextCapacity = 31;         // UTF-16 units of key texts and macro (set) names
inline constexpr int kSettingPathCapacity = 1024;   // UTF-16 units of FilePath, KeyPath, MacroFolder
inline constexpr int kSettingFileNameCapacity = 21; // UTF-16 units of FileName
inline constexpr int kOtherConfigImageSize = 28;    // opaque bytes of OtherConfig in a profile image

// nKeyType of a macro action (TMACROKEY).
inline constexpr std::uint16_t kMacroActionMouseButton = 1;
inline constexpr std::uint16_t kMacroActionKey = 4;
inline constexpr std::uint16_t kMacroActionDelay = 6;
inline constexpr std::uint16_t kMacroActionLoop = 7; // exists only in the device encoding

// StorageMode of a profile's store descriptor.
inline constexpr std::uint8_t kStorageRegistry = 0;
inline constexpr std::uint8_t kStorageFile = 1;

namespace detail {
constexpr int clampCount(long long value, int maxValue) noexcept {
    return value < 0 ? 0 : (value > maxValue ? maxValue : static_cast<int>(value));
}
constexpr int indexOrZero(long long value, int count) noexcept {
    return (value >= 0 && value < count) ? static_cast<int>(value) : 0;
}
} // namespace detail

// ---------------------------------------------------------------------------------------------------
// Fixed UTF-16 text

// Length of the text in a fixed array: up to the first zero unit, or the whole array when it has none.
std::size_t fixedTextLength(const char16_t* units, std::size_t capacity) noexcept;
// The text of a fixed array, read bounded by its capacity.
QString fixedTextToQString(const char16_t* units, std::size_t capacity);
// Stores `text` into a fixed array: cut at its first zero unit, truncated to capacity - 1 units (a
// terminator always follows; a surrogate pair is never split), every unit after it set to zero.
// Returns the number of units stored.
std::size_t storeFixedText(char16_t* units, std::size_t capacity, QStringView text) noexcept;
std::size_t storeFixedText(char16_t* units, std::size_t capacity, std::u16string_view text) noexcept;

template <std::size_t N> std::u16string_view fixedTextView(const char16_t (&units)[N]) noexcept {
    return std::u16string_view(units, fixedTextLength(units, N));
}
template <std::size_t N> QString fixedText(const char16_t (&units)[N]) {
    return fixedTextToQString(units, N);
}
template <std::size_t N> std::size_t setFixedText(char16_t (&units)[N], QStringView text) noexcept {
    return storeFixedText(units, N, text);
}
template <std::size_t N> std::size_t setFixedText(char16_t (&units)[N], std::u16string_view text) noexcept {
    return storeFixedText(units, N, text);
}
template <std::size_t N> std::size_t setFixedText(char16_t (&units)[N], const QString& text) noexcept {
    return storeFixedText(units, N, QStringView(text));
}
template <std::size_t N> std::size_t setFixedText(char16_t (&units)[N], const std::u16string& text) noexcept {
    return storeFixedText(units, N, std::u16string_view(text));
}
template <std::size_t N> std::size_t setFixedText(char16_t (&units)[N], const char16_t* text) noexcept {
    return storeFixedText(units, N, std::u16string_view(text));
}

// ---------------------------------------------------------------------------------------------------
// The records

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wpadded"
#endif

// 8-byte creation stamp with three views: the raw bytes, a TDateTime (days since 30 December 1899, the
// fraction being the time of day) and a plain double. Kept as bytes so that any 8 bytes round-trip.
struct alignas(8) TProfileUIDData {
    std::uint8_t RawData[8];

    double dataTime() const noexcept { return doubleData(); }
    void setDataTime(double value) noexcept { setDoubleData(value); }
    double doubleData() const noexcept {
        double value;
        std::memcpy(&value, RawData, sizeof value);
        return value;
    }
    void setDoubleData(double value) noexcept { std::memcpy(RawData, &value, sizeof value); }
};

struct TProfileHeader {
    std::int32_t FFileVersion; // kProfileFileVersion in every valid profile
    std::uint8_t FFileType[8];
    std::uint8_t FFileName[44];
    std::uint32_t FProfileSize;
    std::uint8_t Padding60[4];
    TProfileUIDData FProfileUID;
};

struct TFUNCTIONLIST {
    std::uint8_t FunctionInfo[800];
};

struct TPROFILE_MACRO_PATH {
    std::uint8_t FilePath[1026];
};

struct TSINGLEKEYINFO {
    std::uint16_t nKeyValue1;    // Windows virtual-key code
    std::uint16_t nKey1Extended; // extended-key flag
    char16_t SingleKeyText[31];  // empty: the caption comes from the key tables

    QString singleKeyText() const { return fixedText(SingleKeyText); }
    void setSingleKeyText(QStringView text) noexcept { setFixedText(SingleKeyText, text); }
};

struct TCOMBOKEYINFO {
    std::uint16_t nKeyValue1; // first key (0 = none)
    std::uint16_t nKey1Extended;
    std::uint16_t nKeyValue2; // second key (0 = none)
    std::uint16_t nKey2Extended;
    std::uint16_t nModifier; // 1 Alt, 2 Ctrl, 4 Shift, 8 Windows key
    char16_t ComboKeyText[31];

    QString comboKeyText() const { return fixedText(ComboKeyText); }
    void setComboKeyText(QStringView text) noexcept { setFixedText(ComboKeyText, text); }
};

struct TADVANCEDFIREKEYINFO {
    std::uint16_t nLoopCount; // shots, 1..255
    std::uint16_t DelyValue;  // milliseconds between shots, 1..255
    std::uint16_t KeyCode;    // 129 left, 130 right, 132 middle button; else the HID usage of the key
    TSINGLEKEYINFO KeyValue;
};

struct THID_CODE_INFO {
    std::uint16_t nKeyValue1;
    std::uint16_t nKeyValue2;
    std::uint16_t nModifier;
};

// One macro action. The two value bytes mean different things by nKeyType: key code and extended flag
// (key), button value (mouse button), low and high byte of a delay in milliseconds or of a loop count.
struct TMACROKEY {
    std::uint16_t nKeyType;  // kMacroAction...
    std::uint16_t nKeyState; // 1 press, 0 release (0 for a delay)
    std::uint8_t VALUE1;
    std::uint8_t VALUE2;

    // VALUE1 + 256 x VALUE2
    std::uint16_t valueWord() const noexcept { return static_cast<std::uint16_t>(VALUE1 | (VALUE2 << 8)); }
    void setValueWord(std::uint16_t value) noexcept {
        VALUE1 = static_cast<std::uint8_t>(value & 0xFF);
        VALUE2 = static_cast<std::uint8_t>(value >> 8);
    }
    // Keyboard key: virtual-key code and extended flag.
    std::uint8_t keyCode() const noexcept { return VALUE1; }
    std::uint8_t keyExtended() const noexcept { return VALUE2; }
    void setKey(std::uint8_t virtualKey, std::uint8_t extended) noexcept {
        VALUE1 = virtualKey;
        VALUE2 = extended;
    }
    // Mouse button: the button value (1 left, 2 right, 4 middle ...).
    std::uint8_t mouseKeyValue() const noexcept { return VALUE1; }
    // Delay: milliseconds, low byte first.
    std::uint16_t delayMs() const noexcept { return valueWord(); }
    void setDelayMs(std::uint16_t ms) noexcept { setValueWord(ms); }
    // Loop marker: count, low byte first.
    std::uint16_t loopCount() const noexcept { return valueWord(); }
};

struct TMACROKEYINFO {
    TMACROKEY MacroList[128];
    std::int32_t MacroListCount; // actions in use; read it with macroListCount()
    std::uint16_t nAutoAddDelay;
    std::uint8_t nLoopRunWhenPressed;
    std::uint8_t Padding775[1];
    std::uint16_t nLoopCount;
    std::uint16_t nMacroIndex; // position in its list = slot in the mouse; read it with macroIndex()
    std::uint8_t MacroUse;
    std::uint8_t Padding781[1];
    char16_t szMacroName[51]; // at most 50 characters and a zero
    std::uint32_t Version;
    std::int32_t HaveErrors;
    std::int32_t ErrorCount;

    // 0..128
    int macroListCount() const noexcept { return detail::clampCount(MacroListCount, kMacroActionCount); }
    // 0..29 (an index beyond the slots names the last one)
    int macroIndex() const noexcept { return detail::clampCount(nMacroIndex, kMacroCount - 1); }
    bool macroIndexInRange() const noexcept { return nMacroIndex < kMacroCount; }
    QString macroName() const { return fixedText(szMacroName); }
    // Truncated to 50 characters.
    void setMacroName(QStringView name) noexcept { setFixedText(szMacroName, name); }
};

struct TMACROKEYINFOLIST {
    TMACROKEYINFO MacroInfos[30];
    std::uint16_t nMacroInfoCount; // read it with macroInfoCount()
    std::uint8_t Padding26882[2];

    // 0..30
    int macroInfoCount() const noexcept { return detail::clampCount(nMacroInfoCount, kMacroCount); }
};

struct TMACROINFOLIST_TO_DEVICE {
    TMACROKEYINFO MacroInfos[5];
    std::uint16_t nMacroInfoCount;
    std::uint8_t Padding4482[2];

    // 0..5
    int macroInfoCount() const noexcept { return detail::clampCount(nMacroInfoCount, kMacroToDeviceCount); }
};

struct TBUTTONFUNCINFO {
    std::uint16_t Reserved0;
    TSINGLEKEYINFO SingleKeyInfo; // function type 16
    TCOMBOKEYINFO ComboKeyInfo;   // function type 15
    THID_CODE_INFO MediaKeyInfo;  // function type 14: low and high byte of a consumer usage
    std::uint8_t Reserved146[62];
    char16_t MacroSetName[31];
    char16_t MacroName[31];
    TMACROKEYINFO MacroKeyInfo; // function type 17
    std::uint8_t Reserved1228[12];
    std::uint8_t AuxValue1; // function types 11, 12
    std::uint8_t Reserved1241[2823];
    std::uint8_t RawParams[3]; // function type 19, sent as they stand
    std::uint8_t Reserved4067[1];
    TADVANCEDFIREKEYINFO FireKeyInfo; // function type 25
    std::int32_t MouseKeyParam;       // function type 1 (its low byte is sent)
    std::uint8_t AuxValue2;           // function type 18
    std::uint8_t Reserved4145[3];     // a field of its own, not alignment: ButtonIndex stays at 4148
    std::uint16_t ButtonIndex;        // 0..18
    std::uint16_t FunctionIndex;      // row of the button function table
    std::uint8_t FunctionGroup;       // kind of assignment
    std::uint8_t Padding4153[3];
    std::int32_t FunctionType; // device function type
    std::int32_t FunctionCode; // menu code of the chosen function
    std::uint8_t Reserved4164[4];

    QString macroSetName() const { return fixedText(MacroSetName); }
    void setMacroSetName(QStringView name) noexcept { setFixedText(MacroSetName, name); }
    QString macroName() const { return fixedText(MacroName); }
    void setMacroName(QStringView name) noexcept { setFixedText(MacroName, name); }
};

struct TCPISTATE {
    std::uint16_t X; // counts per inch
    std::uint16_t Y;
    std::uint16_t Enabled; // 1 in use
    std::uint8_t Reserved[4];
};

// Colour as chosen (the device receives R, G, B complemented).
struct TLEDCONFIG {
    std::uint8_t R;
    std::uint8_t G;
    std::uint8_t B;
    std::uint8_t BRIGHT_LEVEL; // 0..3
    std::uint8_t BREATH_SPEED;
    std::uint8_t BREATH_SECOND;
};

struct TSENSORLIFT {
    std::uint8_t SensorLift;
};

struct TMOUSECONFIGINFO {
    TBUTTONFUNCINFO ButtonFuncInfo[19];
    TBUTTONFUNCINFO VWheelButtonFuncInfo[2];
    TBUTTONFUNCINFO HWheelButtonFuncInfo[2];
    std::uint16_t VWheelType;
    std::uint16_t HWheelType;
    std::uint16_t VWheelSpeed; // wheel scroll lines
    std::uint16_t HWheelSpeed;
    std::uint16_t DoubleClickSpeed; // milliseconds
    std::uint16_t PointerSpeed;
    std::uint16_t PointerAcceleration; // 0..3
    std::uint16_t UseSystemPointerSpeedSetting;
    std::uint16_t ReportRate; // reports per second: 125, 250, 500, 1000
    std::uint8_t Padding95882[2];
    std::int32_t CurrentCPIIndex; // read it with currentCPIIndex()
    std::uint16_t CurrentCPIX;
    std::uint16_t CurrentCPIY;
    std::uint16_t MinCPI;
    std::uint16_t MaxCPI;
    std::uint16_t UseDiffentXY[11];
    std::uint16_t UseCPIOnScreenFlyShow;
    TCPISTATE CPIState[11];
    std::uint16_t CPILevel; // read it with cpiLevel()
    std::uint16_t AutoSwitchProfileWhenAppRun;
    std::uint8_t ApplicationList[10260];
    TLEDCONFIG LEDConfig;
    TSENSORLIFT Sensorlift;
    std::uint8_t Padding106301[3];
    std::int32_t ButtonCount; // read it with buttonCount()
    TPROFILE_MACRO_PATH ProfilePath;
    TPROFILE_MACRO_PATH MacroPath;
    std::int32_t FireKeySpeed;
    std::int32_t FireKeyCount;

    // 0..19
    int buttonCount() const noexcept { return detail::clampCount(ButtonCount, kButtonFuncInfoCount); }
    // 0..4
    int currentCPIIndex() const noexcept { return detail::clampCount(CurrentCPIIndex, kCPILevelCount - 1); }
    // 0..5
    int cpiLevel() const noexcept { return detail::clampCount(CPILevel, kCPILevelCount); }
    // Level ALevel is one of the profile's (below cpiLevel()) and switched on: a level the mouse may be on.
    bool isEnabledLevel(int ALevel) const noexcept {
        return ALevel >= 0 && ALevel < cpiLevel() && CPIState[ALevel].Enabled == 1;
    }
    // The lowest enabled level; -1 when no level is enabled.
    int lowestEnabledLevel() const noexcept {
        for (int i = 0; i < cpiLevel(); ++i)
            if (isEnabledLevel(i))
                return i;
        return -1;
    }
};

struct TMouseProfileInfo {
    TProfileHeader ProfileHeader;
    TFUNCTIONLIST FunctionList;
    TMOUSECONFIGINFO ConfigInfo;
    TFUNCTIONLIST HWheelFunctionList;
    TFUNCTIONLIST VWheelFunctionList;
    TMACROKEYINFOLIST MacroKeyInfoList;
    TMACROINFOLIST_TO_DEVICE MacroInfoToDevice;
    // Opaque: the in-memory configuration never comes from (or goes into) these bytes.
    std::uint8_t OtherConfig[28];
    std::uint8_t Padding142236[4];

    bool hasValidVersion() const noexcept { return ProfileHeader.FFileVersion == kProfileFileVersion; }
};

struct TPROFILESETTINGINFO {
    std::uint16_t EntryFlag;
    char16_t FilePath[1024]; // folder of the profile file
    char16_t KeyPath[1024];  // registry key of the profile value
    char16_t FileName[21];   // file name, also the registry value name
    char16_t MacroFolder[1024];
    std::uint8_t StorageMode; // read it with storageMode()
    std::uint8_t Padding6189[1];

    // kStorageRegistry or kStorageFile; any other stored value counts as the registry.
    int storageMode() const noexcept { return StorageMode == kStorageFile ? kStorageFile : kStorageRegistry; }
    QString filePath() const { return fixedText(FilePath); }
    QString keyPath() const { return fixedText(KeyPath); }
    QString fileName() const { return fixedText(FileName); }
    QString macroFolder() const { return fixedText(MacroFolder); }
    void setFilePath(QStringView text) noexcept { setFixedText(FilePath, text); }
    void setKeyPath(QStringView text) noexcept { setFixedText(KeyPath, text); }
    void setFileName(QStringView text) noexcept { setFixedText(FileName, text); }
    void setMacroFolder(QStringView text) noexcept { setFixedText(MacroFolder, text); }
};

struct TALLGAMESINFO {
    TPROFILESETTINGINFO Allgameset[5];
    std::uint16_t CurrentGame;    // read it with currentGame()
    std::uint8_t CurrentLanguage; // index into the language list: check it against the list
    std::uint8_t Padding30953[1];

    // 0..4; anything else selects profile 0.
    int currentGame() const noexcept { return detail::indexOrZero(CurrentGame, kProfileCount); }
};

struct TProfileSettingGroup {
    std::int32_t CurrentProfileGroup;           // read it with currentProfileGroup()
    std::int32_t ProfileIndexOfProfileGroup[2]; // read it with profileIndexOfGroup()
    TPROFILESETTINGINFO ProfileSettingList[5];
    std::uint8_t Padding30962[2];

    // 0..1; anything else selects group 0.
    int currentProfileGroup() const noexcept {
        return detail::indexOrZero(CurrentProfileGroup, kProfileGroupCount);
    }
    // The profile (0..4) of a group; a group or a stored profile out of range gives 0.
    int profileIndexOfGroup(int group) const noexcept {
        if (group < 0 || group >= kProfileGroupCount)
            return 0;
        return detail::indexOrZero(ProfileIndexOfProfileGroup[group], kProfileCount);
    }
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// ---------------------------------------------------------------------------------------------------
// Images

template <class T>
concept StoredRecord = std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T> &&
    std::has_unique_object_representations_v<T>;

// The image of a record: its bytes as they are stored.
template <StoredRecord T> std::span<const std::byte, sizeof(T)> recordBytes(const T& record) noexcept {
    return std::span<const std::byte, sizeof(T)>(reinterpret_cast<const std::byte*>(&record), sizeof(T));
}
template <StoredRecord T> QByteArray recordImage(const T& record) {
    return QByteArray(reinterpret_cast<const char*>(&record), static_cast<qsizetype>(sizeof(T)));
}

// Copies an image of any size over the start of `record`: as far as the image goes, never past the
// record. The bytes beyond a short image keep what the caller put there. Returns the bytes copied.
template <StoredRecord T>
std::size_t readRecordImage(T& record, const void* data, std::size_t size) noexcept {
    const std::size_t n = (data == nullptr) ? 0 : std::min(size, sizeof(T));
    if (n > 0)
        std::memcpy(static_cast<void*>(&record), data, n);
    return n;
}
template <StoredRecord T> std::size_t readRecordImage(T& record, QByteArrayView image) noexcept {
    return readRecordImage(record, image.data(), static_cast<std::size_t>(image.size()));
}
template <StoredRecord T> std::size_t readRecordImage(T& record, std::span<const std::byte> image) noexcept {
    return readRecordImage(record, image.data(), image.size());
}

// A record made from an image: `fill` where the image is too short to reach.
template <StoredRecord T> T recordFromImage(QByteArrayView image, const T& fill) noexcept {
    T record = fill;
    readRecordImage(record, image);
    return record;
}
// A record made from an image, zero bytes where the image is too short to reach.
template <StoredRecord T> T recordFromImage(QByteArrayView image) noexcept {
    T record{};
    readRecordImage(record, image);
    return record;
}

// Sets every byte of a record (padding and reserved bytes included) to zero.
template <StoredRecord T> void zeroRecord(T& record) noexcept {
    std::memset(static_cast<void*>(&record), 0, sizeof(T));
}

// ---------------------------------------------------------------------------------------------------
// The layout, field by field

#define KV_RECORD_FIELD(Record, field, offset, size)                                                         \
    static_assert(offsetof(Record, field) == (offset), #Record "::" #field " offset");                       \
    static_assert(sizeof(Record::field) == (size), #Record "::" #field " size")
#define KV_RECORD(Record, size, align)                                                                       \
    static_assert(sizeof(Record) == (size), #Record " size");                                                \
    static_assert(alignof(Record) == (align), #Record " alignment");                                         \
    static_assert(StoredRecord<Record>, #Record " must be a plain image");                                   \
    static_assert(std::is_aggregate_v<Record>, #Record " must stay an aggregate")

KV_RECORD(TProfileUIDData, 8, 8);
KV_RECORD_FIELD(TProfileUIDData, RawData, 0, 8);

KV_RECORD(TProfileHeader, 72, 8);
KV_RECORD_FIELD(TProfileHeader, FFileVersion, 0, 4);
KV_RECORD_FIELD(TProfileHeader, FFileType, 4, 8);
KV_RECORD_FIELD(TProfileHeader, FFileName, 12, 44);
KV_RECORD_FIELD(TProfileHeader, FProfileSize, 56, 4);
KV_RECORD_FIELD(TProfileHeader, Padding60, 60, 4);
KV_RECORD_FIELD(TProfileHeader, FProfileUID, 64, 8);

KV_RECORD(TFUNCTIONLIST, 800, 1);
KV_RECORD_FIELD(TFUNCTIONLIST, FunctionInfo, 0, 800);

KV_RECORD(TPROFILE_MACRO_PATH, 1026, 1);
KV_RECORD_FIELD(TPROFILE_MACRO_PATH, FilePath, 0, 1026);

KV_RECORD(TSINGLEKEYINFO, 66, 2);
KV_RECORD_FIELD(TSINGLEKEYINFO, nKeyValue1, 0, 2);
KV_RECORD_FIELD(TSINGLEKEYINFO, nKey1Extended, 2, 2);
KV_RECORD_FIELD(TSINGLEKEYINFO, SingleKeyText, 4, 62);

KV_RECORD(TCOMBOKEYINFO, 72, 2);
KV_RECORD_FIELD(TCOMBOKEYINFO, nKeyValue1, 0, 2);
KV_RECORD_FIELD(TCOMBOKEYINFO, nKey1Extended, 2, 2);
KV_RECORD_FIELD(TCOMBOKEYINFO, nKeyValue2, 4, 2);
KV_RECORD_FIELD(TCOMBOKEYINFO, nKey2Extended, 6, 2);
KV_RECORD_FIELD(TCOMBOKEYINFO, nModifier, 8, 2);
KV_RECORD_FIELD(TCOMBOKEYINFO, ComboKeyText, 10, 62);

KV_RECORD(TADVANCEDFIREKEYINFO, 72, 2);
KV_RECORD_FIELD(TADVANCEDFIREKEYINFO, nLoopCount, 0, 2);
KV_RECORD_FIELD(TADVANCEDFIREKEYINFO, DelyValue, 2, 2);
KV_RECORD_FIELD(TADVANCEDFIREKEYINFO, KeyCode, 4, 2);
KV_RECORD_FIELD(TADVANCEDFIREKEYINFO, KeyValue, 6, 66);

KV_RECORD(THID_CODE_INFO, 6, 2);
KV_RECORD_FIELD(THID_CODE_INFO, nKeyValue1, 0, 2);
KV_RECORD_FIELD(THID_CODE_INFO, nKeyValue2, 2, 2);
KV_RECORD_FIELD(THID_CODE_INFO, nModifier, 4, 2);

KV_RECORD(TMACROKEY, 6, 2);
KV_RECORD_FIELD(TMACROKEY, nKeyType, 0, 2);
KV_RECORD_FIELD(TMACROKEY, nKeyState, 2, 2);
KV_RECORD_FIELD(TMACROKEY, VALUE1, 4, 1);
KV_RECORD_FIELD(TMACROKEY, VALUE2, 5, 1);

KV_RECORD(TMACROKEYINFO, 896, 4);
KV_RECORD_FIELD(TMACROKEYINFO, MacroList, 0, 768);
KV_RECORD_FIELD(TMACROKEYINFO, MacroListCount, 768, 4);
KV_RECORD_FIELD(TMACROKEYINFO, nAutoAddDelay, 772, 2);
KV_RECORD_FIELD(TMACROKEYINFO, nLoopRunWhenPressed, 774, 1);
KV_RECORD_FIELD(TMACROKEYINFO, Padding775, 775, 1);
KV_RECORD_FIELD(TMACROKEYINFO, nLoopCount, 776, 2);
KV_RECORD_FIELD(TMACROKEYINFO, nMacroIndex, 778, 2);
KV_RECORD_FIELD(TMACROKEYINFO, MacroUse, 780, 1);
KV_RECORD_FIELD(TMACROKEYINFO, Padding781, 781, 1);
KV_RECORD_FIELD(TMACROKEYINFO, szMacroName, 782, 102);
KV_RECORD_FIELD(TMACROKEYINFO, Version, 884, 4);
KV_RECORD_FIELD(TMACROKEYINFO, HaveErrors, 888, 4);
KV_RECORD_FIELD(TMACROKEYINFO, ErrorCount, 892, 4);

KV_RECORD(TMACROKEYINFOLIST, 26884, 4);
KV_RECORD_FIELD(TMACROKEYINFOLIST, MacroInfos, 0, 26880);
KV_RECORD_FIELD(TMACROKEYINFOLIST, nMacroInfoCount, 26880, 2);
KV_RECORD_FIELD(TMACROKEYINFOLIST, Padding26882, 26882, 2);

KV_RECORD(TMACROINFOLIST_TO_DEVICE, 4484, 4);
KV_RECORD_FIELD(TMACROINFOLIST_TO_DEVICE, MacroInfos, 0, 4480);
KV_RECORD_FIELD(TMACROINFOLIST_TO_DEVICE, nMacroInfoCount, 4480, 2);
KV_RECORD_FIELD(TMACROINFOLIST_TO_DEVICE, Padding4482, 4482, 2);

KV_RECORD(TBUTTONFUNCINFO, 4168, 4);
KV_RECORD_FIELD(TBUTTONFUNCINFO, Reserved0, 0, 2);
KV_RECORD_FIELD(TBUTTONFUNCINFO, SingleKeyInfo, 2, 66);
KV_RECORD_FIELD(TBUTTONFUNCINFO, ComboKeyInfo, 68, 72);
KV_RECORD_FIELD(TBUTTONFUNCINFO, MediaKeyInfo, 140, 6);
KV_RECORD_FIELD(TBUTTONFUNCINFO, Reserved146, 146, 62);
KV_RECORD_FIELD(TBUTTONFUNCINFO, MacroSetName, 208, 62);
KV_RECORD_FIELD(TBUTTONFUNCINFO, MacroName, 270, 62);
KV_RECORD_FIELD(TBUTTONFUNCINFO, MacroKeyInfo, 332, 896);
KV_RECORD_FIELD(TBUTTONFUNCINFO, Reserved1228, 1228, 12);
KV_RECORD_FIELD(TBUTTONFUNCINFO, AuxValue1, 1240, 1);
KV_RECORD_FIELD(TBUTTONFUNCINFO, Reserved1241, 1241, 2823);
KV_RECORD_FIELD(TBUTTONFUNCINFO, RawParams, 4064, 3);
KV_RECORD_FIELD(TBUTTONFUNCINFO, Reserved4067, 4067, 1);
KV_RECORD_FIELD(TBUTTONFUNCINFO, FireKeyInfo, 4068, 72);
KV_RECORD_FIELD(TBUTTONFUNCINFO, MouseKeyParam, 4140, 4);
KV_RECORD_FIELD(TBUTTONFUNCINFO, AuxValue2, 4144, 1);
KV_RECORD_FIELD(TBUTTONFUNCINFO, Reserved4145, 4145, 3);
KV_RECORD_FIELD(TBUTTONFUNCINFO, ButtonIndex, 4148, 2);
KV_RECORD_FIELD(TBUTTONFUNCINFO, FunctionIndex, 4150, 2);
KV_RECORD_FIELD(TBUTTONFUNCINFO, FunctionGroup, 4152, 1);
KV_RECORD_FIELD(TBUTTONFUNCINFO, Padding4153, 4153, 3);
KV_RECORD_FIELD(TBUTTONFUNCINFO, FunctionType, 4156, 4);
KV_RECORD_FIELD(TBUTTONFUNCINFO, FunctionCode, 4160, 4);
KV_RECORD_FIELD(TBUTTONFUNCINFO, Reserved4164, 4164, 4);

KV_RECORD(TCPISTATE, 10, 2);
KV_RECORD_FIELD(TCPISTATE, X, 0, 2);
KV_RECORD_FIELD(TCPISTATE, Y, 2, 2);
KV_RECORD_FIELD(TCPISTATE, Enabled, 4, 2);
KV_RECORD_FIELD(TCPISTATE, Reserved, 6, 4);

KV_RECORD(TLEDCONFIG, 6, 1);
KV_RECORD_FIELD(TLEDCONFIG, R, 0, 1);
KV_RECORD_FIELD(TLEDCONFIG, G, 1, 1);
KV_RECORD_FIELD(TLEDCONFIG, B, 2, 1);
KV_RECORD_FIELD(TLEDCONFIG, BRIGHT_LEVEL, 3, 1);
KV_RECORD_FIELD(TLEDCONFIG, BREATH_SPEED, 4, 1);
KV_RECORD_FIELD(TLEDCONFIG, BREATH_SECOND, 5, 1);

KV_RECORD(TSENSORLIFT, 1, 1);
KV_RECORD_FIELD(TSENSORLIFT, SensorLift, 0, 1);

KV_RECORD(TMOUSECONFIGINFO, 108368, 4);
KV_RECORD_FIELD(TMOUSECONFIGINFO, ButtonFuncInfo, 0, 79192);
KV_RECORD_FIELD(TMOUSECONFIGINFO, VWheelButtonFuncInfo, 79192, 8336);
KV_RECORD_FIELD(TMOUSECONFIGINFO, HWheelButtonFuncInfo, 87528, 8336);
KV_RECORD_FIELD(TMOUSECONFIGINFO, VWheelType, 95864, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, HWheelType, 95866, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, VWheelSpeed, 95868, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, HWheelSpeed, 95870, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, DoubleClickSpeed, 95872, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, PointerSpeed, 95874, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, PointerAcceleration, 95876, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, UseSystemPointerSpeedSetting, 95878, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, ReportRate, 95880, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, Padding95882, 95882, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, CurrentCPIIndex, 95884, 4);
KV_RECORD_FIELD(TMOUSECONFIGINFO, CurrentCPIX, 95888, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, CurrentCPIY, 95890, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, MinCPI, 95892, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, MaxCPI, 95894, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, UseDiffentXY, 95896, 22);
KV_RECORD_FIELD(TMOUSECONFIGINFO, UseCPIOnScreenFlyShow, 95918, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, CPIState, 95920, 110);
KV_RECORD_FIELD(TMOUSECONFIGINFO, CPILevel, 96030, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, AutoSwitchProfileWhenAppRun, 96032, 2);
KV_RECORD_FIELD(TMOUSECONFIGINFO, ApplicationList, 96034, 10260);
KV_RECORD_FIELD(TMOUSECONFIGINFO, LEDConfig, 106294, 6);
KV_RECORD_FIELD(TMOUSECONFIGINFO, Sensorlift, 106300, 1);
KV_RECORD_FIELD(TMOUSECONFIGINFO, Padding106301, 106301, 3);
KV_RECORD_FIELD(TMOUSECONFIGINFO, ButtonCount, 106304, 4);
KV_RECORD_FIELD(TMOUSECONFIGINFO, ProfilePath, 106308, 1026);
KV_RECORD_FIELD(TMOUSECONFIGINFO, MacroPath, 107334, 1026);
KV_RECORD_FIELD(TMOUSECONFIGINFO, FireKeySpeed, 108360, 4);
KV_RECORD_FIELD(TMOUSECONFIGINFO, FireKeyCount, 108364, 4);

KV_RECORD(TMouseProfileInfo, 142240, 8);
KV_RECORD_FIELD(TMouseProfileInfo, ProfileHeader, 0, 72);
KV_RECORD_FIELD(TMouseProfileInfo, FunctionList, 72, 800);
KV_RECORD_FIELD(TMouseProfileInfo, ConfigInfo, 872, 108368);
KV_RECORD_FIELD(TMouseProfileInfo, HWheelFunctionList, 109240, 800);
KV_RECORD_FIELD(TMouseProfileInfo, VWheelFunctionList, 110040, 800);
KV_RECORD_FIELD(TMouseProfileInfo, MacroKeyInfoList, 110840, 26884);
KV_RECORD_FIELD(TMouseProfileInfo, MacroInfoToDevice, 137724, 4484);
KV_RECORD_FIELD(TMouseProfileInfo, OtherConfig, 142208, 28);
KV_RECORD_FIELD(TMouseProfileInfo, Padding142236, 142236, 4);

KV_RECORD(TPROFILESETTINGINFO, 6190, 2);
KV_RECORD_FIELD(TPROFILESETTINGINFO, EntryFlag, 0, 2);
KV_RECORD_FIELD(TPROFILESETTINGINFO, FilePath, 2, 2048);
KV_RECORD_FIELD(TPROFILESETTINGINFO, KeyPath, 2050, 2048);
KV_RECORD_FIELD(TPROFILESETTINGINFO, FileName, 4098, 42);
KV_RECORD_FIELD(TPROFILESETTINGINFO, MacroFolder, 4140, 2048);
KV_RECORD_FIELD(TPROFILESETTINGINFO, StorageMode, 6188, 1);
KV_RECORD_FIELD(TPROFILESETTINGINFO, Padding6189, 6189, 1);

KV_RECORD(TALLGAMESINFO, 30954, 2);
KV_RECORD_FIELD(TALLGAMESINFO, Allgameset, 0, 30950);
KV_RECORD_FIELD(TALLGAMESINFO, CurrentGame, 30950, 2);
KV_RECORD_FIELD(TALLGAMESINFO, CurrentLanguage, 30952, 1);
KV_RECORD_FIELD(TALLGAMESINFO, Padding30953, 30953, 1);

KV_RECORD(TProfileSettingGroup, 30964, 4);
KV_RECORD_FIELD(TProfileSettingGroup, CurrentProfileGroup, 0, 4);
KV_RECORD_FIELD(TProfileSettingGroup, ProfileIndexOfProfileGroup, 4, 8);
KV_RECORD_FIELD(TProfileSettingGroup, ProfileSettingList, 12, 30950);
KV_RECORD_FIELD(TProfileSettingGroup, Padding30962, 30962, 2);

#undef KV_RECORD_FIELD
#undef KV_RECORD

// The fixed text arrays hold as many units as the constants say.
static_assert(sizeof(TMACROKEYINFO::szMacroName) / sizeof(char16_t) == kMacroNameCapacity);
static_assert(sizeof(TSINGLEKEYINFO::SingleKeyText) / sizeof(char16_t) == kKeyTextCapacity);
static_assert(sizeof(TPROFILESETTINGINFO::FilePath) / sizeof(char16_t) == kSettingPathCapacity);
static_assert(sizeof(TPROFILESETTINGINFO::FileName) / sizeof(char16_t) == kSettingFileNameCapacity);
static_assert(sizeof(TMouseProfileInfo::OtherConfig) == kOtherConfigImageSize);

} // namespace kv
