// The link between the two programs, across real processes: finding a window, the nested send
// exchange, posts, timeouts, peers that vanish, and everything the endpoint must refuse.
#include "platform/ipc/MessageSocket.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/ipc/WindowLink.h"

#include "IpcTestMessages.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using namespace kvtest::ipcmsg;
using kv::ipc::WindowEndpoint;
using kv::ipc::WindowMessage;

namespace {

// The peer is started under kPeer and is also given kSelf, so both processes use the same two
// window class names.
const QString kSelf = QStringLiteral("KVTESTA");
const QString kPeer = QStringLiteral("KVTESTB");

// A helper process playing the other program; killed by its process id when the test ends.
class Peer {
public:
    // The helper is killed only if it is still running, so a failed assertion never leaves it
    // behind; kill() waits up to 5 s for it to end.
    ~Peer() { kill(SIGKILL); }

    // A null readyLine returns as soon as the process has started. Otherwise this waits for that
    // exact line on standard output, which is captured while standard error passes through to the
    // test's own output.
    bool start(const QStringList& args, const char* readyLine) {
        m_proc.setProgram(QStringLiteral(KV_TEST_BIN_DIR "/kv_ipc_peer"));
        m_proc.setArguments(args);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start();
        if (!m_proc.waitForStarted(5000))
            return false;
        return readyLine == nullptr || waitForLine(readyLine);
    }
    // The peer prints "listening" once its window exists, so each test can call findWindow
    // immediately after a successful start.
    bool startPeer() { return start({QStringLiteral("peer"), kPeer, kSelf}, "listening"); }

    bool waitForLine(const char* line, std::chrono::milliseconds timeout = 5s) {
        return kvtest::waitFor(
            [&] {
                // Output builds up in m_out across calls, so a line split over two reads still
                // matches. Only whole lines match: "listening" does not match "listening now".
                // m_out is never cleared, so a line seen once keeps matching.
                m_out += m_proc.readAllStandardOutput();
                return m_out.split('\n').contains(QByteArray(line));
            },
            timeout);
    }
    // Polls the process state until it is NotRunning or the timeout passes.
    bool finished(std::chrono::milliseconds timeout = 5s) {
        return kvtest::waitFor([&] { return m_proc.state() == QProcess::NotRunning; }, timeout);
    }
    void signal(int sig) { kvtest::signalProgram(m_proc, sig); }
    // The destructor calls this with SIGKILL, and tests call it with SIGKILL to simulate a crash.
    // A process that has already ended is left alone.
    void kill(int sig) {
        if (m_proc.state() != QProcess::NotRunning) {
            signal(sig);
            m_proc.waitForFinished(5000);
        }
    }
    QProcess& process() { return m_proc; }
    // Returns everything read so far, including lines already matched by waitForLine.
    QByteArray output() {
        m_out += m_proc.readAllStandardOutput();
        return m_out;
    }

private:
    QProcess m_proc;
    QByteArray m_out;
};

class WindowLinkTest : public ::testing::Test {
protected:
    // Ensures a QCoreApplication exists before any QProcess or QTimer is made. The send timeout is
    // process-wide, so it is reset both here and in TearDown; a test that fails after setting 300
    // ms cannot pass that value on to the next test.
    void SetUp() override {
        kvtest::coreApp();
        kv::ipc::setSendTimeout(kv::ipc::kDefaultSendTimeout);
    }
    void TearDown() override { kv::ipc::setSendTimeout(kv::ipc::kDefaultSendTimeout); }

    // This test process's own window, recording what reaches its handler.
    std::unique_ptr<WindowEndpoint> listenSelf(std::set<std::uint32_t> accepted = {kNestedBack, kOrdered,
                                                                                   kEcho}) {
        // Messages outside the accepted set are refused by the endpoint. In
        // BadFramesCloseOnlyTheirConnection, such a message closes the connection that sent it.
        auto endpoint = std::make_unique<WindowEndpoint>(kSelf, std::move(accepted));
        // Every message is recorded before onMessage chooses the answer. With no onMessage set,
        // the answer is 0.
        endpoint->setHandler([this](const WindowMessage& m) -> std::int64_t {
            received.push_back(m);
            if (onMessage)
                return onMessage(m);
            return 0;
        });
        QString error;
        // EXPECT rather than ASSERT, because gtest's ASSERT can only be used in functions that
        // return void. The endpoint is returned even when listen fails.
        EXPECT_TRUE(endpoint->listen(&error)) << error.toStdString();
        return endpoint;
    }

