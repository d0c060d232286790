/*
 * Runs one project refresh as a task. Execute reports a throwing refresh through a false result
 * and then releases the project's refresh; the destructor releases it only when Execute never got
 * that far.
 */
#include "KV_TaskRefreshProject.h"

#include "KV_Project.h"

namespace Korvalith_internal {

namespace {
const KV_TaskPriority REFRESH_PRIORITY = 0;
} // namespace

KV_TaskRefreshProject::KV_TaskRefreshProject(KV_Project* project) : KV_Task(REFRESH_PRIORITY), m_project(project) {}

KV_TaskRefreshProject::~KV_TaskRefreshProject()
{
    if (!m_finished)
        m_project->FinishAsyncRefresh();
}

void KV_TaskRefreshProject::Execute()
{
    SetState(KV_TaskState::Running);
    bool result = true;
    try
    {
        m_project->ExecuteRefresh();
    }
    catch (...)
    {
        result = false;
    }
    // Set before the release so the destructor cannot release a second time.
    m_finished = true;
    SetResult(result);
    m_project->FinishAsyncRefresh();
    SetState(KV_TaskState::Finished);
}

} // namespace Korvalith_internal
