#pragma once
// Low-level pieces shared by the window endpoint and the sending side: where a window's socket lives,
// connecting with the peer's user checked, and moving single frames over a non-blocking
// AF_UNIX SOCK_SEQPACKET socket (one frame per packet, so a frame can never be split or merged).

#include "platform/ipc/MessageFrame.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace kv::ipc::detail {

// A window class or lock name usable as a file name: 1..64 characters of [A-Za-z0-9_.-], not starting
// with a dot.
bool isPlainName(const QString& name);

// <runtime folder>/<name><suffix> as a native path; empty (with the reason in *error) when the name is
// not plain, the runtime folder is refused, or the path is too long for a socket address.
QByteArray runtimePath(const QString& name, const char* suffix, QString* error);

// True when the process at the other end of the connected socket runs as our user.
bool peerIsOurUser(int fd);

// A non-blocking connection to the listening socket at `path`, the peer's user checked; -1 when nobody
// listens there (or someone else's socket does).
int connectToWindow(const QByteArray& path);

enum class ReadResult { Frame, Empty, Closed, Malformed };
// Reads one packet without waiting. Frame: *frame holds it. Empty: nothing queued. Closed: the peer
// has gone (or the socket failed). Malformed: the packet is no valid frame.
ReadResult readFrame(int fd, MessageFrame* frame);

// Writes one frame. When the socket has no room it waits for it at most `wait` (0: not at all).
bool writeFrame(int fd, const MessageFrame& frame, std::chrono::milliseconds wait);

// True when the connection is still open at both ends (queued data does not count against it).
bool connectionAlive(int fd);

void closeFd(int fd);

} // namespace kv::ipc::detail
