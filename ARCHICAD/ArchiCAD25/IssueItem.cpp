/*
 * Splits a tab-joined row into display cells and reuses the strings already in the vector.
 */
#include "IssueItem.h"

#include "TypeConv.h"

void IssueItem::SplitRow(const GS::UniString& rowText, std::vector<GS::UniString>& cells)
{
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t tab = rowText.FindFirst(u'\t', start);
        const std::size_t end = tab == GS::UniString::MaxUIndex ? rowText.GetLength() : tab;
        if (count == cells.size())
            cells.emplace_back();
        GS::UniString& cell = cells[count++];
        cell.Assign(rowText, start, end - start);
        TypeConv::MakeDisplayText(cell);
        if (tab == GS::UniString::MaxUIndex)
            break;
        start = tab + 1;
    }
    // Drops cells left over from a longer earlier row; an empty text still yields one empty cell.
    cells.resize(count);
}
