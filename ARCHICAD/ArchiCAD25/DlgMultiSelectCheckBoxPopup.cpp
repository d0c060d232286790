/*
 * Builds and runs a modal pop-up list of commands, one row per non-null descriptor in the table
 * passed in. Plain rows carry a check-mark icon, and rows whose descriptor has a category use font
 * style 0 with no icon. A single separator goes before a category row that follows plain rows.
 * PanelOpened fills the list and sizes the list and the dialog to the widest text. ListBoxClicked
 * maps a clicked row back to its descriptor through the command number stored as the row's value:
 * a click in the check column toggles that descriptor's check, and a click on a category row
 * stores the category and closes the dialog with Accept.
 */
#include "DlgMultiSelectCheckBoxPopup.h"

#include "ACAPI.h"

#include <algorithm>

namespace {

// Tab 1 holds the check mark, tab 2 the text.
const short chooserCheckTab = 1;
const short chooserTextTab = 2;
// The only list box in the dialog resource; its number is also passed when asking whether a row is
// a separator.
const short chooserListItem = 1;

} // namespace

DlgMultiSelectCheckBoxPopup::DlgMultiSelectCheckBoxPopup(CommandTable commands)
    : DG::ModalDialog(ACAPI_GetOwnResModule(), DialogId, ACAPI_GetOwnResModule()), m_list(*this, chooserListItem),
      m_checkedIcon(ACAPI_GetOwnResModule(), CheckedIcon), m_uncheckedIcon(ACAPI_GetOwnResModule(), UncheckedIcon),
      m_commands(std::move(commands))
{
    Attach(static_cast<DG::PanelObserver&>(*this));
    // The list observer is what routes clicks to ListBoxClicked.
    m_list.Attach(static_cast<DG::ListBoxObserver&>(*this));
}

DlgMultiSelectCheckBoxPopup::~DlgMultiSelectCheckBoxPopup() { Detach(static_cast<DG::PanelObserver&>(*this)); }

void DlgMultiSelectCheckBoxPopup::PanelOpened(const DG::PanelOpenEvent&)
{
    // The check tab spans pixels 0 to 22 (18 + 4); the text tab starts there once the list width
    // is known below.
    const short checkTabEnd = CheckColumnWidth + 4;
    m_list.SetTabFieldCount(2);
    m_list.SetTabFieldProperties(chooserCheckTab, 0, checkTabEnd, 0, 0, false, true);
    // Drawing is held off while the rows are rebuilt, and turned back on only after sizing.
    m_list.DisableDraw();
    m_list.DeleteAllItems();

    short widest = 0;
    bool previousHadCategory = false;
    bool first = true;
    for (const auto& entry : m_commands)
    {
        const DG::CommandDescriptor* descriptor = entry.second;
        if (descriptor == nullptr)
            continue;
        const GS::UniString text = descriptor->GetCleanText();
        const bool hasCategory = !descriptor->GetCategory().IsEmpty();
        // One separator parts the columns from the commands.
        if (hasCategory && !first && !previousHadCategory)
            m_list.AppendSeparator();
        m_list.AppendItem();
        // Rows are numbered from 1 and a separator counts as a row, so the count right after
        // appending is the new row's number.
        const short row = m_list.GetItemCount();
        if (hasCategory)
            m_list.SetItemFontStyle(row, 0);
        // The measured width is scaled, then 5.999 is added before truncation, which rounds up and
        // pads by 5: a 50-pixel text gives 52.95 + 5.999 = 58.95, stored as 58.
        const auto width = static_cast<short>(m_list.GetItemFont().GetTextWidth(text) * TextWidthScale + 5.999);
        widest = std::max(widest, width);
        m_list.SetTabItemText(row, chooserTextTab, text);
        // The command number is the only link from a row back to its descriptor; RowDescriptor
        // searches the table for it.
        m_list.SetItemValue(row, static_cast<DGUserData>(descriptor->GetCommand().GetNumber()));
        if (!hasCategory)
            m_list.SetTabItemIcon(row, chooserCheckTab,
                                  descriptor->IsChecked() ? m_checkedIcon.GetResourceId()
                                                          : m_uncheckedIcon.GetResourceId());
        if (!descriptor->IsEnabled())
            m_list.DisableItem(row);
        previousHadCategory = hasCategory;
        first = false;
    }

    const short rows = m_list.GetItemCount();
    const short itemHeight = m_list.GetItemHeight();
    // The list is the widest text plus the 18-pixel check column plus 15; the client area is 2
    // wider and 2 taller. Widest 58 gives a 91-wide list in a 93-wide client.
    const short listWidth = static_cast<short>(widest + CheckColumnWidth + 15);
    m_list.SetSize(listWidth, static_cast<short>(rows * itemHeight));
    m_list.SetTabFieldProperties(chooserTextTab, checkTabEnd, listWidth, 0, 0, false, true);
    SetClientSize(static_cast<short>(widest + CheckColumnWidth + 17), static_cast<short>(rows * itemHeight + 2));
    m_list.EnableDraw();
    DG::Utils::PlaceDialogToMousePos(*this, 0, 0, 0);
}

DG::CommandDescriptor* DlgMultiSelectCheckBoxPopup::RowDescriptor(short row) const
{
    // A separator's value names no command.
    if (row < 1 || row > m_list.GetItemCount() || DGListIsSeparator(GetId(), chooserListItem, row))
        return nullptr;
    // Linear search of the table; the first non-null descriptor with a matching command number
    // wins.
    const auto number = static_cast<std::int32_t>(m_list.GetItemValue(row));
    for (const auto& entry : m_commands)
        if (entry.second != nullptr && entry.first.GetNumber() == number)
            return entry.second;
    return nullptr;
}

void DlgMultiSelectCheckBoxPopup::ListBoxClicked(const DG::ListBoxClickEvent& event)
{
    // Clicks from any other list box are ignored.
    if (event.GetSource() != &m_list)
        return;
    const short row = event.GetListItem();
    const DG::CommandDescriptor* descriptor = RowDescriptor(row);
    if (descriptor == nullptr)
        return;
    // A category row acts like a button: it toggles nothing and ends the dialog.
    if (!descriptor->GetCategory().IsEmpty())
    {
        m_resetFlag = descriptor->GetCategory();
        PostCloseRequest(Accept);
        return;
    }
    const short offset = event.GetMouseOffsetX();
    // Only a click at x offsets 2 to 17 inside the row, the check column, toggles; a click on the
    // text does nothing.
    if (row > 0 && offset >= 2 && offset < CheckColumnWidth)
        ListBoxChecksSet(row);
}

void DlgMultiSelectCheckBoxPopup::ListBoxChecksSet(short row)
{
    DG::CommandDescriptor* descriptor = RowDescriptor(row);
    // Category rows have no check mark, so they are never toggled, even when this is called
    // directly.
    if (descriptor == nullptr || !descriptor->GetCategory().IsEmpty())
        return;
    if (descriptor->IsChecked())
        descriptor->Uncheck();
    else
        descriptor->Check();
    // The icon is set from the descriptor's new state rather than flipped, so the row and the
    // descriptor stay in step.
    m_list.SetTabItemIcon(row, chooserCheckTab,
                          descriptor->IsChecked() ? m_checkedIcon.GetResourceId() : m_uncheckedIcon.GetResourceId());
}
