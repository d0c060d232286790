/*
 * Runs queued tasks one at a time on a single worker thread and owns every task handed to it,
 * deleting it when it is removed, cleared or dropped. AddTask files a task under its priority and
 * records its place by id; the worker takes the first task of the first non-empty queue, runs it
 * with m_lock released, then moves it to the finished list. The running task has no place entry
 * and is reached only through m_running. Every shared field is read and written under m_lock. The
 * destructor stops the worker before clearing, so no task runs while tasks are deleted.
 */
#include "KV_TaskManager.h"

#include <chrono>
#include <exception>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "KV_LogBuffer.h"

namespace Korvalith_internal {

namespace {

// Execute threw, so the task may never have reached Finished itself; setting it here wakes its
// WaitToComplete callers and ends WaitForTaskToComplete's polling.
void EndFailedTask(KV_Task* task, const char* reason) noexcept
{
    try
    {
        task->SetResult(false);
        task->SetState(KV_TaskState::Finished);
        KV_LogBuffer::GetInstance()->AppendLineProduction(
            std::vector<std::string>{"Task failed:", std::to_string(task->GetId()), reason});
    }
    catch (...)
    {
        // Nothing more to report with; the worker goes on.
    }
}

} // namespace

KV_TaskManager::KV_TaskManager() = default;

KV_TaskManager::~KV_TaskManager()
{
    // Joins the worker first, so the task it was running has been moved to the finished list (or
    // deleted) before ClearTasks deletes the lists.
    Stop();
    ClearTasks();
    m_worker.reset();
}

void KV_TaskManager::Start()
{
    if (m_started)
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_run = true;
    }
    // m_run is already true, so the worker's loop does not end at once.
    m_worker = std::make_unique<std::thread>(&KV_TaskManager::ProcessTask, this);
    m_started = true;
}

void KV_TaskManager::Stop()
{
    if (!m_started)
        return;
    if (m_worker)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Set under the lock that the worker holds while it checks m_run and starts waiting,
            // so this notify cannot fall between that check and the wait.
            m_run = false;
        }
        m_wakeUp.notify_all();
        // The worker ends its current Execute first; waiting tasks stay queued for the next Start.
        if (m_worker->joinable())
            m_worker->join();
        m_worker.reset();
    }
    m_started = false;
}

uint64_t KV_TaskManager::AddTask(KV_Task* task, bool atFront)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A priority not seen before gets an empty queue here.
    TaskList& queue = m_queues[task->GetPriority()];
    const uint64_t id = m_nextId;
    const TaskList::iterator position = queue.insert(atFront ? queue.begin() : queue.end(), task);
    try
    {
        // If recording the place throws, the insert is undone and m_nextId is not advanced, so the
        // id is used again by the next add.
        m_places.emplace(id, Place{&queue, position});
    }
    catch (...)
    {
        queue.erase(position);
        throw;
    }
    ++m_nextId;
    // The id is set while the lock is held, and the worker needs that lock to take the task and
    // erase its place by GetId, so it always sees this id.
    task->SetId(id);
    m_wakeUp.notify_one();
    return id;
}

uint64_t KV_TaskManager::AddTaskAtFront(KV_Task* task)
{
    return AddTask(task, true);
}

int16_t KV_TaskManager::RemoveTask(uint64_t id)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const auto place = m_places.find(id);
    if (place != m_places.end())
    {
        TaskList& list = *place->second.list;
        KV_Task* task = *place->second.position;
        list.erase(place->second.position);
        m_places.erase(place);
        delete task;
        return &list == &m_finished ? RemovedFinished : RemovedWaiting;
    }
    if (m_running != nullptr && m_running->GetId() == id)
    {
        // Deleting it here could pull the task from under its own Execute: the worker
        // deletes it once Execute has returned, and the caller (for instance the owner
        // of the data the task works on) waits for that.
        m_runningRemoved = true;
        // Execute sees the request only if it checks DoContinue.
        m_running->Stop();
        // A task removing itself from inside its own Execute: waiting here would block the worker
        // forever; the worker deletes it once Execute returns.
        if (OnWorkerThreadLocked())
            return RemovedRunning;
        // The count is taken before the wait: if it is 7, the worker deletes the task and then
        // raises it to 8, which ends the wait.
        const uint64_t run = m_completedRuns;
        m_taskDone.wait(lock, [this, run] { return m_completedRuns != run; });
        return RemovedRunning;
    }
    return NotFound;
}

KV_Task* KV_TaskManager::GetTask(uint64_t id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto place = m_places.find(id);
    if (place != m_places.end())
        return *place->second.position;
    if (m_running != nullptr && m_running->GetId() == id)
        return m_running;
    return nullptr;
}

