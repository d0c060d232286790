/*
 * Reads ACL extended attributes from descriptors and edits them in place as raw little-endian
 * bytes. Read queries the size, then fetches it, retrying when the value grows in between. It
 * falls back to the descriptor's /proc name when the descriptor itself is refused. ReadAccess goes
 * one step further and reopens the file by name, accepting it only when device and inode still
 * match. ForNewFile and GroupAsOthers validate the layout, locate entries by tag and rewrite their
 * permission fields.
 */
#include "KV_FileAcl.h"

#include <cerrno>
#include <cstdint>

#include <sys/xattr.h>

#include "KV_File.h"

namespace Korvalith_internal {

namespace {

constexpr std::uint16_t kUserObj = 0x01;
constexpr std::uint16_t kGroupObj = 0x04;
constexpr std::uint16_t kMask = 0x10;
constexpr std::uint16_t kOther = 0x20;
constexpr std::size_t kHeader = 4;
constexpr std::size_t kEntry = 8;
// Returned by Find when no entry carries the tag.
constexpr std::size_t kNone = std::string::npos;

// Combines two bytes low first: 0x34, 0x12 give 0x1234.
std::uint16_t Get16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                      | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void Set16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// Needs a 4-byte header reading version 2, then at least one whole 8-byte entry and no stray
// bytes.
bool Valid(const std::string& bytes)
{
    return bytes.size() > kHeader && (bytes.size() - kHeader) % kEntry == 0 && Get16(bytes, 0) == 2
           && Get16(bytes, 2) == 0;
}

// Where the permissions of the first entry with tag lie; kNone without one.
std::size_t Find(const std::string& bytes, std::uint16_t tag)
{
    // Entries hold the tag in their first two bytes and the permissions in the next two, hence at
    // + 2.
    for (std::size_t at = kHeader; at + kEntry <= bytes.size(); at += kEntry)
        if (Get16(bytes, at) == tag)
            return at + 2;
    return kNone;
}

} // namespace

const char* const KV_FileAcl::kAccess = "system.posix_acl_access";
const char* const KV_FileAcl::kDefault = "system.posix_acl_default";

bool KV_FileAcl::Read(int descriptor, const char* name, std::string& value)
{
    // fgetxattr refuses a descriptor open only to point (EBADF); its /proc name does not.
    const std::string path = KV_File::DescriptorPath(descriptor);
    bool byPath = false;
    // Switches once, after EBADF, from the descriptor to its /proc name.
    const auto get = [&](void* buffer, std::size_t size) {
        return byPath ? ::getxattr(path.c_str(), name, buffer, size) : ::fgetxattr(descriptor, name, buffer, size);
    };
    // Eight rounds bound the retries when the attribute keeps changing size.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const ssize_t size = get(nullptr, 0);
        if (size < 0 && errno == EBADF && !byPath)
        {
            byPath = true;
            continue;
        }
        if (size < 0)
            return false;
        // The size query gives the length; the second call may return less, so the result is
        // trimmed.
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0)
        {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        // ERANGE: it grew meanwhile.
        if (errno != ERANGE)
            return false;
    }
    return false;
}

bool KV_FileAcl::ReadAccess(int folder, const std::string& name, int old, const struct stat& pointed,
                            std::string& value)
{
    if (Read(old, kAccess, value))
        return true;
    // Either errno means the file has no ACL, so reopening by name would not help.
    if (errno == ENODATA || errno == EOPNOTSUPP)
        return false;
    const KV_File::ReadableFile readable = KV_File::OpenForReading(folder, name, KV_File::Links::Refuse);
    if (!readable)
    {
        // A failed open without an errno still reports ESTALE, so the caller always gets a reason.
        errno = readable.Error() != 0 ? readable.Error() : ESTALE;
        return false;
    }
    if (readable.Info().st_dev != pointed.st_dev || readable.Info().st_ino != pointed.st_ino)
    {
        errno = ESTALE; // another file took the name meanwhile
        return false;
    }
    return Read(readable.Descriptor(), kAccess, value);
}

bool KV_FileAcl::ForNewFile(std::string& bytes)
{
    if (!Valid(bytes))
        return false;
    const std::size_t owner = Find(bytes, kUserObj);
    const std::size_t mask = Find(bytes, kMask);
    // When a mask entry exists, it limits the group class, so it is masked instead of the owning
    // group's entry.
    const std::size_t group = mask != kNone ? mask : Find(bytes, kGroupObj);
    const std::size_t other = Find(bytes, kOther);
    if (owner == kNone || group == kNone || other == kNone)
        return false;
    for (const std::size_t at : {owner, group, other})
        Set16(bytes, at, static_cast<std::uint16_t>(Get16(bytes, at) & 06));
    return true;
}

bool KV_FileAcl::GroupAsOthers(std::string& bytes)
{
    if (!Valid(bytes))
        return false;
    const std::size_t group = Find(bytes, kGroupObj);
    const std::size_t other = Find(bytes, kOther);
    if (group == kNone || other == kNone)
        return false;
    // Copies the others' permission field over the owning group's, leaving any mask entry
    // unchanged.
    Set16(bytes, group, Get16(bytes, other));
    return true;
}

} // namespace Korvalith_internal
