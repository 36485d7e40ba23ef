// The names and folders of the data module's stores: folder and file names from config.ini and the
// setting group confined to the documents folder, and no two stores sharing a file or value name.
#include "core/settings/DataModule.h"

#include "core/macro/MacroDatabase.h"
#include "core/settings/FactoryDefaults.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/UserPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace kv {

namespace {

// A relative folder name from config.ini: "\" taken as "/", empty components dropped. Empty optional
// when it is absolute or has a "." or ".." component.
std::optional<QString> relativeFolderName(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (v.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList parts;
    for (const QString& part : v.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
        parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool isInside(const QString& path, const QString& root) {
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

QString TDM::neededFolder(const QString& folder, bool withParents, const QString& what) {
    QString reason;
    if (!ensureFolder(folder, withParents, &reason))
        throw EInOutError::onPath(folder, QStringLiteral("cannot create the ") + what, reason);
    return folder;
}

QString TDM::withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString TDM::DocumentsDir() const {
    const QString dir =
        FEnvironment.DocumentsDir.isEmpty() ? paths::documentsLocation() : FEnvironment.DocumentsDir;
    return neededFolder(QDir::cleanPath(QFileInfo(dir).absoluteFilePath()), true,
                        QStringLiteral("documents folder"));
}

QString TDM::profileFolderName() const {
    return relativeFolderName(FOptionsFromConfigFile.ProfileFolder).value_or(QStringLiteral("Profile"));
}

QString TDM::macroFolderName() const {
    return relativeFolderName(FOptionsFromConfigFile.ProfileMacroFolder).value_or(QStringLiteral("MacroDB"));
}

QString TDM::profileNamePrefix() const {
    const QString& prefix = FOptionsFromConfigFile.ProfileNamePrefix;
    if (prefix.contains(QLatin1Char('/')) || prefix.contains(QLatin1Char('\\')) || prefix.contains(QChar(0)))
        return QStringLiteral("Profile");
    // A store descriptor keeps 20 characters of a file name: a longer prefix would cut the number
    // and the suffix off and give all five profiles one registry value and one file.
    const qsizetype room =
        kSettingFileNameCapacity - 1 - DefaultProfileFileName(QString(), kProfileCount).size();
    if (prefix.size() <= room)
        return prefix;
    const qsizetype cut = prefix.at(room - 1).isHighSurrogate() ? room - 1 : room;
    return prefix.left(cut);
}

QString TDM::confinedProfileFolder(const QString& recorded, bool createMissing) {
    const QString docs = DocumentsDir();
    if (!recorded.isEmpty() && QDir::isAbsolutePath(recorded)) {
        const QString clean = QDir::cleanPath(recorded);
        if (isInside(clean, docs)) {
            const QFileInfo info(clean);
            if (info.isDir())
                return withSlash(clean);
            // A profile kept in a file gets its folder back when it went missing, unless that folder
            // would stand where the module keeps a file or cannot be made: such an entry takes the
            // profile folder, as one naming a file or no folder at all does.
            if (createMissing && !info.exists() && !info.isSymLink() && !takesAFilePlace(clean) &&
                ensureFolder(clean, true))
                return withSlash(clean);
        }
    }
    return GetPersonalDocumentProfilePath();
}

bool TDM::takesAFilePlace(const QString& folder) {
    // The profile files (in the profile folder, and in the folder each entry names) and the macro
    // database. A folder there, or one that would have to be made there on its way, takes its place.
    const QString profiles = GetPersonalDocumentProfilePath();
    QStringList places{profiles + macroFolderName() + QLatin1Char('/') + TdnMacroSetClass::kDatabaseFileName};
    const std::array<QString, kProfileCount> names = gameStoreNames();
    for (int q = 0; q < kProfileCount; ++q) {
        const QString& name = names[static_cast<std::size_t>(q)];
        places << profiles + name;
        const QString recorded = FProfileSettingGroup.ProfileSettingList[q].filePath();
        if (QDir::isAbsolutePath(recorded))
            places << recorded + QLatin1Char('/') + name;
    }
    return std::any_of(places.begin(), places.end(),
                       [&folder](const QString& place) { return isInside(folder, QDir::cleanPath(place)); });
}

QStringList TDM::ownNames() const {
    QStringList names =
        profileFolderName().split(QLatin1Char('/')) + macroFolderName().split(QLatin1Char('/'));
    names << TdnMacroSetClass::kDatabaseFileName;
    const QString prefix = profileNamePrefix();
    for (int n = 1; n <= kProfileCount; ++n)
        names << QFileInfo(DefaultMacroFolder(QString(), prefix, n)).fileName();
    return names;
}

namespace {

// A store name as the file system receives it, both ways: the registry value's name (escaped and
// without regard to case) and the bytes of the file name. Two names that reach one value or one file
// are one name, however they differ before encoding (an unpaired surrogate becomes the same bytes as
// U+FFFD in a file name).
struct StoreName {
    explicit StoreName(const QString& n)
        : name(n), value(registry::escapeName(n)), file(QFile::encodeName(n)) {}
    bool same(const StoreName& other) const {
        return (!value.isEmpty() && value == other.value) || file == other.file ||
               name.compare(other.name, Qt::CaseInsensitive) == 0;
    }
    QString name;
    QString value;
    QByteArray file;
};

std::vector<StoreName> storeNames(const QStringList& names) {
    std::vector<StoreName> out;
    for (const QString& name : names)
        out.emplace_back(name);
    return out;
}

const std::vector<StoreName>& otherStoreNames() {
    // "ProfileID" (the monitor's value of the current profile) and "PendingUpload" (what the mouse has
    // yet to get) are integer values beside the stores: a store of such a name would be replaced by
    // the value at its next write.
    static const std::vector<StoreName> names = {
        StoreName(TDM::kSettingGroupName), StoreName(TDM::kAllSettingsName), StoreName(TDM::kRecordMacroName),
        StoreName(TDM::kDefaultGameName),  StoreName(TDM::kTestProfileName), StoreName(TDM::kProfileIDName),
        StoreName(TDM::kPendingUploadName)};
    return names;
}

// `own`: the names of the module's folders and files in the documents folder (TDM::ownNames).
bool isOtherStore(const StoreName& name, const std::vector<StoreName>& own) {
    // The copies kept of damaged images count as stores of their own; a save's temporary file may be
    // removed by the next start.
    if (name.name.endsWith(TDM::kDamagedSuffix, Qt::CaseInsensitive) || isTemporaryFileName(name.name))
        return true;
    const auto same = [&name](const StoreName& other) { return other.same(name); };
    return std::any_of(otherStoreNames().begin(), otherStoreNames().end(), same) ||
           std::any_of(own.begin(), own.end(), same);
}

} // namespace

bool TDM::isOtherStoreName(const QString& name) const {
    return isOtherStore(StoreName(name), storeNames(ownNames()));
}

std::array<QString, kProfileCount> TDM::gameStoreNames() const {
    std::array<QString, kProfileCount> names;
    std::vector<StoreName> used;
    const std::vector<StoreName> own = storeNames(ownNames());
    const auto taken = [&used, &own](const StoreName& name) {
        return isOtherStore(name, own) ||
               std::any_of(used.begin(), used.end(), [&name](const StoreName& u) { return u.same(name); });
    };
    // Every profile keeps the name it was stored under, unless that is no plain file name, belongs to
    // another store, or an earlier profile has it (registry value names ignore the letter case). A name
    // that fills the whole field, without the zero that ends a name, is unreadable too: a repair of the
    // entry would store it shortened, and the next start would look for another name.
    for (int p = 0; p < kProfileCount; ++p) {
        const StoreName recorded(FProfileSettingGroup.ProfileSettingList[p].fileName());
        if (isPlainFileName(recorded.name) && recorded.name.size() < kSettingFileNameCapacity &&
            !taken(recorded)) {
            names[static_cast<std::size_t>(p)] = recorded.name;
            used.push_back(recorded);
        }
    }
    // The others take their default name; one that another profile has kept already is made unique
    // by the profile's number ("Profile2_2.pfd").
    const QString prefix = profileNamePrefix();
    for (int p = 0; p < kProfileCount; ++p) {
        if (!names[static_cast<std::size_t>(p)].isEmpty())
            continue;
        StoreName name(DefaultProfileFileName(prefix, p + 1));
        for (int k = 2; taken(name); ++k) {
            // A stored file name keeps 20 characters: the prefix is cut, never the numbers.
            const QString number = QString::number(p + 1);
            const QString tail = QStringLiteral("_%1.pfd").arg(k);
            QString cut = prefix.left(
                std::max<qsizetype>(0, kSettingFileNameCapacity - 1 - tail.size() - number.size()));
            if (!cut.isEmpty() && cut.back().isHighSurrogate())
                cut.chop(1);
            name = StoreName(cut + number + tail);
        }
        names[static_cast<std::size_t>(p)] = name.name;
        used.push_back(name);
    }
    return names;
}

QString TDM::GetPersonalDocumentProfilePath() {
    const QString folder = QDir::cleanPath(DocumentsDir() + QLatin1Char('/') + profileFolderName());
    return withSlash(neededFolder(folder, true, QStringLiteral("profile folder")));
}

QString TDM::GetPersonalDocumentMacroDatabasePath() {
    const QString folder = QDir::cleanPath(GetPersonalDocumentProfilePath() + macroFolderName());
    return withSlash(neededFolder(folder, true, QStringLiteral("macro folder"))) +
           TdnMacroSetClass::kDatabaseFileName;
}

bool TDM::ChangeCurrentProfileFileNameAndPath(const QString& AProfileFilePath) {
    TdnProfile& store = *currentStore();
    const QFileInfo info(AProfileFilePath);
    // A name longer than the entry keeps would be the store's whole and the entry's shortened.
    if (!isPlainFileName(info.fileName()) || info.fileName().size() >= kSettingFileNameCapacity ||
        isOtherStoreName(info.fileName()))
        return false;
    for (int p = 0; p < kProfileCount; ++p)
        if (p != currentIndex() && StoreName(FProfileGroup[static_cast<std::size_t>(p)]->FileName())
                                       .same(StoreName(info.fileName())))
            return false;
    store.setFileName(info.fileName());
    store.setFilePath(info.absolutePath());
    TPROFILESETTINGINFO& entry = FProfileSettingGroup.ProfileSettingList[currentIndex()];
    entry.setFileName(store.FileName());
    entry.setFilePath(store.FilePath());
    return store.FilePath() == withSlash(info.absolutePath());
}

} // namespace kv
