#pragma once

#include <cstdint>

namespace Korvalith_internal {

// The connect mode a connection asks for (Automatic to Extended), and the API
// version it reached (Bcf10, Bcf21, Extended; None before or without one).
enum class KV_ConnectMode : std::int32_t
{
    None = 0,
    Automatic = 1,
    Standard = 2,
    ExtendedOnly = 3,
    Bcf10 = 4,
    Bcf21 = 5,
    Extended = 6
};

} // namespace Korvalith_internal
