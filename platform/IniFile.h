#pragma once
// Read-only reader of Windows-style initialisation files (config.ini).
//
// Rules:
//  - "[name]" starts a section; "key=value" lines belong to the section above them. Section and key
//    names are compared without regard to case; the spelling of their first occurrence is kept.
//  - Values are taken literally: no escape processing ("software\name" stays as written), no
//    comment stripping after the value. Blanks (spaces, tabs) around names and values are trimmed and
//    one matching pair of surrounding quotes ("..." or '...') is removed from a value.
//  - Lines starting with ';' are comments. Lines before the first section, lines without '=', lines
//    with an empty key, lines that are not valid UTF-8 and lines holding control characters (other
//    than tab) are skipped: their keys read as missing.
//  - When a section or a key appears more than once, the first occurrence wins.
//  - UTF-8 with or without BOM; CRLF or LF line ends.
//  - At most MaxBytes are read; the rest of a longer file is ignored, including the line cut by the
//    limit. A missing or unreadable file reads as an empty one, so every lookup gives its default.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace kv {

class IniFile {
public:
    static constexpr qsizetype MaxBytes = 1024 * 1024;

    // An empty file: every lookup gives its default.
    IniFile() = default;

    // Reads the file at `path`. A missing, unreadable or non-regular file gives an empty IniFile.
    static IniFile load(const QString& path);
    // Parses the bytes of a file's content (no disk access).
    static IniFile fromBytes(QByteArrayView bytes);

    // Section names in file order (first spelling of each).
    QStringList sections() const;
    bool hasSection(const QString& section) const;
    // Key names of the section in file order (first spelling of each); empty when the section is missing.
    QStringList keys(const QString& section) const;
    bool contains(const QString& section, const QString& key) const;

    // The value of the key; `defaultValue` when the section or key is missing. A key present with an
    // empty value gives "".
    QString value(const QString& section, const QString& key, const QString& defaultValue = QString()) const;

    // The value of the key as a 32-bit integer: decimal with an optional sign, or hexadecimal written
    // "0x..." or "$...". `defaultValue` when the key is missing or its value is not such an integer.
    int intValue(const QString& section, const QString& key, int defaultValue) const;

    // True when the content was longer than MaxBytes and only its beginning was read.
    bool truncated() const { return m_truncated; }

private:
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> entries; // key, value in file order; keys unique
        QHash<QString, qsizetype> index;                  // case-folded key -> position in entries
    };

    const Section* findSection(const QString& section) const;
    void parseLine(QByteArrayView line, qsizetype& current);

    std::vector<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex; // case-folded name -> position in m_sections
    bool m_truncated = false;
};

} // namespace kv
