// End to end: the probe program (transport and watcher, wired as the monitor wires them) against a
// kvmouse-emu process on the virtual backend. The watcher's start arrival makes the probe search; a
// profile switch on the emulated mouse then reaches OnData on the probe's main thread as report 8
// [1, 3, ...] within 3 s of the probe's start. Unplugging the mouse is reported once.

#include "support/EmuProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

using namespace std::chrono_literals;

namespace {

class Probe {
public:
    ~Probe() { stop(); }

    bool start(const QString& config) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_HID_BACKEND"), QStringLiteral("virtual"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KV_TEST_BIN_DIR "/kvtest_hid_probe"),
                        {QStringLiteral("--config"), config});
        return m_process.waitForStarted(10000);
    }

    // The next line that starts with `prefix` (earlier lines are kept in lines()).
    QString waitLine(const QString& prefix, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (m_process.canReadLine()) {
                const QString l = QString::fromUtf8(m_process.readLine()).trimmed();
                m_lines << l;
                if (l.startsWith(prefix))
                    return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || m_process.state() != QProcess::Running)
                return {};
            m_process.waitForReadyRead(static_cast<int>(std::min<long long>(left, 200)));
        }
    }

    // Every line read so far and whatever is waiting now.
    QStringList lines() {
        m_process.waitForReadyRead(50);
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        return m_lines;
    }

    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // SIGTERM to its own pid
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

TEST(HidEndToEnd, ProfileSwitchOnTheEmulatorReachesOnData) {
    kvtest::coreApp();
    kvtest::TempHome home;
    kvtest::EmuProcess emu;
    ASSERT_TRUE(emu.start({})) << emu.failure();
    // Only the emulated mouse is let through, named in other letter case than the device gives it.
    const QString config = home.path() + QStringLiteral("/config.ini");
    ASSERT_TRUE(kvtest::writeFile(config, "[IncludeHIDDeviceList]\nid1=hid\\vid_7a4b&pid_0101\n"));

    Probe probe;
    ASSERT_TRUE(probe.start(config));
    const QString readers = probe.waitLine(QStringLiteral("readers"), 10s);
    ASSERT_TRUE(readers.startsWith(QStringLiteral("readers 1 "))) << probe.lines().join('\n').toStdString();

    ASSERT_NE(emu.command("profile 3").find("ok"), std::string::npos);
    const QString data = probe.waitLine(QStringLiteral("data"), 10s);
    ASSERT_FALSE(data.isEmpty()) << probe.lines().join('\n').toStdString();
    const QStringList parts = data.split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 11) << data.toStdString();
    EXPECT_EQ(parts[1], QStringLiteral("8"));
    EXPECT_EQ(parts.mid(2, 7).join(' '), QStringLiteral("01 03 00 00 00 00 00"));
    EXPECT_EQ(parts[9], QStringLiteral("main"));
    EXPECT_LT(parts[10].toLongLong(), 3000) << "OnData later than 3 s after the start";

    // The change notice came once before, and the start arrival once.
    const QStringList before = probe.lines();
    EXPECT_EQ(before.count(QStringLiteral("change")), 1);
    EXPECT_EQ(before.filter(QStringLiteral("arrival")).size(), 1);

    // Unplugged: the watcher's removal and the reader's removal, each once.
    ASSERT_NE(emu.command("unplug").find("ok"), std::string::npos);
    ASSERT_FALSE(probe.waitLine(QStringLiteral("gone"), 10s).isEmpty())
        << probe.lines().join('\n').toStdString();
    ASSERT_TRUE(kvtest::waitFor([&] { return probe.lines().contains(QStringLiteral("removal")); }, 5s));
    const QStringList after = probe.lines();
    EXPECT_EQ(after.filter(QStringLiteral("gone")).size(), 1);
    EXPECT_EQ(after.count(QStringLiteral("removal")), 1);
    probe.stop();
}

} // namespace
