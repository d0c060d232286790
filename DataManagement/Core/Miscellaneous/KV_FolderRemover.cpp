#include "KV_FolderRemover.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Conversions.h"
#include "KV_FolderLock.h"
#include "KV_LogBuffer.h"
#include "KV_OwnFolder.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

// '+' is no character of a project folder name, which percent-encodes it.
const std::string asidePrefix = "deleting+";

void Log(const std::string& what, const std::string& path, const std::string& reason)
{
    KV_LogBuffer::GetInstance()->AppendLineProduction(std::vector<std::string>{"Folder removal:", what, path, reason});
}

std::mutex seamMutex;
KV_FolderRemover::Statx& StatxSeam()
{
    static KV_FolderRemover::Statx seam;
    return seam;
}
KV_FolderRemover::BeforeOpen& BeforeOpenSeam()
{
    static KV_FolderRemover::BeforeOpen seam;
    return seam;
}
KV_FolderRemover::Rename& RenameSeam()
{
    static KV_FolderRemover::Rename seam;
    return seam;
}

int AskStatx(int folder, const char* name, int flags, unsigned mask, struct statx* about)
{
    KV_FolderRemover::Statx seam;
    {
        std::lock_guard<std::mutex> lock(seamMutex);
        seam = StatxSeam();
    }
    return seam ? seam(folder, name, flags, mask, about) : ::statx(folder, name, flags, mask, about);
}

int RenameIn(int folder, const char* from, const char* to)
{
    KV_FolderRemover::Rename seam;
    {
        std::lock_guard<std::mutex> lock(seamMutex);
        seam = RenameSeam();
    }
    return seam ? seam(folder, from, to) : ::renameat(folder, from, folder, to);
}

void RunBeforeOpen(int folder, const std::string& name)
{
    KV_FolderRemover::BeforeOpen seam;
    {
        std::lock_guard<std::mutex> lock(seamMutex);
        seam = BeforeOpenSeam();
    }
    if (seam)
        seam(folder, name);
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

// The ID of the mount the file open on descriptor lies in (the kernel's
// fdinfo, since 3.15); -1 when it cannot be read.
long long MountId(int descriptor)
{
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(descriptor));
    std::string line;
    while (std::getline(info, line))
    {
        long long id = -1;
        if (std::sscanf(line.c_str(), "mnt_id: %lld", &id) == 1)
            return id;
    }
    return -1;
}

// Whether the folder open on descriptor, opened in the folder open on parent,
// is the root of a mount of any kind, a bind mount of a folder of the same
// file system too. Told on the descriptors, never by a name, so a mount that
// comes or goes meanwhile cannot answer for another folder: by statx's
// mount-root attribute, or where the kernel lacks it (before 5.8) by the
// folder's mount against its parent's. A folder neither can tell counts as one.
bool IsMountRoot(int folder, int parent)
{
    struct statx about;
    if (AskStatx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &about) == 0
        && (about.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (about.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    const long long mount = MountId(folder);
    return mount < 0 || mount != MountId(parent);
}

// Opens name in the folder open on above when it is still the folder
// (device, inode) looked at and no mount's root; -1 otherwise, mountPoint
// telling whether for being one.
int OpenBelow(int above, const std::string& name, dev_t device, ino_t inode, bool& mountPoint)
{
    mountPoint = false;
    RunBeforeOpen(above, name);
    const int folder = ::openat(above, name.c_str(), folderFlags);
    if (folder < 0)
        return -1;
    if (SameFile(folder, device, inode))
    {
        mountPoint = IsMountRoot(folder, above);
        if (!mountPoint)
            return folder;
    }
    ::close(folder);
    return -1;
}

// Whether name in the folder open on parent is a mount's root, told on the folder opened.
bool IsMountPointIn(int parent, const std::string& name)
{
    const int folder = ::openat(parent, name.c_str(), folderFlags);
    if (folder < 0)
        return false;
    const bool mountRoot = IsMountRoot(folder, parent);
    ::close(folder);
    return mountRoot;
}

// Opens the top frame's folder again from the nearest open one above it (the
// first is always open), checking each folder on the way is still the one
// listed and no mount's root; the frames of the last maxOpenFolders levels
// stay open.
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
        bool mountPoint = false;
        const int next = OpenBelow(current, frames[level].name, frames[level].device, frames[level].inode, mountPoint);
        if (current != frames[level - 1].descriptor)
            ::close(current);
        if (next < 0)
            return false;
        if (level >= keepFrom)
            frames[level].descriptor = next;
        current = next;
    }
    return true;
}

