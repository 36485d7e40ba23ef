/*
 * Loads, repairs and saves the macro database file, and manages its macro sets together with the
 * macro list of the current set. Data flows from the file into FMacroSetDB, a fixed image, and
 * then into FMacroSetList, a vector of sets. Switching to a set copies that set's macros into
 * FCurrentMacroKeyInfoList and FCurrentMacroClass. Each macro edit goes through FCurrentMacroClass
 * and is copied straight back into its set, but only while FMacroClassFromSet is true.
 * SaveMacroSetDB copies the set list into the image and writes the file atomically. A damaged file
 * is copied aside first; if that copy cannot be made, the path is cleared so no later save can
 * overwrite the file.
 */
#include "core/macro/MacroDatabase.h"

#include "core/settings/DamagedImages.h"
#include "core/settings/RecordStore.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

// Only ASCII a-z are raised, so letters outside that range compare exactly.
char16_t upperAZ(char16_t unit) noexcept {
    return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
}

} // namespace

void TdnMacroListOfMacroSet::setMacroSetName(QStringView name) noexcept {
    // The stored name may fill all 30 units; the helper keeps one unit for a zero, so store into one
    // unit more and take the first 30.
    char16_t units[kMacroSetNameCapacity + 1];
    storeFixedText(units, kMacroSetNameCapacity + 1, name);
    std::memcpy(MacroSetName, units, sizeof MacroSetName);
}

// Names of different lengths never match. For example, "Set" equals "SET", while "é" and "É"
// differ.
bool SameMacroSetName(QStringView a, QStringView b) noexcept {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (upperAZ(a[i].unicode()) != upperAZ(b[i].unicode()))
            return false;
    return true;
}

// The image and the macro class are owned from construction on; because of this, FMacroSetDB and
// FCurrentMacroClass are never null.
TdnMacroSetClass::TdnMacroSetClass()
    : FMacroSetDB(std::make_unique<TdnMacroSetDb>()), FCurrentMacroClass(std::make_unique<TdnMacroClass>()) {}

TdnMacroSetClass::~TdnMacroSetClass() = default;

QString TdnMacroSetClass::StoredMacroSetName(const QString& AMacroSetName) {
    // A throwaway set is used only for its name field; the round trip gives the name as the file
    // would keep it, at most 30 units.
    auto scratch = std::make_unique<TdnMacroListOfMacroSet>();
    scratch->setMacroSetName(AMacroSetName);
    return scratch->macroSetName();
}

// ---- file

void TdnMacroSetClass::fillSetList() {
    // The list is filled from the image's first macroSetArrayCount() sets; repairs made later
    // apply to the list, not the image.
    const int count = FMacroSetDB->macroSetArrayCount();
    FMacroSetList.assign(FMacroSetDB->MacroSetArrays, FMacroSetDB->MacroSetArrays + count);
}

bool TdnMacroSetClass::normalizeSetList() {
    // A set count above kMacroSetCount in the raw field counts as damage.
    bool damaged = FMacroSetDB->MacroSetArrayCount > kMacroSetCount;
    for (TdnMacroListOfMacroSet& set : FMacroSetList) {
        if (set.MacroArrayCount > kMacroCount) {
            damaged = true;
            // A macro count above kMacroCount is cut to kMacroCount.
            set.MacroArrayCount = kMacroCount;
        }
        for (int m = 0; m < set.macroArrayCount(); ++m) {
            TMACROKEYINFO& macro = set.MacroArrays[m];
            // An action count outside 0..kMacroActionCount is replaced by whatever
            // macroListCount() returns. The image keeps its raw counts until
            // SaveBackMacroSetListToDB overwrites them.
            if (macro.MacroListCount < 0 || macro.MacroListCount > kMacroActionCount) {
                damaged = true;
                macro.MacroListCount = macro.macroListCount();
            }
        }
    }
    return damaged;
}

bool TdnMacroSetClass::LoadMacrosetDBImage(QByteArrayView image) {
    bool damaged = false;
    // An image of at least kDatabaseSize bytes has its first sizeof(TdnMacroSetDb) bytes copied as
    // the database.
    if (image.size() >= kDatabaseSize) {
        std::memcpy(static_cast<void*>(FMacroSetDB.get()), image.data(), sizeof(TdnMacroSetDb));
    } else {
        // Too short to be a database: it is not used (an empty database takes its place).
        zeroRecord(*FMacroSetDB);
        damaged = true;
    }
    fillSetList();
    // The macro class no longer belongs to a set of the new list, so nothing is written back into
    // the list until a set is switched to.
    FMacroClassFromSet = false;
    if (normalizeSetList())
        damaged = true;
    // The result is true only when the image was long enough and nothing needed repair.
    return !damaged;
}

