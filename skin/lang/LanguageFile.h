#pragma once
// The language file "dn.local", which is also the image of a language set stored with a form.
// Little-endian, no header:
//   String originals block   every original text followed by CR LF
//   Int32  language count N
//   N times: String name, String table block (every "original=translation" line followed by CR LF)
// A String is an Int32 count of UTF-16 code units followed by that many UTF-16LE units, no terminator.
//
// The reader takes nothing on trust: every count is checked against the bytes that are left before
// anything is allocated and the strings must be well-formed UTF-16; a damaged image is refused whole.
// Bytes after the last table are ignored. The writer refuses what the reader would refuse or read
// otherwise (an unpaired surrogate, a line break inside an entry), so every file it writes reads back.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv::lang {

struct LanguageFileContent {
    struct Language {
        QString name;
        QStringList lines; // table lines in file order
        bool operator==(const Language&) const = default;
    };
    QStringList originals; // lines of the originals block in file order
    QList<Language> languages;
    bool operator==(const LanguageFileContent&) const = default;
};

// The largest language file that is read.
inline constexpr qint64 kMaxLanguageFileSize = 16 * 1024 * 1024;

// Parses a whole image. Returns nothing (and the reason in *error) when the image is damaged: empty,
// truncated, a negative count or one larger than the bytes left, or ill-formed UTF-16 (an unpaired
// surrogate). Bytes after the last table are ignored.
std::optional<LanguageFileContent> parseLanguageFile(QByteArrayView bytes, QString* error = nullptr);

// Writes an image. Refused (nothing, reason in *error) when an original or a table line holds a line
// break, which would turn one entry into two on the next read, or when any text holds an unpaired
// surrogate, which the reader refuses.
std::optional<QByteArray> serializeLanguageFile(const LanguageFileContent& content, QString* error = nullptr);

// Well-formed UTF-16: no unpaired surrogate.
bool isWellFormedText(QStringView text);

} // namespace kv::lang
