// The data module: first start, saves, reloads by a second module, switches, resets, damaged stores,
// failed writes and paths that must stay inside the user's folders.
#include "core/macro/MacroDatabase.h"
#include "core/settings/DamagedImages.h"
#include "core/settings/DataModule.h"
#include "core/settings/FactoryDefaults.h"
#include "core/settings/FunctionTables.h"
#include "core/settings/StoredProfileCopies.h"
#include "platform/AtomicFile.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using registry::HKEY_CURRENT_USER;

namespace {

const QString kKey = QStringLiteral("software\\software\\radizidudozada");
const QDateTime kClock(QDate(2024, 5, 6), QTime(7, 8, 9));

// Offsets inside the stored images.
constexpr int kLedOffset = 872 + 106294;  // TMouseProfileInfo: ConfigInfo.LEDConfig
constexpr int kCurrentGameOffset = 30950; // TALLGAMESINFO
constexpr int kEntry = 6190;              // TPROFILESETTINGINFO
constexpr int kGroupEntry0 = 12;          // TProfileSettingGroup: ProfileSettingList
constexpr int kStorageModeOffset = 6188;  // within an entry
constexpr int kFileNameOffset = 4098;     // within an entry

std::uint16_t word(const QByteArray& b, int at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

QStringList listTree(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << QDir(root).relativeFilePath(it.filePath()) +
                   (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
    }
    out.sort();
    return out;
}

class DataModule : public ::testing::Test {
public:
    void SetUp() override {
        setProfileUIDClock([] { return kClock; });
        writeConfig({});
    }
    void TearDown() override {
        setProfileUIDClock({});
        setAtomicWriteFailure({});
    }

    // config.ini of the tests: the shipped options, with lines replaced or added.
    void writeConfig(const QStringList& optionLines) {
        QStringList lines = {QStringLiteral("[options]")};
        if (optionLines.isEmpty())
            lines << QStringLiteral("ProfileRegFolder=software\\radizidudozada")
                  << QStringLiteral("profileFolder=Profile") << QStringLiteral("profilePrefix=Profile")
                  << QStringLiteral("profileMacroFolder=MacroDB");
        else
            lines << optionLines;
        lines << QStringLiteral("[OtherConfig]") << QStringLiteral("NoLogo=1");
        ASSERT_TRUE(kvtest::writeFile(configFile(), lines.join(QLatin1Char('\n')).toUtf8()));
    }
    QString configFile() const { return home->path() + QStringLiteral("/program/config.ini"); }
    TDMEnvironment env() const { return {configFile(), {}, {}}; }
    std::unique_ptr<TDM> start() { return std::make_unique<TDM>(env()); }

    QString registryRoot() const { return home->configHome() + QStringLiteral("/kvmouse/registry"); }
    QString docs() const { return home->documentsDir(); }
    QString profileDir() const { return docs() + QStringLiteral("/Profile/"); }
    QByteArray value(const QString& name) const {
        return registry::Registry().readBinary(HKEY_CURRENT_USER, kKey, name).value_or(QByteArray());
    }
    bool hasValue(const QString& name) const {
        return registry::Registry().valueExists(HKEY_CURRENT_USER, kKey, name);
    }
    void setValue(const QString& name, const QByteArray& bytes) {
        registry::Registry reg;
        ASSERT_TRUE(reg.openKey(HKEY_CURRENT_USER, kKey, true));
        ASSERT_TRUE(reg.writeBinary(HKEY_CURRENT_USER, kKey, name, bytes));
    }
    static QString profileName(int p) { return QStringLiteral("Profile%1.pfd").arg(p + 1); }
    // The registry key of the stores below the temporary home, and the copy of a damaged setting group.
    static inline const QString kKeyDir =
        QStringLiteral("config/kvmouse/registry/hkey_current_user/software/software/radizidudozada/");
    static inline const QString kGroupCopy = kKeyDir + QStringLiteral("profilesettinggroup.pfd.bad.bin");
    // What a configuration window takes from the record and tells, in a window that has closed since
    // (a process of its own).
    static std::vector<TDamagedImage> toldByAClosedWindow() {
        const kvtest::ChildResult window = kvtest::runInChild([](std::string& out) {
            for (const TDamagedImage& image : TDamagedImages().TakeUnreported())
                out += (image.File + QLatin1Char('\n') + image.Copy + QLatin1Char('\n')).toStdString();
            return 0;
        });
        const QStringList lines =
            QString::fromStdString(window.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        std::vector<TDamagedImage> told;
        for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
            told.push_back({lines[i], lines[i + 1]});
        return told;
    }
    // Every ".bad" copy below the temporary home.
    QStringList badCopies() const {
        QStringList out;
        for (const QString& f : listTree(home->path()))
            if (f.contains(QStringLiteral(".bad")))
                out << f;
        return out;
    }

    // A fresh home (the old one restores the environment first) with the shipped options.
    void newHome() {
        home.reset();
        home = std::make_unique<kvtest::TempHome>();
        writeConfig({});
    }

    std::unique_ptr<kvtest::TempHome> home = std::make_unique<kvtest::TempHome>();
};

TEST_F(DataModule, FirstStartCreatesTheNamedValuesAndFoldersAndASecondStartReadsThemBack) {
    ASSERT_FALSE(QFileInfo::exists(docs()));
    auto dm = start();
    EXPECT_EQ(DM, dm.get());
    EXPECT_EQ(DeviceUsageAndPage.Usage, 1);
    EXPECT_EQ(DeviceUsageAndPage.UsagePage, 0xFFA0);

    const QString key = QStringLiteral("hkey_current_user/software/software/radizidudozada/");
    EXPECT_EQ(listTree(registryRoot()), (QStringList{QStringLiteral("hkey_current_user/"),
                                                     QStringLiteral("hkey_current_user/software/"),
                                                     QStringLiteral("hkey_current_user/software/software/"),
                                                     key, key + QStringLiteral("allsettings.pfd.bin"),
                                                     key + QStringLiteral("pendingupload.dword"),
                                                     key + QStringLiteral("profilesettinggroup.pfd.bin")}));
    QStringList folders = {QStringLiteral("Profile/")};
    for (int n = 1; n <= 5; ++n)
        folders << QStringLiteral("Profile/Profile%1_Macros/").arg(n);
    EXPECT_EQ(listTree(docs()), folders); // no profile file before a save

    const QByteArray all = value(QStringLiteral("allsettings.pfd"));
    ASSERT_EQ(all.size(), 30954);
    EXPECT_EQ(word(all, kCurrentGameOffset), 2);
    EXPECT_EQ(word(all, 0), 1); // EntryFlag of entry 0
    const QByteArray group = value(QStringLiteral("ProfileSettingGroup.pfd"));
    ASSERT_EQ(group.size(), 30964);
    for (int p = 0; p < 5; ++p) {
        const TPROFILESETTINGINFO& e = dm->FProfileSettingGroup.ProfileSettingList[p];
        EXPECT_EQ(e.fileName(), profileName(p));
        EXPECT_EQ(e.filePath(), profileDir());
        EXPECT_EQ(e.keyPath(), kKey);
        EXPECT_EQ(e.macroFolder(), profileDir() + QStringLiteral("/Profile%1_Macros").arg(p + 1));
        EXPECT_EQ(group[kGroupEntry0 + p * kEntry + kStorageModeOffset], 0);
    }
    EXPECT_EQ(group.mid(kGroupEntry0 + kFileNameOffset, 26), QByteArray("P\0r\0o\0f\0i\0l\0e\0"
                                                                        "1\0.\0p\0f\0d\0\0\0",
                                                                        26));

    // The third profile is current, with its own defaults.
    EXPECT_EQ(dm->FProfileIndex, 2);
    const QByteArray work = recordImage(dm->FCurrentProfileInfo);
    EXPECT_EQ(work.left(4), QByteArray("\x03\x01\x00\x00", 4));        // version 259
    EXPECT_EQ(work.mid(kLedOffset, 3), QByteArray("\x29\xC5\xFE", 3)); // 41, 197, 254
    const TMOUSECONFIGINFO& c = dm->FCurrentProfileInfo.ConfigInfo;
    EXPECT_EQ(c.CurrentCPIIndex, 2);
    EXPECT_EQ(c.CPIState[2].X, 4000);
    EXPECT_EQ(c.ReportRate, 500);
    EXPECT_EQ(c.PointerSpeed, 10);
    EXPECT_EQ(c.DoubleClickSpeed, 550);
    EXPECT_EQ(c.VWheelSpeed, 3);
    EXPECT_EQ(c.ButtonCount, 18);
    EXPECT_DOUBLE_EQ(dm->FCurrentProfileInfo.ProfileHeader.FProfileUID.doubleData(),
                     oleDateFromDateTime(kClock));
    // The defaults are not what the mouse holds (another account may have written anything into it):
    // every profile is owed to it until an upload.
    for (int p = 0; p < 5; ++p)
        EXPECT_TRUE(dm->IsProfileChanged(p));
    EXPECT_EQ(dm->Registry().readInteger(HKEY_CURRENT_USER, kKey, TDM::kPendingUploadName), 0x1F);
    EXPECT_EQ(dm->FOtherConfig.Nologo, 1);

    // A second start reads back the same bytes and writes nothing.
    const QStringList tree = listTree(home->path());
    auto again = std::make_unique<TDM>(env());
    EXPECT_EQ(value(QStringLiteral("allsettings.pfd")), all);
    EXPECT_EQ(value(QStringLiteral("ProfileSettingGroup.pfd")), group);
    EXPECT_EQ(recordImage(again->FProfileSettingGroup), group);
    EXPECT_EQ(recordImage(again->FAllProfileSettingInfo), all);
    EXPECT_EQ(recordImage(again->FCurrentProfileInfo), work);
    EXPECT_EQ(listTree(home->path()), tree);
    EXPECT_EQ(DM, dm.get());
}

TEST_F(DataModule, ProfilesReachValuesAndFilesOnlyBySavesAndASecondModuleReloadsThem) {
    auto cfg = start();
    cfg->FCurrentProfileInfo.ConfigInfo.LEDConfig.R = 7;
    cfg->SaveBackToCurrentProfileInfo();
    EXPECT_TRUE(cfg->IsProfileChanged(2));
    for (int p = 0; p < 5; ++p) {
        EXPECT_FALSE(hasValue(profileName(p)));
        EXPECT_FALSE(QFileInfo::exists(profileDir() + profileName(p)));
    }

    // The apply's saves.
    cfg->SaveCurrentProfileInfoToRegistry();
    cfg->SaveCurrentProfileInfoToFile();
    cfg->SaveBackAllProfileInfoToFile();
    cfg->SaveBackAllProfileInfoToRegistry();
    cfg->SaveProfileGroupSettingInfoToRegistry();
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(value(profileName(p)).size(), 142240);
        EXPECT_EQ(kvtest::readFile(profileDir() + profileName(p)), value(profileName(p)));
    }
    EXPECT_EQ(static_cast<unsigned char>(value(profileName(2))[kLedOffset]), 7);

    // The monitor's module starts from what was saved.
    auto mon = start();
    EXPECT_EQ(recordImage(mon->FCurrentProfileInfo), recordImage(cfg->FCurrentProfileInfo));

    // A later change reaches the monitor by its reload.
    cfg->FCurrentProfileInfo.ConfigInfo.LEDConfig.G = 9;
    cfg->SaveCurrentProfileInfoToRegistry();
    cfg->SwitchToProfile(4);
    cfg->SaveBackAllProfileSettingInfo();
    mon->LoadProfileGroupSettingInfoFromRegistry();
    mon->LoadAllProfileInfoFromRegistry();
    EXPECT_EQ(mon->FAllProfileSettingInfo.currentGame(), 4);
    mon->SwitchToProfile(2);
    EXPECT_TRUE(mon->LoadCurrentProfileInfoFromRegistry());
    EXPECT_EQ(mon->FCurrentProfileInfo.ConfigInfo.LEDConfig.G, 9);

    // The own-file save writes the store, not an edit that was not copied back.
    cfg->SwitchToProfile(2);
    const QByteArray before = kvtest::readFile(profileDir() + profileName(2));
    cfg->FCurrentProfileInfo.ConfigInfo.LEDConfig.B = 1;
    cfg->SaveCurrentProfileInfoToFile();
    const QByteArray after = kvtest::readFile(profileDir() + profileName(2));
    EXPECT_EQ(static_cast<unsigned char>(after[kLedOffset + 1]), 9);
    EXPECT_EQ(after[kLedOffset + 2], before[kLedOffset + 2]);
}

TEST_F(DataModule, SwitchesResetsAndMacroSlots) {
    auto dm = start();
    const QByteArray work = recordImage(dm->FCurrentProfileInfo);
    for (int bad : {5, -1, 100}) {
        EXPECT_FALSE(dm->SwitchToProfile(bad));
        EXPECT_EQ(dm->FProfileIndex, 2);
        EXPECT_EQ(dm->FAllProfileSettingInfo.CurrentGame, 2);
        EXPECT_EQ(recordImage(dm->FCurrentProfileInfo), work);
    }
    EXPECT_FALSE(dm->SwitchToProfileGroup(2));
    ASSERT_TRUE(dm->SwitchToProfile(0));
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R, 255);
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.B, 0);
    dm->SaveBackAllProfileSettingInfo();
    EXPECT_EQ(word(value(QStringLiteral("allsettings.pfd")), kCurrentGameOffset), 0);
    ASSERT_TRUE(dm->SwitchToProfileGroup(1));
    EXPECT_EQ(dm->FProfileIndex, 1);

