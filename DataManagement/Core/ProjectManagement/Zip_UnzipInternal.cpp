#include "Zip_UnzipInternal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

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
    const KV_File::ReadableFile file = KV_File::OpenForReading(AT_FDCWD, path, KV_File::Links::Follow);
    if (!file)
    {
        errno = file.Error() != 0 ? file.Error() : EINVAL;
        return false;
    }
    content.resize(static_cast<std::size_t>(file.Info().st_size));
    errno = 0;
    if (!KV_File::ReadAt(file.Descriptor(), &content[0], content.size(), 0))
    {
        if (errno == 0)
            errno = EIO; // the file got shorter meanwhile
        return false;
    }
    return true;
}

namespace {

constexpr std::uint16_t kUnicodePathField = 0x7075;       // Info-ZIP's UTF-8 name of an entry
constexpr std::uint64_t kMaxOffset = 0x7fffffffffffffffu; // the furthest libzip seeks
// The file's tail libzip reads for end records: its bound on a comment
// (65,536), an end record and a Zip64 locator before it.
constexpr std::uint64_t kTail = 65536 + 22 + 20;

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

// Whether libzip takes the text for UTF-8: it looks at lead and continuation
// bytes only (zip_utf-8.c).
bool LibzipTakesAsUtf8(const unsigned char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
    {
        const unsigned char c = text[i];
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t')
            continue;
        const std::size_t more = (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : 0;
        if (more == 0 || i + more >= length)
            return false;
        for (std::size_t j = 1; j <= more; ++j)
            if ((text[i + j] & 0xc0) != 0x80)
                return false;
        i += more;
    }
    return true;
}

// The entry's name as libzip reads it: the first Unicode Path field, when its
// checksum is the stored name's and its name is UTF-8 to libzip, names it.
std::string NameAsRead(const std::string& stored, const unsigned char* extra, std::size_t length)
{
    for (std::size_t at = 0; at + 4 <= length; at += 4 + Get16(extra + at + 2))
    {
        const std::size_t size = Get16(extra + at + 2);
        if (at + 4 + size > length)
            break;
        if (Get16(extra + at) != kUnicodePathField)
            continue;
        const unsigned char* field = extra + at + 4;
        const std::uint32_t storedCrc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(stored.data()),
                                              static_cast<uInt>(stored.size()));
        if (size > 5 && field[0] == 1 && Get32(field + 1) == storedCrc && LibzipTakesAsUtf8(field + 5, size - 5))
            return std::string(reinterpret_cast<const char*>(field + 5), size - 5);
        break;
    }
    return stored;
}

// How one end record reads.
enum class EndRecord
{
    Refused, // libzip refuses it too
    Read,    // its directory, read whole
    NotRead  // libzip may take it, this reading cannot
};

// The directory the end record at that place in the file leads to. The
// record is taken only where libzip 1.7.3 takes it (zip_open.c); where libzip
// takes it and this stricter reading does not, the two may read different
// directories, which the caller must know.
EndRecord ReadDirectory(int descriptor, std::uint64_t fileSize, std::uint64_t tailStart, std::uint64_t end,
                        const unsigned char* record, std::vector<LayoutEntry>& entries)
{
    if (Get16(record + 20) > fileSize - end - 22) // the comment does not fit
        return EndRecord::Refused;
    std::uint64_t onDisk = Get16(record + 8);
    std::uint64_t count = Get16(record + 10);
    std::uint64_t directorySize = Get32(record + 12);
    std::uint64_t directoryOffset = Get32(record + 16);
    std::uint64_t limit = end; // the directory lies before the end records
    unsigned char locator[20];
    if (end >= 20 && KV_File::ReadAt(descriptor, locator, sizeof locator, end - 20)
        && Get32(locator) == kLocator64Signature)
    {
        // libzip then reads the Zip64 record alone, ignoring the end record's fields.
        unsigned char end64[56];
        const std::uint64_t at = Get64(locator + 8);
        if (at > kMaxOffset || at + sizeof end64 > end - 20 || !KV_File::ReadAt(descriptor, end64, sizeof end64, at)
            || Get32(end64) != kEnd64Signature)
            return EndRecord::Refused;
        // The locator's disk field read as two of 16 bits, 0xffff deferring to the record's.
        const std::uint32_t disks = Get16(locator + 4) != 0xffff ? Get16(locator + 4) : Get32(end64 + 16);
        const std::uint32_t disk = Get16(locator + 6) != 0xffff ? Get16(locator + 6) : Get32(end64 + 20);
        onDisk = Get64(end64 + 24);
        count = Get64(end64 + 32);
        directorySize = Get64(end64 + 40);
        directoryOffset = Get64(end64 + 48);
        // libzip checks the directory's end against the Zip64 record's offset
        // plus where its read of the tail began.
        if (disks != 0 || disk != 0 || onDisk != count || directoryOffset > kMaxOffset
            || directorySize > std::numeric_limits<std::uint64_t>::max() - directoryOffset
            || directoryOffset + directorySize > tailStart + at || count > directorySize / 46)
            return EndRecord::Refused;
        limit = at;
    }
    else if (Get32(record + 4) != 0 || onDisk != count)
        return EndRecord::Refused;
    if (directoryOffset + directorySize > end) // spans past the end record
        return EndRecord::Refused;

    if (directoryOffset > limit || directorySize > limit - directoryOffset || directorySize > fileSize
        || directorySize > (std::uint64_t(1) << 31) || count > directorySize / 46)
        return EndRecord::NotRead;
    std::vector<unsigned char> directory(static_cast<std::size_t>(directorySize));
    if (!KV_File::ReadAt(descriptor, directory.data(), directory.size(), directoryOffset))
        return EndRecord::NotRead;
    entries.clear();
    entries.reserve(static_cast<std::size_t>(count));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        if (directory.size() - at < 46 || Get32(&directory[at]) != kCentralSignature)
            return EndRecord::NotRead;
        const unsigned char* header = &directory[at];
        const std::size_t nameLength = Get16(header + 28);
        const std::size_t extraLength = Get16(header + 30);
        const std::size_t next = at + 46 + nameLength + extraLength + Get16(header + 32);
        if (next > directory.size())
            return EndRecord::NotRead;
        LayoutEntry entry;
        entry.flags = static_cast<std::uint16_t>(Get16(header + 8));
        entry.method = static_cast<std::uint16_t>(Get16(header + 10));
        entry.crc = Get32(header + 16);
        entry.compressed = Get32(header + 20);
        entry.size = Get32(header + 24);
        entry.offset = Get32(header + 42);
        entry.name.assign(reinterpret_cast<const char*>(header + 46), nameLength);
        const unsigned char* extra = header + 46 + nameLength;
        entry.nameAsRead = NameAsRead(entry.name, extra, extraLength);
        if (!Zip64Values(extra, extraLength, {&entry.size, &entry.compressed, &entry.offset}))
            return EndRecord::NotRead;
        entries.push_back(std::move(entry));
        at = next;
    }
    return at == directory.size() ? EndRecord::Read : EndRecord::NotRead;
}

