#pragma once

// The dialog manager's object interface: a modal dialog object with items
// and observers, over the same in-memory dialogs as the C calls.

#include "DG.h"
#include "TE.h"
#include "UniString.h"

#include <cstdint>
#include <map>
#include <vector>

namespace DG {

class Panel;
class Item;
class Button;
class TextEdit;
class SingleSelListBox;

struct PanelOpenEvent
{
    Panel* source;
};

struct PanelCloseEvent
{
    Panel* source;
    short response;
};

class PanelObserver
{
public:
    virtual ~PanelObserver() = default;
    virtual void PanelOpened(const PanelOpenEvent&) {}
    virtual void PanelClosed(const PanelCloseEvent&) {}
};

class ButtonClickEvent
{
public:
    explicit ButtonClickEvent(Button* button) : source(button) {}
    Button* GetSource() const { return source; }

private:
    Button* source;
};

class ButtonItemObserver
{
public:
    virtual ~ButtonItemObserver() = default;
    virtual void ButtonClicked(const ButtonClickEvent&) {}
};

class TextEditChangeEvent
{
public:
    explicit TextEditChangeEvent(TextEdit* edit) : source(edit) {}
    TextEdit* GetSource() const { return source; }

private:
    TextEdit* source;
};

class TextEditBaseObserver
{
public:
    virtual ~TextEditBaseObserver() = default;
    virtual void TextEditChanged(const TextEditChangeEvent&) {}
};

// A list event: the list and its row (from 1; 0 none).
class ListBoxEvent
{
public:
    ListBoxEvent(SingleSelListBox* list, short row) : source(list), listItem(row) {}
    SingleSelListBox* GetSource() const { return source; }
    short GetListItem() const { return listItem; }

private:
    SingleSelListBox* source;
    short listItem;
};
using ListBoxSelectionEvent = ListBoxEvent;

// A click on a list row, with where in the row it fell.
class ListBoxClickEvent : public ListBoxEvent
{
public:
    ListBoxClickEvent(SingleSelListBox* list, short row, short offset = 0)
        : ListBoxEvent(list, row), mouseOffset(offset)
    {
    }
    // The click's horizontal offset from the row's left edge; 0 when the host gave no position.
    short GetMouseOffsetX() const { return mouseOffset; }

private:
    short mouseOffset;
};

class ListBoxObserver
{
public:
    virtual ~ListBoxObserver() = default;
    virtual void ListBoxSelectionChanged(const ListBoxSelectionEvent&) {}
    virtual void ListBoxClicked(const ListBoxClickEvent&) {}
    virtual void ListBoxDoubleClicked(const ListBoxClickEvent&) {}
};

// A dialog whose items are objects; messages reach the items' observers.
class Panel
{
public:
    virtual ~Panel() = default;
    short GetId() const { return dialId; }
    void Attach(PanelObserver& observer) { observers.push_back(&observer); }
    void Detach(PanelObserver& observer);

protected:
    explicit Panel(short resourceId) : dialId(resourceId) {}
    // Routes one message to the items and observers; the answer of a modal click.
    short Dispatch(short message, short item, DGMessageData data);

    short dialId;
    std::vector<PanelObserver*> observers;

private:
    friend class Item;
    std::map<short, Item*> items;
};

class Item
{
public:
    Item(const Panel& panel, short index);
    virtual ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    short GetIndex() const { return index_; }
    short GetPanelId() const { return panel_.GetId(); }
    void Enable() { DGEnableItem(GetPanelId(), index_); }
    void Disable() { DGDisableItem(GetPanelId(), index_); }
    void SetStatus(bool enabled) { DGSetItemEnable(GetPanelId(), index_, enabled); }
    bool IsEnabled() const { return DGIsItemEnabled(GetPanelId(), index_); }
    void Show() { DGShowItem(GetPanelId(), index_); }
    void Hide() { DGHideItem(GetPanelId(), index_); }
    bool IsVisible() const { return DGIsItemVisible(GetPanelId(), index_); }
    GS::UniString GetText() const { return DGGetItemText(GetPanelId(), index_); }
    void SetText(const GS::UniString& text) { DGSetItemText(GetPanelId(), index_, text); }
    // The item's size; setting it keeps the top left corner.
    void SetSize(short width, short height) { DGSetItemSize(GetPanelId(), index_, width, height); }
    short GetWidth() const;
    short GetHeight() const;

    // Called by the panel for this item's messages.
    virtual short Notify(short message, DGMessageData data);

private:
    Panel& panel_;
    short index_;
};

class Button : public Item
{
public:
    using Item::Item;
    void Attach(ButtonItemObserver& observer) { observers.push_back(&observer); }
    short Notify(short message, DGMessageData data) override;

private:
    std::vector<ButtonItemObserver*> observers;
};

class TextEdit : public Item
{
public:
    using Item::Item;
    void Attach(TextEditBaseObserver& observer) { observers.push_back(&observer); }
    short Notify(short message, DGMessageData data) override;

private:
    std::vector<TextEditBaseObserver*> observers;
};

class SingleSelListBox : public Item
{
public:
    using Item::Item;
    void Attach(ListBoxObserver& observer) { observers.push_back(&observer); }
    short Notify(short message, DGMessageData data) override;

