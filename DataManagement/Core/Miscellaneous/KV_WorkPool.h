#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Korvalith_internal {

// The process's threads for parallel work. A bounded number of threads is
// started on first use; tasks are handed over in groups, and whatever no
// thread has started when a group is waited for runs on the waiting thread.
// So a task always runs, with or without threads, and a group waited for
// from inside a task cannot deadlock. A thread that cannot be started leaves
// the pool smaller, never fails the work.
class KV_WorkPool
{
public:
    // Starts a thread running body; throws (std::system_error) when none can be started.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // A pool of at most that many threads (at least one), started when needed.
    explicit KV_WorkPool(unsigned threads);
    // Stops and joins the threads; every group must have been waited for.
    ~KV_WorkPool();
    KV_WorkPool(const KV_WorkPool&) = delete;
    KV_WorkPool& operator=(const KV_WorkPool&) = delete;

    // The pool parallel work goes to: sized from the processors this process
    // may run on, bounded.
    static KV_WorkPool& Shared();
    // The shared pool's size for that many usable processors (0: unknown): at least 1, at most the cap.
    static unsigned SharedSize(unsigned processors);
    // How many processors this process may run on (its affinity set); 0 when unknown.
    static unsigned UsableProcessors();
    // How many threads the pool may run.
    unsigned Size() const { return m_size; }
    // How many threads are running now.
    std::size_t Threads() const;

    // Replaces how threads are started (the pool's and StartThread's); an
    // empty starter restores std::thread. Returns the one before.
    static ThreadStarter SetThreadStarter(ThreadStarter starter);
    // Starts a thread of its own (for blocking I/O, not work) through the starter.
    static std::thread StartThread(std::function<void()> body);

    // Runs work on this thread and on up to ways - 1 threads of the shared
    // pool at once; work shares itself out (a counter, say). Rethrows the
    // first exception once every copy has ended.
    static void RunShared(unsigned ways, const std::function<void()>& work);

    // Installs a pool as the shared one while it lives (tests).
    class Use
    {
    public:
        explicit Use(KV_WorkPool& pool);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        KV_WorkPool* m_previous;
    };

    // Tasks that are waited for together.
    class Group
    {
    public:
        explicit Group(KV_WorkPool& pool = KV_WorkPool::Shared());
        // Waits; an exception of a task is dropped here.
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

        // Hands the task to a pool thread, or keeps it for the waiter.
        void Run(std::function<void()> task);
        // Runs one task no thread has started on this thread; false when there is none.
        bool RunPending();
        // RunPending, unless a pool thread is idle and so about to take the
        // task: for a caller that then waits for what the task does.
        bool RunPendingUnlessIdle();
        // Tasks handed over and not finished.
        std::size_t Unfinished() const;
        // Runs the tasks no thread has started here, waits for the others, and
        // rethrows the first exception a task threw.
        void Wait();

    private:
        friend class KV_WorkPool;
        // Runs one task taken from m_pending (lock held on entry and exit).
        void Execute(std::unique_lock<std::mutex>& lock);

        KV_WorkPool& m_pool;
        // Guarded by the pool's mutex.
        std::deque<std::function<void()>> m_pending;
        std::size_t m_running = 0;
        std::exception_ptr m_error;
        bool m_noGrowth = false; // a thread start failed for this group
        std::condition_variable m_finished;
    };

private:
    void Work();
    // Starts a thread when every one is busy and the pool may grow (lock held).
    void Grow(std::unique_lock<std::mutex>& lock, Group& group);

    const unsigned m_size;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::deque<Group*> m_queue; // one entry per task handed over, in order
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0; // threads running no task, those being started too
    std::size_t m_starting = 0;
    bool m_stop = false;
};

} // namespace Korvalith_internal