    // Macro slots in order of first use: profile 0 uses slot 3, profile 1 slots 0 and 3.
    auto assignMacro = [&](int p, int button, int slot) {
        auto info = std::make_unique<TMouseProfileInfo>();
        ASSERT_TRUE(dm->ReadProfileInfo(*info, p));
        info->ConfigInfo.ButtonFuncInfo[button].FunctionGroup = 4;
        info->ConfigInfo.ButtonFuncInfo[button].MacroKeyInfo.nMacroIndex = static_cast<std::uint16_t>(slot);
        ASSERT_TRUE(dm->SaveBackToProfileInfo(*info, p));
    };
    assignMacro(0, 6, 3);
    assignMacro(1, 2, 0);
    assignMacro(1, 7, 3);
    assignMacro(1, 8, 77); // no such slot
    EXPECT_EQ(dm->GetAllProfilesMacroIndexList(), (QList<int>{3, 0}));
    EXPECT_FALSE(dm->SaveBackToProfileInfo(dm->FCurrentProfileInfo, 5));
    EXPECT_FALSE(dm->ReadProfileInfo(dm->FCurrentProfileInfo, -1));

    // A reset brings entry 6 back to the digit key 1 but keeps the macro list.
    dm->SwitchToProfile(0);
    dm->FCurrentProfileInfo.MacroKeyInfoList.nMacroInfoCount = 2;
    dm->FCurrentProfileInfo.MacroKeyInfoList.MacroInfos[1].setMacroName(u"keep me");
    dm->FCurrentProfileInfo.ConfigInfo.Sensorlift.SensorLift = 3;
    dm->SaveBackToCurrentProfileInfo();
    dm->SetProfileChanged(0, false);
    dm->RestoreCurrentProfileInfoToDefault();
    const TMouseProfileInfo& w = dm->FCurrentProfileInfo;
    EXPECT_EQ(w.ConfigInfo.ButtonFuncInfo[6].FunctionGroup, 8);
    EXPECT_EQ(w.ConfigInfo.ButtonFuncInfo[6].SingleKeyInfo.nKeyValue1, 0x31);
    EXPECT_EQ(w.ConfigInfo.ButtonFuncInfo[6].MacroKeyInfo.nMacroIndex, 0);
    EXPECT_EQ(w.MacroKeyInfoList.nMacroInfoCount, 2);
    EXPECT_EQ(w.MacroKeyInfoList.MacroInfos[1].macroName(), QStringLiteral("keep me"));
    EXPECT_EQ(w.ConfigInfo.Sensorlift.SensorLift, 3);
    EXPECT_TRUE(dm->IsProfileChanged(0));

    // The fourth profile: the third's buttons, its own colour and level.
    ASSERT_TRUE(dm->RestoreProfileInfoToDefault(3));
    auto p3 = std::make_unique<TMouseProfileInfo>();
    auto p4 = std::make_unique<TMouseProfileInfo>();
    dm->ReadProfileInfo(*p3, 2);
    dm->ReadProfileInfo(*p4, 3);
    EXPECT_EQ(std::memcmp(p3->ConfigInfo.ButtonFuncInfo, p4->ConfigInfo.ButtonFuncInfo,
                          sizeof p3->ConfigInfo.ButtonFuncInfo),
              0);
    EXPECT_EQ(p4->ConfigInfo.LEDConfig.R, 255);
    EXPECT_EQ(p4->ConfigInfo.LEDConfig.G, 0);
    EXPECT_EQ(p4->ConfigInfo.LEDConfig.B, 255);
    EXPECT_EQ(p4->ConfigInfo.CurrentCPIIndex, 3);
    EXPECT_EQ(p4->ConfigInfo.ButtonFuncInfo[18].FunctionType, 13);
    EXPECT_EQ(p4->ConfigInfo.ButtonFuncInfo[3].FireKeyInfo.KeyCode, 129);

    for (int p = 0; p < 5; ++p)
        dm->SetProfileChanged(p, false);
    dm->SetProfileChanged(7, true); // ignored
    dm->RestoreAllProfileInfoToDefault();
    for (int p = 0; p < 5; ++p)
        EXPECT_TRUE(dm->IsProfileChanged(p));
    EXPECT_FALSE(dm->IsProfileChanged(7));

    // Partial defaults of the working copy and the test profile.
    dm->RestoreToDefaultCPISetting();
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.CPIState[3].X, 8200);
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.CPIState[4].Enabled, 0);
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 1);
    dm->InitTestDefaultValue();
    EXPECT_EQ(dm->FTestProfileInfo.ConfigInfo.ButtonCount, 19);
    EXPECT_EQ(dm->FTestProfileInfo.ConfigInfo.ButtonFuncInfo[7].FunctionType, 19);
    EXPECT_EQ(dm->FTestProfileInfo.ConfigInfo.ButtonFuncInfo[7].RawParams[0], ButtonBitTable[7][1]);
    EXPECT_EQ(dm->FTestProfileInfo.ConfigInfo.ButtonFuncInfo[16].RawParams[2], 0x01);
    EXPECT_EQ(dm->FTestProfileInfo.ConfigInfo.ButtonFuncInfo[3].FunctionType, 5); // forward
    EXPECT_EQ(dm->FDefaultProfileInfo.ConfigInfo.LEDConfig.G, 255);               // the first profile's
    EXPECT_FALSE(hasValue(TDM::kTestProfileName));
}

