/*
 * Reads and writes whole files and manages folders for the static FileHandler calls, turning wide
 * paths into UTF-8 before they reach the system. Reads go through KV_File, which opens the file
 * and reads its content, while replacing writes hand their bytes to KV_SaveTarget and scratch
 * writes call open directly. Both folder listings share one walker that takes a filter on each
 * entry's followed status. A namespace-scope initializer switches Boost's path conversion to UTF-8
 * once, during static initialization. File-system failures come back as false, not as exceptions.
 */
#include "FileHandler.h"

#include "KV_File.h"
#include "KV_SaveTarget.h"

#include "StringConversions.h"

#include <boost/filesystem.hpp>
#include <boost/filesystem/detail/utf8_codecvt_facet.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using VARZO::StringConversions;
namespace fs = boost::filesystem;

namespace {

// Paths built from wide text are UTF-8 towards the system, whatever the
// process's locale says (Boost would otherwise follow the environment's locale
// and fail on non-ASCII names under the C locale).
// Boost first builds its default from the environment's locale, which throws
// when the environment names a locale that is not installed; the library then
// loads under "C" for that one step, as it runs before any thread starts.
void InstallUtf8Paths()
{
    // The locale takes ownership of the facet allocated here, and classic() keeps every other
    // facet independent of the environment.
    const std::locale utf8(std::locale::classic(), new fs::detail::utf8_codecvt_facet);
    try {
        // This throws only when Boost cannot build its own default locale from the environment;
        // otherwise the function is done here.
        fs::path::imbue(utf8);
        return;
    } catch (const std::runtime_error&) {
    }
    const char* previous = std::getenv("LC_ALL");
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string saved = previous ? previous : "";
    ::setenv("LC_ALL", "C", 1);
    fs::path::imbue(utf8);
    // LC_ALL is restored exactly as it was, including being absent, so later locale lookups in the
    // process see the original environment.
    if (previous)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

// Dynamic initialization of this namespace-scope constant runs the installer once, at static
// initialization, so the environment change in the fallback happens before other code uses it.
[[maybe_unused]] const bool utf8PathsInstalled = [] {
    InstallUtf8Paths();
    return true;
}();

// Largest piece, in bytes, that ReadUTF8File produces when no line feed comes sooner.
constexpr size_t pieceLimit = 999;

// Number of bytes at the end of a full piece that form the start of a
// multi-byte character whose remaining bytes follow in the file.
size_t IncompleteTail(const char* piece, size_t length)
{
    // At most the last three bytes are examined, because a character has at most four bytes.
    // Example: a piece ending in E2 82 sees the continuation byte 82 at back 1, then the
    // three-byte lead E2 at back 2, and returns 2 so both bytes move to the next piece. A piece
    // ending in E2 82 AC needs 3, which is not more than back 3, so it returns 0.
    for (size_t back = 1; back <= 3 && back <= length; ++back) {
        const unsigned char byte = static_cast<unsigned char>(piece[length - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        // An ASCII byte ends the search, since nothing after it can be an unfinished character.
        if (byte < 0xC0)
            return 0;
        const size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return needed > back ? back : 0;
    }
    // Three continuation bytes with no lead byte among them, or a piece too short to hold one, cut
    // nothing.
    return 0;
}

std::string Utf8Path(const std::wstring& path)
{
    return StringConversions::WstringToString(path);
}

// Replaces the file at path by the given bytes; the old content stays until
// the new content is completely on disk. A link keeps leading to the file.
bool ReplaceFile(const std::string& path, const char* data, size_t size)
{
    Korvalith_internal::KV_SaveTarget target;
    // An empty path fails without reaching KV_SaveTarget.
    return !path.empty() && target.Replace(path, data, size);
}

// Appends the names of entries whose followed status passes keep and never clears names. It
// returns false when names is null, the path is not a folder, or listing or a status lookup fails;
// names may already hold some entries by then.
template <typename Keep>
bool ListEntries(const fs::path& path, std::vector<std::wstring>* names, Keep keep)
{
    try {
        boost::system::error_code error;
        if (names == nullptr || !fs::is_directory(path, error) || error)
            return false;
        for (fs::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
            // status follows symbolic links, so a link to a folder counts as a folder here.
            const fs::file_status status = fs::status(entry->path(), error);
            if (status.type() == fs::file_not_found) {
                // A dangling symbolic link: neither a folder nor a file.
                error.clear();
                continue;
            }
            // Any status error other than a missing link target aborts the whole listing.
            if (error)
                return false;
            if (!keep(status))
                continue;
            std::wstring name = StringConversions::StringToWstring(entry->path().filename().string());
            // A name whose conversion yields empty text is not appended.
            if (!name.empty())
                names->push_back(std::move(name));
        }
        return !error;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool FileHandler::ReadUTF8File(const wchar_t* path, std::vector<std::wstring>& lines)
{
    // Cleared first, so every false return leaves lines empty. An empty file gives true with no
    // elements.
    lines.clear();
    const std::string file = path != nullptr ? Utf8Path(path) : std::string();
    if (file.empty())
        return false;
    const KV_File::ReadableFile opened = KV_File::OpenForReading(AT_FDCWD, file, KV_File::Links::Follow);
    std::string content;
    if (!opened || !KV_File::ReadToEnd(opened.Descriptor(), content))
        return false;

    size_t position = 0;
    while (position < content.size()) {
        const char* start = content.data() + position;
        const size_t available = std::min(pieceLimit, content.size() - position);
        const void* lineFeed = std::memchr(start, '\n', available);
        // When a line feed is found, the piece runs through it; otherwise the piece takes
        // everything available, up to pieceLimit.
        size_t length = lineFeed != nullptr ? static_cast<const char*>(lineFeed) - start + 1 : available;
        // Only a piece cut by the limit, with bytes still to come, is trimmed, and by at most
        // three of its 999 bytes, so each pass still advances. Example: 1500 bytes with no line
        // feed and a three-byte character at offsets 997 to 999 give pieces of 997 and 503 bytes.
        // The last piece is never trimmed.
        if (lineFeed == nullptr && length == pieceLimit && position + length < content.size())
            length -= IncompleteTail(start, length);
        lines.push_back(StringConversions::StringToWstring(std::string(start, length)));
        position += length;
    }
    return true;
}

bool FileHandler::WriteUTF8File(const wchar_t* path, std::vector<std::wstring>& lines)
{
    if (path == nullptr)
        return false;
    std::string content;
    // Elements are joined as they are, so any line feeds must already be inside them.
    for (const std::wstring& line : lines)
        content += StringConversions::WstringToString(line);
    // A null path fails above; an empty converted path fails inside ReplaceFile.
    return ReplaceFile(Utf8Path(path), content.data(), content.size());
}

bool FileHandler::ReadBinaryFile(std::wstring path, unsigned char** data, unsigned long* size)
{
    if (data == nullptr || size == nullptr)
        return false;
    const std::string file = Utf8Path(path);
    if (file.empty())
        return false;
    const KV_File::ReadableFile opened = KV_File::OpenForReading(AT_FDCWD, file, KV_File::Links::Follow);
    if (!opened)
        return false;
    // The size comes from the opened file's status, not from reading to the end.
    const size_t length = static_cast<size_t>(opened.Info().st_size);
    // One extra byte holds the terminating zero, so an empty file still gets a one-byte buffer.
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(length + 1));
    if (buffer == nullptr)
        return false;
    // On a failed or short read the buffer is freed here, so the caller has nothing to release.
    if (!KV_File::ReadAt(opened.Descriptor(), buffer, length, 0))
    {
        std::free(buffer);
        *data = nullptr;
        *size = 0;
        return false;
    }
    buffer[length] = 0;
    *data = buffer;
    *size = length;
    return true;
}

bool FileHandler::WriteBinaryFile(std::wstring path, const unsigned char* data, unsigned long size)
{
    // A null pointer is accepted only with size zero, which writes an empty file.
    if (data == nullptr && size > 0)
        return false;
    return ReplaceFile(Utf8Path(path), reinterpret_cast<const char*>(data), size);
}

bool FileHandler::WriteScratchFile(std::wstring path, const unsigned char* data, unsigned long size)
{
    if (data == nullptr && size > 0)
        return false;
    const std::string target = Utf8Path(path);
    if (target.empty())
        return false;
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. An existing
    // file is truncated, and a new one gets owner read and write only, less the umask.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool written = KV_File::WriteAll(fd, reinterpret_cast<const char*>(data), size);
    // The result of close is checked too, since a write error may first surface there.
    const bool closed = ::close(fd) == 0;
    if (!(written && closed))
        ::unlink(target.c_str());
    return written && closed;
}

bool FileHandler::File_CheckIfExists(const fs::path& path)
{
    boost::system::error_code error;
    // This overload reports problems in error instead of throwing, and an unreachable path counts
    // as absent.
    return fs::is_regular_file(path, error) && !error;
}

bool FileHandler::Directory_CheckIfExists(const fs::path& path)
{
    boost::system::error_code error;
    return fs::is_directory(path, error) && !error;
}

bool FileHandler::Directory_Create(const fs::path& path)
{
    boost::system::error_code error;
    // create_directory gives false without an error when the folder already exists, and it does
    // not create missing parents.
    return fs::create_directory(path, error) && !error;
}

bool FileHandler::Directory_Remove(const fs::path& path)
{
    try {
        boost::system::error_code error;
        // symlink_status looks at a link itself, so a dangling link is found and removed instead
        // of being reported as missing.
        const fs::file_status status = fs::symlink_status(path, error);
        if (error || status.type() == fs::file_not_found || status.type() == fs::status_error)
            return false;
        // remove_all deletes a symbolic link without touching its target.
        fs::remove_all(path, error);
        return !error;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileHandler::Directory_Clear(const fs::path& path)
{
    try {
        boost::system::error_code error;
        if (!fs::is_directory(path, error) || error)
            return false;
        // Collect first: removing while iterating would disturb the iteration.
        std::vector<fs::path> entries;
        for (fs::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error))
            entries.push_back(entry->path());
        if (error)
            return false;
        // Removal stops at the first failure, and entries removed before it stay removed.
        for (const fs::path& entry : entries) {
            fs::remove_all(entry, error);
            if (error)
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileHandler::Directory_GetSubDirectories(const fs::path& path, std::vector<std::wstring>* names)
{
    return ListEntries(path, names, [](const fs::file_status& status) { return fs::is_directory(status); });
}

bool FileHandler::Directory_GetAllFileNames(const fs::path& path, std::vector<std::wstring>* names)
{
    return ListEntries(path, names, [](const fs::file_status& status) { return fs::is_regular_file(status); });
}
