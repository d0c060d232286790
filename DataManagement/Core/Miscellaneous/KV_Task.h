#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Korvalith_internal {

// A lower value runs earlier.
using KV_TaskPriority = int16_t;

enum class KV_TaskState : int16_t
{
    Waiting = 0,
    Running = 1,
    Finished = 2
};

// A unit of background work run by a project's task manager. The manager's worker
// calls only Execute; a task that others wait for sets its own state.
class KV_Task
{
public:
    explicit KV_Task(KV_TaskPriority priority);
    virtual ~KV_Task();

    KV_Task(const KV_Task&) = delete;
    KV_Task& operator=(const KV_Task&) = delete;

    virtual void PreExecute();
    virtual void Execute() = 0;
    virtual void PostExecute();
    // A cancellation request (see DoContinue); wakes the waiters.
    virtual void Stop();

    KV_TaskPriority GetPriority() const;
    bool GetResult() const;
    void SetResult(bool result);
    // Wakes every WaitToComplete.
    void SetState(KV_TaskState state);
    KV_TaskState GetState() const;
    void SetId(uint64_t id);
    uint64_t GetId() const;
    bool DoContinue() const;
    // Blocks while the task is running.
    void WaitToComplete();

private:
    KV_TaskPriority m_priority;
    // State, result and the continue flag are written and read on different threads.
    std::atomic<bool> m_result{false};
    std::atomic<KV_TaskState> m_state{KV_TaskState::Waiting};
    uint64_t m_id = 0;
    std::atomic<bool> m_continue{true};
    // No lock and condition of its own: a project queues a task per server
    // topic, and waiters are few. Tasks share a small set of them instead.
    struct WaitSlot
    {
        std::mutex lock;
        std::condition_variable condition;
    };
    WaitSlot& Slot() const;
};

} // namespace Korvalith_internal
