#pragma once
// The configuration window over an emulated mouse inside the process: the window's HID transport and
// device watcher reach the in-process emulator, the 100 ms pauses do not wait, dialogs and error
// messages are answered and recorded, and a stand-in monitor records what it is sent.

#include "CfgTestSupport.h"

#include "cfg/ApplyUpload.h"
#include "cfg/ConfirmDialog.h"
#include "cfg/KVApplication.h"
#include "cfg/MessageDialog.h"
#include "cfg/MouseLink.h"
#include "core/device/DeviceProtocol.h"
#include "core/macro/MouseAgreement.h"
#include "core/settings/DataModule.h"
#include "core/settings/RecordStore.h"
#include "platform/hid/HidBackend.h"
#include "sim/InProcessBackend.h"

#include <QLabel>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kvcfgtest {

// Puts a HID backend in place for the life of the object.
class HidBackendScope {
public:
    explicit HidBackendScope(kv::hid::HidBackend& backend) { kv::hid::setBackendOverride(&backend); }
    ~HidBackendScope() { kv::hid::setBackendOverride(nullptr); }
    HidBackendScope(const HidBackendScope&) = delete;
    HidBackendScope& operator=(const HidBackendScope&) = delete;
};

// One dialog as it was shown: the title and its texts.
struct ShownDialog {
    QString title;
    QString text;
    QString text2;
};

class UploadBench {
public:
    // What the mouse plugged in before the window is created holds: what the stores encode (as after an
    // apply) or nothing at all (zero memory, as never written).
    enum class Mouse { None, HoldsTheStores, Blank };
    // `withWindow`: the window is created at once (else the data module alone; createWindow() makes
    // the window).
    explicit UploadBench(bool withMouse = true, bool withWindow = true)
        : UploadBench(withMouse ? Mouse::HoldsTheStores : Mouse::None, withWindow) {}
    explicit UploadBench(Mouse mouse, bool withWindow = true) {
        const bool withMouse = mouse != Mouse::None;
        if (withMouse) {
            m_mouse = &m_backend.addDevice({});
            // The mouse is on the profile the stores name as current (the third), as after an apply.
            m_mouse->withModel([](kv::sim::FirmwareModel& m) { m.switchProfile(kStoredCurrentProfile); });
        }
        CfgOptions options;
        options.createWindow = false;
        m_fx = std::make_unique<CfgFixture>(options);
        m_fx->createDataModule();
        // The mouse holds what this account's stores hold, as after an apply (a new account's stores are
        // owed to a mouse that may hold anything, and the window's start reads the mouse to see).
        if (mouse == Mouse::HoldsTheStores)
            writeStoresIntoTheMouse();
        for (int p = 0; p < kv::kProfileCount; ++p)
            m_fx->dm().SetProfileChanged(p, false);
        if (withWindow)
            createWindow();
        kv::TKVApplication::SetExceptionHandler([this](const QString& message) { errors << message; });
        m_responder = std::make_unique<kv::DialogResponderScope>([this](QDialog& dialog) {
            ShownDialog shown;
            if (auto* one = qobject_cast<kv::TFrmDialog*>(&dialog)) {
                shown = {one->LabelTitle->text(), one->LabelText->text(), QString()};
            } else if (auto* two = qobject_cast<kv::TFrmDialog2*>(&dialog)) {
                shown = {two->LabelTitle->text(), two->LabelText->text(), two->LabelText2->text()};
            }
            dialogs.push_back(shown);
            return answer;
        });
    }
    ~UploadBench() {
        m_responder.reset();
        kv::TKVApplication::SetExceptionHandler({});
        m_fx.reset();
    }
    UploadBench(const UploadBench&) = delete;
    UploadBench& operator=(const UploadBench&) = delete;

    kv::TKVCFGMAIN& createWindow() {
        kv::TKVCFGMAIN& w = m_fx->createWindow();
        w.MouseLink().SetSleeper([this](std::chrono::milliseconds) { ++pauses; });
        return w;
    }
    // The program ends and starts again on the same account (the mouse stays as it is).
    kv::TKVCFGMAIN& restart() {
        m_fx->destroyWindow();
        m_fx->destroyDataModule();
        kv::SettingsChanged = false;
        kv::PollingRateChanged = false;
        m_fx->createDataModule();
        return createWindow();
    }

    kv::TKVCFGMAIN& window() { return m_fx->window(); }
    kv::TDM& dm() { return m_fx->dm(); }
    CfgFixture& fixture() { return *m_fx; }
    kv::sim::InProcessBackend& backend() { return m_backend; }
    kv::sim::DeviceServer& mouse() { return *m_mouse; }

