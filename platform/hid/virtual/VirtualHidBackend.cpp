// The virtual HID backend: emulated devices that serve the protocol of VirtualHidProtocol.h on sockets
// in the private virtual HID folder.

#include "platform/hid/HidBackend.h"
#include "platform/hid/virtual/VirtualHidDevice.h"
#include "platform/hid/virtual/VirtualHidProtocol.h"

#include <QDebug>
#include <QFileSystemWatcher>
#include <QString>

#include <algorithm>
#include <dirent.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::hid {

namespace {

struct SocketEntry {
    std::string path;
    ino_t inode = 0;
};

// The device sockets in `dir`: "*.sock" entries that are sockets (links and other files are ignored).
std::vector<SocketEntry> listDeviceSockets(const std::string& dir) {
    std::vector<SocketEntry> out;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".sock") != 0)
            continue;
        const std::string path = dir + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || path.size() > vhid::kMaxSocketPath)
            continue;
        out.push_back({path, st.st_ino});
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(),
              [](const SocketEntry& a, const SocketEntry& b) { return a.path < b.path; });
    return out;
}

void warnOnce(const std::string& message) {
    static std::mutex mutex;
    static std::string last;
    std::lock_guard lock(mutex);
    if (message == last)
        return;
    last = message;
    qWarning().noquote() << "virtual HID:" << QString::fromStdString(message);
}

class VirtualHotplugMonitor final : public HotplugMonitor {
public:
    explicit VirtualHotplugMonitor(QObject* parent) : HotplugMonitor(parent) {
        std::string error;
        m_dir = vhid::deviceDir(&error);
        if (m_dir.empty()) {
            m_error = QString::fromStdString(error);
            return;
        }
        m_watcher = new QFileSystemWatcher(this);
        if (!m_watcher->addPath(QString::fromStdString(m_dir))) {
            m_error = QStringLiteral("cannot watch %1").arg(QString::fromStdString(m_dir));
            delete m_watcher;
            m_watcher = nullptr;
            return;
        }
        for (const SocketEntry& e : listDeviceSockets(m_dir))
            m_known[e.path] = e.inode;
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { rescan(); });
    }

    bool isActive() const override { return m_watcher != nullptr; }
    QString lastError() const override { return m_error; }

private:
    std::string m_dir;
    QString m_error;
    QFileSystemWatcher* m_watcher = nullptr;
    std::map<std::string, ino_t> m_known;

    void rescan() {
        std::map<std::string, ino_t> now;
        for (const SocketEntry& e : listDeviceSockets(m_dir))
            now[e.path] = e.inode;
        std::vector<std::string> removed;
        std::vector<std::string> arrived;
        for (const auto& [path, inode] : m_known) {
            const auto it = now.find(path);
            if (it == now.end() || it->second != inode)
                removed.push_back(path);
        }
        for (const auto& [path, inode] : now) {
            const auto it = m_known.find(path);
            if (it == m_known.end() || it->second != inode)
                arrived.push_back(path);
        }
        m_known = std::move(now);
        for (const std::string& p : removed)
            Q_EMIT deviceRemoved(QString::fromStdString(p));
        for (const std::string& p : arrived)
            Q_EMIT deviceArrived(QString::fromStdString(p));
    }
};

class VirtualBackend final : public HidBackend {
public:
    std::vector<CollectionInfo> enumerate() override {
        std::vector<CollectionInfo> all;
        std::string error;
        const std::string dir = vhid::deviceDir(&error);
        if (dir.empty()) {
            warnOnce(error);
            return all;
        }
        for (const SocketEntry& e : listDeviceSockets(dir)) {
            Status st = status::Success;
            const int fd = vhid::connectDevice(e.path, &st, &error);
            if (fd < 0) {
                if (st == status::AccessDenied)
                    warnOnce(error);
                continue; // a stale socket, or a peer that is not ours
            }
            vhid::DeviceInfo info;
            st = vhid::queryInfo(fd, &info);
            ::close(fd);
            std::vector<CollectionInfo> collections;
            if (st == status::Success)
                st = vhid::collectionsOf(info, e.path, &collections);
            if (st != status::Success) {
                warnOnce(e.path + ": the device's description was refused (status " + std::to_string(st) +
                         ")");
                continue;
            }
            for (CollectionInfo& c : collections)
                all.push_back(std::move(c));
        }
        return all;
    }

    std::unique_ptr<HidDevice> open(const std::string& path, Status* st) override {
        std::string socketPath;
        int index = 0;
        if (!vhid::splitCollectionPath(path, &socketPath, &index)) {
            if (st)
                *st = status::FileNotFound;
            return nullptr;
        }
        std::string error;
        Status s = status::Success;
        const int fd = vhid::connectDevice(socketPath, &s, &error);
        if (fd < 0) {
            if (s == status::AccessDenied)
                warnOnce(error);
            if (st)
                *st = s;
            return nullptr;
        }
        return vhid::openOnSocket(fd, socketPath, index, st);
    }

    std::unique_ptr<HotplugMonitor> createHotplugMonitor(QObject* parent) override {
        return std::make_unique<VirtualHotplugMonitor>(parent);
    }
};

} // namespace

std::unique_ptr<HidBackend> createVirtualBackend() {
    return std::make_unique<VirtualBackend>();
}

} // namespace kv::hid
