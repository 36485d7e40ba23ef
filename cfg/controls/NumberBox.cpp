/*
 * A whole-number spin box with no arrows that remembers the value held before an edit began. The
 * valueChanged handler refreshes FLastValue only when the change does not come from typing,
 * because keyPressEvent and inputMethodEvent raise FTyping around the base handling. Every end of
 * an edit (focus out, Enter, EndEdit) first calls TakeBackIfEmptied, before the base class
 * interprets the text, and then stores the value that results. validate and valueFromText accept
 * any typed run of digits and clamp it when it is read.
 */
#include "cfg/controls/NumberBox.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace kv {

TNumberBox::TNumberBox(double min, double max, double value, QWidget* parent) : QDoubleSpinBox(parent) {
    setDecimals(0);
    setRange(min, max);
    setValue(value);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignCenter);
    // Read back after setValue, so it is the value already clamped into min..max.
    FLastValue = QDoubleSpinBox::value();
    // While typing, each keystroke changes the value but leaves FLastValue alone: emptying "100"
    // passes 10 and 1, and FLastValue stays 100.
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!FTyping)
            FLastValue = v;
        emit Change();
    });
}

void TNumberBox::TakeBackIfEmptied() {
    // Text that is not Acceptable, as an empty box is, falls back to the value from before the
    // edit.
    QString text = lineEdit()->displayText();
    int pos = 0;
    if (validate(text, pos) != QValidator::Acceptable)
        setValue(FLastValue); // shows it again
}

void TNumberBox::EndEdit() {
    TakeBackIfEmptied();
    // interpretText turns a typed number into the value, which the handler above reports through
    // Change().
    interpretText();
    FLastValue = QDoubleSpinBox::value();
}

void TNumberBox::focusInEvent(QFocusEvent* event) {
    FLastValue = QDoubleSpinBox::value();
    QDoubleSpinBox::focusInEvent(event);
}

void TNumberBox::focusOutEvent(QFocusEvent* event) {
    // The take-back must come before the base focus-out, which interprets the text itself.
    TakeBackIfEmptied();
    QDoubleSpinBox::focusOutEvent(event);
    FLastValue = QDoubleSpinBox::value();
}

void TNumberBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Done before the base class handles Enter, so that an emptied box is filled again before its
    // text is read.
    if (enter)
        TakeBackIfEmptied();
    FTyping = true;
    QDoubleSpinBox::keyPressEvent(event);
    FTyping = false;
    if (enter)
        FLastValue = QDoubleSpinBox::value();
}

void TNumberBox::inputMethodEvent(QInputMethodEvent* event) {
    FTyping = true;
    QDoubleSpinBox::inputMethodEvent(event);
    FTyping = false;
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
    // Surrounding blanks are trimmed, so " 42 " is accepted, while signs, separators and decimals
    // are left to the base validator.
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
