#pragma once
// The configuration window in the test's process beside kvmouse-emu (one or more) and, where a case
// needs it, the real kvmon, over one private HOME: the scene the window-and-mouse tests play in.
//
//     kvcfgtest::MouseScene s;
//     QVERIFY(s.plugMouse(2));            // kvmouse-emu, on PROFILE3
//     QVERIFY(s.startMonitor());          // kvmon, reading that mouse
//     TKVCFGMAIN& w = s.open();           // the window, shown
//     QCOMPARE(s.unannounced(), QString());
//
// After each step a case compares what the window shows, both stored copies of every profile (read as
// files by the test itself), MacroSet.MSDB and the mouse's memory. unannounced() excuses what the
// value "PendingUpload" names (the record of what the mouse lacks); disagreement() excuses nothing.

#include "CfgTestSupport.h"
#include "MacroButtonCheck.h"
#include "MonitorProcess.h"
#include "WindowClicks.h"

#include "cfg/ApplyUpload.h"
#include "cfg/MessageDialog.h"
#include "cfg/MouseLink.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/RadioButton.h"
#include "core/ProgramWindows.h"
#include "core/device/DeviceArrivalWatcher.h"
#include "core/device/DeviceEncoders.h"
#include "core/macro/MacroClasses.h"
#include "core/settings/DataModule.h"
#include "core/settings/FunctionTables.h"
#include "core/settings/MouseBacklog.h"
#include "core/settings/RecordStore.h"
#include "platform/hid/HidBackend.h"
#include "sim/EmuControl.h"
#include "sim/InProcessBackend.h"
#include "skin/PopupMenu.h"
#include "skin/lang/TranslateEngine.h"
#include "support/EmuProcess.h"

#include <QLabel>
#include <QTest>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvcfgtest {

inline QString translated(const char* original) {
    return kv::TranslateText(QString::fromLatin1(original));
}
inline constexpr char kConnectText[] = "PLEASE CONNECT YOUR MOUSE DEVICE BEFORE APPLY NEW SETTINGS!";
inline constexpr char kQuestionText[] = "THE SETTINGS WAS CHANGED, SAVE THE CURRENT SETTING ANYWAY?";

inline bool waitLong(const std::function<bool()>& pred) {
    return kvtest::waitFor(pred, std::chrono::seconds(30));
}

// One emulated mouse of a scene: kvmouse-emu as a process, or the same firmware model and device
// server inside this process, where a test can look at every call the moment it is answered. Both take
// kvmouse-emu's control commands.
class SceneMouse {
public:
    using Bytes = std::vector<std::uint8_t>;
    virtual ~SceneMouse() = default;
    // One control command and its answer (all lines, the last "ok" or "error: ...").
    virtual std::string command(const std::string& line) = 0;
    virtual Bytes memory(std::size_t address, std::size_t length) = 0;
    // The device handles open on the mouse now.
    virtual int openHandles() {
        const std::string answer = command("status");
        const std::size_t at = answer.find("open handles ");
        return at == std::string::npos ? -1 : std::atoi(answer.c_str() + at + 13);
    }
    // The colour the mouse shows as a preview (the LED command's parameters); nullopt: none, it shows
    // its profile's LED block.
    std::optional<Bytes> ledPreview() { return kvtest::EmuProcess::ledPreviewOf(command("status")); }
    virtual void stop() {}
};

class EmuProcessMouse final : public SceneMouse {
public:
    bool start(const std::vector<std::string>& args) { return m_emu.start(args); }
    std::string command(const std::string& line) override { return m_emu.command(line); }
    Bytes memory(std::size_t address, std::size_t length) override { return m_emu.memory(address, length); }
    int openHandles() override { return m_emu.openHandles(); }
    void stop() override { m_emu.stop(); }

private:
    kvtest::EmuProcess m_emu;
};

