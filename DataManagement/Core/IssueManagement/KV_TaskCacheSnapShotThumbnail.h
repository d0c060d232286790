#pragma once

#include <atomic>
#include <string>

#include "KV_Task.h"

namespace Korvalith_internal {

class KV_Issue;
class KV_SnapShot;

// Makes and caches one snapshot's thumbnail on the project's worker thread.
// Nobody waits for it; the snapshot (or, for a default viewpoint kept as a
// GUID, the issue) removes its task before it goes.
class KV_TaskCacheSnapShotThumbnail : public KV_Task
{
public:
    KV_TaskCacheSnapShotThumbnail(KV_TaskPriority priority, KV_SnapShot* snapshot);
    // For the issue's default viewpoint kept as a GUID, which is not built:
    // the thumbnail goes to the cache file only. Small, as one is queued per
    // server topic: the GUID is read from the issue when the task runs. The
    // viewpoint's edit right is taken now, as a stub built now would take it.
    KV_TaskCacheSnapShotThumbnail(KV_TaskPriority priority, KV_Issue* issue);

    // Result false when the work raised a KV_Exception (such as a refused right).
    void Execute() override;
    // Null for a default viewpoint kept as a GUID.
    KV_SnapShot* GetSnapShot() const;
    KV_Issue* GetIssue() const;
    // The GUID of the viewpoint; empty when it is no longer kept as a GUID.
    std::wstring GetViewPointGuid() const;
    // The stub built for the default viewpoint takes the task over, where it waits in the queue.
    void HandOver(KV_SnapShot* snapshot);

private:
    std::atomic<KV_SnapShot*> m_snapShot{nullptr}; // not owned
    KV_Issue* m_issue = nullptr;                   // not owned
    bool m_mayEdit = false;
};

} // namespace Korvalith_internal
