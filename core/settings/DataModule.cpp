#include "core/settings/DataModule.h"

#include "core/settings/FactoryDefaults.h"
#include "core/settings/FunctionTables.h"
#include "platform/AtomicFile.h"
#include "platform/FolderLock.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/UserPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kv {

using registry::HKEY_CURRENT_USER;

namespace {

// Resizes a store image to at least `size` bytes (zero bytes added), so that defaults can be written
// at their record positions.
void atLeast(QByteArray& image, int size) {
    if (image.size() < size)
        image.resize(size, '\0');
}

template <class T, class F> void editInPlace(QByteArray& image, F&& edit) {
    atLeast(image, static_cast<int>(sizeof(T)));
    // One scratch record per type and thread, kept: restoring defaults (also into every short image
    // that is read) allocates no record each time.
    thread_local const std::unique_ptr<T> record = std::make_unique<T>();
    readRecordImage(*record, QByteArrayView(image));
    edit(*record);
    std::memcpy(image.data(), static_cast<const void*>(record.get()), sizeof(T));
}

} // namespace

TDM::TDM(TDMEnvironment environment)
    : FEnvironment(std::move(environment)), FRegistry(FEnvironment.RegistryRoot) {
    FProfileGroup = {&dnProfileGame1, &dnProfileGame2, &dnProfileGame3, &dnProfileGame4, &dnProfileGame5};
    for (TdnProfile* store :
         {&dnProfileSettingGroup, &dnProfileAllSettingInfo, &dnProfileGame1, &dnProfileGame2, &dnProfileGame3,
          &dnProfileGame4, &dnProfileGame5, &dnProfileDefaultGame, &dnProfileTest, &dnProfileRecordMacroInfo})
        store->setRegistry(FRegistry);
    dnProfileSettingGroup.OnRestoreToDefault = [this](QByteArray& s) {
        dnProfileSettingGroupRestoreToDefault(s);
    };
    dnProfileAllSettingInfo.OnRestoreToDefault = [this](QByteArray& s) {
        dnProfileAllSettingInfoRestoreToDefault(s);
    };
    dnProfileGame1.OnRestoreToDefault = [this](QByteArray& s) { dnProfileGame1RestoreToDefault(s); };
    dnProfileGame2.OnRestoreToDefault = [this](QByteArray& s) { dnProfileGame2RestoreToDefault(s); };
    dnProfileGame3.OnRestoreToDefault = [this](QByteArray& s) { dnProfileGame3RestoreToDefault(s); };
    dnProfileGame4.OnRestoreToDefault = [this](QByteArray& s) { dnProfileGame4RestoreToDefault(s); };
    dnProfileGame5.OnRestoreToDefault = [this](QByteArray& s) { dnProfileGame5RestoreToDefault(s); };
    dnProfileDefaultGame.OnRestoreToDefault = [this](QByteArray& s) { dnProfileGame1RestoreToDefault(s); };
    dnProfileTest.OnRestoreToDefault = [this](QByteArray& s) { dnProfileTestRestoreToDefault(s); };

    DataModuleCreate();
    if (DM == nullptr)
        DM = this;
}

