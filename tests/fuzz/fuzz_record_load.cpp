// Loads arbitrary bytes as each stored record (setting group, all-settings, a game profile in the
// registry or in its file, an imported profile) through the data module's load paths, then walks the
// records the way the programs do. The stores must stay inside the private folders of the run.

#include "core/DMUnit.h"
#include "core/FactoryDefaults.h"
#include "core/ProfileFiles.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace kv;

const QString kKey = QStringLiteral("software\\software\\radizidudozada");

struct Folders {
    QTemporaryDir root;
    QString registry() const { return root.path() + QStringLiteral("/registry"); }
    QString documents() const { return root.path() + QStringLiteral("/Documents"); }
    QString config() const { return root.path() + QStringLiteral("/config.ini"); } // absent: defaults
};

Folders& folders() {
    static Folders f;
    static const bool clock = [] {
        setProfileUIDClock([] { return QDateTime(QDate(2020, 1, 1), QTime(0, 0)); });
        return true;
    }();
    (void)clock;
    return f;
}

// Values are put in place as plain files (the registry's layout), without the atomic writer's flush.
void writeValue(const registry::Registry& reg, const QString& name, const QByteArray& bytes) {
    reg.openKey(registry::HKEY_CURRENT_USER, kKey, true);
    QFile file(reg.valueFile(registry::HKEY_CURRENT_USER, kKey, name, registry::ValueType::Binary));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// What a first start stores: the setting group and the all-settings record.
void writeBaseline(const registry::Registry& reg, const QString& profileDir, bool firstInFile) {
    auto group = std::make_unique<TProfileSettingGroup>();
    RestoreSettingGroupDefaults(*group, QStringLiteral("Profile"), kKey, profileDir);
    if (firstInFile)
        group->ProfileSettingList[0].StorageMode = kStorageFile;
    writeValue(reg, TDM::kSettingGroupName, recordImage(*group));
    auto all = std::make_unique<TALLGAMESINFO>();
    RestoreAllSettingsDefaults(*all);
    writeValue(reg, TDM::kAllSettingsName, recordImage(*all));
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

void walk(TDM& dm) {
    const QString docs = QDir::cleanPath(folders().documents());
    for (TdnProfile* store : dm.FProfileGroup) {
        check(store->FilePath().startsWith(docs + QLatin1Char('/')));
        check(!store->FileName().isEmpty() && !store->FileName().contains(QLatin1Char('/')));
        check(store->Stream().size() >= TDM::kProfileSize);
    }
    check(dm.FProfileIndex >= 0 && dm.FProfileIndex < kProfileCount);
    for (int p = 0; p < kProfileCount; ++p) {
        check(dm.SwitchToProfile(p));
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
    }
    for (const int slot : dm.GetAllProfilesMacroIndexList())
        check(slot >= 0 && slot < kMacroCount);
    (void)dm.FProfileSettingGroup.profileIndexOfGroup(dm.FProfileSettingGroup.currentProfileGroup());
    (void)dm.FAllProfileSettingInfo.currentGame();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Folders& f = folders();
    QDir(f.registry()).removeRecursively();
    QDir(f.documents()).removeRecursively();
    if (size == 0)
        return 0;
    const int selector = data[0] % 9;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const registry::Registry reg(f.registry());
    const TDMEnvironment env{f.config(), f.registry(), f.documents()};

    const QString profileDir = f.documents() + QStringLiteral("/Profile/");
    QDir().mkpath(profileDir);
    writeBaseline(reg, profileDir, selector == 7);
    if (selector == 0) {
        writeValue(reg, TDM::kSettingGroupName, bytes);
    } else if (selector == 1) {
        writeValue(reg, TDM::kAllSettingsName, bytes);
    } else if (selector <= 6) {
        writeValue(reg, QStringLiteral("Profile%1.pfd").arg(selector - 1), bytes);
    } else if (selector == 7) { // the first profile kept in its file
        QFile file(profileDir + QStringLiteral("Profile1.pfd"));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    try {
        auto dm = std::make_unique<TDM>(env);
        walk(*dm);
        if (selector == 8) {
            const QString path = f.root.path() + QStringLiteral("/import.pfd");
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(bytes);
                file.close();
            }
            const int result = ImportProfileFile(*dm, path);
            check(result == kProfileImported || result == kProfileImportRefused);
        }
        // The monitor's reload of what is stored.
        dm->LoadProfileGroupSettingInfoFromRegistry();
        dm->LoadAllProfileInfoFromRegistry();
        dm->SwitchToProfile(dm->FAllProfileSettingInfo.currentGame());
        dm->LoadCurrentProfileInfoFromRegistry();
        dm->RestoreCurrentProfileInfoToDefault();
        walk(*dm);
    } catch (const EInOutError&) {
        // A store that cannot be written is reported, not a finding.
    }
    return 0;
}
