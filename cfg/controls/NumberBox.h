#pragma once
// TNumberBox: a number entry that keeps its value within Min..Max (a value set or typed below the
// minimum shows the minimum). Whole numbers unless decimals are asked for. Change() follows every
// change of the value.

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

signals:
    void Change();
};

} // namespace kv