TEST_F(DataModule, AProfileKeptInAFileIsCreatedWithItsDefaultsWhenMissing) {
    {
        auto dm = start();
        dm->FProfileSettingGroup.ProfileSettingList[1].StorageMode = kStorageFile;
        dm->SaveProfileGroupSettingInfoToRegistry();
    }
    const QString file = profileDir() + profileName(1);
    ASSERT_FALSE(QFileInfo::exists(file));
    auto dm = start();
    const QByteArray image = kvtest::readFile(file);
    ASSERT_EQ(image.size(), 142240);
    EXPECT_EQ(image.mid(kLedOffset, 3), QByteArray("\x00\xFF\x00", 3));
    EXPECT_FALSE(hasValue(profileName(1)));

    // An existing file is what the profile loads.
    QByteArray edited = image;
    edited[kLedOffset] = 42;
    ASSERT_TRUE(kvtest::writeFile(file, edited));
    auto again = start();
    again->SwitchToProfile(1);
    EXPECT_EQ(recordImage(again->FCurrentProfileInfo), edited);
}

// Each damaged store as the module meets it at start: the resulting profile and the .bad copy.
TEST_F(DataModule, DamagedStoresAreReadSafelyAndKeptAsBadCopies) {
    struct Case {
        const char* name;
        std::function<void(DataModule&)> damage;
        std::function<void(DataModule&, TDM&)> check;
        QString bad; // the copy expected (relative to the home), empty: none
        qsizetype badSize = 0;
    };
    const QString& keyDir = kKeyDir;
    auto profileImage = [](DataModule& f, int p) { return f.value(profileName(p)); };
    auto led = [](const TDM& dm) {
        const TLEDCONFIG& l = dm.FCurrentProfileInfo.ConfigInfo.LEDConfig;
        return std::tuple<int, int, int>(l.R, l.G, l.B);
    };

    const std::vector<Case> cases = {
        {"short profile value",
         [&](DataModule& f) {
             QByteArray image = profileImage(f, 2);
             image[12] = 'Z';       // a byte of the stored part
             image[kLedOffset] = 1; // beyond the cut: must come from the defaults
             f.setValue(profileName(2), image.left(1000));
         },
         [&](DataModule&, TDM& dm) {
             EXPECT_EQ(dm.FProfileIndex, 2);
             EXPECT_EQ(dm.FCurrentProfileInfo.ProfileHeader.FFileName[0], 'Z');
             EXPECT_EQ(led(dm), std::make_tuple(41, 197, 254));
             EXPECT_EQ(dm.FCurrentProfileInfo.ConfigInfo.ButtonCount, 18);
             EXPECT_EQ(dm.dnProfileGame3.Stream().size(), 142240);
         },
         keyDir + QStringLiteral("profile3.pfd.bad.bin"), 1000},
        {"empty profile value", [&](DataModule& f) { f.setValue(profileName(2), QByteArray()); },
         [&](DataModule&, TDM& dm) {
             EXPECT_TRUE(dm.FCurrentProfileInfo.hasValidVersion());
             EXPECT_EQ(led(dm), std::make_tuple(41, 197, 254));
         },
         keyDir + QStringLiteral("profile3.pfd.bad.bin"), 0},
        {"short profile file",
         [&](DataModule& f) {
             auto dm = f.start();
             dm->FProfileSettingGroup.ProfileSettingList[2].StorageMode = kStorageFile;
             dm->SaveProfileGroupSettingInfoToRegistry();
             QByteArray image = profileImage(f, 2);
             image[12] = 'F';
             ASSERT_TRUE(kvtest::writeFile(f.profileDir() + profileName(2), image.left(5000)));
         },
         [&](DataModule& f, TDM& dm) {
             EXPECT_EQ(dm.FCurrentProfileInfo.ProfileHeader.FFileName[0], 'F');
             EXPECT_EQ(led(dm), std::make_tuple(41, 197, 254));
             EXPECT_EQ(kvtest::readFile(f.profileDir() + profileName(2)).size(), 5000); // kept until a save
         },
         QStringLiteral("Documents/Profile/Profile3.pfd.bad"), 5000},
        {"long profile value",
         [&](DataModule& f) {
             QByteArray image = profileImage(f, 2);
             image[kLedOffset] = 99;
             f.setValue(profileName(2), image + QByteArray(100, 'L'));
         },
         [&](DataModule& f, TDM& dm) {
             EXPECT_EQ(std::get<0>(led(dm)), 99);
             EXPECT_EQ(dm.dnProfileGame3.Stream().size(), 142340);
             dm.SaveCurrentProfileInfoToRegistry(); // saved back whole
             EXPECT_EQ(f.value(profileName(2)).right(100), QByteArray(100, 'L'));
         },
         QString()},
        {"counts out of range",
         [&](DataModule& f) {
             QByteArray image = profileImage(f, 2);
             auto info = std::make_unique<TMouseProfileInfo>(
                 recordFromImage<TMouseProfileInfo>(QByteArrayView(image)));
             info->ConfigInfo.ButtonCount = 1000;
             info->ConfigInfo.CPILevel = 99;
             info->ConfigInfo.CurrentCPIIndex = -5;
             info->ConfigInfo.ButtonFuncInfo[0].FunctionGroup = 4;
             info->ConfigInfo.ButtonFuncInfo[0].MacroKeyInfo.nMacroIndex = 77;
             info->ConfigInfo.ButtonFuncInfo[18].FunctionGroup = 4;
             info->ConfigInfo.ButtonFuncInfo[18].MacroKeyInfo.nMacroIndex = 5;
             info->ConfigInfo.ButtonFuncInfo[18].MacroKeyInfo.MacroListCount = 4000;
             f.setValue(profileName(2), recordImage(*info));
         },
         [&](DataModule& f, TDM& dm) {
             EXPECT_EQ(recordImage(dm.FCurrentProfileInfo), f.value(profileName(2))); // raw bytes untouched
             const TMOUSECONFIGINFO& c = dm.FCurrentProfileInfo.ConfigInfo;
             EXPECT_EQ(c.buttonCount(), 19);
             EXPECT_EQ(c.cpiLevel(), 5);
             EXPECT_EQ(c.currentCPIIndex(), 0);
             EXPECT_EQ(c.ButtonFuncInfo[18].MacroKeyInfo.macroListCount(), 128);
             EXPECT_EQ(dm.GetAllProfilesMacroIndexList(), QList<int>{5});
         },
         QString()},
        {"CurrentGame 7",
         [&](DataModule& f) {
             QByteArray all = f.value(QStringLiteral("allsettings.pfd"));
             all[kCurrentGameOffset] = 7;
             f.setValue(QStringLiteral("allsettings.pfd"), all);
         },
         [&](DataModule& f, TDM& dm) {
             EXPECT_EQ(dm.FProfileIndex, 0);
             EXPECT_TRUE(dm.FCurrentProfileInfo.hasValidVersion()); // never an all-zero working copy
             EXPECT_EQ(led(dm), std::make_tuple(255, 255, 0));
             EXPECT_EQ(word(f.value(QStringLiteral("allsettings.pfd")), kCurrentGameOffset), 7);
         },
         QString()},
        {"StorageMode 9",
         [&](DataModule& f) {
             QByteArray group = f.value(QStringLiteral("ProfileSettingGroup.pfd"));
             group[kGroupEntry0 + 2 * kEntry + kStorageModeOffset] = 9;
             f.setValue(QStringLiteral("ProfileSettingGroup.pfd"), group);
             QByteArray image = profileImage(f, 2);
             image[kLedOffset] = 77;
             f.setValue(profileName(2), image);
         },
         [&](DataModule& f, TDM& dm) {
             EXPECT_EQ(std::get<0>(led(dm)), 77); // kept in the registry
             EXPECT_FALSE(QFileInfo::exists(f.profileDir() + profileName(2)));
         },
         QString()},
        {"short all-settings",
         [&](DataModule& f) {
             QByteArray all = f.value(QStringLiteral("allsettings.pfd"));
             all[0] = 5; // EntryFlag of entry 0, inside the part kept
             f.setValue(QStringLiteral("allsettings.pfd"), all.left(100));
         },
         [&](DataModule&, TDM& dm) {
             EXPECT_EQ(dm.FAllProfileSettingInfo.Allgameset[0].EntryFlag, 5);
             EXPECT_EQ(dm.FAllProfileSettingInfo.CurrentGame, 2); // from the defaults
             EXPECT_EQ(dm.FProfileIndex, 2);
         },
         keyDir + QStringLiteral("allsettings.pfd.bad.bin"), 100},
        {"short setting group",
         [&](DataModule& f) {
             QByteArray group(12, '\0');
             group[0] = 1; // CurrentProfileGroup 1
             group[4] = 3;
             group[8] = 4; // group 1 -> profile 4
             f.setValue(QStringLiteral("ProfileSettingGroup.pfd"), group);
         },
         [&](DataModule& f, TDM& dm) {
             EXPECT_EQ(dm.FProfileGroupIndex, 1);
             EXPECT_EQ(dm.FProfileSettingGroup.ProfileSettingList[4].fileName(), profileName(4));
             EXPECT_EQ(dm.FProfileSettingGroup.ProfileSettingList[4].filePath(), f.profileDir());
             EXPECT_EQ(dm.FProfileSettingGroup.ProfileSettingList[4].storageMode(), kStorageRegistry);
         },
         kGroupCopy, 12},
        {"profile value of the wrong type",
         [&](DataModule&) {
             registry::Registry().deleteValue(HKEY_CURRENT_USER, kKey, profileName(2));
             registry::Registry().writeInteger(HKEY_CURRENT_USER, kKey, profileName(2), 3);
         },
         [&](DataModule&, TDM& dm) { EXPECT_EQ(led(dm), std::make_tuple(41, 197, 254)); },
         keyDir + QStringLiteral("profile3.pfd.bad.dword"), 4},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newHome();
        {
            auto first = start();
            first->SaveBackAllProfileInfoToRegistry();
        }
        c.damage(*this);
        if (HasFatalFailure())
            return;
        auto dm = start();
        c.check(*this, *dm);
        // Every copy is recorded for the user. A short image is completed in memory only: the next
        // start sets the same damage aside again, and it is told again. A value moved aside is gone.
        const std::vector<TDamagedImage> told = toldByAClosedWindow();
        start();
        const bool stillDamaged = !told.empty() && QFileInfo::exists(told.front().File);
        EXPECT_EQ(toldByAClosedWindow(), stillDamaged ? told : std::vector<TDamagedImage>());
        if (c.bad.isEmpty()) {
            EXPECT_TRUE(badCopies().isEmpty()) << badCopies().join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(told.empty());
        } else {
            EXPECT_EQ(badCopies(), QStringList{c.bad});
            EXPECT_EQ(QFileInfo(home->path() + QLatin1Char('/') + c.bad).size(), c.badSize);
            const QString copy = home->path() + QLatin1Char('/') + c.bad;
            EXPECT_EQ(told,
                      (std::vector<TDamagedImage>{{QString(copy).remove(QStringLiteral(".bad")), copy}}));
        }
    }
}

