#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "KV_Task.h"

namespace Korvalith_internal {

// A project's task queue with its one worker thread. Tasks run one at a time,
// the lowest priority value first. The manager owns every task handed to it.
class KV_TaskManager
{
public:
    using Queues = std::map<KV_TaskPriority, std::deque<KV_Task*>>;

    KV_TaskManager();
    ~KV_TaskManager();

    KV_TaskManager(const KV_TaskManager&) = delete;
    KV_TaskManager& operator=(const KV_TaskManager&) = delete;

    // Starts the worker unless it runs already.
    void Start();
    // Joins the worker after its running task; waiting tasks stay queued.
    void Stop();
    uint64_t AddTask(KV_Task* task, bool atFront);
    uint64_t AddTaskAtFront(KV_Task* task);
    // Deletes waiting and finished tasks; a running task is left alone.
    void ClearTasks();

    bool HasWaitingTask() const;
    unsigned GetNumberOfWaitingTasks() const;
    bool HasRunningTask() const;
    unsigned GetNumberOfFinishedTasks() const;
    bool HasTasks() const;

    // The worker's loop.
    void ProcessTask();
    // Removes and returns the front task of the lowest non-empty queue.
    static KV_Task* GetFirstTask(Queues& queues);

private:
    std::unique_ptr<std::thread> m_worker;
    Queues m_queues;
    std::list<KV_Task*> m_finished;
    uint64_t m_nextId = 0;
    KV_Task* m_running = nullptr;
    mutable std::mutex m_lock;
    std::condition_variable m_wakeUp;
    bool m_run = true;
    bool m_started = false;
};

} // namespace Korvalith_internal
