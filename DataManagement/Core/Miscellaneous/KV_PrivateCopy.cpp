#include "KV_PrivateCopy.h"

#include "KV_File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvalith_internal {

namespace {

// FICLONE of <linux/fs.h>, which clashes with <sys/mount.h> where both meet in one unity batch.
constexpr unsigned long kCloneRequest = _IOW(0x94, 9, int);

// A file without a name in the folder; -1 with errno set.
int NamelessFile(const std::string& folder)
{
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return descriptor;
    // A file system without such files: a named one, unlinked at once.
    std::string name = folder + "/.archive-copy.XXXXXX";
    const int named = ::mkostemp(&name[0], O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

// Copies through the kernel, or by reads and writes where it cannot copy
// between these files; false with errno set.
bool CopyBytes(int source, int target, std::uint64_t size)
{
    loff_t from = 0;
    loff_t to = 0;
    bool kernel = true;
    std::vector<char> buffer;
    while (static_cast<std::uint64_t>(from) < size)
    {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size - from, 1u << 30));
        if (kernel)
        {
            const ssize_t copied = ::copy_file_range(source, &from, target, &to, chunk, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
                return false;
            kernel = false;
            buffer.resize(std::size_t(1) << 20);
        }
        const ssize_t read = ::pread(source, buffer.data(), std::min(chunk, buffer.size()), from);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
        {
            if (read == 0)
                break;
            return false;
        }
        if (!KV_File::WriteAllAt(target, buffer.data(), static_cast<std::size_t>(read), static_cast<std::uint64_t>(to)))
            return false;
        from += read;
        to += read;
    }
    if (static_cast<std::uint64_t>(from) != size)
    {
        errno = EIO; // the file got shorter while it was copied
        return false;
    }
    return true;
}

} // namespace

int KV_PrivateCopy::Make(int source, std::uint64_t size, const std::string& folder, std::string& why, Way* way)
{
    const int copy = NamelessFile(folder);
    if (copy < 0)
    {
        why = "cannot make a copy of the archive in \"" + folder + "\": " + std::strerror(errno);
        return -1;
    }
    if (::ioctl(copy, kCloneRequest, source) == 0)
    {
        struct stat info;
        if (::fstat(copy, &info) == 0 && static_cast<std::uint64_t>(info.st_size) == size)
        {
            if (way != nullptr)
                *way = Way::Reflink;
            return copy;
        }
        // The source's size is no longer the one asked for: copy what was asked.
        if (::ftruncate(copy, 0) != 0)
        {
            why = "cannot make a copy of the archive in \"" + folder + "\": " + std::strerror(errno);
            ::close(copy);
            return -1;
        }
    }
    if (!CopyBytes(source, copy, size))
    {
        why = "cannot make a copy of the archive in \"" + folder + "\": " + std::strerror(errno);
        ::close(copy);
        return -1;
    }
    if (way != nullptr)
        *way = Way::Copied;
    return copy;
}

} // namespace Korvalith_internal
