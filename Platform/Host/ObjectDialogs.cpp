/*
 * Lets dialog objects receive the DG callback messages. A ModalDialog passes itself as user data
 * to DGModalDialog, and its static Callback turns that back into the object. Panel::Dispatch sends
 * init and close to the panel's observers and every other message to the Item registered under the
 * item number. Items enter their panel's map when constructed and leave it when destroyed, so an
 * item must not outlive its panel. Buttons, text edits and list boxes turn clicks, changes and
 * double clicks into events for their observers.
 */
#include "ObjectDialogs.h"

#include <algorithm>

namespace DG {

void Panel::Detach(PanelObserver& observer)
{
    observers.erase(std::remove(observers.begin(), observers.end(), &observer), observers.end());
}

short Panel::Dispatch(short message, short item, DGMessageData data)
{
    if (message == DG_MSG_INIT) {
        const PanelOpenEvent event{this};
        // Loops over a copy so an observer may detach during the notice; one detached mid-loop is
        // still called from the copy.
        for (PanelObserver* observer : std::vector<PanelObserver*>(observers))
            observer->PanelOpened(event);
        return 0;
    }
    if (message == DG_MSG_CLOSE) {
        const PanelCloseEvent event{this, static_cast<short>(data)};
        for (PanelObserver* observer : std::vector<PanelObserver*>(observers))
            observer->PanelClosed(event);
        return 0;
    }
    const auto found = items.find(item);
    // A message for an item with no registered object is answered with 0.
    return found != items.end() ? found->second->Notify(message, data) : 0;
}

Item::Item(const Panel& panel, short index) : panel_(const_cast<Panel&>(panel)), index_(index)
{
    // A later item with the same index replaces the earlier one in the map.
    panel_.items[index_] = this;
}

Item::~Item()
{
    // Erases only its own entry, so destroying a replaced item leaves its replacement registered.
    const auto found = panel_.items.find(index_);
    if (found != panel_.items.end() && found->second == this)
        panel_.items.erase(found);
}

short Item::GetWidth() const
{
    const DG_Rect rect = DGGetItemRect(GetPanelId(), index_);
    return static_cast<short>(rect.right - rect.left);
}

short Item::GetHeight() const
{
    const DG_Rect rect = DGGetItemRect(GetPanelId(), index_);
    return static_cast<short>(rect.bottom - rect.top);
}

short Item::Notify(short, DGMessageData)
{
    return 0;
}

short Button::Notify(short message, DGMessageData)
{
    if (message == DG_MSG_CLICK) {
        const ButtonClickEvent event(this);
        for (ButtonItemObserver* observer : std::vector<ButtonItemObserver*>(observers))
            observer->ButtonClicked(event);
    }
    return 0;
}

short TextEdit::Notify(short message, DGMessageData)
{
    if (message == DG_MSG_CHANGE) {
        const TextEditChangeEvent event(this);
        for (TextEditBaseObserver* observer : std::vector<TextEditBaseObserver*>(observers))
            observer->TextEditChanged(event);
    }
    return 0;
}

short SingleSelListBox::Notify(short message, DGMessageData data)
{
    // A click on a row carries where it fell; clicks from elsewhere carry nothing.
    const auto* record = message == DG_MSG_CLICK ? reinterpret_cast<const DGListMsgData*>(data) : nullptr;
    // The row comes from GetSelectedItem for every message; the x position is 0 unless a click
    // carries list data.
    const ListBoxClickEvent event(this, GetSelectedItem(), record != nullptr ? record->xPos : 0);
    for (ListBoxObserver* observer : std::vector<ListBoxObserver*>(observers)) {
        // Messages other than change, click and double click reach no observer.
        if (message == DG_MSG_CHANGE)
            observer->ListBoxSelectionChanged(event);
        else if (message == DG_MSG_CLICK)
            observer->ListBoxClicked(event);
        else if (message == DG_MSG_DOUBLECLICK)
            observer->ListBoxDoubleClicked(event);
    }
    return 0;
}

void SingleSelListBox::SetTabFieldProperties(short field, short begin, short end, short justification, short truncation,
                                             bool separator, bool enabled)
{
    DGListSetTabFieldData(GetPanelId(), GetIndex(), field, begin, end, justification, truncation, separator, enabled);
}

void SingleSelListBox::SetTabItemText(short row, short field, const GS::UniString& text)
{
    DGListSetTabItemText(GetPanelId(), GetIndex(), row, field, text);
}

GS::UniString SingleSelListBox::GetTabItemText(short row, short field) const
{
    return DGListGetTabItemText(GetPanelId(), GetIndex(), row, field);
}

void SingleSelListBox::SetTabItemIcon(short row, short field, short iconResId)
{
    DGListSetTabItemIcon(GetPanelId(), GetIndex(), row, field, iconResId);
}

ModalDialog::ModalDialog(GSResModule resModule, short resId, GSResModule) : Panel(resId), resModule_(resModule) {}

bool ModalDialog::Invoke()
{
    // Only an Accept result counts as success; a cancel or any other response returns false.
    result = DGModalDialog(resModule_, dialId, resModule_, Callback, reinterpret_cast<DGUserData>(this));
    return result == Accept;
}

void ModalDialog::PostCloseRequest(ModalResponse response)
{
    DGEndDialog(dialId, response);
}

short ModalDialog::Callback(short message, short, short item, DGUserData userData, DGMessageData data)
{
    // userData is the this pointer that Invoke handed to DGModalDialog.
    return reinterpret_cast<ModalDialog*>(userData)->Dispatch(message, item, data);
}

GS::UniString CommandDescriptor::GetCleanText() const
{
    GS::UniString clean(name_);
    // Removes every ampersand, so "&Open" becomes "Open", and a doubled "&&" loses both
    // characters.
    clean.ReplaceAll("&", "");
    return clean;
}

namespace Utils {
// Leaves the dialog where it is; the arguments are ignored.
void PlaceDialogToMousePos(ModalDialog&, short, short, short) {}
} // namespace Utils

} // namespace DG
