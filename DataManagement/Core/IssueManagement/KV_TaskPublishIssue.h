#pragma once

#include "KV_Task.h"

namespace Korvalith_internal {

class KV_Issue;

// Publishes one issue on the project's worker thread. The issue ends its own
// publish state, which its waiting callers watch; the task's state stays Waiting.
class KV_TaskPublishIssue : public KV_Task
{
public:
    KV_TaskPublishIssue(KV_TaskPriority priority, KV_Issue* issue, bool discardCollections);

    void Execute() override;
    KV_Issue* GetIssue() const;

private:
    KV_Issue* m_issue; // not owned
    bool m_discardCollections;
};

} // namespace Korvalith_internal
