#pragma once

#include <string>

namespace Korvalith_internal {

// The project manager's record of the user working with the add-on.
struct KV_ActiveUserInfo
{
    bool set = false;
    // Login name, or the server's current-user id once connected.
    std::wstring identifier;
};

} // namespace Korvalith_internal
