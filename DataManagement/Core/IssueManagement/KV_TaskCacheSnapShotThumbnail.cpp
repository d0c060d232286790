/*
 * Runs the thumbnail caching of one snapshot on the worker thread, or of an issue's default
 * viewpoint that is kept only as a GUID. In that second case a temporary snapshot is built from
 * the GUID the issue reports at run time. The snapshot pointer is atomic because HandOver may set
 * it from another thread while the task waits or runs. Execute reads the pointer a second time
 * only when the issue no longer reports a pending GUID.
 */
#include "KV_TaskCacheSnapShotThumbnail.h"

#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_SnapShot.h"

namespace Korvalith_internal {

KV_TaskCacheSnapShotThumbnail::KV_TaskCacheSnapShotThumbnail(KV_TaskPriority priority, KV_SnapShot* snapshot)
    : KV_Task(priority), m_snapShot(snapshot)
{
}

KV_TaskCacheSnapShotThumbnail::KV_TaskCacheSnapShotThumbnail(KV_TaskPriority priority, KV_Issue* issue)
    : KV_Task(priority), m_issue(issue),
      m_mayEdit(issue != nullptr && issue->IsOperationAllowed(KV_Operation::IssueCreateViewPoint, nullptr))
{
}

void KV_TaskCacheSnapShotThumbnail::Execute()
{
    SetState(KV_TaskState::Running);
    bool result = true;
    try
    {
        // A single read is used for the whole run, so a HandOver that lands after this point does
        // not change which path is taken.
        KV_SnapShot* snapShot = m_snapShot.load();
        if (snapShot == nullptr && m_issue != nullptr)
        {
            const std::wstring guid = m_issue->GetPendingViewPointGuid();
            if (!guid.empty())
            {
                // Lives only while it works: the issue keeps the GUID alone.
                KV_SnapShot byGuid(m_issue, guid, m_mayEdit);
                byGuid.ExecuteCacheThumbnail();
            }
            else
            {
                // The stub was built meanwhile and took this task over.
                snapShot = m_snapShot.load();
            }
        }
        if (snapShot != nullptr)
            snapShot->ExecuteCacheThumbnail();
    }
    catch (const KV_Exception&)
    {
        result = false;
    }
    // These lines run after a KV_Exception as well. The result is then false and the state still
    // becomes Finished.
    SetResult(result);
    SetState(KV_TaskState::Finished);
}

KV_SnapShot* KV_TaskCacheSnapShotThumbnail::GetSnapShot() const { return m_snapShot.load(); }
KV_Issue* KV_TaskCacheSnapShotThumbnail::GetIssue() const { return m_issue; }
void KV_TaskCacheSnapShotThumbnail::HandOver(KV_SnapShot* snapshot) { m_snapShot = snapshot; }

std::wstring KV_TaskCacheSnapShotThumbnail::GetViewPointGuid() const
{
    if (const KV_SnapShot* snapShot = m_snapShot.load())
        return snapShot->GetViewPointGuid();
    return m_issue != nullptr ? m_issue->GetPendingViewPointGuid() : std::wstring();
}

} // namespace Korvalith_internal
