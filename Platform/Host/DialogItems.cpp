/*
 * Implements the DG item, list, pop-up, header and list-view calls on the shared host state, and
 * nothing is drawn. Each call looks up an open dialog and a 1-based item through FindItem, then
 * reads or writes fields of that DialogItem, its rows or its header items. A missing dialog, item,
 * row or field turns a setter into a no-op and makes a getter return zero, false or an empty
 * string. List rows, pop-up entries and list-view items are one rows vector, so several calls
 * forward to the dialog manager's DGList and DGPopUp calls. Tab cell text reuses the strings and
 * vectors that DGListDeleteAll parks in spareCells and spareTabs.
 */
#include "GXImage.h"
#include "HostState.h"

#include <algorithm>
#include <utility>

using namespace Host;

namespace {

// Resolves a 1-based row of a list-like item, with -1 naming the last row: for three rows, -1
// gives rows[2], while 0 or 4 give null. An item with no rows always gives null. When owner is
// passed, it receives the item as soon as the item has rows, even if the row number then fails the
// range check, so callers test the returned row rather than the owner.
ListRow* Row(short dialId, short item, short row, DialogItem** owner = nullptr)
{
    DialogItem* found = FindItem(dialId, item);
    if (found == nullptr || found->rows.empty())
        return nullptr;
    if (owner != nullptr)
        *owner = found;
    if (row == -1)
        row = static_cast<short>(found->rows.size());
    if (row < 1 || static_cast<std::size_t>(row) > found->rows.size())
        return nullptr;
    return &found->rows[row - 1];
}

// Returns header item 1 to 256 of an item and grows the headers vector on demand with default
// header items, so setting header 5 on an item that has two creates headers 3 to 5. The pointer
// goes stale once headers is resized, for instance by DGListSetTabFieldCount.
HeaderItem* FindHeader(short dialId, short item, short header)
{
    DialogItem* found = FindItem(dialId, item);
    if (found == nullptr || header < 1 || header > 256)
        return nullptr;
    if (found->headers.size() < static_cast<std::size_t>(header))
        found->headers.resize(header);
    return &found->headers[header - 1];
}

// One member of an open item, set or read; a missing item keeps nothing and reads as the fallback.
template <typename T>
void SetItemField(short dialId, short item, T DialogItem::*field, T value)
{
    if (DialogItem* found = FindItem(dialId, item))
        found->*field = value;
}

template <typename T>
T ItemField(short dialId, short item, T DialogItem::*field, T fallback)
{
    const DialogItem* found = FindItem(dialId, item);
    return found != nullptr ? found->*field : fallback;
}

// Returns the cell for a 1-based tab field and creates empty cells up to it. Callers keep field
// within 1 to 256, so count is never zero here. For field 3 on an empty row with no spares, it
// reserves 8 slots, appends three empty strings and returns tabs[2].
GS::UniString& TabText(DialogItem& list, ListRow& row, short field)
{
    const std::size_t count = static_cast<std::size_t>(field);
    if (row.tabs.size() >= count)
        return row.tabs[count - 1];
    // Rows fill their cells left to right: room for a row's usual cells at
    // once, taken from deleted rows where there are some.
    if (row.tabs.capacity() == 0 && !list.spareTabs.empty())
    {
        // Only a row that never held storage takes a parked vector; DGListDeleteAll clears each
        // vector before parking it, so it arrives empty but keeps its capacity.
        row.tabs = std::move(list.spareTabs.back());
        list.spareTabs.pop_back();
    }
    if (row.tabs.capacity() < count)
        row.tabs.reserve(std::max<std::size_t>(count, 8));
    while (row.tabs.size() < count)
    {
        if (list.spareCells.empty())
        {
            row.tabs.emplace_back();
            continue;
        }
        row.tabs.push_back(std::move(list.spareCells.back()));
        list.spareCells.pop_back();
        // A recycled string was moved out of a deleted row's cell, so it is cleared to make the
        // new cell start empty.
        row.tabs.back().Clear();
    }
    return row.tabs[count - 1];
}

} // namespace

void DGSetItemEnable(short dialId, short item, bool enable)
{
    // Either branch only sets the item's enabled flag; a missing item is ignored.
    enable ? DGEnableItem(dialId, item) : DGDisableItem(dialId, item);
}

void DGSetItemVisible(short dialId, short item, bool visible)
{
    visible ? DGShowItem(dialId, item) : DGHideItem(dialId, item);
}

