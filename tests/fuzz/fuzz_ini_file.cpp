// Feeds arbitrary bytes to the config.ini reader and checks that what it lists can be looked up.

#include "platform/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kv::IniFile ini =
        kv::IniFile::fromBytes(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString missing = QStringLiteral("\x01missing");
    for (const QString& section : ini.sections()) {
        if (!ini.hasSection(section))
            std::abort();
        for (const QString& key : ini.keys(section)) {
            if (!ini.contains(section, key))
                std::abort();
            const QString value = ini.value(section, key, missing);
            if (value == missing || value.contains(u'\n') || value.contains(QChar(0)))
                std::abort();
            (void)ini.intValue(section, key, 0);
        }
    }
    return 0;
}
