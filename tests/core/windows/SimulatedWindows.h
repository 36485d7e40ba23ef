#pragma once
// A simulated Windows system behind the driver component's ports: version facts, present devices
// with their registry properties, a service control manager, a file system, a program runner and the
// filter driver's control device. Every call is written to one journal; answers come from tables the
// test fills in. A manual timer and watcher let the test fire the start timer and device events.

#include "core/windows/FilterDriverPorts.h"
#include "core/windows/WindowsVersion.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kvtest {

// The journal of calls, shared by all simulated ports.
class Journal {
public:
    void add(const QString& entry) {
        std::lock_guard lock(m_mutex);
        m_entries.append(entry);
    }
    QStringList entries() const {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    QStringList matching(const QString& prefix) const {
        QStringList out;
        for (const QString& e : entries())
            if (e.startsWith(prefix))
                out.append(e);
        return out;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_entries;
};

class SimSystemInfo final : public kv::WindowsSystemInfoPort {
public:
    kv::WindowsVersionValues version;
    int serverR2 = 0;
    std::optional<std::uint16_t> architecture;
    std::optional<std::uint8_t> product;
    bool wow64 = false;
    mutable int metricQueries = 0;
    mutable int architectureQueries = 0;
    mutable int productQueries = 0;

    kv::WindowsVersionValues versionValues() const override { return version; }
    int serverR2Metric() const override {
        ++metricQueries;
        return serverR2;
    }
    std::optional<std::uint16_t> nativeProcessorArchitecture() const override {
        ++architectureQueries;
        return architecture;
    }
    std::optional<std::uint8_t> productType() const override {
        ++productQueries;
        return product;
    }
    bool isWow64Process() const override { return wow64; }

    void set(std::uint32_t platform, std::uint32_t major, std::uint32_t minor, const QString& csd = {}) {
        version = {platform, major, minor, csd};
    }
    // 32-bit Windows 7, or the 32-bit program on 64-bit Windows 7.
    void windows7(bool sixtyFourBit) {
        set(kv::VER_PLATFORM_WIN32_NT, 6, 1);
        product = kv::VER_NT_WORKSTATION;
        architecture = sixtyFourBit ? kv::PROCESSOR_ARCHITECTURE_AMD64 : kv::PROCESSOR_ARCHITECTURE_INTEL;
        wow64 = sixtyFourBit;
    }
    void windowsXP64() {
        set(kv::VER_PLATFORM_WIN32_NT, 5, 2);
        product = kv::VER_NT_WORKSTATION;
        architecture = kv::PROCESSOR_ARCHITECTURE_AMD64;
        wow64 = true;
    }
};

struct SimDevice {
    QStringList hardwareIds;
    QStringList upperFilters;
    QStringList lowerFilters;
    bool problem = false;
};

class SimDevices final : public kv::SetupDevicePort {
public:
    explicit SimDevices(Journal& journal) : m_journal(journal) {}
    std::map<QString, SimDevice> devices; // by instance ID, listed in key order
    bool setPropertyWorks = true;

    std::vector<QString> presentDevices(const QString& guid) override {
        m_journal.add(QStringLiteral("enum %1").arg(guid));
        std::vector<QString> out;
        for (const auto& [id, d] : devices)
            out.push_back(id);
        return out;
    }
    QStringList multiStringProperty(const QString& device, kv::DeviceRegistryProperty p) override {
        const auto it = devices.find(device);
        return it == devices.end() ? QStringList{} : slot(it->second, p);
    }
    bool setMultiStringProperty(const QString& device, kv::DeviceRegistryProperty p,
                                const QStringList& values) override {
        m_journal.add(QStringLiteral("setprop %1 %2 [%3]").arg(device, name(p), values.join(u',')));
        const auto it = devices.find(device);
        if (!setPropertyWorks || it == devices.end())
            return false;
        slot(it->second, p) = values;
        return true;
    }
    bool hasProblem(const QString& device) override {
        const auto it = devices.find(device);
        return it != devices.end() && it->second.problem;
    }
    bool changeState(const QString& device, kv::DeviceStateChange change) override {
        m_journal.add(QStringLiteral("%1 %2").arg(
            change == kv::DeviceStateChange::Disable ? QStringLiteral("disable") : QStringLiteral("enable"),
            device));
        return devices.count(device) != 0;
    }

    static QString name(kv::DeviceRegistryProperty p) {
        switch (p) {
        case kv::DeviceRegistryProperty::HardwareIds:
            return QStringLiteral("HardwareIds");
        case kv::DeviceRegistryProperty::UpperFilters:
            return QStringLiteral("UpperFilters");
        case kv::DeviceRegistryProperty::LowerFilters:
            return QStringLiteral("LowerFilters");
        }
        return {};
    }

private:
    static QStringList& slot(SimDevice& d, kv::DeviceRegistryProperty p) {
        if (p == kv::DeviceRegistryProperty::UpperFilters)
            return d.upperFilters;
        if (p == kv::DeviceRegistryProperty::LowerFilters)
            return d.lowerFilters;
        return d.hardwareIds;
    }
    Journal& m_journal;
};

class SimServices final : public kv::ServiceControlPort {
public:
    explicit SimServices(Journal& journal) : m_journal(journal) {}
    std::map<QString, kv::KernelServiceConfig> services;
    bool managerOpens = true;
    std::uint32_t createStatus = 0; // 0: create works; else the error answered
    bool changeWorks = true;
    bool deleteWorks = true;

    std::unique_ptr<kv::ServiceManagerSession> openManager() override {
        m_journal.add(QStringLiteral("scm manager"));
        if (!managerOpens)
            return nullptr;
        return std::make_unique<Session>(*this);
    }

private:
    class Session final : public kv::ServiceManagerSession {
    public:
        explicit Session(SimServices& owner) : m_owner(owner) {}
        ~Session() override { m_owner.m_journal.add(QStringLiteral("scm close")); }
        bool openService(const QString& name) override {
            m_owner.m_journal.add(QStringLiteral("scm openService %1").arg(name));
            return m_owner.services.count(name) != 0;
        }
        bool changeServiceConfig(const QString& name, const kv::KernelServiceConfig& c) override {
            m_owner.m_journal.add(QStringLiteral("scm change %1 %2").arg(name, describe(c)));
            if (!m_owner.changeWorks)
                return false;
            m_owner.services[name] = c;
            return true;
        }
        std::uint32_t createService(const QString& name, const kv::KernelServiceConfig& c) override {
            m_owner.m_journal.add(QStringLiteral("scm create %1 %2").arg(name, describe(c)));
            if (m_owner.createStatus != 0)
                return m_owner.createStatus;
            m_owner.services[name] = c;
            return 0;
        }
        bool deleteService(const QString& name) override {
            m_owner.m_journal.add(QStringLiteral("scm delete %1").arg(name));
            if (!m_owner.deleteWorks || m_owner.services.erase(name) == 0)
                return false;
            return true;
        }

    private:
        SimServices& m_owner;
    };

public:
    static QString describe(const kv::KernelServiceConfig& c) {
        return QStringLiteral("type=%1 start=%2 error=%3 bin=%4 display=%5")
            .arg(c.ServiceType)
            .arg(c.StartType)
            .arg(c.ErrorControl)
            .arg(c.BinaryPathName, c.DisplayName);
    }

private:
    Journal& m_journal;
};

class SimFiles final : public kv::DriverFilePort {
public:
    explicit SimFiles(Journal& journal) : m_journal(journal) {}
    QString program = QStringLiteral("C:\\Program Files\\KV\\");
    QString windows = QStringLiteral("C:\\Windows");
    std::set<QString> files; // existing files (paths compared without regard to case)

    QString programFolder() const override { return program; }
    QString windowsFolder() const override { return windows; }
    bool deleteFile(const QString& path) override {
        m_journal.add(QStringLiteral("delete %1").arg(path));
        return files.erase(path.toLower()) != 0;
    }
    bool copyFile(const QString& source, const QString& target) override {
        m_journal.add(QStringLiteral("copy %1 -> %2").arg(source, target));
        if (files.count(source.toLower()) == 0)
            return false;
        files.insert(target.toLower());
        return true;
    }
    void add(const QString& path) { files.insert(path.toLower()); }
    bool exists(const QString& path) const { return files.count(path.toLower()) != 0; }

private:
    Journal& m_journal;
};

class SimPrograms final : public kv::ProgramRunPort {
public:
    explicit SimPrograms(Journal& journal) : m_journal(journal) {}
    bool starts = true;
    bool runHiddenAndWait(const QString& program, const QStringList& arguments,
                          const QString& workingFolder) override {
        m_journal.add(QStringLiteral("run %1 [%2] in %3").arg(program, arguments.join(u'|'), workingFolder));
        return starts;
    }

private:
    Journal& m_journal;
};

// One scripted answer of the control device to an overlapped read.
struct SimRead {
    enum Kind {
        Immediate,      // completes at once: status (0 with the bytes, or an error)
        Pending,        // pending, then ends at once with the bytes and the result below
        PendingForever, // pending until cancelled
    };
    Kind kind = Immediate;
    std::vector<std::uint8_t> data;
    std::uint32_t status = 0;          // Immediate only
    bool resultSucceeded = true;       // Pending only
    std::uint32_t resultLastError = 0; // Pending only
};

class SimControlDevice final : public kv::ControlDevicePort {
public:
    explicit SimControlDevice(Journal& journal) : m_journal(journal) {}

    // Device paths that open; answers and records of the requests.
    std::set<QString> devicePaths{QStringLiteral("\\\\.\\mfltdrv00001")};
    std::vector<std::uint8_t> syncReply; // written over the buffer of a synchronous request
    std::uint32_t syncStatus = 0;

    struct ReadCall {
        std::thread::id thread;
        std::uint32_t code = 0;
        std::uint32_t inputLength = 0;
        std::uint32_t outputLength = 0;
    };

    void script(SimRead read) {
        std::lock_guard lock(m_mutex);
        m_script.push_back(std::move(read));
    }
    std::vector<ReadCall> reads() const {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }
    std::vector<std::vector<std::uint8_t>> syncInputs() const {
        std::lock_guard lock(m_mutex);
        return m_syncInputs;
    }
    int openHandles() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_open.size());
    }
    int cancels() const {
        std::lock_guard lock(m_mutex);
        return m_cancels;
    }
    bool pendingOutstanding() const {
        std::lock_guard lock(m_mutex);
        return m_pending.has_value();
    }