// Stores the focused item without checking that it exists, then gives this dialog the keyboard
// focus and takes it from every other open dialog. Nothing happens if the dialog is not open.
void DGSetFocus(short dialId, short item)
{
    if (OpenDialog* dialog = FindOpen(dialId))
    {
        dialog->focus = item;
        TakeKeyboardFocus(dialId);
    }
}

short DGGetFocus(short dialId)
{
    const OpenDialog* dialog = FindOpen(dialId);
    return dialog != nullptr ? dialog->focus : 0;
}

// Reports the first open dialog whose keyboardFocus flag is set, with its stored focus item;
// either output pointer may be null. With no such dialog, both outputs become 0 and the result is
// false.
bool DGGetKeyboardFocus(short* dialId, short* item)
{
    for (const OpenDialog& dialog : Get().open)
        if (dialog.keyboardFocus)
        {
            if (dialId != nullptr)
                *dialId = dialog.id;
            if (item != nullptr)
                *item = dialog.focus;
            return true;
        }
    if (dialId != nullptr)
        *dialId = 0;
    if (item != nullptr)
        *item = 0;
    return false;
}

void DGSetItemTextColor(short dialId, short item, const DG_Color& color)
{
    if (DialogItem* found = FindItem(dialId, item))
        found->textColor = color;
}

void DGSetItemMinLong(short dialId, short item, std::int32_t value)
{
    if (DialogItem* found = FindItem(dialId, item))
        found->minValue = value;
}

void DGSetItemMaxLong(short dialId, short item, std::int32_t value)
{
    if (DialogItem* found = FindItem(dialId, item))
        found->maxValue = value;
}

GS::UniString DGGetMultiLineText(short dialId, short item)
{
    return DGGetItemText(dialId, item);
}

DG_Rect DGGetItemRect(short dialId, short item)
{
    const DialogItem* found = FindItem(dialId, item);
    if (found == nullptr)
        return DG_Rect();
    return DG_Rect{found->rect[0], found->rect[1], found->rect[2], found->rect[3]};
}

// Keeps the top-left corner and moves the right and bottom edges: rect {10, 20, 110, 40} with
// width 50 and height 30 becomes {10, 20, 60, 50}. Sums outside the short range wrap on the casts.
void DGSetItemSize(short dialId, short item, short width, short height)
{
    if (DialogItem* found = FindItem(dialId, item))
    {
        found->rect[2] = static_cast<short>(found->rect[0] + width);
        found->rect[3] = static_cast<short>(found->rect[1] + height);
    }
}

// Beginning and ending a batch of moves do nothing, because every move below changes the rect at
// once.
void DGBeginMoveGrowItems(short) {}

void DGEndMoveGrowItems(short) {}

void DGMoveItem(short dialId, short item, short dx, short dy)
{
    DGMoveGrowItem(dialId, item, dx, dy, 0, 0);
}

// Shifts the whole rect by dx and dy, then grows the right and bottom edges by dw and dh: {10, 20,
// 110, 40} with dx 5, dy 0, dw 10 and dh 0 becomes {15, 20, 125, 40}.
void DGMoveGrowItem(short dialId, short item, short dx, short dy, short dw, short dh)
{
    if (DialogItem* found = FindItem(dialId, item)) {
        found->rect[0] = static_cast<short>(found->rect[0] + dx);
        found->rect[1] = static_cast<short>(found->rect[1] + dy);
        found->rect[2] = static_cast<short>(found->rect[2] + dx + dw);
        found->rect[3] = static_cast<short>(found->rect[3] + dy + dh);
    }
}

// Only the idle message is recorded, as a flag on the dialog. Other message codes and the second
// and fourth arguments are ignored, and the flag is never cleared here.
void DGEnableMessage(short dialId, short, short message, short)
{
    if (OpenDialog* dialog = FindOpen(dialId))
        if (message == DG_MSG_NULL)
            dialog->idleMessages = true;
}

// Appends the key and modifiers and returns their 1-based position as the hot key id, so the first
// registration gets 1 and the same key registered twice gets two ids. A dialog that is not open
// gives 0.
short DGRegisterHotKey(short dialId, short keyCode, short modifiers)
{
    OpenDialog* dialog = FindOpen(dialId);
    if (dialog == nullptr)
        return 0;
    dialog->hotKeys.emplace_back(keyCode, modifiers);
    return static_cast<short>(dialog->hotKeys.size());
}

