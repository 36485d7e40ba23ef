/*
 * Implements TextList over a QStringList. A sorted list stays ordered under compare(), so add and
 * indexOf find positions by binary search (lowerBound). An unsorted list appends and scans
 * linearly. The static line helpers turn a text block into lines and back, and the language file
 * format relies on them.
 */
#include "skin/lang/LangTextList.h"

#include <algorithm>

namespace kv::lang {

namespace {
bool isBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == 10 || u == 11 || u == 12 || u == 13 || u == 0x2028 || u == 0x2029;
}
} // namespace

QString TextList::at(int index) const {
    if (index < 0 || index >= m_items.size())
        return {};
    return m_items.at(index);
}

int TextList::compare(const QString& a, const QString& b) const {
    return a.compare(b, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// std::lower_bound only gives a correct answer when m_items is ordered under compare(). It is
// therefore used only on the sorted-list paths.
qsizetype TextList::lowerBound(const QString& text) const {
    const auto pos =
        std::lower_bound(m_items.cbegin(), m_items.cend(), text,
                         [this](const QString& a, const QString& b) { return compare(a, b) < 0; });
    return pos - m_items.cbegin();
}

int TextList::add(const QString& text) {
    if (!m_sorted) {
        m_items.append(text);
        return int(m_items.size()) - 1;
    }
    const qsizetype index = lowerBound(text);
    // An equal entry stops the insert, and the existing entry keeps its spelling. Example: in a
    // case-insensitive sorted list holding "Ok", add("OK") returns the index of "Ok" and the list
    // is unchanged.
    if (index < m_items.size() && compare(m_items.at(index), text) == 0)
        return int(index);
    m_items.insert(index, text);
    return int(index);
}

void TextList::addAll(const QStringList& texts) {
    // The old entries take part in the sort too. Because they come before the new ones and the
    // sort is stable, an old entry wins over a new entry that compares equal to it, just as add()
    // would keep it.
    m_items.append(texts);
    if (!m_sorted)
        return;
    const auto less = [this](const QString& a, const QString& b) { return compare(a, b) < 0; };
    // Stable, so that among entries equal under the comparison the one added first stays.
    std::stable_sort(m_items.begin(), m_items.end(), less);
    // After sorting, equal entries are adjacent, so std::unique leaves the first of each run and
    // erase drops the rest.
    const auto end = std::unique(m_items.begin(), m_items.end(),
                                 [this](const QString& a, const QString& b) { return compare(a, b) == 0; });
    m_items.erase(end, m_items.end());
}

int TextList::indexOf(const QString& text) const {
    if (m_sorted) {
        const qsizetype index = lowerBound(text);
        return index < m_items.size() && compare(m_items.at(index), text) == 0 ? int(index) : -1;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        if (compare(m_items.at(i), text) == 0)
            return i;
    }
    return -1;
}

QString TextList::nameOf(const QString& entry) {
    // The split is at the first "=": "a=b=c" gives name "a" and value "b=c". An entry "=x" has an
    // empty name, yet hasName is true.
    const auto eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : entry.left(eq);
}

QString TextList::valueOf(const QString& entry) {
    const auto eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : entry.mid(eq + 1);
}

QString TextList::joinLines(const QStringList& lines) {
    QString out;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    out.reserve(size);
    for (const QString& line : lines) {
        out += line;
        out += QLatin1String("\r\n");
    }
    return out;
}

void TextList::setText(const QString& text) {
    m_items.clear();
    // On a sorted list this also sorts the lines and drops duplicates, so text() may differ from
    // the text given.
    addAll(splitLines(text));
}

QStringList TextList::splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (!isBreak(c)) {
            ++i;
            continue;
        }
        lines.append(text.mid(start, i - start));
        // Only CR followed by LF is merged into one break. LF followed by CR is two breaks:
        // "a\n\rb" gives "a", "", "b", while "a\r\nb" gives "a", "b".
        if (c.unicode() == 13 && i + 1 < n && text.at(i + 1).unicode() == 10)
            ++i;
        ++i;
        start = i;
    }
    // A trailing break adds no empty last line: "a\n" gives ["a"] and "" gives an empty list. This
    // is why joinLines followed by splitLines returns the same lines, e.g. [""] -> "\r\n" -> [""].
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool TextList::hasLineBreak(const QString& text) {
    return std::any_of(text.begin(), text.end(), isBreak);
}

} // namespace kv::lang
