#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h> // AT_FDCWD, for OpenForReading
#include <sys/stat.h>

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
    // Reads on to the end, or until more than limit bytes are read (content then
    // holds limit + 1 bytes), going on after an interruption; false on a failed read, with errno set.
    static bool ReadToEnd(int descriptor, std::string& content,
                          std::size_t limit = std::numeric_limits<std::size_t>::max());
    // The name through which the file open on descriptor is reached, also one
    // open only to point at it (O_PATH) or one with no name of its own.
    static std::string DescriptorPath(int descriptor);

    // Whether OpenForReading takes a link at the path's end (the file it leads to) or refuses it.
    enum class Links
    {
        Follow,
        Refuse
    };
    // Whose file OpenForReading takes: anyone's, or the user's (effective user) only.
    enum class Owner
    {
        Anyone,
        User
    };
    // What OpenForReading found at the path.
    enum class Opening
    {
        Opened,
        Missing,    // nothing at the path
        Link,       // a link at the path's end, refused
        NotRegular, // a folder, FIFO, device, socket...
        OtherOwner, // another user's file, refused
        Failed      // a system error (see Error)
    };
    // A file OpenForReading opened: its descriptor is closed with it unless released.
    class ReadableFile
    {
    public:
        // Nothing opened (Failed, no error), as a moved-from one.
        ReadableFile() = default;
        ~ReadableFile();
        ReadableFile(ReadableFile&& other) noexcept;
        ReadableFile& operator=(ReadableFile&& other) noexcept;
        ReadableFile(const ReadableFile&) = delete;
        ReadableFile& operator=(const ReadableFile&) = delete;

        explicit operator bool() const { return m_result == Opening::Opened; }
        Opening Result() const { return m_result; }
        // The errno of the call that failed (ENOENT for Missing, ELOOP for Link...); 0 when none did.
        int Error() const { return m_error; }
        // The descriptor (blocking reads, close-on-exec); -1 when nothing was opened.
        int Descriptor() const { return m_descriptor; }
        // What was opened, as fstat saw it when it was checked.
        const struct stat& Info() const { return m_info; }
        // Hands the descriptor over to the caller, who closes it from then on; -1 when there is none.
        int Release();

    private:
        friend class KV_File;
        Opening m_result = Opening::Failed;
        int m_error = 0;
        int m_descriptor = -1;
        struct stat m_info = {};
    };
    // The regular file at path (from folder, or AT_FDCWD) opened to read; never blocks, checks what was opened.
    static ReadableFile OpenForReading(int folder, const std::string& path, Links links, Owner owner = Owner::Anyone);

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
