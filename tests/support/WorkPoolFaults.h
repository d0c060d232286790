#pragma once

#include <atomic>
#include <cerrno>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "KV_WorkPool.h"

namespace test_support {

// While it lives, the thread starts from first to last (counted from 1) fail
// as pthread_create does when the system has no thread left to give.
class FailingThreadStarts
{
public:
    FailingThreadStarts(int first, int last)
        : m_previous(Korvalith_internal::KV_WorkPool::SetThreadStarter([this, first, last](std::function<void()> body) {
              const int start = ++m_starts;
              if (first > 0 && start >= first && start <= last)
                  throw std::system_error(EAGAIN, std::generic_category(), "no thread to be had");
              return std::thread(std::move(body));
          }))
    {
    }
    ~FailingThreadStarts() { Korvalith_internal::KV_WorkPool::SetThreadStarter(std::move(m_previous)); }
    FailingThreadStarts(const FailingThreadStarts&) = delete;
    FailingThreadStarts& operator=(const FailingThreadStarts&) = delete;

    // The starts asked for so far.
    int Starts() const { return m_starts.load(); }

private:
    std::atomic<int> m_starts{0};
    Korvalith_internal::KV_WorkPool::ThreadStarter m_previous;
};

} // namespace test_support
