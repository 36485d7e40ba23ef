// The configuration window, kvmon and kvmouse-emu together, as a user meets them: starts and restarts,
// profile switches and DPI levels chosen in the window or on the mouse, a mouse that goes away, a
// write it refuses, two mice, and closes answered CANCEL. After each step the window, both stored
// copies of the profiles and the mouse's memory are compared.
#include "CfgTestSupport.h"
#include "MonitorProcess.h"

#include "cfg/ApplyUpload.h"
#include "cfg/MessageDialog.h"
#include "cfg/MouseLink.h"
#include "cfg/ProfileActions.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/RadioButton.h"
#include "core/ProgramWindows.h"
#include "core/device/DeviceArrivalWatcher.h"
#include "core/device/DeviceEncoders.h"
#include "core/settings/DataModule.h"
#include "core/settings/RecordStore.h"
#include "skin/lang/TranslateEngine.h"
#include "support/EmuProcess.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <thread>

using namespace kv;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr auto kLong = std::chrono::seconds(30);

QString text(const char* original) {
    return TranslateText(QString::fromLatin1(original));
}
const char kConnect[] = "PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!";
const char kQuestion[] = "THE SETTINGS WAS CHANGED, SAVE THE CURRENT SETTING ANYWAY?";

void click(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

bool waitFor(const std::function<bool()>& pred) {
    return kvtest::waitFor(pred, kLong);
}

// A dialog as it was shown, and whether the window was still open then.
struct Shown {
    QString text;
    bool windowOpen = false;
};

// The window in this process, kvmouse-emu (one or two) and, where a case needs it, the real kvmon,
// over one private HOME.
class Scene {
public:
    Scene() {
        fx.createDataModule();
        m_responder = std::make_unique<DialogResponderScope>([this](QDialog& dialog) {
            Shown shown;
            if (auto* one = qobject_cast<TFrmDialog*>(&dialog))
                shown.text = one->LabelText->text();
            shown.windowOpen = m_window != nullptr && m_window->isVisible();
            dialogs.push_back(shown);
            return answer;
        });
    }
    ~Scene() {
        m_responder.reset();
        fx.destroyWindow();
        monitor.stop();
        for (auto& e : emus)
            e->stop();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A mouse named `name` (the first: kvmouse), on profile `profile`.
    bool plugMouse(int profile, const std::string& name = "kvmouse") {
        auto e = std::make_unique<kvtest::EmuProcess>();
        if (!e->start(name == "kvmouse" ? std::vector<std::string>{} : std::vector<std::string>{"--name", name}))
            return false;
        const bool ok = e->command("profile " + std::to_string(profile)).find("ok") != std::string::npos;
        emus.push_back(std::move(e));
        return ok;
    }
    kvtest::EmuProcess& emu(std::size_t i = 0) { return *emus.at(i); }
    bool send(const std::string& command, std::size_t i = 0) {
        const std::string answer = emu(i).command(command);
        return answer.size() >= 3 && answer.compare(answer.size() - 3, 3, "ok\n") == 0;
    }

    // The monitor runs and reads the first mouse: what the mouse reports from now on reaches it. (Its
    // window is found once its start is done; the handle it opens after that is its reader's.)
    bool startMonitor() {
        return monitor.start(fx.home().path()) && waitFor([] { return FindMonitorWindow() != 0; }) &&
               waitFor([&] { return emu().openHandles() > 0; });
    }

    // The program starts (again): data module and window, shown. The pauses of the sequences are
    // real (a switch can come in between).
    TKVCFGMAIN& open() {
        TKVCFGMAIN& w = fx.createWindow();
        m_window = &w;
        // Counts the window's looks at the mouse when it arrives (the first comes shortly after the
        // start); no event has been handled since the window was made.
        arrivals = 0;
        const TNotifyEvent arrival = w.dnHIDEvent1->OnDeviceArrival;
        w.dnHIDEvent1->OnDeviceArrival = [this, arrival](QObject* sender) {
            ++arrivals;
            arrival(sender);
        };
        w.ApplyUpload().SetSleeper([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            qWarning("the window was not shown");
        return w;
    }
    // The program ends (its window is gone: a close answered CANCEL, or a kill, leaves the stores
    // as they are) and starts again.
    TKVCFGMAIN& restart() {
        m_window = nullptr;
        fx.destroyWindow();
        fx.destroyDataModule();
        SettingsChanged = false;
        PollingRateChanged = false;
        fx.createDataModule();
        return open();
    }
    TKVCFGMAIN& window() { return *m_window; }
    TDM& dm() { return fx.dm(); }

    // Closes with the close button; true when the settings question was asked (answered `answer`).
    bool closeAsks() {
        const std::size_t before = dialogs.size();
        click(window().BtnClose);
        const bool asked = dialogs.size() > before && dialogs.back().text == text(kQuestion);
        return asked && !window().isVisible();
    }

    // Every profile goes to the mouse with the next APPLY (a new mouse holds none of them).
    bool uploadEverything() {
        for (int p = 0; p < kProfileCount; ++p)
            dm().SetProfileChanged(p, true);
        return apply();
    }

    // APPLY; true when the upload reached the mouse (no warning, nothing left to upload).
    bool apply() {
        const std::size_t before = dialogs.size();
        click(window().BtnApply);
        return !window().ApplyUpload().Uploading() && dialogs.size() == before &&
               !dm().Backlog().NamesAnything();
    }

    // ---- what is stored and what the mouse holds
    std::unique_ptr<TMouseProfileInfo> stored(int p) {
        auto profile = std::make_unique<TMouseProfileInfo>();
        dm().ReadProfileInfo(*profile, p);
        return profile;
    }
    // The registry copy and the file copy of profile p, read as a new start reads them.
    std::vector<std::unique_ptr<TMouseProfileInfo>> copies(int p) {
        const TdnProfile& store = *dm().FProfileGroup[static_cast<std::size_t>(p)];
        std::vector<QByteArray> images{
            dm().Registry().readBinary(store.RootKey(), store.KeyPath(), store.FileName()).value_or(QByteArray()),
            kvtest::readFile(store.FilePath() + store.FileName())};
        std::vector<std::unique_ptr<TMouseProfileInfo>> out;
        for (const QByteArray& image : images) {
            auto profile = std::make_unique<TMouseProfileInfo>();
            std::memcpy(profile.get(), image.constData(),
                        std::min<std::size_t>(sizeof(TMouseProfileInfo), static_cast<std::size_t>(image.size())));
            out.push_back(std::move(profile));
        }
        return out;
    }
    // Profile p's level in both stored copies; -1 when they differ.
    int storedLevel(int p) {
        const auto both = copies(p);
        const int level = both[0]->ConfigInfo.CurrentCPIIndex;
        return both[1]->ConfigInfo.CurrentCPIIndex == level ? level : -1;
    }
    int mouseProfile(std::size_t i = 0) { return emu(i).memory(kDeviceActiveProfileAddress, 1).at(0); }
    int mouseLevel(int p, std::size_t i = 0) { return emu(i).memory(DeviceCPITableAddress(p) + 1, 1).at(0); }
    std::optional<std::int32_t> profileID() {
        return dm().Registry().readInteger(registry::HKEY_CURRENT_USER, dm().FOptionsFromConfigFile.ProfileRegFolder,
                                           TDM::kProfileIDName);
    }
    int pressedProfile() {
        int pressed = -1;
        for (std::size_t i = 0; i < window().ProfileButtons.size(); ++i)
            if (window().ProfileButtons[i]->IsPressed())
                pressed = pressed < 0 ? static_cast<int>(i) : -2;
        return pressed;
    }
    int checkedLevel() {
        int checked = -1;
        for (std::size_t i = 0; i < window().DPIL.size(); ++i)
            if (window().DPIL[i]->isChecked())
                checked = checked < 0 ? static_cast<int>(i) : -2;
        return checked;
    }

    // The first disagreement between the stored profiles (both copies alike) and mouse i's memory,
    // empty when they agree.
    QString disagreement(std::size_t i = 0) {
        for (int p = 0; p < kProfileCount; ++p) {
            const auto both = copies(p);
            if (std::memcmp(both[0].get(), both[1].get(), sizeof(TMouseProfileInfo)) != 0)
                return QStringLiteral("profile %1: the two stored copies differ").arg(p + 1);
            TDeviceProfileBlocks blocks;
            BuildDeviceProfileBlocks(*both[0], blocks);
            const auto check = [&](const char* what, std::size_t address, const auto& block) -> QString {
                if (emu(i).memory(address, block.size()) != Bytes(block.begin(), block.end()))
                    return QStringLiteral("profile %1: the mouse's %2 is not the stored one").arg(p + 1).arg(QLatin1String(what));
                return {};
            };
            for (const QString& diff : {check("button table", DeviceButtonTableAddress(p), blocks.ButtonTable),
                                        check("LED block", DeviceLEDBlockAddress(p), blocks.LEDBlock),
                                        check("DPI table", DeviceCPITableAddress(p), blocks.CPITable)})
                if (!diff.isEmpty())
                    return diff;
            if (emu(i).memory(DeviceReportRateAddress(p), 1) != Bytes{blocks.ReportRateCode})
                return QStringLiteral("profile %1: the mouse's polling rate is not the stored one").arg(p + 1);
        }
        return {};
    }

    kvcfgtest::CfgFixture fx{[] {
        kvcfgtest::CfgOptions o;
        o.createWindow = false;
        return o;
    }()};
    std::vector<std::unique_ptr<kvtest::EmuProcess>> emus;
    kvcfgtest::MonitorProcess monitor;
    std::vector<Shown> dialogs;
    int answer = mrOk;
    int arrivals = 0;

private:
    TKVCFGMAIN* m_window = nullptr;
    std::unique_ptr<DialogResponderScope> m_responder;
};

} // namespace

class TestWindowFollowsTheMouse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // The mouse was switched to PROFILE4 and its DPI button pressed while no window ran: the window
    // opens on PROFILE4 with the mouse's level, both copies hold it, and APPLY keeps it.
    void theWindowOpensOnTheMouseLevel() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        s.open();
        QVERIFY(s.uploadEverything());
        QCOMPARE(s.disagreement(), QString());
        QVERIFY(!s.closeAsks());

        QVERIFY(s.send("profile 3"));
        QVERIFY(s.send("dpi 2"));
        s.restart();
        QCOMPARE(s.dm().FProfileIndex, 3);
        QCOMPARE(s.pressedProfile(), 3);
        QCOMPARE(s.checkedLevel(), 2);
        QCOMPARE(s.storedLevel(3), 2);
        QVERIFY(s.dialogs.empty());
        QVERIFY(s.apply());
        QCOMPARE(s.checkedLevel(), 2);
        QCOMPARE(s.mouseLevel(3), 2);
        QCOMPARE(s.storedLevel(3), 2);
        QCOMPARE(s.disagreement(), QString());
    }

    // A level chosen while the mouse is away is told, kept, and the mouse takes it when it is back;
    // APPLY keeps it.
    void aLevelChosenWhileTheMouseIsAwayReachesItWhenItIsBack() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        QCOMPARE(s.checkedLevel(), s.mouseLevel(2));
        const int old = s.mouseLevel(2);
        const int chosen = old == 1 ? 3 : 1;

        QVERIFY(s.send("unplug"));
        click(w.DPIL[static_cast<std::size_t>(chosen)]);
        QCOMPARE(s.checkedLevel(), chosen);
        QVERIFY(waitFor([&] { return !s.dialogs.empty(); }));
        QCOMPARE(s.dialogs.back().text, text(kConnect));
        QCOMPARE(s.storedLevel(2), chosen);
        QVERIFY(s.dm().Backlog().NamesAnything());

        QVERIFY(s.send("plug"));
        QVERIFY(waitFor([&] { return s.mouseLevel(2) == chosen; }));
        QVERIFY(waitFor([&] { return !s.dm().Backlog().NamesAnything(); }));
        QCOMPARE(s.checkedLevel(), chosen);
        QVERIFY(s.apply());
        QCOMPARE(s.checkedLevel(), chosen);
        QCOMPARE(s.storedLevel(2), chosen);
        QCOMPARE(s.mouseLevel(2), chosen);
        QCOMPARE(s.disagreement(), QString());
        QCOMPARE(s.dialogs.size(), std::size_t(1));
    }

    // A switch the mouse has not taken (it is away) and a level chosen meanwhile tell the monitor
    // nothing: "ProfileID" stays with the mouse's profile until the mouse takes the switch.
    void theMonitorHearsOnlyOfAProfileTheMouseTook() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        QVERIFY(s.startMonitor());
        TKVCFGMAIN& w = s.open();
        QVERIFY(waitFor([&] { return s.profileID() == 2; }));
        w.SelectTab(1);

        QVERIFY(s.send("unplug"));
        click(w.BtnProfile1);
        QCOMPARE(s.pressedProfile(), 0);
        click(w.DPIL[3]);
        QVERIFY(waitFor([&] { return !s.dialogs.empty(); }));
        QCOMPARE(s.dialogs.front().text, text(kConnect));
        QTest::qWait(300); // the monitor would have written by now
        QCOMPARE(s.profileID(), 2);

        // Back: the mouse takes the switch and the level, then the monitor hears of it.
        QVERIFY(s.send("plug"));
        QVERIFY(waitFor([&] { return s.mouseProfile() == 0 && s.profileID() == 0; }));
        QCOMPARE(s.mouseLevel(0), 3);
        QCOMPARE(s.storedLevel(0), 3);
        QCOMPARE(s.pressedProfile(), 0);
    }

    // The level chosen on PROFILE1 stays PROFILE1's when PROFILE2 is clicked while the level is being
    // written.
    void aLevelStaysWithTheProfileItWasChosenOn() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        click(w.BtnProfile1);
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        const int chosen = s.checkedLevel() == 2 ? 1 : 2;
        const int secondBefore = s.storedLevel(1);
        QVERIFY(secondBefore != chosen);

        QTimer::singleShot(30, &w, [&] { click(w.BtnProfile2); });
        click(w.DPIL[static_cast<std::size_t>(chosen)]);
        QVERIFY(waitFor([&] { return s.pressedProfile() == 1 && s.mouseProfile() == 1; }));

        QCOMPARE(s.storedLevel(0), chosen);
        QCOMPARE(s.mouseLevel(0), chosen);
        QCOMPARE(s.storedLevel(1), secondBefore);
        QCOMPARE(s.stored(1)->ConfigInfo.CurrentCPIIndex, secondBefore);
        QCOMPARE(s.disagreement(), QString());
    }

    // A level switched off on the page moves the current level to the lowest enabled one: that is the
    // level APPLY sends, not the one the mouse was on.
    void aLevelMovedOnThePageIsTheOneApplySends() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        click(w.DPIL[3]);
        QVERIFY(waitFor([&] { return s.mouseLevel(2) == 3; }));
        click(w.BtnCPIn[1]); // DPI2 off: the page's level becomes DPI1
        QCOMPARE(s.checkedLevel(), 0);
        QVERIFY(s.apply());
        QCOMPARE(s.checkedLevel(), 0);
        QCOMPARE(s.mouseLevel(2), 0);
        QCOMPARE(s.storedLevel(2), 0);
        QCOMPARE(s.disagreement(), QString());
    }

    // A level chosen while the mouse is away, then the window closed with the settings saved before
    // the mouse is back: the next start keeps the chosen level (the mouse lacks it) and APPLY sends it.
    void aLevelChosenWhileAwayOutlivesAClose() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        w.SelectTab(1);
        const int chosen = s.mouseLevel(2) == 1 ? 3 : 1;
        QVERIFY(s.send("unplug"));
        click(w.DPIL[static_cast<std::size_t>(chosen)]);
        QVERIFY(waitFor([&] { return !s.dialogs.empty(); }));
        s.answer = mrOk;
        QVERIFY(s.closeAsks());
        QVERIFY(s.send("plug"));
        s.restart();
        QCOMPARE(s.checkedLevel(), chosen);
        QCOMPARE(s.storedLevel(2), chosen);
        QVERIFY(s.apply());
        QCOMPARE(s.mouseLevel(2), chosen);
        QCOMPARE(s.disagreement(), QString());
    }

    // The monitor ended (a crash) and the mouse switched meanwhile: the monitor, started again,
    // tells the window.
    void aMonitorStartedAgainBringsTheWindowToTheMouseProfile() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        QVERIFY(s.startMonitor());
        s.open();
        // The window's own look at the mouse shortly after its start has been (it would find the
        // switch below by itself).
        QVERIFY(waitFor([&] { return s.profileID() == 2 && s.arrivals > 0; }));
        s.monitor.kill();
        QVERIFY(s.send("profile 3"));
        QCOMPARE(s.pressedProfile(), 2);
        QVERIFY(s.startMonitor());
        QVERIFY(waitFor([&] { return s.pressedProfile() == 3 && s.profileID() == 3; }));
        QCOMPARE(s.dm().FProfileIndex, 3);
    }

    // A level that is switched off cannot be chosen.
    void aLevelThatIsOffCannotBeChosen() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        w.SelectTab(1);
        click(w.DPIL[0]);
        QVERIFY(waitFor([&] { return s.mouseLevel(2) == 0; }));
        click(w.BtnCPIn[2]); // DPI3 switched off
        QVERIFY(w.BtnCPIn[2]->IsPressed());
        QVERIFY(s.uploadEverything());
        QCOMPARE(s.checkedLevel(), 0);

        click(w.DPIL[2]);
        QCOMPARE(s.checkedLevel(), 0);
        QCOMPARE(s.dm().FCurrentProfileInfo.ConfigInfo.CurrentCPIIndex, 0);
        QCOMPARE(s.mouseLevel(2), 0);
        QCOMPARE(s.storedLevel(2), 0);
        QCOMPARE(s.disagreement(), QString());
    }

    // A switch whose write fails with the mouse there is told as that; the window stays on the
    // mouse's profile, and a level the mouse reports then is that profile's.
    void aSwitchTheMouseRefusesLeavesTheWindowOnTheMouseProfile() {
        Scene s;
        QVERIFY(s.plugMouse(0));
        QVERIFY(s.startMonitor());
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        const int thirdBefore = s.storedLevel(2);

        QVERIFY(s.send("fail 1"));
        click(w.BtnProfile3);
        QVERIFY(waitFor([&] { return !s.dialogs.empty(); }));
        QCOMPARE(s.dialogs.back().text, text(TMouseLink::kWriteRefusedText));
        QCOMPARE(s.dm().FProfileIndex, 0);
        QCOMPARE(s.pressedProfile(), 0);
        QCOMPARE(s.mouseProfile(), 0);

        const int level = thirdBefore == 1 ? 3 : 1;
        QVERIFY(s.send("dpi " + std::to_string(level)));
        QVERIFY(waitFor([&] { return s.storedLevel(0) == level; }));
        QCOMPARE(s.checkedLevel(), level);
        QCOMPARE(s.storedLevel(2), thirdBefore);
        QCOMPARE(s.disagreement(), QString());
    }

    // A loaded profile that did not reach the mouse is still owed after a close answered CANCEL and a
    // restart: closing asks, and APPLY brings it into the mouse.
    void whatTheMouseLacksIsAskedAboutAfterARestart() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        QVERIFY(s.uploadEverything());
        // A profile file made from the third profile with another pointer speed.
        const QString file = s.fx.home().path() + QStringLiteral("/other.pfd");
        {
            auto profile = s.stored(2);
            profile->ConfigInfo.PointerSpeed = profile->ConfigInfo.PointerSpeed == 3 ? 7 : 3;
            QVERIFY(kvtest::writeFile(file, QByteArray(reinterpret_cast<const char*>(profile.get()),
                                                       sizeof(TMouseProfileInfo))));
        }
        click(w.BtnProfile1);
        QVERIFY(s.apply());
        w.ProfileActions().SetOpenDialog([&](const QString&, const QString&) { return file; });
        click(w.BtnLoad);
        QVERIFY(s.dm().IsProfileChanged(0));

        s.answer = mrCancel;
        QVERIFY(s.closeAsks());
        s.restart();
        QVERIFY(s.closeAsks());
        s.restart();
        QCOMPARE(s.pressedProfile(), 0);
        QVERIFY(s.apply());
        QCOMPARE(s.disagreement(), QString());
        QVERIFY(!s.closeAsks());
    }

    // Two mice; the second goes away in the middle of an upload: the upload failed, closing asks,
    // and once it is back one APPLY gives both every profile.
    void aMouseThatGoesAwayDuringTheUploadFailsIt() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        QVERIFY(s.plugMouse(2, "second"));
        TKVCFGMAIN& w = s.open();
        s.answer = mrOk;
        click(w.BtnRestoreall); // every profile is to go to the mice
        QVERIFY(s.send("unplug after 12", 1));
        click(w.BtnApply);
        QVERIFY(!s.dialogs.empty());
        QCOMPARE(s.dialogs.back().text, text(kConnect));
        QVERIFY(s.dm().Backlog().NamesAnything());

        QVERIFY(s.send("plug", 1));
        s.answer = mrCancel;
        QVERIFY(s.closeAsks());
        s.restart();
        QVERIFY(s.apply());
        QCOMPARE(s.disagreement(0), QString());
        QCOMPARE(s.disagreement(1), QString());
    }

    // Closing during an upload waits for its end: the failure is shown while the window is still
    // open, then the settings question.
    void aCloseDuringAnUploadWaitsForItsEnd() {
        Scene s;
        QVERIFY(s.plugMouse(2));
        TKVCFGMAIN& w = s.open();
        s.answer = mrOk;
        click(w.BtnRestoreall);
        s.dialogs.clear();
        QVERIFY(s.send("unplug after 12"));
        s.answer = mrCancel;
        QTimer::singleShot(0, &w, [&] { click(w.BtnClose); });
        click(w.BtnApply);
        QVERIFY(waitFor([&] { return s.dialogs.size() >= 2; }));
        QCOMPARE(s.dialogs[0].text, text(kConnect));
        QVERIFY(s.dialogs[0].windowOpen);
        QCOMPARE(s.dialogs[1].text, text(kQuestion));
        QVERIFY(waitFor([&] { return !w.isVisible(); }));
    }
};

QTEST_MAIN(TestWindowFollowsTheMouse)
#include "test_window_follows_the_mouse.moc"
