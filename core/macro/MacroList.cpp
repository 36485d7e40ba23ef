/*
 * Keeps the macros of one set as a vector of records whose nMacroIndex is rewritten to match the
 * record's position (renumber) after every change that can add, move or replace records. One
 * position is current, and an action editor (TdnActionsClass) is built over it by rebuild. When
 * records move, are renamed or are deleted, the list tells that editor its new position, its new
 * name or that its macro is gone. Static helpers turn names into the stored one-line form and
 * write or read raw .macro records.
 */
#include "core/macro/MacroList.h"

#include "core/settings/RecordStore.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace kv {

TdnMacroClass::TdnMacroClass() = default;

// Takes the first macroInfoCount records and renumbers them, so slot numbers come from position,
// not from the file. No editor is built until a current macro is chosen.
TdnMacroClass::TdnMacroClass(const TMACROKEYINFOLIST& AMacroKeyInfoList) : TdnMacroClass() {
    const int count = AMacroKeyInfoList.macroInfoCount();
    FMacroKeyInfoList.assign(AMacroKeyInfoList.MacroInfos, AMacroKeyInfoList.MacroInfos + count);
    renumber();
    FMacroListIndex = FMacroKeyInfoList.empty() ? -1 : 0;
}

TdnMacroClass::~TdnMacroClass() = default;

