#include "Zip_UnzipInternal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_unzip {

zip_t* OpenOnSource(zip_source_t* source, int flags, zip_error_t* error)
{
    if (source == nullptr)
        return nullptr;
    zip_t* archive = zip_open_from_source(source, flags, error);
    if (archive == nullptr)
        zip_source_free(source);
    return archive;
}

zip_t* CreateInMemory(zip_source_t*& buffer, zip_error_t* error)
{
    buffer = zip_source_buffer_create(nullptr, 0, 0, error);
    if (buffer == nullptr)
        return nullptr;
    zip_source_keep(buffer);
    return OpenOnSource(buffer, ZIP_TRUNCATE, error);
}

zip_t* OpenInMemory(const std::string& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = OpenOnSource(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error), ZIP_RDONLY, &error);
    zip_error_fini(&error);
    return archive;
}

bool ReadFileWhole(const std::string& path, std::string& content)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(descriptor, &info) == 0;
    if (ok)
    {
        content.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (ok && done < content.size())
        {
            const ssize_t read = ::read(descriptor, &content[done], content.size() - done);
            if (read < 0 && errno == EINTR)
                continue;
            ok = read > 0;
            if (ok)
                done += static_cast<std::size_t>(read);
        }
    }
    ::close(descriptor);
    return ok;
}

namespace {

// The Zip64 extra field's values for the fields that hold kNo32, in the
// field's order; false when the extra fields hold none or too few.
bool Zip64Values(const unsigned char* extra, std::size_t length, std::initializer_list<std::uint64_t*> fields)
{
    for (std::size_t at = 0; at + 4 <= length;)
    {
        const std::size_t size = Get16(extra + at + 2);
        if (at + 4 + size > length)
            return false;
        if (Get16(extra + at) == 1)
        {
            std::size_t used = 0;
            for (std::uint64_t* field : fields)
            {
                if (*field != kNo32)
                    continue;
                if (used + 8 > size)
                    return false;
                *field = Get64(extra + at + 4 + used);
                used += 8;
            }
            return true;
        }
        at += 4 + size;
    }
    for (std::uint64_t* field : fields)
        if (*field == kNo32)
            return false;
    return true;
}

// The directory the end record at that place in the file leads to; false
// when it does not read whole (as libzip would not take it either).
bool ReadDirectory(int descriptor, std::uint64_t fileSize, std::uint64_t end, const unsigned char* record,
                   std::vector<LayoutEntry>& entries)
{
    std::uint64_t count = Get16(record + 10);
    std::uint64_t directorySize = Get32(record + 12);
    std::uint64_t directoryOffset = Get32(record + 16);
    std::uint64_t limit = end; // the directory lies before the end records
    unsigned char locator[20];
    if (end >= 20 && KV_File::ReadAt(descriptor, locator, sizeof locator, end - 20)
        && Get32(locator) == kLocator64Signature)
    {
        unsigned char end64[56];
        const std::uint64_t at = Get64(locator + 8);
        if (at > end - 20 || !KV_File::ReadAt(descriptor, end64, sizeof end64, at) || Get32(end64) != kEnd64Signature)
            return false;
        count = Get64(end64 + 32);
        directorySize = Get64(end64 + 40);
        directoryOffset = Get64(end64 + 48);
        limit = at;
    }
    if (directoryOffset > limit || directorySize > limit - directoryOffset || directorySize > fileSize
        || directorySize > (std::uint64_t(1) << 31) || count > directorySize / 46)
        return false;
    std::vector<unsigned char> directory(static_cast<std::size_t>(directorySize));
    if (!KV_File::ReadAt(descriptor, directory.data(), directory.size(), directoryOffset))
        return false;
    entries.clear();
    entries.reserve(static_cast<std::size_t>(count));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        if (directory.size() - at < 46 || Get32(&directory[at]) != kCentralSignature)
            return false;
        const unsigned char* header = &directory[at];
        const std::size_t nameLength = Get16(header + 28);
        const std::size_t extraLength = Get16(header + 30);
        const std::size_t next = at + 46 + nameLength + extraLength + Get16(header + 32);
        if (next > directory.size())
            return false;
        LayoutEntry entry;
        entry.flags = static_cast<std::uint16_t>(Get16(header + 8));
        entry.method = static_cast<std::uint16_t>(Get16(header + 10));
        entry.crc = Get32(header + 16);
        entry.compressed = Get32(header + 20);
        entry.size = Get32(header + 24);
        entry.offset = Get32(header + 42);
        entry.name.assign(reinterpret_cast<const char*>(header + 46), nameLength);
        if (!Zip64Values(header + 46 + nameLength, extraLength, {&entry.size, &entry.compressed, &entry.offset}))
            return false;
        entries.push_back(std::move(entry));
        at = next;
    }
    return at == directory.size();
}

