#pragma once

#include <cstddef>
#include <cstdint>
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

    // Writes all bytes, going on after an interruption; false on a failed write, with errno set
    // (EIO when nothing could be written).
    static bool WriteAll(int descriptor, const char* data, std::size_t size);
    // The same at that offset (pwrite).
    static bool WriteAllAt(int descriptor, const char* data, std::size_t size, std::uint64_t offset);
    // Reads exactly size bytes at that offset (pread), going on after an interruption; false when fewer are there.
    static bool ReadAt(int descriptor, void* target, std::size_t size, std::uint64_t offset);

    // The largest settings, layout, saved-filter or language file read: no real one comes near it.
    static constexpr std::size_t MaxSmallFileBytes = 1024 * 1024;

    enum class ReadResult
    {
        Read,
        Missing,
        Refused
    };
    // Which files ReadSmallFile takes: the user's own (a link is refused, the
    // file must belong to the user) or installed ones (links followed, any owner).
    enum class Origin
    {
        UsersOwn,
        Installed
    };
    // Reads a whole small regular file (UTF-8 path) into content. Opened
    // without blocking (a FIFO or device never hangs) and checked on the open
    // file: a regular file of at most MaxSmallFileBytes, and for the user's own
    // files no link and owned by the user. Missing when nothing is at the path;
    // Refused otherwise, with the reason in problem (when given).
    static ReadResult ReadSmallFile(const std::string& path, Origin origin, std::string& content,
                                    std::string* problem = nullptr);

    // Keeps what is at the path (UTF-8; a link itself, not its target) for the
    // user under the first free name of path + ".unreadable", ".unreadable-1",
    // ...: out of the way of a new file and never over another one. True with
    // that name in aside, or with aside empty when nothing is at the path;
    // false when it cannot be moved (errno says why).
    static bool MoveAside(const std::string& path, std::string& aside);
};
