/*
 * Holds the host's dialog state in one shared State and implements, on top of it, opening,
 * messaging and closing of dialogs, item values and text, list and pop-up rows, and alerts. A
 * dialog opens by copying its resource into an OpenDialog whose id is the resource id, so each
 * resource has at most one open instance, and its items are numbered from 1. Calls reach a
 * dialog's callback through Send, and SendMessage also ends a modal dialog on a non-zero click
 * answer. DGModalDialog runs a queued script of steps instead of an event loop, and DGAlert takes
 * its answers from a queue.
 */
#include "GXImage.h"
#include "HostState.h"

#include <algorithm>

namespace Host {

// A function-local static, built on first use and shared by every call; resources, open dialogs,
// scripts, queued answers and recorded alerts all live here.
State& Get()
{
    static State state;
    return state;
}

// Lines go to the event log sink only when one is set; otherwise they are dropped.
void Log(const std::string& line)
{
    if (Get().eventLog)
        Get().eventLog(line);
}

// Linear search; ids are unique because Create refuses a second open instance. The pointer points
// into the open list and must be looked up again after anything opens, closes or reorders dialogs.
OpenDialog* FindOpen(short dialId)
{
    for (OpenDialog& dialog : Get().open)
        if (dialog.id == dialId)
            return &dialog;
    return nullptr;
}

// Sets the flag on the dialog with this id and clears it on all others, so an id that is not open
// leaves no dialog with the keyboard focus.
void TakeKeyboardFocus(short dialId)
{
    for (OpenDialog& dialog : Get().open)
        dialog.keyboardFocus = dialog.id == dialId;
}

// Items are numbered from 1, so item 0 or one past the count gives null, as does a dialog that is
// not open.
DialogItem* FindItem(short dialId, short item)
{
    OpenDialog* dialog = FindOpen(dialId);
    if (dialog == nullptr || item < 1 || static_cast<std::size_t>(item) > dialog->items.size())
        return nullptr;
    return &dialog->items[item - 1];
}

namespace {

// Fails when the resource is unknown or already open, so a second DGModalDialog on an open
// resource returns 0. Each item's text and rect start as copies of the resource's, and a modeless
// dialog is always marked as a palette.
OpenDialog* Create(short resId, DGDialCallBack callback, DGUserData userData, bool modal)
{
    State& state = Get();
    const auto resource = state.dialogs.find(resId);
    if (resource == state.dialogs.end() || FindOpen(resId) != nullptr)
        return nullptr;
    OpenDialog dialog;
    dialog.id = resId;
    dialog.modal = modal;
    dialog.palette = !modal;
    dialog.callback = callback;
    dialog.userData = userData;
    dialog.title = resource->second.title;
    dialog.width = resource->second.width;
    dialog.height = resource->second.height;
    dialog.grow = resource->second.grow;
    for (const ItemResource& item : resource->second.items) {
        DialogItem open;
        open.resource = item;
        open.text = item.text;
        std::copy(item.rect, item.rect + 4, open.rect);
        dialog.items.push_back(open);
    }
    state.open.push_back(dialog);
    return &state.open.back();
}

// Returns 0 when the dialog is not open or has no callback. Otherwise it returns the callback's
// answer; the callback gets the message, dialog id, item, user data and message data.
short Send(short dialId, short message, short item, DGMessageData data)
{
    OpenDialog* dialog = FindOpen(dialId);
    if (dialog == nullptr || dialog->callback == nullptr)
        return 0;
    return dialog->callback(message, dialId, item, dialog->userData, data);
}

// Erases every open dialog with this id without sending it any message.
void Remove(short dialId)
{
    auto& open = Get().open;
    open.erase(std::remove_if(open.begin(), open.end(), [dialId](const OpenDialog& d) { return d.id == dialId; }),
               open.end());
}

std::vector<ListRow>* Rows(short dialId, short item)
{
    DialogItem* found = FindItem(dialId, item);
    return found != nullptr ? &found->rows : nullptr;
}

} // namespace

// The dialog is looked up again after the callback because the callback may open or close dialogs,
// which moves or removes entries of the open list. Only the first ending answer counts: if a modal
// dialog's callback answers 1 to a click, the dialog ends with result 1, and later answers or
// DGEndDialog calls keep that result.
short SendMessage(short dialId, short message, short item, DGMessageData data)
{
    const short answer = Send(dialId, message, item, data);
    OpenDialog* dialog = FindOpen(dialId);
    // A modal dialog closes on a non-zero answer to a click or a double click.
    const bool closing = message == DG_MSG_CLICK || message == DG_MSG_DOUBLECLICK;
    if (dialog != nullptr && dialog->modal && closing && answer != 0 && !dialog->ending)
    {
        dialog->ending = true;
        dialog->result = answer;
    }
    return answer;
}

} // namespace Host

