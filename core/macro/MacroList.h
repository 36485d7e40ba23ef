#pragma once
// TdnMacroClass: the macros of one macro set. A macro's position in this list is its macro slot on the
// mouse: nMacroIndex of every record equals its position. One macro is current (MacroListIndex) and
// has an action editor (CurrentMacroAction) over it; the list hands itself out as a TMACROKEYINFOLIST
// for the upload, never with more than the mouse's 30 macros.
//
// Macro names are compared exactly (case-sensitive, whole name). A name is one line of at most 50
// characters: line breaks and tabs in a new name become spaces, and a longer name is cut to what the
// record keeps, before it is compared or stored.
//
// The action editor follows its macro: when the list moves that macro it edits the new position, and
// once the macro is deleted or the list is replaced it writes nowhere, so it can never write one macro
// over another. Setting MacroListIndex builds a fresh editor for the current macro.

#include "core/macro/MacroActionEditor.h"
#include "core/settings/ProfileRecords.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kv {

class TdnMacroClass {
public:
    static constexpr int kMaxMacroListCount = kMacroCount;
    // Version of a valid .macro record.
    static constexpr std::uint32_t kMacroVersion = 259;

    // Create: empty list, MacroListIndex -1, no action editor.
    TdnMacroClass();
    // CtlCreate: the first nMacroInfoCount records (0..30); MacroListIndex 0 when there is one.
    explicit TdnMacroClass(const TMACROKEYINFOLIST& AMacroKeyInfoList);
    ~TdnMacroClass();
    TdnMacroClass(const TdnMacroClass&) = delete;
    TdnMacroClass& operator=(const TdnMacroClass&) = delete;

    // ---- properties
    const std::vector<TMACROKEYINFO>& MacroKeyInfoList() const { return FMacroKeyInfoList; }
    int MacroListIndex() const { return FMacroListIndex; }
    // Accepted only for a valid position; it then rebuilds the action editor.
    void setMacroListIndex(int AIndex);
    int MacroListCount() const { return GetMacroListCount(); }
    int GetMacroListCount() const { return static_cast<int>(FMacroKeyInfoList.size()); }
    bool IsFull() const { return GetIsFull(); }
    bool GetIsFull() const { return GetMacroListCount() >= FMaxMacroListCount; }
    bool IsEmpty() const { return FMacroKeyInfoList.empty(); }
    // A copy of the current macro; false (and ARecord unchanged) when the list is empty.
    bool GetCurrentMacroKeyItem(TMACROKEYINFO& ARecord) const;
    // The action editor of the current macro; null until a current macro was chosen.
    TdnActionsClass* CurrentMacroAction() const { return FCurrentMacroAction.get(); }

    // ---- whole list
    // Replaces the list by the records (the first 30), renumbered; MacroListIndex 0 when any, else -1.
    // The action editor is not rebuilt (it no longer writes anywhere): set MacroListIndex first.
    void SetMacroKeyInfoList(const std::vector<TMACROKEYINFO>& AMacroList);
    void SetMacroKeyInfoList(const TMACROKEYINFOLIST& AMacroKeyInfoList);
    // nMacroInfoCount := count (at most 30) and slots 0..count-1 := the macros; the other slots keep
    // what they held.
    void GetMacroKeyInfoList(TMACROKEYINFOLIST& AMacroKeyInfoList) const;
    // A copy of macro AIndex; false (and ARecord unchanged) for an invalid position.
    bool GetMacroKeyItem(int AIndex, TMACROKEYINFO& ARecord) const;

    // ---- finding
    bool MacroExists(const QString& AMacroName) const;
    int IndexOfMacroName(const QString& AMacroName) const;

    // ---- changing
    // False when the name (as stored) exists already or the list holds 30 macros; else appends an
    // empty macro of that name, makes it current and rebuilds the editor.
    bool CreateNewMacro(const QString& AMacroName);
    // False when ANewMacroName exists or no macro is named AOldMacroName.
    bool ReNameMacro(const QString& AOldMacroName, const QString& ANewMacroName);
    // Renames macro AIndex without any check.
    void ReNameMacro(const QString& AMacroName, int AIndex);
    void MoveUpMacro(int AIndex);
    void MoveDownMacro(int AIndex);
    void DeleteMacro(int AIndex);
    void DeleteMacro(const QString& AMacroName);
    // The record's actions go one by one before position AIndex + k of the current macro.
    void InsertMacro(const TMACROKEYINFO& AMacroKeyInfo, int AIndex);
    // The record's actions follow position AIndex of the current macro in their order (appended to a
    // macro without actions when AIndex is 0).
    void InsertMacroAfter(const TMACROKEYINFO& AMacroKeyInfo, int AIndex);
    void SetMacroLoopValue(int AIndex, int ALoopRunWhenPressed, int ALoopValue);
    void SetMacroAutoDelay(int AIndex, int AAutoDelayValue);
    void SaveBackCurrentMacroKeyInfo(const TMACROKEYINFO& AMacroKeyInfo);
    // Runs CheckErrors for every macro (HaveErrors/ErrorCount updated in the list).
    void CheckAllErrors();

    // ---- .macro files (one raw 896-byte record each, no header)
    static bool IsValidMacroVersion(const TMACROKEYINFO& AMacroKeyInfo);
    // Reads the file's first 896 bytes over ARecord (a shorter file fills only its length). False, and
    // ARecord unchanged, when the file is missing or cannot be read.
    static bool LoadMacroFromFile(const QString& AMacroFile, TMACROKEYINFO& ARecord);
    // One file per macro: AMacroPath + "/" + the name of MacroFileNames. The folder is created (one
    // level) when missing. Raises EInOutError when the folder cannot be created or a file cannot be
    // written; that ends the loop.
    static void SaveMacroKeyInfoListToMacroFiles(const TMACROKEYINFOLIST& AMacroKeyInfoList,
                                                 const QString& AMacroPath);
    // The file names of the macros, in order: the macro's name and ".macro", with "/", "\\", "%",
    // control characters and unpaired surrogates written as "%XX" / "%uXXXX" so that every file stays
    // inside the folder; an empty name, one too long for a file name, or one that an earlier macro's
    // file has already (letter case ignored) is "%#" + the macro's slot number + ".macro". No two
    // macros share a file.
    static QStringList MacroFileNames(const TMACROKEYINFOLIST& AMacroKeyInfoList);

    // A name as one line: each line break (CR LF counts as one) and each tab becomes a space.
    static QString OneLineMacroName(const QString& AMacroName);
    // A name as a record stores it: one line, cut at a zero character and to 50 characters.
    static QString StoredMacroName(const QString& AMacroName);

private:
    friend class TdnActionsClass;
    // Used by the action editor.
    bool setItem(int AIndex, const TMACROKEYINFO& ARecord);
    bool item(int AIndex, TMACROKEYINFO& ARecord) const;

    bool validIndex(int AIndex) const { return AIndex >= 0 && AIndex < GetMacroListCount(); }
    void renumber();
    void rebuild();
    void detachEditor();
    void exchange(int A, int B);
    // The record's actions into the current macro's editor, action k at AIndex + k by `insert`, as far
    // as a device slot takes them; then the list is rebuilt.
    void insertActions(const TMACROKEYINFO& AMacroKeyInfo, int AIndex,
                       void (TdnActionsClass::*insert)(const TMACROKEY&, int));

    std::vector<TMACROKEYINFO> FMacroKeyInfoList;
    int FMacroListIndex = -1;
    int FMaxMacroListCount = kMaxMacroListCount;
    std::unique_ptr<TdnActionsClass> FCurrentMacroAction;
};

} // namespace kv
