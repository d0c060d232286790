#include "KV_TemporaryFileRecord.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KV_File.h"
#include "KV_LogBuffer.h"
#include "KV_OwnFolder.h"

namespace Korvalith_internal {

namespace {

// mkstemp's pattern: the prefix and six characters.
const std::string recordPrefix = "saving.";
constexpr std::size_t recordSuffixLength = 6;
// A path is shorter; anything longer is no record of ours.
constexpr std::size_t maxRecordSize = 16384;

std::mutex recordFolderMutex;
std::string& RecordFolder()
{
    static std::string folder;
    return folder;
}

void LogRecord(const std::string& what, const std::string& path, const std::string& reason)
{
    KV_LogBuffer::GetInstance()->AppendLineProduction(std::vector<std::string>{"Temporary file:", what, path, reason});
}

// The record's text: "device inode", a line break, the path.
bool ReadRecord(int descriptor, dev_t& device, ino_t& inode, std::string& path)
{
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(descriptor, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > maxRecordSize)
            return false;
    }
    const std::size_t lineEnd = text.find('\n');
    if (lineEnd == std::string::npos)
        return false;
    unsigned long long recordedDevice = 0;
    unsigned long long recordedInode = 0;
    char rest = 0;
    const std::string numbers = text.substr(0, lineEnd);
    if (std::sscanf(numbers.c_str(), "%llu %llu%c", &recordedDevice, &recordedInode, &rest) != 2)
        return false;
    path = text.substr(lineEnd + 1);
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 == path.size())
        return false;
    device = static_cast<dev_t>(recordedDevice);
    inode = static_cast<ino_t>(recordedInode);
    return true;
}

enum class Leftover : unsigned char
{
    Removed,
    NotThatFile, // gone, or something else in its place: the record is stale
    Kept         // held by a process or not reachable now: the record stays
};

// Deletes the file at path when it is the recorded one and no process holds its lock.
Leftover RemoveIfUnused(const std::string& path, dev_t device, ino_t inode)
{
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    // A folder missing or on another device is a volume that is away (not
    // mounted now): the file may be there again once it is back.
    const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return Leftover::Kept;
    struct stat where;
    if (::fstat(folder, &where) != 0 || where.st_dev != device)
    {
        ::close(folder);
        return Leftover::Kept;
    }
    Leftover result = Leftover::NotThatFile;
    const int file = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    struct stat named;
    if (file < 0)
    {
        if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR)
            result = Leftover::Kept;
    }
    else if (::fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1 && opened.st_dev == device
             && opened.st_ino == inode)
    {
        // Checked again by name right before: a file put in its place meanwhile stays.
        if (::flock(file, LOCK_EX | LOCK_NB) != 0)
            result = Leftover::Kept;
        else if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == device
                 && named.st_ino == inode && ::unlinkat(folder, name.c_str(), 0) == 0)
            result = Leftover::Removed;
    }
    if (file >= 0)
        ::close(file);
    ::close(folder);
    return result;
}

} // namespace

KV_TemporaryFileRecord::KV_TemporaryFileRecord(const std::string& path, int descriptor)
{
    const std::string folder = Folder();
    if (folder.empty())
        return;
    struct stat info;
    m_fileLock = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (m_fileLock < 0 || ::flock(m_fileLock, LOCK_EX | LOCK_NB) != 0 || ::fstat(m_fileLock, &info) != 0)
    {
        LogRecord("not recorded, cannot be locked:", path, std::strerror(errno));
        return;
    }
    std::string pattern = folder + "/" + recordPrefix + std::string(recordSuffixLength, 'X');
    m_record = ::mkstemp(pattern.data());
    // Locked before a word is written: a run reading it meanwhile leaves it.
    if (m_record < 0 || ::fcntl(m_record, F_SETFD, FD_CLOEXEC) != 0 || ::flock(m_record, LOCK_EX | LOCK_NB) != 0)
    {
        LogRecord("not recorded:", path, std::strerror(errno));
        if (m_record >= 0)
            ::unlink(pattern.c_str());
        return;
    }
    m_recordPath = pattern;
    const std::string text = std::to_string(static_cast<unsigned long long>(info.st_dev)) + " "
                             + std::to_string(static_cast<unsigned long long>(info.st_ino)) + "\n" + path;
    if (!KV_File::WriteAll(m_record, text.data(), text.size()))
    {
        LogRecord("not recorded:", path, std::strerror(errno));
        ::unlink(m_recordPath.c_str());
        m_recordPath.clear();
    }
}

KV_TemporaryFileRecord::~KV_TemporaryFileRecord()
{
    if (!m_recordPath.empty())
        ::unlink(m_recordPath.c_str());
    if (m_record >= 0)
        ::close(m_record);
    if (m_fileLock >= 0)
        ::close(m_fileLock);
}

void KV_TemporaryFileRecord::SetFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(recordFolderMutex);
    RecordFolder() = folder;
}

std::string KV_TemporaryFileRecord::Folder()
{
    std::lock_guard<std::mutex> lock(recordFolderMutex);
    return RecordFolder();
}

void KV_TemporaryFileRecord::ForgetFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(recordFolderMutex);
    if (RecordFolder() == folder)
        RecordFolder().clear();
}

bool KV_TemporaryFileRecord::IsRecordName(const std::string& name)
{
    return name.size() == recordPrefix.size() + recordSuffixLength
           && name.compare(0, recordPrefix.size(), recordPrefix) == 0;
}

void KV_TemporaryFileRecord::RemoveLeftovers(const std::string& folder)
{
    const int records = OpenOwnFolder(folder);
    if (records < 0)
    {
        if (errno != ENOENT)
            LogRecord("records not swept, no folder of ours:", folder, std::strerror(errno));
        return;
    }
    std::vector<std::string> names;
    const int listing = ::fcntl(records, F_DUPFD_CLOEXEC, 0);
    if (DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing))
    {
        while (const dirent* entry = ::readdir(entries))
            if (IsRecordName(entry->d_name))
                names.emplace_back(entry->d_name);
        ::closedir(entries);
    }
    else if (listing >= 0)
        ::close(listing);
    for (const std::string& name : names)
    {
        const int record = ::openat(records, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (record < 0)
            continue;
        struct stat info;
        // A record still locked is one whose save runs.
        if (::fstat(record, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
            || ::flock(record, LOCK_EX | LOCK_NB) != 0)
        {
            ::close(record);
            continue;
        }
        dev_t device = 0;
        ino_t inode = 0;
        std::string path;
        Leftover found = Leftover::NotThatFile;
        if (ReadRecord(record, device, inode, path))
            found = RemoveIfUnused(path, device, inode);
        if (found == Leftover::Removed)
            LogRecord("deleted what an unfinished save left:", path, std::string());
        if (found != Leftover::Kept)
            ::unlinkat(records, name.c_str(), 0);
        ::close(record);
    }
    ::close(records);
}

} // namespace Korvalith_internal
