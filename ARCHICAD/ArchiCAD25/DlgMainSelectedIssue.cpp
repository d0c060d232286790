/*
 * Fills and maintains the main dialog's middle section for the issue selected in the issue list:
 * its comment list, title, description, assignee popup, summary rows and snapshot view. Rows in
 * the issue and comment lists carry the model's index as user data. GetCurrentIssue and
 * GetCurrentComment turn the selection back into m_pCurrentIssue and m_pCurrentComment, which the
 * other methods then read. UpdateIssueInfo clears the section and calls UpdateSelectedIssue, which
 * refreshes the list row, fills the comments, loads the default snapshot and then writes the
 * summary. Summary row numbers are recorded in m_shSummaryRows by AddPropertyRowToSummaryList, and
 * UpdateIssueSummary writes values only into slots that hold a row. SetUpTabs lays the list
 * columns out end to end.
 */
#include "DlgMain.h"

#include "ACUIImageControls.h"
#include "CData.h"
#include "DialogUtils.h"
#include "DlgTopic.h"
#include "DroppedException.h"
#include "KV_Comment.h"
#include "KV_Enumeration.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "Main.h"
#include "TypeConv.h"

#include <algorithm>
#include <string>

// The selected issue: its comments, summary and snapshot in the middle section.

using namespace Korvalith_internal;

