#pragma once

#include <string>

// The library's per-user data folder (it holds the log files): the user's
// Library folder, then "Preferences/Varzo/DataModel/" and the client name,
// always ending in exactly one "/". Empty when the folder cannot be determined
// (no home folder, or a name that is not valid text), so that callers never
// end up working on the file-system root.
std::wstring KV_GetUserDataFolder(const std::wstring& client);

// Makes sure the user data folder exists; false when it cannot be created.
bool KV_CreateUserDataFolder(const std::wstring& client);

namespace Korvalith_internal {
using ::KV_CreateUserDataFolder;
using ::KV_GetUserDataFolder;
}
