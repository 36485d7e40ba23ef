#pragma once
// Serves one FirmwareModel to the virtual HID backend (protocol: platform/hid/virtual/VirtualHidProtocol.h),
// on a socket file and/or on sockets handed in directly (the in-process pairs of the tests).
// A thread of its own answers the requests; every public call is thread-safe.

#include "sim/FirmwareModel.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::sim {

struct DeviceIdentity {
    std::string name = "kvmouse";
    std::uint16_t vendorId = 0x7A4B;
    std::uint16_t productId = 0x0101;
    std::uint16_t version = 0x0100;
    int interfaceNumber = -1; // -1: no interface number (not a composite device)
};

class DeviceServer {
public:
    DeviceServer(const DeviceIdentity& identity,
                 FirmwareModel::Layout layout = FirmwareModel::Layout::VendorOnly);
    ~DeviceServer();
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;

    const DeviceIdentity& identity() const { return m_identity; }
    // Messages about refused peers and frames (for the emulator's standard error); called on the
    // server's thread with its lock held.
    void setLogger(std::function<void(const std::string&)> logger);

    // Serves on the socket file `path` (a stale socket there is replaced; a served one is refused).
    bool listen(const std::string& path, std::string* error);
    std::string socketPath() const;

    // Takes a connected socket (in-process use). The peer uid is checked; a refused socket is closed.
    bool adopt(int fd, std::string* error = nullptr);

    // Unplug: the socket file goes and every open connection is cut (handles see "device not
    // connected"). Plug: serving again (on the same socket file when there is one). False when the
    // device already was in that state, or (plug) when the socket cannot be made.
    bool unplug();
    bool plug(std::string* error = nullptr);
    bool isPlugged() const;
    // Unplugs the device once `calls` more feature calls (set or get) have been answered: the next
    // call after them finds no device (an unplug in the middle of a sequence of calls). False when the
    // device is unplugged already or `calls` is below 1. A plug or unplug in between cancels it.
    bool unplugAfter(int calls);
    // Feature calls still to be answered before such an unplug; 0 when none is pending.
    int pendingUnplug() const;

    // Sends an input report to every open handle of the collection that declares its report ID (all
    // handles when no collection does). Returns the number of handles it reached.
    std::size_t sendInput(const Bytes& report);
    bool pressButton(int index, std::size_t* reached = nullptr);
    bool switchProfile(int profile, std::size_t* reached = nullptr);
    bool changeDpiStage(int stage, std::size_t* reached = nullptr);

    // Runs `fn` with the model under the server's lock.
    void withModel(const std::function<void(FirmwareModel&)>& fn);

    std::size_t connectionCount() const;
    std::size_t openHandleCount() const;
    static constexpr std::size_t kMaxConnections = 64;
    // How long a reply may wait for room in a client's socket before the client is dropped.
    static constexpr int kReplySendTimeoutMs = 1000;

private:
    struct Connection {
        int fd = -1;
        int collection = 0; // bound collection (1-based), 0 before OPEN
        bool closing = false;
    };

    DeviceIdentity m_identity;
    mutable std::mutex m_mutex;
    FirmwareModel m_model;
    Bytes m_infoPayload;
    int m_collectionCount = 0;
    std::map<int, int> m_featureOwner; // report ID -> collection
    std::map<int, int> m_inputOwner;
    std::map<int, int> m_outputOwner;
    std::function<void(const std::string&)> m_logger;

    std::string m_socketPath;
    int m_listenFd = -1;
    unsigned long m_boundInode = 0; // of the socket file we made, so that we never remove another's
    bool m_plugged = true;
    int m_unplugAfter = 0; // feature calls before a pending unplug; 0 = none
    std::vector<Connection> m_connections;
    std::vector<int> m_toClose; // closed by the server thread

    int m_wakeFd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    void run();
    void wake();
    void log(const std::string& message);
    bool bindListener(std::string* error); // with m_mutex held
    void dropListener();                   // with m_mutex held
    void handleReadable(Connection& c);    // with m_mutex held
    void cut(Connection& c);               // with m_mutex held
    bool unplugLocked();                   // with m_mutex held
    std::size_t sendInputLocked(const Bytes& report);
};

} // namespace kv::sim
