#pragma once

#include "KV_Task.h"

namespace Korvalith_internal {

class KV_Issue;

// Keeps the worker busy for 1.234 seconds; used to try out the task machinery.
// Its state and result are left as they are.
class KV_TaskTest : public KV_Task
{
public:
    KV_TaskTest(KV_TaskPriority priority, KV_Issue* issue);

    void Execute() override;

private:
    [[maybe_unused]] KV_Issue* m_issue; // not used, not owned
};

} // namespace Korvalith_internal