    kvtest::TempHome home;
    // received holds every delivered message in arrival order. onMessage, when set, decides each
    // answer.
    std::vector<WindowMessage> received;
    std::function<std::int64_t(const WindowMessage&)> onMessage;
};

TEST_F(WindowLinkTest, FindWindowFollowsThePeersLife) {
    // Before any peer runs, the lookup finds nothing.
    EXPECT_EQ(kv::ipc::findWindow(kPeer), 0u);

    Peer peer;
    ASSERT_TRUE(peer.startPeer());
    const auto window = kv::ipc::findWindow(kPeer);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(kv::ipc::findWindow(kPeer), window) << "one window, one handle";
    std::int64_t answer = 0;
    // The peer's echo answers 2 * wParam + lParam, as the cases in this file show: 20 and 2 give
    // 42, 1 and 0 give 2.
    ASSERT_TRUE(kv::ipc::sendMessage(window, kEcho, 20, 2, &answer));
    EXPECT_EQ(answer, 42);

    // A clean end removes the window.
    ASSERT_TRUE(kv::ipc::postMessage(window, kQuit, 0, 0));
    ASSERT_TRUE(peer.finished());
    EXPECT_EQ(kv::ipc::findWindow(kPeer), 0u);
    // The handle is not handed to another window later; once its window is gone it keeps failing.
    EXPECT_FALSE(kv::ipc::sendMessage(window, kEcho, 1, 1)) << "the old handle is dead";

    // A killed peer leaves its socket file behind; it must not count as a window, and a new
    // instance must be able to listen in its place.
    Peer killed;
    ASSERT_TRUE(killed.startPeer());
    ASSERT_NE(kv::ipc::findWindow(kPeer), 0u);
    killed.kill(SIGKILL);
    // The leftover socket file alone must not count as a window.
    EXPECT_EQ(kv::ipc::findWindow(kPeer), 0u);

    Peer again;
    ASSERT_TRUE(again.startPeer());
    const auto fresh = kv::ipc::findWindow(kPeer);
    ASSERT_NE(fresh, 0u);
    // A new instance gets a new handle, so the stale handle cannot reach it.
    EXPECT_NE(fresh, window);
    ASSERT_TRUE(kv::ipc::sendMessage(fresh, kEcho, 1, 0, &answer));
    EXPECT_EQ(answer, 2);
}

TEST_F(WindowLinkTest, NestedSendIsServedWhileWaitingAndNothingElseRuns) {
    auto self = listenSelf();
    Peer peer;
    ASSERT_TRUE(peer.startPeer());
    const auto window = kv::ipc::findWindow(kPeer);
    ASSERT_NE(window, 0u);

    bool timerRan = false;
    bool queuedCallRan = false;
    bool inSend = false;
    std::vector<std::string> log;
    // A zero-delay timer and a queued call only run when the event loop turns. If they stay unrun
    // during the send, sendMessage waited without running a general event loop.
    QTimer::singleShot(0, kvtest::coreApp(), [&] { timerRan = true; });
    QMetaObject::invokeMethod(
        kvtest::coreApp(), [&] { queuedCallRan = true; }, Qt::QueuedConnection);
    onMessage = [&](const WindowMessage& m) -> std::int64_t {
        if (m.message == kNestedBack) {
            log.push_back(inSend ? "nested back, inside the send" : "nested back, outside");
            EXPECT_TRUE(m.sent);
            EXPECT_EQ(m.wParam, 4);
            // Neither our timer, our queued call nor the post that arrived just before this send
            // may have run.
            EXPECT_FALSE(timerRan);
            EXPECT_FALSE(queuedCallRan);
            // The handler has already pushed this nested message, so a size of 1 means the peer's
            // earlier post has not been delivered yet.
            EXPECT_EQ(received.size(), 1u) << "the post must wait for the event loop";
            return 50;
        }
        if (m.message == kOrdered)
            log.push_back("post " + std::to_string(m.wParam));
        return 0;
    };

    const auto started = std::chrono::steady_clock::now();
    // The flag tells the handler whether it is running inside the sendMessage call.
    inSend = true;
    std::int64_t answer = 0;
    const bool ok = kv::ipc::sendMessage(window, kNested, 3, 0, &answer);
    inSend = false;
    const auto elapsed = std::chrono::steady_clock::now() - started;

    ASSERT_TRUE(ok);
    EXPECT_EQ(answer, 1050) << "the peer's handler saw our nested answer and then returned";
    // Well under the 5 s default timeout, so the send finished on the peer's answer rather than by
    // running out of time.
    EXPECT_LT(elapsed, 1s);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "nested back, inside the send");
    EXPECT_FALSE(timerRan);
    EXPECT_FALSE(queuedCallRan);

