// Loads arbitrary bytes as a macro database, then walks every set: switch, check every macro's presses
// and releases, remove the errors, and build the list that goes to the mouse. Inputs shorter than the
// database are tried twice: as they are (a damaged file) and padded with zero bytes to its size, so
// that small inputs reach the header, the first set and its macros.
//
// All in memory (reading and writing the file is the unit tests' part), and with one database object
// and one padded buffer for the whole run: a load replaces everything the walk looks at, and a fresh
// 584,644-byte database per input would cost more than the walk itself.
#include "core/macro/MacroClasses.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

kv::TdnMacroSetClass& database() {
    static kv::TdnMacroSetClass db;
    return db;
}

void walk(QByteArrayView image) {
    kv::TdnMacroSetClass& db = database();
    db.SwitchToMacroSet(-1); // no current set left from the input before
    const bool sound = db.LoadMacrosetDBImage(image);
    if (image.size() < kv::TdnMacroSetClass::kDatabaseSize)
        check(!sound && db.MacroSetCount() == 0);
    check(db.MacroSetCount() <= kv::kMacroSetCount);

    auto device = std::make_unique<kv::TMACROKEYINFOLIST>();
    for (int s = 0; s < db.MacroSetCount(); ++s) {
        db.SwitchToMacroSet(s);
        kv::TdnMacroClass& list = db.CurrentMacroClass();
        check(list.MacroListCount() <= kv::kMacroCount);
        list.CheckAllErrors();
        for (int m = 0; m < list.MacroListCount(); ++m) {
            list.setMacroListIndex(m);
            kv::TdnActionsClass* editor = list.CurrentMacroAction();
            check(editor != nullptr && editor->MacroListCount() <= kv::kMacroActionCount);
            const int errors = editor->CheckErrors();
            check(errors >= 0);
            editor->RemoveErrors();
            (void)editor->TotalDelay();
            check(list.MacroKeyInfoList()[static_cast<std::size_t>(m)].HaveErrors == 0);
        }
        list.GetMacroKeyInfoList(*device);
        check(device->nMacroInfoCount <= kv::kMacroCount);
        db.SaveBackCurrentMacroClassDataToCurrentMacroList();
        check(db.MacroSetList()[static_cast<std::size_t>(s)].MacroArrayCount <= kv::kMacroCount);
    }
    db.SaveBackMacroSetListToDB();
    check(db.MacroSetDB().MacroSetArrayCount <= kv::kMacroSetCount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto n = static_cast<qsizetype>(std::min<size_t>(size, static_cast<size_t>(1) << 24));
    const QByteArrayView raw(reinterpret_cast<const char*>(data), data == nullptr ? 0 : n);
    walk(raw);
    if (raw.size() < kv::TdnMacroSetClass::kDatabaseSize) {
        static QByteArray padded(kv::TdnMacroSetClass::kDatabaseSize, '\0');
        static qsizetype dirty = 0; // bytes of the input before, to clear again
        char* bytes = padded.data();
        std::memset(bytes, 0, static_cast<size_t>(dirty));
        if (!raw.isEmpty())
            std::memcpy(bytes, raw.data(), static_cast<size_t>(raw.size()));
        dirty = raw.size();
        walk(padded);
    }
    return 0;
}
