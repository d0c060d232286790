/*
 * Runs the publishing of one issue as a worker-thread task and passes the discard flag through.
 * Execute itself sets neither a result nor a state.
 */
#include "KV_TaskPublishIssue.h"

#include "KV_Issue.h"

namespace Korvalith_internal {

KV_TaskPublishIssue::KV_TaskPublishIssue(KV_TaskPriority priority, KV_Issue* issue, bool discardCollections)
    : KV_Task(priority), m_issue(issue), m_discardCollections(discardCollections)
{
}

void KV_TaskPublishIssue::Execute() { m_issue->Publish(m_discardCollections); }

KV_Issue* KV_TaskPublishIssue::GetIssue() const { return m_issue; }

} // namespace Korvalith_internal
