#include "KV_FolderRemover.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "Conversions.h"
#include "KV_FolderLock.h"
#include "KV_LogBuffer.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace fs = boost::filesystem;

namespace {

// '+' is no character of a project folder name, which percent-encodes it.
const std::string asidePrefix = "deleting+";

void Log(const std::string& what, const std::string& path, const std::string& reason)
{
    KV_LogBuffer::GetInstance()->AppendLineProduction(std::vector<std::string>{"Folder removal:", what, path, reason});
}

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Folders deeper than this are closed while the walk is below them and opened
// again on the way up, so a deep tree cannot use up the descriptors.
constexpr std::size_t maxOpenFolders = 32;

// A folder on the way down: its name in its parent, its identity, and the
// names in it not yet dealt with.
struct DeletionFrame
{
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
    int descriptor = -1;
    std::vector<std::string> names;
};

bool SameFile(int descriptor, dev_t device, ino_t inode)
{
    struct stat info;
    return ::fstat(descriptor, &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

// The names in the folder open on descriptor, but "." and "..".
bool ListNames(int descriptor, std::vector<std::string>& names)
{
    const int listing = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return false;
    DIR* folder = ::fdopendir(listing);
    if (folder == nullptr)
    {
        ::close(listing);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(folder))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(folder);
    return complete;
}

// Opens the top frame's folder again from the nearest open one above it (the
// first is always open), checking each folder on the way is still the one
// listed; the frames of the last maxOpenFolders levels stay open.
bool Reopen(std::vector<DeletionFrame>& frames)
{
    std::size_t open = frames.size() - 1;
    while (frames[open].descriptor < 0)
        --open;
    const std::size_t keepFrom =
        std::max(open + 1, frames.size() > maxOpenFolders ? frames.size() - maxOpenFolders : 0);
    int current = frames[open].descriptor;
    for (std::size_t level = open + 1; level < frames.size(); ++level)
    {
        const int next = ::openat(current, frames[level].name.c_str(), folderFlags);
        if (current != frames[level - 1].descriptor)
            ::close(current);
        if (next < 0 || !SameFile(next, frames[level].device, frames[level].inode))
        {
            if (next >= 0)
                ::close(next);
            return false;
        }
        if (level >= keepFrom)
            frames[level].descriptor = next;
        current = next;
    }
    return true;
}

} // namespace

KV_FolderRemover::KV_FolderRemover() = default;

KV_FolderRemover::~KV_FolderRemover() { Stop(); }

void KV_FolderRemover::Remove(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    if (trimmed.empty() || trimmed == "/")
        return;
    const fs::path folder(trimmed);
    boost::system::error_code error;
    if (!fs::exists(fs::symlink_status(folder, error)))
        return;

    fs::path aside;
    const fs::path parent = folder.parent_path();
    // A GUID is as good as unique; a name that is taken all the same gets another.
    for (int attempt = 0; attempt < 3 && aside.empty(); ++attempt)
    {
        const fs::path candidate =
            parent / (asidePrefix + VARZO::StringConversions::WstringToString(Conversions::CreateGuid()));
        boost::system::error_code taken;
        if (fs::exists(fs::symlink_status(candidate, taken)))
            continue;
        fs::rename(folder, candidate, error);
        if (error)
            break;
        aside = candidate;
    }
    if (aside.empty())
    {
        Log("cannot be moved aside, deleted in place:", trimmed, error.message());
        Delete(trimmed);
        return;
    }
    try
    {
        m_deletions.Run([this, target = aside.string()] { Delete(target); });
    }
    catch (const std::exception& e)
    {
        Log("cannot be queued, deleted here:", aside.string(), e.what());
        Delete(aside.string());
    }
}

void KV_FolderRemover::RemoveLeftAside(const std::string& parent)
{
    m_deletions.Run([this, parent] {
        std::vector<fs::path> found;
        boost::system::error_code error;
        for (fs::directory_iterator entry(parent, error), end; !error && entry != end; entry.increment(error))
            if (IsAsideName(entry->path().filename().string()))
                found.push_back(entry->path());
        for (const fs::path& aside : found)
            Delete(aside.string());
    });
}

void KV_FolderRemover::RemoveUnused(const std::string& parent, const std::function<bool(const std::string& name)>& ours)
{
    std::vector<std::string> found;
    boost::system::error_code error;
    for (fs::directory_iterator entry(parent, error), end; !error && entry != end; entry.increment(error))
    {
        const std::string name = entry->path().filename().string();
        if (ours(name))
            found.push_back(name);
    }
    for (const std::string& name : found)
    {
        const std::string path = parent + "/" + name;
        // Held until the folder is moved aside: a run making it anew meanwhile
        // waits for the lock and then finds it gone.
        const KV_FolderLock unused = KV_FolderLock::TakeUnused(path);
        if (unused.Holds())
            Remove(path);
    }
}

void KV_FolderRemover::Wait() { m_deletions.Wait(); }

void KV_FolderRemover::Stop()
{
    m_stopping = true;
    try
    {
        m_deletions.Wait();
    }
    catch (const std::exception& e)
    {
        Log("a deletion failed:", std::string(), e.what());
    }
    m_stopping = false;
}

bool KV_FolderRemover::IsAsideName(const std::string& name)
{
    return name.compare(0, asidePrefix.size(), asidePrefix) == 0
           && Conversions::IsValidGuid(VARZO::StringConversions::StringToWstring(name.substr(asidePrefix.size())));
}

void KV_FolderRemover::Delete(const std::string& path) const
{
    // Depth first without recursion, by descriptors: a folder is opened
    // without following a link and checked to be the one listed, so one
    // swapped for a link meanwhile is never entered; a folder on another
    // device (a mount point) is left as it is.
    unsigned failures = 0;
    unsigned otherDevice = 0;
    const int top = ::open(path.c_str(), folderFlags);
    if (top < 0)
    {
        // A link or file in the folder's place goes as it is.
        if ((errno == ENOTDIR || errno == ELOOP) && ::unlink(path.c_str()) == 0)
            return;
        if (errno != ENOENT)
            Log("cannot be deleted:", path, std::strerror(errno));
        return;
    }
    struct stat info;
    if (::fstat(top, &info) != 0)
    {
        Log("cannot be deleted:", path, std::strerror(errno));
        ::close(top);
        return;
    }
    const dev_t device = info.st_dev;
    std::vector<DeletionFrame> frames;
    try
    {
        frames.emplace_back();
        frames.back().descriptor = top;
        frames.back().device = info.st_dev;
        frames.back().inode = info.st_ino;
        failures += ListNames(top, frames.back().names) ? 0 : 1;

        while (!frames.empty() && !m_stopping)
        {
            if (frames.back().descriptor < 0 && !Reopen(frames))
            {
                Log("changed while deleted:", path, std::string());
                ++failures;
                break;
            }
            DeletionFrame& frame = frames.back();
            if (frame.names.empty())
            {
                ::close(frame.descriptor);
                const std::string name = std::move(frame.name);
                frames.pop_back();
                if (frames.empty())
                    failures += ::rmdir(path.c_str()) == 0 ? 0 : 1;
                else if (frames.back().descriptor >= 0 || Reopen(frames))
                    failures += ::unlinkat(frames.back().descriptor, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : 1;
                continue;
            }
            const std::string name = std::move(frame.names.back());
            frame.names.pop_back();
            if (::fstatat(frame.descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            {
                failures += errno == ENOENT ? 0 : 1;
                continue;
            }
            if (!S_ISDIR(info.st_mode))
            {
                failures += ::unlinkat(frame.descriptor, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : 1;
                continue;
            }
            if (info.st_dev != device)
            {
                ++otherDevice;
                continue;
            }
            const int parent = frame.descriptor;
            frames.emplace_back();
            DeletionFrame& next = frames.back();
            next.descriptor = ::openat(parent, name.c_str(), folderFlags);
            if (next.descriptor < 0 || !SameFile(next.descriptor, info.st_dev, info.st_ino))
            {
                if (next.descriptor >= 0)
                    ::close(next.descriptor);
                frames.pop_back();
                ++failures;
                continue;
            }
            next.name = name;
            next.device = info.st_dev;
            next.inode = info.st_ino;
            failures += ListNames(next.descriptor, next.names) ? 0 : 1;
            if (frames.size() > maxOpenFolders + 1)
            {
                DeletionFrame& far = frames[frames.size() - 1 - maxOpenFolders];
                ::close(far.descriptor);
                far.descriptor = -1;
            }
        }
    }
    catch (const std::exception& e)
    {
        Log("deletion ended early:", path, e.what());
        if (frames.empty())
            ::close(top);
    }
    for (const DeletionFrame& frame : frames)
        if (frame.descriptor >= 0)
            ::close(frame.descriptor);
    if (otherDevice != 0)
        Log("folders on another device left: " + std::to_string(otherDevice), path, std::string());
    if (failures != 0)
        Log("entries not deleted: " + std::to_string(failures), path, std::string());
}

} // namespace Korvalith_internal
