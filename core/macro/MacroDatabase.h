#pragma once
// TdnMacroSetClass: the macro database. Up to 21 named macro sets of macros, stored raw in one file
// "MacroSet.MSDB" (the record TdnMacroSetDb, 584,644 bytes, no header, one TdnMacroListOfMacroSet per
// set). It keeps three copies of the data, each filled from the next by explicit calls: the file image,
// the list of sets being worked on, and the macro list (TdnMacroClass) of the current set, through
// which all macro editing runs.
//
// Set names are compared ignoring the case of the letters A to Z only; every other character must
// match exactly. Macro names are compared exactly.
//
// Files: every save replaces the file atomically; a file that cannot be read, created or written raises
// EInOutError (core/settings/RecordStore.h) and leaves the old file whole. A damaged file (shorter than
// the database, more than 21 sets, more than 30 macros in a set, or a macro whose action count is
// outside 0..128) is copied to "MacroSet.MSDB.bad" beside it before anything can be written over it
// (and the copy is recorded for the user, core/settings/DamagedImages.h); a short file is then ignored
// (the database starts empty), and the counts of a damaged full-size file are clamped.

#include "core/macro/MacroList.h"
#include "core/settings/ProfileRecords.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kv {

inline constexpr int kMacroSetCount = 21;        // sets of the database
inline constexpr int kMacroSetMacroSlots = 31;   // macro slots of a set in the file
inline constexpr int kMacroSetNameCapacity = 30; // UTF-16 units of a set name (no terminator needed)

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wpadded"
#endif

// One macro set as stored: 27,840 bytes.
struct TdnMacroListOfMacroSet {
    char16_t MacroSetName[30];     // zero-padded; a name of 30 characters has no terminating zero
    std::uint16_t MacroArrayCount; // macros in use; read it with macroArrayCount()
    std::uint8_t Padding62[2];
    TMACROKEYINFO MacroArrays[31];

    // 0..30: a set never gives more macros than the mouse has slots.
    int macroArrayCount() const noexcept { return detail::clampCount(MacroArrayCount, kMacroCount); }
    QString macroSetName() const { return fixedText(MacroSetName); }
    // Cut at a zero character and to 30 characters (a surrogate pair is never split).
    void setMacroSetName(QStringView name) noexcept;
};

// The database file: 584,644 bytes.
struct TdnMacroSetDb {
    std::uint16_t MacroSetArrayCount; // sets in use; read it with macroSetArrayCount()
    std::uint8_t Padding2[2];
    TdnMacroListOfMacroSet MacroSetArrays[21];

    // 0..21
    int macroSetArrayCount() const noexcept { return detail::clampCount(MacroSetArrayCount, kMacroSetCount); }
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

static_assert(sizeof(TdnMacroListOfMacroSet) == 27840);
static_assert(alignof(TdnMacroListOfMacroSet) == 4);
static_assert(offsetof(TdnMacroListOfMacroSet, MacroSetName) == 0);
static_assert(offsetof(TdnMacroListOfMacroSet, MacroArrayCount) == 60);
static_assert(offsetof(TdnMacroListOfMacroSet, MacroArrays) == 64);
static_assert(sizeof(TdnMacroSetDb) == 584644);
static_assert(offsetof(TdnMacroSetDb, MacroSetArrayCount) == 0);
static_assert(offsetof(TdnMacroSetDb, MacroSetArrays) == 4);
static_assert(StoredRecord<TdnMacroListOfMacroSet> && StoredRecord<TdnMacroSetDb>);

// Set names: equal when they have the same length and every character is the same after mapping the
// letters a..z to A..Z.
bool SameMacroSetName(QStringView a, QStringView b) noexcept;

// What the database object holds in memory apart from its file image: its sets, the current set and
// the macro list of the current set with its current macro. Taken and put back whole by
// TdnMacroSetClass::TakeState / RestoreState.
struct TdnMacroSetState {
    std::vector<TdnMacroListOfMacroSet> MacroSetList;
    int CurrentMacroSetIndex = 0;
    QString CurrentMacroSetName;
    std::vector<TMACROKEYINFO> CurrentMacroKeyInfoList;
    std::vector<TMACROKEYINFO> MacroClassList;
    int MacroListIndex = -1;
    bool MacroClassFromSet = false;
};

class TdnMacroSetClass {
public:
    static constexpr qsizetype kDatabaseSize = static_cast<qsizetype>(sizeof(TdnMacroSetDb));
    static inline const QString kDatabaseFileName = QStringLiteral("MacroSet.MSDB");
    static inline const QString kDamagedSuffix = QStringLiteral(".bad");
    static inline const QString kDefaultMacroSetName = QStringLiteral("DefaultMacroSet");

    TdnMacroSetClass();
    ~TdnMacroSetClass();
    TdnMacroSetClass(const TdnMacroSetClass&) = delete;
    TdnMacroSetClass& operator=(const TdnMacroSetClass&) = delete;

