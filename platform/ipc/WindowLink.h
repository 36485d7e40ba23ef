#pragma once
// The sending side between the programs: find another program's main window by its class name, post
// or send it a message, ask it to show and raise itself. A window exists while its program listens
// (WindowEndpoint); the handle stands for the connection to it and turns invalid when that program
// ends. Use it from the main thread.
//
// sendMessage waits until the receiver's handler has returned, at most the send timeout (5 s unless
// changed): a hung peer must not freeze us. While it waits it serves the messages that other programs
// send to this program's own endpoints (so that the receiver may send back from inside its handler),
// and nothing else: no timers, no posted messages, no other events run meanwhile.

#include <QString>

#include <chrono>
#include <cstdint>

namespace kv::ipc {

using WindowHandle = std::uint64_t; // 0: no window

inline constexpr std::chrono::milliseconds kDefaultSendTimeout{5000};

// The handle of the listening window of that class (any title), 0 when there is none or when its
// process does not run as our user.
WindowHandle findWindow(const QString& className);

// Queues a message into the window's event loop without waiting; false (and nothing else happens)
// when the window is gone or cannot take it now. The activate request is no ordinary message and is
// refused here.
bool postMessage(WindowHandle window, std::uint32_t message, std::int64_t wParam, std::int64_t lParam);

// Runs the window's handler for the message and waits for its result (*result when given). False when
// the window is gone, vanished meanwhile, or did not answer within the send timeout.
bool sendMessage(WindowHandle window, std::uint32_t message, std::int64_t wParam, std::int64_t lParam,
                 std::int64_t* result = nullptr);

// Asks the window's program to show and raise its main window (a post).
bool activateWindow(WindowHandle window);

// How long sendMessage waits for an answer. Tests shorten it; programs keep the default.
void setSendTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds sendTimeout();

} // namespace kv::ipc
