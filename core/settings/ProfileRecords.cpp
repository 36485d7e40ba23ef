/*
 * Reads and writes the records' fixed UTF-16 arrays without going past their capacity. Both
 * storeFixedText overloads hand their text to storeUnits, which cuts it and fills with zeros.
 */
#include "core/settings/ProfileRecords.h"

namespace kv {

namespace {

bool isHighSurrogate(char16_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

std::size_t storeUnits(char16_t* units, std::size_t capacity, const char16_t* text,
                       std::size_t length) noexcept {
    // With no room at all, nothing is written, not even a terminator.
    if (units == nullptr || capacity == 0)
        return 0;
    std::size_t n = 0;
    if (text != nullptr) {
        const std::size_t limit = std::min(length, capacity - 1);
        while (n < limit && text[n] != u'\0')
            ++n;
        // Never keep the first half of a pair whose second half was cut off.
        if (n > 0 && n < length && isHighSurrogate(text[n - 1]) && text[n] != u'\0')
            --n;
        std::copy_n(text, n, units);
    }
    // Zeroing every unit after the text, also for a null text, leaves no old bytes in the record's
    // image.
    std::fill(units + n, units + capacity, u'\0');
    return n;
}

} // namespace

std::size_t fixedTextLength(const char16_t* units, std::size_t capacity) noexcept {
    if (units == nullptr)
        return 0;
    std::size_t n = 0;
    while (n < capacity && units[n] != u'\0')
        ++n;
    return n;
}

QString fixedTextToQString(const char16_t* units, std::size_t capacity) {
    const std::size_t n = fixedTextLength(units, capacity);
    return QString(reinterpret_cast<const QChar*>(units), static_cast<qsizetype>(n));
}

std::size_t storeFixedText(char16_t* units, std::size_t capacity, QStringView text) noexcept {
    return storeUnits(units, capacity, text.utf16(), static_cast<std::size_t>(text.size()));
}

std::size_t storeFixedText(char16_t* units, std::size_t capacity, std::u16string_view text) noexcept {
    return storeUnits(units, capacity, text.data(), text.size());
}

} // namespace kv
