/*
 * Holds the range helpers every backend uses, the registry-backed system backend and the choice of
 * which backend the program uses. Each setter of SystemMouseParameters clamps, writes to a
 * registry::Registry opened on m_registryRoot for that one call, and only after a successful write
 * applies the stored values: speed and acceleration to the X server, wheel lines and double-click
 * time through the local applier. Getters read the registry on every call and clamp again, so a
 * value stored out of range still comes back in range. mouseParameters() returns the atomic
 * override when set, else the lazily built default instance.
 */
#include "platform/mouse/MouseParameters.h"

#include "platform/Registry.h"
#include "platform/mouse/X11PointerControl.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace kv::mouse {

namespace {

const QString kSpeedName = QStringLiteral("MouseSensitivity");
const QString kThreshold1Name = QStringLiteral("MouseThreshold1");
const QString kThreshold2Name = QStringLiteral("MouseThreshold2");
const QString kLevelName = QStringLiteral("MouseSpeed");
const QString kDoubleClickName = QStringLiteral("DoubleClickSpeed");
const QString kWheelLinesName = QStringLiteral("WheelScrollLines");

std::atomic<MouseParameters*> g_override{nullptr};

} // namespace

// Example: 0 becomes 1, 25 becomes 20.
int clampPointerSpeed(int speed) {
    return std::clamp(speed, kMinPointerSpeed, kMaxPointerSpeed);
}

// Each field is clamped on its own: {-5, 2000, 3} becomes {0, 1000, 2}. The two thresholds are not
// ordered against each other.
PointerAcceleration clampAcceleration(const PointerAcceleration& acceleration) {
    return {std::clamp(acceleration.threshold1, 0, kMaxThreshold),
            std::clamp(acceleration.threshold2, 0, kMaxThreshold),
            std::clamp(acceleration.level, 0, kMaxAccelerationLevel)};
}

int clampWheelScrollLines(int lines) {
    return std::clamp(lines, 0, kMaxWheelScrollLines);
}

int clampDoubleClickTime(int milliseconds) {
    // Tested before the clamp, which would otherwise turn 0 into 1; negatives become 1 and 9000
    // becomes 5000.
    if (milliseconds == 0)
        return kDefaultDoubleClickTime;
    return std::clamp(milliseconds, kMinDoubleClickTime, kMaxDoubleClickTime);
}

SystemMouseParameters::SystemMouseParameters(QString registryRoot)
    : m_registryRoot(std::move(registryRoot)) {}

void SystemMouseParameters::SetX11Display(const QByteArray& display) {
    std::lock_guard lock(m_mutex);
    m_x11Display = display;
}

void SystemMouseParameters::SetLocalApplier(LocalApplier applier) {
    std::lock_guard lock(m_mutex);
    m_applier = std::move(applier);
}

bool SystemMouseParameters::writeValue(const QString& key, const QString& name, int value) const {
    const registry::Registry reg(m_registryRoot);
    // The key is opened first; when that fails the && skips the write and false is returned.
    return reg.openKey(registry::HKEY_CURRENT_USER, key, true) &&
           reg.writeInteger(registry::HKEY_CURRENT_USER, key, name, value);
}

int SystemMouseParameters::readValue(const QString& key, const QString& name, int defaultValue) const {
    const registry::Registry reg(m_registryRoot);
    // A value that is missing or unreadable yields defaultValue.
    return reg.readInteger(registry::HKEY_CURRENT_USER, key, name).value_or(defaultValue);
}

bool SystemMouseParameters::SetPointerSpeed(int speed) {
    // m_mutex serialises the write with the apply that follows, so two threads cannot interleave
    // store and apply.
    std::lock_guard lock(m_mutex);
    if (!writeValue(kMouseKey, kSpeedName, clampPointerSpeed(speed)))
        return false;
    applyPointer();
    return true;
}

