#pragma once

#include <functional>
#include <string>

namespace Korvalith_internal {

// A work folder held in use: a shared lock (flock) on the folder itself while
// the object lives, which the process's end releases however it ends. A later
// run removes a work folder only when it can lock it exclusively, so never
// one that a running process holds. A work folder is made and locked while
// its parent is held shared, and a sweep takes folders only while it holds
// the parent exclusively (Sweeping): a folder made and not yet locked is never
// taken for one that a run left. No lock here waits for another run's work:
// a maker waits only for a sweep's taking and moving aside, a sweep only tries.
class KV_FolderLock
{
public:
    // Called between the making of a work folder and its lock, with its path (tests).
    using MadeHook = std::function<void(const std::string& path)>;

    // Holds nothing.
    KV_FolderLock() = default;
    // Makes the folder (owner only) when it is missing and holds it in use.
    // Holds nothing when the path is taken by anything but a folder (a link
    // included), the folder cannot be made (Error says why) or it is being
    // deleted where it lies (EBUSY, logged: never waits for that); where the
    // file system has no locks, holds the folder open without one.
    explicit KV_FolderLock(const std::string& path);
    ~KV_FolderLock();
    KV_FolderLock(KV_FolderLock&& other) noexcept;
    KV_FolderLock& operator=(KV_FolderLock&& other) noexcept;
    KV_FolderLock(const KV_FolderLock&) = delete;
    KV_FolderLock& operator=(const KV_FolderLock&) = delete;

    // Takes the folder name in the folder open on parent for removal: holds it
    // (exclusively) only when it is a folder, no link, owned by this user and
    // held in use by no process.
    static KV_FolderLock TakeUnused(int parent, const std::string& name);
    // Holds the folder open on folder exclusively, against the making of work
    // folders in it, while a sweep takes the unused ones there. Never waits:
    // holds nothing (Error EWOULDBLOCK) while a run makes one there or another
    // sweeps; without locks on the file system, holds nothing.
    static KV_FolderLock Sweeping(int folder);

    // Whether the folder is held.
    bool Holds() const { return m_descriptor >= 0; }
    // Why the folder is not held (an errno value); 0 while it is.
    int Error() const { return m_error; }

    // Sets the hook (none: an empty one); returns the one before.
    static MadeHook SetMadeHook(MadeHook hook);

private:
    // The folder path relative to the folder open on at, opened anew and
    // locked (flock operation).
    static KV_FolderLock Locked(int at, const std::string& path, int operation);

    int m_descriptor = -1;
    int m_error = 0;
};

} // namespace Korvalith_internal
