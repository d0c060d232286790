/*
 * Keeps, under one mutex, a map from absolute path to a record of the archive entry that path
 * stands for. Keep registers a path as not written; Materialise extracts it without holding the
 * lock, then stores the size and nanosecond modification time it left on disk, so Find can tell
 * later whether the file is still that entry. While a path is not written, IsRegularFile, Exists,
 * Size and ReadHead answer from its record, provided its parent folder exists; otherwise they ask
 * the disk. ForgetUnder and MoveFolder work on the contiguous run of sorted paths below a folder.
 */
#include "KV_ArchiveFiles.h"

#include "KV_File.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvalith_internal {

namespace {

std::int64_t ModifiedNanoseconds(const struct stat& info)
{
    // Nanoseconds since the epoch, for an exact comparison: 3 s and 5 ns give 3000000005.
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Checks the parent folder of the path. A name with no slash counts as present; "/b" checks "/"
// and "/a/b" checks "/a".
bool FolderExists(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return true;
    struct stat info;
    return ::stat(path.substr(0, slash == 0 ? 1 : slash).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "folder/..." sorts right after "folder/" and before "folder0".
bool IsBelow(const std::string& path, const std::string& folder)
{
    // The check for '/' after the prefix keeps "/ab/x" from counting as below "/a".
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string WithoutTrailingSlash(std::string folder)
{
    // A lone "/" is kept. "/a//" becomes "/a", so appending "/" in the callers gives one
    // separator.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

KV_ArchiveFiles& KV_ArchiveFiles::Shared()
{
    // A function-local static, so it is built once, on first use, even when threads call at the
    // same time.
    static KV_ArchiveFiles files;
    return files;
}

void KV_ArchiveFiles::Keep(const std::string& path, const Kept& kept)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Record& record = m_files[path];
    // Overwrites any earlier record for the path, so a path that was written before becomes an
    // unwritten entry again.
    record = Record();
    record.kept = kept;
}

void KV_ArchiveFiles::ForgetUnder(const std::string& folder)
{
    const std::string root = WithoutTrailingSlash(folder);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first key at or after "root/" starts the run of paths below root; the loop ends at the
    // first key that is not below it.
    auto it = m_files.lower_bound(root + "/");
    while (it != m_files.end() && IsBelow(it->first, root))
        it = m_files.erase(it);
}

void KV_ArchiveFiles::MoveFolder(const std::string& from, const std::string& to)
{
    const std::string source = WithoutTrailingSlash(from);
    const std::string target = WithoutTrailingSlash(to);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Moved records are gathered apart first. When the target lies below the source, inserting
    // them at once would put new keys in the range still being scanned, and they would be moved
    // again.
    std::map<std::string, Record> moved;
    auto it = m_files.lower_bound(source + "/");
    while (it != m_files.end() && IsBelow(it->first, source))
    {
        moved[target + it->first.substr(source.size())] = std::move(it->second);
        it = m_files.erase(it);
    }
    // A record already held at a target path is replaced.
    for (auto& file : moved)
        m_files[file.first] = std::move(file.second);
}

void KV_ArchiveFiles::Reset()
{
    // Declared before the lock, so the lock is released before the dropped records and their
    // sources are destroyed.
    std::map<std::string, Record> dropped;
    std::lock_guard<std::mutex> lock(m_mutex);
    dropped.swap(m_files);
    m_keepFrom = kKeepFrom;
    m_copyArchives = true;
}

void KV_ArchiveFiles::SetKeepFrom(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keepFrom = bytes;
}

std::uint64_t KV_ArchiveFiles::KeepFrom() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keepFrom;
}

void KV_ArchiveFiles::SetCopyArchives(bool copy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_copyArchives = copy;
}

bool KV_ArchiveFiles::CopyArchives() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_copyArchives;
}

bool KV_ArchiveFiles::Materialise(const std::string& path, std::string& why)
{
    Kept kept;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_files.find(path);
        // A written file needs nothing more; Find decides whether it is still the entry.
        if (found == m_files.end() || found->second.written)
            return true;
        kept = found->second.kept;
    }
    // Outside the lock: the archive is read and the file written meanwhile. Two
    // threads asking at once both write the same bytes, each renamed into place.
    if (!kept.source->Extract(kept.entry, path, why))
        return false;
    struct stat info;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_files.find(path);
    // While the lock was released, the path may have been kept again from another source,
    // forgotten or moved. Only the same source's record is marked written. If lstat fails, the
    // record stays unwritten even though true is returned.
    if (found != m_files.end() && found->second.kept.source == kept.source && ::lstat(path.c_str(), &info) == 0)
    {
        found->second.written = true;
        found->second.writtenSize = static_cast<std::int64_t>(info.st_size);
        found->second.writtenTime = ModifiedNanoseconds(info);
    }
    return true;
}

bool KV_ArchiveFiles::Find(const std::string& path, Kept& kept) const
{
    // -1 never equals a real file size, so a record without a stored size cannot match.
    std::int64_t size = -1;
    std::int64_t time = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_files.find(path);
        if (found == m_files.end())
            return false;
        kept = found->second.kept;
        // An unwritten entry still stands for the path only while its folder exists.
        if (!found->second.written)
            return FolderExists(path);
        size = found->second.writtenSize;
        time = found->second.writtenTime;
    }
    struct stat info;
    // A file changed, replaced or turned into a link since it was extracted no longer matches in
    // type, size or nanosecond time.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::int64_t>(info.st_size) == size
           && ModifiedNanoseconds(info) == time;
}

// Takes no lock; every caller holds m_mutex.
const KV_ArchiveFiles::Record* KV_ArchiveFiles::Pending(const std::string& path) const
{
    const auto found = m_files.find(path);
    return found != m_files.end() && !found->second.written ? &found->second : nullptr;
}

bool KV_ArchiveFiles::IsRegularFile(const std::string& path) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Pending(path) != nullptr)
            return FolderExists(path);
    }
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool KV_ArchiveFiles::Exists(const std::string& path) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Pending(path) != nullptr)
            return FolderExists(path);
    }
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool KV_ArchiveFiles::Size(const std::string& path, std::uint64_t& size) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const Record* record = Pending(path))
        {
            size = record->kept.size;
            return FolderExists(path);
        }
    }
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool KV_ArchiveFiles::ReadHead(const std::string& path, unsigned char* buffer, std::size_t capacity, std::size_t& read,
                               std::string& why) const
{
    why.clear();
    Kept kept;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Record* record = Pending(path);
        if (record != nullptr)
            kept = record->kept;
    }
    // A source is only set when the path has a pending record.
    if (kept.source)
        return FolderExists(path) && kept.source->ReadHead(kept.entry, buffer, capacity, read, why);
    // One open: only a regular file (a link or a folder is none).
    const KV_File::ReadableFile file = KV_File::OpenForReading(AT_FDCWD, path, KV_File::Links::Refuse);
    if (!file)
        return false;
    ssize_t size = -1;
    // A single read retried on EINTR; it may return fewer bytes than capacity, and 0 for an empty
    // file.
    do
        size = ::pread(file.Descriptor(), buffer, capacity, 0);
    while (size < 0 && errno == EINTR);
    if (size < 0)
        return false;
    read = static_cast<std::size_t>(size);
    return true;
}

std::size_t KV_ArchiveFiles::UnwrittenCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t count = 0;
    // Counts, over the whole map, the records that Materialise has not marked written.
    for (const auto& file : m_files)
        count += file.second.written ? 0 : 1;
    return count;
}

} // namespace Korvalith_internal
