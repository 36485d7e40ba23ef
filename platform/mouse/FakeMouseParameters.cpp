/*
 * Each setter clamps its value with the same helpers as the system backend, stores it and appends
 * a log entry, all under m_mutex, and always returns true. The getters and the log accessors take
 * the same mutex and return copies, so tests may read while other threads still call.
 */
#include "platform/mouse/FakeMouseParameters.h"

namespace kv::mouse {

// Only called with m_mutex already held by a setter; m_calls and m_threads grow together, so entry
// i of Calls() came from thread i of CallThreads().
void FakeMouseParameters::log(const QString& call) {
    m_calls.append(call);
    m_threads.push_back(std::this_thread::get_id());
}

bool FakeMouseParameters::SetPointerSpeed(int speed) {
    std::lock_guard lock(m_mutex);
    // The log shows the clamped value: SetPointerSpeed(25) stores 20 and logs "SetPointerSpeed
    // 20".
    m_speed = clampPointerSpeed(speed);
    log(QStringLiteral("SetPointerSpeed %1").arg(m_speed));
    return true;
}

bool FakeMouseParameters::SetAcceleration(const PointerAcceleration& acceleration) {
    std::lock_guard lock(m_mutex);
    m_acceleration = clampAcceleration(acceleration);
    log(QStringLiteral("SetAcceleration %1 %2 %3")
            .arg(m_acceleration.threshold1)
            .arg(m_acceleration.threshold2)
            .arg(m_acceleration.level));
    return true;
}

bool FakeMouseParameters::SetWheelScrollLines(int lines) {
    std::lock_guard lock(m_mutex);
    m_wheelLines = clampWheelScrollLines(lines);
    log(QStringLiteral("SetWheelScrollLines %1").arg(m_wheelLines));
    return true;
}

bool FakeMouseParameters::SetDoubleClickTime(int milliseconds) {
    std::lock_guard lock(m_mutex);
    // A time of 0 is stored and logged as 500, the default.
    m_doubleClickTime = clampDoubleClickTime(milliseconds);
    log(QStringLiteral("SetDoubleClickTime %1").arg(m_doubleClickTime));
    return true;
}

int FakeMouseParameters::PointerSpeed() const {
    std::lock_guard lock(m_mutex);
    return m_speed;
}

PointerAcceleration FakeMouseParameters::Acceleration() const {
    std::lock_guard lock(m_mutex);
    return m_acceleration;
}

int FakeMouseParameters::WheelScrollLines() const {
    std::lock_guard lock(m_mutex);
    return m_wheelLines;
}

int FakeMouseParameters::DoubleClickTime() const {
    std::lock_guard lock(m_mutex);
    return m_doubleClickTime;
}

QStringList FakeMouseParameters::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::thread::id> FakeMouseParameters::CallThreads() const {
    std::lock_guard lock(m_mutex);
    return m_threads;
}

// Both lists are cleared together to keep them paired by index.
void FakeMouseParameters::ClearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_threads.clear();
}

} // namespace kv::mouse