using namespace Host;

// The dialog that held the keyboard focus is noted before this one opens, so it can get the focus
// back when this one closes.
short DGModalDialog(GSResModule, short resId, GSResModule, DGDialCallBack callback, DGUserData userData)
{
    short focusBefore = 0;
    DGGetKeyboardFocus(&focusBefore, nullptr);
    if (Create(resId, callback, userData, true) == nullptr)
        return 0;
    // A modal dialog holds the keyboard focus while it runs, then gives it back.
    TakeKeyboardFocus(resId);
    Send(resId, DG_MSG_INIT, 0, 0);
    // Each run consumes the next queued script for this resource. With none queued, no steps run
    // and the dialog ends as cancelled.
    std::vector<ModalStep> steps;
    auto& queued = Get().modalScripts[resId];
    if (!queued.empty()) {
        steps = queued.front();
        queued.pop_front();
    }
    // Steps run in order until one of them ends the dialog, through a click answer or DGEndDialog,
    // or removes it. In a script of two steps whose first clicks a button the callback answers
    // with 1, the second step never runs and the call returns 1.
    for (const ModalStep& step : steps) {
        OpenDialog* dialog = FindOpen(resId);
        if (dialog == nullptr || dialog->ending)
            break;
        step(resId);
    }
    OpenDialog* dialog = FindOpen(resId);
    // If a step removed the dialog, the result is cancel, and neither the close message nor the
    // focus restore happens.
    if (dialog == nullptr)
        return DG_CANCEL;
    // A script that runs out without ending the dialog ends it as cancelled.
    if (!dialog->ending) {
        dialog->ending = true;
        dialog->result = DG_CANCEL;
    }
    const short result = dialog->result;
    // The close message carries the result as its data and is sent before the dialog leaves the
    // open list.
    Send(resId, DG_MSG_CLOSE, 0, result);
    Remove(resId);
    // Gives the keyboard focus back to the dialog noted before opening; if none had it,
    // focusBefore is 0.
    TakeKeyboardFocus(focusBefore);
    return result;
}

// The palette's id is its resource id, or 0 when it could not open. Unlike a modal dialog, it does
// not take the keyboard focus.
short DGCreateDockablePalette(GSResModule, short resId, GSResModule, DGDialCallBack callback, DGUserData userData)
{
    if (Create(resId, callback, userData, false) == nullptr)
        return 0;
    Send(resId, DG_MSG_INIT, 0, 0);
    return resId;
}

// Nothing to start here: messages reach the callbacks directly through SendMessage.
void DGBeginProcessEvents(short) {}

// Moves the dialog to the back of the open list. The copy is taken first because Remove erases the
// element that dialog points to.
void DGShowModelessDialog(short dialId, short)
{
    if (OpenDialog* dialog = FindOpen(dialId)) {
        auto& open = Get().open;
        OpenDialog moved = *dialog;
        Remove(dialId);
        open.push_back(moved);
    }
}

void DGModelessClose(short dialId)
{
    OpenDialog* dialog = FindOpen(dialId);
    // Modal dialogs are ignored here; they close only at the end of DGModalDialog.
    if (dialog == nullptr || dialog->modal)
        return;
    Send(dialId, DG_MSG_CLOSE, 0, 0);
    Remove(dialId);
}

