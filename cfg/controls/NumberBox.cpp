#include "cfg/controls/NumberBox.h"

#include <algorithm>

namespace kv {

TNumberBox::TNumberBox(double min, double max, double value, QWidget* parent) : QDoubleSpinBox(parent) {
    setDecimals(0);
    setRange(min, max);
    setValue(value);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignCenter);
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] { emit Change(); });
}

namespace {

// Up to nine digits, so the number always fits; the box bounds the value it reads from them.
bool isTypedWholeNumber(const QString& text) {
    constexpr qsizetype kMaxDigits = 9;
    if (text.isEmpty() || text.size() > kMaxDigits)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

QValidator::State TNumberBox::validate(QString& text, int& pos) const {
    if (isTypedWholeNumber(text.trimmed()))
        return QValidator::Acceptable;
    return QDoubleSpinBox::validate(text, pos);
}

double TNumberBox::valueFromText(const QString& text) const {
    const QString typed = text.trimmed();
    if (isTypedWholeNumber(typed))
        return std::clamp(typed.toDouble(), minimum(), maximum());
    return QDoubleSpinBox::valueFromText(text);
}

} // namespace kv
