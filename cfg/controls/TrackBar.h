#pragma once
// TTrackBar: a slider over a range Min..Max whose value moves in steps of Frequency from Min (no
// frequency: steps of 1). Value() is always on that grid and within the range. Change() is raised for
// every change of the value, by the user (also while dragging when Tracking is on) or by code, as the
// skinned windows' handlers expect. RotationAngle 180 turns the bar: a vertical bar then has its
// minimum at the bottom, a horizontal one at the right.

#include <QSlider>

#include <cstdint>

namespace kv {

class TTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TTrackBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    double Min() const { return m_min; }
    double Max() const { return m_max; }
    double Frequency() const { return m_frequency; }
    double Value() const;
    void SetMin(double min);
    void SetMax(double max);
    void SetRange(double min, double max);
    // 0: no step (whole numbers).
    void SetFrequency(double frequency);
    // Snapped to the grid and clamped into the range.
    void SetValue(double value);

    bool Tracking() const { return hasTracking(); }
    void SetTracking(bool on) { setTracking(on); }

    int RotationAngle() const { return m_rotation; }
    void SetRotationAngle(int degrees);

signals:
    void Change();

private:
    double step() const { return m_frequency > 0 ? m_frequency : 1.0; }
    void rebuild(double keepValue);

    double m_min = 0;
    double m_max = 10;
    double m_frequency = 0;
    int m_rotation = 0;
    bool m_rebuilding = false;
};

// A slider value as a profile word: cut to a whole number and brought into 0..65535.
std::uint16_t TrackWord(double value);

} // namespace kv
