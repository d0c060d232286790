#pragma once

#include <cstdint>

namespace Korvalith_internal {

// The parts of a server viewpoint that are fetched on first use. The numbers
// are the query options the server connection sends.
enum class KV_ViewpointLoadingOption : std::uint16_t
{
    BasicData = 1,      // cameras, drawing viewport, hints, issue location, extended data
    Lines = 2,
    ClippingPlanes = 3,
    ComponentCount = 4, // the number of components the server holds
    Components = 5,     // as many components as the server chooses to send
    AllComponents = 6,
    Annotations = 7,
    Dimensions = 8,
};

} // namespace Korvalith_internal