// A damaged image found by both programs starting together is told once, and two windows asking at
// the same moment get it once between them. Found again after it was told, it is told again: at the
// next start, and cut the same way again after a save with nobody looking in between. Only the monitor
// finding the very same damage while the window that told it is open adds nothing.
TEST_F(DataModule, ADamagedImageIsToldAgainEachTimeItIsFoundAfterItWasTold) {
    start()->SaveBackAllProfileInfoToRegistry();
    const QByteArray whole = value(profileName(3));
    setValue(profileName(3), whole.left(777));
    const TDMEnvironment environment = env();
    ASSERT_EQ(kvtest::runTogether(
                  2, [&] { return TDM(environment).dnProfileGame4.Stream().size() == 142240 ? 0 : 1; }),
              std::vector<int>(2, 0));
    const QString key =
        registryRoot() + QStringLiteral("/hkey_current_user/software/software/radizidudozada/");
    const std::vector<int> taken = kvtest::runTogether(4, [] {
        const std::vector<TDamagedImage> told = TDamagedImages().TakeUnreported();
        return static_cast<int>(told.size());
    });
    EXPECT_EQ(std::accumulate(taken.begin(), taken.end(), 0), 1);
    const std::vector<TDamagedImage> profile4{
        {key + QStringLiteral("profile4.pfd.bin"), key + QStringLiteral("profile4.pfd.bad.bin")}};
    start();
    const kvtest::ChildResult window = kvtest::runInChild([&](std::string&) {
        const bool told = TDamagedImages().TakeUnreported() == profile4;
        const TDM monitor(environment);
        return told && TDamagedImages().TakeUnreported().empty() ? 0 : 1;
    });
    EXPECT_EQ(window.result, 0);

    start()->SaveBackAllProfileInfoToRegistry();
    setValue(profileName(3), whole.left(777));
    start();
    EXPECT_EQ(TDamagedImages().TakeUnreported(), profile4);
}

// A profile is read at start from one of its two copies only; the other may be damaged unseen. Whatever
// writes over that copy later (a save, the level write, the relink's write of both copies) keeps it
// beside it first, as the start keeps what it finds, and records it once for the user; the copy then
// holds the whole profile. A copy that is missing is no damage.
TEST_F(DataModule, AWriteOverADamagedCopyKeepsItFirst) {
    enum class Copy { File, Value };
    struct Case {
        const char* name;
        Copy damaged; // the copy that is damaged: the one the start does not read
        std::function<void(const QString&)> damage;
        std::function<void(TDM&)> write;
        QString bad;              // the copy expected (relative to the home), empty: none
        bool copiesAgree = false; // both copies are the same bytes after the write
    };
    const auto cutShort = [](const QString& path) {
        ASSERT_TRUE(kvtest::writeFile(path, kvtest::readFile(path).left(100)));
    };
    const auto unreadable = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write("a profile damaged beyond reading"), 32);
        ASSERT_TRUE(file.resize(registry::MaxValueSize + 1));
    };
    const auto wrongType = [](const QString&) {
        ASSERT_TRUE(registry::Registry().deleteValue(HKEY_CURRENT_USER, kKey, profileName(2)));
        ASSERT_TRUE(registry::Registry().writeInteger(HKEY_CURRENT_USER, kKey, profileName(2), 3));
    };
    const auto missing = [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); };
    // What APPLY saves, and what OK at the close question saves.
    const auto applySaves = [](TDM& dm) {
        dm.SaveBackToCurrentProfileInfo();
        dm.SaveCurrentProfileInfoToRegistry();
        dm.SaveCurrentProfileInfoToFile();
        dm.SaveBackAllProfileInfoToFile();
        dm.SaveBackAllProfileInfoToRegistry();
    };
    const auto closeSaves = [](TDM& dm) {
        dm.SaveBackAllProfileSettingInfo();
        dm.SaveCurrentProfileInfoToRegistry();
        dm.SaveBackAllProfileInfo();
        dm.SaveBackAllProfileInfoToFile();
    };
    const auto levelWrite = [](TDM& dm) { dm.StoreProfileCPIIndex(2, 4); };
    const auto relinkWrite = [](TDM& dm) { WriteStoredProfileImage(dm, 2, dm.dnProfileGame3.Stream()); };
    const QString inFile = QStringLiteral("Documents/Profile/Profile3.pfd");
    const QString inRegistry = kKeyDir + QStringLiteral("profile3.pfd");

    const std::vector<Case> cases = {
        {"file cut short, APPLY", Copy::File, cutShort, applySaves, inFile + QStringLiteral(".bad")},
        {"file unreadable, the close question", Copy::File, unreadable, closeSaves,
         inFile + QStringLiteral(".bad")},
        {"value cut short, APPLY", Copy::Value, cutShort, applySaves,
         inRegistry + QStringLiteral(".bad.bin")},
        {"value of the wrong type, a save", Copy::Value, wrongType,
         [](TDM& dm) { dm.SaveProfileInfoToRegistry(2); }, inRegistry + QStringLiteral(".bad.dword")},
        {"file cut short, the level", Copy::File, cutShort, levelWrite, inFile + QStringLiteral(".bad"),
         true},
        {"file unreadable, the level", Copy::File, unreadable, levelWrite, inFile + QStringLiteral(".bad"),
         true},
        {"value cut short, the level", Copy::Value, cutShort, levelWrite,
         inRegistry + QStringLiteral(".bad.bin"), true},
        {"file cut short, the relink", Copy::File, cutShort, relinkWrite, inFile + QStringLiteral(".bad"),
         true},
        {"value of the wrong type, the relink", Copy::Value, wrongType, relinkWrite,
         inRegistry + QStringLiteral(".bad.dword"), true},
        {"file missing, APPLY", Copy::File, missing, applySaves, QString()},
        {"value missing, the level", Copy::Value, missing, levelWrite, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newHome();
        {
            // Profile 3 is read from the copy that is not damaged (a profile kept in a file when its
            // value is damaged), and holds an edit beyond the part a damaged copy keeps.
            auto first = start();
            first->FCurrentProfileInfo.ConfigInfo.LEDConfig.R = 7;
            first->SaveBackToCurrentProfileInfo();
            first->FProfileSettingGroup.ProfileSettingList[2].StorageMode =
                c.damaged == Copy::Value ? kStorageFile : kStorageRegistry;
            first->SaveProfileGroupSettingInfoToRegistry();
            first->SaveBackAllProfileInfoToRegistry();
            first->SaveBackAllProfileInfoToFile();
        }
        const QString copyPath = home->path() + QLatin1Char('/') +
                                 (c.damaged == Copy::File ? inFile : inRegistry + QStringLiteral(".bin"));
        c.damage(copyPath);
        if (HasFatalFailure())
            return;
        QByteArray damaged; // as the damage left it (its start), and its size
        qint64 damagedSize = 0;
        if (!c.bad.isEmpty()) {
            QFile found(home->path() + QLatin1Char('/') + QString(c.bad).remove(QStringLiteral(".bad")));
            ASSERT_TRUE(found.open(QIODevice::ReadOnly));
            damaged = found.read(200);
            damagedSize = found.size();
        }
        auto dm = start();
        ASSERT_EQ(dm->currentIndex(), 2);
        EXPECT_TRUE(badCopies().isEmpty()); // the start did not read it
        EXPECT_TRUE(TDamagedImages().TakeUnreported().empty());

        c.write(*dm);
        const std::vector<TDamagedImage> told = TDamagedImages().TakeUnreported();
        if (c.bad.isEmpty()) {
            EXPECT_TRUE(badCopies().isEmpty()) << badCopies().join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(told.empty());
        } else {
            EXPECT_EQ(badCopies(), QStringList{c.bad});
            const QString copy = home->path() + QLatin1Char('/') + c.bad;
            QFile kept(copy);
            EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.read(200), damaged);
            EXPECT_EQ(kept.size(), damagedSize);
            EXPECT_EQ(told, (std::vector<TDamagedImage>{
                                {QString(copy).remove(QStringLiteral(".bad")), copy, true}}));
        }
        const QByteArray written = kvtest::readFile(copyPath);
        EXPECT_EQ(written.size(), TDM::kProfileSize);
        EXPECT_EQ(written.mid(kLedOffset, 1), QByteArray(1, 7)); // the profile, not its defaults
        if (c.copiesAgree) {
            const QByteArray other = c.damaged == Copy::File
                                         ? value(profileName(2))
                                         : kvtest::readFile(profileDir() + profileName(2));
            EXPECT_EQ(written, other);
        }
    }
}