class InProcessMouse final : public SceneMouse {
public:
    explicit InProcessMouse(kv::sim::DeviceServer& server) : m_server(server), m_control(server) {}
    std::string command(const std::string& line) override { return m_control.execute(line).output; }
    Bytes memory(std::size_t address, std::size_t length) override {
        Bytes out;
        m_server.withModel([&](kv::sim::FirmwareModel& m) { out = m.readMemory(address, length); });
        return out;
    }
    // `observer` runs at every feature call, on the device's thread; empty: none.
    void observe(kv::sim::FirmwareModel::CallObserver observer) {
        m_server.withModel([&](kv::sim::FirmwareModel& m) { m.setCallObserver(std::move(observer)); });
    }

private:
    kv::sim::DeviceServer& m_server;
    kv::sim::EmuControl m_control;
};

class MouseScene {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Where the scene's mice run. In this process there is no monitor (it reaches kvmouse-emu only).
    enum class Mice { Emulator, InProcess };

    // A dialog as it was shown, and whether the window was still open then.
    struct Shown {
        QString text;
        bool windowOpen = false;
    };

    // `realPauses`: the writes' 100 ms pauses are real (a switch can come in between); else they
    // do not wait.
    explicit MouseScene(bool realPauses = true, Mice mice = Mice::Emulator) : m_realPauses(realPauses) {
        if (mice == Mice::InProcess) {
            m_backend = std::make_unique<kv::sim::InProcessBackend>();
            kv::hid::setBackendOverride(m_backend.get());
        }
        fx.createDataModule();
        m_responder = std::make_unique<kv::DialogResponderScope>([this](QDialog& dialog) {
            Shown shown;
            if (auto* one = qobject_cast<kv::TFrmDialog*>(&dialog))
                shown.text = one->LabelText->text();
            shown.windowOpen = m_window != nullptr && m_window->isVisible();
            dialogs.push_back(shown);
            return answer;
        });
    }
    ~MouseScene() {
        m_responder.reset();
        fx.destroyWindow();
        monitor.stop();
        for (auto& e : emus)
            e->stop();
        fx.destroyDataModule();
        if (m_backend)
            kv::hid::setBackendOverride(nullptr);
    }
    MouseScene(const MouseScene&) = delete;
    MouseScene& operator=(const MouseScene&) = delete;

    // ---- the programs
    // A mouse named `name` (the first: kvmouse), on profile `profile`.
    bool plugMouse(int profile, const std::string& name = "kvmouse") {
        std::unique_ptr<SceneMouse> mouse;
        if (m_backend) {
            kv::sim::DeviceIdentity identity;
            identity.name = name;
            mouse = std::make_unique<InProcessMouse>(m_backend->addDevice(identity));
        } else {
            auto e = std::make_unique<EmuProcessMouse>();
            if (!e->start(name == "kvmouse" ? std::vector<std::string>{}
                                            : std::vector<std::string>{"--name", name}))
                return false;
            mouse = std::move(e);
        }
        const bool ok = mouse->command("profile " + std::to_string(profile)).find("ok") != std::string::npos;
        emus.push_back(std::move(mouse));
        return ok;
    }
    SceneMouse& emu(std::size_t i = 0) { return *emus.at(i); }
    bool send(const std::string& command, std::size_t i = 0) {
        const std::string answer = emu(i).command(command);
        return answer.size() >= 3 && answer.compare(answer.size() - 3, 3, "ok\n") == 0;
    }
    // True while a failure injected into mouse i (`fail`, `unplug after`) waits for its call.
    bool failurePending(std::size_t i = 0) {
        const std::string status = emu(i).command("status");
        return status.find("pending failures 0\n") == std::string::npos ||
               status.find("unplug after ") != std::string::npos;
    }
    // The calls that `fail` still makes fail on mouse i.
    int pendingFailures(std::size_t i = 0) {
        const std::string status = emu(i).command("status");
        const std::size_t at = status.find("pending failures ");
        return at == std::string::npos ? -1 : std::atoi(status.c_str() + at + 17);
    }

    // The monitor runs and reads the first mouse: what the mouse reports from now on reaches it. (Its
    // window is found once its start is done; the handle it opens after that is its reader's.)
    bool startMonitor() {
        return monitor.start(fx.home().path()) && waitLong([] { return kv::FindMonitorWindow() != 0; }) &&
               waitLong([&] { return emu().openHandles() > 0; });
    }