bool SystemMouseParameters::SetAcceleration(const PointerAcceleration& acceleration) {
    std::lock_guard lock(m_mutex);
    const PointerAcceleration a = clampAcceleration(acceleration);
    // The three values are written in order; when a later write fails, the earlier ones stay
    // stored, false is returned and nothing is applied.
    if (!writeValue(kMouseKey, kThreshold1Name, a.threshold1) ||
        !writeValue(kMouseKey, kThreshold2Name, a.threshold2) || !writeValue(kMouseKey, kLevelName, a.level))
        return false;
    applyPointer();
    return true;
}

bool SystemMouseParameters::SetWheelScrollLines(int lines) {
    std::lock_guard lock(m_mutex);
    if (!writeValue(kDesktopKey, kWheelLinesName, clampWheelScrollLines(lines)))
        return false;
    applyLocal();
    return true;
}

bool SystemMouseParameters::SetDoubleClickTime(int milliseconds) {
    std::lock_guard lock(m_mutex);
    if (!writeValue(kMouseKey, kDoubleClickName, clampDoubleClickTime(milliseconds)))
        return false;
    applyLocal();
    return true;
}

// The getters take no lock; applyPointer and applyLocal call them while m_mutex is held, and
// std::mutex is not recursive.
int SystemMouseParameters::PointerSpeed() const {
    return clampPointerSpeed(readValue(kMouseKey, kSpeedName, kDefaultPointerSpeed));
}

PointerAcceleration SystemMouseParameters::Acceleration() const {
    return clampAcceleration({readValue(kMouseKey, kThreshold1Name, kDefaultAcceleration.threshold1),
                              readValue(kMouseKey, kThreshold2Name, kDefaultAcceleration.threshold2),
                              readValue(kMouseKey, kLevelName, kDefaultAcceleration.level)});
}

int SystemMouseParameters::WheelScrollLines() const {
    return clampWheelScrollLines(readValue(kDesktopKey, kWheelLinesName, kDefaultWheelScrollLines));
}

int SystemMouseParameters::DoubleClickTime() const {
    return clampDoubleClickTime(readValue(kMouseKey, kDoubleClickName, kDefaultDoubleClickTime));
}

void SystemMouseParameters::ApplyLocalSettings() {
    std::lock_guard lock(m_mutex);
    applyLocal();
}

// Called with m_mutex held.
void SystemMouseParameters::applyPointer() {
    if (m_x11Display.isEmpty())
        return;
    // Reads speed and acceleration back from the registry, so what goes to the X server is what
    // was stored, not the caller's argument.
    x11SetPointerControl(m_x11Display, pointerControlFor(PointerSpeed(), Acceleration()));
}

// Called with m_mutex held: the applier runs on the main thread, directly when this is it.
void SystemMouseParameters::applyLocal() {
    if (!m_applier)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    // Without a QCoreApplication there is no main thread to run the applier on, so nothing is
    // applied.
    if (!app)
        return;
    const int lines = WheelScrollLines();
    const int time = DoubleClickTime();
    // On the main thread the applier runs at once; a queued call would only run once the event
    // loop turns.
    if (QThread::currentThread() == app->thread()) {
        m_applier(lines, time);
        return;
    }
    // A copy goes into the queued lambda, so a later SetLocalApplier cannot change the call
    // already queued; it runs on the application's thread after this returns and the mutex is
    // released.
    LocalApplier applier = m_applier;
    QMetaObject::invokeMethod(
        app, [applier, lines, time] { applier(lines, time); }, Qt::QueuedConnection);
}

SystemMouseParameters& defaultMouseParameters() {
    // Built on first use with an empty root, which selects the user's registry folder; the
    // language makes this first construction thread-safe.
    static SystemMouseParameters instance;
    return instance;
}

MouseParameters& mouseParameters() {
    // Loaded on each call, so an override installed or removed on another thread takes effect at
    // the next call.
    if (MouseParameters* backend = g_override.load())
        return *backend;
    return defaultMouseParameters();
}

MouseParameters* setMouseParameters(MouseParameters* backend) {
    // Returns the previous override, which FakeMouseParametersScope puts back on destruction;
    // storing null makes mouseParameters() fall back to the default instance.
    return g_override.exchange(backend);
}

} // namespace kv::mouse
