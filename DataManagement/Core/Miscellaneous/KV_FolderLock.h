#pragma once

#include <string>

namespace Korvalith_internal {

// A work folder held in use: a shared lock (flock) on the folder itself while
// the object lives, which the process's end releases however it ends. A later
// run removes a work folder only when it can lock it exclusively, so never
// one that a running process holds.
class KV_FolderLock
{
public:
    // Holds nothing.
    KV_FolderLock() = default;
    // Makes the folder (owner only) when it is missing and holds it in use.
    // Holds nothing when the path is taken by anything but a folder (a link
    // included) or the folder cannot be made; where the file system has no
    // locks, holds the folder open without one.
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

    // Whether the folder is held.
    bool Holds() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

} // namespace Korvalith_internal
