#pragma once
// The receiving side of a program's main window: while it listens on <runtime>/<class>.sock the window
// "exists" for the other program (see WindowLink.h). Posted messages are delivered in order from the
// event loop; sent messages are handed to the handler at once (also while this program itself waits
// in sendMessage) and the handler's result goes back to the sender. The request to show and raise the
// window arrives as activateRequested(), in order with the posted messages.
//
// Only peers of our own user are served; a message number outside the accepted set, or anything that
// is no valid frame, closes that one connection and changes nothing else. Use it from the main thread.

#include "platform/ipc/MessageFrame.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

namespace kv::ipc {

struct WindowMessage {
    std::uint32_t message = 0;
    std::int64_t wParam = 0;
    std::int64_t lParam = 0;
    bool sent = false; // true: the sender waits for the handler's result
};

// Handles one message; the result goes back to a sender that waits (it is ignored for posts).
using MessageHandler = std::function<std::int64_t(const WindowMessage&)>;

namespace detail {
struct EndpointTarget;
std::vector<EndpointTarget> endpointTargets();
void serveEndpointTarget(const EndpointTarget& target);
} // namespace detail

class WindowEndpoint : public QObject {
    Q_OBJECT
public:
    // `acceptedMessages`: the message numbers this window takes from other programs; every other
    // number closes the connection that carried it.
    WindowEndpoint(const QString& className, std::set<std::uint32_t> acceptedMessages,
                   QObject* parent = nullptr);
    ~WindowEndpoint() override;

    WindowEndpoint(const WindowEndpoint&) = delete;
    WindowEndpoint& operator=(const WindowEndpoint&) = delete;

    void setHandler(MessageHandler handler);

    // Starts listening. Fails (with the reason in *error) when the runtime folder is refused, the name
    // is unusable, or another live endpoint already listens under this class name. A socket file left
    // behind by a process that died is replaced.
    bool listen(QString* error = nullptr);
    // Stops listening, closes every connection and removes the socket file; queued posts are dropped.
    void close();

    bool isListening() const { return m_listenFd >= 0; }
    QString className() const { return m_className; }
    // Number of peers currently connected (for tests and diagnostics).
    int connectionCount() const { return static_cast<int>(m_connections.size()); }

    // Upper bound of simultaneous peer connections; further ones are closed at once.
    static constexpr int kMaxConnections = 32;

signals:
    void activateRequested();

private:
    struct Connection {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
    };

    friend std::vector<detail::EndpointTarget> detail::endpointTargets();
    friend void detail::serveEndpointTarget(const detail::EndpointTarget& target);

    void acceptPending();
    bool acceptOne();
    void serveConnection(std::uint64_t id);
    bool serveOneFrame(std::uint64_t id);
    void dropConnection(std::uint64_t id);
    bool acceptable(const MessageFrame& frame) const;
    void enqueuePost(const WindowMessage& message);
    void deliverPosted();

    QString m_className;
    std::set<std::uint32_t> m_accepted;
    MessageHandler m_handler;

    int m_listenFd = -1;
    QSocketNotifier* m_listenNotifier = nullptr;
    QByteArray m_socketPath;
    dev_t m_socketDev = 0;
    ino_t m_socketIno = 0;

    std::map<std::uint64_t, Connection> m_connections;
    std::uint64_t m_nextConnectionId = 1;

    std::deque<WindowMessage> m_posted; // activate requests are queued with message kActivateRequest
    bool m_drainScheduled = false;
};

namespace detail {
// One socket of a listening endpoint that a waiting sender polls: the listening socket
// (connection 0) or an accepted connection.
struct EndpointTarget {
    WindowEndpoint* endpoint = nullptr;
    std::uint64_t connection = 0;
    int fd = -1;
};
// Every socket of every listening endpoint of this process.
std::vector<EndpointTarget> endpointTargets();
// Serves one step of the target that poll() reported ready: one accept, or one frame. Targets whose
// endpoint or connection has gone since they were collected are ignored.
void serveEndpointTarget(const EndpointTarget& target);
} // namespace detail

} // namespace kv::ipc
