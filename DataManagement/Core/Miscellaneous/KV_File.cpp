/*
 * Single-file operations on POSIX descriptors and Boost.Filesystem, with wide paths converted to
 * UTF-8. ReadSmallFile calls OpenForReading, which opens without blocking and then checks the open
 * descriptor. It reads through ReadToEnd with a one-byte-over limit, so a file that grows past the
 * cap is caught. ReadableFile owns the descriptor until it is released, moved or destroyed.
 * WriteAll and WriteAllAt share one retry loop and differ only in how each chunk is written.
 */
#include "KV_File.h"

#include "StringConversions.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VARZO::StringConversions;
namespace fs = boost::filesystem;

namespace {

// Takes the extension from the last dot on: "a.tar.gz" gives ".gz", ".bashrc" gives the whole
// name, and "README" gives "".
std::string ExtensionOf(const std::string& name)
{
    if (name == "." || name == "..")
        return std::string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Always returns Refused, so a caller can return its result directly.
KV_File::ReadResult Refuse(std::string* problem, const std::string& reason)
{
    if (problem != nullptr)
        *problem = reason;
    return KV_File::ReadResult::Refused;
}

// Reads errno when called, so the failing call's errno must still be set.
std::string Failure(const char* what)
{
    return std::string("it cannot be ") + what + " (" + std::strerror(errno) + ")";
}

} // namespace

void KV_File::Delete(const std::wstring& path)
{
    const std::string file = StringConversions::WstringToString(path);
    // An empty UTF-8 path is never handed to remove.
    if (file.empty())
        return;
    // The error_code overload keeps remove from throwing; the result is discarded.
    boost::system::error_code ignored;
    fs::remove(fs::path(file), ignored);
}

std::time_t KV_File::FileModificationTimeAsEpoch(const std::wstring& path)
{
    return fs::last_write_time(fs::path(StringConversions::WstringToString(path)));
}

std::vector<std::wstring> KV_File::GetListOfFilesWithExt(const std::wstring& folder, const std::wstring& extension)
{
    std::vector<std::wstring> found;
    const std::string wanted = StringConversions::WstringToString(extension);
    const fs::path root(StringConversions::WstringToString(folder));
    // A non-empty extension that converts to nothing would otherwise match every name without a
    // dot, since ExtensionOf returns "" for those.
    if ((wanted.empty() && !extension.empty()) || root.empty() || !fs::is_directory(fs::status(root)))
        return found;

    const std::string prefix = root.string();
    for (fs::recursive_directory_iterator entry(root), end; entry != end; ++entry) {
        const fs::path& path = entry->path();
        if (ExtensionOf(path.filename().string()) != wanted)
            continue;
        // Entries are built as root / name...; what follows the root is the relative path.
        std::string relative = path.string().substr(prefix.size());
        // Strips the separator left after the prefix: root "/data" and entry "/data/a/b.txt" give
        // "/a/b.txt", then "a/b.txt".
        relative.erase(0, relative.find_first_not_of('/'));
        std::wstring wide = StringConversions::StringToWstring(relative);
        if (!wide.empty())
            found.push_back(std::move(wide));
    }
    return found;
}

KV_File::ReadResult KV_File::ReadSmallFile(const std::string& path, Origin origin, std::string& content,
                                           std::string* problem)
{
    // Cleared first, so every return except Read leaves content empty; ReadToEnd and the size
    // check below also clear it.
    content.clear();
    if (problem != nullptr)
        problem->clear();
    // Built once for both size checks; with the 1 MiB limit it reads "1024 kB".
    const std::string tooLarge = "it is larger than " + std::to_string(MaxSmallFileBytes / 1024) + " kB";
    const bool own = origin == Origin::UsersOwn;
    // The user's own files refuse a link at the path's end and must belong to the effective user;
    // installed ones take either.
    const ReadableFile file =
        OpenForReading(AT_FDCWD, path, own ? Links::Refuse : Links::Follow, own ? Owner::User : Owner::Anyone);
    switch (file.Result())
    {
    case Opening::Opened:
        break;
    case Opening::Missing:
        return ReadResult::Missing;
    case Opening::Link:
        return Refuse(problem, "it is a link");
    case Opening::NotRegular:
        return Refuse(problem, "it is not a regular file");
    case Opening::OtherOwner:
        return Refuse(problem, "it belongs to another user");
    case Opening::Failed:
        // Puts the open's errno back so Failure describes it.
        errno = file.Error();
        return Refuse(problem, Failure("opened"));
    }
    const struct stat& info = file.Info();
    // The size comes from fstat on the open descriptor, so it is the size of the file about to be
    // read.
    if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > MaxSmallFileBytes)
        return Refuse(problem, tooLarge);
    // One byte more than the limit: a file that grows meanwhile is seen.
    if (!ReadToEnd(file.Descriptor(), content, MaxSmallFileBytes))
        return Refuse(problem, Failure("read"));
    // A file that was 1 MiB at fstat and grew meanwhile reads 1 MiB + 1 bytes here and is refused.
    if (content.size() > MaxSmallFileBytes)
    {
        content.clear();
        return Refuse(problem, tooLarge);
    }
    return ReadResult::Read;
}