// Both programs save a profile at the same moment, again and again, over its file copy that cannot be
// read (the start read the registry value): one of them sets the file aside and writes the profile in
// its place, the other then writes over that. Every round the copy holds the damaged bytes (neither
// moves the profile the other wrote into it) and the damage is told once.
TEST_F(DataModule, TwoProgramsWritingOverOneUnreadableCopyKeepItsBytesInTheCopy) {
    const auto dm = start();
    ASSERT_EQ(dm->currentIndex(), 2);
    const QString file = profileDir() + profileName(2);
    const QString copy = file + QStringLiteral(".bad");
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const QByteArray damaged = "a profile damaged beyond reading, round " + QByteArray::number(round);
        {
            QFile damage(file);
            ASSERT_TRUE(damage.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(damage.write(damaged), damaged.size());
            ASSERT_TRUE(damage.resize(registry::MaxValueSize + 1));
        }
        const auto save = [&] {
            dm->SaveCurrentProfileInfoToFile();
            return 0;
        };
        ASSERT_EQ(kvtest::runTogether(2, save), std::vector<int>(2, 0));
        QFile kept(copy);
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.read(damaged.size()), damaged);
        EXPECT_EQ(kept.size(), registry::MaxValueSize + 1);
        EXPECT_EQ(kvtest::readFile(file), dm->dnProfileGame3.Stream());
        EXPECT_EQ(TDamagedImages().TakeUnreported(), (std::vector<TDamagedImage>{{file, copy, true}}));
        if (HasFailure())
            break;
    }
}

// Both programs open a setting group value that cannot be read (a file larger than any value may be)
// at the same moment, again and again, as they do when they start together or both reload it: one of
// them sets it aside and writes the defaults in its place, the other reads those or finds the value
// gone. Every round the copy holds the damaged bytes (neither program removes the other's copy, nor
// moves the defaults into it) and the damage is told once.
TEST_F(DataModule, TwoProgramsMeetingOneUnreadableValueKeepItsBytesInTheCopy) {
    const auto dm = start();
    const QString key = home->path() + QLatin1Char('/') + kKeyDir;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const QByteArray damaged =
            "a setting group damaged beyond reading, round " + QByteArray::number(round);
        {
            QFile file(key + QStringLiteral("profilesettinggroup.pfd.bin"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(damaged), damaged.size());
            ASSERT_TRUE(file.resize(registry::MaxValueSize + 1)); // no disk space: the rest is a hole
        }
        const auto openGroup = [&] {
            dm->LoadProfileGroupSettingInfoFromRegistry();
            return dm->FProfileSettingGroup.ProfileSettingList[4].fileName() == profileName(4) ? 0 : 1;
        };
        ASSERT_EQ(kvtest::runTogether(2, openGroup), std::vector<int>(2, 0));
        QFile kept(home->path() + QLatin1Char('/') + kGroupCopy);
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.read(damaged.size()), damaged);
        EXPECT_EQ(kept.size(), registry::MaxValueSize + 1);
        EXPECT_EQ(badCopies().size(), 1);
        EXPECT_EQ(value(TDM::kSettingGroupName).size(), TDM::kSettingGroupSize);
        EXPECT_EQ(TDamagedImages().TakeUnreported().size(), 1U);
        if (HasFailure())
            break;
    }
}

TEST_F(DataModule, FailedWritesKeepThePreviousValueAndAreReported) {
    auto dm = start();
    dm->SaveCurrentProfileInfoToRegistry();
    dm->SaveBackAllProfileInfoToFile();
    const QByteArray old = value(profileName(2));
    const QByteArray oldFile = kvtest::readFile(profileDir() + profileName(2));

    dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R = 1;
    setAtomicWriteFailure([](const QString& path) { return path.contains(QStringLiteral("rofile3.pfd")); });
    try {
        dm->SaveCurrentProfileInfoToRegistry();
        ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("profile3.pfd"))) << e.what();
    }
    EXPECT_THROW(dm->SaveBackAllProfileInfoToFile(), EInOutError);
    setAtomicWriteFailure({});
    EXPECT_EQ(value(profileName(2)), old);
    EXPECT_EQ(kvtest::readFile(profileDir() + profileName(2)), oldFile);

    // A folder where a profile file should be.
    ASSERT_TRUE(QFile::remove(profileDir() + profileName(0)));
    ASSERT_TRUE(QDir().mkpath(profileDir() + profileName(0)));
    EXPECT_THROW(dm->SaveBackAllProfileInfoToFile(), EInOutError);
    EXPECT_TRUE(QFileInfo(profileDir() + profileName(0)).isDir());

    // The registry key cannot be made any more: the root became a file.
    newHome();
    auto fresh = start();
    ASSERT_TRUE(QDir(registryRoot()).removeRecursively());
    ASSERT_TRUE(kvtest::writeFile(registryRoot(), "a file"));
    EXPECT_THROW(fresh->SaveBackAllProfileSettingInfo(), EInOutError);
    EXPECT_THROW(fresh->SaveCurrentProfileInfoToRegistry(), EInOutError);
}

TEST_F(DataModule, StartFailsClearlyWhenItsFoldersCannotBeMade) {
    // A registry root that is a file.
    ASSERT_TRUE(kvtest::writeFile(registryRoot(), "a file"));
    try {
        start();
        ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("cannot create registry key"))) << e.what();
    }
    EXPECT_EQ(DM, nullptr);
    EXPECT_EQ(kvtest::readFile(registryRoot()), QByteArray("a file"));

    // A file where the profile folder should be.
    newHome();
    ASSERT_TRUE(kvtest::writeFile(docs() + QStringLiteral("/Profile"), "a file"));
    try {
        start();
        ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
        // The folder and the system's reason, which names it: the folder once.
        EXPECT_TRUE(e.message().contains(QStringLiteral("cannot create the profile folder"))) << e.what();
        EXPECT_EQ(e.message().count(docs() + QStringLiteral("/Profile")), 1) << e.what();
        EXPECT_TRUE(e.message().contains(QString::fromLocal8Bit(std::strerror(EEXIST)))) << e.what();
    }

    // A read-only documents folder (root may write anywhere: nothing to see then).
    if (::geteuid() == 0)
        return;
    newHome();
    ASSERT_TRUE(QDir().mkpath(docs()));
    QFile::setPermissions(docs(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_THROW(start(), EInOutError);
    QFile::setPermissions(docs(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(DataModule, NothingFromConfigOrARecordLeadsOutOfTheUserFolders) {
    writeConfig({QStringLiteral("ProfileRegFolder=radizidudozada"),
                 QStringLiteral("profileFolder=..\\..\\escape"), QStringLiteral("profilePrefix=../evil"),
                 QStringLiteral("profileMacroFolder=/abs/macros")});
    {
        auto dm = start();
        EXPECT_EQ(dm->GetPersonalDocumentProfilePath(), profileDir());
        EXPECT_EQ(dm->GetPersonalDocumentMacroDatabasePath(),
                  profileDir() + QStringLiteral("MacroDB/MacroSet.MSDB"));
        EXPECT_EQ(dm->FProfileSettingGroup.ProfileSettingList[0].fileName(), QStringLiteral("Profile1.pfd"));

        // A setting group naming a folder outside the documents folder and a path as file name.
        const QString outside = home->path() + QStringLiteral("/outside/");
        ASSERT_TRUE(QDir().mkpath(outside));
        TPROFILESETTINGINFO& e = dm->FProfileSettingGroup.ProfileSettingList[0];
        e.StorageMode = kStorageFile;
        e.setFilePath(outside);
        e.setFileName(u"../../x.pfd");
        TPROFILESETTINGINFO& e2 = dm->FProfileSettingGroup.ProfileSettingList[1];
        e2.StorageMode = kStorageFile;
        e2.setFilePath(profileDir() + QStringLiteral("../../outside"));
        dm->SaveProfileGroupSettingInfoToRegistry();
    }
    auto dm = start();
    EXPECT_EQ(dm->dnProfileGame1.FilePath(), profileDir());
    EXPECT_EQ(dm->dnProfileGame1.FileName(), QStringLiteral("Profile1.pfd"));
    EXPECT_EQ(dm->dnProfileGame2.FilePath(), profileDir());
    EXPECT_TRUE(QFileInfo::exists(profileDir() + QStringLiteral("Profile1.pfd")));
    EXPECT_TRUE(QFileInfo::exists(profileDir() + QStringLiteral("Profile2.pfd")));
    EXPECT_TRUE(listTree(home->path() + QStringLiteral("/outside")).isEmpty());
    for (const QString& f : listTree(home->path()))
        EXPECT_FALSE(f.contains(QStringLiteral("escape")) || f.contains(QStringLiteral("evil")) ||
                     f.contains(QStringLiteral("x.pfd")))
            << f.toStdString();
    // The registry key of config.ini keeps its own escaping.
    EXPECT_TRUE(
        QFileInfo(registryRoot() + QStringLiteral("/hkey_current_user/software/radizidudozada")).isDir());

    // A registry key that would leave the registry root is refused with a clear error.
    writeConfig({QStringLiteral("ProfileRegFolder=..\\..\\..\\outside")});
    try {
        start();
        ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("not allowed"))) << e.what();
    }
}

TEST_F(DataModule, ALongPrefixOrRepeatedNamesNeverPutTwoProfilesInOneStore) {
    // A file name holds 20 characters: a long prefix must not cut the five names to one.
    writeConfig({QStringLiteral("ProfileRegFolder=software\\radizidudozada"),
                 QStringLiteral("profilePrefix=KorvanegmGamingMouseProfile")});
    {
        auto dm = start();
        QStringList names;
        for (int p = 0; p < 5; ++p) {
            const QString name = dm->FProfileSettingGroup.ProfileSettingList[p].fileName();
            EXPECT_TRUE(name.endsWith(QStringLiteral("%1.pfd").arg(p + 1))) << name.toStdString();
            EXPECT_EQ(dm->FProfileGroup[static_cast<std::size_t>(p)]->FileName(), name);
            EXPECT_FALSE(names.contains(name, Qt::CaseInsensitive)) << name.toStdString();
            names << name;
        }
        for (int p = 0; p < 5; ++p) {
            ASSERT_TRUE(dm->SwitchToProfile(p));
            dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R = static_cast<std::uint8_t>(10 + p);
            dm->SaveCurrentProfileInfoToRegistry();
        }
        dm->SaveBackAllProfileInfoToFile();
    }
    {
        auto dm = start();
        for (int p = 0; p < 5; ++p) {
            ASSERT_TRUE(dm->SwitchToProfile(p));
            EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R, 10 + p) << p;
        }
        // A setting group that names one file for two profiles (as another program may have
        // written it): the later profile keeps a store of its own.
        dm->FProfileSettingGroup.ProfileSettingList[3].setFileName(
            dm->FProfileSettingGroup.ProfileSettingList[1].fileName().toUpper());
        dm->SaveProfileGroupSettingInfoToRegistry();
    }
    auto dm = start();
    QStringList names;
    for (int p = 0; p < 5; ++p) {
        const QString name = dm->FProfileGroup[static_cast<std::size_t>(p)]->FileName();
        EXPECT_FALSE(names.contains(name, Qt::CaseInsensitive)) << name.toStdString();
        names << name;
    }
    ASSERT_TRUE(dm->SwitchToProfile(1));
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R, 11);
    ASSERT_TRUE(dm->SwitchToProfile(3));
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R, 13);
}

