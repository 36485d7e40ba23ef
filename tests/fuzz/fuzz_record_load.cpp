// Takes arbitrary bytes as each stored record (setting group, all-settings, a game profile, the first
// profile kept in its file, an imported profile) through the data module's parsing and repair of
// stored images, derives what the start-up derives from them (the stores' names and folders), then
// walks the records the way the programs do.
//
// In memory: one data module, made once by a first start on a RAM folder, takes each input as the image
// its load would have read, and is set back to the first start's images afterwards. Reading and writing
// the registry values and files themselves (with the damaged copies) is the unit tests' part
// (tests/core/settings/test_data_module.cpp); a store per input on disk would make the fuzzer crawl.

#include "core/settings/DataModule.h"
#include "core/settings/FactoryDefaults.h"
#include "core/settings/ProfileFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace kv;

void check(bool ok) {
    if (!ok)
        std::abort();
}

QString ramFolderTemplate() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? QStringLiteral("/dev/shm/kvfuzz-XXXXXX") : QString();
}

// The data module after a first start, and the images it started with.
struct Rig {
    Rig()
        : root(ramFolderTemplate().isEmpty() ? std::make_unique<QTemporaryDir>()
                                             : std::make_unique<QTemporaryDir>(ramFolderTemplate())) {
        setProfileUIDClock([] { return QDateTime(QDate(2020, 1, 1), QTime(0, 0)); });
        docs = QDir::cleanPath(root->path() + QStringLiteral("/Documents"));
        // config.ini is absent: the default options.
        dm = std::make_unique<TDM>(TDMEnvironment{root->path() + QStringLiteral("/config.ini"),
                                                  root->path() + QStringLiteral("/registry"), docs});
        group = dm->dnProfileSettingGroup.Stream();
        all = dm->dnProfileAllSettingInfo.Stream();
        for (int p = 0; p < kProfileCount; ++p)
            games[static_cast<std::size_t>(p)] = dm->FProfileGroup[static_cast<std::size_t>(p)]->Stream();
        current = dm->FProfileIndex;
    }

    // Back to the first start's records where an input changed them (the images are shared, not
    // copied): the setting group, the all-settings record, one profile; then the current profile.
    void reset(bool groupChanged, bool allChanged, int profileChanged) {
        if (groupChanged)
            dm->LoadProfileGroupSettingInfoFromImage(group);
        if (allChanged)
            dm->LoadAllProfileInfoFromImage(all);
        if (profileChanged >= 0)
            dm->LoadProfileInfoFromImage(profileChanged, games[static_cast<std::size_t>(profileChanged)]);
        dm->SwitchToProfile(current);
        for (int p = 0; p < kProfileCount; ++p)
            dm->SetProfileChanged(p, false);
    }

    std::unique_ptr<QTemporaryDir> root;
    QString docs;
    std::unique_ptr<TDM> dm;
    QByteArray group;
    QByteArray all;
    std::array<QByteArray, kProfileCount> games;
    int current = 0;
};

Rig& rig() {
    static Rig r;
    return r;
}

bool plainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// What the start-up takes from the setting group: five names of their own, folders inside the
// documents folder.
void checkStores(TDM& dm, const QString& docs) {
    const std::array<QString, kProfileCount> names = dm.gameStoreNames();
    for (int p = 0; p < kProfileCount; ++p) {
        const QString& name = names[static_cast<std::size_t>(p)];
        check(plainName(name) && !dm.isOtherStoreName(name));
        for (int q = 0; q < p; ++q) {
            const QString& other = names[static_cast<std::size_t>(q)];
            check(other.compare(name, Qt::CaseInsensitive) != 0 &&
                  registry::escapeName(other) != registry::escapeName(name));
        }
        const QString folder =
            dm.confinedProfileFolder(dm.FProfileSettingGroup.ProfileSettingList[p].filePath(), false);
        check(folder.startsWith(docs + QLatin1Char('/')) && folder.endsWith(QLatin1Char('/')));
    }
}

// The programs' walk over the records, with profile p as the working copy.
void walk(TDM& dm, int p) {
    check(dm.SwitchToProfile(p));
    check(dm.FProfileGroup[static_cast<std::size_t>(p)]->Stream().size() >= TDM::kProfileSize);
    const TMOUSECONFIGINFO& c = dm.FCurrentProfileInfo.ConfigInfo;
    for (int i = 0; i < c.buttonCount(); ++i) {
        const TBUTTONFUNCINFO& b = c.ButtonFuncInfo[i];
        (void)b.macroSetName();
        (void)b.macroName();
        (void)b.MacroKeyInfo.macroName();
        (void)b.MacroKeyInfo
            .MacroList[b.MacroKeyInfo.macroListCount() == 0 ? 0 : b.MacroKeyInfo.macroListCount() - 1];
    }
    (void)c.CPIState[c.currentCPIIndex()];
    (void)c.CPIState[c.cpiLevel() == 0 ? 0 : c.cpiLevel() - 1];
    const TMACROKEYINFOLIST& list = dm.FCurrentProfileInfo.MacroKeyInfoList;
    if (list.macroInfoCount() > 0)
        (void)list.MacroInfos[list.macroInfoCount() - 1].macroName();
    for (const int slot : dm.GetAllProfilesMacroIndexList())
        check(slot >= 0 && slot < kMacroCount);
    (void)dm.FProfileSettingGroup.profileIndexOfGroup(dm.FProfileSettingGroup.currentProfileGroup());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Rig& r = rig();
    TDM& dm = *r.dm;
    const int selector = data[0] % 9;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    // What the input became: the setting group (0), the all-settings record (1), profile 0..4 (2..6),
    // profile 0 kept in its file (7), an imported profile (8).
    const bool group = selector == 0 || selector == 7;
    const bool all = selector == 1;
    int profile = -1;
    try {
        if (selector == 0) {
            dm.LoadProfileGroupSettingInfoFromImage(bytes);
        } else if (selector == 1) {
            dm.LoadAllProfileInfoFromImage(bytes);
        } else if (selector <= 7) {
            profile = selector == 7 ? 0 : selector - 2;
            if (selector == 7)
                dm.FProfileSettingGroup.ProfileSettingList[0].StorageMode = kStorageFile;
            check(dm.LoadProfileInfoFromImage(profile, bytes));
        } else if (IsImportableProfileImage(bytes)) { // an import takes a profile's bytes
            profile = dm.currentIndex();
            dm.LoadCurrentProfileInfoFromImage(bytes.left(TDM::kProfileSize));
        }
        // What the start-up derives from the setting group.
        if (group)
            checkStores(dm, r.docs);
        // The start-up's choice of the current profile (the profile the input became, if any).
        check(dm.SwitchToProfile(dm.FAllProfileSettingInfo.currentGame()));
        walk(dm, profile >= 0 ? profile : dm.currentIndex());
    } catch (const EInOutError&) {
        // A folder that cannot be made is reported, not a finding.
    }
    r.reset(group, all, profile);
    return 0;
}
