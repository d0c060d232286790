#pragma once

#include <string>

#include <sys/stat.h>

namespace Korvalith_internal {

// A file's POSIX ACLs as the kernel keeps them: extended attributes holding
// a version, then entries of tag, permissions and id, little-endian
// (linux/posix_acl_xattr.h). Read and set whole, without libacl.
class KV_FileAcl
{
public:
    KV_FileAcl() = delete;

    // The attributes the kernel keeps a file's access ACL and a folder's default ACL in.
    static const char* const kAccess;
    static const char* const kDefault;

    // The attribute name of the file open on descriptor, which may be open
    // only to point at it (O_PATH); false with errno (ENODATA: it has none).
    static bool Read(int descriptor, const char* name, std::string& value);

    // The access ACL of the regular file old (open only to point at it, as
    // pointed), which is name in folder; false with errno (ENODATA or
    // EOPNOTSUPP: it has none). Where /proc does not lead to it (not
    // mounted), the name is opened to read, without blocking, and used only
    // when it still is that file.
    static bool ReadAccess(int folder, const std::string& name, int old, const struct stat& pointed,
                           std::string& value);

    // Turns a folder's default ACL into the access ACL a file made there with
    // mode 0666 gets (the kernel's posix_acl_create_masq); false for no ACL.
    static bool ForNewFile(std::string& bytes);
    // The owning group gets what everyone else gets; false for no ACL.
    static bool GroupAsOthers(std::string& bytes);
};

} // namespace Korvalith_internal
