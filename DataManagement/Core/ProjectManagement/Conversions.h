#pragma once

#include <cstdint>
#include <string>

namespace Korvalith_internal {

// Static conversions at the boundaries of the model: GUIDs, IFC GlobalIds,
// XML tag names, Base64, and the mapping of server outcomes to error codes.
class Conversions
{
public:
    Conversions() = delete;

    // @@ identifier and text conversions (owner: conversions helper)

    // @@ error-code mappings (owner: error-codes helper)
};

} // namespace Korvalith_internal