    // Back in the event loop: everything that waited runs now, the post included.
    ASSERT_TRUE(kvtest::waitFor([&] { return timerRan && queuedCallRan && log.size() == 2; }, 5s));
    EXPECT_EQ(log[1], "post " + std::to_string(kMarkerPost));
    // The post is delivered with sent false, unlike the nested send.
    EXPECT_FALSE(received.back().sent);
}

TEST_F(WindowLinkTest, PostsArriveInOrderBothWays) {
    constexpr int kCount = 100;
    auto self = listenSelf();
    Peer peer;
    ASSERT_TRUE(peer.startPeer());
    const auto window = kv::ipc::findWindow(kPeer);
    ASSERT_NE(window, 0u);

    // Peer -> us: delivered from our event loop, never inside the post.
    std::int64_t posted = 0;
    // The peer posts kCount messages to us and answers with how many it posted.
    ASSERT_TRUE(kv::ipc::sendMessage(window, kPostMeN, kCount, 0, &posted));
    EXPECT_EQ(posted, kCount);
    ASSERT_TRUE(kvtest::waitFor([&] { return received.size() == kCount; }, 5s));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(received[static_cast<std::size_t>(i)].message, kOrdered);
        // wParam carries the index, so this checks both the order and that no message was lost.
        EXPECT_EQ(received[static_cast<std::size_t>(i)].wParam, i);
        EXPECT_FALSE(received[static_cast<std::size_t>(i)].sent);
    }

    // Us -> peer.
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(kv::ipc::postMessage(window, kOrdered, i, 0));
    std::int64_t inOrder = 0;
    // Posts are asynchronous, so the peer is polled with sends. A negative answer ends the wait at
    // once, so the check below reports it instead of timing out.
    ASSERT_TRUE(kvtest::waitFor(
        [&] {
            return kv::ipc::sendMessage(window, kQueryOrdered, 0, 0, &inOrder) &&
                   (inOrder == kCount || inOrder < 0);
        },
        5s));
    EXPECT_EQ(inOrder, kCount);
}

TEST_F(WindowLinkTest, MessagesToNobodyAreDroppedSilently) {
    EXPECT_EQ(kv::ipc::findWindow(QStringLiteral("KVNOBODY")), 0u);
    // Handle 0 is refused by every call.
    EXPECT_FALSE(kv::ipc::postMessage(0, kOrdered, 1, 2));
    EXPECT_FALSE(kv::ipc::sendMessage(0, kEcho, 1, 2));
    EXPECT_FALSE(kv::ipc::activateWindow(0));
    EXPECT_FALSE(kv::ipc::postMessage(12345, kOrdered, 1, 2)) << "a handle never given out";
    // Names that are empty, or that contain a slash, a leading dot or a space, find nothing.
    for (const char* name : {"", "../KVTESTB", "a/b", ".hidden", "with space"})
        EXPECT_EQ(kv::ipc::findWindow(QString::fromLatin1(name)), 0u) << name;

    // A peer that ended between lookup and post: no error, no signal.
    Peer peer;
    ASSERT_TRUE(peer.startPeer());
    const auto window = kv::ipc::findWindow(kPeer);
    ASSERT_NE(window, 0u);
    peer.kill(SIGKILL);
    EXPECT_FALSE(kv::ipc::postMessage(window, kOrdered, 1, 2));
    // The second post checks that the failure repeats and that the test process keeps running.
    EXPECT_FALSE(kv::ipc::postMessage(window, kOrdered, 1, 2));
}

