#pragma once

#include <cstdint>

namespace Korvalith_internal {

// The part of a topic sent in one publish request. A value above 4 sends nothing.
enum class KV_IssuePublishType : std::int32_t
{
    IssueData = 0,
    DefaultViewPoint = 1,
    Favorites = 2,
    Approval = 3,
    NotifiedUsers = 4
};

} // namespace Korvalith_internal
