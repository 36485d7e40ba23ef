/*
 * Reads and writes the language-set byte format. It holds a little-endian int32 length followed by
 * that many UTF-16LE units for the originals block, then an int32 language count, then for each
 * language a name string and a lines string. parseLanguageFile reads through Reader, which checks
 * every length against the bytes left and rejects ill-formed UTF-16. serializeLanguageFile checks
 * every text first, then writes with appendInt32 and appendString, so its output parses back to
 * the same originals, names and lines.
 */
#include "skin/lang/LanguageFile.h"

#include "skin/lang/LangTextList.h"

#include <QtEndian>

#include <climits>
#include <cstdint>

namespace kv::lang {

namespace {

// Well-formed UTF-16: every surrogate is part of a pair.
bool wellFormed(const char16_t* units, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t u = units[i];
        // A high surrogate must be followed by a low one, and both are consumed: D83D DE00 passes.
        // A lone DC00, or a D800 as the last unit, fails.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    qsizetype left() const { return m_bytes.size() - m_pos; }

    bool readInt32(std::int32_t* value) {
        if (left() < 4)
            return false;
        *value = qFromLittleEndian<std::int32_t>(m_bytes.data() + m_pos);
        m_pos += 4;
        return true;
    }

    // Reads a String; false (with the reason) when it does not fit or is not well-formed UTF-16.
    bool readString(QString* out, QString* error) {
        std::int32_t count = 0;
        if (!readInt32(&count))
            return fail(error, QStringLiteral("truncated string length"));
        if (count < 0)
            return fail(error, QStringLiteral("negative string length"));
        // The product is computed in qint64 because count * 2 can exceed the int32 range. The
        // check also stops a bogus length from allocating more than the data could hold.
        if (qint64(count) * 2 > left())
            return fail(error, QStringLiteral("string longer than the data left"));
        // Uninitialized is enough because the loop below writes every unit.
        QString text(count, Qt::Uninitialized);
        char16_t* units = reinterpret_cast<char16_t*>(text.data());
        const char* src = m_bytes.data() + m_pos;
        for (std::int32_t i = 0; i < count; ++i)
            units[i] = qFromLittleEndian<char16_t>(src + 2 * i);
        m_pos += qsizetype(count) * 2;
        if (!wellFormed(units, count))
            return fail(error, QStringLiteral("ill-formed UTF-16 text"));
        *out = std::move(text);
        return true;
    }

    // Static so that parseLanguageFile can report its own reasons. A null `error` is allowed and
    // only the false result remains.
    static bool fail(QString* error, const QString& reason) {
        if (error)
            *error = reason;
        return false;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

void appendInt32(QByteArray& out, std::int32_t value) {
    char raw[4];
    qToLittleEndian<std::int32_t>(value, raw);
    out.append(raw, 4);
}

void appendString(QByteArray& out, const QString& text) {
    // The prefix counts UTF-16 units, not bytes: "ab" is written as 02 00 00 00 61 00 62 00.
    appendInt32(out, std::int32_t(text.size()));
    const qsizetype start = out.size();
    out.resize(start + text.size() * 2);
    char* dst = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<char16_t>(text.at(i).unicode(), dst + 2 * i);
}

} // namespace

std::optional<LanguageFileContent> parseLanguageFile(QByteArrayView bytes, QString* error) {
    Reader in(bytes);
    LanguageFileContent content;
    QString block;
    if (!in.readString(&block, error))
        return std::nullopt;
    // The writer ends each line with CR LF, so splitting the block gives the lines back.
    content.originals = TextList::splitLines(block);

    std::int32_t count = 0;
    if (!in.readInt32(&count)) {
        Reader::fail(error, QStringLiteral("truncated language count"));
        return std::nullopt;
    }
    // Every language takes at least its two string lengths.
    if (count < 0 || qint64(count) * 8 > in.left()) {
        Reader::fail(error, QStringLiteral("language count out of range"));
        return std::nullopt;
    }
    content.languages.reserve(count);
    for (std::int32_t i = 0; i < count; ++i) {
        LanguageFileContent::Language language;
        // readString has already set the reason.
        if (!in.readString(&language.name, error) || !in.readString(&block, error))
            return std::nullopt;
        language.lines = TextList::splitLines(block);
        content.languages.append(std::move(language));
    }
    // Bytes after the last table are not part of the set (the format does not forbid them).
    return content;
}

bool isWellFormedText(QStringView text) {
    return wellFormed(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

std::optional<QByteArray> serializeLanguageFile(const LanguageFileContent& content, QString* error) {
    // What the reader would refuse or read otherwise is never written.
    const auto check = [error](const QString& text, bool lineBreaksSplit, const QString& what) {
        // Names are stored as single strings and never split, so only originals and lines must be
        // free of breaks; a break inside them would split into extra lines on reading.
        if (lineBreaksSplit && TextList::hasLineBreak(text))
            return Reader::fail(error, QStringLiteral("line break inside %1").arg(what));
        if (!isWellFormedText(text))
            return Reader::fail(error,
                                QStringLiteral("unpaired surrogate (ill-formed UTF-16) inside %1").arg(what));
        return true;
    };
    for (const QString& text : content.originals) {
        if (!check(text, true, QStringLiteral("an original text")))
            return std::nullopt;
    }
    for (const auto& language : content.languages) {
        if (!check(language.name, false, QStringLiteral("a language name")))
            return std::nullopt;
        for (const QString& line : language.lines) {
            if (!check(line, true, QStringLiteral("a line of language \"%1\"").arg(language.name)))
                return std::nullopt;
        }
    }
    QByteArray out;
    // The limit is INT32_MAX because each length is written as an int32.
    const auto tooLong = [](const QString& text) { return text.size() > qsizetype(INT32_MAX); };
    const QString originals = TextList::joinLines(content.originals);
    // Both the originals block and the language count are checked before anything is written.
    if (tooLong(originals) || content.languages.size() > qsizetype(INT32_MAX)) {
        Reader::fail(error, QStringLiteral("language set too large for the file format"));
        return std::nullopt;
    }
    appendString(out, originals);
    appendInt32(out, std::int32_t(content.languages.size()));
    for (const auto& language : content.languages) {
        const QString block = TextList::joinLines(language.lines);
        if (tooLong(language.name) || tooLong(block)) {
            Reader::fail(error, QStringLiteral("language set too large for the file format"));
            return std::nullopt;
        }
        appendString(out, language.name);
        appendString(out, block);
    }
    return out;
}

} // namespace kv::lang
