#pragma once

#include "KV_Task.h"

namespace Korvalith_internal {

class KV_SnapShot;

// Makes and caches one snapshot's thumbnail on the project's worker thread.
// Nobody waits for it; the snapshot removes its task before it goes.
class KV_TaskCacheSnapShotThumbnail : public KV_Task
{
public:
    KV_TaskCacheSnapShotThumbnail(KV_TaskPriority priority, KV_SnapShot* snapshot);

    // Result false when the work raised a KV_Exception (such as a refused right).
    void Execute() override;
    KV_SnapShot* GetSnapShot() const;

private:
    KV_SnapShot* m_snapShot; // not owned
};

} // namespace Korvalith_internal