void KV_TaskManager::WaitForTaskToComplete() const
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (OnWorkerThreadLocked())
        return; // the running task would wait for itself
    // A task may report itself finished before its Execute returns; that state change
    // wakes nobody here, so it is looked at again every 100 milliseconds.
    while (m_running != nullptr && m_running->GetState() != KV_TaskState::Finished)
        m_taskDone.wait_for(lock, std::chrono::milliseconds(100));
}

void KV_TaskManager::ClearTasks()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The running task is not in these lists and is left alone; the worker adds it to m_finished
    // after this returns.
    for (auto& queue : m_queues)
        for (KV_Task* task : queue.second)
            delete task;
    m_queues.clear();
    for (KV_Task* task : m_finished)
        delete task;
    m_finished.clear();
    m_places.clear();
}

bool KV_TaskManager::HasWaitingTask() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return HasWaitingTaskLocked();
}

unsigned KV_TaskManager::GetNumberOfWaitingTasks() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    size_t count = 0;
    for (const auto& queue : m_queues)
        count += queue.second.size();
    return static_cast<unsigned>(count);
}

bool KV_TaskManager::HasRunningTask() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_running != nullptr;
}

bool KV_TaskManager::IsStopping() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_run;
}

unsigned KV_TaskManager::GetNumberOfFinishedTasks() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<unsigned>(m_finished.size());
}

bool KV_TaskManager::HasTasks() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_running != nullptr || HasWaitingTaskLocked();
}

unsigned KV_TaskManager::GetNumberOfUnfinishedTasks() const
{
    return HasTasks() ? 1u : 0u;
}

void KV_TaskManager::ProcessTask()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Recorded so that RemoveTask and WaitForTaskToComplete can tell when the worker calls them.
    m_workerId = std::this_thread::get_id();
    while (m_run)
    {
        KV_Task* task = GetFirstTask(m_queues);
        if (task == nullptr)
        {
            // No predicate: every wake, spurious or not, goes back through the m_run check and
            // GetFirstTask.
            m_wakeUp.wait(lock);
            continue;
        }
        // A running task has no place; GetTask and RemoveTask find it through m_running.
        m_places.erase(task->GetId());
        m_running = task;
        m_runningRemoved = false;
        // Released while the task runs, so other threads can add, remove or look up tasks
        // meanwhile.
        lock.unlock();
        RunTask(task);
        lock.lock();
        if (m_runningRemoved)
        {
            delete task;
        }
        else
        {
            try
            {
                m_finished.push_back(task);
                m_places.emplace(task->GetId(), Place{&m_finished, std::prev(m_finished.end())});
            }
            catch (const std::bad_alloc&)
            {
                // No room to keep it: a finished task nobody can look up is dropped.
                if (!m_finished.empty() && m_finished.back() == task)
                    m_finished.pop_back();
                delete task;
            }
        }
        m_running = nullptr;
        m_runningRemoved = false;
        // Raised only after the task has been stored or deleted, so a waiting RemoveTask never
        // returns before the deletion.
        ++m_completedRuns;
        m_taskDone.notify_all();
    }
    m_workerId = std::thread::id();
}

KV_Task* KV_TaskManager::GetFirstTask(Queues& queues)
{
    // Queues are scanned in key order, and each is first in, first out except for tasks added at
    // its front.
    for (auto& queue : queues)
    {
        if (!queue.second.empty())
        {
            KV_Task* task = queue.second.front();
            queue.second.pop_front();
            return task;
        }
    }
    return nullptr;
}

KV_Task* KV_TaskManager::FindTask(const Queues& queues, uint64_t id)
{
    for (const auto& queue : queues)
        for (KV_Task* task : queue.second)
            if (task->GetId() == id)
                return task;
    return nullptr;
}

KV_TaskManager::TaskList::iterator KV_TaskManager::FindTask(TaskList& list, uint64_t id)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->GetId() == id)
            return it;
    return list.end();
}

void KV_TaskManager::RunTask(KV_Task* task)
{
    // An exception must not end the worker thread (and with it the process).
    try
    {
        // Only Execute is called; PreExecute and PostExecute are left to the task itself.
        task->Execute();
    }
    catch (const std::exception& failure)
    {
        EndFailedTask(task, failure.what());
    }
    catch (...)
    {
        EndFailedTask(task, "unknown exception");
    }
}

bool KV_TaskManager::HasWaitingTaskLocked() const
{
    for (const auto& queue : m_queues)
        if (!queue.second.empty())
            return true;
    return false;
}

bool KV_TaskManager::OnWorkerThreadLocked() const
{
    // m_workerId holds the default id whenever ProcessTask is not running, so this is false then.
    return m_workerId != std::thread::id() && m_workerId == std::this_thread::get_id();
}

} // namespace Korvalith_internal
