#include "CFile.h"

#include "Folder.h"
#include "RecursiveFileFolderFinder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace GsLib {
namespace GsIO {

namespace {

struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

CFile::ReadResult Refuse(std::string* problem, const std::string& reason)
{
    if (problem != nullptr)
        *problem = reason;
    return CFile::ReadResult::Refused;
}

} // namespace

int CFile::GetFiles(GS::Array<GS::UniString>& names, const GS::UniString& folder)
{
    const IO::Folder root{IO::Location(folder)};
    RecursiveFileFolderFinder finder;
    if (finder.Do(root) == IO::NoError)
        names = finder.GetFiles();
    return 0;
}

CFile::ReadResult CFile::ReadSmallFile(const std::string& path, Origin origin, std::string& content,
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
    file.fd = path.empty() ? -1 : open(path.c_str(), flags);
    if (file.fd < 0)
    {
        if (path.empty() || errno == ENOENT)
            return ReadResult::Missing;
        if (errno == ELOOP)
            return Refuse(problem, "it is a link");
        return Refuse(problem, std::string("it cannot be opened (") + std::strerror(errno) + ")");
    }
    // The checks hold for what was opened, not for what the path names later.
    struct stat info;
    if (fstat(file.fd, &info) != 0)
        return Refuse(problem, std::string("it cannot be examined (") + std::strerror(errno) + ")");
    if (!S_ISREG(info.st_mode))
        return Refuse(problem, "it is not a regular file");
    if (origin == Origin::UsersOwn && info.st_uid != geteuid())
        return Refuse(problem, "it belongs to another user");
    if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > MaxSmallFileBytes)
        return Refuse(problem, tooLarge);
    // One byte more than the limit: a file that grows meanwhile is seen.
    content.resize(MaxSmallFileBytes + 1);
    std::size_t filled = 0;
    while (filled < content.size())
    {
        const ssize_t n = read(file.fd, &content[filled], content.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            content.clear();
            return Refuse(problem, std::string("it cannot be read (") + std::strerror(errno) + ")");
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

} // namespace GsIO
} // namespace GsLib
