/*
 * Finds the user's data and cache folders and makes folders with their missing parents. An
 * absolute XDG variable wins; otherwise HOME, then the password database, gives the home folder,
 * and a fixed suffix is appended. Folder creation walks the path one separator at a time, treating
 * an existing folder as success.
 */
#include "SystemFolders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace Platform {
namespace {

// A lone "/" is kept, so "///" becomes "/" rather than an empty string.
std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string AbsoluteEnvironmentFolder(const char* name)
{
    const char* value = std::getenv(name);
    // An unset, empty or relative value counts as absent and gives an empty string.
    if (value == nullptr || value[0] != '/')
        return std::string();
    return WithoutTrailingSeparators(value);
}

std::string HomeFolder()
{
    std::string home = AbsoluteEnvironmentFolder("HOME");
    if (!home.empty())
        return home;

    // No usable HOME: ask the user database.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit, so 16384 bytes are used instead.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // getpwuid_r can return 0 with found left null when no entry exists, so found is checked as
    // well.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return WithoutTrailingSeparators(found->pw_dir);
    return std::string();
}

std::string XdgFolder(const char* variable, const char* belowHome)
{
    std::string folder = AbsoluteEnvironmentFolder(variable);
    if (!folder.empty())
        return folder;
    const std::string home = HomeFolder();
    if (home.empty())
        return std::string();
    // A home of "/" gives "/.cache" instead of "//.cache".
    return (home == "/" ? std::string() : home) + belowHome;
}

int MakeOneFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0777) == 0)
        return 0;
    // The errno from mkdir is saved because the stat call below may overwrite it.
    const int error = errno;
    struct stat info;
    // A path that already exists is success when it is a folder; if stat fails, the mkdir error is
    // returned.
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    return error;
}

} // namespace

std::string UserLibraryFolder()
{
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

std::string CachesFolder()
{
    return XdgFolder("XDG_CACHE_HOME", "/.cache");
}

int CreateDirectoryWithIntermediates(const std::string& path)
{
    if (path.empty())
        return ENOENT;

    // Create each ancestor in turn; one that already exists (also one made by
    // another thread meanwhile) is fine as long as it is a folder.
    for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
        // A doubled separator, as in "a//b", would repeat the previous prefix, so it is skipped.
        if (path[end - 1] == '/')
            continue;
        if (const int error = MakeOneFolder(path.substr(0, end)))
            return error;
    }
    // With a trailing separator the loop has already made the last folder; "/x/y/" makes "/x" and
    // then "/x/y".
    if (path.back() == '/')
        return 0;
    return MakeOneFolder(path);
}

} // namespace Platform
