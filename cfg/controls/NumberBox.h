#pragma once
// TNumberBox: a number entry that keeps its value within Min..Max (a value set below the minimum shows
// the minimum). Whole numbers unless decimals are asked for. Change() follows every change of the
// value.

#include <QDoubleSpinBox>

namespace kv {

class TNumberBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    TNumberBox(double min, double max, double value, QWidget* parent = nullptr);

    double Value() const { return value(); }
    void SetValue(double v) { setValue(v); }

signals:
    void Change();
};

} // namespace kv