    kv::ControlDeviceHandle open(const QString& path, bool overlapped) override {
        m_journal.add(QStringLiteral("open %1 %2")
                          .arg(path, overlapped ? QStringLiteral("overlapped") : QStringLiteral("sync")));
        std::lock_guard lock(m_mutex);
        if (devicePaths.count(path) == 0)
            return kv::InvalidControlDeviceHandle;
        const kv::ControlDeviceHandle h = ++m_next;
        m_open.insert(h);
        return h;
    }
    void close(kv::ControlDeviceHandle handle) override {
        m_journal.add(QStringLiteral("close"));
        std::lock_guard lock(m_mutex);
        m_open.erase(handle);
    }
    std::uint32_t deviceIoControl(kv::ControlDeviceHandle handle, std::uint32_t code, const void* input,
                                  std::uint32_t inputLength, void* output, std::uint32_t outputLength,
                                  std::uint32_t& bytesReturned, kv::TdnOverlapped* overlapped) override {
        std::unique_lock lock(m_mutex);
        bytesReturned = 0;
        if (m_open.count(handle) == 0)
            return kv::ERROR_INVALID_HANDLE_CODE;
        if (overlapped == nullptr) {
            const auto* in = static_cast<const std::uint8_t*>(input);
            m_syncInputs.emplace_back(in, in + inputLength);
            m_syncCodes.push_back(code);
            const std::uint32_t n =
                std::min<std::uint32_t>(outputLength, static_cast<std::uint32_t>(syncReply.size()));
            if (n > 0)
                std::copy_n(syncReply.begin(), n, static_cast<std::uint8_t*>(output));
            bytesReturned = n;
            return syncStatus;
        }
        m_reads.push_back({std::this_thread::get_id(), code, inputLength, outputLength});
        SimRead read;
        read.kind = SimRead::PendingForever;
        if (!m_script.empty()) {
            read = std::move(m_script.front());
            m_script.pop_front();
        }
        const std::uint32_t n =
            std::min<std::uint32_t>(outputLength, static_cast<std::uint32_t>(read.data.size()));
        if (n > 0)
            std::copy_n(read.data.begin(), n, static_cast<std::uint8_t*>(output));
        switch (read.kind) {
        case SimRead::Immediate:
            bytesReturned = read.status == 0 ? n : 0;
            return read.status;
        case SimRead::Pending:
            m_result = {read.resultSucceeded, n, read.resultLastError};
            overlapped->hEvent->set();
            return kv::ERROR_IO_PENDING_CODE;
        case SimRead::PendingForever:
            m_pending = overlapped;
            return kv::ERROR_IO_PENDING_CODE;
        }
        return kv::ERROR_INVALID_PARAMETER_CODE;
    }
    void cancelIo(kv::ControlDeviceHandle, kv::TdnOverlapped& overlapped) override {
        std::lock_guard lock(m_mutex);
        ++m_cancels;
        if (m_pending == &overlapped)
            m_pending.reset();
    }
    kv::TdnOverlappedResult getOverlappedResult(kv::ControlDeviceHandle, kv::TdnOverlapped&) override {
        std::lock_guard lock(m_mutex);
        return m_result;
    }
    std::vector<std::uint32_t> syncCodes() const {
        std::lock_guard lock(m_mutex);
        return m_syncCodes;
    }

private:
    Journal& m_journal;
    mutable std::mutex m_mutex;
    kv::ControlDeviceHandle m_next = 100;
    std::set<kv::ControlDeviceHandle> m_open;
    std::deque<SimRead> m_script;
    std::vector<ReadCall> m_reads;
    std::vector<std::vector<std::uint8_t>> m_syncInputs;
    std::vector<std::uint32_t> m_syncCodes;
    std::optional<kv::TdnOverlapped*> m_pending;
    kv::TdnOverlappedResult m_result;
    int m_cancels = 0;
};

