#pragma once
// TDM, the data module that both programs create first (the global DM). It owns every stored record:
// the five game profiles, the profile setting group and the all-settings record, each in its own record
// store, plus the working copy of the current game profile that the configuration window edits, and the
// backlog of what the mouse still lacks, the upload's to-do list (core/settings/MouseBacklog.h).
// TDMEnvironment says where it finds its files.
//
// Failures: every save that cannot write its value, file or folder raises EInOutError
// (core/settings/RecordStore.h) and leaves the previous content whole; so does a documents, profile or
// macro folder that cannot be created. Creation raises it too (the program's start then ends with its
// message). Reading a store never raises: a missing, unreadable or damaged image is replaced as below
// (only writing the defaults back can fail).
//
// Damaged images: a stored image shorter than its record is read as far as it goes and the rest is
// taken from the factory defaults of that store; a copy of it is kept beside it first ("<name>.bad":
// a registry value or a file) so that no later save loses it; an image that cannot be read at all is
// renamed to that name before the defaults replace it (when both programs meet it at the same moment,
// only the first does; the other reads what took its place). A game profile is read from one of its
// two copies only; a damaged image that a save is about to write over (the other copy, or one damaged
// since) is kept the same way first (WriteStoredCopy), and the save then writes the whole record.
// Each copy is recorded for the user (core/settings/DamagedImages.h). A longer image: the record part
// is used and the whole image is kept in the store. Counts and indexes inside the records are read
// through the clamped accessors of the records; the raw bytes are never changed by reading.
//
// Paths: the registry key comes from config.ini (escaped by the registry, it cannot leave the registry
// root); the profile folder, the macro folder and the profile file names are confined to the user's
// documents folder: a folder name from config.ini with a "." or ".." component or an absolute path, or
// a prefix with a path separator, is replaced by its default, and a prefix too long for the 20
// characters of a stored file name is cut to fit; a profile folder from the setting group outside the
// documents folder, or naming a file, is replaced by the profile folder, and one inside it that went
// missing is made again for a profile kept in a file (the registry's profiles take the profile folder),
// unless it would stand where a profile file or the macro database belongs or cannot be made. No two
// stores share a file or value name: a game profile's name that is not a plain name, that fills its
// field to the end (longer than the 20 characters a stored name keeps), that an earlier profile uses
// already, or that belongs to another store ("allsettings.pfd", "ProfileSettingGroup.pfd",
// a ".bad" copy), to the values "ProfileID" and "PendingUpload" or to the module's own folders and
// files (the profile and macro folders, "MacroSet.MSDB", a save's temporary file) is replaced by the
// profile's default name, made unique by its number when another profile kept that one. Names are
// compared as the file system receives them: the registry value's escaped name without regard to case,
// and the encoded bytes of the file name. An entry of the setting group that its store could not take
// as it was is repaired at start: the entry says what the store uses, and the group as it was stored is
// kept as a damaged image (told as one).
//
// First start: both programs may make the same folders and stores at the same moment; a folder that
// exists after a failed create is success. Every start removes the temporary files that saves cut short
// left in the module's folders, but none that a running program may still be writing.

#include "core/HidUsage.h"
#include "core/settings/ConfigFile.h"
#include "core/settings/MouseBacklog.h"
#include "core/settings/ProfileRecords.h"
#include "core/settings/RecordStore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace kv {

// Where the data module finds its files; every empty field means the user's own (tests put private
// folders in place).
struct TDMEnvironment {
    QString ConfigFile;   // config.ini (default: the program folder's)
    QString RegistryRoot; // registry root folder (default: the user's)
    QString DocumentsDir; // documents folder (default: the user's, created when missing)
};

