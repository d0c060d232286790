#include "DlgMain.h"
#include "DlgMultiSelectCheckBoxPopup.h"
#include "Main.h"
#include "TypeConv.h"

#include <memory>
#include <vector>

// The issue list's header: sorting by a header click, moving and resizing
// columns, the column chooser, and which column a row click hit.

namespace {

using Items = DlgMainItems::Item;

// Every chooser command carries this group.
const std::uint64_t chooserCommandGroup = 0xC693A554316D55ULL;
const std::int32_t chooserResetCommand = 1000;
const std::int32_t chooserResizeCommand = 1001;
// The phase of a header resize message that carries the final width.
const short headerResizeEnded = 2;

const DGListMsgData* HeaderRecord(DGMessageData msgData) { return reinterpret_cast<const DGListMsgData*>(msgData); }

// The header arrows of the host's list.
const short headerNoArrow = 0;
const short headerArrowUp = 1;
const short headerArrowDown = 2;

short HeaderArrow(bool sortedUp) { return sortedUp ? headerArrowUp : headerArrowDown; }

// The model index of the current issue, found anew; -1 when there is none.
int RememberCurrentIssue(DlgMain& palette) { return palette.GetCurrentIssue() ? iIssueIndex : -1; }

// Selects the row of the issue again after the list was rebuilt; the rebuild's own choice stays when it is gone.
void SelectRememberedIssue(DlgMain& palette, int issueIndex)
{
    if (issueIndex < 0)
        return;
    const short rows = DGListGetItemCount(DlgMain::DialogId, Items::IssueList);
    for (short row = 1; row <= rows; ++row)
    {
        if (DGListGetItemUserData(DlgMain::DialogId, Items::IssueList, row) != static_cast<DGUserData>(issueIndex))
            continue;
        DGListSelectItem(DlgMain::DialogId, Items::IssueList, row);
        if (palette.GetCurrentIssue())
        {
            iIssueIdxOnClick = iIssueIndex;
            iIssueIdxOnChange = iIssueIndex;
            palette.UpdateSelectedIssue();
        }
        return;
    }
}

} // namespace

void DlgMain::OnHeaderClick(short item, DGMessageData msgData)
{
    const DGListMsgData* record = HeaderRecord(msgData);
    if (item != Items::IssueList || record == nullptr)
        return;
    const int kept = RememberCurrentIssue(*this);
    RefreshArrowInIssueList(record->headerItem);
    LoadIssueList(true);
    SelectRememberedIssue(*this, kept);
}

void DlgMain::RefreshArrowInIssueList(short headerItem)
{
    const short sorted = m_headers.GetSortedHeaderIndex();
    if (headerItem == sorted)
        m_headers.SetSortedUp(!m_headers.GetSortedUp());
    else
    {
        DGListSetHeaderItemArrowType(m_shDlgId, Items::IssueList, sorted, headerNoArrow);
        m_headers.SetSortedHeaderIndex(headerItem);
    }
    DGListSetHeaderItemArrowType(m_shDlgId, Items::IssueList, headerItem, HeaderArrow(m_headers.GetSortedUp()));
}

void DlgMain::RefreshArrowInIssueListAfterDrag(short from, short to)
{
    DGListSetHeaderItemArrowType(m_shDlgId, Items::IssueList, from, headerNoArrow);
    DGListSetHeaderItemArrowType(m_shDlgId, Items::IssueList, to, HeaderArrow(m_headers.GetSortedUp()));
}

void DlgMain::ShowSortArrow()
{
    const short sorted = m_headers.GetSortedHeaderIndex();
    const short count = DGListGetHeaderItemCount(m_shDlgId, Items::IssueList);
    for (short header = 1; header <= count; ++header)
        DGListSetHeaderItemArrowType(m_shDlgId, Items::IssueList, header,
                                     header == sorted ? HeaderArrow(m_headers.GetSortedUp()) : headerNoArrow);
}

void DlgMain::OnHeaderDrag(short item, DGMessageData msgData)
{
    const DGListMsgData* record = HeaderRecord(msgData);
    if (item != Items::IssueList || record == nullptr)
        return;
    const short from = record->headerItem;
    const short position = m_headers.GetHeaderIndexFromVisibleIndex(static_cast<short>(from - 1));
    if (position < 0 || !m_headers.GetOrderedHeaders()[static_cast<std::size_t>(position)]->GetDragable())
        return;
    // Nothing goes before the number column; a drop past the last column moves nothing.
    const short to = record->newPos < 2 ? 2 : record->newPos;
    if (to > m_headers.GetVisibleHeadersCount())
        return;
    m_headers.Reorder(static_cast<short>(from - 1), static_cast<short>(to - 1));

    const short sorted = m_headers.GetSortedHeaderIndex();
    if (sorted == from)
    {
        m_headers.SetSortedHeaderIndex(to);
        RefreshArrowInIssueListAfterDrag(from, to);
    }
    else if (sorted < from && sorted >= to)
    {
        RefreshArrowInIssueListAfterDrag(sorted, static_cast<short>(sorted + 1));
        m_headers.SetSortedHeaderIndex(static_cast<short>(sorted + 1));
    }
    else if (sorted > from && sorted <= to)
    {
        RefreshArrowInIssueListAfterDrag(sorted, static_cast<short>(sorted - 1));
        m_headers.SetSortedHeaderIndex(static_cast<short>(sorted - 1));
    }
    m_headers.SetTab(m_shDlgId, Items::IssueList);
    ReloadIssueListKeepingSelection();
}

