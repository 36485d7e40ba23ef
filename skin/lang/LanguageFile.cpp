#include "skin/lang/LanguageFile.h"

#include "skin/lang/LangTextList.h"

#include <QtEndian>

#include <climits>
#include <cstdint>

namespace kv::lang {

namespace {

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    qsizetype left() const { return m_bytes.size() - m_pos; }
    bool atEnd() const { return m_pos == m_bytes.size(); }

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
        if (qint64(count) * 2 > left())
            return fail(error, QStringLiteral("string longer than the data left"));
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

    static bool fail(QString* error, const QString& reason) {
        if (error)
            *error = reason;
        return false;
    }

private:
    static bool wellFormed(const char16_t* units, std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            const char16_t u = units[i];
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

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

void appendInt32(QByteArray& out, std::int32_t value) {
    char raw[4];
    qToLittleEndian<std::int32_t>(value, raw);
    out.append(raw, 4);
}

void appendString(QByteArray& out, const QString& text) {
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
        if (!in.readString(&language.name, error) || !in.readString(&block, error))
            return std::nullopt;
        language.lines = TextList::splitLines(block);
        content.languages.append(std::move(language));
    }
    if (!in.atEnd()) {
        Reader::fail(error, QStringLiteral("unexpected data after the last language"));
        return std::nullopt;
    }
    return content;
}

std::optional<QByteArray> serializeLanguageFile(const LanguageFileContent& content, QString* error) {
    const auto refuse = [error](const QString& what) -> std::optional<QByteArray> {
        Reader::fail(error, QStringLiteral("line break inside %1").arg(what));
        return std::nullopt;
    };
    for (const QString& text : content.originals) {
        if (TextList::hasLineBreak(text))
            return refuse(QStringLiteral("an original text"));
    }
    for (const auto& language : content.languages) {
        for (const QString& line : language.lines) {
            if (TextList::hasLineBreak(line))
                return refuse(QStringLiteral("a line of language \"%1\"").arg(language.name));
        }
    }
    QByteArray out;
    const auto tooLong = [](const QString& text) { return text.size() > qsizetype(INT32_MAX); };
    const QString originals = TextList::joinLines(content.originals);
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