TEST_F(WindowLinkTest, FrozenPeerMakesTheSendTimeOut) {
    Peer peer;
    ASSERT_TRUE(peer.startPeer());
    const auto window = kv::ipc::findWindow(kPeer);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(kv::ipc::sendTimeout(), 5000ms) << "programs wait 5 s unless told otherwise";

    // With a 300 ms timeout the test stays short. SIGSTOP freezes the peer without closing its
    // socket, so only the timeout can end the send.
    kv::ipc::setSendTimeout(300ms);
    peer.signal(SIGSTOP);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(kv::ipc::sendMessage(window, kEcho, 1, 0));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 3s);

    // Thawed, the peer answers the old send late; that stale answer must not be taken for the next.
    peer.signal(SIGCONT);
    kv::ipc::setSendTimeout(5s);
    std::int64_t answer = 0;
    ASSERT_TRUE(kv::ipc::sendMessage(window, kEcho, 10, 1, &answer));
    EXPECT_EQ(answer, 21);
}

TEST_F(WindowLinkTest, PeerVanishingMidSendIsAnOrdinaryFailure) {
    Peer peer;
    ASSERT_TRUE(peer.startPeer());
    const auto window = kv::ipc::findWindow(kPeer);
    ASSERT_NE(window, 0u);
    const auto started = std::chrono::steady_clock::now();
    // kVanish makes the peer end while handling the send. The failure comes from the closed
    // connection, long before the 5 s default.
    EXPECT_FALSE(kv::ipc::sendMessage(window, kVanish, 0, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "no need to wait for the timeout";
    ASSERT_TRUE(peer.finished());
    EXPECT_EQ(kv::ipc::findWindow(kPeer), 0u);
}

TEST_F(WindowLinkTest, ActivateIsARequestOfItsOwn) {
    Peer peer;
    ASSERT_TRUE(peer.startPeer());
    const auto window = kv::ipc::findWindow(kPeer);
    ASSERT_NE(window, 0u);
    // Not reachable as an ordinary message.
    EXPECT_FALSE(kv::ipc::postMessage(window, kv::ipc::kActivateRequest, 0, 0));
    EXPECT_FALSE(kv::ipc::sendMessage(window, kv::ipc::kActivateRequest, 0, 0));
    ASSERT_TRUE(kv::ipc::activateWindow(window));
    EXPECT_TRUE(peer.waitForLine("activated"));
    std::int64_t answer = 0;
    // The link still works normally after activation.
    EXPECT_TRUE(kv::ipc::sendMessage(window, kEcho, 1, 1, &answer));
    EXPECT_EQ(answer, 3);
}

// Raw connections to our own endpoint, for frames no well-behaved sender produces.
int rawConnect() {
    // Connects straight to our endpoint's socket file, without going through findWindow. Callers
    // treat a negative result as failure.
    return kv::ipc::detail::connectToWindow(kv::ipc::detail::runtimePath(kSelf, ".sock", nullptr));
}

// Waits (serving our event loop) until the connection is closed by the other side.
bool closedByPeer(int fd) {
    return kvtest::waitFor(
        [&] {
            // A zero poll timeout never blocks, so waitFor keeps serving the loop. Reading 0
            // bytes, or any error other than EAGAIN, counts as closed.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                return false;
            char buf[64];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            return n == 0 || (n < 0 && errno != EAGAIN);
        },
        5s);
}

// Sends a valid send frame on a raw connection and waits (serving our loop) for its answer.
std::optional<std::int64_t> rawEcho(int fd, std::int64_t w, std::uint32_t seq) {
    using namespace kv::ipc;
    // Frame fields are message, kind, sequence, wParam and lParam.
    if (!detail::writeFrame(fd, {kEcho, FrameKind::Send, seq, w, 0}, 1s))
        return std::nullopt;
    std::optional<std::int64_t> result;
    kvtest::waitFor(
        [&] {
            MessageFrame reply;
            // Only a Reply carrying our sequence counts; any other frame is read and dropped. No
            // answer within 5 s yields nullopt.
            if (detail::readFrame(fd, &reply) == detail::ReadResult::Frame &&
                reply.kind == FrameKind::Reply && reply.sequence == seq)
                result = reply.wParam;
            return result.has_value();
        },
        5s);
    return result;
}

TEST_F(WindowLinkTest, BadFramesCloseOnlyTheirConnection) {
    using namespace kv::ipc;
    auto self = listenSelf({kEcho, kOrdered});
    // Our handler answers wParam + 1, so rawEcho with 41 expects 42.
    onMessage = [](const WindowMessage& m) -> std::int64_t { return m.wParam + 1; };

    auto frame = [](std::uint32_t msg, FrameKind kind) {
        // A well-formed frame with sequence 7, wParam 1 and lParam 2.
        const FrameBytes b = encodeFrame({msg, kind, 7, 1, 2});
        return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
    };
    QByteArray badKind = frame(kEcho, FrameKind::Send);
    // Byte 4 holds the kind: 9 gives an unknown kind, and 0 gives the "kind zero" case below.
    badKind[4] = 9;
    QByteArray zeroKind = badKind;
    zeroKind[4] = 0;
    // A well-formed frame is 25 bytes, so left(24) is one byte short.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty packet", QByteArray()},
        {"short packet", QByteArray(7, '\x01')},
        {"one byte short", frame(kEcho, FrameKind::Send).left(24)},
        {"one byte long", frame(kEcho, FrameKind::Send) + '\0'},
        {"unknown kind", badKind},
        {"kind zero", zeroKind},
        {"a reply sent to a window", frame(kEcho, FrameKind::Reply)},
        {"unaccepted message", frame(9999, FrameKind::Send)},
        {"internal device action", frame(kInternal, FrameKind::Post)},
        {"activate as a send", frame(kActivateRequest, FrameKind::Send)},
    };

    // The good connection is opened before any bad one and stays open through every case.
    const int good = rawConnect();
    ASSERT_GE(good, 0);
    // Each echo gets a new sequence number, starting at 101, so its reply cannot be mistaken for
    // an earlier one.
    std::uint32_t seq = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int bad = rawConnect();
        ASSERT_GE(bad, 0);
        // MSG_NOSIGNAL keeps a connection closed by the endpoint from raising SIGPIPE in the test.
        // An empty packet sends 0 bytes, which equals its size.
        ASSERT_EQ(::send(bad, c.bytes.constData(), static_cast<std::size_t>(c.bytes.size()), MSG_NOSIGNAL),
                  c.bytes.size());
        EXPECT_TRUE(closedByPeer(bad));
        ::close(bad);
        EXPECT_EQ(rawEcho(good, 41, ++seq), 42) << "the other connection keeps working";
    }
    ::close(good);
    for (const auto& m : received)
        EXPECT_EQ(m.message, kEcho) << "only the good connection's messages reached the handler";
    // One good echo per case, and no bad frame ever reached the handler.
    EXPECT_EQ(received.size(), std::size(cases));
    // The closed bad connections and the good one are all dropped by the endpoint.
    EXPECT_TRUE(kvtest::waitFor([&] { return self->connectionCount() == 0; }, 5s));
}

