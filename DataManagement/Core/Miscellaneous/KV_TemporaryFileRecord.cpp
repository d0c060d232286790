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

// mkostemp's pattern: the prefix and six characters.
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

// What a record holds: the file's path and identity, and its folder's.
struct Recorded
{
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    // Records of an older format hold none; their folder is counted there
    // when it lies on the file's device.
    bool folderKnown = false;
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
};

// The folder and the name of an absolute path; false when it names no file in a folder.
bool SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 == path.size())
        return false;
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
    return true;
}

// The record's text: "device inode folder-device folder-inode" (older
// records: "device inode"), a line break, the path.
bool ReadRecord(int descriptor, Recorded& record)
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
    unsigned long long numbers[4] = {};
    char rest = 0;
    const std::string line = text.substr(0, lineEnd);
    if (std::sscanf(line.c_str(), "%llu %llu %llu %llu%c", &numbers[0], &numbers[1], &numbers[2], &numbers[3], &rest)
        == 4)
        record.folderKnown = true;
    else if (std::sscanf(line.c_str(), "%llu %llu%c", &numbers[0], &numbers[1], &rest) != 2)
        return false;
    record.path = text.substr(lineEnd + 1);
    std::string folder;
    std::string name;
    if (!SplitPath(record.path, folder, name))
        return false;
    record.device = static_cast<dev_t>(numbers[0]);
    record.inode = static_cast<ino_t>(numbers[1]);
    record.folderDevice = static_cast<dev_t>(numbers[2]);
    record.folderInode = static_cast<ino_t>(numbers[3]);
    return true;
}

enum class Leftover : unsigned char
{
    Removed,
    NotThatFile, // gone, or something else in its place: the record is stale
    Kept         // held by a process or not reachable now: the record stays
};

bool SameFile(const struct stat& info, dev_t device, ino_t inode)
{
    return info.st_dev == device && info.st_ino == inode;
}

// Deletes the recorded file when it is still that file and no process holds its lock.
Leftover RemoveIfUnused(const Recorded& record)
{
    std::string parent;
    std::string name;
    SplitPath(record.path, parent, name);
    const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return Leftover::Kept;
    struct stat where;
    if (::fstat(folder, &where) != 0)
    {
        ::close(folder);
        return Leftover::Kept;
    }
    // Away while the path leads to another folder (a volume not mounted now,
    // the folder it is mounted on in its place): the file may be there again
    // once it is back. Folders and files may lie on devices of their own (an
    // overlay of two file systems), so only a folder's own identity tells.
    const bool there =
        record.folderKnown ? SameFile(where, record.folderDevice, record.folderInode) : where.st_dev == record.device;
    Leftover result = there ? Leftover::NotThatFile : Leftover::Kept;
    const int file = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    struct stat named;
    if (file < 0)
    {
        if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR)
            result = Leftover::Kept;
    }
    else if (::fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1
             && SameFile(opened, record.device, record.inode))
    {
        // The file itself found there: its folder is back, whatever number an
        // overlay gives the folder now. Checked again by name right before:
        // a file put in its place meanwhile stays.
        if (::flock(file, LOCK_EX | LOCK_NB) != 0)
            result = Leftover::Kept;
        else if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
                 && SameFile(named, record.device, record.inode) && ::unlinkat(folder, name.c_str(), 0) == 0)
            result = Leftover::Removed;
    }
    if (file >= 0)
        ::close(file);
    ::close(folder);
    return result;
}

} // namespace

KV_TemporaryFileRecord::KV_TemporaryFileRecord(int folder, const std::string& path, int descriptor)
{
    const std::string records = Folder();
    if (records.empty())
        return;
    struct stat info;
    m_fileLock = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (m_fileLock < 0 || ::flock(m_fileLock, LOCK_EX | LOCK_NB) != 0 || ::fstat(m_fileLock, &info) != 0)
    {
        LogRecord("not recorded, cannot be locked:", path, std::strerror(errno));
        return;
    }
    // The folder's own identity, for a later run to tell it is back: the
    // folder held, which the path must lead to now, holding this very file
    // or nothing yet under its name.
    std::string parent;
    std::string name;
    struct stat where = {};
    struct stat reached = {};
    struct stat named = {};
    std::string why = "no absolute path";
    if (SplitPath(path, parent, name))
    {
        if (::fstat(folder, &where) != 0 || ::stat(parent.c_str(), &reached) != 0)
            why = std::strerror(errno);
        else if (!SameFile(reached, where.st_dev, where.st_ino))
            why = "its path leads to another folder";
        else if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0)
            why = SameFile(named, info.st_dev, info.st_ino) ? std::string() : "another file at its path";
        else
            why = errno == ENOENT ? std::string() : std::strerror(errno);
    }
    if (!why.empty())
    {
        LogRecord("not recorded, its folder cannot be told:", path, why);
        return;
    }
    std::string pattern = records + "/" + recordPrefix + std::string(recordSuffixLength, 'X');
    // Close-on-exec from the start: a program another thread starts meanwhile holds no lock of ours.
    m_record = ::mkostemp(pattern.data(), O_CLOEXEC);
    // Locked before a word is written: a run reading it meanwhile leaves it.
    if (m_record < 0 || ::flock(m_record, LOCK_EX | LOCK_NB) != 0)
    {
        LogRecord("not recorded:", path, std::strerror(errno));
        if (m_record >= 0)
            ::unlink(pattern.c_str());
        return;
    }
    m_recordPath = pattern;
    const auto number = [](auto value) { return std::to_string(static_cast<unsigned long long>(value)); };
    const std::string text = number(info.st_dev) + " " + number(info.st_ino) + " " + number(where.st_dev) + " "
                             + number(where.st_ino) + "\n" + path;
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
        Recorded recorded;
        Leftover found = Leftover::NotThatFile;
        if (ReadRecord(record, recorded))
            found = RemoveIfUnused(recorded);
        if (found == Leftover::Removed)
            LogRecord("deleted what an unfinished save left:", recorded.path, std::string());
        if (found != Leftover::Kept)
            ::unlinkat(records, name.c_str(), 0);
        ::close(record);
    }
    ::close(records);
}

} // namespace Korvalith_internal
