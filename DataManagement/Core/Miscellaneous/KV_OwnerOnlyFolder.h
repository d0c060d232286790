#pragma once

#include <string>

namespace Korvalith_internal {

// Creates one folder below an existing one, readable and writable by its
// owner only; an existing folder is kept and given its owner's rights. False
// when the path is taken by anything but a folder (a symbolic link included)
// or the folder cannot be made, with errno set to why (ENOTDIR: not a folder).
bool EnsureOwnerOnlyFolder(const std::string& path);

} // namespace Korvalith_internal
