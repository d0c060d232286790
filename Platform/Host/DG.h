#pragma once

// The host's dialog manager, kept in memory: dialogs come from the add-on's
// resource file, messages reach a dialog's callback, and the host driver
// (HostDriver.h) is the only way a user acts on them.

#include "Guid.h"
#include "UniString.h"

#include <cstdint>

namespace GX {
class Image;
}

using GSResModule = std::int32_t;
using DGUserData = std::intptr_t;
using DGMessageData = std::intptr_t;

using DGDialCallBack = short (*)(short message, short dialId, short item, DGUserData userData, DGMessageData msgData);

// Messages; 16-bit numbers, 64-bit data.
enum DGMessage : short
{
    DG_MSG_NULL = 0,
    DG_MSG_INIT = 1,
    DG_MSG_CLOSE = 3,
    // A click; item DG_CLOSEBOX is a palette's close box, which closes it only on the answer DG_CLOSEBOX.
    // A click on a list row points at a DGListMsgData with the click's position; other clicks carry 0.
    DG_MSG_CLICK = 4,
    DG_MSG_DOUBLECLICK = 5,
    DG_MSG_CHANGE = 6,
    // An item gains (data 1) or loses (data 0) the keyboard focus.
    DG_MSG_FOCUS = 9,
    // A typed character (its code in the data); a non-zero answer refuses it.
    DG_MSG_FILTERCHAR = 10,
    // A registered hot key was pressed; its id in the data.
    DG_MSG_HOTKEY = 11,
    // The client size changed: width change in the low 16 bits of the data, height change in the next 16 (signed).
    DG_MSG_GROW = 12,
    // The dialog was resized; the resize kind in the low 16 bits of the data.
    DG_MSG_RESIZE = 13,
    DG_MSG_ITEMHELP = 21,
    // List-header messages; their data points at a DGListMsgData.
    DG_MSG_LISTHEADERCLICK = 23,
    DG_MSG_LISTHEADERDRAG = 24,
    DG_MSG_LISTHEADERRESIZE = 25,
    DG_MSG_LISTHEADERBUTTONCLICK = 26
};

// Resize kinds: below 3 the user changed the size; from 3 the host did (moved between screens, docked).
const short DG_RSZ_USER = 1;
const short DG_RSZ_HOST = 3;

const short DG_OK = 1;
const short DG_CANCEL = 2;
const short DG_CLOSEBOX = -1;
const short DG_TOPMODAL = -1;

// Modeless status values the add-on sets.
const short DG_ST_ACTIVE = 1;
const short DG_ST_INACTIVE = 2;

// Alert types.
const short DG_ERROR = -1;
const short DG_WARNING = -2;
const short DG_INFORMATION = -3;

// A colour with 16 bits per component.
struct DG_Color
{
    unsigned short red = 0;
    unsigned short green = 0;
    unsigned short blue = 0;
    bool operator==(const DG_Color& other) const { return red == other.red && green == other.green && blue == other.blue; }
};

struct DG_Rect
{
    short left = 0;
    short top = 0;
    short right = 0;
    short bottom = 0;
};

// The record a tool-tip request (DG_MSG_ITEMHELP) points at.
struct DGToolTipData
{
    short dialogId = 0;
    short item = 0;
    // The list row under the pointer (from 1) in a list with tool tips per row; 0 otherwise.
    short row = 0;
    GS::UniString tooltipText;
};

// The record the list-header messages (23 to 26) and a click on a list row point at; 16-bit fields, 0 when unused.
struct DGListMsgData
{
    // The header item concerned (from 1; shown header items only).
    short headerItem = 0;
    // A drag: the header item number the item was dropped at.
    short newPos = 0;
    // A resize: 1 while the edge moves, 2 when the user lets it go.
    short resizePhase = 0;
    // A click on a row: the horizontal position of the click within the list.
    short xPos = 0;
};

