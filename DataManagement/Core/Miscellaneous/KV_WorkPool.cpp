/*
 * Runs batches of functions on a pool whose threads start only as work arrives, up to its size. A
 * Group queues its functions and pushes itself onto the pool queue once per function; a worker
 * pops a group and runs one pending function, skipping entries already run. A group's Wait runs
 * the remaining functions itself, so work finishes even with no thread started. All pool and group
 * state is guarded by the pool's mutex.
 */
#include "KV_WorkPool.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include <sched.h>

namespace Korvalith_internal {

namespace {

// More threads than this gain nothing on archive work and cost memory.
constexpr unsigned kMaxSharedThreads = 8;

std::mutex starterMutex;
KV_WorkPool::ThreadStarter& Starter()
{
    static KV_WorkPool::ThreadStarter starter;
    return starter;
}

std::atomic<KV_WorkPool*> installed{nullptr};

} // namespace

KV_WorkPool::KV_WorkPool(unsigned threads) : m_size(std::max(1u, threads)) {}

KV_WorkPool::~KV_WorkPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Workers check m_stop before the queue, so they end without taking further queued work;
        // the threads are joined after all are woken.
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

KV_WorkPool& KV_WorkPool::Shared()
{
    if (KV_WorkPool* pool = installed.load())
        return *pool;
    // Destroyed with the library, so no thread outlives the code it runs.
    static KV_WorkPool pool(SharedSize(UsableProcessors()));
    return pool;
}

// Clamps to 1..8: a count of 0, which hardware_concurrency may report, gives 1, and 16 gives 8.
unsigned KV_WorkPool::SharedSize(unsigned processors) { return std::min(std::max(1u, processors), kMaxSharedThreads); }

unsigned KV_WorkPool::UsableProcessors()
{
    // The affinity set, not the online processors: a container or taskset
    // grants fewer, and more threads than those only take turns.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::thread::hardware_concurrency();
}

std::size_t KV_WorkPool::Threads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads.size();
}

KV_WorkPool::ThreadStarter KV_WorkPool::SetThreadStarter(ThreadStarter starter)
{
    std::lock_guard<std::mutex> lock(starterMutex);
    // The swap leaves the previous starter in the argument, which is returned so the caller can
    // restore it.
    std::swap(Starter(), starter);
    return starter;
}

std::thread KV_WorkPool::StartThread(std::function<void()> body)
{
    ThreadStarter starter;
    {
        std::lock_guard<std::mutex> lock(starterMutex);
        // The starter is copied under the lock and called outside it, so it can start threads or
        // change the setting without deadlock.
        starter = Starter();
    }
    return starter ? starter(std::move(body)) : std::thread(std::move(body));
}

void KV_WorkPool::RunShared(unsigned ways, const std::function<void()>& work)
{
    Group group;
    // The caller runs the work once itself, so ways 0 or 1 runs it only on this thread, while ways
    // 4 queues 3 more runs.
    for (unsigned i = 1; i < ways; ++i)
        group.Run(work);
    work();
    group.Wait();
}

// Installs the pool for Shared and keeps the previous one, so nested uses are undone in reverse
// order.
KV_WorkPool::Use::Use(KV_WorkPool& pool) : m_previous(installed.exchange(&pool)) {}

KV_WorkPool::Use::~Use() { installed.store(m_previous); }

void KV_WorkPool::Grow(std::unique_lock<std::mutex>& lock, Group& group)
{
    // No thread starts when the idle workers cover every queue entry or the size is reached; with
    // size 4, 2 threads, 1 idle and 3 entries, one starts.
    if (m_stop || group.m_noGrowth || m_idle >= m_queue.size() || m_threads.size() + m_starting >= m_size)
        return;
    ++m_starting;
    ++m_idle; // idle from now on: about to take work
    // The lock is released while the thread starts; m_starting and m_idle, counted beforehand,
    // keep concurrent Run calls from starting extra threads.
    lock.unlock();
    std::thread thread;
    bool started = true;
    try
    {
        thread = StartThread([this] { Work(); });
    }
    catch (...)
    {
        // Fewer threads: the waiter runs what none takes.
        started = false;
    }
    lock.lock();
    --m_starting;
    if (started)
    {
        m_threads.push_back(std::move(thread));
    }
    else
    {
        --m_idle;
        group.m_noGrowth = true;
    }
}

void KV_WorkPool::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        Group* group = m_queue.front();
        m_queue.pop_front();
        if (group->m_pending.empty())
            continue; // the waiter ran it
        --m_idle;
        group->Execute(lock);
        ++m_idle;
    }
}

KV_WorkPool::Group::Group(KV_WorkPool& pool) : m_pool(pool) {}

KV_WorkPool::Group::~Group()
{
    try
    {
        // Waits for every function so none still runs once the group is gone; their exceptions are
        // swallowed here.
        Wait();
    }
    catch (...)
    {
        // The owner is leaving through an exception of its own, or did not ask.
    }
}

void KV_WorkPool::Group::Run(std::function<void()> task)
{
    std::unique_lock<std::mutex> lock(m_pool.m_mutex);
    m_pending.push_back(std::move(task));
    try
    {
        m_pool.m_queue.push_back(this);
    }
    catch (...)
    {
        return; // kept for the waiter
    }
    // An idle worker is woken rather than a new one started; Grow then decides whether another
    // thread is still needed.
    if (m_pool.m_idle > 0)
        m_pool.m_work.notify_one();
    m_pool.Grow(lock, *this);
}

void KV_WorkPool::Group::Execute(std::unique_lock<std::mutex>& lock)
{
    std::function<void()> task = std::move(m_pending.front());
    m_pending.pop_front();
    ++m_running;
    lock.unlock();
    std::exception_ptr error;
    try
    {
        task();
    }
    catch (...)
    {
        error = std::current_exception();
    }
    task = nullptr; // what it holds goes before the waiter may return
    lock.lock();
    // Only the first exception thrown by the group's functions is kept; later ones are dropped.
    if (error && !m_error)
        m_error = error;
    if (--m_running == 0)
        m_finished.notify_all();
}

bool KV_WorkPool::Group::RunPending()
{
    std::unique_lock<std::mutex> lock(m_pool.m_mutex);
    if (m_pending.empty())
        return false;
    Execute(lock);
    return true;
}

bool KV_WorkPool::Group::RunPendingUnlessIdle()
{
    std::unique_lock<std::mutex> lock(m_pool.m_mutex);
    if (m_pending.empty() || m_pool.m_idle > 0)
        return false;
    Execute(lock);
    return true;
}

std::size_t KV_WorkPool::Group::Unfinished() const
{
    std::lock_guard<std::mutex> lock(m_pool.m_mutex);
    return m_pending.size() + m_running;
}

void KV_WorkPool::Group::Wait()
{
    std::unique_lock<std::mutex> lock(m_pool.m_mutex);
    for (;;)
    {
        // Runs pending functions itself, and sleeps only while other threads still run some.
        if (!m_pending.empty())
        {
            Execute(lock);
            continue;
        }
        if (m_running == 0)
            break;
        m_finished.wait(lock, [this] { return m_running == 0 || !m_pending.empty(); });
    }
    std::deque<Group*>& queue = m_pool.m_queue;
    // Removes this group's leftover entries so that no worker reaches it after it is destroyed.
    queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
    m_noGrowth = false;
    std::exception_ptr error;
    std::swap(error, m_error);
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}

} // namespace Korvalith_internal