// A timer the test fires by hand.
class ManualTimer final : public kv::DriverTimer {
public:
    void setInterval(std::chrono::milliseconds i) override { m_interval = i; }
    std::chrono::milliseconds interval() const override { return m_interval; }
    void setEnabled(bool e) override {
        m_enabled = e;
        if (e)
            ++starts;
    }
    bool isEnabled() const override { return m_enabled; }
    void setOnTimer(std::function<void()> tick) override { m_tick = std::move(tick); }
    // Fires when enabled, as a real timer would.
    bool fire() {
        if (!m_enabled || !m_tick)
            return false;
        m_tick();
        return true;
    }
    int starts = 0;

private:
    std::chrono::milliseconds m_interval{0};
    bool m_enabled = false;
    std::function<void()> m_tick;
};

class ManualWatcher final : public kv::DriverDeviceWatcher {
public:
    ManualWatcher(std::function<void()> a, std::function<void()> r)
        : arrival(std::move(a)), removal(std::move(r)) {}
    QObject* eventSender() override { return &sender; }
    std::function<void()> arrival;
    std::function<void()> removal;
    QObject sender;
};

// The whole simulated system, with the ports wired for a TdnSTDCommand.
struct SimulatedWindows {
    Journal journal;
    std::shared_ptr<SimSystemInfo> system = std::make_shared<SimSystemInfo>();
    std::shared_ptr<SimDevices> devices = std::make_shared<SimDevices>(journal);
    std::shared_ptr<SimServices> services = std::make_shared<SimServices>(journal);
    std::shared_ptr<SimFiles> files = std::make_shared<SimFiles>(journal);
    std::shared_ptr<SimPrograms> programs = std::make_shared<SimPrograms>(journal);
    std::shared_ptr<SimControlDevice> control = std::make_shared<SimControlDevice>(journal);
    ManualTimer* timer = nullptr;     // owned by the component
    ManualWatcher* watcher = nullptr; // owned by the component

    kv::TdnSTDCommandPorts ports() {
        kv::TdnSTDCommandPorts p;
        p.System = system;
        p.Devices = devices;
        p.Services = services;
        p.Files = files;
        p.Programs = programs;
        p.Control = control;
        p.MakeTimer = [this] {
            auto t = std::make_unique<ManualTimer>();
            timer = t.get();
            return std::unique_ptr<kv::DriverTimer>(std::move(t));
        };
        p.MakeWatcher = [this](std::function<void()> a, std::function<void()> r) {
            auto w = std::make_unique<ManualWatcher>(std::move(a), std::move(r));
            watcher = w.get();
            return std::unique_ptr<kv::DriverDeviceWatcher>(std::move(w));
        };
        p.Pause = [this](std::chrono::milliseconds d) {
            journal.add(QStringLiteral("pause %1").arg(d.count()));
        };
        return p;
    }
};

} // namespace kvtest