// Holds the descriptor (-1: none) until the last user lets go.
std::shared_ptr<const int> Hold(int descriptor)
{
    if (descriptor < 0)
        return nullptr;
    return std::shared_ptr<const int>(new int(descriptor), [](const int* held) {
        ::close(*held);
        delete held;
    });
}

// The folder a sweep goes through, held open; none (logged unless missing)
// when it is no real folder of this user's.
std::shared_ptr<const int> OpenSwept(const std::string& path)
{
    std::shared_ptr<const int> folder = Hold(OpenOwnFolder(path));
    if (!folder && errno != ENOENT)
        Log("not swept, no folder of ours:", path, std::strerror(errno));
    return folder;
}

} // namespace

struct KV_FolderRemover::Removal
{
    Folder parent;
    std::string name;
    std::string shown;
    // Whether anything was there to remove.
    bool found = false;
    // Its name once moved aside; empty when it could not be, and why in error.
    std::string aside;
    int error = 0;
    // The folder found, so that another made at its name meanwhile stays.
    struct stat identity = {};
};

KV_FolderRemover::KV_FolderRemover() = default;

KV_FolderRemover::~KV_FolderRemover() { Finish(endWait); }

void KV_FolderRemover::Remove(const std::string& path, KV_FolderLock held)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    if (trimmed.empty() || trimmed == "/")
        return;
    const std::size_t slash = trimmed.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
    const std::string parentPath = prefix.empty() ? std::string(".") : prefix;
    const Folder parent = Hold(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent)
    {
        if (errno != ENOENT && errno != ENOTDIR)
            Log("cannot be deleted:", trimmed, std::strerror(errno));
        return;
    }
    // Renamed by its path as given: the path the caller chose is the one that goes.
    Dispose(MoveAside(parent, AT_FDCWD, prefix, trimmed.substr(prefix.size()), trimmed, std::move(held)));
}