// Runs a modal dialog of the resource to its end; the result closes it
// (DG_OK, DG_CANCEL or a button's non-zero answer). 0 when the resource is missing.
short DGModalDialog(GSResModule resModule, short resId, GSResModule helpModule, DGDialCallBack callback, DGUserData userData);
// Opens the dockable palette of the resource; returns its id (the resource id), 0 on failure.
short DGCreateDockablePalette(GSResModule resModule, short resId, GSResModule helpModule, DGDialCallBack callback, DGUserData userData);
void DGBeginProcessEvents(short dialId);
void DGShowModelessDialog(short dialId, short refDialId);
void DGModelessClose(short dialId);
// Ends a modal dialog from its own callback with the given result.
void DGEndDialog(short dialId, short result);
bool DGIsDialogOpen(short dialId);
bool DGIsModelessDialog(short dialId);
void DGSetModelessDialogStatus(short dialId, short status);
short DGGetModelessDialogStatus(short dialId);
bool DGIsDockablePaletteDocked(short dialId);

GS::UniString DGGetDialogTitle(short dialId);
void DGSetDialogTitle(short dialId, const GS::UniString& title);
// Client size of a resource's dialog (sizeKind 2: its client area).
bool DGGetDialogResourceClientSize(GSResModule resModule, short resId, short sizeKind, short* width, short* height);
void DGGetDialogClientSize(short dialId, short sizeKind, short* width, short* height);
// Keeps to the minimum size; a change reaches the dialog as a grow message.
void DGSetDialogClientSize(short dialId, short width, short height, short anchor, bool keepOld);
void DGSetDialogClientMinSize(short dialId, short width, short height);
// Grow types: 0 fixed, 1 horizontal, 2 vertical, 3 both.
short DGGetDialogGrowType(short dialId);
void DGSetDialogGrowType(short dialId, short growType);

short DGGetItemCount(short dialId);
GS::UniString DGGetItemText(short dialId, short item);
void DGSetItemText(short dialId, short item, const GS::UniString& text);
double DGGetItemValDouble(short dialId, short item);
void DGSetItemValDouble(short dialId, short item, double value);
std::int32_t DGGetItemValLong(short dialId, short item);
void DGSetItemValLong(short dialId, short item, std::int32_t value);
void DGEnableItem(short dialId, short item);
void DGDisableItem(short dialId, short item);
bool DGIsItemEnabled(short dialId, short item);
void DGShowItem(short dialId, short item);
void DGHideItem(short dialId, short item);
bool DGIsItemVisible(short dialId, short item);
// The item's help anchor text from the resource file.
GS::UniString DGGetItemAnchorString(GSResModule resModule, short resId, short item);
// Pictures shown in a picture item: the icon resource id, or a picture in memory (PNG bytes).
void DGSetItemImage(short dialId, short item, short iconResId);
// Shows a picture in a picture item; an empty image clears it.
void DGSetItemPicture(short dialId, short item, const GX::Image& image);

// List boxes and pop-ups: rows count from 1; DG_LIST_BOTTOM appends or deletes the last row, row 0 deletes all.
const short DG_LIST_BOTTOM = -1;
const short DG_POPUP_BOTTOM = -1;
void DGListInsertItem(short dialId, short item, short row);
void DGListDeleteItem(short dialId, short item, short row);
void DGListDeleteAll(short dialId, short item);
short DGListGetItemCount(short dialId, short item);
void DGListSetItemText(short dialId, short item, short row, const GS::UniString& text);
GS::UniString DGListGetItemText(short dialId, short item, short row);
void DGListSetItemUserData(short dialId, short item, short row, DGUserData data);
DGUserData DGListGetItemUserData(short dialId, short item, short row);
void DGListSelectItem(short dialId, short item, short row);
short DGListGetSelected(short dialId, short item, short fromRow);
// A disabled row stays listed, greyed, and takes no clicks.
void DGListSetItemStatus(short dialId, short item, short row, bool enabled);
bool DGListIsItemEnabled(short dialId, short item, short row);
// A row's font style: 0 plain, 1 bold, 2 italic.
void DGListSetItemStyle(short dialId, short item, short row, short style);
short DGListGetItemStyle(short dialId, short item, short row);
// Inserts a separator row (a line, no text) at the row; DG_LIST_BOTTOM appends.
void DGListInsertSeparator(short dialId, short item, short row);
bool DGListIsSeparator(short dialId, short item, short row);
// The height of every row of a list; 16 until set.
short DGListGetItemHeight(short dialId, short item);
void DGListSetItemHeight(short dialId, short item, short height);