class TDM {
public:
    // Runs the start-up sequence (DataModuleCreate). Raises EInOutError when a folder or a registry
    // value that start-up must write cannot be written. The first module created becomes DM.
    explicit TDM(TDMEnvironment environment = {});
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Record sizes of the stores.
    static constexpr int kSettingGroupSize = static_cast<int>(sizeof(TProfileSettingGroup));
    static constexpr int kAllSettingsSize = static_cast<int>(sizeof(TALLGAMESINFO));
    static constexpr int kProfileSize = static_cast<int>(sizeof(TMouseProfileInfo));
    static constexpr int kMacroInfoSize = static_cast<int>(sizeof(TMACROKEYINFO));

    // Registry and file names of the stores.
    static inline const QString kSettingGroupName = QStringLiteral("ProfileSettingGroup.pfd");
    static inline const QString kAllSettingsName = QStringLiteral("allsettings.pfd");
    static inline const QString kRecordMacroName = QStringLiteral("RecordRPROFILE.pfd");
    static inline const QString kDefaultGameName = QStringLiteral("X7310ProfileDef.pfd");
    static inline const QString kTestProfileName = QStringLiteral("X7310ProfileTest.pfd");
    // Suffix of the copy kept of a damaged image.
    static inline const QString kDamagedSuffix = QStringLiteral(".bad");
    // The integer value beside the stores that tells which profile the mouse is on (the monitor writes
    // it; the configuration window opens on it when the mouse does not answer).
    static inline const QString kProfileIDName = QStringLiteral("ProfileID");
    // The integer value that keeps what the mouse lacks (core/settings/MouseBacklog.h).
    static inline const QString& kPendingUploadName = TMouseBacklog::kValueName;

    // ---- start-up and paths
    // The profile folder (documents folder + ProfileFolder + "/"), created when missing.
    QString GetPersonalDocumentProfilePath();
    // The macro database file (profile folder + ProfileMacroFolder + "/MacroSet.MSDB"), folders created.
    QString GetPersonalDocumentMacroDatabasePath();
    // Sets up the test and default-game stores and fills FTestProfileInfo and FDefaultProfileInfo.
    void InitTestDefaultValue();
    // What the game stores take from the setting group (FProfileSettingGroup) at start: the file and
    // value names of the five stores, no two alike and none of another store ...
    std::array<QString, kProfileCount> gameStoreNames() const;
    // ... and the folder of a store: the recorded one when it lies inside the documents folder and is
    // a folder (or, with `createMissing`, was missing and could be made where no file of the module
    // belongs: a profile kept in a file), else the profile folder.
    QString confinedProfileFolder(const QString& recorded, bool createMissing);
    // A name of the module's other stores ("allsettings.pfd", "ProfileSettingGroup.pfd", ...), of the
    // values "ProfileID" and "PendingUpload", of a copy kept of a damaged image, of a save's temporary
    // file, or of the module's own folders and files in the documents folder (the profile folder, the
    // macro folder, the profiles' macro folders, "MacroSet.MSDB").
    bool isOtherStoreName(const QString& name) const;

    // ---- current profile and groups
    bool SwitchToProfile(int AProfileIndex);
    bool SwitchToProfileGroup(int AProfileGroupIndex);
    static bool IsProfileIndexInRange(int AProfileIndex) {
        return AProfileIndex >= 0 && AProfileIndex < kProfileCount;
    }
    // FProfileIndex (a public field) read safely: out of range counts as profile 0.
    int currentIndex() const;
    static bool IsProfileGroupIndexInRange(int AProfileGroupIndex) {
        return AProfileGroupIndex >= 0 && AProfileGroupIndex < kProfileGroupCount;
    }
    // Changed flags: the upload's to-do list, set by every edit, kept by the backlog below (a mark set
    // here, or one that a profile has when it is saved, stays across restarts until it is cleared
    // here, which only an upload that reached the mouse does). An index outside 0..4 is ignored /
    // reads false.
    void SetProfileChanged(int AIndex, bool AIsChanged);
    bool IsProfileChanged(int AIndex) const;
    // What the mouse still lacks: the profile marks above and the macro area's.
    TMouseBacklog& Backlog() { return FBacklog; }
    const TMouseBacklog& Backlog() const { return FBacklog; }
    // The profile the monitor last saw the mouse on ("ProfileID"); nullopt when there is no such value
    // or it names no profile.
    std::optional<int> ReadProfileID() const;
    // Profile AProfileIndex's current DPI level is ALevel (0..4) from now on: its store, the working
    // copy when it is the current profile, and its stored copies (registry value and file) take it and
    // nothing else; an edit not yet saved stays unsaved, and the changed mark is not touched. A stored
    // copy that is missing or damaged is made from the other one, else from the store, so that both
    // stay equal. Raises EInOutError when a copy cannot be written.
    void StoreProfileCPIIndex(int AProfileIndex, int ALevel);
    // Macro slots (0..29) used by a macro button of any profile, each once, in order of first use.
    QList<int> GetAllProfilesMacroIndexList() const;
    // Game profile p's image AImage is about to replace AReplaced (nullopt: nothing was stored there):
    // when it has a macro button that the replaced image does not have exactly so, the mouse may not
    // hold the slot it plays, and the macro area is marked first. Every save of a game store goes
    // through here. Raises EInOutError when the mark cannot be kept.
    void MarkMacroAreaBeforeSave(int AProfileIndex, const QByteArray& AImage,
                                 const std::optional<QByteArray>& AReplaced);