TDM::~TDM() {
    if (DM == this)
        DM = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Start-up

void TDM::DataModuleCreate() {
    {
        const IniFile ini =
            IniFile::load(FEnvironment.ConfigFile.isEmpty() ? configFilePath() : FEnvironment.ConfigFile);
        ReadOptionsFromConfigFile(FOptionsFromConfigFile, ini);
        ReadOtherConfig(FOtherConfig, ini);
    }
    DeviceUsageAndPage = kMouseVendorCollection;
    FProfileGroupIndex = 0;

    // Setting group: defaults are written to the registry at once when it holds none.
    setUpRegistryStore(dnProfileSettingGroup, kSettingGroupName);
    {
        const TProfileSettingGroup scratch{};
        dnProfileSettingGroup.Write(&scratch, kSettingGroupSize);
    }
    const bool groupStored = LoadProfileGroupSettingInfoFromRegistry();

    // All settings: the same.
    setUpRegistryStore(dnProfileAllSettingInfo, kAllSettingsName);
    zeroRecord(FAllProfileSettingInfo);
    dnProfileAllSettingInfo.Write(&FAllProfileSettingInfo, kAllSettingsSize);
    LoadAllProfileInfoFromRegistry();

    setUpRegistryStore(dnProfileRecordMacroInfo, kRecordMacroName);
    zeroRecord(FRecordMacroInfo);
    dnProfileRecordMacroInfo.Write(&FRecordMacroInfo, kMacroInfoSize);

    // What the mouse lacks is read before the game stores are set up: stores made from defaults are
    // marked there.
    FBacklog.Attach(FRegistry, FOptionsFromConfigFile.ProfileRegFolder);
    FBacklog.Load();
    for (int p = 0; p < kProfileCount; ++p)
        setUpGameStore(p);
    takeRepairedEntries(groupStored);

    // An out-of-range CurrentGame selects profile 0 (never an all-zero working copy).
    SwitchToProfile(FAllProfileSettingInfo.currentGame());

    removeLeftoverTemporaryFiles();
}

void TDM::removeLeftoverTemporaryFiles() {
    // A save cut short (the program killed, the machine off) leaves its temporary file behind. The other
    // program may be saving at this very moment: only the files of writers that are gone are removed.
    QStringList folders{FRegistry.root()};
    QDirIterator keys(FRegistry.root(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (keys.hasNext())
        folders << keys.next();
    const QString profiles = GetPersonalDocumentProfilePath();
    folders << profiles << QDir::cleanPath(profiles + macroFolderName());
    for (const TdnProfile* store : FProfileGroup)
        folders << store->FilePath();
    folders.removeDuplicates();
    for (const QString& folder : folders)
        if (!folder.isEmpty())
            removeAbandonedTemporaryFiles(folder);
}

void TDM::setUpRegistryStore(TdnProfile& store, const QString& name) {
    store.setRootKey(HKEY_CURRENT_USER);
    store.setFileName(name);
    store.setKeyPath(FOptionsFromConfigFile.ProfileRegFolder);
}

void TDM::setUpGameStore(int p) {
    TdnProfile& store = *FProfileGroup[static_cast<std::size_t>(p)];
    const TPROFILESETTINGINFO& entry = FProfileSettingGroup.ProfileSettingList[p];
    const QString fileName = gameStoreNames()[static_cast<std::size_t>(p)];
    const QString folder = confinedProfileFolder(entry.filePath(), entry.storageMode() == kStorageFile);
    store.setRootKey(HKEY_CURRENT_USER);
    store.setFileName(fileName);
    store.setFilePath(folder);
    store.setKeyPath(FOptionsFromConfigFile.ProfileRegFolder);
    {
        auto scratch = std::make_unique<TMouseProfileInfo>();
        store.Write(scratch.get(), kProfileSize);
    }
    // Defaults are what this account stores, not what the mouse holds (another account, or another
    // installation, may have written anything into it): they are owed to the mouse.
    if (entry.storageMode() == kStorageFile) {
        const QString path = folder + fileName;
        const bool exists = QFileInfo(path).isFile();
        if (!exists || !loadStoreFromFile(store, path, kProfileSize)) {
            // A missing or unreadable profile file gets the defaults at once.
            store.RestoreToDefault();
            FBacklog.MarkBeforeWrite(p);
            saveStoreToOwnFile(store);
        }
    } else if (!loadStoreFromRegistry(store, kProfileSize)) {
        // In memory only: the defaults reach the registry with the next save.
        store.RestoreToDefault();
        FBacklog.SetProfileChanged(p, true);
    }
}

void TDM::takeRepairedEntries(bool groupStored) {
    // An entry whose name or folder a store could not take as it was now says what the store uses, so
    // that the next save of the group keeps the repair. The group as it was stored is kept as a
    // damaged image first (a short one was kept by its load already: the same copy again), and so the
    // user is told. Defaults that replaced a missing group are no damage.
    bool repaired = false;
    for (int p = 0; p < kProfileCount; ++p) {
        TPROFILESETTINGINFO& entry = FProfileSettingGroup.ProfileSettingList[p];
        const TdnProfile& store = *FProfileGroup[static_cast<std::size_t>(p)];
        if (entry.fileName() == store.FileName() &&
            QDir::cleanPath(entry.filePath()) == QDir::cleanPath(store.FilePath()))
            continue;
        entry.setFileName(store.FileName());
        entry.setFilePath(store.FilePath());
        repaired = true;
        // The store the entry names now is not the one the mouse was given.
        FBacklog.SetProfileChanged(p, true);
    }
    if (!repaired || !groupStored)
        return;
    if (const std::optional<QByteArray> stored =
            FRegistry.readBinary(dnProfileSettingGroup.RootKey(), dnProfileSettingGroup.KeyPath(),
                                 dnProfileSettingGroup.FileName()))
        keepDamagedRegistryValue(dnProfileSettingGroup, *stored, false);
}

void TDM::InitTestDefaultValue() {
    setUpRegistryStore(dnProfileTest, kTestProfileName);
    dnProfileTest.Write(&FTestProfileInfo, kProfileSize);
    dnProfileTest.RestoreToDefault();
    dnProfileTest.Read(&FTestProfileInfo, kProfileSize);

    setUpRegistryStore(dnProfileDefaultGame, kDefaultGameName);
    dnProfileDefaultGame.Write(&FDefaultProfileInfo, kProfileSize);
    dnProfileDefaultGame.RestoreToDefault();
    dnProfileDefaultGame.Read(&FDefaultProfileInfo, kProfileSize);
}

// ---------------------------------------------------------------------------------------------------
// Loading with the damaged-image rules

namespace {

// Runs `load`, which raises EInOutError for an image that is there but cannot be read; such an image is
// set aside by `setAside` and counts as not loaded. The other program may meet the same image at the
// same moment: each looks again holding the lock of the image's folder, so that only the first sets
// it aside, and the other reads what the first put in its place or finds it gone (it never moves the
// first one's copy away, nor the defaults that took the image's place into the copy).
bool loadOrSetAside(const QString& folder, const std::function<bool()>& load,
                    const std::function<void()>& setAside) {
    try {
        return load();
    } catch (const EInOutError&) {
    }
    const FolderLock lock(folder);
    try {
        return load();
    } catch (const EInOutError&) {
        setAside();
        return false;
    }
}

} // namespace

bool TDM::loadStoreFromRegistry(TdnProfile& store, int recordSize) {
    // Present but unreadable (or not binary data): set aside so that no save loses it.
    const bool loaded = loadOrSetAside(
        FRegistry.keyFolder(store.RootKey(), store.KeyPath()),
        [&store] { return store.LoadStreamFromRegistry(); }, [&] { setAsideRegistryValue(store, false); });
    if (!loaded)
        return false;
    if (store.Stream().size() < recordSize) {
        keepDamagedRegistryValue(store, store.Stream(), false);
        completeShortImage(store, recordSize);
    }
    return true;
}

bool TDM::loadStoreFromFile(TdnProfile& store, const QString& path, int recordSize) {
    const bool loaded = loadOrSetAside(
        QFileInfo(path).absolutePath(), [&] { return store.LoadStreamFromFile(path); },
        [&] { keepDamagedFile(path, nullptr, false); });
    if (!loaded)
        return false;
    if (store.Stream().size() < recordSize) {
        const QByteArray image = store.Stream();
        keepDamagedFile(path, &image, false);
        completeShortImage(store, recordSize);
    }
    return true;
}

QByteArray TDM::completedImage(const TdnProfile& store, const QByteArray& image, int recordSize) const {
    if (image.size() >= recordSize)
        return image;
    QByteArray full(recordSize, '\0');
    if (store.OnRestoreToDefault)
        store.OnRestoreToDefault(full);
    atLeast(full, recordSize);
    std::memcpy(full.data(), image.constData(), static_cast<size_t>(image.size()));
    return full;
}

void TDM::completeShortImage(TdnProfile& store, int recordSize) {
    store.Assign(completedImage(store, store.Stream(), recordSize));
}

// ---------------------------------------------------------------------------------------------------
// What the mouse still lacks

int TDM::gameIndexOf(const TdnProfile& store) const {
    for (int p = 0; p < kProfileCount; ++p)
        if (FProfileGroup[static_cast<std::size_t>(p)] == &store)
            return p;
    return -1;
}

std::optional<int> TDM::ReadProfileID() const {
    const std::optional<std::int32_t> value =
        FRegistry.readInteger(HKEY_CURRENT_USER, FOptionsFromConfigFile.ProfileRegFolder, kProfileIDName);
    if (!value || !IsProfileIndexInRange(*value))
        return std::nullopt;
    return *value;
}

// ---------------------------------------------------------------------------------------------------
// Current profile and groups

void TDM::readSettingGroupFromStore() {
    zeroRecord(FProfileSettingGroup);
    dnProfileSettingGroup.Read(&FProfileSettingGroup, kSettingGroupSize);
    FProfileGroupIndex = FProfileSettingGroup.currentProfileGroup();
    FProfileIndex = FProfileSettingGroup.profileIndexOfGroup(FProfileGroupIndex);
}

void TDM::readAllSettingsFromStore() {
    zeroRecord(FAllProfileSettingInfo);
    dnProfileAllSettingInfo.Read(&FAllProfileSettingInfo, kAllSettingsSize);
}

int TDM::currentIndex() const {
    return IsProfileIndexInRange(FProfileIndex) ? FProfileIndex : 0;
}

TdnProfile* TDM::currentStore() const {
    return FProfileGroup[static_cast<std::size_t>(currentIndex())];
}

void TDM::readWorkingCopyFromStore() {
    currentStore()->Read(&FCurrentProfileInfo, kProfileSize);
}

bool TDM::SwitchToProfile(int AProfileIndex) {
    if (!IsProfileIndexInRange(AProfileIndex))
        return false;
    FProfileIndex = AProfileIndex;
    readWorkingCopyFromStore();
    FAllProfileSettingInfo.CurrentGame = static_cast<std::uint16_t>(AProfileIndex);
    return true;
}

bool TDM::SwitchToProfileGroup(int AProfileGroupIndex) {
    if (!IsProfileGroupIndexInRange(AProfileGroupIndex))
        return false;
    FProfileSettingGroup.CurrentProfileGroup = AProfileGroupIndex;
    FProfileGroupIndex = AProfileGroupIndex;
    return SwitchToProfile(FProfileSettingGroup.profileIndexOfGroup(AProfileGroupIndex));
}

void TDM::SetProfileChanged(int AIndex, bool AIsChanged) {
    FBacklog.SetProfileChanged(AIndex, AIsChanged);
}

bool TDM::IsProfileChanged(int AIndex) const {
    return FBacklog.IsProfileChanged(AIndex);
}

// ---------------------------------------------------------------------------------------------------
// Working copy and stores

void TDM::SaveBackToCurrentProfileInfo() {
    currentStore()->Write(&FCurrentProfileInfo, kProfileSize);
    FBacklog.MarkEdited(currentIndex());
}

void TDM::SaveCurrentProfileInfoToRegistry() {
    SaveBackToCurrentProfileInfo();
    saveStoreToRegistry(*currentStore());
}

void TDM::SaveCurrentProfileInfoToFile() {
    saveStoreToOwnFile(*currentStore());
}

bool TDM::SaveCurrentProfileInfoToFile(const QString& AFile) {
    return currentStore()->SaveStreamToFile(AFile);
}

bool TDM::SaveBackToProfileInfo(const TMouseProfileInfo& AProfileInfo, int AProfileIndex) {
    if (!IsProfileIndexInRange(AProfileIndex))
        return false;
    FProfileGroup[static_cast<std::size_t>(AProfileIndex)]->Write(&AProfileInfo, kProfileSize);
    return true;
}

bool TDM::SaveProfileInfoToRegistry(int AProfileIndex) {
    if (!IsProfileIndexInRange(AProfileIndex))
        return false;
    saveStoreToRegistry(*FProfileGroup[static_cast<std::size_t>(AProfileIndex)]);
    return true;
}

void TDM::SaveBackAllProfileInfo() {
    for (TdnProfile* store : FProfileGroup)
        saveStoreToRegistry(*store);
}

void TDM::SaveBackAllProfileInfoToRegistry() {
    SaveBackAllProfileInfo();
}

void TDM::SaveBackAllProfileInfoToFile() {
    for (TdnProfile* store : FProfileGroup)
        saveStoreToOwnFile(*store);
}

void TDM::SaveBackAllProfileSettingInfo() {
    FAllProfileSettingInfo.CurrentGame = static_cast<std::uint16_t>(currentIndex());
    dnProfileAllSettingInfo.Write(&FAllProfileSettingInfo, kAllSettingsSize);
    saveStoreToRegistry(dnProfileAllSettingInfo);
}

void TDM::SaveBackToProfileGroupSettingInfo() {
    dnProfileSettingGroup.Write(&FProfileSettingGroup, kSettingGroupSize);
}

void TDM::SaveProfileGroupSettingInfoToRegistry() {
    SaveBackToProfileGroupSettingInfo();
    saveStoreToRegistry(dnProfileSettingGroup);
}

void TDM::SaveBackRecordMacroInfoToRegistry(const TMACROKEYINFO& ARecordMacroInfo) {
    dnProfileRecordMacroInfo.Write(&ARecordMacroInfo, kMacroInfoSize);
    saveStoreToRegistry(dnProfileRecordMacroInfo);
}

// ---------------------------------------------------------------------------------------------------
// Stores and registry -> memory

bool TDM::ReadProfileInfo(TMouseProfileInfo& AProfileInfo, int AProfileIndex) const {
    if (!IsProfileIndexInRange(AProfileIndex))
        return false;
    FProfileGroup[static_cast<std::size_t>(AProfileIndex)]->Read(&AProfileInfo, kProfileSize);
    return true;
}

bool TDM::ReadCurrentProfileInfo() {
    readWorkingCopyFromStore();
    return true;
}

bool TDM::LoadCurrentProfileInfoFromFile(const QString& AFile) {
    TdnProfile& store = *currentStore();
    bool loaded = false;
    try {
        loaded = store.LoadStreamFromFile(AFile);
    } catch (const EInOutError&) {
        return false;
    }
    if (!loaded)
        return false;
    if (store.Stream().size() < kProfileSize)
        completeShortImage(store, kProfileSize);
    readWorkingCopyFromStore();
    return true;
}

void TDM::takeStoredImage(TdnProfile& store, const QByteArray& image, int recordSize) {
    store.Assign(image);
    if (image.size() < recordSize)
        completeShortImage(store, recordSize);
}

void TDM::LoadCurrentProfileInfoFromImage(const QByteArray& AImage) {
    takeStoredImage(*currentStore(), AImage, kProfileSize);
    readWorkingCopyFromStore();
}

bool TDM::LoadProfileInfoFromImage(int AProfileIndex, const QByteArray& AImage) {
    if (!IsProfileIndexInRange(AProfileIndex))
        return false;
    takeStoredImage(*FProfileGroup[static_cast<std::size_t>(AProfileIndex)], AImage, kProfileSize);
    return true;
}

void TDM::LoadProfileGroupSettingInfoFromImage(const QByteArray& AImage) {
    takeStoredImage(dnProfileSettingGroup, AImage, kSettingGroupSize);
    readSettingGroupFromStore();
}

void TDM::LoadAllProfileInfoFromImage(const QByteArray& AImage) {
    takeStoredImage(dnProfileAllSettingInfo, AImage, kAllSettingsSize);
    readAllSettingsFromStore();
}

bool TDM::LoadCurrentProfileInfoFromRegistry() {
    const bool loaded = loadStoreFromRegistry(*currentStore(), kProfileSize);
    readWorkingCopyFromStore();
    return loaded;
}

bool TDM::LoadProfileInfoFromRegistry(int AProfileIndex) {
    if (!IsProfileIndexInRange(AProfileIndex))
        return false;
    return loadStoreFromRegistry(*FProfileGroup[static_cast<std::size_t>(AProfileIndex)], kProfileSize);
}

bool TDM::LoadProfileGroupSettingInfoFromRegistry() {
    const bool stored = loadStoreFromRegistry(dnProfileSettingGroup, kSettingGroupSize);
    if (!stored) {
        dnProfileSettingGroup.RestoreToDefault();
        saveStoreToRegistry(dnProfileSettingGroup);
    }
    readSettingGroupFromStore();
    return stored;
}

void TDM::LoadAllProfileInfoFromRegistry() {
    if (!loadStoreFromRegistry(dnProfileAllSettingInfo, kAllSettingsSize)) {
        dnProfileAllSettingInfo.RestoreToDefault();
        saveStoreToRegistry(dnProfileAllSettingInfo);
    }
    readAllSettingsFromStore();
}

void TDM::LoadRecordMacroInfoFromRegistry() {
    loadStoreFromRegistry(dnProfileRecordMacroInfo, kMacroInfoSize);
    dnProfileRecordMacroInfo.Read(&FRecordMacroInfo, kMacroInfoSize);
}

// ---------------------------------------------------------------------------------------------------
// Factory defaults

// A reset is the user's word: the factory level too, whatever level the mouse kept.
void TDM::RestoreCurrentProfileInfoToDefault() {
    RestoreProfileInfoToDefault(currentIndex());
    readWorkingCopyFromStore();
}

void TDM::RestoreAllProfileInfoToDefault() {
    for (int p = 0; p < kProfileCount; ++p)
        RestoreProfileInfoToDefault(p);
    readWorkingCopyFromStore();
}

bool TDM::RestoreProfileInfoToDefault(int AProfileIndex) {
    if (!IsProfileIndexInRange(AProfileIndex))
        return false;
    FProfileGroup[static_cast<std::size_t>(AProfileIndex)]->RestoreToDefault();
    FBacklog.MarkEdited(AProfileIndex);
    FBacklog.MarkLevelEdited(AProfileIndex);
    return true;
}

bool TDM::RestoreProfileGroupToDefault(int AProfileGroupIndex) {
    if (!IsProfileGroupIndexInRange(AProfileGroupIndex))
        return false;
    const int p = FProfileSettingGroup.profileIndexOfGroup(AProfileGroupIndex);
    if (p == currentIndex())
        RestoreCurrentProfileInfoToDefault();
    else
        FProfileGroup[static_cast<std::size_t>(p)]->RestoreToDefault();
    return true;
}

void TDM::RestoreProfileSettingGroupToDefault() {
    dnProfileSettingGroup.RestoreToDefault();
    saveStoreToRegistry(dnProfileSettingGroup);
}

void TDM::RestoreToDefaultCPISetting() {
    kv::RestoreToDefaultCPISetting(FCurrentProfileInfo);
}

void TDM::RestoreToDefaultLightAndReportAdvancedSetting() {
    kv::RestoreToDefaultLightAndReportAdvancedSetting(FCurrentProfileInfo);
}

void TDM::dnProfileSettingGroupRestoreToDefault(QByteArray& AStream) {
    const QString profilePath = GetPersonalDocumentProfilePath();
    const QString prefix = profileNamePrefix();
    editInPlace<TProfileSettingGroup>(AStream, [&](TProfileSettingGroup& group) {
        RestoreSettingGroupDefaults(group, prefix, FOptionsFromConfigFile.ProfileRegFolder, profilePath);
    });
    // The other program may make the same folders at the same moment (both start on a new account).
    for (int n = 1; n <= kProfileCount; ++n)
        neededFolder(QDir::cleanPath(DefaultMacroFolder(profilePath, prefix, n)), false,
                     QStringLiteral("macro folder"));
}

void TDM::dnProfileAllSettingInfoRestoreToDefault(QByteArray& AStream) {
    editInPlace<TALLGAMESINFO>(AStream, [](TALLGAMESINFO& info) { RestoreAllSettingsDefaults(info); });
}

void TDM::restoreGame(QByteArray& AStream, int profileIndex) {
    const double stamp = NewProfileUID();
    editInPlace<TMouseProfileInfo>(
        AStream, [&](TMouseProfileInfo& info) { RestoreGameProfileDefaults(info, profileIndex, stamp); });
}

void TDM::dnProfileGame1RestoreToDefault(QByteArray& AStream) {
    restoreGame(AStream, 0);
}
void TDM::dnProfileGame2RestoreToDefault(QByteArray& AStream) {
    restoreGame(AStream, 1);
}
void TDM::dnProfileGame3RestoreToDefault(QByteArray& AStream) {
    restoreGame(AStream, 2);
}
void TDM::dnProfileGame4RestoreToDefault(QByteArray& AStream) {
    restoreGame(AStream, 3);
}
void TDM::dnProfileGame5RestoreToDefault(QByteArray& AStream) {
    restoreGame(AStream, 4);
}

void TDM::dnProfileTestRestoreToDefault(QByteArray& AStream) {
    const double stamp = NewProfileUID();
    editInPlace<TMouseProfileInfo>(AStream,
                                   [&](TMouseProfileInfo& info) { RestoreTestProfileDefaults(info, stamp); });
}

} // namespace kv