void DGPopUpInsertItem(short dialId, short item, short position);
void DGPopUpDeleteItem(short dialId, short item, short position);
short DGPopUpGetItemCount(short dialId, short item);
void DGPopUpSetItemText(short dialId, short item, short position, const GS::UniString& text);
GS::UniString DGPopUpGetItemText(short dialId, short item, short position);
void DGPopUpSetItemUserData(short dialId, short item, short position, DGUserData data);
DGUserData DGPopUpGetItemUserData(short dialId, short item, short position);
void DGPopUpSelectItem(short dialId, short item, short position);
short DGPopUpGetSelected(short dialId, short item);

// Shows an alert; returns the 1-based button pressed. Empty button texts mean no button.
short DGAlert(short alertType, const GS::UniString& title, const GS::UniString& largeText, const GS::UniString& smallText,
              const GS::UniString& button1, const GS::UniString& button2 = GS::UniString(),
              const GS::UniString& button3 = GS::UniString());

// Items: state, geometry and colour.
void DGSetItemEnable(short dialId, short item, bool enable);
void DGSetItemVisible(short dialId, short item, bool visible);
// Gives the item the focus within its dialog, which takes the keyboard focus.
void DGSetFocus(short dialId, short item);
// The dialog's focused item, also while the keyboard focus is elsewhere.
short DGGetFocus(short dialId);
// The dialog and item holding the keyboard focus (item 0: none in it); false, both 0, when no dialog holds it.
bool DGGetKeyboardFocus(short* dialId, short* item);
void DGSetItemTextColor(short dialId, short item, const DG_Color& color);
void DGSetItemMinLong(short dialId, short item, std::int32_t value);
void DGSetItemMaxLong(short dialId, short item, std::int32_t value);
// The text of a multi-line edit item (the same store as DGGetItemText).
GS::UniString DGGetMultiLineText(short dialId, short item);
DG_Rect DGGetItemRect(short dialId, short item);
// Keeps the item's top left corner.
void DGSetItemSize(short dialId, short item, short width, short height);
void DGBeginMoveGrowItems(short dialId);
void DGEndMoveGrowItems(short dialId);
void DGMoveItem(short dialId, short item, short dx, short dy);
void DGMoveGrowItem(short dialId, short item, short dx, short dy, short dw, short dh);
// Turns on idle messages (item 0, message 0) for the dialog.
void DGEnableMessage(short dialId, short item, short message, short flag);
// Registers a hot key; returns its id, which the hot-key message carries as its data.
short DGRegisterHotKey(short dialId, short keyCode, short modifiers);
// Ends a modal dialog without a result.
void DGAbortModalDialog(short dialId);
void DGSetDialogZPosition(short dialId, short position);
short DGCreateDockablePalette(GSResModule resModule, short resId, GSResModule helpModule, DGDialCallBack callback,
                              DGUserData userData, const GS::Guid& paletteGuid);
void DGDisablePaletteDock(const GS::Guid& paletteGuid, short dockKind);
bool DGIsPaletteDocked(short dialId);

// Pop-ups: styles, icons, separators.
void DGPopUpSetItemStyle(short dialId, short item, short position, short style);
short DGPopUpGetItemStyle(short dialId, short item, short position);
void DGPopUpSetItemIcon(short dialId, short item, short position, short iconResId);
void DGPopUpInsertSeparator(short dialId, short item, short position);