KV_File::ReadableFile::~ReadableFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// Release leaves -1 in the source, so its destructor closes nothing; the source is left as a
// default-constructed one.
KV_File::ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : m_result(other.m_result), m_error(other.m_error), m_descriptor(other.Release()), m_info(other.m_info)
{
    other.m_result = Opening::Failed;
    other.m_error = 0;
}

KV_File::ReadableFile& KV_File::ReadableFile::operator=(ReadableFile&& other) noexcept
{
    if (this != &other)
    {
        // Closes the descriptor held before taking the other's; the self-check keeps a self-move
        // from closing the kept one.
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_result = other.m_result;
        m_error = other.m_error;
        m_info = other.m_info;
        m_descriptor = other.Release();
        other.m_result = Opening::Failed;
        other.m_error = 0;
    }
    return *this;
}

int KV_File::ReadableFile::Release()
{
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    return descriptor;
}

KV_File::ReadableFile KV_File::OpenForReading(int folder, const std::string& path, Links links, Owner owner)
{
    ReadableFile file;
    // Records why opening stopped, closes any descriptor already opened and moves the result out,
    // as ReadableFile cannot be copied.
    const auto fail = [&file](Opening result, int error) {
        file.m_result = result;
        file.m_error = error;
        if (file.m_descriptor >= 0)
            ::close(file.Release());
        return std::move(file);
    };
    // O_NONBLOCK keeps a FIFO with no writer from hanging the open; O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    // An empty path is treated as missing without a system call.
    file.m_descriptor = path.empty() ? -1 : ::openat(folder, path.c_str(), flags);
    if (file.m_descriptor < 0)
    {
        const int error = path.empty() ? ENOENT : errno;
        if (error == ENOENT)
            return fail(Opening::Missing, error);
        // With O_NOFOLLOW, ELOOP signals a link at the end; when links are followed it stays a
        // plain failure.
        if (error == ELOOP && links == Links::Refuse)
            return fail(Opening::Link, error);
        // A socket (or a device without a driver) cannot be opened at all.
        if (error == ENXIO)
            return fail(Opening::NotRegular, error);
        return fail(Opening::Failed, error);
    }
    // The checks hold for what was opened, not for what the path names later.
    if (::fstat(file.m_descriptor, &file.m_info) != 0)
        return fail(Opening::Failed, errno);
    if (!S_ISREG(file.m_info.st_mode))
        return fail(Opening::NotRegular, 0);
    // Ownership is compared with the effective user id, not the real one.
    if (owner == Owner::User && file.m_info.st_uid != ::geteuid())
        return fail(Opening::OtherOwner, 0);
    // Blocking is restored only after the file is known to be regular, so later reads wait
    // normally.
    const int status = ::fcntl(file.m_descriptor, F_GETFL);
    if (status < 0 || ::fcntl(file.m_descriptor, F_SETFL, status & ~O_NONBLOCK) != 0)
        return fail(Opening::Failed, errno);
    file.m_result = Opening::Opened;
    return file;
}