    // A mouse on `profile`, the monitor reading it, the window open and every profile uploaded: the
    // mouse, the stores and the window agree. False when a step failed.
    bool startAgreeing(int profile) {
        if (!plugMouse(profile) || !startMonitor())
            return false;
        open();
        return settled() && uploadEverything();
    }

    // The program starts (again): data module and window, shown.
    kv::TKVCFGMAIN& open() {
        kv::TKVCFGMAIN& w = fx.createWindow();
        m_window = &w;
        // Counts the window's looks at the mouse when it arrives (the first comes shortly after the
        // start); no event has been handled since the window was made.
        arrivals = 0;
        const kv::TNotifyEvent arrival = w.dnHIDEvent1->OnDeviceArrival;
        w.dnHIDEvent1->OnDeviceArrival = [this, arrival](QObject* sender) {
            ++arrivals;
            arrival(sender);
        };
        if (m_realPauses)
            w.MouseLink().SetSleeper([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });
        else
            w.MouseLink().SetSleeper([](std::chrono::milliseconds) {});
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            qWarning("the window was not shown");
        return w;
    }
    // The program ends without a word (a kill: its window is gone, the stores stay as they are) and
    // starts again.
    kv::TKVCFGMAIN& restart() {
        m_window = nullptr;
        fx.destroyWindow();
        fx.destroyDataModule();
        kv::SettingsChanged = false;
        kv::PollingRateChanged = false;
        fx.createDataModule();
        return open();
    }
    // The window's first look at the mouse after its start has been made.
    bool settled() {
        return waitLong([&] { return arrivals > 0; });
    }
    kv::TKVCFGMAIN& window() { return *m_window; }
    kv::TDM& dm() { return fx.dm(); }

    // True when a dialog showed the translation of `original`.
    bool told(const char* original) const {
        for (const Shown& shown : dialogs)
            if (shown.text == translated(original))
                return true;
        return false;
    }
    // Closes with the close button; true when the settings question was asked (answered `answer`).
    bool closeAsks() {
        const std::size_t before = dialogs.size();
        click(window().BtnClose);
        const bool asked = dialogs.size() > before && dialogs.back().text == translated(kQuestionText);
        return asked && !window().isVisible();
    }
    // Closed, the question (if any) answered CANCEL: what was not saved is given up. Then a new start.
    kv::TKVCFGMAIN& closeGivingUpAndStartAgain() {
        const int before = answer;
        answer = kv::mrCancel;
        click(window().BtnClose);
        answer = before;
        return restart();
    }

