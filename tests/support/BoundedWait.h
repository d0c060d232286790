#pragma once

// Waits on other threads that end at a limit, so a broken test fails instead of hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace test_support {

// Far beyond any normal run, even under a sanitizer.
constexpr std::chrono::milliseconds WAIT_LIMIT = std::chrono::seconds(30);

// Polls the condition until it holds; false when it still does not hold at the limit.
inline bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = WAIT_LIMIT)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Opens once; every wait returns from then on.
class Gate
{
public:
    // Notifies under the lock: a waiter may destroy the gate as soon as it returns.
    void Open()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_open = true;
        m_condition.notify_all();
    }
    // False when the gate is still shut at the limit.
    bool Wait(std::chrono::milliseconds limit = WAIT_LIMIT)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_condition.wait_for(lock, limit, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_open = false;
};

// A thread joined within the limit. One that has not ended by then cannot be freed any more:
// the run stops with a message rather than hanging.
class BoundedThread
{
public:
    explicit BoundedThread(std::function<void()> work)
        : m_thread([this, work = std::move(work)] {
              work();
              m_done.Open();
          })
    {
    }
    ~BoundedThread() { Join(); }
    BoundedThread(const BoundedThread&) = delete;
    BoundedThread& operator=(const BoundedThread&) = delete;

    // Whether the work has returned, waiting at most the limit.
    bool Finished(std::chrono::milliseconds limit = WAIT_LIMIT) { return m_done.Wait(limit); }

    void Join()
    {
        if (!m_thread.joinable())
            return;
        if (!m_done.Wait())
        {
            std::fprintf(stderr, "a test thread did not end within the wait limit\n");
            std::abort();
        }
        m_thread.join();
    }

private:
    Gate m_done;
    std::thread m_thread;
};

// Runs a call that must return (for instance a wait with nothing to wait for) with a limit.
inline void ReturnsInTime(const std::function<void()>& call)
{
    BoundedThread(call).Join();
}

} // namespace test_support