void TdnMacroSetClass::keepDamagedCopy(const QByteArray& bytes) const {
    // The copy goes beside the database file with kDamagedSuffix and is written atomically; it is
    // recorded in TDamagedImages only after the write succeeded.
    const QString path = FBaseMacrosetDBFile + kDamagedSuffix;
    QString error;
    if (!writeFileAtomically(path, bytes, &error))
        throw EInOutError::onPath(path, QStringLiteral("Cannot keep a copy of the damaged macro database"),
                                  error);
    TDamagedImages().Record({FBaseMacrosetDBFile, path}, &bytes);
}

bool TdnMacroSetClass::LoadMacrosetDB(const QString& ABaseMacrosetDBFile) {
    FBaseMacrosetDBFile = ABaseMacrosetDBFile;
    FCreatedAtLoad = false;
    const QFileInfo info(ABaseMacrosetDBFile);
    // A dangling symbolic link counts as present, so it is not replaced. It then fails the isFile
    // test below and the load throws.
    if (!info.exists() && !info.isSymLink()) {
        zeroRecord(*FMacroSetDB);
        QString error;
        // The other program may create it at the same moment: whichever comes first is the file.
        switch (createFileAtomically(ABaseMacrosetDBFile, recordImage(*FMacroSetDB), &error)) {
        case CreateFileResult::Created:
            fillSetList();
            FMacroClassFromSet = false;
            FCreatedAtLoad = true;
            return true;
        case CreateFileResult::Failed:
            throw EInOutError::onPath(ABaseMacrosetDBFile, QStringLiteral("Cannot create the macro database"),
                                      error);
        case CreateFileResult::Existed:
            break;
        }
    }

    QFile file(ABaseMacrosetDBFile);
    if (!QFileInfo(ABaseMacrosetDBFile).isFile() || !file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read %1").arg(ABaseMacrosetDBFile));
    // Only the database's size is read; the result decides whether the whole file must be kept.
    const QByteArray head = file.read(kDatabaseSize);
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(ABaseMacrosetDBFile, file.errorString()));

    const bool sound = LoadMacrosetDBImage(QByteArrayView(head));
    if (!sound) {
        // Keep the whole file as it was before anything can be written over it.
        file.seek(0);
        const QByteArray whole = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            // With no path, SaveMacroSetDB throws instead of writing over a file whose damaged
            // content was not kept.
            FBaseMacrosetDBFile.clear();
            throw EInOutError(
                QStringLiteral("Cannot read %1: %2").arg(ABaseMacrosetDBFile, file.errorString()));
        }
        try {
            keepDamagedCopy(whole);
        } catch (...) {
            // Without the copy the damaged file must not be overwritten by a later save.
            FBaseMacrosetDBFile.clear();
            throw;
        }
    }
    return sound;
}

void TdnMacroSetClass::SaveBackMacroSetListToDB() {
    // At most kMacroSetCount sets go into the image; image slots beyond the count keep their
    // earlier content.
    const int count = std::min(GetMacroSetCount(), kMacroSetCount);
    FMacroSetDB->MacroSetArrayCount = static_cast<std::uint16_t>(count);
    std::copy_n(FMacroSetList.begin(), count, FMacroSetDB->MacroSetArrays);
}

void TdnMacroSetClass::SaveMacroSetDB() {
    // The image is brought up to date first, even when the save then throws for lack of a path.
    SaveBackMacroSetListToDB();
    if (FBaseMacrosetDBFile.isEmpty())
        throw EInOutError(QStringLiteral("The macro database has no file to be saved to"));
    QString error;
    if (!writeFileAtomically(FBaseMacrosetDBFile, recordImage(*FMacroSetDB), &error))
        throw EInOutError::onPath(FBaseMacrosetDBFile, QStringLiteral("Cannot write the macro database"),
                                  error);
}

void TdnMacroSetClass::SaveBackCurrentMacroClassDataToCurrentMacroList() {
    // Only a macro list that was filled from the current set goes back into it.
    if (!FMacroClassFromSet || !validSet(FCurrentMacroSetIndex))
        return;
    FCurrentMacroKeyInfoList = FCurrentMacroClass->MacroKeyInfoList();
    TdnMacroListOfMacroSet& set = FMacroSetList[static_cast<std::size_t>(FCurrentMacroSetIndex)];
    // At most kMacroCount macros are copied back; set slots beyond the new count keep their old
    // macros.
    const int count = std::min(static_cast<int>(FCurrentMacroKeyInfoList.size()), kMacroCount);
    set.MacroArrayCount = static_cast<std::uint16_t>(count);
    std::copy_n(FCurrentMacroKeyInfoList.begin(), count, set.MacroArrays);
}