QString TdnMacroClass::OneLineMacroName(const QString& AMacroName) {
    QString name = AMacroName;
    // Runs before the single-character pass so that CR LF becomes one space: "A\r\nB" gives "A B",
    // not "A  B".
    name.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : name) {
        switch (c.unicode()) {
        case u'\t':
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case 0x0085: // next line
        case 0x2028: // line separator
        case 0x2029: // paragraph separator
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return name;
}

QString TdnMacroClass::StoredMacroName(const QString& AMacroName) {
    // Writes the name into a zeroed scratch record and reads it back, so the result is cut exactly
    // as a stored record cuts it.
    TMACROKEYINFO scratch{};
    scratch.setMacroName(OneLineMacroName(AMacroName));
    return scratch.macroName();
}

// ---- items for the action editor

bool TdnMacroClass::setItem(int AIndex, const TMACROKEYINFO& ARecord) {
    if (!validIndex(AIndex))
        return false;
    FMacroKeyInfoList[static_cast<std::size_t>(AIndex)] = ARecord;
    return true;
}

bool TdnMacroClass::item(int AIndex, TMACROKEYINFO& ARecord) const {
    if (!validIndex(AIndex))
        return false;
    ARecord = FMacroKeyInfoList[static_cast<std::size_t>(AIndex)];
    return true;
}

// ---- internal steps

void TdnMacroClass::renumber() {
    // The narrowing cast holds because the list never grows past FMaxMacroListCount.
    for (std::size_t i = 0; i < FMacroKeyInfoList.size(); ++i)
        FMacroKeyInfoList[i].nMacroIndex = static_cast<std::uint16_t>(i);
}

// With no valid current macro the old editor, if any, stays in place. Otherwise a new editor
// replaces it over the current position.
void TdnMacroClass::rebuild() {
    if (!validIndex(FMacroListIndex))
        return;
    FCurrentMacroAction = std::make_unique<TdnActionsClass>(
        FMacroKeyInfoList[static_cast<std::size_t>(FMacroListIndex)], this, FMacroListIndex);
}

// The editor object is kept but told its macro is gone, so it no longer writes into the list.
void TdnMacroClass::detachEditor() {
    if (FCurrentMacroAction)
        FCurrentMacroAction->MacroRemoved();
}

void TdnMacroClass::exchange(int A, int B) {
    // The swapped records still carry their old nMacroIndex until renumber below.
    std::swap(FMacroKeyInfoList[static_cast<std::size_t>(A)], FMacroKeyInfoList[static_cast<std::size_t>(B)]);
    // The current index follows the record it named. Example: exchange(2, 1) with current 2 makes
    // current 1.
    if (FMacroListIndex == A)
        FMacroListIndex = B;
    else if (FMacroListIndex == B)
        FMacroListIndex = A;
    renumber();
    if (FCurrentMacroAction) {
        // The editor's own position is checked, since it may be over a macro other than the
        // current one.
        const int edited = FCurrentMacroAction->MacroIndex();
        if (edited == A)
            FCurrentMacroAction->MacroMoved(B);
        else if (edited == B)
            FCurrentMacroAction->MacroMoved(A);
    }
}

// ---- properties

void TdnMacroClass::setMacroListIndex(int AIndex) {
    // An invalid position, including -1, is ignored, so this cannot clear the current macro.
    if (!validIndex(AIndex))
        return;
    FMacroListIndex = AIndex;
    rebuild();
}

bool TdnMacroClass::GetCurrentMacroKeyItem(TMACROKEYINFO& ARecord) const {
    return item(FMacroListIndex, ARecord);
}

// ---- whole list

void TdnMacroClass::SetMacroKeyInfoList(const std::vector<TMACROKEYINFO>& AMacroList) {
    // The editor is detached first so that it cannot write its old macro into the new list.
    detachEditor();
    // At most FMaxMacroListCount records are kept: 35 given records keep the first 30.
    const std::size_t count = std::min(AMacroList.size(), static_cast<std::size_t>(FMaxMacroListCount));
    FMacroKeyInfoList.assign(AMacroList.begin(), AMacroList.begin() + static_cast<std::ptrdiff_t>(count));
    renumber();
    // No rebuild here; the editor stays detached until MacroListIndex is set.
    FMacroListIndex = FMacroKeyInfoList.empty() ? -1 : 0;
}

void TdnMacroClass::SetMacroKeyInfoList(const TMACROKEYINFOLIST& AMacroKeyInfoList) {
    const int count = AMacroKeyInfoList.macroInfoCount();
    SetMacroKeyInfoList(
        std::vector<TMACROKEYINFO>(AMacroKeyInfoList.MacroInfos, AMacroKeyInfoList.MacroInfos + count));
}

void TdnMacroClass::GetMacroKeyInfoList(TMACROKEYINFOLIST& AMacroKeyInfoList) const {
    const int count = std::min(GetMacroListCount(), kMacroCount);
    AMacroKeyInfoList.nMacroInfoCount = static_cast<std::uint16_t>(count);
    // Only the first count slots are written; later slots of the target keep their contents.
    std::copy_n(FMacroKeyInfoList.begin(), count, AMacroKeyInfoList.MacroInfos);
}

bool TdnMacroClass::GetMacroKeyItem(int AIndex, TMACROKEYINFO& ARecord) const {
    return item(AIndex, ARecord);
}

// ---- finding

int TdnMacroClass::IndexOfMacroName(const QString& AMacroName) const {
    // Exact, case-sensitive comparison; the first match wins.
    for (std::size_t i = 0; i < FMacroKeyInfoList.size(); ++i)
        if (FMacroKeyInfoList[i].macroName() == AMacroName)
            return static_cast<int>(i);
    return -1;
}

bool TdnMacroClass::MacroExists(const QString& AMacroName) const {
    return IndexOfMacroName(AMacroName) >= 0;
}

// ---- changing

bool TdnMacroClass::CreateNewMacro(const QString& AMacroName) {
    // The name is normalized before the existence check, so "A\tB" collides with an existing "A
    // B".
    const QString name = StoredMacroName(AMacroName);
    if (MacroExists(name) || IsFull())
        return false;
    // The new macro goes to the end; its position is the old count.
    FMacroListIndex = GetMacroListCount();
    TMACROKEYINFO record{};
    record.nMacroIndex = static_cast<std::uint16_t>(FMacroListIndex);
    record.MacroListCount = 0;
    record.setMacroName(name);
    FMacroKeyInfoList.push_back(record);
    renumber();
    // Builds the editor over the new, now current macro.
    rebuild();
    return true;
}

bool TdnMacroClass::ReNameMacro(const QString& AOldMacroName, const QString& ANewMacroName) {
    // Only the new name is normalized; the old name must match a stored name exactly. Renaming a
    // macro to its own stored name gives false because that name exists.
    const QString name = StoredMacroName(ANewMacroName);
    const int index = IndexOfMacroName(AOldMacroName);
    if (MacroExists(name) || index < 0)
        return false;
    ReNameMacro(name, index);
    return true;
}

void TdnMacroClass::ReNameMacro(const QString& AMacroName, int AIndex) {
    if (!validIndex(AIndex))
        return;
    TMACROKEYINFO& record = FMacroKeyInfoList[static_cast<std::size_t>(AIndex)];
    record.setMacroName(AMacroName);
    // Only the editor over this very position is told about the rename.
    if (FCurrentMacroAction && FCurrentMacroAction->MacroIndex() == AIndex)
        FCurrentMacroAction->MacroRenamed(record);
}

void TdnMacroClass::MoveUpMacro(int AIndex) {
    // Position 0 cannot move up.
    if (AIndex > 0 && AIndex < GetMacroListCount())
        exchange(AIndex, AIndex - 1);
}

void TdnMacroClass::MoveDownMacro(int AIndex) {
    // The last position cannot move down.
    if (validIndex(AIndex) && AIndex < GetMacroListCount() - 1)
        exchange(AIndex, AIndex + 1);
}

void TdnMacroClass::DeleteMacro(int AIndex) {
    if (!validIndex(AIndex))
        return;
    // Later records shift down one slot. An editor over one of them moves with it: deleting 1 with
    // the editor on 3 gives MacroMoved(2).
    FMacroKeyInfoList.erase(FMacroKeyInfoList.begin() + AIndex);
    renumber();
    if (FCurrentMacroAction) {
        const int edited = FCurrentMacroAction->MacroIndex();
        if (edited == AIndex)
            FCurrentMacroAction->MacroRemoved();
        else if (edited > AIndex)
            FCurrentMacroAction->MacroMoved(edited - 1);
    }
    // The current index keeps its number unless it is now past the end: deleting the last of 3
    // while current is 2 makes current 1.
    if (FMacroKeyInfoList.empty())
        FMacroListIndex = -1;
    else if (FMacroListIndex >= GetMacroListCount())
        FMacroListIndex = GetMacroListCount() - 1;
}

void TdnMacroClass::DeleteMacro(const QString& AMacroName) {
    const int index = IndexOfMacroName(AMacroName);
    if (index >= 0)
        DeleteMacro(index);
}

void TdnMacroClass::insertActions(const TMACROKEYINFO& AMacroKeyInfo, int AIndex,
                                  void (TdnActionsClass::*insert)(const TMACROKEY&, int)) {
    // With no current macro nothing is inserted.
    if (!validIndex(FMacroListIndex))
        return;
    // The editor must be over the current macro, or the actions would go into another one.
    if (!FCurrentMacroAction || FCurrentMacroAction->MacroIndex() != FMacroListIndex)
        rebuild();
    TdnActionsClass& editor = *FCurrentMacroAction;
    const int count = AMacroKeyInfo.macroListCount();
    // Insertion stops once the editor holds kDeviceSlotActions actions; the record's remaining
    // actions are dropped.
    for (int k = 0; k < count && editor.GetCount() < TdnActionsClass::kDeviceSlotActions; ++k)
        (editor.*insert)(AMacroKeyInfo.MacroList[k], AIndex + k);
    // A fresh editor is built so that it reads the record as the inserts left it.
    rebuild();
}

void TdnMacroClass::InsertMacro(const TMACROKEYINFO& AMacroKeyInfo, int AIndex) {
    insertActions(AMacroKeyInfo, AIndex, &TdnActionsClass::InsertAction);
}

void TdnMacroClass::InsertMacroAfter(const TMACROKEYINFO& AMacroKeyInfo, int AIndex) {
    insertActions(AMacroKeyInfo, AIndex, &TdnActionsClass::InsertActionAfter);
}

void TdnMacroClass::SetMacroLoopValue(int AIndex, int ALoopRunWhenPressed, int ALoopValue) {
    if (!validIndex(AIndex))
        return;
    TMACROKEYINFO& record = FMacroKeyInfoList[static_cast<std::size_t>(AIndex)];
    // Values are masked to the field width: a loop-run value of 300 stores 44, a loop count of
    // 70000 stores 4464.
    record.nLoopRunWhenPressed = static_cast<std::uint8_t>(ALoopRunWhenPressed & 0xFF);
    record.nLoopCount = static_cast<std::uint16_t>(ALoopValue & 0xFFFF);
    rebuild();
}

void TdnMacroClass::SetMacroAutoDelay(int AIndex, int AAutoDelayValue) {
    if (!validIndex(AIndex))
        return;
    FMacroKeyInfoList[static_cast<std::size_t>(AIndex)].nAutoAddDelay =
        static_cast<std::uint16_t>(AAutoDelayValue & 0xFFFF);
    rebuild();
}

void TdnMacroClass::SaveBackCurrentMacroKeyInfo(const TMACROKEYINFO& AMacroKeyInfo) {
    if (!validIndex(FMacroListIndex))
        return;
    // The given record may carry another slot number; renumber corrects it.
    FMacroKeyInfoList[static_cast<std::size_t>(FMacroListIndex)] = AMacroKeyInfo;
    renumber();
    rebuild();
}

void TdnMacroClass::CheckAllErrors() {
    for (int i = 0; i < GetMacroListCount(); ++i) {
        // A temporary editor is made for each macro, so the current editor is not touched.
        TdnActionsClass editor(FMacroKeyInfoList[static_cast<std::size_t>(i)], this, i);
        editor.CheckErrors();
    }
}

// ---- .macro files

bool TdnMacroClass::IsValidMacroVersion(const TMACROKEYINFO& AMacroKeyInfo) {
    return AMacroKeyInfo.Version == kMacroVersion;
}

bool TdnMacroClass::LoadMacroFromFile(const QString& AMacroFile, TMACROKEYINFO& ARecord) {
    QFile file(AMacroFile);
    // A missing file, a path that is not a regular file, or a failed open returns false before
    // ARecord is touched.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // At most one record's size is read. An empty file still returns true.
    const QByteArray bytes = file.read(static_cast<qint64>(sizeof(TMACROKEYINFO)));
    readRecordImage(ARecord, QByteArrayView(bytes));
    return true;
}

namespace {

// A macro name as a file name: every character kept, except those a file name cannot hold or that
// would make two names one: "/", "\\", "%" and control characters become "%XX" (their code), an
// unpaired surrogate "%uXXXX". Different names give different file names; no result holds "%#".
QString escapedMacroFileName(const QString& name) {
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        // A valid surrogate pair is copied whole.
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out += name.mid(i, 2);
            ++i;
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate gives "%u" and four hex digits: 0xD800 gives "%uD800".
            out += QStringLiteral("%u") + QString::number(u, 16).toUpper().rightJustified(4, u'0');
        } else if (u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u'%') {
            out += QLatin1Char('%') + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        } else {
            out += QChar(u);
        }
    }
    return out;
}

} // namespace

