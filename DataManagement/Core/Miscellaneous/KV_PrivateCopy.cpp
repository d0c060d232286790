#include "KV_PrivateCopy.h"

#include "KV_File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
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

// Copied per system call at most: a stop is seen within one of them.
constexpr std::uint64_t kChunk = std::uint64_t(16) << 20;

// Copies through the kernel, or by reads and writes where it cannot copy
// between these files; false with errno set (ECANCELED once stop is set).
bool CopyBytes(int source, int target, std::uint64_t size, const std::atomic<bool>* stop = nullptr)
{
    loff_t from = 0;
    loff_t to = 0;
    bool kernel = true;
    std::vector<char> buffer;
    while (static_cast<std::uint64_t>(from) < size)
    {
        if (stop != nullptr && stop->load())
        {
            errno = ECANCELED;
            return false;
        }
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size - from, kChunk));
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

std::string CannotCopy(const std::string& folder)
{
    return "cannot make a copy of the archive in \"" + folder + "\": " + std::strerror(errno);
}

std::mutex& HoldMutex()
{
    static std::mutex mutex;
    return mutex;
}

KV_PrivateCopy::Hold& HoldSet()
{
    static KV_PrivateCopy::Hold hold;
    return hold;
}

} // namespace

int KV_PrivateCopy::Make(int source, std::uint64_t size, const std::string& folder, std::string& why, Way* way)
{
    Way had = Way::Copied;
    const int copy = Begin(source, size, folder, why, had);
    if (copy >= 0 && had == Way::Reserved)
    {
        if (!CopyBytes(source, copy, size))
        {
            why = CannotCopy(folder);
            ::close(copy);
            return -1;
        }
        had = Way::Copied;
    }
    if (copy >= 0 && way != nullptr)
        *way = had;
    return copy;
}

int KV_PrivateCopy::Begin(int source, std::uint64_t size, const std::string& folder, std::string& why, Way& way)
{
    const int copy = NamelessFile(folder);
    if (copy < 0)
    {
        why = CannotCopy(folder);
        return -1;
    }
    if (::ioctl(copy, kCloneRequest, source) == 0)
    {
        struct stat info;
        if (::fstat(copy, &info) == 0 && static_cast<std::uint64_t>(info.st_size) == size)
        {
            way = Way::Reflink;
            return copy;
        }
        // The source's size is no longer the one asked for: copy what was asked.
        if (::ftruncate(copy, 0) != 0)
        {
            why = CannotCopy(folder);
            ::close(copy);
            return -1;
        }
    }
    way = Way::Reserved;
    if (size == 0)
        return copy;
    if (::fallocate(copy, 0, 0, static_cast<off_t>(size)) == 0)
        return copy;
    // Where no room can be taken ahead, only the copy itself tells whether it fits.
    if ((errno == EOPNOTSUPP || errno == ENOSYS) && CopyBytes(source, copy, size))
    {
        way = Way::Copied;
        return copy;
    }
    why = CannotCopy(folder);
    ::close(copy);
    return -1;
}

bool KV_PrivateCopy::Fill(int source, int copy, std::uint64_t size, const std::string& folder, std::string& why,
                          const std::atomic<bool>& stop)
{
    Hold hold;
    {
        std::lock_guard<std::mutex> lock(HoldMutex());
        hold = HoldSet();
    }
    if (hold)
        hold(stop);
    if (CopyBytes(source, copy, size, &stop))
        return true;
    why = CannotCopy(folder);
    return false;
}

KV_PrivateCopy::Hold KV_PrivateCopy::SetHold(Hold hold)
{
    std::lock_guard<std::mutex> lock(HoldMutex());
    std::swap(HoldSet(), hold);
    return hold;
}

} // namespace Korvalith_internal
