#pragma once
// A microphone in memory for tests: the server can be up or down, a microphone present or not, and
// the answer to a toggle can be lost after the state was changed (as when the server dies at that
// moment). Counts every call so that tests can see how often the state was set. A registered change
// notification runs at once for every change of the state (a toggle, or changeFromOutside).

#include "platform/audio/MicrophoneControl.h"

namespace kv::audio {

class FakeMicrophone final : public MicrophoneControl {
public:
    FakeMicrophone() = default;

    MuteResult muteState() override;
    MuteResult toggleMute() override;
    void disconnect() override;
    bool registerChangeNotify(std::function<void()> onChange) override;
    std::optional<double> masterVolumeLevel() override;

    // The scene.
    void setServerUp(bool up) { m_serverUp = up; }
    void setMicrophonePresent(bool present) { m_present = present; }
    void setMuted(bool muted) { m_muted = muted; }
    // The next toggle changes the state but reports Failed.
    void loseNextToggleAnswer() { m_loseNextAnswer = true; }
    void setVolumeDb(double db) { m_volumeDb = db; }
    // Another program changes the mute state (the registered notification runs).
    void changeFromOutside(bool muted);

    bool muted() const { return m_muted; }
    bool connected() const { return m_connected; }
    int toggleCalls() const { return m_toggleCalls; }
    int stateCalls() const { return m_stateCalls; } // isAvailable and muteState
    int setCount() const { return m_setCount; }     // times the mute state was actually changed
    int disconnectCalls() const { return m_disconnectCalls; }
    bool notificationRegistered() const { return static_cast<bool>(m_onChange); }
    int registrations() const { return m_registrations; }
    int volumeReads() const { return m_volumeReads; }

private:
    MuteResult current();
    void notify();

    bool m_serverUp = true;
    bool m_present = true;
    bool m_muted = false;
    bool m_loseNextAnswer = false;
    bool m_connected = false;
    int m_toggleCalls = 0;
    int m_stateCalls = 0;
    int m_setCount = 0;
    int m_disconnectCalls = 0;
    double m_volumeDb = 0.0;
    std::function<void()> m_onChange;
    int m_registrations = 0;
    int m_volumeReads = 0;
};

} // namespace kv::audio