QStringList TdnMacroClass::MacroFileNames(const TMACROKEYINFOLIST& AMacroKeyInfoList) {
    // A file name holds at most 255 bytes.
    constexpr qsizetype kMaxFileNameBytes = 255;
    const QString suffix = QStringLiteral(".macro");
    QStringList names;
    const int count = AMacroKeyInfoList.macroInfoCount();
    for (int i = 0; i < count; ++i) {
        QString name = escapedMacroFileName(AMacroKeyInfoList.MacroInfos[i].macroName()) + suffix;
        // A name of its own for every macro (also where the file system ignores letter case): an empty
        // name, one too long as a file name, or one an earlier macro has already, takes the macro's
        // slot ("%#3.macro"), which no escaped name can give.
        if (name == suffix || name.toUtf8().size() > kMaxFileNameBytes ||
            names.contains(name, Qt::CaseInsensitive))
            name = QStringLiteral("%#%1").arg(i + 1) + suffix;
        names << name;
    }
    return names;
}

void TdnMacroClass::SaveMacroKeyInfoListToMacroFiles(const TMACROKEYINFOLIST& AMacroKeyInfoList,
                                                     const QString& AMacroPath) {
    // An empty path fails before any folder or file is touched.
    if (AMacroPath.isEmpty())
        throw EInOutError(QStringLiteral("No folder given for the macro files"));
    QString folder = AMacroPath;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QStringList names = MacroFileNames(AMacroKeyInfoList);
    // No macros means neither the folder nor any file is created.
    if (names.isEmpty())
        return; // no macro, no folder
    QString error;
    if (!ensureFolder(AMacroPath, false, &error))
        throw EInOutError::onPath(AMacroPath, QStringLiteral("Cannot create the macro folder"), error);
    // Names and records share an index because MacroFileNames gives one name per macro, in order.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = folder + names.at(i);
        // Each file is replaced atomically. The first failure throws, and files written before it
        // stay written.
        if (!writeFileAtomically(path, recordImage(AMacroKeyInfoList.MacroInfos[i]), &error))
            throw EInOutError::onPath(path, QStringLiteral("Cannot write the macro file"), error);
    }
}

} // namespace kv
