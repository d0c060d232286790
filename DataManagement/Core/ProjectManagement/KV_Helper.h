#pragma once

#include <cstdint>
#include <string>

namespace Korvalith_internal {

// Static helpers shared by the whole library.
class KV_Helper
{
public:
    KV_Helper() = delete;

    // @@ generic helpers (owner: generic-helpers helper)

    // @@ operation rights (owner: operations helper)

    // @@ value-list helpers (later)
};

} // namespace Korvalith_internal