// Only a modal dialog that is not already ending takes the result. DGModalDialog checks the flag
// before each script step and finishes with this result.
void DGEndDialog(short dialId, short result)
{
    OpenDialog* dialog = FindOpen(dialId);
    if (dialog != nullptr && dialog->modal && !dialog->ending) {
        dialog->ending = true;
        dialog->result = result;
    }
}

bool DGIsDialogOpen(short dialId)
{
    return FindOpen(dialId) != nullptr;
}

bool DGIsModelessDialog(short dialId)
{
    const OpenDialog* dialog = FindOpen(dialId);
    return dialog != nullptr && !dialog->modal;
}

void DGSetModelessDialogStatus(short dialId, short status)
{
    if (OpenDialog* dialog = FindOpen(dialId))
        dialog->status = status;
}

short DGGetModelessDialogStatus(short dialId)
{
    const OpenDialog* dialog = FindOpen(dialId);
    return dialog != nullptr ? dialog->status : 0;
}

bool DGIsDockablePaletteDocked(short dialId)
{
    const OpenDialog* dialog = FindOpen(dialId);
    return dialog != nullptr && dialog->docked;
}

GS::UniString DGGetDialogTitle(short dialId)
{
    const OpenDialog* dialog = FindOpen(dialId);
    return dialog != nullptr ? dialog->title : GS::UniString();
}

void DGSetDialogTitle(short dialId, const GS::UniString& title)
{
    if (OpenDialog* dialog = FindOpen(dialId))
        dialog->title = title;
}

// Reads the resource, so it works for dialogs that are not open. Both outputs are required, and
// they are left untouched on failure.
bool DGGetDialogResourceClientSize(GSResModule, short resId, short, short* width, short* height)
{
    const auto found = Get().dialogs.find(resId);
    if (found == Get().dialogs.end() || width == nullptr || height == nullptr)
        return false;
    *width = found->second.width;
    *height = found->second.height;
    return true;
}

void DGGetDialogClientSize(short dialId, short, short* width, short* height)
{
    const OpenDialog* dialog = FindOpen(dialId);
    if (width != nullptr)
        *width = dialog != nullptr ? dialog->width : 0;
    if (height != nullptr)
        *height = dialog != nullptr ? dialog->height : 0;
}

// The requested size is first raised to the minimum size. The change reaches the callback as two
// 16-bit deltas, horizontal in the low half and vertical in the high half. Growing 400 by 300 to
// 420 by 330 sends 20 | 30 << 16, which is 1966100, and shrinking the width by 50 gives a low half
// of 65486. An unchanged size sends nothing.
void DGSetDialogClientSize(short dialId, short width, short height, short, bool)
{
    OpenDialog* dialog = FindOpen(dialId);
    if (dialog == nullptr)
        return;
    const short newWidth = std::max(width, dialog->minWidth);
    const short newHeight = std::max(height, dialog->minHeight);
    const auto dh = static_cast<std::uint16_t>(newWidth - dialog->width);
    const auto dv = static_cast<std::uint16_t>(newHeight - dialog->height);
    dialog->width = newWidth;
    dialog->height = newHeight;
    // As the user's resizing does, a new size reaches the dialog as a grow message.
    if (dh != 0 || dv != 0)
        SendMessage(dialId, DG_MSG_GROW, 0, static_cast<DGMessageData>(dh | (static_cast<std::uint32_t>(dv) << 16)));
}

// Only the minimum changes; the current size is checked against it on the next
// DGSetDialogClientSize.
void DGSetDialogClientMinSize(short dialId, short width, short height)
{
    if (OpenDialog* dialog = FindOpen(dialId)) {
        dialog->minWidth = width;
        dialog->minHeight = height;
    }
}

short DGGetDialogGrowType(short dialId)
{
    const OpenDialog* dialog = FindOpen(dialId);
    return dialog != nullptr ? dialog->grow : 0;
}

void DGSetDialogGrowType(short dialId, short growType)
{
    if (OpenDialog* dialog = FindOpen(dialId))
        dialog->grow = growType;
}

