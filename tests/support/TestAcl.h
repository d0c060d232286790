#pragma once

// POSIX ACLs for tests, set and read as the kernel stores them
// (system.posix_acl_access and _default), without libacl.
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/xattr.h>

namespace test_support {

struct AclEntry
{
    enum Tag : std::uint16_t
    {
        UserObj = 0x01,
        User = 0x02,
        GroupObj = 0x04,
        Group = 0x08,
        Mask = 0x10,
        Other = 0x20
    };
    Tag tag;
    std::uint16_t permissions; // 4 read, 2 write, 1 execute
    std::uint32_t id = 0xffffffffu;
};

// The kernel's form of an ACL: entries in order of tag, then id.
inline std::string AclBytes(const std::vector<AclEntry>& entries)
{
    std::string bytes = {2, 0, 0, 0};
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    for (const AclEntry& entry : entries)
    {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// Sets the file's access ACL (or, with isDefault, a folder's default one);
// false with errno (EOPNOTSUPP where the file system has none).
inline bool SetAcl(const std::string& path, const std::vector<AclEntry>& entries, bool isDefault = false)
{
    const std::string bytes = AclBytes(entries);
    return ::setxattr(path.c_str(), isDefault ? "system.posix_acl_default" : "system.posix_acl_access", bytes.data(),
                      bytes.size(), 0)
           == 0;
}

// The file's access ACL as getfacl shortens it ("u::rw-,u:5102:rw-,g::---,m::rw-,o::---"), empty for none,
// "!" and the error for a failure.
inline std::string AclText(const std::string& path)
{
    char buffer[4096];
    const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", buffer, sizeof buffer);
    if (size < 0)
        return errno == ENODATA || errno == EOPNOTSUPP ? std::string() : "!" + std::to_string(errno);
    const auto get = [&buffer](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(buffer[at + i]);
        return value;
    };
    std::string text;
    for (std::size_t at = 4; at + 8 <= static_cast<std::size_t>(size); at += 8)
    {
        const std::uint32_t tag = get(at, 2);
        const std::uint32_t permissions = get(at + 2, 2);
        const char* name = tag == AclEntry::UserObj || tag == AclEntry::User     ? "u:"
                           : tag == AclEntry::GroupObj || tag == AclEntry::Group ? "g:"
                           : tag == AclEntry::Mask                               ? "m:"
                                                                                 : "o:";
        text += text.empty() ? "" : ",";
        text += name;
        if (tag == AclEntry::User || tag == AclEntry::Group)
            text += std::to_string(get(at + 4, 4));
        text += ":";
        text += permissions & 4 ? 'r' : '-';
        text += permissions & 2 ? 'w' : '-';
        text += permissions & 1 ? 'x' : '-';
    }
    return text;
}

} // namespace test_support