    // ---- the emulated mouse
    std::vector<std::uint8_t> memory(std::size_t address, std::size_t length) {
        std::vector<std::uint8_t> out;
        m_mouse->withModel([&](kv::sim::FirmwareModel& m) { out = m.readMemory(address, length); });
        return out;
    }
    std::vector<kv::sim::LogEntry> log() {
        std::vector<kv::sim::LogEntry> out;
        m_mouse->withModel([&](kv::sim::FirmwareModel& m) { out.assign(m.log().begin(), m.log().end()); });
        return out;
    }
    // The commands the mouse was sent (set-feature reports only), in order.
    std::vector<kv::sim::LogEntry> commands() {
        std::vector<kv::sim::LogEntry> out;
        for (const kv::sim::LogEntry& e : log())
            if (e.kind == kv::sim::LogEntry::Kind::SetFeature)
                out.push_back(e);
        return out;
    }
    // The commands that change the mouse (every command but the read requests), in order. The window
    // reads the mouse whenever it arrives (also once shortly after the window's creation), so a count
    // of what a step sent leaves the reads out.
    std::vector<kv::sim::LogEntry> changes() {
        std::vector<kv::sim::LogEntry> out;
        for (const kv::sim::LogEntry& e : commands())
            if (e.command != 3)
                out.push_back(e);
        return out;
    }
    // Addresses of the memory writes (command 2), in order.
    std::vector<std::uint16_t> writes() {
        std::vector<std::uint16_t> out;
        for (const kv::sim::LogEntry& e : commands())
            if (e.command == 2)
                out.push_back(e.address);
        return out;
    }
    void clearLog() {
        m_mouse->withModel([](kv::sim::FirmwareModel& m) { m.clearLog(); });
    }

    // ---- the stores
    static QByteArray bytesOf(const kv::TMouseProfileInfo& profile) {
        return QByteArray(reinterpret_cast<const char*>(&profile), sizeof(profile));
    }
    std::optional<QByteArray> registryValue(const kv::TdnProfile& store) {
        return dm().Registry().readBinary(store.RootKey(), store.KeyPath(), store.FileName());
    }
    static QString fileOf(const kv::TdnProfile& store) { return store.FilePath() + store.FileName(); }
    kv::TdnProfile& store(int p) { return *dm().FProfileGroup[static_cast<std::size_t>(p)]; }
    std::unique_ptr<kv::TMouseProfileInfo> readProfile(int p) {
        auto profile = std::make_unique<kv::TMouseProfileInfo>();
        dm().ReadProfileInfo(*profile, p);
        return profile;
    }

    // The current profile of a new account's stores.
    static constexpr int kStoredCurrentProfile = 2;

    int answer = kv::mrOk; // what every dialog answers
    std::vector<ShownDialog> dialogs;
    QStringList errors;
    int pauses = 0;

    // Writes into the mouse's memory as another program or computer would, straight into the emulator
    // (no call of the window's transport); the writes stand in the mouse's log.
    void writeElsewhere(const std::function<void(kv::FeatureReportTransport&)>& writes) {
        ModelTransport mouse(*m_mouse);
        writes(mouse);
    }

private:
    class ModelTransport final : public kv::FeatureReportTransport {
    public:
        explicit ModelTransport(kv::sim::DeviceServer& mouse) : m_mouse(mouse) {}
        kv::TDeviceStatus SetFeatureReport(const std::uint8_t* Report, std::size_t Size) override {
            kv::TDeviceStatus status = 0;
            m_mouse.withModel([&](kv::sim::FirmwareModel& m) { status = m.setFeature(Report, Size); });
            return status;
        }
        kv::TDeviceStatus GetFeatureReport(std::uint8_t*, std::size_t) override { return 1; }

    private:
        kv::sim::DeviceServer& m_mouse;
    };

    // The mouse's memory takes each stored profile's blocks and the macros its buttons play (nothing
    // in its log).
    void writeStoresIntoTheMouse() {
        ModelTransport mouse(*m_mouse);
        const kv::TProfileCopies stores = kv::ProfilesAsKept(dm());
        for (int p = 0; p < kv::kProfileCount; ++p) {
            const auto& profile = stores.Profiles[static_cast<std::size_t>(p)];
            if (!profile)
                continue;
            auto blocks = std::make_unique<kv::TDeviceProfileBlocks>();
            kv::BuildDeviceProfileBlocks(*profile, *blocks);
            kv::WriteDeviceButtonTable(mouse, blocks->ButtonTable, kv::DeviceButtonTableAddress(p));
            kv::WriteDeviceLEDConfig(mouse, blocks->LEDBlock, kv::DeviceLEDBlockAddress(p));
            kv::WriteDeviceCPITable(mouse, blocks->CPITable, kv::DeviceCPITableAddress(p));
            kv::WriteDeviceReportRate(mouse, blocks->ReportRateCode, kv::DeviceReportRateAddress(p));
        }
        const auto played = std::make_unique<kv::TPlayedArea>(kv::PlayedMacroArea(stores));
        kv::WriteDeviceMacros(mouse, played->Area, kv::kDeviceMacroBaseAddress);
        clearLog();
    }

    kv::sim::InProcessBackend m_backend;
    HidBackendScope m_scope{m_backend};
    kv::sim::DeviceServer* m_mouse = nullptr;
    std::unique_ptr<CfgFixture> m_fx;
    std::unique_ptr<kv::DialogResponderScope> m_responder;
};

// The bytes of a device block (button table, LED block, DPI table...).
template <class Block> std::vector<std::uint8_t> blockBytes(const Block& block) {
    return std::vector<std::uint8_t>(block.begin(), block.end());
}

// A set-feature entry of the log is command `command` with the parameters p0, p1.
inline bool isCommand(const kv::sim::LogEntry& e, int command, int p0, int p1 = -1) {
    return e.command == command && e.header[1] == p0 && (p1 < 0 || e.header[2] == p1);
}

} // namespace kvcfgtest
