#pragma once

#include <string>

// Stand-ins for the host system's folder services: where a user's library and
// cache folders are, and creating a folder together with its missing parents.
namespace Platform {

// The user's Library folder: $XDG_DATA_HOME, or $HOME/.local/share when that is
// unset, empty or not absolute. UTF-8 (as the environment holds it), no trailing
// separator; empty when no home folder can be found.
std::string UserLibraryFolder();

// The caches folder: $XDG_CACHE_HOME, or $HOME/.cache. Per user on purpose: a
// machine-wide cache would be shared by every user. Same form as above.
std::string CachesFolder();

// Creates the folder and every missing parent with default attributes.
// An existing folder is success. Returns 0, or the errno of the failure
// (ENOTDIR when a part of the path is not a folder).
int CreateDirectoryWithIntermediates(const std::string& path);

} // namespace Platform
