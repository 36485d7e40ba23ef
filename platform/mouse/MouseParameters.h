#pragma once
// The desktop's mouse parameters that the configuration program sets: pointer speed, pointer
// acceleration (two thresholds and a level, the three integers of the system call), wheel scroll lines
// and double-click time.
//
// One interface, two backends:
//  - SystemMouseParameters keeps every value in the registry stand-in of the current user (key
//    "Control Panel\Mouse": "MouseSensitivity", "MouseThreshold1", "MouseThreshold2", "MouseSpeed",
//    "DoubleClickSpeed"; key "Control Panel\Desktop": "WheelScrollLines") and then
//      * applies speed and acceleration to the X server's pointer control when an X display was given
//        (elsewhere, as on Wayland or offscreen, the values are only kept);
//      * hands wheel lines and double-click time to the running program through the local applier,
//        always on the program's main thread.
//  - FakeMouseParameters (FakeMouseParameters.h) keeps the values in memory for tests.
//
// Every call may run on any thread (the apply sequence sets them from a worker): nothing here touches
// a widget, and the X server is reached through a connection of the calling thread's own.

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>

namespace kv::mouse {

// The three integers of the acceleration call: first threshold, second threshold, level (0 = off).
struct PointerAcceleration {
    int threshold1 = 0;
    int threshold2 = 0;
    int level = 0;
    friend bool operator==(const PointerAcceleration&, const PointerAcceleration&) = default;
};

// Ranges every backend keeps to; values outside are clamped.
inline constexpr int kMinPointerSpeed = 1;
inline constexpr int kMaxPointerSpeed = 20;
inline constexpr int kDefaultPointerSpeed = 10;
inline constexpr int kMaxAccelerationLevel = 2;
// The acceleration of a fresh desktop: thresholds 6 and 10, level 1.
inline constexpr PointerAcceleration kDefaultAcceleration{6, 10, 1};
inline constexpr int kMaxThreshold = 1000;
inline constexpr int kMaxWheelScrollLines = 100;
inline constexpr int kDefaultWheelScrollLines = 3;
inline constexpr int kMinDoubleClickTime = 1;
inline constexpr int kMaxDoubleClickTime = 5000;
inline constexpr int kDefaultDoubleClickTime = 500; // also what a time of 0 selects

int clampPointerSpeed(int speed);
PointerAcceleration clampAcceleration(const PointerAcceleration& acceleration);
int clampWheelScrollLines(int lines);
int clampDoubleClickTime(int milliseconds);

class MouseParameters {
public:
    virtual ~MouseParameters() = default;

    // Each returns true when the value was kept (and applied where it applies).
    virtual bool SetPointerSpeed(int speed) = 0;
    virtual bool SetAcceleration(const PointerAcceleration& acceleration) = 0;
    virtual bool SetWheelScrollLines(int lines) = 0;
    virtual bool SetDoubleClickTime(int milliseconds) = 0;

    // The values in force (the defaults when none was set).
    virtual int PointerSpeed() const = 0;
    virtual PointerAcceleration Acceleration() const = 0;
    virtual int WheelScrollLines() const = 0;
    virtual int DoubleClickTime() const = 0;
};

// What the running program applies to itself: wheel lines and double-click time.
using LocalApplier = std::function<void(int wheelScrollLines, int doubleClickTime)>;

class SystemMouseParameters final : public MouseParameters {
public:
    // `registryRoot` empty: the user's registry folder.
    explicit SystemMouseParameters(QString registryRoot = QString());

    // The X display that speed and acceleration go to ("" = none: the values are only kept).
    void SetX11Display(const QByteArray& display);

    // The program's applier (GUI programs install one); empty: nothing is applied locally.
    void SetLocalApplier(LocalApplier applier);

    bool SetPointerSpeed(int speed) override;
    bool SetAcceleration(const PointerAcceleration& acceleration) override;
    bool SetWheelScrollLines(int lines) override;
    bool SetDoubleClickTime(int milliseconds) override;

    int PointerSpeed() const override;
    PointerAcceleration Acceleration() const override;
    int WheelScrollLines() const override;
    int DoubleClickTime() const override;

    // Applies the stored wheel lines and double-click time through the local applier (at start).
    void ApplyLocalSettings();

    static inline const QString kMouseKey = QStringLiteral("Control Panel\\Mouse");
    static inline const QString kDesktopKey = QStringLiteral("Control Panel\\Desktop");

private:
    bool writeValue(const QString& key, const QString& name, int value) const;
    int readValue(const QString& key, const QString& name, int defaultValue) const;
    void applyPointer();
    void applyLocal();

    QString m_registryRoot;
    mutable std::mutex m_mutex;
    QByteArray m_x11Display;
    LocalApplier m_applier;
};

// The program's backend: the one installed with setMouseParameters, else the process's
// SystemMouseParameters (defaultMouseParameters()).
MouseParameters& mouseParameters();
SystemMouseParameters& defaultMouseParameters();
// Puts a backend in place (tests); null restores the default. Returns the previous override.
MouseParameters* setMouseParameters(MouseParameters* backend);

} // namespace kv::mouse
