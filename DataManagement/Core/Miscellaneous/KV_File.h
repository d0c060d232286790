#pragma once

#include <ctime>
#include <string>
#include <vector>

// Static operations on single files and file searches. Paths go to the
// system as UTF-8.
class KV_File
{
public:
    KV_File() = delete;

    // Removes the file (or empty folder); a missing path and errors are ignored.
    static void Delete(const std::wstring& path);

    // Whole seconds since 1970-01-01 UTC; throws boost::filesystem::filesystem_error
    // when the time cannot be read.
    static std::time_t FileModificationTimeAsEpoch(const std::wstring& path);

    // Paths, relative to folder, of every entry below it (files and folders,
    // symbolic links to folders not followed) whose extension (from the last
    // dot on, e.g. ".txt") equals extension exactly. Empty when the folder is
    // missing; errors while walking throw boost::filesystem::filesystem_error.
    // Entries whose names are not valid UTF-8 are left out.
    static std::vector<std::wstring> GetListOfFilesWithExt(const std::wstring& folder, const std::wstring& extension);
};