void TdnMacroSetClass::OpenWithDefaultMacroSet(const QString& ABaseMacrosetDBFile) {
    // The open counts as replaced when the file was damaged or was just created.
    FReplacedAtOpen = !LoadMacrosetDB(ABaseMacrosetDBFile) || FCreatedAtLoad;
    FSetMadeAtOpen.clear();
    if (!MacroSetExist(kDefaultMacroSetName)) {
        // CreateNewMacroSet fails when the database is full. The file is saved in either case, so
        // repairs made during the load reach it.
        if (CreateNewMacroSet(kDefaultMacroSetName)) {
            FSetMadeAtOpen = kDefaultMacroSetName;
            SwitchToMacroSet(kDefaultMacroSetName);
            CreateNewMacro(QStringLiteral("Macro1"));
            CreateNewMacro(QStringLiteral("Macro2"));
        }
        SaveMacroSetDB();
    }
    SwitchToMacroSet(kDefaultMacroSetName);
    // A full database without that set (21 sets, none of that name): its first set is current. There
    // is always a current set, so that a macro made now reaches the file.
    if (!FMacroClassFromSet)
        SwitchToMacroSet(0);
}

// ---- edits given up

TdnMacroSetState TdnMacroSetClass::TakeState() const {
    // The snapshot covers the set list and the current set, but not the image or the file, so
    // restoring it does not undo a save.
    TdnMacroSetState state;
    state.MacroSetList = FMacroSetList;
    state.CurrentMacroSetIndex = FCurrentMacroSetIndex;
    state.CurrentMacroSetName = FCurrentMacrosetName;
    state.CurrentMacroKeyInfoList = FCurrentMacroKeyInfoList;
    // The macro class's own list is taken separately, because it may differ from the current set's
    // copy.
    state.MacroClassList = FCurrentMacroClass->MacroKeyInfoList();
    state.MacroListIndex = FCurrentMacroClass->MacroListIndex();
    state.MacroClassFromSet = FMacroClassFromSet;
    return state;
}

void TdnMacroSetClass::RestoreState(const TdnMacroSetState& AState) {
    FMacroSetList = AState.MacroSetList;
    FCurrentMacroSetIndex = AState.CurrentMacroSetIndex;
    FCurrentMacrosetName = AState.CurrentMacroSetName;
    FCurrentMacroKeyInfoList = AState.CurrentMacroKeyInfoList;
    FCurrentMacroClass->SetMacroKeyInfoList(AState.MacroClassList);
    FCurrentMacroClass->setMacroListIndex(AState.MacroListIndex);
    FMacroClassFromSet = AState.MacroClassFromSet;
}

// ---- sets

int TdnMacroSetClass::IndexOfMacroSet(const QString& AMacroSetName) const {
    // Names are compared by SameMacroSetName and the first match wins.
    for (std::size_t i = 0; i < FMacroSetList.size(); ++i)
        if (SameMacroSetName(FMacroSetList[i].macroSetName(), AMacroSetName))
            return static_cast<int>(i);
    return -1;
}

bool TdnMacroSetClass::MacroSetExist(const QString& AMacroSetName) const {
    return IndexOfMacroSet(AMacroSetName) >= 0;
}

bool TdnMacroSetClass::CreateNewMacroSet(const QString& AMacroSetName) {
    // The name is cut to its stored form before the lookup, so a 35-unit name whose first 30 units
    // match an existing set finds that set. The existing set is made current and the result is
    // false.
    const QString name = StoredMacroSetName(AMacroSetName);
    const int existing = IndexOfMacroSet(name);
    if (existing >= 0) {
        SwitchToMacroSet(existing);
        return false;
    }
    // When the database is full, nothing changes, including the current set.
    if (GetMacroSetCount() >= kMacroSetCount)
        return false;
    auto set = std::make_unique<TdnMacroListOfMacroSet>();
    set->setMacroSetName(name);
    FMacroSetList.push_back(*set);
    SwitchToMacroSet(GetMacroSetCount() - 1);
    return true;
}

void TdnMacroSetClass::SwitchToMacroSet(const QString& AMacroSetName) {
    const int index = IndexOfMacroSet(AMacroSetName);
    if (index >= 0)
        SwitchToMacroSet(index);
}