    // Every profile goes to the mouse with the next APPLY (a new mouse holds none of them).
    bool uploadEverything() {
        for (int p = 0; p < kv::kProfileCount; ++p)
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
    std::unique_ptr<kv::TMouseProfileInfo> stored(int p) {
        auto profile = std::make_unique<kv::TMouseProfileInfo>();
        dm().ReadProfileInfo(*profile, p);
        return profile;
    }
    // The registry copy and the file copy of profile p, read as a new start reads them.
    std::vector<std::unique_ptr<kv::TMouseProfileInfo>> copies(int p) {
        const kv::TdnProfile& store = *dm().FProfileGroup[static_cast<std::size_t>(p)];
        std::vector<QByteArray> images{dm().Registry()
                                           .readBinary(store.RootKey(), store.KeyPath(), store.FileName())
                                           .value_or(QByteArray()),
                                       kvtest::readFile(store.FilePath() + store.FileName())};
        std::vector<std::unique_ptr<kv::TMouseProfileInfo>> out;
        for (const QByteArray& image : images) {
            auto profile = std::make_unique<kv::TMouseProfileInfo>();
            std::memcpy(
                static_cast<void*>(profile.get()), image.constData(),
                std::min<std::size_t>(sizeof(kv::TMouseProfileInfo), static_cast<std::size_t>(image.size())));
            out.push_back(std::move(profile));
        }
        return out;
    }
    // Some copy of profile p is kept.
    bool isKept(int p) {
        const kv::TdnProfile& store = *dm().FProfileGroup[static_cast<std::size_t>(p)];
        return dm().Registry().readBinary(store.RootKey(), store.KeyPath(), store.FileName()).has_value() ||
               QFile::exists(store.FilePath() + store.FileName());
    }
    // Profile p's level in both stored copies; -1 when they differ.
    int storedLevel(int p) {
        const auto both = copies(p);
        const int level = both[0]->ConfigInfo.CurrentCPIIndex;
        return both[1]->ConfigInfo.CurrentCPIIndex == level ? level : -1;
    }
    int mouseProfile(std::size_t i = 0) { return emu(i).memory(kv::kDeviceActiveProfileAddress, 1).at(0); }
    int mouseLevel(int p, std::size_t i = 0) {
        return emu(i).memory(kv::DeviceCPITableAddress(p) + 1, 1).at(0);
    }
    std::optional<std::int32_t> profileID() { return readValue(kv::TDM::kProfileIDName); }
    // "PendingUpload" as it is kept (0 when there is none).
    std::uint32_t pendingUpload() {
        return static_cast<std::uint32_t>(readValue(kv::TMouseBacklog::kValueName).value_or(0));
    }
    int pressedProfile() { return pressedProfileButton(window()); }
    int checkedLevel() { return checkedLevelRadio(window()); }

    // The first disagreement between the stored profiles (both copies alike), MacroSet.MSDB and mouse
    // i's memory that "PendingUpload" does not name; empty when there is none. With `strict`, nothing
    // is excused.
    QString unannounced(std::size_t i = 0, bool strict = false) {
        return unannouncedIn(
            [this, i](std::size_t address, std::size_t length) { return emu(i).memory(address, length); },
            emu(i).ledPreview(), strict);
    }
    QString disagreement(std::size_t i = 0) { return unannounced(i, true); }
    // The same against a memory and a preview as given (the in-process mouse's as one call left them;
    // what the stores hold is read from the files as a new start would).
    QString unannouncedIn(const MouseMemory& mouse, const std::optional<Bytes>& preview,
                          bool strict = false) {
        const std::uint32_t pending = strict ? 0 : pendingUpload();
        // The colour the mouse shows is its profile's unless the record names that profile.
        const int shown = mouse(kv::kDeviceActiveProfileAddress, 1).at(0);
        if (preview && shown < kv::kProfileCount && (pending & (1U << shown)) == 0) {
            kv::TDeviceLEDBlock block{};
            kv::BuildDeviceLEDBlock(copies(shown)[0]->ConfigInfo.LEDConfig, block);
            if (*preview != Bytes(block.begin(), block.begin() + 5))
                return QStringLiteral(
                           "profile %1: the mouse shows a colour the stores do not hold (PendingUpload %2)")
                    .arg(shown + 1)
                    .arg(pending, 0, 16);
        }
        kv::TdnMacroSetClass database;
        database.LoadMacrosetDB(dm().GetPersonalDocumentMacroDatabasePath());
        for (int p = 0; p < kv::kProfileCount; ++p) {
            if (!isKept(p))
                continue; // nothing kept yet (a new account): a start fills it from defaults
            const auto both = copies(p);
            if (std::memcmp(both[0].get(), both[1].get(), sizeof(kv::TMouseProfileInfo)) != 0)
                return QStringLiteral("profile %1: the two stored copies differ").arg(p + 1);
            const kv::TMOUSECONFIGINFO& config = both[0]->ConfigInfo;
            if (!config.isEnabledLevel(config.CurrentCPIIndex))
                return QStringLiteral("profile %1: the stored level is not an enabled one").arg(p + 1);
            if ((pending & (1U << p)) == 0)
                if (const QString diff = blocksDiffer(*both[0], p, mouse); !diff.isEmpty())
                    return diff + QStringLiteral(" (PendingUpload %1)").arg(pending, 0, 16);
            if (const QString diff = macrosDiffer(*both[0], p, database, mouse,
                                                  (pending & kv::TMouseBacklog::kMacroAreaBit) == 0);
                !diff.isEmpty())
                return diff + QStringLiteral(" (PendingUpload %1)").arg(pending, 0, 16);
        }
        return {};
    }

    // What the window shows and "ProfileID" against the mouse's profile and level; empty when they
    // agree.
    QString windowDiffers(std::size_t i = 0) {
        const int profile = mouseProfile(i);
        if (pressedProfile() != profile || dm().FProfileIndex != profile)
            return QStringLiteral("the window shows PROFILE%1, the mouse is on PROFILE%2")
                .arg(pressedProfile() + 1)
                .arg(profile + 1);
        // A level the user's own step set (a reset, a restore) stays the page's over the mouse's older
        // one when the mouse refused its table; the record names the profile (unannounced()).
        if (checkedLevel() != mouseLevel(profile, i) && !dm().Backlog().IsLevelUsers(profile))
            return QStringLiteral("the window shows DPI%1, the mouse is on DPI%2")
                .arg(checkedLevel() + 1)
                .arg(mouseLevel(profile, i) + 1);
        if (profileID() != profile)
            return QStringLiteral("ProfileID is %1, the mouse is on %2")
                .arg(profileID().value_or(-1))
                .arg(profile);
        return {};
    }

private:
    std::unique_ptr<kv::sim::InProcessBackend> m_backend; // the in-process mice (Mice::InProcess)

public:
    CfgFixture fx{[] {
        CfgOptions o;
        o.createWindow = false;
        return o;
    }()};
    std::vector<std::unique_ptr<SceneMouse>> emus;
    MonitorProcess monitor;
    std::vector<Shown> dialogs;
    int answer = kv::mrOk;
    int arrivals = 0;

private:
    bool m_realPauses = true;
    kv::TKVCFGMAIN* m_window = nullptr;
    std::unique_ptr<kv::DialogResponderScope> m_responder;

    std::optional<std::int32_t> readValue(const QString& name) {
        return dm().Registry().readInteger(kv::registry::HKEY_CURRENT_USER,
                                           dm().FOptionsFromConfigFile.ProfileRegFolder, name);
    }

    static QString blocksDiffer(const kv::TMouseProfileInfo& profile, int p, const MouseMemory& mouse) {
        kv::TDeviceProfileBlocks blocks;
        kv::BuildDeviceProfileBlocks(profile, blocks);
        const auto check = [&](const char* what, std::size_t address, const auto& block) -> QString {
            if (mouse(address, block.size()) != Bytes(block.begin(), block.end()))
                return QStringLiteral("profile %1: the mouse's %2 is not the stored one")
                    .arg(p + 1)
                    .arg(QLatin1String(what));
            return {};
        };
        for (const QString& diff :
             {check("button table", kv::DeviceButtonTableAddress(p), blocks.ButtonTable),
              check("LED block", kv::DeviceLEDBlockAddress(p), blocks.LEDBlock),
              check("DPI table", kv::DeviceCPITableAddress(p), blocks.CPITable)})
            if (!diff.isEmpty())
                return diff;
        if (mouse(kv::DeviceReportRateAddress(p), 1) != Bytes{blocks.ReportRateCode})
            return QStringLiteral("profile %1: the mouse's polling rate is not the stored one").arg(p + 1);
        return {};
    }

    // Each macro button's own copy is MacroSet.MSDB's macro, and (with `withSlots`) the slot its entry names
    // holds it.
    static QString macrosDiffer(const kv::TMouseProfileInfo& profile, int p,
                                const kv::TdnMacroSetClass& database, const MouseMemory& mouse,
                                bool withSlots) {
        for (int b = 0; b < kv::kAssignableButtonCount; ++b) {
            const kv::TBUTTONFUNCINFO& r = profile.ConfigInfo.ButtonFuncInfo[b];
            if (r.FunctionGroup != kv::kFunctionGroupMacro || !r.MacroKeyInfo.macroIndexInRange())
                continue;
            const QString button = QStringLiteral("profile %1 button %2").arg(p + 1).arg(b + 1);
            if (const QString wrong = macroButtonDiffers(button, r, database, mouse,
                                                         withSlots ? r.MacroKeyInfo.nMacroIndex : -1);
                !wrong.isEmpty())
                return wrong;
        }
        return {};
    }
};

} // namespace kvcfgtest
