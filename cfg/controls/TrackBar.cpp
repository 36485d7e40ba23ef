#include "cfg/controls/TrackBar.h"

#include <algorithm>
#include <cmath>

namespace kv {

TTrackBar::TTrackBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
    setFocusPolicy(Qt::StrongFocus);
    SetRotationAngle(0);
    rebuild(m_min);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!m_rebuilding)
            emit Change();
    });
}

double TTrackBar::Value() const {
    return std::min(m_max, m_min + value() * step());
}

void TTrackBar::SetMin(double min) {
    SetRange(min, std::max(min, m_max));
}

void TTrackBar::SetMax(double max) {
    SetRange(std::min(m_min, max), max);
}

void TTrackBar::SetRange(double min, double max) {
    const double keep = Value();
    m_min = min;
    m_max = std::max(min, max);
    rebuild(keep);
}

void TTrackBar::SetFrequency(double frequency) {
    const double keep = Value();
    m_frequency = frequency > 0 ? frequency : 0;
    rebuild(keep);
}

void TTrackBar::SetValue(double value) {
    const double clamped = std::clamp(value, m_min, m_max);
    setValue(static_cast<int>(std::lround((clamped - m_min) / step())));
}

void TTrackBar::SetRotationAngle(int degrees) {
    m_rotation = degrees;
    const bool turned = (degrees % 360) == 180;
    // Qt draws a vertical slider with its minimum at the bottom; an unturned bar has it at the top.
    setInvertedAppearance(orientation() == Qt::Vertical ? !turned : turned);
    setInvertedControls(orientation() == Qt::Vertical ? !turned : turned);
}

// Maps the range onto the slider's whole-number positions; a value that stays the same raises no
// Change, a value moved by the new range does.
void TTrackBar::rebuild(double keepValue) {
    const int positions = static_cast<int>(std::floor((m_max - m_min) / step() + 1e-9));
    m_rebuilding = true;
    setRange(0, std::max(0, positions));
    setSingleStep(1);
    setPageStep(std::max(1, positions / 10));
    SetValue(keepValue);
    m_rebuilding = false;
    if (Value() != keepValue)
        emit Change();
}

std::uint16_t TrackWord(double value) {
    const double v = std::trunc(value);
    if (v <= 0)
        return 0;
    if (v >= 65535)
        return 65535;
    return static_cast<std::uint16_t>(v);
}

} // namespace kv