    void InsertItem(short row) { DGListInsertItem(GetPanelId(), GetIndex(), row); }
    void AppendItem() { InsertItem(DG_LIST_BOTTOM); }
    void DeleteItem(short row) { DGListDeleteItem(GetPanelId(), GetIndex(), row); }
    void DeleteAllItems() { DGListDeleteAll(GetPanelId(), GetIndex()); }
    short GetItemCount() const { return DGListGetItemCount(GetPanelId(), GetIndex()); }
    void SetTabItemText(short row, short field, const GS::UniString& text);
    GS::UniString GetTabItemText(short row, short field) const;
    void SetTabItemIcon(short row, short field, short iconResId);
    void SetItemValue(short row, DGUserData value) { DGListSetItemUserData(GetPanelId(), GetIndex(), row, value); }
    DGUserData GetItemValue(short row) const { return DGListGetItemUserData(GetPanelId(), GetIndex(), row); }
    void SelectItem(short row) { DGListSelectItem(GetPanelId(), GetIndex(), row); }
    short GetSelectedItem() const { return DGListGetSelected(GetPanelId(), GetIndex(), 1); }

    // Tab fields (from 1): the count, then each field's span, justification, truncation, separator line and status.
    void SetTabFieldCount(short count) { DGListSetTabFieldCount(GetPanelId(), GetIndex(), count); }
    void SetTabFieldProperties(short field, short begin, short end, short justification, short truncation,
                               bool separator, bool enabled);
    // A disabled row is shown greyed and takes no clicks.
    void EnableItem(short row) { DGListSetItemStatus(GetPanelId(), GetIndex(), row, true); }
    void DisableItem(short row) { DGListSetItemStatus(GetPanelId(), GetIndex(), row, false); }
    bool IsItemEnabled(short row) const { return DGListIsItemEnabled(GetPanelId(), GetIndex(), row); }
    // A row's font style: 0 plain, 1 bold, 2 italic.
    void SetItemFontStyle(short row, short style) { DGListSetItemStyle(GetPanelId(), GetIndex(), row, style); }
    short GetItemFontStyle(short row) const { return DGListGetItemStyle(GetPanelId(), GetIndex(), row); }
    // A separator row: a line between rows, no text, value 0.
    void InsertSeparator(short row) { DGListInsertSeparator(GetPanelId(), GetIndex(), row); }
    void AppendSeparator() { InsertSeparator(DG_LIST_BOTTOM); }
    // The height of every row.
    short GetItemHeight() const { return DGListGetItemHeight(GetPanelId(), GetIndex()); }
    void SetItemHeight(short height) { DGListSetItemHeight(GetPanelId(), GetIndex(), height); }
    // The font the rows are drawn in, for measuring their texts.
    TE::Font GetItemFont() const { return TE::Font(); }
    // Drawing off while many rows change, on again after.
    void DisableDraw() { DGListDisableDraw(GetPanelId(), GetIndex()); }
    void EnableDraw() { DGListEnableDraw(GetPanelId(), GetIndex()); }

private:
    std::vector<ListBoxObserver*> observers;
};

class ModalDialog : public Panel
{
public:
    enum ModalResponse : short
    {
        Accept = DG_OK,
        Cancel = DG_CANCEL
    };

    ModalDialog(GSResModule resModule, short resId, GSResModule helpModule);
    // Runs the dialog; true when it was accepted.
    bool Invoke();
    // Closes the dialog with the response once the current message is handled.
    void PostCloseRequest(ModalResponse response);
    short GetResult() const { return result; }
    void SetClientSize(short width, short height) { DGSetDialogClientSize(dialId, width, height, 0, true); }

private:
    static short Callback(short message, short dialId, short item, DGUserData userData, DGMessageData data);

    GSResModule resModule_;
    short result = 0;
};

class Icon
{
public:
    Icon() = default;
    Icon(GSResModule, short resId) : id(resId) {}
    short GetResourceId() const { return id; }

private:
    short id = 0;
};

class Command
{
public:
    Command() = default;
    Command(std::uint64_t commandGroup, std::int32_t commandNumber) : group(commandGroup), number(commandNumber) {}
    std::uint64_t GetGroup() const { return group; }
    std::int32_t GetNumber() const { return number; }
    bool operator==(const Command& other) const { return group == other.group && number == other.number; }

private:
    std::uint64_t group = 0;
    std::int32_t number = 0;
};

class CommandDescriptor
{
public:
    CommandDescriptor(const Command& command, const GS::UniString& name, const GS::UniString& category, bool enabled)
        : command_(command), name_(name), category_(category), enabled_(enabled)
    {
    }
    const Command& GetCommand() const { return command_; }
    // The name without its mnemonic marks ("&").
    GS::UniString GetCleanText() const;
    const GS::UniString& GetCategory() const { return category_; }
    void Check() { checked = true; }
    void Uncheck() { checked = false; }
    bool IsChecked() const { return checked; }
    void Enable() { enabled_ = true; }
    void Disable() { enabled_ = false; }
    bool IsEnabled() const { return enabled_; }

private:
    Command command_;
    GS::UniString name_;
    GS::UniString category_;
    bool enabled_ = true;
    bool checked = false;
};

namespace Utils {
// Places the dialog at the mouse; the stand-in has no mouse, so the dialog stays where it is.
void PlaceDialogToMousePos(ModalDialog& dialog, short dx, short dy, short alignment);
} // namespace Utils

} // namespace DG
