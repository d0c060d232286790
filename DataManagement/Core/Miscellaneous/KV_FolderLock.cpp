#include "KV_FolderLock.h"

#include <cerrno>
#include <cstring>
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

} // namespace

KV_FolderLock::KV_FolderLock(const std::string& path)
{
    // A run removing leftovers locks a folder before it moves it aside, so
    // the path is checked again once the lock is ours: a folder moved aside
    // meanwhile is made anew.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (!EnsureOwnerOnlyFolder(path))
            return;
        const int descriptor = OpenFolder(AT_FDCWD, path);
        if (descriptor < 0)
            continue;
        int locked;
        do
            locked = ::flock(descriptor, LOCK_SH);
        while (locked != 0 && errno == EINTR);
        if (locked != 0)
            KV_LogBuffer::GetInstance()->AppendLineProduction(
                std::vector<std::string>{"Work folder held without a lock:", path, std::strerror(errno)});
        if (StillThere(descriptor, AT_FDCWD, path))
        {
            m_descriptor = descriptor;
            return;
        }
        ::close(descriptor);
    }
}

KV_FolderLock::~KV_FolderLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

KV_FolderLock::KV_FolderLock(KV_FolderLock&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

KV_FolderLock& KV_FolderLock::operator=(KV_FolderLock&& other) noexcept
{
    if (this != &other)
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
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

} // namespace Korvalith_internal
