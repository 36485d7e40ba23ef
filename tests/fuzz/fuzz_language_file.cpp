// Feeds arbitrary bytes to the language-file reader. Whatever it accepts must write back and read
// again to the same content, and a set loaded from it must write an image the reader accepts.

#include "skin/lang/LanguageFile.h"
#include "skin/lang/LanguageSet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = kv::lang::parseLanguageFile(bytes);

    // A refused image leaves a set untouched.
    kv::TuiLang set;
    set.Original().add(QStringLiteral("keep"));
    const bool loaded = set.ReadStoredSet(bytes.toByteArray());
    if (loaded != parsed.has_value())
        std::abort();
    if (!parsed) {
        if (set.Original().items() != QStringList{QStringLiteral("keep")} || !set.Resources().isEmpty())
            std::abort();
        return 0;
    }

    // Write, then read: the same lines; and writing that again gives the same bytes.
    const auto written = kv::lang::serializeLanguageFile(*parsed);
    if (!written)
        std::abort();
    const auto reread = kv::lang::parseLanguageFile(*written);
    if (!reread || !(*reread == *parsed))
        std::abort();
    const auto rewritten = kv::lang::serializeLanguageFile(*reread);
    if (!rewritten || *rewritten != *written)
        std::abort();

    // The loaded set (sorted, duplicates gone) writes an image that reads back to the same set.
    const auto image = set.WriteStoredSet();
    if (!image)
        std::abort();
    kv::TuiLang again;
    if (!again.ReadStoredSet(*image) || again.WriteStoredSet() != image)
        std::abort();
    if (again.Resources().count() != int(parsed->languages.size()))
        std::abort();
    return 0;
}
