#pragma once
// Mouse parameters kept in memory, for tests: the same clamping as the system backend, a log of the
// calls and the threads they came from. Any thread may call.

#include "platform/mouse/MouseParameters.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <thread>
#include <vector>

namespace kv::mouse {

class FakeMouseParameters final : public MouseParameters {
public:
    bool SetPointerSpeed(int speed) override;
    bool SetAcceleration(const PointerAcceleration& acceleration) override;
    bool SetWheelScrollLines(int lines) override;
    bool SetDoubleClickTime(int milliseconds) override;

    int PointerSpeed() const override;
    PointerAcceleration Acceleration() const override;
    int WheelScrollLines() const override;
    int DoubleClickTime() const override;

    // "SetPointerSpeed 12", "SetAcceleration 4 6 2", ... in call order.
    QStringList Calls() const;
    // The threads the calls came from, in call order.
    std::vector<std::thread::id> CallThreads() const;
    void ClearCalls();

private:
    void log(const QString& call);

    mutable std::mutex m_mutex;
    int m_speed = kDefaultPointerSpeed;
    PointerAcceleration m_acceleration = kDefaultAcceleration;
    int m_wheelLines = kDefaultWheelScrollLines;
    int m_doubleClickTime = kDefaultDoubleClickTime;
    QStringList m_calls;
    std::vector<std::thread::id> m_threads;
};

// Puts a fake in place of the program's backend for the life of the scope.
class FakeMouseParametersScope {
public:
    FakeMouseParametersScope() : m_previous(setMouseParameters(&m_fake)) {}
    ~FakeMouseParametersScope() { setMouseParameters(m_previous); }
    FakeMouseParametersScope(const FakeMouseParametersScope&) = delete;
    FakeMouseParametersScope& operator=(const FakeMouseParametersScope&) = delete;

    FakeMouseParameters& fake() { return m_fake; }

private:
    FakeMouseParameters m_fake;
    MouseParameters* m_previous;
};

} // namespace kv::mouse
