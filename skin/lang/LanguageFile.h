#pragma once
// The language file "dn.local", which is also the image of a language set stored with a form.
// Little-endian, no header:
//   String originals block   every original text followed by CR LF
//   Int32  language count N
//   N times: String name, String table block (every "original=translation" line followed by CR LF)
// A String is an Int32 count of UTF-16 code units followed by that many UTF-16LE units, no terminator.
//
// The reader takes nothing on trust: every count is checked against the bytes that are left before
// anything is allocated, the strings must be well-formed UTF-16, and the file must end exactly after
// the last table. A damaged image is refused whole.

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

// Parses a whole image. Returns nothing (and the reason in *error) when the image is damaged: empty,
// truncated, a negative count or one larger than the bytes left, an odd number of string bytes,
// ill-formed UTF-16 (an unpaired surrogate) or bytes after the last table.
std::optional<LanguageFileContent> parseLanguageFile(QByteArrayView bytes, QString* error = nullptr);

// Writes an image. Refused (nothing, reason in *error) when an original or a table line holds a line
// break, which would turn one entry into two on the next read.
std::optional<QByteArray> serializeLanguageFile(const LanguageFileContent& content, QString* error = nullptr);

} // namespace kv::lang