short DGGetItemCount(short dialId)
{
    const OpenDialog* dialog = FindOpen(dialId);
    return dialog != nullptr ? static_cast<short>(dialog->items.size()) : 0;
}

GS::UniString DGGetItemText(short dialId, short item)
{
    const DialogItem* found = FindItem(dialId, item);
    return found != nullptr ? found->text : GS::UniString();
}

void DGSetItemText(short dialId, short item, const GS::UniString& text)
{
    if (DialogItem* found = FindItem(dialId, item))
        found->text = text;
}

// A pop-up's value is the number of its selected item.
double DGGetItemValDouble(short dialId, short item)
{
    const DialogItem* found = FindItem(dialId, item);
    if (found == nullptr)
        return 0.0;
    return found->resource.kind == "popup" ? found->selected : found->value;
}

void DGSetItemValDouble(short dialId, short item, double value)
{
    DialogItem* found = FindItem(dialId, item);
    if (found == nullptr)
        return;
    // A pop-up's value selects that row and is not stored: 2.7 selects row 2, and a row number
    // beyond the count changes nothing.
    if (found->resource.kind == "popup")
    {
        DGListSelectItem(dialId, item, static_cast<short>(value));
        return;
    }
    found->value = value;
    // Turning a radio button on turns the others of its group off.
    if (found->resource.kind == "radio" && found->resource.group != 0 && value != 0.0)
        for (DialogItem& other : FindOpen(dialId)->items)
            if (&other != found && other.resource.kind == "radio" && other.resource.group == found->resource.group)
                other.value = 0.0;
}

// Truncates toward zero, so 2.9 reads as 2 and -2.9 as -2.
std::int32_t DGGetItemValLong(short dialId, short item)
{
    return static_cast<std::int32_t>(DGGetItemValDouble(dialId, item));
}

void DGSetItemValLong(short dialId, short item, std::int32_t value)
{
    // Every 32-bit value is exact as a double, so it reads back unchanged.
    DGSetItemValDouble(dialId, item, value);
}

void DGEnableItem(short dialId, short item)
{
    if (DialogItem* found = FindItem(dialId, item))
        found->enabled = true;
}

void DGDisableItem(short dialId, short item)
{
    if (DialogItem* found = FindItem(dialId, item))
        found->enabled = false;
}

bool DGIsItemEnabled(short dialId, short item)
{
    const DialogItem* found = FindItem(dialId, item);
    return found != nullptr && found->enabled;
}

void DGShowItem(short dialId, short item)
{
    if (DialogItem* found = FindItem(dialId, item))
        found->visible = true;
}

void DGHideItem(short dialId, short item)
{
    if (DialogItem* found = FindItem(dialId, item))
        found->visible = false;
}

bool DGIsItemVisible(short dialId, short item)
{
    const DialogItem* found = FindItem(dialId, item);
    return found != nullptr && found->visible;
}

// Reads the resource, so the dialog need not be open.
GS::UniString DGGetItemAnchorString(GSResModule, short resId, short item)
{
    const auto found = Get().dialogs.find(resId);
    if (found == Get().dialogs.end() || item < 1 || static_cast<std::size_t>(item) > found->second.items.size())
        return GS::UniString();
    return found->second.items[item - 1].anchor;
}

void DGSetItemImage(short dialId, short item, short iconResId)
{
    if (DialogItem* found = FindItem(dialId, item))
        found->image = iconResId;
}

// Keeps the PNG data together with the image's width and height.
void DGSetItemPicture(short dialId, short item, const GX::Image& image)
{
    if (DialogItem* found = FindItem(dialId, item)) {
        found->picture = image.GetPNG();
        found->pictureWidth = image.GetWidth();
        found->pictureHeight = image.GetHeight();
    }
}