void DlgMain::OnHeaderResize(short item, DGMessageData msgData)
{
    const DGListMsgData* record = HeaderRecord(msgData);
    if (item != Items::IssueList || record == nullptr || record->resizePhase != headerResizeEnded)
        return;
    short begin = 0;
    short end = 0;
    if (!DGListGetTabFieldData(m_shDlgId, Items::IssueList, record->headerItem, &begin, &end))
        return;
    // The width reaches the layout file with the rest of the model; the list stays as drawn.
    m_headers.SetHeaderWidth(static_cast<short>(record->headerItem - 1), static_cast<short>(end - begin));
}

short DlgMain::GetClickedColumnNumber(DGMessageData msgData)
{
    const DGListMsgData* record = HeaderRecord(msgData);
    if (record == nullptr)
        return 0;
    const short count = DGListGetHeaderItemCount(m_shDlgId, Items::IssueList);
    for (short header = 1; header <= count; ++header)
    {
        short begin = 0;
        short end = 0;
        // A click exactly on a border belongs to no column.
        if (DGListGetTabFieldData(m_shDlgId, Items::IssueList, header, &begin, &end) && begin < record->xPos
            && record->xPos < end)
            return header;
    }
    return 0;
}

void DlgMain::OnHeaderButtonClick(short item)
{
    if (item != Items::IssueList)
        return;
    DlgMultiSelectCheckBoxPopup::CommandTable commands;
    std::vector<std::unique_ptr<DG::CommandDescriptor>> descriptors;
    const auto add = [&commands, &descriptors](std::int32_t number, const GS::UniString& name,
                                               const GS::UniString& category) {
        const DG::Command command(chooserCommandGroup, number);
        // Language files may be the user's own: shown as every dialog shows a text.
        descriptors.push_back(
            std::make_unique<DG::CommandDescriptor>(command, TypeConv::DisplayText(name), category, true));
        commands.Add(command, descriptors.back().get());
        return descriptors.back().get();
    };
    for (int index = 0; index < m_headers.GetHeaderCount(); ++index)
    {
        const IssueColumnHeaders::Header* header = m_headers.GetConstHeader(index);
        if (!header->IsVisibleOnList())
            continue;
        DG::CommandDescriptor* descriptor = add(index, header->GetHeaderString(), GS::UniString());
        if (header->IsVisible())
            descriptor->Check();
        if (!header->GetEnabled())
            descriptor->Disable();
    }
    add(chooserResetCommand, Main::GetText("GUI_ISSUE_COLUMN_MENU_RESETITEM"), "Reset");
    add(chooserResizeCommand, Main::GetText("GUI_ISSUE_COLUMN_MENU_RESIZECOLUMNS"), "Resize");

    // Columns shown or hidden left of the sorted one would move the sort and its arrow to another column.
    const short sortedBefore = m_headers.GetSortedHeaderIndex();
    const short sortedPosition = m_headers.GetHeaderIndexFromVisibleIndex(static_cast<short>(sortedBefore - 1));
    const IssueColumnHeaders::Header* sortedColumn =
        sortedPosition >= 0 ? m_headers.GetOrderedHeaders()[static_cast<std::size_t>(sortedPosition)] : nullptr;

    DlgMultiSelectCheckBoxPopup popup(commands);
    popup.Invoke();
    const GS::UniString flag = popup.GetResetFlag();
    if (flag == "Resize")
        m_headers.Resize(m_shDlgId);
    else if (flag == "Reset")
        m_headers.Reset(m_shDlgId);
    else
    {
        // Toggles count only when the popup closes without a command.
        for (const auto& entry : popup.GetCommandTable())
        {
            const std::int32_t number = entry.first.GetNumber();
            if (number >= 0 && number < m_headers.GetHeaderCount())
                m_headers.GetHeader(number)->SetVisible(entry.second->IsChecked());
        }
    }
    // The sorted column keeps the sort where it now stands; when it is hidden the number column takes it.
    const short shownAt = sortedColumn != nullptr ? m_headers.GetVisibleHeaderPosition(sortedColumn->GetId()) : -1;
    const short sortedAfter = shownAt >= 0 ? static_cast<short>(shownAt + 1) : 1;
    if (sortedAfter != sortedBefore)
    {
        DGListSetHeaderItemArrowType(m_shDlgId, Items::IssueList, sortedBefore, headerNoArrow);
        m_headers.SetSortedHeaderIndex(sortedAfter);
    }
    m_headers.SetTab(m_shDlgId, Items::IssueList);
    if (sortedAfter != sortedBefore)
        DGListSetHeaderItemArrowType(m_shDlgId, Items::IssueList, sortedAfter, HeaderArrow(m_headers.GetSortedUp()));
    ReloadIssueListKeepingSelection();
}

void DlgMain::ReloadIssueListKeepingSelection()
{
    const int kept = RememberCurrentIssue(*this);
    LoadIssueList(false);
    SelectRememberedIssue(*this, kept);
}