    // ---- stored copies
    // Where a store is kept outside the program: its registry value, or its own file (FilePath +
    // FileName; only the game profiles have one).
    enum class TStoredCopy { RegistryValue, OwnFile };
    // AImage replaces that copy of AStore (the store's image is left as it is). Every write over a
    // stored copy goes through here. A copy that is there but damaged (shorter than the store's
    // record, unreadable, not binary data) is first kept beside it as the start keeps what it finds,
    // and recorded for the user; a missing copy is no damage. Raises EInOutError when the copy cannot
    // be written (the damaged one is kept then too).
    void WriteStoredCopy(const TdnProfile& AStore, TStoredCopy ACopy, const QByteArray& AImage);

    // ---- working copy and stores (store p is FProfileGroup[p]; the current store is FProfileIndex's)
    void SaveBackToCurrentProfileInfo();     // working copy -> current store; current changed
    void SaveCurrentProfileInfoToRegistry(); // the above, then current store -> registry
    void SaveCurrentProfileInfoToFile();     // current store -> its own file
    // Current store -> AFile (its folder created, one level). False when that folder cannot be made.
    bool SaveCurrentProfileInfoToFile(const QString& AFile);
    bool SaveBackToProfileInfo(const TMouseProfileInfo& AProfileInfo, int AProfileIndex);
    bool SaveProfileInfoToRegistry(int AProfileIndex);
    void SaveBackAllProfileInfo();           // the five stores -> registry
    void SaveBackAllProfileInfoToRegistry(); // the same
    void SaveBackAllProfileInfoToFile();     // the five stores -> their own files
    // CurrentGame := FProfileIndex, FAllProfileSettingInfo -> its store -> registry.
    void SaveBackAllProfileSettingInfo();
    void SaveBackToProfileGroupSettingInfo();     // FProfileSettingGroup -> its store
    void SaveProfileGroupSettingInfoToRegistry(); // the above, then store -> registry
    void SaveBackRecordMacroInfoToRegistry(const TMACROKEYINFO& ARecordMacroInfo);

