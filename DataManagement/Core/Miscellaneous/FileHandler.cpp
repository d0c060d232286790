#include "FileHandler.h"

#include "KV_File.h"

#include "StringConversions.h"

#include <boost/filesystem.hpp>
#include <boost/filesystem/detail/utf8_codecvt_facet.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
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
    const std::locale utf8(std::locale::classic(), new fs::detail::utf8_codecvt_facet);
    try {
        fs::path::imbue(utf8);
        return;
    } catch (const std::runtime_error&) {
    }
    const char* previous = std::getenv("LC_ALL");
    const std::string saved = previous ? previous : "";
    ::setenv("LC_ALL", "C", 1);
    fs::path::imbue(utf8);
    if (previous)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

[[maybe_unused]] const bool utf8PathsInstalled = [] {
    InstallUtf8Paths();
    return true;
}();

constexpr size_t pieceLimit = 999;

// Number of bytes at the end of a full piece that form the start of a
// multi-byte character whose remaining bytes follow in the file.
size_t IncompleteTail(const char* piece, size_t length)
{
    for (size_t back = 1; back <= 3 && back <= length; ++back) {
        const unsigned char byte = static_cast<unsigned char>(piece[length - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        if (byte < 0xC0)
            return 0;
        const size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return needed > back ? back : 0;
    }
    return 0;
}

std::string Utf8Path(const std::wstring& path)
{
    return StringConversions::WstringToString(path);
}

// The file a write to this path ends up in: symbolic links are followed, also
// dangling ones, so that replacing the file keeps the link.
std::string WriteTarget(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::vector<char> buffer(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0 || static_cast<size_t>(length) >= buffer.size())
            return path;
        std::string link(buffer.data(), static_cast<size_t>(length));
        if (!link.empty() && link[0] != '/') {
            const size_t slash = path.rfind('/');
            link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
        path = link;
    }
    return path;
}

// Opens a new, unique file beside the target.
int CreateSibling(const std::string& target, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Keep the name within the file system's limit.
    const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        name = folder + "." + base + ".tmp-" + std::to_string(getpid()) + "-"
            + std::to_string(counter.fetch_add(1)) + "-" + std::to_string(ticks % 1000000);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Replaces the file at path by the given bytes; the old content stays until
// the new content is completely on disk.
bool ReplaceFile(const std::string& path, const char* data, size_t size)
{
    if (path.empty())
        return false;
    const std::string target = WriteTarget(path);

    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return false;
    if (exists && !S_ISREG(existing.st_mode)) {
        // Devices and pipes cannot be replaced, only written to.
        const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool written = KV_File::WriteAll(fd, data, size);
        return ::close(fd) == 0 && written;
    }

    std::string temporary;
    const int fd = CreateSibling(target, temporary);
    if (fd < 0)
        return false;
    bool ok = true;
    if (exists) {
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
        if (ok && (existing.st_uid != geteuid() || existing.st_gid != getegid()))
            (void)!::fchown(fd, existing.st_uid, existing.st_gid);
    }
    ok = ok && KV_File::WriteAll(fd, data, size) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

template <typename Keep>
bool ListEntries(const fs::path& path, std::vector<std::wstring>* names, Keep keep)
{
    try {
        boost::system::error_code error;
        if (names == nullptr || !fs::is_directory(path, error) || error)
            return false;
        for (fs::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
            const fs::file_status status = fs::status(entry->path(), error);
            if (status.type() == fs::file_not_found) {
                // A dangling symbolic link: neither a folder nor a file.
                error.clear();
                continue;
            }
            if (error)
                return false;
            if (!keep(status))
                continue;
            std::wstring name = StringConversions::StringToWstring(entry->path().filename().string());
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
        size_t length = lineFeed != nullptr ? static_cast<const char*>(lineFeed) - start + 1 : available;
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
    for (const std::wstring& line : lines)
        content += StringConversions::WstringToString(line);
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
    const size_t length = static_cast<size_t>(opened.Info().st_size);
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(length + 1));
    if (buffer == nullptr)
        return false;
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
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool written = KV_File::WriteAll(fd, reinterpret_cast<const char*>(data), size);
    const bool closed = ::close(fd) == 0;
    if (!(written && closed))
        ::unlink(target.c_str());
    return written && closed;
}

bool FileHandler::File_CheckIfExists(const fs::path& path)
{
    boost::system::error_code error;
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
    return fs::create_directory(path, error) && !error;
}

bool FileHandler::Directory_Remove(const fs::path& path)
{
    try {
        boost::system::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (error || status.type() == fs::file_not_found || status.type() == fs::status_error)
            return false;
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
