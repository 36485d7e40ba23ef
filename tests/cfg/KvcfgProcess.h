#pragma once
// kvcfg as a process for the tests that start the real program: its environment (offscreen, or on a
// private X server, with the emulated mouse's HID backend), its windows as the X server shows them,
// the places a user clicks, and its end.

#include "CfgTestSupport.h"

#include "cfg/MessageDialog.h"
#include "core/ProgramMessages.h"
#include "support/TestSupport.h"
#include "tests/hook/XTestInjector.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>

#include <optional>
#include <string>

namespace kvcfgtest {

using TopLevel = kvtest::XTestInjector::TopLevel;

inline QString kvcfgPath() {
    return kvtest::programDir() + QStringLiteral("/kvcfg");
}

// Offscreen, or on the X server `display`.
inline void prepare(QProcess& process, const std::string& display = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display.empty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    }
    env.insert(QStringLiteral("KV_HID_BACKEND"), QStringLiteral("virtual"));
    process.setProcessEnvironment(env);
    process.setProgram(kvcfgPath());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

// The configuration window (801 x 638) and the message dialogs (478 x 292) as the X server shows them.
inline bool isMainWindow(const TopLevel& w) {
    return w.width == 801 && w.height == 638;
}
inline bool isMessageDialog(const TopLevel& w) {
    return w.width == kv::TFrmDialog::kWidth && w.height == kv::TFrmDialog::kHeight;
}

inline std::optional<TopLevel> findWindow(kvtest::XTestInjector& x, bool (*which)(const TopLevel&)) {
    for (const TopLevel& w : x.topLevels())
        if (which(w))
            return w;
    return std::nullopt;
}

// Where the user clicks: the middle of a button's place in its window.
inline void clickAt(kvtest::XTestInjector& x, const TopLevel& window, const QRect& button) {
    x.click(window.x + button.center().x(), window.y + button.center().y());
}
inline const QRect kResetAll(130, 590, 100, 32);
inline const QRect kApply(465, 590, 100, 32);
inline const QRect kOK(677, 590, 100, 32);
inline const QRect kClose(748, 14, 24, 24);
inline const QRect kDialogOK(112, 226, 110, 34);
inline const QRect kDialogCancel(256, 226, 110, 34);

inline int profileChangedMessages(const MonitorStandIn& monitor) {
    int n = 0;
    for (const auto& m : monitor.received())
        n += m.message == kv::WM_PROFILE_CHANGED;
    return n;
}

// Ends the program, killing it when it does not end by itself within the time.
inline bool endedWithin(QProcess& program, int ms) {
    if (waitFor([&] { return program.state() == QProcess::NotRunning; }, ms))
        return true;
    program.kill();
    program.waitForFinished(5000);
    return false;
}

} // namespace kvcfgtest