    // ---- stores and registry -> memory
    bool ReadProfileInfo(TMouseProfileInfo& AProfileInfo, int AProfileIndex) const;
    bool ReadCurrentProfileInfo();
    // File AFile -> current store (its name and folder unchanged) -> working copy. False when the file
    // is missing or unreadable (nothing changed).
    bool LoadCurrentProfileInfoFromFile(const QString& AFile);
    // Images already read (the profile import; the parsing and repair of every load, without the
    // registry or a file): a shorter image is completed from that store's defaults, a longer one kept
    // whole, and what follows the load follows (the working copy; the current group and profile).
    void LoadCurrentProfileInfoFromImage(const QByteArray& AImage);
    bool LoadProfileInfoFromImage(int AProfileIndex, const QByteArray& AImage);
    void LoadProfileGroupSettingInfoFromImage(const QByteArray& AImage);
    void LoadAllProfileInfoFromImage(const QByteArray& AImage);
    // Registry -> current store -> working copy; a failed load leaves the store as it was.
    bool LoadCurrentProfileInfoFromRegistry();
    bool LoadProfileInfoFromRegistry(int AProfileIndex);
    // Registry -> setting group (defaults, saved, when missing or unreadable); the current group and
    // profile follow it. True when the stored group was read (false: the defaults took its place).
    bool LoadProfileGroupSettingInfoFromRegistry();
    // Registry -> all-settings (defaults, saved, when missing or unreadable).
    void LoadAllProfileInfoFromRegistry();
    void LoadRecordMacroInfoFromRegistry();
    // The current profile's store and its entry take the file AProfileFilePath's name and folder. False
    // with nothing changed for a name that is no plain file name, is longer than the entry keeps (20
    // characters), or is another store's or another profile's; false with the name taken and the
    // folder not when that folder does not exist.
    bool ChangeCurrentProfileFileNameAndPath(const QString& AProfileFilePath);

    // ---- factory defaults
    void RestoreCurrentProfileInfoToDefault();
    void RestoreAllProfileInfoToDefault();
    bool RestoreProfileInfoToDefault(int AProfileIndex);
    bool RestoreProfileGroupToDefault(int AProfileGroupIndex);
    void RestoreProfileSettingGroupToDefault();
    void RestoreToDefaultCPISetting();
    void RestoreToDefaultLightAndReportAdvancedSetting();

    // The stores' OnRestoreToDefault handlers: each writes its defaults into the image in place (a
    // shorter image is first extended with zero bytes to the record's size).
    void dnProfileSettingGroupRestoreToDefault(QByteArray& AStream);
    void dnProfileAllSettingInfoRestoreToDefault(QByteArray& AStream);
    void dnProfileGame1RestoreToDefault(QByteArray& AStream);
    void dnProfileGame2RestoreToDefault(QByteArray& AStream);
    void dnProfileGame3RestoreToDefault(QByteArray& AStream);
    void dnProfileGame4RestoreToDefault(QByteArray& AStream);
    void dnProfileGame5RestoreToDefault(QByteArray& AStream);
    void dnProfileTestRestoreToDefault(QByteArray& AStream);

    // The registry the stores use.
    const registry::Registry& Registry() const { return FRegistry; }
    // The user's documents folder in use (created when missing); raises EInOutError when it cannot be.
    QString DocumentsDir() const;

    // ---- fields
    TALLGAMESINFO FAllProfileSettingInfo{};
    TProfileSettingGroup FProfileSettingGroup{};
    int FProfileGroupIndex = 0;
    int FProfileIndex = 0;
    TMouseProfileInfo FCurrentProfileInfo{};
    TOtherConfig FOtherConfig;
    TMouseProfileInfo FDefaultProfileInfo{};
    TMouseProfileInfo FTestProfileInfo{};
    TMACROKEYINFO FRecordMacroInfo{};
    TOptionsFromConfigFile FOptionsFromConfigFile;

    // ---- stores
    TdnProfile dnProfileSettingGroup{QStringLiteral("dnProfileSettingGroup")};
    TdnProfile dnProfileAllSettingInfo{QStringLiteral("dnProfileAllSettingInfo")};
    TdnProfile dnProfileGame1{QStringLiteral("dnProfileGame1")};
    TdnProfile dnProfileGame2{QStringLiteral("dnProfileGame2")};
    TdnProfile dnProfileGame3{QStringLiteral("dnProfileGame3")};
    TdnProfile dnProfileGame4{QStringLiteral("dnProfileGame4")};
    TdnProfile dnProfileGame5{QStringLiteral("dnProfileGame5")};
    TdnProfile dnProfileDefaultGame{QStringLiteral("dnProfileDefaultGame")};
    TdnProfile dnProfileTest{QStringLiteral("dnProfileTest")};
    TdnProfile dnProfileRecordMacroInfo{QStringLiteral("dnProfileRecordMacroInfo")};
    std::array<TdnProfile*, kProfileCount> FProfileGroup{};

private:
    void DataModuleCreate();
    // The temporary files of saves that were cut short, in the registry folders, the profile folder,
    // the macro folder and the folders of the profile files (platform/AtomicFile.h).
    void removeLeftoverTemporaryFiles();
    void restoreGame(QByteArray& AStream, int profileIndex);
    void setUpRegistryStore(TdnProfile& store, const QString& name);

