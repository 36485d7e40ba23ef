/*
 * Runs each callback on its own detached thread. Live workers are counted under one mutex, so
 * ActiveCount and WaitForAll can tell when all of them have ended.
 */
#include "core/WorkerThread.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace kv {

namespace {
std::mutex g_activeMutex;
std::condition_variable g_activeDone;
int g_active = 0;
} // namespace

TdnThread::TdnThread(TThreadCallFunction func, std::vector<unsigned char> copy)
    : FFunc(std::move(func)), FBuffer(std::move(copy)) {}

void TdnThread::Execute() {
    if (FFunc) {
        try {
            FFunc(FBuffer.data(), static_cast<std::uint32_t>(FBuffer.size()));
        } catch (...) {
            // The caller gets no notice of completion; an error of the callback ends only its call.
        }
    }
    FFunc = nullptr;
    // Swapping with an empty vector frees the copy's storage, not just its contents.
    std::vector<unsigned char>().swap(FBuffer);
}

void TdnThread::ThreadCallFunction(TThreadCallFunction Func, const void* Buffer, std::uint32_t BufferSize) {
    if (BufferSize == 0 || Buffer == nullptr || !Func)
        return;
    std::vector<unsigned char> copy(BufferSize);
    std::memcpy(copy.data(), Buffer, BufferSize);
    std::unique_ptr<TdnThread> worker(new TdnThread(std::move(Func), std::move(copy)));
    {
        std::lock_guard lock(g_activeMutex);
        // The count goes up before the thread exists, so WaitForAll cannot see zero while a worker
        // is about to start.
        ++g_active;
    }
    try {
        std::thread([w = std::move(worker)]() mutable {
            w->Execute();
            // The worker is destroyed before the count drops, so a true WaitForAll means no worker
            // object is left.
            w.reset();
            std::lock_guard lock(g_activeMutex);
            --g_active;
            g_activeDone.notify_all();
        }).detach();
    } catch (...) {
        // The thread could not start: the count is undone, and the error reaches the caller.
        std::lock_guard lock(g_activeMutex);
        --g_active;
        g_activeDone.notify_all();
        throw;
    }
}

int TdnThread::ActiveCount() {
    std::lock_guard lock(g_activeMutex);
    return g_active;
}

bool TdnThread::WaitForAll(std::chrono::milliseconds timeout) {
    std::unique_lock lock(g_activeMutex);
    // The predicate guards against spurious wakeups; with a count of zero it returns true at once.
    return g_activeDone.wait_for(lock, timeout, [] { return g_active == 0; });
}

} // namespace kv