// Setting groups that name stores badly (as another program or a hand edit may leave them): after a
// start no two game stores share a file or a value, none takes the setting group's or the all-settings
// value, and an apply of every profile leaves each profile its own and the other stores whole.
TEST_F(DataModule, NoTwoStoresShareAFileOrValueName) {
    struct Case {
        const char* what;
        std::array<const char16_t*, 5> names;
        std::array<const char16_t*, 5> expected;
    };
    const Case cases[] = {
        {"a path and the name the path would fall back to",
         {u"Profile2.pfd", u"../x.pfd", u"Profile3.pfd", u"Profile4.pfd", u"Profile5.pfd"},
         {u"Profile2.pfd", u"Profile2_2.pfd", u"Profile3.pfd", u"Profile4.pfd", u"Profile5.pfd"}},
        {"the all-settings value",
         {u"allsettings.pfd", u"Profile2.pfd", u"Profile3.pfd", u"Profile4.pfd", u"Profile5.pfd"},
         {u"Profile1.pfd", u"Profile2.pfd", u"Profile3.pfd", u"Profile4.pfd", u"Profile5.pfd"}},
        {"another store in another letter case and a damaged copy's name",
         {u"Profile1.pfd", u"recordrprofile.PFD", u"Profile1.pfd.bad", u"Profile4.pfd", u"Profile5.pfd"},
         {u"Profile1.pfd", u"Profile2.pfd", u"Profile3.pfd", u"Profile4.pfd", u"Profile5.pfd"}},
        {"one name five times, and then the defaults they fall back to are taken",
         {u"Profile3.pfd", u"Profile3.pfd", u"profile3.PFD", u"Profile3.pfd", u"Profile2.pfd"},
         {u"Profile3.pfd", u"Profile2_2.pfd", u"Profile3_2.pfd", u"Profile4.pfd", u"Profile2.pfd"}},
        {"the monitor's value of the mouse's profile, in any letter case, and the uploads owed",
         {u"Profile1.pfd", u"ProfileID", u"Profile3.pfd", u"PROFILEID", u"pendingupload"},
         {u"Profile1.pfd", u"Profile2.pfd", u"Profile3.pfd", u"Profile4.pfd", u"Profile5.pfd"}},
        {"an unpaired surrogate and U+FFFD reach one file",
         {u"A\xD800.pfd", u"Profile2.pfd", u"A\xFFFD.pfd", u"Profile4.pfd", u"Profile5.pfd"},
         {u"A\xD800.pfd", u"Profile2.pfd", u"Profile3.pfd", u"Profile4.pfd", u"Profile5.pfd"}},
        {"swapped names are no collision",
         {u"Profile2.pfd", u"Profile1.pfd", u"Profile3.pfd", u"", u"Profile5.pfd"},
         {u"Profile2.pfd", u"Profile1.pfd", u"Profile3.pfd", u"Profile4.pfd", u"Profile5.pfd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newHome();
        {
            auto dm = start();
            for (int p = 0; p < 5; ++p) {
                TPROFILESETTINGINFO& e = dm->FProfileSettingGroup.ProfileSettingList[p];
                e.setFileName(QString::fromUtf16(c.names[static_cast<std::size_t>(p)]));
                e.StorageMode = p % 2 == 0 ? kStorageFile : kStorageRegistry;
            }
            dm->SaveProfileGroupSettingInfoToRegistry();
        }
        const QByteArray group = value(TDM::kSettingGroupName);
        const QByteArray all = value(TDM::kAllSettingsName);
        {
            auto dm = start();
            for (int p = 0; p < 5; ++p)
                EXPECT_EQ(dm->FProfileGroup[static_cast<std::size_t>(p)]->FileName().toStdString(),
                          QString::fromUtf16(c.expected[static_cast<std::size_t>(p)]).toStdString())
                    << p;
            // The apply's saves, every profile with a colour of its own.
            for (int p = 0; p < 5; ++p) {
                ASSERT_TRUE(dm->SwitchToProfile(p));
                dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R = static_cast<std::uint8_t>(100 + p);
                dm->SaveCurrentProfileInfoToRegistry();
            }
            dm->SaveBackAllProfileInfoToFile();
        }
        EXPECT_EQ(value(TDM::kSettingGroupName), group);
        EXPECT_EQ(value(TDM::kAllSettingsName), all);
        auto dm = start();
        for (int p = 0; p < 5; ++p) {
            ASSERT_TRUE(dm->SwitchToProfile(p));
            EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.R, 100 + p) << p;
        }
        // The setting group as it was stored is kept as a damaged copy, and the user is told.
        EXPECT_EQ(badCopies(), QStringList{kGroupCopy});
        EXPECT_EQ(kvtest::readFile(home->path() + QLatin1Char('/') + kGroupCopy), group);
        EXPECT_EQ(TDamagedImages().TakeUnreported().size(), 1U);
    }
}

// A profile moved to a file of its own choosing keeps a name the setting group can hold whole: one
// longer than the 20 characters of the entry is refused, the store and its entry unchanged; one that
// fits is taken by both and found again by the next start.
TEST_F(DataModule, AProfileFileNameTheEntryCannotHoldIsRefused) {
    auto dm = start();
    ASSERT_TRUE(dm->SwitchToProfile(1));
    EXPECT_FALSE(
        dm->ChangeCurrentProfileFileNameAndPath(profileDir() + QStringLiteral("TournamentProfile.pfd")));
    EXPECT_EQ(dm->dnProfileGame2.FileName(), profileName(1));
    EXPECT_EQ(dm->FProfileSettingGroup.ProfileSettingList[1].fileName(), profileName(1));

    EXPECT_TRUE(
        dm->ChangeCurrentProfileFileNameAndPath(profileDir() + QStringLiteral("TournamentProfil.pfd")));
    EXPECT_EQ(dm->dnProfileGame2.FileName(), QStringLiteral("TournamentProfil.pfd"));
    dm->SaveProfileGroupSettingInfoToRegistry();
    dm.reset();
    EXPECT_EQ(start()->dnProfileGame2.FileName(), QStringLiteral("TournamentProfil.pfd"));
}

// A profile kept in a file whose folder inside the documents folder went missing: the folder is made
// again and the profile's file is written there, not into another folder.
TEST_F(DataModule, AMissingFolderOfAProfileFileIsMadeAgain) {
    const QString own = docs() + QStringLiteral("/Mine/Deeper");
    {
        auto dm = start();
        TPROFILESETTINGINFO& e = dm->FProfileSettingGroup.ProfileSettingList[1];
        e.StorageMode = kStorageFile;
        e.setFilePath(own + QLatin1Char('/'));
        // A registry profile with a missing folder keeps the profile folder.
        dm->FProfileSettingGroup.ProfileSettingList[3].setFilePath(docs() + QStringLiteral("/Gone/"));
        dm->SaveProfileGroupSettingInfoToRegistry();
    }
    ASSERT_FALSE(QFileInfo::exists(own));
    auto dm = start();
    EXPECT_TRUE(QFileInfo(own).isDir());
    EXPECT_EQ(dm->dnProfileGame2.FilePath(), own + QLatin1Char('/'));
    EXPECT_EQ(kvtest::readFile(own + QLatin1Char('/') + profileName(1)).size(), 142240);
    EXPECT_FALSE(QFileInfo::exists(profileDir() + profileName(1)));
    EXPECT_EQ(dm->dnProfileGame4.FilePath(), profileDir());
    EXPECT_FALSE(QFileInfo::exists(docs() + QStringLiteral("/Gone")));

    // Saves reach that folder.
    ASSERT_TRUE(dm->SwitchToProfile(1));
    dm->FCurrentProfileInfo.ConfigInfo.LEDConfig.G = 77;
    dm->SaveBackToCurrentProfileInfo();
    dm->SaveCurrentProfileInfoToFile();
    EXPECT_EQ(
        static_cast<unsigned char>(kvtest::readFile(own + QLatin1Char('/') + profileName(1))[kLedOffset + 1]),
        77);
}

// Setting groups edited by hand so that an entry cannot be used as it is: its folder names a file (a
// profile file that is there, or another profile's that is not made yet), lies below the macro
// database or cannot be made; or its name is one of the module's own folders and files (the macro
// folder, the profile folder, a profile's macro folder, the macro database, a save's temporary file),
// or fills the name field to its end (21 characters, no zero after them).
// Every start goes on: that entry takes its default, the group as it was stored is kept and told, an
// apply's saves all succeed and leave the macro database whole, and the next start has nothing left
// to repair.
TEST_F(DataModule, HandEditedEntriesThatCannotBeUsedFallBackAndAreTold) {
    struct Case {
        const char* what;
        int profile;
        std::uint8_t mode;
        QString folder; // below the documents folder; empty: as it was
        QString name;   // empty: as it was
        QString before; // removed before the start ("-" first) or made a file
        QString expectedFolder;
        QString expectedName;
    };
    const Case cases[] = {
        {"a profile file's folder naming that file", 1, kStorageFile, "Profile/Profile2.pfd", "", "",
         "Profile", "Profile2.pfd"},
        {"a folder naming another profile's file, not made yet", 0, kStorageFile, "Profile/Profile5.pfd", "",
         "-Profile/Profile5.pfd", "Profile", "Profile1.pfd"},
        {"a folder below the macro database", 0, kStorageFile, "Profile/MacroDB/MacroSet.MSDB/x", "", "",
         "Profile", "Profile1.pfd"},
        {"a folder that cannot be made", 1, kStorageFile, "blocked/x", "", "blocked", "Profile",
         "Profile2.pfd"},
        {"a profile file named like the macro folder", 2, kStorageFile, "", "MacroDB", "", "Profile",
         "Profile3.pfd"},
        {"the same before the macro folder is made", 2, kStorageFile, "", "MacroDB", "-Profile/MacroDB",
         "Profile", "Profile3.pfd"},
        {"a registry profile named like the macro folder", 3, kStorageRegistry, "", "macrodb", "", "Profile",
         "Profile4.pfd"},
        {"the macro database's name in the macro folder", 4, kStorageFile, "Profile/MacroDB", "MacroSet.MSDB",
         "", "Profile/MacroDB", "Profile5.pfd"},
        {"the profile folder's name in the documents folder", 2, kStorageFile, ".", "Profile", "", ".",
         "Profile3.pfd"},
        {"a profile's macro folder's name", 3, kStorageFile, "", "Profile1_Macros", "", "Profile",
         "Profile4.pfd"},
        {"a temporary file's name", 4, kStorageRegistry, "", ".kvtmp-999999-ab", "", "Profile",
         "Profile5.pfd"},
        {"a name filling the whole field", 2, kStorageFile, "", "TournamentProfile.pfd", "", "Profile",
         "Profile3.pfd"},
        {"the same in the registry, its folder naming a file", 1, kStorageRegistry, "Profile/Profile2.pfd",
         "TournamentProfile.pfd", "", "Profile", "Profile2.pfd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newHome();
        const QString database = profileDir() + QStringLiteral("MacroDB/MacroSet.MSDB");
        {
            auto dm = start();
            dm->SaveBackAllProfileInfoToRegistry();
            dm->SaveBackAllProfileInfoToFile();
            TdnMacroSetClass macros;
            macros.OpenWithDefaultMacroSet(dm->GetPersonalDocumentMacroDatabasePath());
            TPROFILESETTINGINFO& e = dm->FProfileSettingGroup.ProfileSettingList[c.profile];
            e.StorageMode = c.mode;
            if (!c.folder.isEmpty())
                e.setFilePath(docs() + QLatin1Char('/') + c.folder + QLatin1Char('/'));
            if (c.name.size() == kSettingFileNameCapacity) // as a hand edit leaves it, without the zero
                std::transform(c.name.cbegin(), c.name.cend(), e.FileName,
                               [](QChar u) { return u.unicode(); });
            else if (!c.name.isEmpty())
                e.setFileName(c.name);
            dm->SaveProfileGroupSettingInfoToRegistry();
        }
        const QByteArray stored = value(TDM::kSettingGroupName);
        if (c.before.startsWith(QLatin1Char('-'))) {
            const QString gone = docs() + QLatin1Char('/') + c.before.mid(1);
            ASSERT_TRUE(QFileInfo(gone).isDir() ? QDir(gone).removeRecursively() : QFile::remove(gone));
        } else if (!c.before.isEmpty()) {
            ASSERT_TRUE(kvtest::writeFile(docs() + QLatin1Char('/') + c.before, "a file"));
        }
        const bool madeDatabase = QFileInfo::exists(database);
        const QByteArray databaseBytes = kvtest::readFile(database);

        std::unique_ptr<TDM> dm;
        try {
            dm = start();
        } catch (const EInOutError& e) {
            ADD_FAILURE() << "the start ended: " << e.what();
            continue;
        }
        const QString folder =
            QDir::cleanPath(docs() + QLatin1Char('/') + c.expectedFolder) + QLatin1Char('/');
        const TdnProfile& store = *dm->FProfileGroup[static_cast<std::size_t>(c.profile)];
        EXPECT_EQ(store.FilePath(), folder);
        EXPECT_EQ(store.FileName(), c.expectedName);
        const TPROFILESETTINGINFO& entry = dm->FProfileSettingGroup.ProfileSettingList[c.profile];
        EXPECT_EQ(entry.filePath(), folder);
        EXPECT_EQ(entry.fileName(), c.expectedName);
        EXPECT_EQ(badCopies(), QStringList{kGroupCopy});
        EXPECT_EQ(kvtest::readFile(home->path() + QLatin1Char('/') + kGroupCopy), stored);
        EXPECT_EQ(TDamagedImages().TakeUnreported().size(), 1U);

        // An apply's saves.
        try {
            dm->SaveBackAllProfileInfoToFile();
            dm->SaveBackAllProfileInfoToRegistry();
            dm->SaveProfileGroupSettingInfoToRegistry();
        } catch (const EInOutError& e) {
            ADD_FAILURE() << "a save failed: " << e.what();
        }
        for (const TdnProfile* game : dm->FProfileGroup)
            EXPECT_EQ(kvtest::readFile(game->FilePath() + game->FileName()).size(), TDM::kProfileSize)
                << game->FilePath().toStdString() << game->FileName().toStdString();
        // The macro database is where it was, as it was (or made anew where it was missing).
        if (madeDatabase) {
            EXPECT_EQ(kvtest::readFile(database), databaseBytes);
        }
        TdnMacroSetClass macros;
        EXPECT_NO_THROW(macros.OpenWithDefaultMacroSet(dm->GetPersonalDocumentMacroDatabasePath()));
        EXPECT_EQ(kvtest::readFile(database).size(), TdnMacroSetClass::kDatabaseSize);
        dm.reset();
        start();
        EXPECT_TRUE(TDamagedImages().TakeUnreported().empty());
    }
}

// Both programs start together on a new account, as the run script starts them and as a monitor started
// at login meets a user opening the configuration window: each makes the same folders, registry values
// and macro database at the same moment. Every start succeeds, every round.
TEST_F(DataModule, FirstStartsAtTheSameMomentAllSucceed) {
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        newHome();
        const TDMEnvironment environment = env();
        const std::vector<int> results = kvtest::runTogether(4, [&] {
            try {
                TDM dm(environment);
                TdnMacroSetClass macros;
                macros.OpenWithDefaultMacroSet(dm.GetPersonalDocumentMacroDatabasePath());
                return macros.CurrentMacroClass().MacroListCount() == 2 ? 0 : 2;
            } catch (const EInOutError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 1;
            }
        });
        ASSERT_EQ(results, std::vector<int>(4, 0));
        auto dm = start();
        TdnMacroSetClass macros;
        EXPECT_TRUE(macros.LoadMacrosetDB(dm->GetPersonalDocumentMacroDatabasePath()));
        EXPECT_EQ(macros.GetMacroSetListNames(), QStringList{TdnMacroSetClass::kDefaultMacroSetName});
        EXPECT_TRUE(badCopies().isEmpty());
    }
}

// Saves killed in the middle (after the temporary file was written, before it replaced the value or
// file) leave their temporary files in the registry folder, the profile folder and the macro folder;
// the next start removes them. It keeps what a running program may still be writing (the file of a
// live process, a file of the earlier unnamed form that is not a minute old), every other name, and
// files outside its own folders.
TEST_F(DataModule, TemporaryFilesOfSavesCutShortGoAtTheNextStart) {
    start()->SaveBackAllProfileInfoToFile();
    const TDMEnvironment environment = env();
    const auto killedDuring = [](const std::function<void()>& save) {
        return kvtest::runInChild([&](std::string&) {
            setAtomicWriteFailure([](const QString&) {
                ::kill(::getpid(), SIGKILL);
                return false;
            });
            save();
            return 0;
        });
    };
    const auto leftovers = [&] {
        QStringList out;
        for (const QString& f : listTree(home->path()))
            if (f.contains(QStringLiteral(".kvtmp-")))
                out << f;
        return out;
    };
    const QString docsName = QFileInfo(docs()).fileName();
    const QString profile = docsName + QStringLiteral("/Profile/");
    const QString key = QDir(home->path()).relativeFilePath(registryRoot()) +
                        QStringLiteral("/hkey_current_user/software/software/radizidudozada/");
    const struct {
        const char* what;
        std::function<void()> save;
        QString folder;
    } saves[] = {
        {"registry value", [&] { TDM(environment).SaveCurrentProfileInfoToRegistry(); }, key},
        {"profile file", [&] { TDM(environment).SaveCurrentProfileInfoToFile(); }, profile},
        {"macro database",
         [&] {
             TDM dm(environment);
             TdnMacroSetClass macros;
             macros.OpenWithDefaultMacroSet(dm.GetPersonalDocumentMacroDatabasePath());
         },
         profile + QStringLiteral("MacroDB/")},
    };
    for (const auto& s : saves) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(killedDuring(s.save).result, -1);
        const QStringList killed = leftovers();
        ASSERT_EQ(killed.size(), 1) << killed.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(killed[0].startsWith(s.folder + QStringLiteral(".kvtmp-"))) << killed[0].toStdString();
        start();
        EXPECT_EQ(leftovers(), QStringList());
    }

    // Beside them: names of ours that may still be in use, and names that are not ours.
    const QString live = QStringLiteral(".kvtmp-%1-1f").arg(::getppid());
    pid_t gone = 0;
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        ASSERT_GT(child, 0);
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        gone = child;
    }
    const QStringList kept = {profile + live,
                              profile + QStringLiteral(".kvtmp-0123abcd"), // unnamed, fresh
                              profile + QStringLiteral(".kvtmp-notes.txt"),
                              profile + QStringLiteral(".kvtmp-%1-xyz").arg(gone),
                              docsName + QStringLiteral("/.kvtmp-%1-1").arg(gone)}; // not our folder
    for (const QString& f : kept)
        ASSERT_TRUE(kvtest::writeFile(home->path() + QLatin1Char('/') + f, "x"));
    const QString oldUnnamed = home->path() + QLatin1Char('/') + profile + QStringLiteral(".kvtmp-77aa");
    const QString deadNamed =
        home->path() + QLatin1Char('/') + key + QStringLiteral(".kvtmp-%1-2a").arg(gone);
    ASSERT_TRUE(kvtest::writeFile(oldUnnamed, "x"));
    ASSERT_TRUE(kvtest::writeFile(deadNamed, "x"));
    {
        QFile old(oldUnnamed);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            old.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
    }

    auto dm = start();
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(leftovers().join(QLatin1Char(' ')).toStdString(),
              expected.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(kvtest::readFile(profileDir() + profileName(dm->FProfileIndex)).size(), 142240);
}