    // ---- file
    // Reads the file at ABaseMacrosetDBFile (remembered for SaveMacroSetDB) and fills the set list;
    // a missing file gets an empty database written at once (unless another program creates it at the
    // same moment: that one is read). The current set is not changed, and the
    // macro list goes back into a set only after the next switch.
    // Returns false when the file was damaged (its copy is then kept as <file>.bad).
    bool LoadMacrosetDB(const QString& ABaseMacrosetDBFile);
    // The same from bytes already read: what the load does after reading the file, without any file.
    bool LoadMacrosetDBImage(QByteArrayView image);
    // SaveBackMacroSetListToDB, then the whole image (584,644 bytes) replaces the file.
    void SaveMacroSetDB();
    void SaveBackMacroSetListToDB();
    void SaveBackCurrentMacroClassDataToCurrentMacroList();
    // The start-up: load, create "DefaultMacroSet" with the macros "Macro1" and "Macro2" (and save)
    // when no such set exists, then switch to it. A database that has no room for it (21 sets, none of
    // that name) makes its first set current: afterwards there is always a current set.
    void OpenWithDefaultMacroSet(const QString& ABaseMacrosetDBFile);
    // After OpenWithDefaultMacroSet: true when the file was missing or damaged (set aside), so that
    // macros the buttons were made with may be gone; and the name of the set the opening made anew
    // (empty when none), whose macros are new ones of the same names.
    bool ReplacedAtOpen() const { return FReplacedAtOpen; }
    QString SetMadeAtOpen() const { return FSetMadeAtOpen; }

    // ---- data
    QString BaseMacrosetDBFile() const { return FBaseMacrosetDBFile; }
    const TdnMacroSetDb& MacroSetDB() const { return *FMacroSetDB; }
    const std::vector<TdnMacroListOfMacroSet>& MacroSetList() const { return FMacroSetList; }
    int MacroSetCount() const { return GetMacroSetCount(); }
    int GetMacroSetCount() const { return static_cast<int>(FMacroSetList.size()); }
    int CurrentMacroSetIndex() const { return FCurrentMacroSetIndex; }
    QString CurrentMacroSetName() const { return FCurrentMacrosetName; }
    const std::vector<TMACROKEYINFO>& CurrentMacroKeyInfoList() const { return FCurrentMacroKeyInfoList; }
    TdnMacroClass& CurrentMacroClass() { return *FCurrentMacroClass; }
    const TdnMacroClass& CurrentMacroClass() const { return *FCurrentMacroClass; }

    // ---- sets
    bool MacroSetExist(const QString& AMacroSetName) const;
    int IndexOfMacroSet(const QString& AMacroSetName) const;
    // False (after switching to it) when the name exists; false when 21 sets exist; else appends an
    // empty set of that name (cut to 30 characters), switches to it, true.
    bool CreateNewMacroSet(const QString& AMacroSetName);
    void SwitchToMacroSet(const QString& AMacroSetName);
    // A valid position, or -1 for no current set; other values do nothing.
    void SwitchToMacroSet(int AIndex);
    void DeleteMacroSet(int AIndex);
    void DeleteMacroSet(const QString& AMacroSetName);
    bool ReNameMacroSet(const QString& AOldMacroSetName, const QString& ANewMacroSetName);
    QStringList GetMacroSetListNames() const;
    QStringList GetMacroListNamesByMacroSetName(const QString& AMacroSetName) const;
    // No list for an invalid position.
    std::optional<QStringList> GetMacroListNamesByMacroSetIndex(int AMacroSetIndex) const;

    // ---- macros of the current set (each followed by SaveBackCurrentMacroClassDataToCurrentMacroList)
    bool CreateNewMacro(const QString& AMacroName);
    void DeleteMacro(const QString& AMacroName);
    void DeleteMacro(int AIndex);
    bool ReNameMacro(const QString& AOldMacroName, const QString& ANewMacroName);

    // ---- edits given up
    // The object as it is now (sets, current set, macro list and current macro), for RestoreState.
    TdnMacroSetState TakeState() const;
    // Puts back what TakeState took: every edit since then is gone from the object. The file is not
    // touched (it is written only by SaveMacroSetDB).
    void RestoreState(const TdnMacroSetState& AState);

    // A set name as a set record stores it.
    static QString StoredMacroSetName(const QString& AMacroSetName);

private:
    // Checks and clamps the counts of the sets in use; true when something was out of range.
    bool normalizeSetList();
    void keepDamagedCopy(const QByteArray& bytes) const;
    void fillSetList();
    bool validSet(int AIndex) const { return AIndex >= 0 && AIndex < GetMacroSetCount(); }

    QString FBaseMacrosetDBFile;
    std::unique_ptr<TdnMacroSetDb> FMacroSetDB;
    std::vector<TdnMacroListOfMacroSet> FMacroSetList;
    int FCurrentMacroSetIndex = 0;
    QString FCurrentMacrosetName;
    std::vector<TMACROKEYINFO> FCurrentMacroKeyInfoList;
    std::unique_ptr<TdnMacroClass> FCurrentMacroClass;
    // The macro list holds the macros of the current set (a switch filled it since the last load).
    bool FMacroClassFromSet = false;
    bool FCreatedAtLoad = false; // the last load found no file and wrote an empty database
    bool FReplacedAtOpen = false;
    QString FSetMadeAtOpen;
};

} // namespace kv
