/*
 * Provides the host's file-system services through POSIX calls and Boost.Filesystem, all reached
 * through the single global fileSystem object. Each method rejects invalid locations before
 * touching the disk, and most also reject empty ones. Special folders come from environment
 * variables or the platform layer. Copy and Move first go through Host::Record, and any result
 * other than NoError stops them before anything changes.
 */
#include "FileSystem.h"

#include "HostState.h"
#include "SystemFolders.h"

#include <boost/filesystem.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace IO {

FileSystem fileSystem;

namespace {

std::string Home()
{
    const char* home = std::getenv("HOME");
    // A HOME that is unset or not absolute gives an empty string, which GetSpecialLocation reports
    // as Error instead of building a relative path.
    return home != nullptr && home[0] == '/' ? home : "";
}

} // namespace

GSErrCode FileSystem::GetSpecialLocation(int folderId, Location* location) const
{
    if (location == nullptr)
        return Error;
    std::string path;
    switch (folderId) {
    case UserLibrary:
        path = Platform::UserLibraryFolder();
        break;
    case UserHome:
        path = Home();
        break;
    case UserPreferences: {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // An absolute XDG_CONFIG_HOME wins; otherwise HOME plus "/.config" is used. With
        // HOME="/home/u" and no XDG_CONFIG_HOME the result is "/home/u/.config".
        path = config != nullptr && config[0] == '/' ? config : (Home().empty() ? "" : Home() + "/.config");
        break;
    }
    default:
        return Error;
    }
    // An empty path leaves *location untouched.
    if (path.empty())
        return Error;
    *location = Location(GS::UniString(path));
    return NoError;
}

bool FileSystem::Contains(const Location& location) const
{
    struct stat info;
    // lstat does not follow symlinks, so a dangling link still counts as present; IsFolder uses
    // stat and does follow it.
    return location.IsValid() && !location.IsEmpty() && lstat(location.ToUtf8Path().c_str(), &info) == 0;
}

bool FileSystem::IsFolder(const Location& location) const
{
    struct stat info;
    return location.IsValid() && stat(location.ToUtf8Path().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

GSErrCode FileSystem::CreateFolder(const Location& location, int accessDeniedTreatment) const
{
    if (!location.IsValid() || location.IsEmpty())
        return Error;
    // An existing path is success only when it is a folder, so an existing file of that name gives
    // Error. New folders get mode 0700, which allows access by the owner only.
    if (mkdir(location.ToUtf8Path().c_str(), 0700) == 0 || (errno == EEXIST && IsFolder(location)))
        return NoError;
    // With AccessDeniedIsNotError a permission failure returns NoError even though no folder was
    // made.
    if (errno == EACCES && accessDeniedTreatment == AccessDeniedIsNotError)
        return NoError;
    return Error;
}

GSErrCode FileSystem::CreateFolderTree(const Location& location) const
{
    if (!location.IsValid() || location.IsEmpty())
        return Error;
    return Platform::CreateDirectoryWithIntermediates(location.ToUtf8Path()) == 0 ? NoError : Error;
}

GSErrCode FileSystem::Delete(const Location& location) const
{
    boost::system::error_code ec;
    if (!location.IsValid() || location.IsEmpty())
        return Error;
    // remove_all deletes recursively and does not treat a missing path as an error, so deleting a
    // location that does not exist returns NoError.
    boost::filesystem::remove_all(location.ToUtf8Path(), ec);
    return ec ? Error : NoError;
}

GSErrCode FileSystem::Copy(const Location& from, const Location& to) const
{
    boost::system::error_code ec;
    if (!from.IsValid() || !to.IsValid())
        return Error;
    if (Host::Record("IO::FileSystem::Copy", from.ToUtf8Path() + " -> " + to.ToUtf8Path()) != NoError)
        return Error;
    // The recursive option copies whole folder trees; the error_code overload reports failure
    // through ec instead of throwing.
    boost::filesystem::copy(from.ToUtf8Path(), to.ToUtf8Path(), boost::filesystem::copy_options::recursive, ec);
    return ec ? Error : NoError;
}

GSErrCode FileSystem::Move(const Location& from, const Location& to) const
{
    if (!from.IsValid() || !to.IsValid() || from.IsEmpty() || to.IsEmpty())
        return Error;
    if (Host::Record("IO::FileSystem::Move", from.ToUtf8Path() + " -> " + to.ToUtf8Path()) != NoError)
        return Error;
    // On POSIX, rename does not cross file systems, so a move to another mount returns Error.
    return std::rename(from.ToUtf8Path().c_str(), to.ToUtf8Path().c_str()) == 0 ? NoError : Error;
}

} // namespace IO