void DGAbortModalDialog(short dialId)
{
    // DGEndDialog ignores modeless dialogs and a modal dialog that is already ending, so this does
    // too.
    DGEndDialog(dialId, DG_CANCEL);
}

void DGSetDialogZPosition(short dialId, short position)
{
    if (OpenDialog* dialog = FindOpen(dialId))
        dialog->zPosition = position;
}

short DGCreateDockablePalette(GSResModule resModule, short resId, GSResModule helpModule, DGDialCallBack callback,
                              DGUserData userData, const GS::Guid& paletteGuid)
{
    const short dialId = DGCreateDockablePalette(resModule, resId, helpModule, callback, userData);
    if (OpenDialog* dialog = FindOpen(dialId))
        dialog->paletteGuid = paletteGuid;
    return dialId;
}

void DGDisablePaletteDock(const GS::Guid& paletteGuid, short dockKind)
{
    // dockKind indexes dockKindDisabled, so values outside 0 to 3 are dropped. Only palettes open
    // now with this GUID are marked.
    if (dockKind < 0 || dockKind > 3)
        return;
    for (OpenDialog& dialog : Get().open)
        if (dialog.palette && dialog.paletteGuid == paletteGuid)
            dialog.dockKindDisabled[dockKind] = true;
}

bool DGIsPaletteDocked(short dialId)
{
    return DGIsDockablePaletteDocked(dialId);
}

void DGPopUpSetItemStyle(short dialId, short item, short position, short style)
{
    if (ListRow* row = Row(dialId, item, position))
        row->style = style;
}

short DGPopUpGetItemStyle(short dialId, short item, short position)
{
    const ListRow* row = Row(dialId, item, position);
    return row != nullptr ? row->style : 0;
}

void DGPopUpSetItemIcon(short dialId, short item, short position, short iconResId)
{
    if (ListRow* row = Row(dialId, item, position))
        row->icon = iconResId;
}

// Inserts through DGListInsertItem, then finds where the new row landed with the same rule the
// insert uses, where an out-of-range position appends. With three rows, position 2 marks rows[1],
// and position -1 or 9 marks the new fourth row.
void DGPopUpInsertSeparator(short dialId, short item, short position)
{
    DGListInsertItem(dialId, item, position);
    DialogItem* found = FindItem(dialId, item);
    if (found == nullptr || found->rows.empty())
        return;
    const short inserted = position < 1 || static_cast<std::size_t>(position) > found->rows.size()
                               ? static_cast<short>(found->rows.size())
                               : position;
    found->rows[inserted - 1].separator = true;
}

void DGListSetItemStatus(short dialId, short item, short row, bool enabled)
{
    if (ListRow* found = Row(dialId, item, row))
        found->enabled = enabled;
}

// A missing item or row reads as disabled.
bool DGListIsItemEnabled(short dialId, short item, short row)
{
    const ListRow* found = Row(dialId, item, row);
    return found != nullptr && found->enabled;
}

void DGListSetItemStyle(short dialId, short item, short row, short style)
{
    DGPopUpSetItemStyle(dialId, item, row, style);
}

short DGListGetItemStyle(short dialId, short item, short row) { return DGPopUpGetItemStyle(dialId, item, row); }

void DGListInsertSeparator(short dialId, short item, short row) { DGPopUpInsertSeparator(dialId, item, row); }

bool DGListIsSeparator(short dialId, short item, short row)
{
    const ListRow* found = Row(dialId, item, row);
    return found != nullptr && found->separator;
}

short DGListGetItemHeight(short dialId, short item)
{
    return ItemField(dialId, item, &DialogItem::rowHeight, static_cast<short>(0));
}

void DGListSetItemHeight(short dialId, short item, short height)
{
    SetItemField(dialId, item, &DialogItem::rowHeight, height);
}

void DGListSetTabFieldCount(short dialId, short item, short count)
{
    DialogItem* found = FindItem(dialId, item);
    if (found == nullptr)
        return;
    // A negative count is treated as zero, and new fields get default TabField values.
    found->tabFields.resize(count > 0 ? count : 0);
    // A header has one item per tab field: fewer fields drop the header items beyond them.
    if (found->headers.size() > found->tabFields.size())
        found->headers.resize(found->tabFields.size());
}