// Both programs start while the other saves, again and again: no save loses its temporary file to the
// other's start.
TEST_F(DataModule, StartsWhileTheOtherProgramSavesNeverBreakASave) {
    start()->SaveBackAllProfileInfoToFile();
    const TDMEnvironment environment = env();
    const std::vector<int> results = kvtest::runTogether(4, [&] {
        try {
            for (int round = 0; round < 15; ++round) {
                TDM dm(environment);
                dm.SaveCurrentProfileInfoToRegistry();
                dm.SaveCurrentProfileInfoToFile();
                dm.SaveBackAllProfileInfoToRegistry();
            }
            return 0;
        } catch (const EInOutError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    });
    EXPECT_EQ(results, std::vector<int>(4, 0));
}

} // namespace

TEST_F(DataModule, MarksOfStoredProfilesLastUntilAnUploadClearsThem) {
    auto cfg = start();
    // Stored and uploaded: the mouse holds every profile.
    cfg->SaveBackAllProfileInfoToRegistry();
    cfg->SaveBackAllProfileInfoToFile();
    for (int p = 0; p < 5; ++p)
        cfg->SetProfileChanged(p, false);
    const auto marked = [this] {
        auto dm = start();
        QList<int> out;
        for (int p = 0; p < 5; ++p)
            if (dm->IsProfileChanged(p))
                out << p;
        return out;
    };
    // An edit that is not stored is not owed to the mouse after a restart; a stored one is.
    cfg->FCurrentProfileInfo.ConfigInfo.LEDConfig.R = 7;
    cfg->SaveBackToCurrentProfileInfo();
    EXPECT_EQ(marked(), QList<int>{});
    cfg->SaveCurrentProfileInfoToRegistry();
    EXPECT_EQ(marked(), QList<int>{2});
    // A mark set by the upload (a profile that did not reach the mouse) is kept at once; one cleared
    // by it is dropped.
    cfg->SetProfileChanged(4, true);
    EXPECT_EQ(marked(), (QList<int>{2, 4}));
    cfg->SetProfileChanged(2, false);
    EXPECT_EQ(marked(), QList<int>{4});
    cfg->SetProfileChanged(4, false);
    EXPECT_EQ(marked(), QList<int>{});
    // A stored value with bits of no profile: only the profiles' bits count.
    registry::Registry reg;
    ASSERT_TRUE(reg.writeInteger(HKEY_CURRENT_USER, kKey, TDM::kPendingUploadName, std::int32_t(0xFFFFFFE1)));
    EXPECT_EQ(marked(), QList<int>{0});
}

