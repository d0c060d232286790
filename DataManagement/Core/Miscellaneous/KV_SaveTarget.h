#pragma once

#include <string>

namespace Korvalith_internal {

// Where a save puts the file a user named: what is there is replaced by a new
// file written beside it under a temporary name and renamed over it.
class KV_SaveTarget
{
public:
    KV_SaveTarget() = delete;

    // The file a save to path (UTF-8, made absolute) replaces or makes: a link
    // at the path's end stays and the file it leads to is meant, followed as
    // the kernel follows links (fs.protected_symlinks: a link in a sticky
    // world-writable folder that is neither ours nor the folder owner's is
    // not followed). A dangling link means the file where it leads. False,
    // with the reason ("cannot replace the archive: " and the system's text),
    // for a folder, a path that ends in one ("dir/", ".", ".."), a link not
    // followed or too many links.
    static bool Resolve(const std::string& path, std::string& file, std::string& why);

    // A hidden name in folder for a file written before it takes name's place:
    // "." + name + suffix, the name shortened (never within a UTF-8 character)
    // so the whole fits the folder's longest name.
    static std::string TemporaryName(const std::string& folder, const std::string& name, const std::string& suffix);
};

} // namespace Korvalith_internal