// Switching replaces the macro class's list without writing it back first. The macro edits in this
// file write back right after each change. An index of -1 clears the current set but leaves the
// macro class's list as it is, and any other invalid index does nothing.
void TdnMacroSetClass::SwitchToMacroSet(int AIndex) {
    if (validSet(AIndex)) {
        const TdnMacroListOfMacroSet& set = FMacroSetList[static_cast<std::size_t>(AIndex)];
        FCurrentMacrosetName = set.macroSetName();
        FCurrentMacroSetIndex = AIndex;
        FCurrentMacroKeyInfoList.assign(set.MacroArrays, set.MacroArrays + set.macroArrayCount());
        FCurrentMacroClass->SetMacroKeyInfoList(FCurrentMacroKeyInfoList);
        FMacroClassFromSet = true;
    } else if (AIndex == -1) {
        FCurrentMacrosetName.clear();
        FCurrentMacroSetIndex = -1;
        FCurrentMacroKeyInfoList.clear();
        FMacroClassFromSet = false;
    }
}

void TdnMacroSetClass::DeleteMacroSet(int AIndex) {
    if (!validSet(AIndex))
        return;
    FMacroSetList.erase(FMacroSetList.begin() + AIndex);
    // The set before the deleted one becomes current, or the new first set when index 0 went. For
    // example, deleting index 3 of 5 makes index 2 current. When the last set goes, nothing is
    // switched to.
    if (!FMacroSetList.empty())
        SwitchToMacroSet(AIndex == 0 ? 0 : AIndex - 1);
}

void TdnMacroSetClass::DeleteMacroSet(const QString& AMacroSetName) {
    const int index = IndexOfMacroSet(AMacroSetName);
    if (index >= 0)
        DeleteMacroSet(index);
}

bool TdnMacroSetClass::ReNameMacroSet(const QString& AOldMacroSetName, const QString& ANewMacroSetName) {
    const QString name = StoredMacroSetName(ANewMacroSetName);
    const int index = IndexOfMacroSet(AOldMacroSetName);
    // The check includes the set being renamed, so renaming "abc" to "ABC" returns false because
    // the names match without case.
    if (index < 0 || MacroSetExist(name))
        return false;
    FMacroSetList[static_cast<std::size_t>(index)].setMacroSetName(name);
    return true;
}

QStringList TdnMacroSetClass::GetMacroSetListNames() const {
    QStringList names;
    for (const TdnMacroListOfMacroSet& set : FMacroSetList)
        names << set.macroSetName();
    return names;
}

QStringList TdnMacroSetClass::GetMacroListNamesByMacroSetName(const QString& AMacroSetName) const {
    // An unknown name gives index -1 and so an empty list.
    return GetMacroListNamesByMacroSetIndex(IndexOfMacroSet(AMacroSetName)).value_or(QStringList());
}

std::optional<QStringList> TdnMacroSetClass::GetMacroListNamesByMacroSetIndex(int AMacroSetIndex) const {
    if (!validSet(AMacroSetIndex))
        return std::nullopt;
    const TdnMacroListOfMacroSet& set = FMacroSetList[static_cast<std::size_t>(AMacroSetIndex)];
    QStringList names;
    for (int m = 0; m < set.macroArrayCount(); ++m)
        names << set.MacroArrays[m].macroName();
    return names;
}

// ---- macros of the current set

bool TdnMacroSetClass::CreateNewMacro(const QString& AMacroName) {
    // Each macro edit is forwarded to the macro class and then copied back into the current set,
    // even when the edit itself failed.
    const bool created = FCurrentMacroClass->CreateNewMacro(AMacroName);
    SaveBackCurrentMacroClassDataToCurrentMacroList();
    return created;
}

void TdnMacroSetClass::DeleteMacro(const QString& AMacroName) {
    FCurrentMacroClass->DeleteMacro(AMacroName);
    SaveBackCurrentMacroClassDataToCurrentMacroList();
}

void TdnMacroSetClass::DeleteMacro(int AIndex) {
    FCurrentMacroClass->DeleteMacro(AIndex);
    SaveBackCurrentMacroClassDataToCurrentMacroList();
}

bool TdnMacroSetClass::ReNameMacro(const QString& AOldMacroName, const QString& ANewMacroName) {
    const bool renamed = FCurrentMacroClass->ReNameMacro(AOldMacroName, ANewMacroName);
    SaveBackCurrentMacroClassDataToCurrentMacroList();
    return renamed;
}

} // namespace kv
