#pragma once

#include "KV_Task.h"

namespace Korvalith_internal {

class KV_Project;

// One asynchronous refresh of a project on the project's worker thread. The
// project's busy flag is cleared when the task ends, or when it is deleted
// without having run (a cleared queue), so that no waiter hangs.
class KV_TaskRefreshProject : public KV_Task
{
public:
    explicit KV_TaskRefreshProject(KV_Project* project);
    ~KV_TaskRefreshProject() override;

    // Result false when the refresh failed; nothing leaves the task.
    void Execute() override;

private:
    KV_Project* m_project; // not owned
    bool m_finished = false;
};

} // namespace Korvalith_internal