namespace {

using SelItems = DlgMainItems::Item;

// Summary slots (positions in m_shSummaryRows) in the order the rows are built.
enum SummarySlot : short
{
    // SlotNumber is 0 and SlotCustom4 is 19, so m_shSummaryRows is indexed from 0 to 19.
    SlotNumber,
    SlotModified,
    SlotTitle,
    SlotDescription,
    SlotAssigned,
    SlotArea,
    SlotStatus,
    SlotCreator,
    SlotFavorites,
    SlotType,
    SlotLabels,
    SlotMilestone,
    SlotDeadline,
    SlotPriority,
    SlotVisibility,
    SlotApproval,
    SlotCustom1,
    SlotCustom2,
    SlotCustom3,
    SlotCustom4
};

// Default widths for the created, comment and creator columns. They are used unless the stored
// settings supply three widths.
const short selCommentDefaultWidths[3] = {65, 284, 115};
const char* const selCommentHeaderKeys[3] = {"GUI_COLUMN_CREATED", "GUI_COLUMN_COMMENT", "GUI_LBL_ISSUE_CREATOR"};
// This truncation value is passed to every tab field that SetTab creates.
const short selTruncation = 4096;

// Keeps the first ten characters, the date part of a created-on text. Shorter text is kept whole
// because substr stops at the end.
GS::UniString SelFirstTen(const std::wstring& text) { return TypeConv::Wstring2UniString(text.substr(0, 10)); }

void SelReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    // The next search starts after the inserted text. For example, after replacing L"\n" with
    // L"\r\n" the search resumes past the new L"\n", so the loop does not match its own output
    // forever.
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

// Flattens a comment to one line. For example, "a\nb" becomes "a\r\nb" and then "a b". "a\r\nb"
// first becomes "a\r\r\nb", is folded back to "a\r\nb", and also ends as "a b". A lone "\r" is
// left as it is.
std::wstring DlgMain::CommentRowText(const std::wstring& text)
{
    std::wstring flat = text;
    SelReplaceAll(flat, L"\n", L"\r\n");
    SelReplaceAll(flat, L"\r\r", L"\r");
    SelReplaceAll(flat, L"\r\n", L" ");
    return flat;
}

void DlgMain::GetIssueIndex()
{
    const short row = DGListGetSelected(m_shDlgId, SelItems::IssueList, 0);
    // Only a row number above 0 is read as a selection. Anything else stores -1, which
    // GetCurrentIssue treats as no issue.
    iIssueIndex = row > 0 ? static_cast<int>(DGListGetItemUserData(m_shDlgId, SelItems::IssueList, row)) : -1;
}

int DlgMain::GetIssueIndex(short row)
{
    return row > 0 ? static_cast<int>(DGListGetItemUserData(m_shDlgId, SelItems::IssueList, row)) : -1;
}

void DlgMain::GetCommentIndex()
{
    const short row = DGListGetSelected(m_shDlgId, SelItems::CommentList, 0);
    iCommentIndex = row > 0 ? static_cast<int>(DGListGetItemUserData(m_shDlgId, SelItems::CommentList, row)) : -1;
}

int DlgMain::GetCommentIndex(short row)
{
    return row > 0 ? static_cast<int>(DGListGetItemUserData(m_shDlgId, SelItems::CommentList, row)) : -1;
}

// Resolves the selected row to an issue of the active project. m_pCurrentIssue is reset to null
// before either early return, so on false it never points at an earlier issue.
bool DlgMain::GetCurrentIssue()
{
    GetIssueIndex();
    m_pCurrentIssue = nullptr;
    if (iIssueIndex < 0)
        return false;
    KV_IProject* project = Main::GetProjectManager()->GetActiveProject();
    // A row whose index is not below the project's issue count is treated as no selection.
    if (static_cast<unsigned>(iIssueIndex) >= project->GetNumberOfIssues())
        return false;
    m_pCurrentIssue = project->GetIssueByIndex(static_cast<unsigned>(iIssueIndex));
    return true;
}

bool DlgMain::GetCurrentComment()
{
    // Cleared first: a comment that vanished must not be used through the old pointer.
    m_pCurrentComment = nullptr;
    if (!GetCurrentIssue())
        return false;
    GetCommentIndex();
    // A comment index of -1, or one not below the issue's comment count, leaves m_pCurrentComment
    // null.
    if (iCommentIndex < 0 || static_cast<unsigned>(iCommentIndex) >= m_pCurrentIssue->GetNumberOfComments())
        return false;
    m_pCurrentComment = m_pCurrentIssue->GetCommentByIndex(static_cast<unsigned>(iCommentIndex));
    return m_pCurrentComment != nullptr;
}

void DlgMain::SelectIssue(int index)
{
    // Searches the rows linearly for the user data that equals index. When nothing matches, the
    // selection and the middle section stay as they are.
    for (short row = 1; row <= DGListGetItemCount(m_shDlgId, SelItems::IssueList); ++row)
        if (static_cast<int>(DGListGetItemUserData(m_shDlgId, SelItems::IssueList, row)) == index)
        {
            DGListSelectItem(m_shDlgId, SelItems::IssueList, row);
            UpdateIssueInfo();
            return;
        }
}

void DlgMain::UpdateIssueInfo()
{
    // Does nothing while the issue list is loading, so a selection change during the load does not
    // refresh the section.
    if (m_bListLoading)
        return;
    // The snapshot, the last loaded picture name and the comments are cleared first. Without a
    // current issue the section is left empty.
    DGListViewDeleteItem(m_shDlgId, SelItems::SnapshotView, 0);
    Main::sLastPictureLoaded = GS::UniString();
    DGListDeleteItem(m_shDlgId, SelItems::CommentList, 0);
    if (GetCurrentIssue())
        UpdateSelectedIssue();
}

void DlgMain::UpdateSelectedIssue()
{
    DGListDeleteItem(m_shDlgId, SelItems::CommentList, 0);
    // The row is read here because its text and icon are rewritten below.
    const short row = DGListGetSelected(m_shDlgId, SelItems::IssueList, 0);
    if (!GetCurrentIssue())
        return;
    KV_Issue* issue = m_pCurrentIssue;

    GS::UniString rowText;
    GS::UniString sortTexts;
    GetIssueDisplayStrings(issue, rowText, sortTexts);
    SetListItemText(SelItems::IssueList, row, rowText);
    SetIssueIconAndColor(iIssueIndex, row);
    // Keeps the cached item for this issue in step with the list row's new texts and change flag.
    for (IssueItem& item : m_vIssueItems)
        if (item.iIndex == iIssueIndex)
        {
            item.SetRowText(rowText);
            item.usSortTexts = sortTexts;
            item.iHasChanges = issue->HasChanges() ? 1 : 0;
            break;
        }
    EnableDisableControl(SelItems::DeleteIssueButton,
                         Main::GetActiveProject()->CanRemoveIssueByIndex(static_cast<unsigned>(iIssueIndex)));
    // Comment deletion stays disabled until LoadComment enables it for a selected comment.
    DGDisableItem(m_shDlgId, SelItems::DeleteCommentButton);

    try
    {
        FillCommentList(issue);
        GS::UniString title = TypeConv::Wstring2UniString(issue->GetTitle());
        if (issue->HasIndex())
            title = GS::UniString(std::to_string(issue->GetIndex()) + ". ") + title;
        DGSetItemText(m_shDlgId, SelItems::IssueTitleText, TypeConv::DisplayText(title));
        DialogUtils::FillAssignedToPopUp(issue, m_shDlgId, SelItems::QuickAssigneePopup, -1, EditIssue,
                                         refCurrentUsers);
        ShowMiddleSectionButtonsForIssue(issue);
        SetStatusLabel();
        DGSetItemText(m_shDlgId, SelItems::DescriptionText,
                      TypeConv::DisplayText(TypeConv::Wstring2UniString(issue->GetDescription()), true));
        // Runs after FillCommentList so the selection is resolved against the rebuilt comment
        // list.
        GetCurrentComment();
        SetListBackgroundColors(SelItems::CommentList);
        SetListBackgroundColors(SelItems::SummaryList);
        LoadDefaultPicture();
        UpdateFavoritesButtons();
        EnableDisableControls();
        UpdateIssueSummary(issue);
    }
    catch (const KV_Exception&)
    {
        // Turns drawing back on, because FillCommentList rethrows with drawing still disabled.
        DGListEnableDraw(m_shDlgId, SelItems::CommentList);
        // Only a deleted issue gets an alert; any other KV_Exception ends the refresh silently.
        if (issue->IsDeleted())
        {
            SetIssueIconAndColor(iIssueIndex, row);
            Main::ShowMessage(GS::UniString(), Main::GetText("ERROR_KORVALITH_ISSUE_COULD_NOT_BE_FOUND"),
                              GS::UniString(), Main::TEXT_OK, GS::UniString(), GS::UniString(), DG_ERROR);
        }
    }
}

void DlgMain::FillCommentList(KV_Issue* issue)
{
    const short list = SelItems::CommentList;
    // A column's text is written only when its tab number is above 0. SetUpTabs fills the tabs
    // with -1 and then with the laid-out tab numbers. The date column is always written.
    const bool hasText = m_shCommentTabs[1] > 0;
    const bool hasAuthor = m_shCommentTabs[2] > 0;
    struct CommentRow
    {
        std::uint64_t created;
        unsigned index;
        GS::UniString text;
    };
    std::vector<CommentRow> rows;
    // Newest first; a comment as old as an earlier one goes above it. Sorted
    // once and appended, the rows stand as inserting them one by one put them.
    const auto listRows = [this, list, &rows] {
        std::sort(rows.begin(), rows.end(), [](const CommentRow& a, const CommentRow& b) {
            // Sorts newer times first. On equal times the higher index comes first; for example,
            // comments 2 and 5 created together are listed as 5 and then 2.
            return a.created != b.created ? a.created > b.created : a.index > b.index;
        });
        for (const CommentRow& row : rows)
        {
            DGListInsertItem(m_shDlgId, list, DG_LIST_BOTTOM);
            const short position = DGListGetItemCount(m_shDlgId, list);
            SetListItemText(list, position, row.text);
            // The model index stored as user data is what GetCommentIndex reads back to find the
            // comment.
            DGListSetItemUserData(m_shDlgId, list, position, static_cast<DGUserData>(row.index));
        }
    };
    DGListDisableDraw(m_shDlgId, list);
    const unsigned count = issue->GetNumberOfComments();
    rows.reserve(count);
    try
    {
        for (unsigned i = 0; i < count; ++i)
        {
            KV_Comment* comment = issue->GetCommentByIndex(i);
            // A null comment is skipped and gets no row.
            if (comment == nullptr)
                continue;
            GS::UniString text = TypeConv::Wstring2UniString(CommentRowText(comment->GetText()));
            // A comment with empty text shows the TEXT_NO_COMMENT text.
            if (text.IsEmpty())
                text = Main::GetText("TEXT_NO_COMMENT");
            GS::UniString author;
            try
            {
                // The author column shows the comment's modifier, looked up by GUID.
                if (KV_User* modifier = comment->GetModifier())
                    author = Main::GetUsernameFromUserGUID(modifier->GetGuid());
            }
            catch (...)
            {
                // No modifier or an unknown one is the normal "no author".
                author = GS::UniString();
            }
            GS::UniString rowText = SelFirstTen(comment->GetCreatedOn());
            if (hasText)
            {
                rowText += u'\t';
                AppendCell(text, rowText);
            }
            if (hasAuthor)
            {
                rowText += u'\t';
                AppendCell(author, rowText);
            }
            // The microsecond creation time and the model index are kept only for sorting and user
            // data; rowText is what the row shows.
            rows.push_back(CommentRow{comment->GetEpochMicroSecCreatedOn(), i, std::move(rowText)});
        }
    }
    catch (...)
    {
        // The comments read before the failure stay listed.
        LogDroppedException("DlgMain::FillCommentList");
        // Drawing stays disabled here, and UpdateSelectedIssue's KV_Exception handler re-enables
        // it.
        listRows();
        throw;
    }
    listRows();
    DGListEnableDraw(m_shDlgId, list);
}

void DlgMain::LoadComment()
{
    DGListViewDeleteItem(m_shDlgId, SelItems::SnapshotView, 0);
    m_wsShownViewpointGuid.clear();
    // Without a resolvable comment the view stays empty and deletion is disabled.
    if (!GetCurrentComment())
    {
        DGDisableItem(m_shDlgId, SelItems::DeleteCommentButton);
        return;
    }
    // The delete button follows the issue's permission to remove this particular comment.
    EnableDisableControl(SelItems::DeleteCommentButton,
                         m_pCurrentIssue->CanRemoveCommentByIndex(static_cast<unsigned>(iCommentIndex)));
    try
    {
        // Only a comment with a viewpoint shows a picture; otherwise the view stays empty.
        if (m_pCurrentComment->HasViewPoint())
            LoadPicture(m_pCurrentComment->GetViewPoint()->GetSnapShot());
    }
    catch (...)
    {
        LogDroppedException("LoadComment/picture");
        // A failed load leaves the view empty and clears the guid, so no picture is half shown or
        // half tracked.
        DGListViewDeleteItem(m_shDlgId, SelItems::SnapshotView, 0);
        m_wsShownViewpointGuid.clear();
    }
}

void DlgMain::ShowSnapshot(KV_SnapShot* snapshot)
{
    if (snapshot == nullptr)
        return;
    VarzoLib::ACUI::ImageControls::AddSnapshotToListView(m_shDlgId, SelItems::SnapshotView, snapshot, GS::UniString());
    // Records which viewpoint is on screen. Every method that empties the view also clears this
    // guid.
    m_wsShownViewpointGuid = snapshot->GetViewPointGuid();
}

void DlgMain::LoadPicture(KV_SnapShot* snapshot)
{
    ClearZoomMessage();
    DGListViewDeleteItem(m_shDlgId, SelItems::SnapshotView, 0);
    m_wsShownViewpointGuid.clear();
    ShowSnapshot(snapshot);
}

void DlgMain::LoadDefaultPicture()
{
    // The view is emptied before the issue is resolved, so a missing issue or default snapshot
    // leaves it blank.
    DGListViewDeleteItem(m_shDlgId, SelItems::SnapshotView, 0);
    m_wsShownViewpointGuid.clear();
    ClearZoomMessage();
    if (!GetCurrentIssue())
        return;
    KV_SnapShot* snapshot = nullptr;
    try
    {
        // An exception here returns with the view already empty.
        snapshot = m_pCurrentIssue->GetDefaultSnapShot();
    }
    catch (...)
    {
        // No default snapshot is the normal "nothing to show".
        return;
    }
    ShowSnapshot(snapshot);
}

void DlgMain::SetPropertyValueToSummaryList(short row, GS::UniString text)
{
    // A slot whose row was never built stays -1 after ClearSummaryList, and writing to it is
    // skipped.
    if (row < 0)
        return;
    // Column 2 holds the value; column 1 holds the label written by AddPropertyRowToSummaryList.
    DGListSetTabItemText(m_shDlgId, SelItems::SummaryList, row, 2, TypeConv::DisplayText(text));
}

void DlgMain::SetPropertyCustomSelectValueToSummaryList(short row, KV_Project* project, KV_Issue* issue,
                                                        KV_FieldId fieldId)
{
    if (row < 0)
        return;
    GS::UniString text;
    try
    {
        // The issue's stored value indexes the field's options. A null field or a null option
        // leaves the cell empty.
        if (const KV_Field* field = project->GetFieldById(fieldId))
            if (KV_Enumeration* option = field->GetOptionByIndex(issue->GetCustomSelectFieldValueById(fieldId)))
                text = TypeConv::Wstring2UniString(option->GetLabel());
    }
    catch (...)
    {
        // No value or no such option is the normal empty cell.
        text = GS::UniString();
    }
    SetPropertyValueToSummaryList(row, text);
}

void DlgMain::SetPropertyCustomTextValueToSummaryList(short row, KV_Issue* issue, KV_FieldId fieldId)
{
    if (row < 0)
        return;
    GS::UniString text;
    try
    {
        // Only a text field the issue actually has is read; otherwise the cell stays empty.
        if (issue->HasCustomTextField(fieldId))
            text = TypeConv::Wstring2UniString(issue->GetCustomTextFieldValueById(fieldId));
    }
    catch (...)
    {
        // No value is the normal empty cell.
        text = GS::UniString();
    }
    SetPropertyValueToSummaryList(row, text);
}

GS::UniString DlgMain::GetSummaryDeadline(KV_Project* project, KV_Issue* issue)
{
    // No date is told by its time, 0: the date it shows depends on the time zone.
    if (issue->GetEpochDeadline() != 0)
        return TypeConv::Wstring2UniString(issue->GetDeadline().substr(0, 10));
    // Without its own deadline, the issue shows its milestone's deadline, but only online and only
    // when that deadline is set. Both dates are cut to their first ten characters.
    const unsigned milestone = issue->GetMilestone();
    if (Main::bOnlineMode && project->GetEpochMilestoneDeadlineByIndex(milestone) != 0)
        return TypeConv::Wstring2UniString(project->GetMilestoneDeadlineByIndex(milestone).substr(0, 10));
    return GS::UniString();
}

void DlgMain::UpdateIssueSummary(KV_Issue* issue)
{
    if (issue == nullptr)
        return;
    KV_Project* project = Main::GetActiveProject();
    const short* slots = m_shSummaryRows;
    const bool online = Main::bOnlineMode;
    const auto set = [this, slots](SummarySlot slot, const GS::UniString& text) {
        SetPropertyValueToSummaryList(slots[slot], text);
    };
    const auto wide = [](const std::wstring& text) { return TypeConv::Wstring2UniString(text); };
    set(SlotNumber, GetIssueNumberAsText(issue));
    set(SlotModified, GetModifiedAsText(issue));
    set(SlotTitle, wide(issue->GetTitle()));
    set(SlotDescription, wide(issue->GetDescription()));
    set(SlotAssigned, GetAssignedTo(issue));
    // Area, favourites, labels, visibility, approval and the four custom rows are written only
    // online.
    if (online)
        set(SlotArea, wide(project->GetAreaLabelByIndex(issue->GetArea())));
    set(SlotStatus, Main::GetStatusString(issue));
    set(SlotCreator, wide(GetAuthor(issue)));
    // Favourites shows an icon rather than text, so its slot is checked here instead of by
    // SetPropertyValueToSummaryList.
    if (online && slots[SlotFavorites] > 0)
        DGListSetTabItemIcon(m_shDlgId, SelItems::SummaryList, slots[SlotFavorites], 2, Main::GetFavoritesIcon(issue));
    set(SlotType, wide(project->GetIssueTypeLabelByIndex(issue->GetType())));
    if (online)
        set(SlotLabels, GetLabels(project, issue));
    set(SlotMilestone, wide(project->GetMilestoneLabelByIndex(issue->GetMilestone())));
    set(SlotDeadline, GetSummaryDeadline(project, issue));
    set(SlotPriority, wide(project->GetIssuePriorityLabelByIndex(issue->GetPriority())));
    // Offline, the summary ends after priority.
    if (!online)
        return;
    set(SlotVisibility, wide(project->GetIssueVisibilityLabelByIndex(issue->GetVisibility())));
    set(SlotApproval, GetApprovers(issue));
    SetPropertyCustomSelectValueToSummaryList(slots[SlotCustom1], project, issue, KV_FieldId::CustomSelect1);
    SetPropertyCustomSelectValueToSummaryList(slots[SlotCustom2], project, issue, KV_FieldId::CustomSelect2);
    SetPropertyCustomTextValueToSummaryList(slots[SlotCustom3], issue, KV_FieldId::CustomText1);
    SetPropertyCustomTextValueToSummaryList(slots[SlotCustom4], issue, KV_FieldId::CustomText2);
}

// Appends a row whose column 1 is either the text for the key text or the text as given. The new
// row number goes into both rowCount and slot; for example, rowCount 3 becomes 4 and the slot gets
// 4. This assumes the list held exactly rowCount rows.
void DlgMain::AddPropertyRowToSummaryList(short& rowCount, GS::UniString text, short& slot, bool translate)
{
    DGListInsertItem(m_shDlgId, SelItems::SummaryList, DG_LIST_BOTTOM);
    DGListSetTabItemText(m_shDlgId, SelItems::SummaryList, DG_LIST_BOTTOM, 1,
                         translate ? Main::GetText(text) : TypeConv::DisplayText(text));
    slot = ++rowCount;
}

void DlgMain::AddCustomPropertyRowToSummaryList(short& rowCount, GS::UniString key, KV_Project* project,
                                                KV_FieldId fieldId, short& slot)
{
    GS::UniString label;
    try
    {
        if (const KV_Field* field = project->GetFieldById(fieldId))
            label = TypeConv::Wstring2UniString(field->GetLabel());
    }
    catch (...)
    {
        // A missing field shows the key's text.
    }
    // An empty label, from a missing field or an exception, falls back to the key's text.
    if (label.IsEmpty())
        label = Main::GetText(key);
    AddPropertyRowToSummaryList(rowCount, label, slot, false);
}

// Each new tab begins where the previous one ended, read back through DGListGetTabFieldData. For
// example, widths 65 and 284 give spans 0–65 and 65–349. newCount receives the new tab's number.
void DlgMain::SetTab(short& tabCount, short width, short justification, short& newCount)
{
    short begin = 0;
    short end = 0;
    if (tabCount > 0)
        DGListGetTabFieldData(m_shDlgId, m_shTabList, tabCount, &begin, &end);
    const short tabBegin = tabCount > 0 ? end : 0;
    ++tabCount;
    DGListSetTabFieldData(m_shDlgId, m_shTabList, tabCount, tabBegin, static_cast<short>(tabBegin + width),
                          justification, selTruncation, false, true);
    newCount = tabCount;
}

void DlgMain::SetUpTabs(short list, const short* widths, short* tabs, const char* const* keys, short count)
{
    // SetTab reads m_shTabList, so it must be set before the loop below.
    m_shTabList = list;
    // The tabs are marked -1 first, then each receives its tab number from SetTab.
    std::fill(tabs, tabs + count, static_cast<short>(-1));
    DGListSetTabFieldCount(m_shDlgId, list, count);
    short tabCount = 0;
    for (short i = 0; i < count; ++i)
        SetTab(tabCount, widths[i], 0, tabs[i]);
    short header = 1;
    for (short i = 0; i < count; ++i)
    {
        // Every header column is made resizable.
        DGListSetHeaderItemFlags(m_shDlgId, list, static_cast<short>(i + 1), DG_LIST_HEADER_RESIZABLE);
        SetHeaderText(list, header, keys[i]);
    }
}

void DlgMain::SetTabDataCommentList()
{
    CData::GetSettings();
    short widths[3] = {selCommentDefaultWidths[0], selCommentDefaultWidths[1], selCommentDefaultWidths[2]};
    // The palette stores the three widths it shows; three or more stored are taken.
    const GS::Array<short> stored = CData::GetCommentHeaders();
    // Stored widths replace the defaults only when the last started version is "4.0" and at least
    // three widths are stored. The first three are used.
    if (CData::GetLastStartedVersion() == GS::UniString("4.0") && stored.GetSize() >= 3)
        for (short i = 0; i < 3; ++i)
            widths[i] = stored[static_cast<std::size_t>(i)];
    SetUpTabs(SelItems::CommentList, widths, m_shCommentTabs, selCommentHeaderKeys, 3);
}

void DlgMain::SetTabDataSummaryList()
{
    // Property column 150 wide and value column 333 wide, laid end to end.
    static const short widths[2] = {150, 333};
    static const char* const keys[2] = {"PROP_PROPERTY", "PROP_VALUE"};
    SetUpTabs(SelItems::SummaryList, widths, m_shSummaryTabs, keys, 2);
}

void DlgMain::ClearMiddleSectionFields()
{
    DGSetItemText(m_shDlgId, SelItems::IssueTitleText, Main::GetText("GUI_LBL_NO_ISSUE_SELECTED"));
    DGSetItemText(m_shDlgId, SelItems::StatusText, GS::UniString());
    DGSetItemText(m_shDlgId, SelItems::DescriptionText, GS::UniString());
    Main::SelectPulldownItem(m_shDlgId, SelItems::QuickAssigneePopup, -2);
    HideMiddleSectionButtons();
    EnableDisableMiddleSection(nullptr);
}

void DlgMain::ClearSummaryList()
{
    DGListDeleteItem(m_shDlgId, SelItems::SummaryList, 0);
    // Every summary slot goes back to -1, so UpdateIssueSummary skips them until the rows are
    // rebuilt.
    std::fill(std::begin(m_shSummaryRows), std::end(m_shSummaryRows), static_cast<short>(-1));
}

void DlgMain::ClearCommentList() { DGListDeleteItem(m_shDlgId, SelItems::CommentList, 0); }

void DlgMain::ClearLists()
{
    DGListViewDeleteItem(m_shDlgId, SelItems::SnapshotView, 0);
    Main::sLastPictureLoaded = GS::UniString();
    DGListDeleteItem(m_shDlgId, SelItems::IssueList, 0);
    ClearCommentList();
    ClearSummaryList();
    // Deletes the assignee popup's items from the bottom until none are left.
    while (DGPopUpGetItemCount(m_shDlgId, SelItems::QuickAssigneePopup) > 0)
        DGPopUpDeleteItem(m_shDlgId, SelItems::QuickAssigneePopup, DG_POPUP_BOTTOM);
    UpdateFavoritesButtons();
}
