#include "KV_OwnerOnlyFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

#include "KV_HelperFunctions.h"
#include "StringConversions.h"

namespace Korvalith_internal {

bool EnsureOwnerOnlyFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    // lstat: a link planted at the path must not lead the folder elsewhere.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
    {
        errno = ENOTDIR;
        return false;
    }
    if (EnsureFolderExistsWithReadWritePermissionsForAll(VARZO::StringConversions::StringToWstring(path)))
        return true;
    // Gone meanwhile, or its owner's rights could not be given.
    errno = ::lstat(path.c_str(), &info) != 0 ? errno : EACCES;
    return false;
}

} // namespace Korvalith_internal