// Gives the calling (forked) process uid 65534 while keeping the right to pass through folders, so that
// it can reach the socket of a process of another user: only the peer check stands in its way.
bool becomeNobodyAbleToReachFiles() {
    // KEEPCAPS keeps the permitted capabilities across the change of user. Groups and gid are
    // changed before uid, because after the uid drop the process may no longer change them.
    if (::prctl(PR_SET_KEEPCAPS, 1) != 0 || ::setgroups(0, nullptr) != 0 ||
        ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
        return false;
    // Version 3 uses two data words. Both capabilities lie below bit 32, so only the first word is
    // set; the change of uid clears the effective set, and capset restores these two.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    const std::uint32_t caps = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective = caps;
    data[0].permitted = caps;
    // The euid check confirms that the change of user took effect.
    return ::syscall(SYS_capset, &header, data) == 0 && ::geteuid() == 65534;
}

TEST_F(WindowLinkTest, ConnectionFromAnotherUserIsRefused) {
    // Only root can fork a child and switch it to another user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    auto self = listenSelf({kEcho});
    // The path is computed before the fork, because the child's own lookup refuses the folder.
    const QByteArray path = kv::ipc::detail::runtimePath(kSelf, ".sock", nullptr);
    ASSERT_FALSE(path.isEmpty());

    // The child leaves only through _exit, so no gtest or Qt cleanup runs twice. Exit codes 10 to
    // 13 name the step that failed; 0 means the connection was refused.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        using namespace kv::ipc;
        if (!becomeNobodyAbleToReachFiles())
            ::_exit(10);
        // Our own lookup refuses a runtime folder that belongs to someone else.
        if (findWindow(kSelf) != 0)
            ::_exit(11);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(12);
        const FrameBytes b = encodeFrame({kEcho, FrameKind::Send, 1, 5, 0});
        // A failed send counts as refused, because the endpoint may already have closed the
        // connection.
        if (::send(fd, b.data(), b.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(b.size()))
            ::_exit(0); // already closed: refused
        pollfd p{fd, POLLIN, 0};
        // Neither an answer nor a close within 5 s gives 13.
        if (::poll(&p, 1, 5000) <= 0)
            ::_exit(13);
        std::uint8_t buf[64];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        ::_exit(n <= 0 ? 0 : 1); // 1: it was answered
    }
    int status = 0;
    // waitpid with WNOHANG inside waitFor keeps our event loop serving the endpoint while the
    // child tries to connect; a blocking wait would stall the endpoint.
    ASSERT_TRUE(kvtest::waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10s));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(received.empty());
    // The refused connection is no longer held by the endpoint.
    EXPECT_EQ(self->connectionCount(), 0);
}

