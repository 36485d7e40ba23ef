#pragma once
// TextList, the text lists of the language engine: an ordered list of UTF-16 strings that is either
// sorted (a new entry goes to its sorted place, an equal entry is not added twice) or unsorted (entries
// appended, duplicates kept), and compares either case-sensitively or not. Entries also have a
// name/value view: the name is everything before the first "=", the value everything after it.
//
// Ordering and equality use UTF-16 code-unit order (case-sensitive lists) or Unicode case folding
// (case-insensitive lists), never the user's locale: the same file gives the same tables everywhere.
// No operation fails: an index out of range gives an empty string or does nothing.

#include <QString>
#include <QStringList>

namespace kv::lang {

class TextList {
public:
    TextList(bool sorted, bool caseSensitive) : m_sorted(sorted), m_caseSensitive(caseSensitive) {}

    bool sorted() const { return m_sorted; }
    bool caseSensitive() const { return m_caseSensitive; }

    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    // The entry at `index`; empty when out of range.
    QString at(int index) const;
    const QStringList& items() const { return m_items; }

    // Sorted: inserts at the sorted place unless an equal entry exists (then returns its index).
    // Unsorted: appends. Returns the index of the entry.
    int add(const QString& text);
    // Adds many entries at once (same result as adding them one by one, in n log n time).
    void addAll(const QStringList& texts);
    void clear() { m_items.clear(); }
    // Index of the first entry equal to `text` under the list's comparison; -1 when none.
    int indexOf(const QString& text) const;
    bool contains(const QString& text) const { return indexOf(text) >= 0; }

    // Name/value view of one entry: empty name and value when the entry holds no "=".
    static QString nameOf(const QString& entry);
    static QString valueOf(const QString& entry);
    static bool hasName(const QString& entry) { return entry.contains(QLatin1Char('=')); }
    QString name(int index) const { return nameOf(at(index)); }
    QString value(int index) const { return valueOf(at(index)); }

    // Every entry followed by CR LF, in list order.
    QString text() const { return joinLines(m_items); }
    // Clears the list and adds every line of `text` (see splitLines).
    void setText(const QString& text);

    // Splits at each of LF, VT, FF, CR, U+2028 and U+2029, CR LF counting as one break. Every piece
    // between breaks is a line (also an empty one); text after the last break is the last line.
    static QStringList splitLines(const QString& text);
    // True when `text` holds a character that splitLines breaks at.
    static bool hasLineBreak(const QString& text);
    // Every line followed by CR LF.
    static QString joinLines(const QStringList& lines);

    int compare(const QString& a, const QString& b) const;

private:
    // Sorted lists: the position of the first entry that does not sort before `text`.
    qsizetype lowerBound(const QString& text) const;

    QStringList m_items;
    bool m_sorted;
    bool m_caseSensitive;
};

} // namespace kv::lang
