#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "KV_Task.h"

namespace Korvalith_internal {

// A project's task queue with its one worker thread. Tasks run one at a time,
// the lowest priority value first, in queue order within one priority. The
// manager owns every task handed to it, waiting, running or finished.
class KV_TaskManager
{
public:
    using TaskList = std::list<KV_Task*>;
    using Queues = std::map<KV_TaskPriority, TaskList>;

    // What RemoveTask did.
    static constexpr int16_t RemovedWaiting = 0;
    static constexpr int16_t RemovedRunning = 1;
    static constexpr int16_t RemovedFinished = 2;
    static constexpr int16_t NotFound = 3;

    KV_TaskManager();
    // Stops the worker, then deletes every task.
    ~KV_TaskManager();

    KV_TaskManager(const KV_TaskManager&) = delete;
    KV_TaskManager& operator=(const KV_TaskManager&) = delete;

    // Starts the worker unless it runs already. Tasks queued before wait until then.
    void Start();
    // Joins the worker after its running task; waiting tasks stay queued.
    void Stop();
    // Queues the task (taking ownership) and returns its id: 0, 1, 2, ... per manager.
    uint64_t AddTask(KV_Task* task, bool atFront);
    uint64_t AddTaskAtFront(KV_Task* task);
    // Deletes the task with that id. A running task is asked to stop (KV_Task::Stop) and
    // deleted by the worker once its Execute has returned; the call waits for that, except
    // on the worker thread itself. Returns one of the Removed... codes or NotFound.
    int16_t RemoveTask(uint64_t id);
    // The waiting, else the finished, else the running task with that id; null when none.
    KV_Task* GetTask(uint64_t id) const;
    // Returns when no task runs or the running task reports itself finished.
    void WaitForTaskToComplete() const;
    // Deletes waiting and finished tasks; a running task is left alone.
    void ClearTasks();

    bool HasWaitingTask() const;
    unsigned GetNumberOfWaitingTasks() const;
    bool HasRunningTask() const;
    // Whether Stop has told the worker to end; it still finishes its running task.
    bool IsStopping() const;
    unsigned GetNumberOfFinishedTasks() const;
    bool HasTasks() const;
    // 1 when a task is waiting or running, else 0: a yes/no answer, not a count.
    unsigned GetNumberOfUnfinishedTasks() const;

    // The worker's loop.
    void ProcessTask();
    // Removes and returns the front task of the lowest non-empty queue; null when none.
    static KV_Task* GetFirstTask(Queues& queues);
    static KV_Task* FindTask(const Queues& queues, uint64_t id);
    static TaskList::iterator FindTask(TaskList& list, uint64_t id);

private:
    // Runs the task's work; whatever it throws ends the task as failed.
    static void RunTask(KV_Task* task);
    bool HasWaitingTaskLocked() const;
    bool OnWorkerThreadLocked() const;

    // Where a waiting or finished task sits, so that finding or removing one by
    // id does not walk every queue (a project queues a task per thumbnail).
    struct Place
    {
        TaskList* list;
        TaskList::iterator position;
    };

    std::unique_ptr<std::thread> m_worker;
    Queues m_queues;
    TaskList m_finished;
    std::unordered_map<uint64_t, Place> m_places;
    uint64_t m_nextId = 0;
    KV_Task* m_running = nullptr;
    mutable std::mutex m_lock;
    std::condition_variable m_wakeUp;
    bool m_run = true;
    bool m_started = false;
    // The running task was removed: the worker deletes it when its Execute returns.
    bool m_runningRemoved = false;
    // Counts the tasks the worker has finished; waiters watch it change.
    uint64_t m_completedRuns = 0;
    mutable std::condition_variable m_taskDone;
    std::thread::id m_workerId;
};

} // namespace Korvalith_internal
