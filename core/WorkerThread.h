#pragma once
// TdnThread: runs one callback once on a new thread with a private copy of the caller's buffer, and
// lets the caller go on at once. Each call keeps its own callback and copy, so calls made in quick
// succession each run once with their own bytes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

// The callback: called on the worker thread with the private copy and its size in bytes. Bind the
// object it acts on into the function (a lambda capturing it, or std::bind_front(&T::method, obj)).
using TThreadCallFunction = std::function<void(void* Buffer, std::uint32_t BufferSize)>;

class TdnThread {
public:
    TdnThread(const TdnThread&) = delete;
    TdnThread& operator=(const TdnThread&) = delete;
    ~TdnThread() = default;

    // BufferSize 0 (or no buffer or no callback): nothing happens and no thread is started. Otherwise
    // copies BufferSize bytes of Buffer, starts a worker that calls Func with the copy, and returns at
    // once: no handle, no result, no notice of completion. The caller may change or free its buffer as
    // soon as this returns.
    static void ThreadCallFunction(TThreadCallFunction Func, const void* Buffer, std::uint32_t BufferSize);

    // Workers that have not finished yet (tests, and an orderly end of a program).
    static int ActiveCount();
    // Waits until every worker has finished or the timeout passes; true when none is left.
    static bool WaitForAll(std::chrono::milliseconds timeout);

private:
    TdnThread(TThreadCallFunction func, std::vector<unsigned char> copy);
    // On the worker: calls the callback once with the copy, then frees the copy.
    void Execute();

    TThreadCallFunction FFunc;
    std::vector<unsigned char> FBuffer;
};

} // namespace kv
