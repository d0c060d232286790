/*
 * Static wrappers over the dialog manager's item calls, each taking a dialog id and an item id.
 * The pop-up helpers rely on a pop-up's value being the 1-based number of its selected item.
 * Selecting by text therefore scans the items and stores the matching number as the value.
 * Appending always inserts at the bottom and then writes the text of the bottom item.
 */
#include "ACUIControls.h"

namespace VarzoLib {
namespace ACUI {

void Controls::Enable(short dialog, short item)
{
    DGSetItemEnable(dialog, item, true);
}

void Controls::Disable(short dialog, short item)
{
    DGSetItemEnable(dialog, item, false);
}

void Controls::SetLong(short dialog, short item, std::int32_t value)
{
    DGSetItemValLong(dialog, item, value);
}

std::int32_t Controls::GetLong(short dialog, short item)
{
    return DGGetItemValLong(dialog, item);
}

double Controls::GetDouble(short dialog, short item)
{
    return DGGetItemValDouble(dialog, item);
}

GS::UniString Controls::GetText(short dialog, short item)
{
    return DGGetItemText(dialog, item);
}

void Controls::SetText(short dialog, short item, const GS::UniString& text)
{
    DGSetItemText(dialog, item, text);
}

void Controls::SetSelected(short dialog, short item)
{
    DGSetItemValLong(dialog, item, 1);
}

std::int32_t Controls::GetComboboxSelectedIndex(short dialog, short popup)
{
    return DGGetItemValLong(dialog, popup);
}

GS::UniString Controls::GetComboboxSelectedText(short dialog, short popup)
{
    // Reads the selected number and asks for that item's text; with nothing selected the value is
    // 0, and 0 is passed on as the item number.
    return DGPopUpGetItemText(dialog, popup, static_cast<short>(DGGetItemValLong(dialog, popup)));
}

GS::UniString Controls::GetComboboxText(short dialog, short popup, short number)
{
    return DGPopUpGetItemText(dialog, popup, number);
}

void Controls::AddComboboxText(short dialog, short popup, const GS::UniString& text)
{
    // The insert must come first: the next line writes the text of whatever item is now at the
    // bottom, which is the one just added.
    DGPopUpInsertItem(dialog, popup, DG_POPUP_BOTTOM);
    DGPopUpSetItemText(dialog, popup, DG_POPUP_BOTTOM, text);
}

void Controls::AddComboboxSeparator(short dialog, short popup)
{
    DGPopUpInsertSeparator(dialog, popup, DG_POPUP_BOTTOM);
}

void Controls::ClearCombobox(short dialog, short popup)
{
    // Deleting from the last item down keeps every remaining number valid; with 3 items it deletes
    // 3, 2, then 1. An empty pop-up skips the loop.
    for (short number = DGPopUpGetItemCount(dialog, popup); number >= 1; --number)
        DGPopUpDeleteItem(dialog, popup, number);
}

void Controls::SetComboboxText(short dialog, short popup, bool add, const GS::UniString& text)
{
    const short count = DGPopUpGetItemCount(dialog, popup);
    for (short number = 1; number <= count; ++number) {
        // The first exact match wins, so with duplicate texts the lowest-numbered item is
        // selected.
        if (DGPopUpGetItemText(dialog, popup, number) == text) {
            DGSetItemValLong(dialog, popup, number);
            return;
        }
    }
    // An empty text is never appended, even when add is true.
    if (add && !text.IsEmpty()) {
        AddComboboxText(dialog, popup, text);
        // Calls itself with add set to false, so the scan finds and selects the item just appended
        // and the call cannot recurse further.
        SetComboboxText(dialog, popup, false, text);
    }
}

void Controls::SetComboboxText(short dialog, short popup, const GS::UniString& text)
{
    SetComboboxText(dialog, popup, true, text);
}

GS::UniString Controls::GetListboxText(short dialog, short list, short row, short column)
{
    return DGListGetTabItemText(dialog, list, row, column);
}

void Controls::SetListboxText(short dialog, short list, short row, short column, const GS::UniString& text)
{
    DGListSetTabItemText(dialog, list, row, column, text);
}

} // namespace ACUI
} // namespace VarzoLib