bool Same(const LayoutEntry& one, const LayoutEntry& other)
{
    return one.name == other.name && one.nameAsRead == other.nameAsRead && one.flags == other.flags
           && one.method == other.method && one.crc == other.crc && one.compressed == other.compressed
           && one.size == other.size && one.offset == other.offset;
}

} // namespace

LayoutReading ReadLayout(int descriptor, std::vector<LayoutEntry>& entries)
{
    entries.clear();
    struct stat info;
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return LayoutReading::Unreadable;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kTail));
    const std::uint64_t tailStart = fileSize - tailSize;
    std::vector<unsigned char> tail(tailSize);
    if (tailSize < 22 || !KV_File::ReadAt(descriptor, tail.data(), tailSize, tailStart))
        return LayoutReading::Unreadable;
    bool found = false;
    bool unread = false;
    std::vector<LayoutEntry> other;
    // In a whole tail, libzip leaves room for a locator before the first end record.
    for (std::size_t at = tailSize == kTail ? 20 : 0; at + 22 <= tailSize; ++at)
    {
        if (Get32(&tail[at]) != kEndSignature)
            continue;
        const EndRecord read =
            ReadDirectory(descriptor, fileSize, tailStart, tailStart + at, &tail[at], found ? other : entries);
        unread = unread || read == EndRecord::NotRead;
        if (read != EndRecord::Read)
            continue;
        if (found && !std::equal(other.begin(), other.end(), entries.begin(), entries.end(), Same))
        {
            entries.clear();
            return LayoutReading::Ambiguous;
        }
        found = true;
    }
    // Beside a directory libzip may take and this reading cannot, the one
    // read may not be libzip's: its entries could lie elsewhere.
    if (!found || unread)
    {
        entries.clear();
        return LayoutReading::Unreadable;
    }
    return LayoutReading::Read;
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
