#include "KV_TaskManager.h"

namespace Korvalith_internal {

KV_TaskManager::KV_TaskManager() = default;

KV_TaskManager::~KV_TaskManager()
{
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
            m_run = false;
        }
        m_wakeUp.notify_all();
        if (m_worker->joinable())
            m_worker->join();
        m_worker.reset();
    }
    m_started = false;
}

uint64_t KV_TaskManager::AddTask(KV_Task* task, bool atFront)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::deque<KV_Task*>& queue = m_queues[task->GetPriority()];
    if (atFront)
        queue.push_front(task);
    else
        queue.push_back(task);
    const uint64_t id = m_nextId++;
    task->SetId(id);
    m_wakeUp.notify_one();
    return id;
}

uint64_t KV_TaskManager::AddTaskAtFront(KV_Task* task)
{
    return AddTask(task, true);
}

void KV_TaskManager::ClearTasks()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& queue : m_queues)
        for (KV_Task* task : queue.second)
            delete task;
    m_queues.clear();
    for (KV_Task* task : m_finished)
        delete task;
    m_finished.clear();
}

bool KV_TaskManager::HasWaitingTask() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& queue : m_queues)
        if (!queue.second.empty())
            return true;
    return false;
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

unsigned KV_TaskManager::GetNumberOfFinishedTasks() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<unsigned>(m_finished.size());
}

bool KV_TaskManager::HasTasks() const
{
    return HasRunningTask() || HasWaitingTask();
}

void KV_TaskManager::ProcessTask()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (m_run)
    {
        KV_Task* task = GetFirstTask(m_queues);
        if (task == nullptr)
        {
            m_wakeUp.wait(lock);
            continue;
        }
        m_running = task;
        lock.unlock();
        try
        {
            task->Execute();
        }
        catch (...)
        {
            // A failing task must not end the worker; it counts as finished.
        }
        lock.lock();
        if (m_running != nullptr)
            m_finished.push_back(m_running);
        m_running = nullptr;
    }
}

KV_Task* KV_TaskManager::GetFirstTask(Queues& queues)
{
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

} // namespace Korvalith_internal
