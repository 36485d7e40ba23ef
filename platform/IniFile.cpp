/*
 * Parses INI bytes line by line into a vector of sections. Each section holds its entries in file
 * order and a hash from case-folded name to position, so a lookup folds the requested name the
 * same way and indexes the vector. fromBytes cuts the input to the size limit, strips a BOM and
 * splits at every CR or LF, so the empty piece between CR and LF is never parsed. parseLine
 * carries the current section's position across calls, and -1 means keys are dropped.
 */
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

namespace kv {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString trimBlanks(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s.at(begin)))
        ++begin;
    while (end > begin && isBlank(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

QString foldName(const QString& name) {
    return name.toCaseFolded();
}

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequences.
bool isValidUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Each lead byte fixes how many continuation bytes follow and the allowed range of the
        // first one. For example, E0 needs A0..BF next, which excludes overlong three-byte forms,
        // and ED caps it at 9F, which excludes surrogates.
        int more = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c == 0xE0) {
            more = 2;
            lo = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            more = 2;
        } else if (c == 0xED) {
            more = 2;
            hi = 0x9F;
        } else if (c == 0xF0) {
            more = 3;
            lo = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            more = 3;
        } else if (c == 0xF4) {
            more = 3;
            hi = 0x8F;
        } else {
            return false;
        }
        // The lead byte needs `more` bytes after it. For example, F0 with only two bytes after it
        // gives n - i == 3 == more and fails as a cut sequence.
        if (n - i <= more)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k <= more; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += more + 1;
    }
    return true;
}

// Bytes are checked before decoding, so a NUL or ESC anywhere rejects the whole line. Bytes from
// 0x80 up pass here and are left to the UTF-8 check.
bool hasControlCharacters(QByteArrayView bytes) {
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return true;
    }
    return false;
}

// Removes one pair of matching quotes around the whole value.
QString unquote(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The magnitude is built in 64 bits and checked after each digit against the limit for its sign,
// which is one larger when negative: "-2147483648" parses but "2147483648" fails. A prefix comes
// after the sign, as in "-$1F". hexDigit also accepts letters in base 10, and d >= base then
// rejects them.
bool parseInt32(const QString& text, int& out) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text.at(i) == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text.at(i) == u'0' &&
               (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it, such as "$", "0x" or "-0x", is no number.
    if (i >= text.size())
        return false;
    const qint64 limit =
        negative ? -qint64(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = hexDigit(text.at(i));
        if (d < 0 || d >= base)
            return false;
        magnitude = magnitude * base + d;
        if (magnitude > limit)
            return false;
    }
    out = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

} // namespace

IniFile IniFile::load(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile())
        return IniFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return IniFile();
    // One byte more than the limit tells whether the file was cut.
    const QByteArray bytes = file.read(MaxBytes + 1);
    return fromBytes(bytes);
}

IniFile IniFile::fromBytes(QByteArrayView bytes) {
    IniFile ini;
    // bytes[MaxBytes] is the first byte past the limit. If it ends a line, the kept part ends on a
    // whole line. Otherwise everything after the last CR or LF is dropped, and with no line end at
    // all lastEnd stays -1 and nothing is kept.
    if (bytes.size() > MaxBytes) {
        ini.m_truncated = true;
        const bool cutAtLineEnd = bytes[MaxBytes] == '\n' || bytes[MaxBytes] == '\r';
        bytes = bytes.first(MaxBytes);
        if (!cutAtLineEnd) {
            // The line cut by the limit is incomplete: drop it.
            qsizetype lastEnd = -1;
            for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
                if (bytes[i] == '\n' || bytes[i] == '\r') {
                    lastEnd = i;
                    break;
                }
            }
            bytes = bytes.first(lastEnd + 1);
        }
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);

    qsizetype current = -1; // no section yet: keys are ignored
    qsizetype start = 0;
    // Letting i reach bytes.size() flushes a last line that has no line end.
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n' || bytes[i] == '\r') {
            if (i > start)
                ini.parseLine(bytes.sliced(start, i - start), current);
            start = i + 1;
        }
    }
    return ini;
}

void IniFile::parseLine(QByteArrayView raw, qsizetype& current) {
    if (hasControlCharacters(raw) || !isValidUtf8(raw))
        return; // not text: whatever this line held reads as missing
    const QString line = trimBlanks(QString::fromUtf8(raw));
    if (line.isEmpty() || line.front() == u';')
        return;

    if (line.front() == u'[') {
        // The last ']' closes the name, so "[a]b]" names "a]b". Without any ']', the rest of the
        // line is the name.
        qsizetype close = line.lastIndexOf(u']');
        if (close < 0)
            close = line.size();
        const QString name = trimBlanks(line.mid(1, close - 1));
        const QString folded = foldName(name);
        if (m_sectionIndex.contains(folded)) {
            current = -1; // a repeated section: the first one holds
            return;
        }
        m_sectionIndex.insert(folded, qsizetype(m_sections.size()));
        m_sections.push_back(Section{name, {}, {}});
        current = qsizetype(m_sections.size()) - 1;
        return;
    }

    // With current at -1, the keys under a repeated section are dropped rather than merged into
    // its first occurrence.
    if (current < 0)
        return;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return;
    const QString key = trimBlanks(line.left(eq));
    if (key.isEmpty())
        return;
    Section& section = m_sections[size_t(current)];
    const QString folded = foldName(key);
    if (section.index.contains(folded))
        return; // a repeated key: the first one holds
    section.index.insert(folded, qsizetype(section.entries.size()));
    // Only the first '=' splits, so a value may hold more '='. The value is trimmed before
    // unquoting, so blanks inside the quotes stay.
    section.entries.emplace_back(key, unquote(trimBlanks(line.mid(eq + 1))));
}

const IniFile::Section* IniFile::findSection(const QString& section) const {
    const auto it = m_sectionIndex.constFind(foldName(trimBlanks(section)));
    // The name is trimmed and folded as parseLine did when storing it, so " Games " finds [games].
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[size_t(*it)];
}

QStringList IniFile::sections() const {
    QStringList names;
    names.reserve(qsizetype(m_sections.size()));
    for (const Section& s : m_sections)
        names.append(s.name);
    return names;
}

bool IniFile::hasSection(const QString& section) const {
    return findSection(section) != nullptr;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList names;
    if (const Section* s = findSection(section)) {
        names.reserve(qsizetype(s->entries.size()));
        for (const auto& entry : s->entries)
            names.append(entry.first);
    }
    return names;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    return s && s->index.contains(foldName(trimBlanks(key)));
}

QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const {
    const Section* s = findSection(section);
    if (!s)
        return defaultValue;
    const auto it = s->index.constFind(foldName(trimBlanks(key)));
    if (it == s->index.cend())
        return defaultValue;
    return s->entries[size_t(*it)].second;
}

int IniFile::intValue(const QString& section, const QString& key, int defaultValue) const {
    // A missing key reads as "", which is no integer either.
    int result = 0;
    return parseInt32(value(section, key), result) ? result : defaultValue;
}

} // namespace kv