bool KV_File::MoveAside(const std::string& path, std::string& aside)
{
    aside.clear();
    struct stat info;
    // Nothing at the path is success with aside empty; any other lstat failure goes on and shows
    // up in the rename.
    if (path.empty() || (::lstat(path.c_str(), &info) != 0 && errno == ENOENT))
        return true;
    // Tries ".unreadable", then ".unreadable-1" up to ".unreadable-999", and fails with EEXIST
    // when all are taken.
    for (int n = 0; n < 1000; ++n)
    {
        const std::string name = path + ".unreadable" + (n == 0 ? std::string() : "-" + std::to_string(n));
        // lstat counts a dangling link as a taken name.
        if (::lstat(name.c_str(), &info) == 0)
            continue;
        // Any other failure than a free name (a name too long, say) shows in the rename.
        if (std::rename(path.c_str(), name.c_str()) != 0)
            return false;
        aside = name;
        return true;
    }
    errno = EEXIST;
    return false;
}

namespace {

// Writes until everything is written, the write given the bytes left and how
// many were written before; one that makes no progress fails with EIO.
template <typename Write>
bool WriteUntilDone(const char* data, std::size_t size, Write write)
{
    // The running total lets a positional writer find the next offset.
    std::uint64_t done = 0;
    while (size > 0)
    {
        const ssize_t written = write(data, size, done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A write of zero bytes would loop forever, so it fails as EIO.
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        done += static_cast<std::uint64_t>(written);
    }
    return true;
}

} // namespace

bool KV_File::WriteAll(int descriptor, const char* data, std::size_t size)
{
    // The count written so far is ignored: the descriptor's file position moves on by itself.
    return WriteUntilDone(data, size, [descriptor](const char* from, std::size_t count, std::uint64_t) {
        return ::write(descriptor, from, count);
    });
}

bool KV_File::WriteAllAt(int descriptor, const char* data, std::size_t size, std::uint64_t offset)
{
    return WriteUntilDone(data, size, [descriptor, offset](const char* from, std::size_t count, std::uint64_t done) {
        // Starting at offset 4096 with 100 bytes written, the next chunk goes to 4196.
        return ::pwrite(descriptor, from, count, static_cast<off_t>(offset + done));
    });
}

bool KV_File::ReadAt(int descriptor, void* target, std::size_t size, std::uint64_t offset)
{
    auto* into = static_cast<char*>(target);
    while (size > 0)
    {
        const ssize_t read = ::pread(descriptor, into, size, static_cast<off_t>(offset));
        if (read < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before size bytes; errno is left as it was.
        if (read <= 0)
            return false;
        into += read;
        size -= static_cast<std::size_t>(read);
        offset += static_cast<std::uint64_t>(read);
    }
    return true;
}

std::string KV_File::DescriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

bool KV_File::ReadToEnd(int descriptor, std::string& content, std::size_t limit)
{
    content.clear();
    // Asks for one byte past the limit so an oversized file shows, except at the maximum limit,
    // where adding one would wrap to zero.
    const std::size_t most = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    std::size_t filled = 0;
    while (filled < most)
    {
        if (filled == content.size())
            content.resize(std::min(most, std::max<std::size_t>(2 * filled, 64 * 1024)));
        const ssize_t n = ::read(descriptor, &content[filled], content.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            // errno is saved around the clear so the caller still sees the read's error.
            const int error = errno;
            content.clear();
            errno = error;
            return false;
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    // Trims the unused tail of the last growth.
    content.resize(filled);
    return true;
}