bool Same(const LayoutEntry& one, const LayoutEntry& other)
{
    return one.name == other.name && one.flags == other.flags && one.method == other.method && one.crc == other.crc
           && one.compressed == other.compressed && one.size == other.size && one.offset == other.offset;
}

} // namespace

LayoutReading ReadLayout(int descriptor, std::vector<LayoutEntry>& entries)
{
    entries.clear();
    struct stat info;
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return LayoutReading::Unreadable;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 22 + 0xffff));
    std::vector<unsigned char> tail(tailSize);
    if (tailSize < 22 || !KV_File::ReadAt(descriptor, tail.data(), tailSize, fileSize - tailSize))
        return LayoutReading::Unreadable;
    bool found = false;
    std::vector<LayoutEntry> other;
    for (std::size_t at = 0; at + 22 <= tailSize; ++at)
    {
        if (Get32(&tail[at]) != kEndSignature
            || !ReadDirectory(descriptor, fileSize, fileSize - tailSize + at, &tail[at], found ? other : entries))
            continue;
        if (found && !std::equal(other.begin(), other.end(), entries.begin(), entries.end(), Same))
        {
            entries.clear();
            return LayoutReading::Ambiguous;
        }
        found = true;
    }
    if (!found)
        entries.clear();
    return found ? LayoutReading::Read : LayoutReading::Unreadable;
}

bool CheckLocalHeader(const unsigned char* header, std::size_t available, const LayoutEntry& entry,
                      std::uint64_t& dataOffset, std::size_t& needed, std::string& why)
{
    needed = 30;
    if (available >= 30)
        needed += Get16(header + 26) + Get16(header + 28);
    if (available < needed)
        return false;
    const auto damaged = [&](const char* what) {
        why = "entry \"" + entry.name + "\" of the loaded archive is damaged: its local header " + what;
        return false;
    };
    if (Get32(header) != kLocalSignature)
        return damaged("is missing");
    const std::size_t nameLength = Get16(header + 26);
    if (std::string(reinterpret_cast<const char*>(header + 30), nameLength) != entry.name)
        return damaged("names another entry");
    if (Get16(header + 8) != entry.method)
        return damaged("gives another method");
    std::uint64_t size = Get32(header + 22);
    std::uint64_t compressed = Get32(header + 18);
    // A local Zip64 extra field holds both sizes.
    if (size == kNo32 || compressed == kNo32)
    {
        size = compressed = kNo32;
        if (!Zip64Values(header + 30 + nameLength, Get16(header + 28), {&size, &compressed}))
            return damaged("gives no sizes");
    }
    // Sizes written after the data leave zeros here.
    const bool later = (Get16(header + 6) & kDataDescriptorFlag) != 0 && size == 0 && compressed == 0;
    if (!later && (size != entry.size || compressed != entry.compressed))
        return damaged("gives other sizes");
    dataOffset = entry.offset + needed;
    return true;
}

bool IsPicture(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "png" || extension == "jpg" || extension == "jpeg";
}

} // namespace zip_unzip

bool Zip_Unzip::IsPicture(const std::string& name) { return zip_unzip::IsPicture(name); }
