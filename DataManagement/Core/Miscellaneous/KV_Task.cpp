#include "KV_Task.h"

#include <cstddef>
#include <cstdint>

namespace Korvalith_internal {

KV_Task::WaitSlot& KV_Task::Slot() const
{
    constexpr std::size_t SLOTS = 16;
    // Never destroyed: a task may change state while the process ends.
    static WaitSlot* const slots = new WaitSlot[SLOTS];
    // Tasks lie at least 16 bytes apart; the low bits say nothing.
    return slots[(reinterpret_cast<std::uintptr_t>(this) >> 4) % SLOTS];
}

KV_Task::KV_Task(KV_TaskPriority priority) : m_priority(priority) {}
KV_Task::~KV_Task() = default;

void KV_Task::PreExecute() { SetState(KV_TaskState::Running); }
void KV_Task::PostExecute() { SetState(KV_TaskState::Finished); }

void KV_Task::Stop()
{
    WaitSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    m_continue = false;
    // All: the slot's waiters may wait for other tasks.
    slot.condition.notify_all();
}

KV_TaskPriority KV_Task::GetPriority() const { return m_priority; }
bool KV_Task::GetResult() const { return m_result; }
void KV_Task::SetResult(bool result) { m_result = result; }

void KV_Task::SetState(KV_TaskState state)
{
    // Wakes waiters (else they would sleep until the next Stop), under the lock: a waiter
    // may delete the task as soon as it returns.
    WaitSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    m_state = state;
    slot.condition.notify_all();
}

KV_TaskState KV_Task::GetState() const { return m_state; }
void KV_Task::SetId(uint64_t id) { m_id = id; }
uint64_t KV_Task::GetId() const { return m_id; }
bool KV_Task::DoContinue() const { return m_continue; }

void KV_Task::WaitToComplete()
{
    WaitSlot& slot = Slot();
    std::unique_lock<std::mutex> lock(slot.lock);
    slot.condition.wait(lock, [this] { return m_state != KV_TaskState::Running; });
}

} // namespace Korvalith_internal
