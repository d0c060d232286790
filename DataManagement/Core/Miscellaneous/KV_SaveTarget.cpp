#include "KV_SaveTarget.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

namespace Korvalith_internal {

namespace {

// The kernel's own bound on links followed in one path (MAXSYMLINKS).
constexpr int kMaxLinks = 40;

bool Refuse(int error, std::string& why)
{
    why = "cannot replace the archive: " + std::string(std::strerror(error));
    return false;
}

// The folder part of an absolute path and its last name.
void Split(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
}

// The kernel's rule for following a link (fs.protected_symlinks): in a sticky
// world-writable folder only a link of ours or of the folder's owner.
bool MayFollow(const std::string& folder, const struct stat& link)
{
    struct stat where;
    if (::stat(folder.c_str(), &where) != 0)
        return false;
    if ((where.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return link.st_uid == ::geteuid() || link.st_uid == where.st_uid;
}

bool ReadLink(const std::string& path, std::string& target)
{
    std::vector<char> buffer(PATH_MAX);
    for (;;)
    {
        const ssize_t got = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (static_cast<std::size_t>(got) < buffer.size())
        {
            target.assign(buffer.data(), static_cast<std::size_t>(got));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

bool KV_SaveTarget::Resolve(const std::string& given, std::string& file, std::string& why)
{
    if (given.empty())
        return Refuse(EISDIR, why);
    std::string path = given[0] == '/' ? given : boost::filesystem::absolute(given).string();
    for (int links = 0;; ++links)
    {
        std::string folder;
        std::string name;
        Split(path, folder, name);
        if (name.empty() || name == "." || name == "..")
            return Refuse(EISDIR, why);
        struct stat info;
        // Nothing there: the file is made there. A folder on the way that is
        // missing or not searchable shows when the file beside it is made.
        if (::lstat(path.c_str(), &info) != 0 || !(S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode)))
        {
            file = path;
            return true;
        }
        if (S_ISDIR(info.st_mode))
            return Refuse(EISDIR, why);
        if (links == kMaxLinks)
            return Refuse(ELOOP, why);
        if (!MayFollow(folder, info))
            return Refuse(EACCES, why);
        std::string target;
        if (!ReadLink(path, target))
            return Refuse(errno, why);
        if (target.empty())
            return Refuse(ENOENT, why);
        path = target[0] == '/' ? target : (folder == "/" ? folder : folder + "/") + target;
    }
}

std::string KV_SaveTarget::TemporaryName(const std::string& folder, const std::string& name, const std::string& suffix)
{
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    const std::size_t room = static_cast<std::size_t>(longest) > suffix.size() + 1
                                 ? static_cast<std::size_t>(longest) - suffix.size() - 1
                                 : 0;
    std::size_t kept = std::min(name.size(), room);
    while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
        --kept;
    return "." + name.substr(0, kept) + suffix;
}

} // namespace Korvalith_internal