// Lists with tab fields and header items (both counted from 1).
// Header items beyond the new count go with their tab fields.
void DGListSetTabFieldCount(short dialId, short item, short count);
void DGListSetTabFieldData(short dialId, short item, short field, short begin, short end, short justification,
                           short truncation, bool separator, bool enabled);
bool DGListGetTabFieldData(short dialId, short item, short field, short* begin, short* end);
void DGListSetTabItemText(short dialId, short item, short row, short field, const GS::UniString& text);
void DGListSetTabItemText(short dialId, short item, short row, short field, GS::UniString&& text);
GS::UniString DGListGetTabItemText(short dialId, short item, short row, short field);
void DGListSetTabItemIcon(short dialId, short item, short row, short field, short iconResId);
void DGListSetItemColor(short dialId, short item, short row, const DG_Color& color);
void DGListSetItemBackgroundColor(short dialId, short item, short row, const DG_Color& color);
short DGListGetItemWidth(short dialId, short item);
void DGListEnableDraw(short dialId, short item);
void DGListDisableDraw(short dialId, short item);
bool DGListIsDrawEnabled(short dialId, short item);
short DGListGetHeaderItemCount(short dialId, short item);
void DGListSetHeaderItemText(short dialId, short item, short header, const GS::UniString& text);
GS::UniString DGListGetHeaderItemText(short dialId, short item, short header);
// Arrow 0 none, 1 ascending, 2 descending.
void DGListSetHeaderItemArrowType(short dialId, short item, short header, short arrow);
short DGListGetHeaderItemArrowType(short dialId, short item, short header);
void DGListSetHeaderItemMinSize(short dialId, short item, short header, short minSize);
void DGListSetHeaderItemFlags(short dialId, short item, short header, std::int32_t flags);
// What the user may do with a list's header items.
const std::int32_t DG_LIST_HEADER_CLICKABLE = 1;
const std::int32_t DG_LIST_HEADER_DRAGGABLE = 2;
const std::int32_t DG_LIST_HEADER_RESIZABLE = 4;
void DGListSetHeaderFlags(short dialId, short item, std::int32_t flags);
std::int32_t DGListGetHeaderFlags(short dialId, short item);
// The button at the header's right end shows an icon of a resource module (the host's own modules are negative).
void DGListSetHeaderButtonIcon(short dialId, short item, GSResModule module, short iconResId);
// The header button takes clicks (DG_MSG_LISTHEADERBUTTONCLICK) only while enabled; it starts disabled.
void DGListEnableHeaderButton(short dialId, short item);
void DGListDisableHeaderButton(short dialId, short item);
bool DGListIsHeaderButtonEnabled(short dialId, short item);
// Help style 1: tool tips per row, the tool-tip record naming the row under the pointer; 0: one per item.
void DGListSetHelpStyle(short dialId, short item, short style);
short DGListGetHelpStyle(short dialId, short item);

// List views: items with a text and a picture; -1 is the last item (insert: at the bottom), 0 all (delete).
void DGListViewInsertItem(short dialId, short item, short position);
void DGListViewDeleteItem(short dialId, short item, short position);
short DGListViewGetItemCount(short dialId, short item);
void DGListViewSetItemText(short dialId, short item, short position, const GS::UniString& text);
void DGListViewSetItemImage(short dialId, short item, short position, short imageKind, const GX::Image& image);
void DGListViewSetImageSize(short dialId, short item, short width, short height);
void DGListViewSetItemSize(short dialId, short item, short width, short height);
short DGListViewGetClientWidth(short dialId, short item);
short DGListViewGetClientHeight(short dialId, short item);
void DGListViewSelectItem(short dialId, short item, short position);
short DGListViewGetSelected(short dialId, short item);
