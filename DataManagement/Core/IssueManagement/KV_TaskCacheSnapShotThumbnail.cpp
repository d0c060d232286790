#include "KV_TaskCacheSnapShotThumbnail.h"

#include "KV_Exception.h"
#include "KV_SnapShot.h"

namespace Korvalith_internal {

KV_TaskCacheSnapShotThumbnail::KV_TaskCacheSnapShotThumbnail(KV_TaskPriority priority, KV_SnapShot* snapshot)
    : KV_Task(priority), m_snapShot(snapshot)
{
}

void KV_TaskCacheSnapShotThumbnail::Execute()
{
    SetState(KV_TaskState::Running);
    bool result = true;
    try
    {
        m_snapShot->ExecuteCacheThumbnail();
    }
    catch (const KV_Exception&)
    {
        result = false;
    }
    SetResult(result);
    SetState(KV_TaskState::Finished);
}

KV_SnapShot* KV_TaskCacheSnapShotThumbnail::GetSnapShot() const { return m_snapShot; }

} // namespace Korvalith_internal