KV_FolderRemover::Removal KV_FolderRemover::MoveAside(const Folder& parent, int renameIn,
                                                      const std::string& renamePrefix, const std::string& name,
                                                      const std::string& shown, KV_FolderLock held)
{
    Removal removal;
    removal.parent = parent;
    removal.name = name;
    removal.shown = shown;
    removal.found = ::fstatat(*parent, name.c_str(), &removal.identity, AT_SYMLINK_NOFOLLOW) == 0;
    // A GUID is as good as unique; a name that is taken all the same gets another.
    for (int attempt = 0; removal.found && attempt < 3 && removal.aside.empty(); ++attempt)
    {
        const std::string candidate =
            asidePrefix + VARZO::StringConversions::WstringToString(Conversions::CreateGuid());
        struct stat taken;
        if (::fstatat(*parent, candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (RenameIn(renameIn, (renamePrefix + name).c_str(), (renamePrefix + candidate).c_str()) != 0)
        {
            removal.error = errno;
            break;
        }
        removal.aside = candidate;
    }
    // Let go before the deletion holds it.
    held = KV_FolderLock();
    return removal;
}

void KV_FolderRemover::Dispose(const Removal& removal)
{
    if (!removal.found)
        return;
    const Folder& parent = removal.parent;
    if (removal.aside.empty())
    {
        // A mount point cannot be moved (EBUSY) and is not ours to empty.
        if (IsMountPointIn(*parent, removal.name))
        {
            Log("a mount point, left:", removal.shown, std::strerror(removal.error));
            return;
        }
        Log("cannot be moved aside, deleted in place:", removal.shown, std::strerror(removal.error));
        Delete(*parent, removal.name, removal.shown, &removal.identity);
        return;
    }
    const std::string aside = removal.aside;
    const std::string shownAside = removal.shown.substr(0, removal.shown.size() - removal.name.size()) + aside;
    try
    {
        m_deletions.Run([this, parent, aside, shownAside] { Delete(*parent, aside, shownAside); });
    }
    catch (const std::exception& e)
    {
        Log("cannot be queued, deleted here:", shownAside, e.what());
        Delete(*parent, aside, shownAside);
    }
}

void KV_FolderRemover::RemoveLeftAside(const std::string& parent)
{
    const std::shared_ptr<const int> folder = OpenSwept(parent);
    if (!folder)
        return;
    m_deletions.Run([this, folder, parent] {
        std::vector<std::string> names;
        ListNames(*folder, names);
        for (const std::string& name : names)
        {
            if (!IsAsideName(name))
                continue;
            if (Ending())
                Log("left for a later run:", parent + "/" + name, std::string());
            else
                Delete(*folder, name, parent + "/" + name);
        }
    });
}

void KV_FolderRemover::RemoveUnused(const std::string& parent, const std::function<bool(const std::string& name)>& ours)
{
    const std::shared_ptr<const int> folder = OpenSwept(parent);
    if (!folder)
        return;
    std::vector<Removal> taken;
    {
        // Runs making their work folders wait for this hold: it only takes
        // folders and moves them aside, and is never waited for.
        const KV_FolderLock sweeping = KV_FolderLock::Sweeping(*folder);
        if (!sweeping.Holds() && sweeping.Error() == EWOULDBLOCK)
        {
            Log("in use, left for a later start:", parent, std::string());
            return;
        }
        std::vector<std::string> names;
        ListNames(*folder, names);
        for (const std::string& name : names)
        {
            if (!ours(name))
                continue;
            // Held until it is moved aside or found not movable; one deleted
            // in place later is this very folder, unless a run uses it by then.
            KV_FolderLock unused = KV_FolderLock::TakeUnused(*folder, name);
            if (unused.Holds())
                taken.push_back(
                    MoveAside(folder, *folder, std::string(), name, parent + "/" + name, std::move(unused)));
        }
    }
    for (const Removal& removal : taken)
        Dispose(removal);
}

void KV_FolderRemover::Wait() { m_deletions.Wait(); }

void KV_FolderRemover::Stop() { Finish(std::chrono::milliseconds(0)); }

void KV_FolderRemover::Finish(std::chrono::milliseconds bound)
{
    m_deadline = (std::chrono::steady_clock::now() + bound).time_since_epoch().count();
    try
    {
        m_deletions.Wait();
    }
    catch (const std::exception& e)
    {
        Log("a deletion failed:", std::string(), e.what());
    }
    m_deadline = std::numeric_limits<std::chrono::steady_clock::rep>::max();
}

bool KV_FolderRemover::Ending() const
{
    return std::chrono::steady_clock::now().time_since_epoch().count() >= m_deadline.load();
}

bool KV_FolderRemover::IsAsideName(const std::string& name)
{
    return name.compare(0, asidePrefix.size(), asidePrefix) == 0
           && Conversions::IsValidGuid(VARZO::StringConversions::StringToWstring(name.substr(asidePrefix.size())));
}

KV_FolderRemover::Statx KV_FolderRemover::SetStatx(Statx statx)
{
    std::lock_guard<std::mutex> lock(seamMutex);
    std::swap(StatxSeam(), statx);
    return statx;
}

KV_FolderRemover::BeforeOpen KV_FolderRemover::SetBeforeOpen(BeforeOpen hook)
{
    std::lock_guard<std::mutex> lock(seamMutex);
    std::swap(BeforeOpenSeam(), hook);
    return hook;
}

KV_FolderRemover::Rename KV_FolderRemover::SetRename(Rename rename)
{
    std::lock_guard<std::mutex> lock(seamMutex);
    std::swap(RenameSeam(), rename);
    return rename;
}

void KV_FolderRemover::Delete(int parent, const std::string& name, const std::string& shown,
                              const struct stat* only) const
{
    // Depth first without recursion, by descriptors: a folder is opened
    // without following a link and checked to be the one listed, so one
    // swapped for a link meanwhile is never entered; a mount point (a folder
    // on another device, or a mount's root on this one) is left as it is.
    unsigned failures = 0;
    unsigned mountPoints = 0;
    const int top = ::openat(parent, name.c_str(), folderFlags);
    if (top < 0)
    {
        // A link or file in the folder's place goes as it is.
        if ((errno == ENOTDIR || errno == ELOOP) && ::unlinkat(parent, name.c_str(), 0) == 0)
            return;
        if (errno != ENOENT)
            Log("cannot be deleted:", shown, std::strerror(errno));
        return;
    }
    // One deletion at a time: another run's (or thread's) holds the folder
    // until it is gone, so one held (by a run using it, too), or gone or
    // replaced meanwhile, is passed over.
    struct stat named;
    if ((::flock(top, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        || ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || !SameFile(top, named.st_dev, named.st_ino)
        || (only != nullptr && !SameFile(top, only->st_dev, only->st_ino)))
    {
        ::close(top);
        return;
    }
    struct stat info;
    if (::fstat(top, &info) != 0)
    {
        Log("cannot be deleted:", shown, std::strerror(errno));
        ::close(top);
        return;
    }
    if (IsMountRoot(top, parent))
    {
        Log("a mount point, left:", shown, std::string());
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

        while (!frames.empty() && !Ending())
        {
            if (frames.back().descriptor < 0 && !Reopen(frames))
            {
                Log("changed while deleted:", shown, std::string());
                ++failures;
                break;
            }
            DeletionFrame& frame = frames.back();
            if (frame.names.empty())
            {
                // The top stays open, and so held, until it is gone.
                if (frames.size() > 1)
                    ::close(frame.descriptor);
                const std::string done = std::move(frame.name);
                frames.pop_back();
                if (frames.empty())
                {
                    failures += ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : 1;
                    ::close(top);
                }
                else if (frames.back().descriptor >= 0 || Reopen(frames))
                    failures += ::unlinkat(frames.back().descriptor, done.c_str(), AT_REMOVEDIR) == 0 ? 0 : 1;
                continue;
            }
            const std::string entry = std::move(frame.names.back());
            frame.names.pop_back();
            if (::fstatat(frame.descriptor, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            {
                failures += errno == ENOENT ? 0 : 1;
                continue;
            }
            if (!S_ISDIR(info.st_mode))
            {
                failures += ::unlinkat(frame.descriptor, entry.c_str(), 0) == 0 || errno == ENOENT ? 0 : 1;
                continue;
            }
            if (info.st_dev != device)
            {
                ++mountPoints;
                continue;
            }
            bool mountPoint = false;
            const int opened = OpenBelow(frame.descriptor, entry, info.st_dev, info.st_ino, mountPoint);
            if (opened < 0)
            {
                ++(mountPoint ? mountPoints : failures);
                continue;
            }
            frames.emplace_back();
            DeletionFrame& next = frames.back();
            next.descriptor = opened;
            next.name = entry;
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
        Log("deletion ended early:", shown, e.what());
        if (frames.empty())
            ::close(top);
    }
    if (!frames.empty() && Ending())
        Log("left for a later run:", shown, std::string());
    for (const DeletionFrame& frame : frames)
        if (frame.descriptor >= 0)
            ::close(frame.descriptor);
    if (mountPoints != 0)
        Log("mount points left: " + std::to_string(mountPoints), shown, std::string());
    if (failures != 0)
        Log("entries not deleted: " + std::to_string(failures), shown, std::string());
}

} // namespace Korvalith_internal