// Both programs keep marks in the one value: what one sets or clears never undoes what the other set
// meanwhile (each holds the value as it last saw it).
TEST_F(DataModule, TwoProgramsMarkWithoutUndoingEachOther) {
    auto window = start();
    window->SaveBackAllProfileInfoToRegistry();
    window->SaveBackAllProfileInfoToFile();
    for (int p = 0; p < 5; ++p)
        window->SetProfileChanged(p, false);
    auto monitor = std::make_unique<TDM>(env());
    const auto stored = [] {
        return registry::Registry().readInteger(HKEY_CURRENT_USER, kKey, TDM::kPendingUploadName).value_or(-1);
    };
    window->SetProfileChanged(1, true);
    monitor->Backlog().SetProfileChanged(3, true);
    EXPECT_EQ(stored(), 0b01010);
    window->Backlog().SetMacroAreaChanged(true);
    monitor->Backlog().LevelReachedMouse(3);
    EXPECT_EQ(stored(), 0b101010);
    window->SetProfileChanged(1, false);
    EXPECT_EQ(stored(), 0b101000);
    EXPECT_TRUE(window->Backlog().IsKept(3)); // it sees the other's mark once it changed the value
}

TEST_F(DataModule, AStoredLevelChangesTheLevelAloneInEveryCopy) {
    auto dm = start();
    dm->SaveBackAllProfileInfoToRegistry();
    dm->SaveBackAllProfileInfoToFile();
    for (int p = 0; p < 5; ++p)
        dm->SetProfileChanged(p, false);
    const QByteArray before = value(profileName(2));
    // An edit that is not saved stays unsaved.
    dm->FCurrentProfileInfo.ConfigInfo.CPIState[0].X = 1234;
    dm->StoreProfileCPIIndex(2, 4);
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 4);
    EXPECT_EQ(dm->FCurrentProfileInfo.ConfigInfo.CPIState[0].X, 1234);
    EXPECT_FALSE(dm->IsProfileChanged(2));
    TMouseProfileInfo stored{};
    dm->ReadProfileInfo(stored, 2);
    EXPECT_EQ(stored.ConfigInfo.CurrentCPIIndex, 4);
    EXPECT_NE(stored.ConfigInfo.CPIState[0].X, 1234);
    const QByteArray after = value(profileName(2));
    EXPECT_EQ(after, recordImage(stored));
    EXPECT_EQ(kvtest::readFile(profileDir() + profileName(2)), after);
    int differing = 0;
    for (qsizetype i = 0; i < after.size(); ++i)
        differing += after[i] != before[i];
    EXPECT_EQ(differing, 1); // the level's low byte: 2 -> 4
    // Out of range: nothing.
    dm->StoreProfileCPIIndex(2, 5);
    dm->StoreProfileCPIIndex(7, 1);
    EXPECT_EQ(value(profileName(2)), after);
}

// Both programs start on a new account and each keeps a level the mouse reported before anything was
// saved (the clock moves on between every stamp): the copies each makes are equal byte for byte, made
// from one another, whoever comes first.
TEST_F(DataModule, CopiesMadeFromDefaultsByBothProgramsAreEqual) {
    QDateTime now = kClock;
    setProfileUIDClock([&now] {
        now = now.addSecs(1);
        return now;
    });
    auto window = start();
    auto monitor = std::make_unique<TDM>(env());
    const auto copiesAgree = [&](int p) {
        const QByteArray registryCopy = value(profileName(p));
        const QByteArray fileCopy = kvtest::readFile(profileDir() + profileName(p));
        return registryCopy.size() == TDM::kProfileSize && registryCopy == fileCopy;
    };
    window->StoreProfileCPIIndex(0, 3);
    EXPECT_TRUE(copiesAgree(0));
    monitor->StoreProfileCPIIndex(0, 4);
    EXPECT_TRUE(copiesAgree(0));
    // Only the file copy is there (a profile kept in a file): the registry copy is made from it.
    monitor->StoreProfileCPIIndex(1, 4);
    ASSERT_TRUE(registry::Registry().deleteValue(HKEY_CURRENT_USER, kKey, profileName(1)));
    window->StoreProfileCPIIndex(1, 2);
    EXPECT_TRUE(copiesAgree(1));
    TMouseProfileInfo stored{};
    std::memcpy(static_cast<void*>(&stored), value(profileName(1)).constData(), sizeof stored);
    EXPECT_EQ(stored.ConfigInfo.CurrentCPIIndex, 2);
}

TEST_F(DataModule, TheProfileTheMonitorSawTheMouseOn) {
    auto dm = start();
    EXPECT_EQ(dm->ReadProfileID(), std::nullopt);
    registry::Registry reg;
    for (const auto& [stored, read] : std::vector<std::pair<int, std::optional<int>>>{
             {3, 3}, {0, 0}, {5, std::nullopt}, {-1, std::nullopt}}) {
        ASSERT_TRUE(reg.writeInteger(HKEY_CURRENT_USER, kKey, TDM::kProfileIDName, stored));
        EXPECT_EQ(dm->ReadProfileID(), read) << stored;
    }
}
