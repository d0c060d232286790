/*
 * Sleeps the calling thread for 1234 milliseconds; the issue pointer is stored but never read.
 */
#include "KV_TaskTest.h"

#include <chrono>
#include <thread>

namespace Korvalith_internal {

KV_TaskTest::KV_TaskTest(KV_TaskPriority priority, KV_Issue* issue) : KV_Task(priority), m_issue(issue) {}

void KV_TaskTest::Execute()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1234));
}

} // namespace Korvalith_internal