namespace {

// Row position from 1; bottom (-1) or one past the end appends.
std::size_t InsertAt(const std::vector<ListRow>& rows, short row)
{
    // With three rows, row 2 gives index 1, while 0, 4 or any negative number give index 3, the
    // end.
    if (row < 1 || static_cast<std::size_t>(row) > rows.size())
        return rows.size();
    return static_cast<std::size_t>(row - 1);
}

// DG_LIST_BOTTOM names the last row; on an empty list it becomes 0 and fails the range check.
ListRow* RowAt(short dialId, short item, short row)
{
    std::vector<ListRow>* rows = Rows(dialId, item);
    if (rows != nullptr && row == DG_LIST_BOTTOM)
        row = static_cast<short>(rows->size());
    if (rows == nullptr || row < 1 || static_cast<std::size_t>(row) > rows->size())
        return nullptr;
    return &(*rows)[row - 1];
}

} // namespace

void DGListInsertItem(short dialId, short item, short row)
{
    if (std::vector<ListRow>* rows = Rows(dialId, item))
        rows->insert(rows->begin() + static_cast<std::ptrdiff_t>(InsertAt(*rows, row)), ListRow());
}

// Row 0 empties the list, DG_LIST_BOTTOM deletes the last row, and any other row outside the range
// is ignored.
void DGListDeleteItem(short dialId, short item, short row)
{
    DialogItem* found = FindItem(dialId, item);
    if (found == nullptr)
        return;
    if (row == 0)
    {
        DGListDeleteAll(dialId, item);
        return;
    }
    if (row == DG_LIST_BOTTOM && !found->rows.empty())
        row = static_cast<short>(found->rows.size());
    if (row < 1 || static_cast<std::size_t>(row) > found->rows.size())
        return;
    found->rows.erase(found->rows.begin() + (row - 1));
    // The selection follows its row: with row 4 selected, deleting row 2 selects row 3, and
    // deleting row 4 clears the selection.
    if (found->selected == row)
        found->selected = 0;
    else if (found->selected > row)
        --found->selected;
}

void DGListDeleteAll(short dialId, short item)
{
    if (DialogItem* found = FindItem(dialId, item)) {
        // A list is mostly refilled after this: its cells keep their room for the new rows.
        std::size_t cells = found->spareCells.size();
        for (const ListRow& row : found->rows)
            cells += row.tabs.size();
        found->spareCells.reserve(cells);
        for (ListRow& row : found->rows)
        {
            for (GS::UniString& cell : row.tabs)
                found->spareCells.push_back(std::move(cell));
            // clear keeps the vector's capacity, so a vector that ever held cells is parked for
            // TabText to hand to a new row.
            row.tabs.clear();
            if (row.tabs.capacity() != 0)
                found->spareTabs.push_back(std::move(row.tabs));
        }
        found->rows.clear();
        found->selected = 0;
    }
}

short DGListGetItemCount(short dialId, short item)
{
    const std::vector<ListRow>* rows = Rows(dialId, item);
    return rows != nullptr ? static_cast<short>(rows->size()) : 0;
}

void DGListSetItemText(short dialId, short item, short row, const GS::UniString& text)
{
    // Rows are found through RowAt, so DG_LIST_BOTTOM names the last row.
    ListRow* found = RowAt(dialId, item, row);
    if (found == nullptr)
        return;
    found->text = text;
    // A text with tab characters fills the row's tab fields in order, as a list with tab fields shows it.
    if (text.FindFirst(u'\t') == GS::UniString::MaxUIndex)
        return;
    const std::string utf8 = text.ToUtf8();
    found->tabs.clear();
    std::size_t begin = 0;
    // Splits at every tab and keeps empty cells: "a\tb\t" gives the cells "a", "b" and "". These
    // cells bypass TabText, so the 256-field limit does not apply.
    for (std::size_t tab = utf8.find('\t');; tab = utf8.find('\t', begin))
    {
        found->tabs.emplace_back(utf8.substr(begin, tab == std::string::npos ? std::string::npos : tab - begin));
        if (tab == std::string::npos)
            break;
        begin = tab + 1;
    }
}

GS::UniString DGListGetItemText(short dialId, short item, short row)
{
    const ListRow* found = RowAt(dialId, item, row);
    return found != nullptr ? found->text : GS::UniString();
}

