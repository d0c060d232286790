/*
 * Opens the folder without following a final link, then checks through that same descriptor that
 * its owner is the effective user, and closes it otherwise.
 */
#include "KV_OwnFolder.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvalith_internal {

int OpenOwnFolder(const std::string& path)
{
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    struct stat info;
    if (::fstat(folder, &info) != 0 || info.st_uid != ::geteuid())
    {
        ::close(folder);
        errno = EPERM;
        return -1;
    }
    return folder;
}

} // namespace Korvalith_internal
