#include "cfg/controls/NumberBox.h"

namespace kv {

TNumberBox::TNumberBox(double min, double max, double value, QWidget* parent) : QDoubleSpinBox(parent) {
    setDecimals(0);
    setRange(min, max);
    setValue(value);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignCenter);
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] { emit Change(); });
}

} // namespace kv