void DGListSetItemUserData(short dialId, short item, short row, DGUserData data)
{
    if (ListRow* found = RowAt(dialId, item, row))
        found->data = data;
}

DGUserData DGListGetItemUserData(short dialId, short item, short row)
{
    const ListRow* found = RowAt(dialId, item, row);
    return found != nullptr ? found->data : 0;
}

// Row 0 clears the selection and a row beyond the count is ignored; no message is sent to the
// callback.
void DGListSelectItem(short dialId, short item, short row)
{
    DialogItem* found = FindItem(dialId, item);
    if (found != nullptr && row >= 0 && static_cast<std::size_t>(row) <= found->rows.size())
        found->selected = row;
}

// Only one row is selected at a time, and a fromRow below 1 counts as 1. With row 3 selected,
// fromRow 2 gives 3 and fromRow 4 gives 0.
short DGListGetSelected(short dialId, short item, short fromRow)
{
    const DialogItem* found = FindItem(dialId, item);
    if (found == nullptr || found->selected < std::max<short>(fromRow, 1))
        return 0;
    return found->selected;
}

// Pop-up entries are rows of the same item, so each pop-up call here forwards to its list
// counterpart.
void DGPopUpInsertItem(short dialId, short item, short position)
{
    DGListInsertItem(dialId, item, position);
}

void DGPopUpDeleteItem(short dialId, short item, short position)
{
    DGListDeleteItem(dialId, item, position);
}

short DGPopUpGetItemCount(short dialId, short item)
{
    return DGListGetItemCount(dialId, item);
}

void DGPopUpSetItemText(short dialId, short item, short position, const GS::UniString& text)
{
    DGListSetItemText(dialId, item, position, text);
}

GS::UniString DGPopUpGetItemText(short dialId, short item, short position)
{
    return DGListGetItemText(dialId, item, position);
}

void DGPopUpSetItemUserData(short dialId, short item, short position, DGUserData data)
{
    DGListSetItemUserData(dialId, item, position, data);
}

DGUserData DGPopUpGetItemUserData(short dialId, short item, short position)
{
    return DGListGetItemUserData(dialId, item, position);
}

void DGPopUpSelectItem(short dialId, short item, short position)
{
    DGListSelectItem(dialId, item, position);
}

short DGPopUpGetSelected(short dialId, short item)
{
    return DGListGetSelected(dialId, item, 1);
}

// Records every alert with the buttons that have text, in order, and answers with the next queued
// answer, or 1 when none is queued. The answer is not checked against the button count.
short DGAlert(short alertType, const GS::UniString& title, const GS::UniString& largeText,
              const GS::UniString& smallText, const GS::UniString& button1, const GS::UniString& button2,
              const GS::UniString& button3)
{
    State& state = Get();
    AlertRecord record;
    record.type = alertType;
    record.title = title;
    record.largeText = largeText;
    record.smallText = smallText;
    for (const GS::UniString* button : {&button1, &button2, &button3})
        if (!button->IsEmpty())
            record.buttons.push_back(*button);
    record.answer = 1;
    if (!state.alertAnswers.empty()) {
        record.answer = state.alertAnswers.front();
        state.alertAnswers.pop_front();
    }
    state.alerts.push_back(record);
    std::string line = "alert " + std::to_string(alertType) + " \"" + title.ToUtf8() + "\" \"" + largeText.ToUtf8() + "\"";
    // Newlines in the title and large text are written as \n so the log entry stays on one line.
    for (std::size_t at = 0; (at = line.find('\n', at)) != std::string::npos;)
        line.replace(at, 1, "\\n");
    if (!smallText.IsEmpty())
        line += " \"" + smallText.ToUtf8() + "\"";
    for (const GS::UniString& button : record.buttons)
        line += " [" + button.ToUtf8() + "]";
    // The logged line ends with the answer, for example: alert 2 "Title" "Text" [OK] [Cancel] ->
    // 1.
    Log(line + " -> " + std::to_string(record.answer));
    return record.answer;
}
