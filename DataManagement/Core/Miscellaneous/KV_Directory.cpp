/*
 * Checks for and creates folders named by wide paths, converting each to UTF-8 first. CreateW
 * turns the helper's nonzero errno into a runtime_error.
 */
#include "KV_Directory.h"

#include "StringConversions.h"
#include "SystemFolders.h"

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

using VARZO::StringConversions;

bool KV_Directory::ExistsW(const std::wstring& path)
{
    const std::string folder = StringConversions::WstringToString(path);
    struct stat info;
    return !folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void KV_Directory::CreateW(const std::wstring& path)
{
    const std::string folder = StringConversions::WstringToString(path);
    // An empty converted path fails as ENOENT without reaching the helper.
    const int error = folder.empty() ? ENOENT : Platform::CreateDirectoryWithIntermediates(folder);
    if (error != 0)
        throw std::runtime_error(std::generic_category().message(error));
}
