#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "KV_WorkPool.h"

namespace Korvalith_internal {

// Deletes folders without making the caller wait: a folder is renamed within
// its parent to a name of its own at once ("deleting+" and a GUID, which no
// project folder name has) and deleted on the work pool. The deletion walks
// by descriptors and never follows a link nor enters another file system
// mounted inside, so it touches nothing outside the folder moved aside. What
// a run leaves aside, RemoveLeftAside of a later run deletes.
class KV_FolderRemover
{
public:
    // Runs on the pool that is the shared one now.
    KV_FolderRemover();
    // Stops: what is still aside stays for a later run.
    ~KV_FolderRemover();
    KV_FolderRemover(const KV_FolderRemover&) = delete;
    KV_FolderRemover& operator=(const KV_FolderRemover&) = delete;

    // Moves the folder (a link: the link) aside and queues its deletion; when
    // it cannot be moved, deletes it here and logs why. Nothing there: nothing done.
    void Remove(const std::string& path);
    // Queues the deletion of whatever in the folder was moved aside before.
    void RemoveLeftAside(const std::string& parent);
    // Removes the folders in parent whose names ours accepts and that no
    // process holds in use (KV_FolderLock): those of runs that ended without
    // closing. Files, links and others' folders stay.
    void RemoveUnused(const std::string& parent, const std::function<bool(const std::string& name)>& ours);
    // Returns once every queued deletion has ended.
    void Wait();
    // Hands the queued deletions over to a later run: those not begun are not
    // begun, those running end at their next entry. Returns once none runs;
    // removals work as before afterwards.
    void Stop();

    // Whether a name is one Remove moves folders aside to.
    static bool IsAsideName(const std::string& name);

private:
    // Deletes the tree on the folder's own device, its links as links, until
    // told to stop; logs what it could not delete or left on another device.
    void Delete(const std::string& path) const;

    std::atomic<bool> m_stopping{false};
    KV_WorkPool::Group m_deletions;
};

} // namespace Korvalith_internal
