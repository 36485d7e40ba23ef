// The one-shot worker: one call, one thread, its own copy of the caller's bytes.
#include "core/WorkerThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kv::TdnThread;
using namespace std::chrono_literals;

namespace {

// Collects what the callbacks saw; a callback may be held until the test lets it go.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
    bool released = true;

    void method(void* buffer, std::uint32_t size) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return released; });
        calls.emplace_back(static_cast<const char*>(buffer), size);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
    }
    bool waitCalls(std::size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return calls.size() >= n; });
    }
};

} // namespace

TEST(WorkerThread, SizeZeroStartsNothing) {
    ASSERT_TRUE(TdnThread::WaitForAll(5s));
    std::atomic<int> called{0};
    char buffer[4] = {1, 2, 3, 4};
    TdnThread::ThreadCallFunction([&](void*, std::uint32_t) { ++called; }, buffer, 0);
    TdnThread::ThreadCallFunction({}, buffer, sizeof buffer);
    EXPECT_EQ(TdnThread::ActiveCount(), 0);
    EXPECT_TRUE(TdnThread::WaitForAll(1s));
    EXPECT_EQ(called.load(), 0);
}

TEST(WorkerThread, RunsOnItsOwnThreadOnTheBoundObjectWithAPrivateCopy) {
    Recorder recorder;
    recorder.released = false; // hold the callback until the caller has changed its buffer
    char buffer[] = "speed=10";
    TdnThread::ThreadCallFunction(std::bind_front(&Recorder::method, &recorder), buffer, 8);
    std::memset(buffer, 'X', sizeof buffer); // the caller may change its buffer at once
    {
        std::lock_guard lock(recorder.mutex);
        recorder.released = true;
    }
    recorder.changed.notify_all();
    ASSERT_TRUE(recorder.waitCalls(1));
    ASSERT_TRUE(TdnThread::WaitForAll(5s));
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"speed=10"});
    EXPECT_NE(recorder.threads.at(0), std::this_thread::get_id());
}

TEST(WorkerThread, TwoQuickCallsEachRunOnceWithTheirOwnBytes) {
    Recorder recorder;
    recorder.released = false; // both calls are made before either callback runs
    {
        std::string first = "first call";
        TdnThread::ThreadCallFunction(std::bind_front(&Recorder::method, &recorder), first.data(),
                                      static_cast<std::uint32_t>(first.size()));
        std::string second = "second";
        TdnThread::ThreadCallFunction(std::bind_front(&Recorder::method, &recorder), second.data(),
                                      static_cast<std::uint32_t>(second.size()));
    } // both buffers are gone before the callbacks run
    {
        std::lock_guard lock(recorder.mutex);
        recorder.released = true;
    }
    recorder.changed.notify_all();
    ASSERT_TRUE(recorder.waitCalls(2));
    ASSERT_TRUE(TdnThread::WaitForAll(5s));
    std::vector<std::string> calls = recorder.calls;
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"first call", "second"}));
    EXPECT_EQ(TdnThread::ActiveCount(), 0);
}

TEST(WorkerThread, AnErrorOfTheCallbackEndsOnlyItsCall) {
    TdnThread::ThreadCallFunction([](void*, std::uint32_t) { throw std::runtime_error("boom"); }, "x", 1);
    ASSERT_TRUE(TdnThread::WaitForAll(5s));
    Recorder recorder;
    TdnThread::ThreadCallFunction(std::bind_front(&Recorder::method, &recorder), "ok", 2);
    ASSERT_TRUE(recorder.waitCalls(1));
    ASSERT_TRUE(TdnThread::WaitForAll(5s));
}
