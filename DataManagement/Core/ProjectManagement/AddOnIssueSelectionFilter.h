#pragma once

#include <cstdint>

namespace Korvalith_internal {

// Which topics a project refresh asks the server for.
struct AddOnIssueSelectionFilter
{
    bool activeAssigned = false;
    bool activeNotAssigned = false;
    bool closedAssigned = false;
    bool closedNotAssigned = false;
    bool resolvedAssigned = false;
    bool resolvedNotAssigned = false;
    // Microseconds since 1970; 0 or less: no time condition.
    int64_t modifiedSince = 0;
};

} // namespace Korvalith_internal
