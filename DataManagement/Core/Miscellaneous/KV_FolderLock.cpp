#include "KV_FolderLock.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KV_LogBuffer.h"
#include "KV_OwnerOnlyFolder.h"

namespace Korvalith_internal {

namespace {

// The folder named path relative to the folder open on parent (AT_FDCWD: the working folder).
int OpenFolder(int parent, const std::string& path)
{
    return ::openat(parent, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the path still names the folder open on the descriptor (not moved
// aside or replaced meanwhile).
bool StillThere(int descriptor, int parent, const std::string& path)
{
    struct stat held;
    struct stat named;
    return ::fstat(descriptor, &held) == 0 && ::fstatat(parent, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
           && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Locks the descriptor (flock), on through signals.
int Lock(int descriptor, int operation)
{
    int locked;
    do
        locked = ::flock(descriptor, operation);
    while (locked != 0 && errno == EINTR);
    return locked;
}

std::mutex hookMutex;

KV_FolderLock::MadeHook& Hook()
{
    static KV_FolderLock::MadeHook hook;
    return hook;
}

} // namespace

KV_FolderLock::KV_FolderLock(const std::string& path)
{
    // Held until the folder is locked: a sweep takes nothing here meanwhile.
    // Waits at most for a sweep's taking and moving aside, which deletes nothing.
    const std::size_t slash = path.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const KV_FolderLock making = Locked(AT_FDCWD, parent, LOCK_SH);
    MadeHook made;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        made = Hook();
    }
    // A removal locks a folder before it moves it aside, so the path is
    // checked again once the lock is ours: a folder moved aside meanwhile is
    // made anew.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (!EnsureOwnerOnlyFolder(path))
        {
            m_error = errno;
            return;
        }
        if (made)
            made(path);
        const int descriptor = OpenFolder(AT_FDCWD, path);
        if (descriptor < 0)
        {
            m_error = errno;
            continue;
        }
        if (Lock(descriptor, LOCK_SH | LOCK_NB) != 0)
        {
            // Only a deletion where it lies holds a work folder exclusively
            // now: waiting would wait for that run's whole deletion.
            if (errno == EWOULDBLOCK)
            {
                KV_LogBuffer::GetInstance()->AppendLineProduction(
                    std::vector<std::string>{"Work folder not used, being deleted:", path});
                m_error = EBUSY;
                ::close(descriptor);
                return;
            }
            KV_LogBuffer::GetInstance()->AppendLineProduction(
                std::vector<std::string>{"Work folder held without a lock:", path, std::strerror(errno)});
        }
        if (StillThere(descriptor, AT_FDCWD, path))
        {
            m_descriptor = descriptor;
            m_error = 0;
            return;
        }
        m_error = ENOENT;
        ::close(descriptor);
    }
}

KV_FolderLock::~KV_FolderLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

KV_FolderLock::KV_FolderLock(KV_FolderLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_error(std::exchange(other.m_error, 0))
{
}

KV_FolderLock& KV_FolderLock::operator=(KV_FolderLock&& other) noexcept
{
    if (this != &other)
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_error = std::exchange(other.m_error, 0);
    }
    return *this;
}

KV_FolderLock KV_FolderLock::TakeUnused(int parent, const std::string& name)
{
    KV_FolderLock taken;
    const int descriptor = OpenFolder(parent, name);
    if (descriptor < 0)
        return taken;
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || info.st_uid != ::geteuid() || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0
        || !StillThere(descriptor, parent, name))
    {
        ::close(descriptor);
        return taken;
    }
    taken.m_descriptor = descriptor;
    return taken;
}

KV_FolderLock KV_FolderLock::Sweeping(int folder) { return Locked(folder, ".", LOCK_EX | LOCK_NB); }

KV_FolderLock::MadeHook KV_FolderLock::SetMadeHook(MadeHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    std::swap(Hook(), hook);
    return hook;
}

KV_FolderLock KV_FolderLock::Locked(int at, const std::string& path, int operation)
{
    KV_FolderLock held;
    const int descriptor = OpenFolder(at, path);
    if (descriptor < 0 || Lock(descriptor, operation) != 0)
    {
        held.m_error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        return held;
    }
    held.m_descriptor = descriptor;
    return held;
}

} // namespace Korvalith_internal
