#pragma once

// A dialog's pop-up read and picked by its texts, as a person sees it.
#include "DG.h"
#include "HostDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

// The entries' texts from position 1, the chosen one led by '*', one marked with style 16 by '+'.
inline std::vector<std::string> PopUpEntries(short dialog, short item)
{
    std::vector<std::string> entries;
    for (short position = 1; position <= DGPopUpGetItemCount(dialog, item); ++position)
        entries.push_back((DGPopUpGetSelected(dialog, item) == position ? "*" : "")
                          + std::string(DGPopUpGetItemStyle(dialog, item, position) == 16 ? "+" : "")
                          + DGPopUpGetItemText(dialog, item, position).ToUtf8());
    return entries;
}

// Picks the first entry with the text; a failure when there is none.
inline void PickPopUpText(short dialog, short item, const std::string& text)
{
    for (short position = 1; position <= DGPopUpGetItemCount(dialog, item); ++position)
        if (DGPopUpGetItemText(dialog, item, position).ToUtf8() == text)
        {
            Host::Driver::Pick(dialog, item, position);
            return;
        }
    ADD_FAILURE() << "no entry " << text;
}

} // namespace test_support
