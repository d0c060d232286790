#pragma once

#include "UniString.h"

#include <cstdint>

// One row of the issue list before it is inserted: tab-joined display and sort
// texts of the shown columns, the sorted column's key, the issue's index in the
// active project (the row's user data) and whether it has local changes.
struct IssueItem
{
    GS::UniString usRowText;
    GS::UniString usSortTexts;
    GS::UniString usSortKey;
    std::int32_t iIndex = 0;
    std::int32_t iHasChanges = 0;
};