    // Loads with the damaged-image rules; false when the value or file is missing or unreadable.
    bool loadStoreFromRegistry(TdnProfile& store, int recordSize);
    bool loadStoreFromFile(TdnProfile& store, const QString& path, int recordSize);
    // A short image: keep the copy, then complete it from the store's defaults.
    void completeShortImage(TdnProfile& store, int recordSize);
    // The store takes the image, completed when short.
    void takeStoredImage(TdnProfile& store, const QByteArray& image, int recordSize);
    // The store's defaults with as much of `image` over them as it has (a short image completed).
    QByteArray completedImage(const TdnProfile& store, const QByteArray& image, int recordSize) const;
    // What a stored copy holds: nothing, an image of at least the record's size, a shorter one, or a
    // value or file that cannot be read as an image (too large, refused, an integer value).
    struct TFoundCopy {
        enum class TState { Missing, Whole, Short, Unreadable } State = TState::Missing;
        QByteArray Image; // Whole and Short
    };
    TFoundCopy lookAtCopy(const TdnProfile& store, TStoredCopy copy) const;
    // The size of the record a store holds.
    int recordSizeOf(const TdnProfile& store) const;
    // A damaged image kept beside it and recorded: a copy of a short one (its bytes), or the value or
    // file itself moved aside. `writtenOver`: a save writes over it next (else it was read at start).
    void keepDamagedCopy(const TdnProfile& store, TStoredCopy copy, const TFoundCopy& found,
                         bool writtenOver);
    void keepDamagedRegistryValue(const TdnProfile& store, const QByteArray& image, bool writtenOver);
    void setAsideRegistryValue(const TdnProfile& store, bool writtenOver);
    void keepDamagedFile(const QString& path, const QByteArray* image, bool writtenOver);

    // Saves that report every failure (EInOutError).
    void saveStoreToRegistry(TdnProfile& store);
    void saveStoreToOwnFile(TdnProfile& store);
    // MarkMacroAreaBeforeSave for a game store about to be written to its own file.
    void markMacroAreaBeforeFileSave(const TdnProfile& store);

    // Whether a folder at `folder` stands where the module keeps a file (a profile file, the macro
    // database) or would have to be made there.
    bool takesAFilePlace(const QString& folder);
    // The names of the module's own folders and files in the documents folder.
    QStringList ownNames() const;
    // At start: the setting-group entries follow what their stores use instead of an unusable name or
    // folder; the stored group is then kept as a damaged image (when `groupStored`: it was read).
    void takeRepairedEntries(bool groupStored);

    void readSettingGroupFromStore();
    void readAllSettingsFromStore();
    void readWorkingCopyFromStore();
    TdnProfile* currentStore() const;
    void setUpGameStore(int p);
    // The game profile a store holds (0..4), -1 for the other stores.
    int gameIndexOf(const TdnProfile& store) const;

    // A folder the module needs: made when missing (with its parents when `withParents`); raises
    // EInOutError naming it, `what` it is and the system's reason otherwise.
    static QString neededFolder(const QString& folder, bool withParents, const QString& what);
    static QString withSlash(const QString& folder);
    // Folder and file names confined to the documents folder.
    QString profileFolderName() const;
    QString macroFolderName() const;
    QString profileNamePrefix() const;

    TDMEnvironment FEnvironment;
    registry::Registry FRegistry;
    TMouseBacklog FBacklog;
};

// The data module of the running program (the first one created).
inline TDM* DM = nullptr;

} // namespace kv
