#pragma once

#include <string>

namespace Korvalith_internal {

// Opens a folder to work relative to it, only when it is a real folder (the
// last name no link) owned by this user: a sweep never follows a link into a
// folder of someone else's choosing. The descriptor (close-on-exec), or -1
// with errno set (EPERM: another user's).
int OpenOwnFolder(const std::string& path);

} // namespace Korvalith_internal