TEST_F(WindowLinkTest, RuntimeFolderOpenToOthersIsRefused) {
    auto probe = std::make_unique<WindowEndpoint>(kSelf, std::set<std::uint32_t>{kEcho});
    // The runtime path for "x" with an empty suffix; everything before its last slash is the
    // runtime folder.
    const QByteArray dir = kv::ipc::detail::runtimePath(QStringLiteral("x"), "", nullptr);
    ASSERT_FALSE(dir.isEmpty());
    const QByteArray folder = dir.left(dir.lastIndexOf('/'));
    // At 0755 the folder is readable by others, and both listen and findWindow must refuse it.
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    QString error;
    EXPECT_FALSE(probe->listen(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(kv::ipc::findWindow(kSelf), 0u);
    // With 0700 restored, the same endpoint can listen after its earlier refusal.
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    EXPECT_TRUE(probe->listen(&error)) << error.toStdString();
}

TEST_F(WindowLinkTest, SecondListenerUnderTheSameClassIsRefused) {
    auto first = listenSelf();
    WindowEndpoint second(kSelf, {kEcho});
    // A second listener under the same class is refused while the first one exists.
    EXPECT_FALSE(second.listen());
    // Closing the second must not remove the first one's socket.
    second.close();
    onMessage = [](const WindowMessage& m) -> std::int64_t { return m.wParam; };
    const auto window = kv::ipc::findWindow(kSelf);
    ASSERT_NE(window, 0u);
    std::int64_t answer = 0;
    // The handler answers wParam, so a send of 9 to our own window returns 9.
    EXPECT_TRUE(kv::ipc::sendMessage(window, kEcho, 9, 0, &answer)) << "a send to our own window is served";
    EXPECT_EQ(answer, 9);
    first->close();
    // Closing the first listener removes the window.
    EXPECT_EQ(kv::ipc::findWindow(kSelf), 0u);
}

} // namespace