// Only fields that DGListSetTabFieldCount already made can be set, and a field beyond the count is
// ignored. Header items differ: they grow on demand.
void DGListSetTabFieldData(short dialId, short item, short field, short begin, short end, short justification,
                           short truncation, bool separator, bool enabled)
{
    DialogItem* found = FindItem(dialId, item);
    if (found == nullptr || field < 1 || static_cast<std::size_t>(field) > found->tabFields.size())
        return;
    found->tabFields[field - 1] = TabField{begin, end, justification, truncation, separator, enabled};
}

// On failure the outputs are left untouched, so callers check the result before reading them.
bool DGListGetTabFieldData(short dialId, short item, short field, short* begin, short* end)
{
    const DialogItem* found = FindItem(dialId, item);
    if (found == nullptr || field < 1 || static_cast<std::size_t>(field) > found->tabFields.size())
        return false;
    if (begin != nullptr)
        *begin = found->tabFields[field - 1].begin;
    if (end != nullptr)
        *end = found->tabFields[field - 1].end;
    return true;
}

// The owning item is fetched along with the row because TabText draws spare storage from it.
// Fields outside 1 to 256 and missing rows are ignored.
void DGListSetTabItemText(short dialId, short item, short row, short field, const GS::UniString& text)
{
    DialogItem* list = nullptr;
    ListRow* found = Row(dialId, item, row, &list);
    if (found != nullptr && field >= 1 && field <= 256)
        TabText(*list, *found, field) = text;
}

void DGListSetTabItemText(short dialId, short item, short row, short field, GS::UniString&& text)
{
    DialogItem* list = nullptr;
    ListRow* found = Row(dialId, item, row, &list);
    if (found != nullptr && field >= 1 && field <= 256)
        TabText(*list, *found, field) = std::move(text);
}

// Reading never creates cells, so a field not yet written reads as empty.
GS::UniString DGListGetTabItemText(short dialId, short item, short row, short field)
{
    const ListRow* found = Row(dialId, item, row);
    if (found == nullptr || field < 1 || static_cast<std::size_t>(field) > found->tabs.size())
        return GS::UniString();
    return found->tabs[field - 1];
}

void DGListSetTabItemIcon(short dialId, short item, short row, short field, short iconResId)
{
    ListRow* found = Row(dialId, item, row);
    if (found == nullptr || field < 1 || field > 256)
        return;
    if (found->tabIcons.size() < static_cast<std::size_t>(field))
        found->tabIcons.resize(field);
    found->tabIcons[field - 1] = iconResId;
}

void DGListSetItemColor(short dialId, short item, short row, const DG_Color& color)
{
    if (ListRow* found = Row(dialId, item, row))
        found->color = color;
}

void DGListSetItemBackgroundColor(short dialId, short item, short row, const DG_Color& color)
{
    if (ListRow* found = Row(dialId, item, row))
        found->background = color;
}

// Width is right minus left and is read even for a hidden item, unlike DGListViewGetClientWidth.
short DGListGetItemWidth(short dialId, short item)
{
    const DialogItem* found = FindItem(dialId, item);
    return found != nullptr ? static_cast<short>(found->rect[2] - found->rect[0]) : 0;
}

void DGListEnableDraw(short dialId, short item)
{
    if (DialogItem* found = FindItem(dialId, item))
        found->drawing = true;
}

void DGListDisableDraw(short dialId, short item)
{
    if (DialogItem* found = FindItem(dialId, item))
        found->drawing = false;
}

bool DGListIsDrawEnabled(short dialId, short item) { return ItemField(dialId, item, &DialogItem::drawing, false); }

// The count is whatever FindHeader grew the vector to, cut back by DGListSetTabFieldCount.
short DGListGetHeaderItemCount(short dialId, short item)
{
    const DialogItem* found = FindItem(dialId, item);
    return found != nullptr ? static_cast<short>(found->headers.size()) : 0;
}

void DGListSetHeaderItemText(short dialId, short item, short header, const GS::UniString& text)
{
    if (HeaderItem* found = FindHeader(dialId, item, header))
        found->text = text;
}

// Reading does not grow the header list, so a header not yet set reads as empty.
GS::UniString DGListGetHeaderItemText(short dialId, short item, short header)
{
    const DialogItem* found = FindItem(dialId, item);
    if (found == nullptr || header < 1 || static_cast<std::size_t>(header) > found->headers.size())
        return GS::UniString();
    return found->headers[header - 1].text;
}

