/*
 * Sets stored records to factory values field by field: the five game profiles, the test profile,
 * the all-settings record, the setting group, and two partial resets of a working profile. Button
 * entries are filled through assignRow, which takes a row of the button function table.
 * setSingleKey and setFiveLevels build on it and on the DPI table, and the game and test defaults
 * share both. Both profile defaults also stamp the file version and the given UID into the header.
 */
#include "core/settings/FactoryDefaults.h"

#include "core/KeyTables.h"
#include "core/settings/FunctionTables.h"

#include <cstring>

namespace kv {

namespace {

// Rows of the button function table that the defaults assign.
constexpr int kRowClick = 0;
constexpr int kRowRightClick = 1;
constexpr int kRowMiddle = 2;
constexpr int kRowSingleKey = 5;
// Row 31 is the fire-key row. The game default gives it to button 3 with three loops, delay 1 and
// key code kFireLeftButton.
constexpr int kRowFireKey = 31;
constexpr int kRowDpiUp = 33;
constexpr int kRowDpiDown = 34;

constexpr std::uint16_t kFireLeftButton = 129;
// Level i gets this value for both X and Y. Game profile 2 starts on level 2, so it starts at
// 4000.
constexpr std::uint16_t kDefaultCPI[kCPILevelCount] = {1000, 2000, 4000, 8200, 16400};

struct Colour {
    std::uint8_t R, G, B;
};
// Indexed by profile number after RestoreGameProfileDefaults has clamped it. An index of 7 becomes
// 0 and takes (255, 255, 0).
constexpr Colour kProfileColour[kProfileCount] = {
    {255, 255, 0}, {0, 255, 0}, {41, 197, 254}, {255, 0, 255}, {255, 0, 0}};

// The entry takes the row's type and code, and its FunctionIndex records the row itself. row must
// be a valid index into ButtonFunctionTable.
void assignRow(TBUTTONFUNCINFO& entry, int row, std::uint8_t group) {
    const TButtonFunctionRow& r = ButtonFunctionTable[static_cast<std::size_t>(row)];
    entry.FunctionIndex = static_cast<std::uint16_t>(row);
    entry.FunctionGroup = group;
    entry.FunctionType = r.FunctionType;
    entry.FunctionCode = r.FunctionCode;
}

// Only the first key of the single-key info is set, with its extended flag cleared. The row and
// group make the entry a single-key function.
void setSingleKey(TBUTTONFUNCINFO& entry, std::uint16_t virtualKey) {
    assignRow(entry, kRowSingleKey, kFunctionGroupSingleKey);
    entry.SingleKeyInfo.nKeyValue1 = virtualKey;
    entry.SingleKeyInfo.nKey1Extended = 0;
}

// All five levels are enabled with X equal to Y, and UseDiffentXY is set to 1 on each.
// RestoreToDefaultCPISetting sets it to 0 on four levels instead.
void setFiveLevels(TMOUSECONFIGINFO& config) {
    for (int level = 0; level < kCPILevelCount; ++level) {
        TCPISTATE& state = config.CPIState[level];
        state.X = state.Y = kDefaultCPI[level];
        state.Enabled = 1;
        config.UseDiffentXY[level] = 1;
    }
}

} // namespace

QString DefaultProfileFileName(const QString& prefix, int n) {
    return prefix + QString::number(n) + QStringLiteral(".pfd");
}

// For profilePath "D/", prefix "P" and n 2 this gives "D//P2_Macros".
QString DefaultMacroFolder(const QString& profilePath, const QString& prefix, int n) {
    // The profile path already ends with "/": the folder is joined as built, with two separators in a row.
    return profilePath + QLatin1Char('/') + prefix + QString::number(n) + QStringLiteral("_Macros");
}

void RestoreGameProfileDefaults(TMouseProfileInfo& info, int profileIndex, double profileUID) {
    // An out-of-range index falls back to 0, so the colour lookup and CurrentCPIIndex stay within
    // 0..4.
    if (profileIndex < 0 || profileIndex >= kProfileCount)
        profileIndex = 0;
    info.ProfileHeader.FFileVersion = kProfileFileVersion;
    info.ProfileHeader.FProfileUID.setDoubleData(profileUID);

    TMOUSECONFIGINFO& config = info.ConfigInfo;
    config.ButtonCount = kAssignableButtonCount;
    // Each entry is cleared up to ButtonIndex and renumbered by position. Bytes after ButtonIndex
    // keep their old values. The assignments below then overwrite entries 0..18.
    for (int i = 0; i < kButtonFuncInfoCount; ++i) {
        TBUTTONFUNCINFO& entry = config.ButtonFuncInfo[i];
        // Key, combination, media, macro, fire and parameter fields: everything before ButtonIndex.
        std::memset(static_cast<void*>(&entry), 0, offsetof(TBUTTONFUNCINFO, ButtonIndex));
        entry.ButtonIndex = static_cast<std::uint16_t>(i);
    }
    TBUTTONFUNCINFO* b = config.ButtonFuncInfo;
    assignRow(b[0], kRowClick, kFunctionGroupMouse);
    assignRow(b[1], kRowRightClick, kFunctionGroupMouse);
    assignRow(b[2], kRowMiddle, kFunctionGroupMouse);
    assignRow(b[3], kRowFireKey, kFunctionGroupFireKey);
    b[3].FireKeyInfo.nLoopCount = 3;
    b[3].FireKeyInfo.DelyValue = 1;
    b[3].FireKeyInfo.KeyCode = kFireLeftButton;
    assignRow(b[4], kRowDpiUp, kFunctionGroupMouse);
    assignRow(b[5], kRowDpiDown, kFunctionGroupMouse);
    for (int i = 6; i <= 15; ++i) // the digit keys 1 .. 9, then 0
        setSingleKey(b[i], static_cast<std::uint16_t>(i == 15 ? VK_0 : VK_1 + (i - 6)));
    setSingleKey(b[16], VK_ADD);
    setSingleKey(b[17], VK_SUBTRACT);
    // The device's own profile-switch entry, which no assign button shows; its code stays as it was.
    b[18].FunctionIndex = 0;
    b[18].FunctionGroup = kFunctionGroupNone;
    b[18].FunctionType = kFunctionTypeProfileSwitch;

    config.VWheelSpeed = 3;
    config.DoubleClickSpeed = 550;
    config.PointerSpeed = 10;
    config.PointerAcceleration = 0;
    config.ReportRate = 500;
    // CPILevel holds the level count (5) and CurrentCPIIndex holds the profile index. So profile 0
    // starts at 1000 and profile 4 at 16400.
    config.CPILevel = kCPILevelCount;
    config.CurrentCPIIndex = profileIndex;
    setFiveLevels(config);
    config.LEDConfig.R = kProfileColour[profileIndex].R;
    config.LEDConfig.G = kProfileColour[profileIndex].G;
    config.LEDConfig.B = kProfileColour[profileIndex].B;
    config.LEDConfig.BRIGHT_LEVEL = 2;
    config.LEDConfig.BREATH_SPEED = 3;
}

void RestoreTestProfileDefaults(TMouseProfileInfo& info, double profileUID) {
    // Unlike the game defaults, the whole record is cleared first, so nothing of the previous
    // image survives.
    zeroRecord(info);
    info.ProfileHeader.FFileVersion = kProfileFileVersion;
    info.ProfileHeader.FProfileUID.setDoubleData(profileUID);
    TMOUSECONFIGINFO& config = info.ConfigInfo;
    config.ButtonCount = kButtonFuncInfoCount;
    for (int i = 0; i < kButtonFuncInfoCount; ++i) {
        TBUTTONFUNCINFO& entry = config.ButtonFuncInfo[i];
        entry.ButtonIndex = static_cast<std::uint16_t>(i);
        if (i < 5) { // click, right click, middle button, forward, backward: rows 0..4
            assignRow(entry, i, kFunctionGroupMouse);
        } else { // microphone mute, with the button's own bit as parameters
            entry.FunctionIndex = kMicrophoneMuteFunctionRow;
            entry.FunctionGroup = kFunctionGroupMicrophoneMute;
            entry.FunctionType = kFunctionTypeMicrophoneMute;
            // The parameters take columns 1..3 of the button's row in ButtonBitTable; column 0 is
            // not read.
            for (int k = 0; k < 3; ++k)
                entry.RawParams[k] =
                    ButtonBitTable[static_cast<std::size_t>(i)][static_cast<std::size_t>(k + 1)];
        }
    }
    config.VWheelSpeed = 3;
    config.DoubleClickSpeed = 550;
    config.PointerSpeed = 10;
    config.ReportRate = 125;
    config.CPILevel = kCPILevelCount;
    config.PointerAcceleration = 0;
    config.LEDConfig.BRIGHT_LEVEL = 2;
    config.LEDConfig.BREATH_SPEED = 2;
    config.LEDConfig.R = 255;
    config.LEDConfig.G = 0;
    config.LEDConfig.B = 0;
    setFiveLevels(config);
    config.CurrentCPIIndex = 0;
    info.MacroKeyInfoList.nMacroInfoCount = 0;
}

// Each entry gets only its flag and storage mode, and its file path is emptied by a terminator in
// its first character. The rest of the path bytes stay.
void RestoreAllSettingsDefaults(TALLGAMESINFO& info) {
    for (TPROFILESETTINGINFO& entry : info.Allgameset) {
        entry.EntryFlag = 0;
        entry.StorageMode = kStorageRegistry;
        entry.FilePath[0] = u'\0';
    }
    info.CurrentGame = 2;
    // Only the first entry is flagged; the loop above cleared the flags of the other four.
    info.Allgameset[0].EntryFlag = 1;
    info.CurrentLanguage = 0;
}

void RestoreSettingGroupDefaults(TProfileSettingGroup& group, const QString& prefix, const QString& regFolder,
                                 const QString& profilePath) {
    // n counts from 1 so the names read prefix1.pfd to prefix5.pfd, while the list index is n - 1.
    for (int n = 1; n <= kProfileCount; ++n) {
        TPROFILESETTINGINFO& entry = group.ProfileSettingList[n - 1];
        entry.EntryFlag = 0;
        entry.StorageMode = kStorageRegistry;
        entry.setFileName(DefaultProfileFileName(prefix, n));
        entry.setKeyPath(regFolder);
        entry.setFilePath(profilePath);
        entry.setMacroFolder(DefaultMacroFolder(profilePath, prefix, n));
    }
    // Group 0 is current. The first group points at profile 0 and the second at profile 1. Any
    // further ProfileIndexOfProfileGroup entries keep their bytes.
    group.CurrentProfileGroup = 0;
    group.ProfileIndexOfProfileGroup[0] = 0;
    group.ProfileIndexOfProfileGroup[1] = 1;
}

void RestoreToDefaultCPISetting(TMouseProfileInfo& info) {
    TMOUSECONFIGINFO& config = info.ConfigInfo;
    for (int level = 0; level < kCPILevelCount; ++level)
        std::memset(static_cast<void*>(&config.CPIState[level]), 0, sizeof(TCPISTATE));
    // All five level records were cleared, and only levels 0..3 are refilled. So level 4 stays
    // zero and disabled, while its UseDiffentXY flag keeps its old value.
    for (int level = 0; level < 4; ++level) {
        config.CPIState[level].X = config.CPIState[level].Y = kDefaultCPI[level];
        config.CPIState[level].Enabled = 1;
        config.UseDiffentXY[level] = 0;
    }
    config.CurrentCPIIndex = 1;
}

void RestoreToDefaultLightAndReportAdvancedSetting(TMouseProfileInfo& info) {
    TMOUSECONFIGINFO& config = info.ConfigInfo;
    // Only the report rate and LED fields change. The colour and brightness match the test
    // profile, and the breathing speed of 3 matches the game profiles.
    config.ReportRate = 125;
    config.LEDConfig.R = 255;
    config.LEDConfig.G = 0;
    config.LEDConfig.B = 0;
    config.LEDConfig.BRIGHT_LEVEL = 2;
    config.LEDConfig.BREATH_SPEED = 3;
}

} // namespace kv
