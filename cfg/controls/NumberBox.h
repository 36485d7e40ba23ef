#pragma once
// TNumberBox: a number entry that keeps its value within Min..Max (a value set or typed below the
// minimum shows the minimum). Whole numbers unless decimals are asked for. Change() follows every
// change of the value, also while a number is typed.
//
// An edit that ends with no number in the box (all digits deleted) takes back the value the box held
// before the edit began, not what the last keystroke left (deleting "100" passes 10 and 1). An edit
// ends when the box loses the focus, on Enter, and by EndEdit (a dialog's OK, whose button does not
// take the focus).

#include <QDoubleSpinBox>

namespace kv {

class TNumberBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    TNumberBox(double min, double max, double value, QWidget* parent = nullptr);

    double Value() const { return value(); }
    void SetValue(double v) { setValue(v); }

    // Any whole number the user types is taken and brought into the box's range when it is read
    // (70000 in a 1..65535 box gives 65535, 0 gives 1), rather than refusing the keystroke that leaves
    // the range.
    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;

    // Ends the edit under way: an emptied box takes back its value, a typed number is taken.
    void EndEdit();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // An emptied box gets FLastValue back.
    void TakeBackIfEmptied();

    // The value before the edit under way: follows every change not made by typing.
    double FLastValue = 0;
    bool FTyping = false;

signals:
    void Change();
};

} // namespace kv