void DGListSetHeaderItemArrowType(short dialId, short item, short header, short arrow)
{
    if (HeaderItem* found = FindHeader(dialId, item, header))
        found->arrow = arrow;
}

short DGListGetHeaderItemArrowType(short dialId, short item, short header)
{
    const DialogItem* found = FindItem(dialId, item);
    if (found == nullptr || header < 1 || static_cast<std::size_t>(header) > found->headers.size())
        return 0;
    return found->headers[header - 1].arrow;
}

void DGListSetHeaderItemMinSize(short dialId, short item, short header, short minSize)
{
    if (HeaderItem* found = FindHeader(dialId, item, header))
        found->minSize = minSize;
}

void DGListSetHeaderItemFlags(short dialId, short item, short header, std::int32_t flags)
{
    if (HeaderItem* found = FindHeader(dialId, item, header))
        found->flags = flags;
}

void DGListSetHeaderFlags(short dialId, short item, std::int32_t flags)
{
    SetItemField(dialId, item, &DialogItem::headerFlags, flags);
}

std::int32_t DGListGetHeaderFlags(short dialId, short item)
{
    return ItemField(dialId, item, &DialogItem::headerFlags, 0);
}

// Module and icon are stored through two separate lookups; a missing item keeps neither.
void DGListSetHeaderButtonIcon(short dialId, short item, GSResModule module, short iconResId)
{
    SetItemField(dialId, item, &DialogItem::headerButtonModule, module);
    SetItemField(dialId, item, &DialogItem::headerButtonIcon, iconResId);
}

void DGListEnableHeaderButton(short dialId, short item)
{
    SetItemField(dialId, item, &DialogItem::headerButtonEnabled, true);
}

void DGListDisableHeaderButton(short dialId, short item)
{
    SetItemField(dialId, item, &DialogItem::headerButtonEnabled, false);
}

bool DGListIsHeaderButtonEnabled(short dialId, short item)
{
    return ItemField(dialId, item, &DialogItem::headerButtonEnabled, false);
}

void DGListSetHelpStyle(short dialId, short item, short style)
{
    SetItemField(dialId, item, &DialogItem::helpStyle, style);
}

short DGListGetHelpStyle(short dialId, short item)
{
    return ItemField(dialId, item, &DialogItem::helpStyle, static_cast<short>(0));
}

void DGListViewInsertItem(short dialId, short item, short position) { DGListInsertItem(dialId, item, position); }

void DGListViewDeleteItem(short dialId, short item, short position) { DGListDeleteItem(dialId, item, position); }

short DGListViewGetItemCount(short dialId, short item)
{
    return DGListGetItemCount(dialId, item);
}

void DGListViewSetItemText(short dialId, short item, short position, const GS::UniString& text)
{
    if (ListRow* row = Row(dialId, item, position))
        row->text = text;
}

// The fourth argument is ignored. The image is kept as PNG data only, without the width and height
// that DGSetItemPicture also stores.
void DGListViewSetItemImage(short dialId, short item, short position, short, const GX::Image& image)
{
    if (ListRow* row = Row(dialId, item, position))
        row->picture = image.GetPNG();
}

void DGListViewSetImageSize(short dialId, short item, short width, short height)
{
    if (DialogItem* found = FindItem(dialId, item)) {
        found->imageWidth = width;
        found->imageHeight = height;
    }
}

void DGListViewSetItemSize(short dialId, short item, short width, short height)
{
    if (DialogItem* found = FindItem(dialId, item)) {
        found->listItemWidth = width;
        found->listItemHeight = height;
    }
}

// A hidden list view reports 0; otherwise the result is right minus left of its rect.
short DGListViewGetClientWidth(short dialId, short item)
{
    const DialogItem* found = FindItem(dialId, item);
    return found != nullptr && found->visible ? static_cast<short>(found->rect[2] - found->rect[0]) : 0;
}

short DGListViewGetClientHeight(short dialId, short item)
{
    const DialogItem* found = FindItem(dialId, item);
    return found != nullptr && found->visible ? static_cast<short>(found->rect[3] - found->rect[1]) : 0;
}

void DGListViewSelectItem(short dialId, short item, short position)
{
    DGListSelectItem(dialId, item, position);
}

short DGListViewGetSelected(short dialId, short item)
{
    // Reads the single selected row from row 1 on, so 0 means nothing is selected.
    return DGListGetSelected(dialId, item, 1);
}
