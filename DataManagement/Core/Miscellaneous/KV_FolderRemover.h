#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "KV_FolderLock.h"
#include "KV_WorkPool.h"

struct stat;
struct statx;

namespace Korvalith_internal {

// Deletes folders without making the caller wait: a folder is renamed within
// its parent to a name of its own at once ("deleting+" and a GUID, which no
// project folder name has) and deleted on the work pool. The deletion walks
// by descriptors and never follows a link nor enters a mount point (another
// file system or a bind mount), so it touches nothing outside the folder moved
// aside. What a run leaves aside, RemoveLeftAside of a later run deletes. A
// deletion holds its folder exclusively (flock) and passes over one held by
// another, so two runs never delete one folder at once.
class KV_FolderRemover
{
public:
    // How long a normal end waits for the queued deletions: long enough for an
    // unpacked archive, short enough not to hold up the end of the program.
    static constexpr std::chrono::milliseconds endWait{5000};

    // Runs on the pool that is the shared one now.
    KV_FolderRemover();
    // Finishes (endWait): a normal end leaves nothing it could delete in time.
    ~KV_FolderRemover();
    KV_FolderRemover(const KV_FolderRemover&) = delete;
    KV_FolderRemover& operator=(const KV_FolderRemover&) = delete;

    // Moves the folder (a link: the link) aside and queues its deletion; when
    // it cannot be moved, deletes it here and logs why, but a mount point is
    // left as it is (logged). Nothing there: nothing done. held, the
    // folder's own lock, is let go once the folder is aside.
    void Remove(const std::string& path, KV_FolderLock held = KV_FolderLock());
    // Queues the deletion of whatever in the folder was moved aside before.
    // The folder must be a real one of this user's (not a link; logged).
    void RemoveLeftAside(const std::string& parent);
    // Removes the folders in parent whose names ours accepts and that no
    // process holds in use (KV_FolderLock): those of runs that ended without
    // closing. Never waits: while a run makes a work folder there or another
    // sweeps, leaves them to a later start (logged). While it holds parent
    // exclusively it only takes folders and moves them aside; every deletion
    // (on the pool, or here for a folder that cannot be moved) comes after.
    // Files, links and others' folders stay; parent must be a real folder of
    // this user's (not a link; logged).
    void RemoveUnused(const std::string& parent, const std::function<bool(const std::string& name)>& ours);
    // Returns once every queued deletion has ended.
    void Wait();
    // Hands the queued deletions over to a later run: those not begun are not
    // begun, those running end at their next entry. Returns once none runs;
    // removals work as before afterwards.
    void Stop();
    // Waits up to bound for the queued deletions, then hands what is left over
    // as Stop does (logged). Removals work as before afterwards.
    void Finish(std::chrono::milliseconds bound = endWait);

    // Whether a name is one Remove moves folders aside to.
    static bool IsAsideName(const std::string& name);

    // For tests, process-wide; set while no deletion runs. Each returns the
    // one before; empty restores the plain behaviour. How a deletion asks
    // statx (a kernel that cannot tell a mount's root, a mount that comes and
    // goes meanwhile):
    using Statx = std::function<int(int folder, const char* name, int flags, unsigned mask, struct statx* about)>;
    static Statx SetStatx(Statx statx);
    // What runs right before a deletion opens a folder of the tree by name in
    // the folder open on descriptor (a mount made meanwhile):
    using BeforeOpen = std::function<void(int folder, const std::string& name)>;
    static BeforeOpen SetBeforeOpen(BeforeOpen hook);
    // How a removal renames a folder aside within the folder open on folder
    // (renameat; one that cannot be moved):
    using Rename = std::function<int(int folder, const char* from, const char* to)>;
    static Rename SetRename(Rename rename);

private:
    // A folder held open to work relative to it (shared by queued deletions).
    using Folder = std::shared_ptr<const int>;

    // A folder taken for removal: moved aside, or where it was and why not.
    struct Removal;

    // Moves name in parent aside (see Remove) and lets go of held; deletes
    // nothing. The rename goes relative to renameIn, where the name is
    // renamePrefix + name.
    static Removal MoveAside(const Folder& parent, int renameIn, const std::string& renamePrefix,
                             const std::string& name, const std::string& shown, KV_FolderLock held);
    // Queues the deletion of a folder moved aside, or deletes one that could
    // not be moved where it lies (see Remove).
    void Dispose(const Removal& removal);
    // Deletes the tree of name in parent on the folder's own device, its links
    // as links, entering no mount point, until told to stop or past the
    // deadline; logs what it could not delete or left (shown: the path).
    // Passes over a folder that another deletion holds, and one that is not
    // the folder only (its device and inode) when given.
    void Delete(int parent, const std::string& name, const std::string& shown, const struct stat* only = nullptr) const;
    // Whether deletions are to end at their next entry.
    bool Ending() const;

    // Deletions end at their next entry from then on (steady clock ticks);
    // Stop and Finish set it, the rest of the time it lies past any time.
    std::atomic<std::chrono::steady_clock::rep> m_deadline{std::numeric_limits<std::chrono::steady_clock::rep>::max()};
    KV_WorkPool::Group m_deletions;
};

} // namespace Korvalith_internal
