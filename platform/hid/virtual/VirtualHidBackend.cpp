// The virtual HID backend: emulated devices that serve the protocol of VirtualHidProtocol.h on sockets
// in the private virtual HID folder. A device's lock is the lock file "<name>.sock.lock" beside its
// socket (mode 0600, as the folder is private; it stays when the device goes, for a lock file removed
// while one program holds it would let the next take a lock on a new file beside it).

#include "platform/hid/HidBackend.h"
#include "platform/hid/virtual/VirtualHidDevice.h"
#include "platform/hid/virtual/VirtualHidProtocol.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QString>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kv::hid {

namespace {

bool isDeviceSocketName(const std::string& name) {
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0;
}

// A socket (not a link or another file) at a path short enough to connect to.
bool isDeviceSocket(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && path.size() <= vhid::kMaxSocketPath;
}

// The device sockets in `dir`, sorted: "*.sock" entries that are sockets.
std::vector<std::string> listDeviceSockets(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const std::string path = dir + "/" + name;
        if (isDeviceSocketName(name) && isDeviceSocket(path))
            out.push_back(path);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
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

// Arrival and removal of device sockets, from inotify events on the folder. Each creation and removal
// is its own event, so a device that goes and comes back between two looks is still reported (a socket
// made again may well get the inode number of the one just removed).
class VirtualHotplugMonitor final : public HotplugMonitor {
public:
    explicit VirtualHotplugMonitor(QObject* parent) : HotplugMonitor(parent) {
        std::string error;
        m_dir = vhid::deviceDir(&error);
        if (m_dir.empty()) {
            m_error = QString::fromStdString(error);
            return;
        }
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0 || ::inotify_add_watch(m_fd, m_dir.c_str(),
                                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
            m_error = QStringLiteral("cannot watch %1").arg(QString::fromStdString(m_dir));
            closeWatch();
            return;
        }
        for (const std::string& path : listDeviceSockets(m_dir))
            m_known.insert(path);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    }
    ~VirtualHotplugMonitor() override { closeWatch(); }

    bool isActive() const override { return m_fd >= 0; }
    QString lastError() const override { return m_error; }

private:
    std::string m_dir;
    QString m_error;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::set<std::string> m_known;

    void closeWatch() {
        delete m_notifier;
        m_notifier = nullptr;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    void readEvents() {
        alignas(inotify_event) char buffer[4096];
        // A bounded number of reads per wake-up; the notifier fires again for anything left.
        for (int round = 0; round < 16 && m_fd >= 0; ++round) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                if (at > n)
                    break;
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    m_error = QStringLiteral("%1 went away").arg(QString::fromStdString(m_dir));
                    for (const std::string& p : std::exchange(m_known, {}))
                        Q_EMIT deviceRemoved(QString::fromStdString(p));
                    closeWatch();
                    return;
                }
                if (ev->len == 0)
                    continue;
                const std::string name(ev->name, ::strnlen(ev->name, ev->len));
                if (!isDeviceSocketName(name))
                    continue;
                const std::string path = m_dir + "/" + name;
                if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
                    if (m_known.erase(path) != 0)
                        Q_EMIT deviceRemoved(QString::fromStdString(path));
                } else if ((ev->mask & (IN_CREATE | IN_MOVED_TO)) && isDeviceSocket(path)) {
                    if (!m_known.insert(path).second)
                        Q_EMIT deviceRemoved(QString::fromStdString(path));
                    Q_EMIT deviceArrived(QString::fromStdString(path));
                }
            }
        }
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
        for (const std::string& path : listDeviceSockets(dir)) {
            Status st = status::Success;
            const int fd = vhid::connectDevice(path, &st, &error);
            if (fd < 0) {
                if (st == status::AccessDenied)
                    warnOnce(error);
                continue; // a stale socket, or a peer that is not ours
            }
            std::vector<CollectionInfo> collections;
            st = vhid::queryCollections(fd, path, &collections);
            ::close(fd);
            if (st != status::Success) {
                warnOnce(path + ": the device's description was refused (status " + std::to_string(st) + ")");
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

    std::unique_ptr<DeviceLock> lockDevice(const std::string& deviceFile) override {
        // Only the sockets of our folder: the lock file goes beside one of them.
        const std::string dir = vhid::deviceDir();
        const std::size_t slash = deviceFile.rfind('/');
        if (dir.empty() || slash == std::string::npos || deviceFile.substr(0, slash) != dir ||
            !isDeviceSocketName(deviceFile.substr(slash + 1)) || !isDeviceSocket(deviceFile))
            return nullptr;
        return DeviceLock::onLockFile(deviceFile + ".lock");
    }
};

} // namespace

std::unique_ptr<HidBackend> createVirtualBackend() {
    return std::make_unique<VirtualBackend>();
}

} // namespace kv::hid
