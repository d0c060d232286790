#include "KV_File.h"

#include "StringConversions.h"

#include <boost/filesystem.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VARZO::StringConversions;
namespace fs = boost::filesystem;

namespace {

std::string ExtensionOf(const std::string& name)
{
    if (name == "." || name == "..")
        return std::string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

KV_File::ReadResult Refuse(std::string* problem, const std::string& reason)
{
    if (problem != nullptr)
        *problem = reason;
    return KV_File::ReadResult::Refused;
}

std::string Failure(const char* what)
{
    return std::string("it cannot be ") + what + " (" + std::strerror(errno) + ")";
}

} // namespace

void KV_File::Delete(const std::wstring& path)
{
    const std::string file = StringConversions::WstringToString(path);
    if (file.empty())
        return;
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
    if ((wanted.empty() && !extension.empty()) || root.empty() || !fs::is_directory(fs::status(root)))
        return found;

    const std::string prefix = root.string();
    for (fs::recursive_directory_iterator entry(root), end; entry != end; ++entry) {
        const fs::path& path = entry->path();
        if (ExtensionOf(path.filename().string()) != wanted)
            continue;
        // Entries are built as root / name...; what follows the root is the relative path.
        std::string relative = path.string().substr(prefix.size());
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
    content.clear();
    if (problem != nullptr)
        problem->clear();
    const std::string tooLarge = "it is larger than " + std::to_string(MaxSmallFileBytes / 1024) + " kB";
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (origin == Origin::UsersOwn)
        flags |= O_NOFOLLOW;
    Descriptor file;
    file.fd = path.empty() ? -1 : ::open(path.c_str(), flags);
    if (file.fd < 0)
    {
        if (path.empty() || errno == ENOENT)
            return ReadResult::Missing;
        if (errno == ELOOP)
            return Refuse(problem, "it is a link");
        return Refuse(problem, Failure("opened"));
    }
    // The checks hold for what was opened, not for what the path names later.
    struct stat info;
    if (::fstat(file.fd, &info) != 0)
        return Refuse(problem, Failure("examined"));
    if (!S_ISREG(info.st_mode))
        return Refuse(problem, "it is not a regular file");
    if (origin == Origin::UsersOwn && info.st_uid != ::geteuid())
        return Refuse(problem, "it belongs to another user");
    if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > MaxSmallFileBytes)
        return Refuse(problem, tooLarge);
    // One byte more than the limit: a file that grows meanwhile is seen.
    content.resize(MaxSmallFileBytes + 1);
    std::size_t filled = 0;
    while (filled < content.size())
    {
        const ssize_t n = ::read(file.fd, &content[filled], content.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            content.clear();
            return Refuse(problem, Failure("read"));
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > MaxSmallFileBytes)
    {
        content.clear();
        return Refuse(problem, tooLarge);
    }
    content.resize(filled);
    return ReadResult::Read;
}

bool KV_File::MoveAside(const std::string& path, std::string& aside)
{
    aside.clear();
    struct stat info;
    if (path.empty() || (::lstat(path.c_str(), &info) != 0 && errno == ENOENT))
        return true;
    for (int n = 0; n < 1000; ++n)
    {
        const std::string name = path + ".unreadable" + (n == 0 ? std::string() : "-" + std::to_string(n));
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
    std::uint64_t done = 0;
    while (size > 0)
    {
        const ssize_t written = write(data, size, done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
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
    return WriteUntilDone(data, size, [descriptor](const char* from, std::size_t count, std::uint64_t) {
        return ::write(descriptor, from, count);
    });
}

bool KV_File::WriteAllAt(int descriptor, const char* data, std::size_t size, std::uint64_t offset)
{
    return WriteUntilDone(data, size, [descriptor, offset](const char* from, std::size_t count, std::uint64_t done) {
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
        if (read <= 0)
            return false;
        into += read;
        size -= static_cast<std::size_t>(read);
        offset += static_cast<std::uint64_t>(read);
    }
    return true;
}
