#pragma once

#include "UniString.h"

#include <cstdint>
#include <vector>

// One row of the issue list before it is inserted: its cells as the list
// shows them (one per shown column), the tab-joined sort texts of the shown
// columns, the sorted column's key, the issue's index in the active project
// (the row's user data) and whether it has local changes. A rebuild reuses
// the rows of the last one, so the cells' room is kept from list to list.
struct IssueItem
{
    // The cells of a tab-joined row text, each as the list shows it.
    static void SplitRow(const GS::UniString& rowText, std::vector<GS::UniString>& cells);
    void SetRowText(const GS::UniString& rowText) { SplitRow(rowText, cells); }

    std::vector<GS::UniString> cells;
    GS::UniString usSortTexts;
    GS::UniString usSortKey;
    std::int32_t iIndex = 0;
    std::int32_t iHasChanges = 0;
};
