/*
 * Walks a folder tree depth first with boost::filesystem. At each level the entries are split by
 * their own (non-followed) status into files and folders, and each list is sorted by name. Files
 * are reported before folders, and a folder is entered only when FolderFound accepts it.
 */
#include "TreeEnumerator.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace IO {

namespace {
const int maxDepth = 64;
}

GSErrCode TreeEnumerator::Do(const Folder& folder)
{
    // A folder whose status is not NoError gives Error without being read.
    if (folder.GetStatus() != NoError)
        return Error;
    return Walk(folder.GetLocation(), 0);
}

GSErrCode TreeEnumerator::Walk(const Location& location, int depth)
{
    namespace fs = boost::filesystem;
    // The limit is 64 levels below the starting folder. Going deeper gives Error, which every
    // level above passes up.
    if (depth > maxDepth)
        return Error;
    boost::system::error_code ec;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    // The error_code overloads are used so nothing throws. A read error ends the loop, and the
    // check below turns it into Error.
    for (fs::directory_iterator it(location.ToUtf8Path(), ec), end; !ec && it != end; it.increment(ec)) {
        // Links are not followed, so a loop of links cannot trap the walk.
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        (fs::is_directory(status) ? folders : files).push_back(it->path().filename().string());
    }
    if (ec)
        return Error;
    // std::sort compares the UTF-8 bytes, so "B" comes before "a".
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& file : files)
        if (FileFound(Name(GS::UniString(file))))
            return NoError;
    for (const std::string& sub : folders) {
        if (!FolderFound(Name(GS::UniString(sub))))
            continue;
        Location inner(location);
        inner.AppendToLocal(Name(GS::UniString(sub)));
        // An error in any sub-folder ends the whole walk with Error.
        if (Walk(inner, depth + 1) != NoError)
            return Error;
    }
    return NoError;
}

} // namespace IO
