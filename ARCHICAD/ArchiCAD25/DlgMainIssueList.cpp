#include "DlgMain.h"

#include "DroppedException.h"
#include "IssueListRules.h"
#include "KV_Comment.h"
#include "KV_Enumeration.h"
#include "KV_Field.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "KV_WorkPool.h"
#include "Main.h"
#include "TypeConv.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>
#include <set>
#include <string>

using namespace Korvalith_internal;

bool& bJumpToIssue = theAddOnState.palette.bJumpToIssue;
std::uint32_t& uiIssueIdxToJumpTo = theAddOnState.palette.uiIssueIdxToJumpTo;

namespace {

using Items = DlgMainItems::Item;

const short iconChangedNotMarked = 32317;
const short iconChangedMarkedServer = 32318;
const short iconChangedMarkedFile = 32360;
const short iconPublishProblem = 32315;
// Publish problems of an issue that the change icon shows.
const std::set<int> publishProblemCodes = {4,  9,  10, 11, 12, 13, 14, 15, 16, 18, 22, 23,
                                           25, 28, 29, 30, 31, 32, 33, 35, 36, 37, 38, 39};

KV_Project* ListProject() { return dynamic_cast<KV_Project*>(Main::GetProjectManager()->GetActiveProject()); }

unsigned OptionCount(KV_Project* project, KV_FieldId id)
{
    // A server project without the field has no options to filter by.
    if (!project->HasField(id))
        return 0;
    const KV_Field* field = project->GetFieldById(id);
    return field != nullptr ? field->GetNumberOfOptions() : 0;
}

// The palette's filter state as the rules take it.
IssueListRules::Filter PaletteFilter(short dialogId, unsigned custom1Options, unsigned custom2Options)
{
    IssueListRules::Filter filter;
    filter.favoriteSet = Main::iFilterFavoriteIndex;
    filter.hideInvisibleForAll = Main::bHideInvisibleForAll;
    filter.showActive = Main::bShowActive;
    filter.showResolved = Main::bShowResolved;
    filter.showClosed = Main::bShowClosed;
    filter.showToApprove = Main::bShowToApprove;
    filter.online = Main::bOnlineMode;
    filter.milestone = Main::iFilterMilestoneIndex;
    filter.label = Main::iFilterLabelIndex;
    filter.area = Main::iFilterAreaIndex;
    filter.type = Main::iFilterTypeIndex;
    filter.priority = Main::iFilterPriorityIndex;
    filter.custom1 = Main::iFilterCustom1Index;
    filter.custom2 = Main::iFilterCustom2Index;
    filter.custom1Options = custom1Options;
    filter.custom2Options = custom2Options;
    filter.assignedToEmail = Main::usFilterAssignedToEmail;
    filter.unassignedText = Main::GetText("GUI_UNASSIGNED");
    filter.createdByEmail = Main::usFilterCreatedByEmail;
    filter.deadlineDays = Main::iFilterDeadline;
    // The text filter counts only while Enter in its item rebuilds the list.
    if (bFilterOnText)
        IssueListRules::ParseText(DGGetItemText(dialogId, Items::TextFilterEdit), filter.text, filter.titleOnly);
    return filter;
}

// What every row of one rebuild shares, fetched on the calling thread before
// the shares start and only read by them.
struct RebuildStart
{
    RebuildStart(KV_Project* listProject, const IssueListRules* listRules)
        : project(listProject), unassigned(Main::GetText("GUI_UNASSIGNED")), rules(listRules)
    {
    }

    KV_Project* project;
    GS::UniString unassigned;
    // Null where no row is admitted (a row's texts only).
    const IssueListRules* rules;
    // The sorted column among the shown ones (from 1) whose sort text each row keeps as its key; 0: none.
    short sorted = 0;
};

// What one share of a rebuild collects: its rows in index order, the rows
// whose texts it may reuse and the last number-jump target it met.
struct RowBatch
{
    std::vector<IssueItem> items;
    std::vector<IssueItem> spares;
    bool jump = false;
    std::uint32_t jumpIndex = 0;
};

// What one share of a rebuild works with, handed to each step: the rebuild's
// start, the status texts the share fetched so far and the share's rows. Each
// share has its own.
struct RowContext
{
    RowContext(const RebuildStart& rebuild, RowBatch& rows) : start(rebuild), batch(rows) {}
    RowContext(const RowContext&) = delete;
    RowContext& operator=(const RowContext&) = delete;

    const RebuildStart& start;
    RowBatch& batch;
    // Status texts of active and closed issues; resolved ones depend on the issue's approval.
    GS::UniString status[3];
    bool statusKnown[3] = {false, false, false};
};

GS::UniString StatusText(RowContext& context, KV_Issue* issue)
{
    const unsigned status = issue->GetStatus();
    if (status == 1 || status > 2)
        return Main::GetStatusString(issue);
    if (!context.statusKnown[status])
    {
        context.status[status] = Main::GetStatusString(issue);
        context.statusKnown[status] = true;
    }
    return context.status[status];
}

GS::UniString Uni(const std::wstring& text) { return TypeConv::Wstring2UniString(text); }

// Digits and letters as text, without a trip through the UTF-8 reader for every row.
GS::UniString Ascii(const std::string& text) { return GS::UniString(std::u16string(text.begin(), text.end())); }

DG_Color Color(unsigned short red, unsigned short green, unsigned short blue)
{
    DG_Color color;
    color.red = red;
    color.green = green;
    color.blue = blue;
    return color;
}

// A wide library text, empty when the library throws.
template <typename Read>
std::wstring LibraryText(Read read)
{
    try
    {
        return read();
    }
    catch (...)
    {
        // Expected: an index the project does not list (a file project has no areas) shows no text.
        return std::wstring();
    }
}

// The project's label for the issue's entry of one value list; empty when the list lacks it.
std::wstring ValueLabel(KV_Project* project, KV_Issue* issue, std::wstring (KV_Project::*label)(unsigned) const,
                        unsigned (KV_Issue::*entry)() const)
{
    return LibraryText([=] { return (project->*label)((issue->*entry)()); });
}

GS::UniString AssignedToText(const GS::UniString& unassigned, KV_Issue* issue)
{
    try
    {
        if (!issue->HasOwner())
            return unassigned;
        KV_User* owner = issue->GetOwner();
        return owner != nullptr ? Uni(owner->GetName()) : GS::UniString();
    }
    catch (...)
    {
        LogDroppedException("DlgMain::GetAssignedTo");
        return GS::UniString();
    }
}

std::wstring LabelsText(KV_Project* project, KV_Issue* issue)
{
    std::wstring text;
    try
    {
        const unsigned count = issue->GetNumberOfLabels();
        for (unsigned i = 0; i < count; ++i)
        {
            const std::wstring label = project->GetIssueLabelLabelByIndex(issue->GetLabelByIndex(i));
            text += (i == 0 ? L"" : L", ") + label;
        }
    }
    catch (...)
    {
        // The labels read so far stand.
        LogDroppedException("DlgMain::GetLabel");
    }
    return text;
}

std::wstring CustomSelectText(KV_Project* project, KV_Issue* issue, KV_FieldId fieldId)
{
    return LibraryText([project, issue, fieldId] {
        if (!project->HasField(KV_FieldId::CustomSelect1) || !project->HasField(fieldId))
            return std::wstring();
        const KV_Field* field = project->GetFieldById(fieldId);
        if (field == nullptr || !field->IsEnabled())
            return std::wstring();
        return GetCustomSelectFieldLabel(project, fieldId, issue->GetCustomSelectFieldValueById(fieldId));
    });
}

// Tabs part a row's cells: one inside an outside text (a title, a name)
// would push the rest of the row into the wrong columns.
void SpaceOutTabs(GS::UniString& text)
{
    if (text.FindFirst(u'\t') != GS::UniString::MaxUIndex)
        text.ReplaceAll(GS::UniString(u"\t"), GS::UniString(u" "));
}

// A row as tab-joined display and sort texts, both starting empty.
class JoinedRow
{
public:
    JoinedRow(DlgMain& dialog, GS::UniString& rowText, GS::UniString& sortTexts)
        : m_dialog(dialog), m_rowText(rowText), m_sortTexts(sortTexts)
    {
        // Room for a usual row at once, instead of growing cell by cell.
        const std::size_t usualRow = 128;
        m_rowText.Reserve(usualRow);
        m_sortTexts.Reserve(usualRow);
    }
    void Add(const GS::UniString& display, const GS::UniString& sort)
    {
        m_dialog.AppendTexts(display, sort, m_rowText, m_sortTexts, m_notFirst);
        m_notFirst = true;
    }

private:
    DlgMain& m_dialog;
    GS::UniString& m_rowText;
    GS::UniString& m_sortTexts;
    bool m_notFirst = false;
};

// A row as the list's cells, each as the list shows it, written into the
// room the item's cells kept from the last rebuild; the sort texts joined.
class CellRow
{
public:
    CellRow(IssueItem& item, short sorted)
        : m_item(item), m_sorted(static_cast<std::size_t>(std::max<short>(sorted, 0)))
    {
        m_item.usSortTexts.Clear();
        m_item.usSortTexts.Reserve(64);
    }
    ~CellRow() { m_item.cells.resize(m_count); }
    CellRow(const CellRow&) = delete;
    CellRow& operator=(const CellRow&) = delete;

    void Add(const GS::UniString& display, const GS::UniString& sort)
    {
        if (m_count == m_item.cells.size())
            m_item.cells.emplace_back();
        GS::UniString& cell = m_item.cells[m_count];
        cell = display;
        SpaceOutTabs(cell);
        if (m_count > 0)
            m_item.usSortTexts += u'\t';
        const std::size_t start = m_item.usSortTexts.GetLength();
        // Most columns sort by what they show: the cell, tabs spaced out, is that sort text.
        if (&sort == &display)
            m_item.usSortTexts += cell;
        else
            DlgMain::AppendCell(sort, m_item.usSortTexts);
        TypeConv::MakeDisplayText(cell);
        if (++m_count == m_sorted)
            m_item.usSortKey.Assign(m_item.usSortTexts, start, m_item.usSortTexts.GetLength() - start);
    }

private:
    IssueItem& m_item;
    const std::size_t m_sorted;
    std::size_t m_count = 0;
};

// Hands the display and sort texts of every shown column of the issue to row, in shown order.
template <typename Row>
void RowTexts(DlgMain& dialog, RowContext& context, KV_Issue* issue, Row& row)
{
    KV_Project* project = context.start.project;
    for (const IssueColumnHeaders::Header* header : dialog.GetHeaders().GetOrderedHeaders())
    {
        if (!header->IsVisible())
            continue;
        const IssueColumnHeaders::Id id = header->GetId();
        switch (id.GetBaseId())
        {
        case IssueColumnHeaders::ColumnNr:
            row.Add(dialog.GetIssueNumberAsText(issue), IssueListRules::NumberSortKey(*issue));
            break;
        case IssueColumnHeaders::ColumnModified:
        {
            std::uint64_t epoch = issue->GetEpochModifiedOn();
            if (epoch == 0)
                epoch = issue->GetEpochCreatedOn();
            row.Add(Uni(issue->GetModifiedOn()).GetPrefix(10), Ascii(std::to_string(epoch)));
            break;
        }
        case IssueColumnHeaders::ColumnCreator:
        {
            const GS::UniString author = Uni(dialog.GetAuthor(issue));
            row.Add(author, author);
            break;
        }
        case IssueColumnHeaders::ColumnFavorites:
        {
            // An issue in no set is in none of the three.
            const int sets = issue->GetNumberOfFavoritesSets() == 0
                                 ? 0
                                 : (Main::IssueIsInFavoritesSet(issue, 0) ? 1 : 0)
                                       + (Main::IssueIsInFavoritesSet(issue, 1) ? 2 : 0)
                                       + (Main::IssueIsInFavoritesSet(issue, 2) ? 4 : 0);
            row.Add(GS::UniString(), Ascii(std::to_string(sets)));
            break;
        }
        case IssueColumnHeaders::ColumnAction:
            // An empty cell: it holds the change icon.
            row.Add(GS::UniString(), GS::UniString());
            break;
        case IssueColumnHeaders::ColumnField:
        {
            GS::UniString text;
            switch (id.GetFieldId())
            {
            case KV_FieldId::AssignedTo:
                text = AssignedToText(context.start.unassigned, issue);
                break;
            case KV_FieldId::Title:
                text = Uni(issue->GetTitleRef());
                break;
            case KV_FieldId::TopicStatus:
                text = StatusText(context, issue);
                break;
            case KV_FieldId::TopicType:
                text = Uni(ValueLabel(project, issue, &KV_Project::GetIssueTypeLabelByIndex, &KV_Issue::GetType));
                break;
            case KV_FieldId::Stage:
                text = Uni(ValueLabel(project, issue, &KV_Project::GetMilestoneLabelByIndex, &KV_Issue::GetMilestone));
                break;
            case KV_FieldId::Area:
                text = Uni(ValueLabel(project, issue, &KV_Project::GetAreaLabelByIndex, &KV_Issue::GetArea));
                break;
            case KV_FieldId::Priority:
                text =
                    Uni(ValueLabel(project, issue, &KV_Project::GetIssuePriorityLabelByIndex, &KV_Issue::GetPriority));
                break;
            case KV_FieldId::Visibility:
                text = Uni(
                    ValueLabel(project, issue, &KV_Project::GetIssueVisibilityLabelByIndex, &KV_Issue::GetVisibility));
                break;
            case KV_FieldId::DueDate:
                text = Uni(dialog.GetDeadline(issue)).GetPrefix(10);
                break;
            case KV_FieldId::CustomSelect1:
            case KV_FieldId::CustomSelect2:
                text = Uni(CustomSelectText(project, issue, id.GetFieldId()));
                break;
            case KV_FieldId::Labels:
                text = Uni(LabelsText(project, issue));
                break;
            case KV_FieldId::Approvers:
                text = Uni(dialog.GetApproveal(issue));
                break;
            default:
                break;
            }
            row.Add(text, text);
            break;
        }
        }
    }
}

// The wanted-th part (from 1) of tab-joined sort texts into key, in the room key has;
// empty when absent. Found without splitting the whole text.
void SortPartInto(const GS::UniString& sortTexts, short wanted, GS::UniString& key)
{
    key.Clear();
    if (wanted < 1)
        return;
    std::size_t start = 0;
    for (short part = 1; part < wanted; ++part)
    {
        const std::size_t tab = sortTexts.FindFirst(u'\t', start);
        if (tab == GS::UniString::MaxUIndex)
            return;
        start = tab + 1;
    }
    const std::size_t end = sortTexts.FindFirst(u'\t', start);
    key.Assign(sortTexts, start, (end == GS::UniString::MaxUIndex ? sortTexts.GetLength() : end) - start);
}

// A row of the last rebuild, its texts keeping their room for the next one; a new row when none is left.
IssueItem TakeSpareItem(std::vector<IssueItem>& spares)
{
    if (spares.empty())
        return IssueItem();
    IssueItem item = std::move(spares.back());
    spares.pop_back();
    item.usSortTexts.Clear();
    item.usSortKey.Clear();
    item.iIndex = 0;
    item.iHasChanges = 0;
    return item;
}

// Appends the issue's row to the share's rows when it is changed, passes the
// filter or is named by the filter's number; true when a row was added.
bool AdmitRow(DlgMain& dialog, RowContext& context, KV_Issue* issue, int index, bool hasChanges)
{
    RowBatch& batch = context.batch;
    bool admitted = hasChanges;
    if (!admitted)
    {
        const IssueListRules& rules = *context.start.rules;
        admitted = rules.Admits(*context.start.project, *issue);
        if (rules.IsNamedByNumber(*issue))
        {
            batch.jump = true;
            batch.jumpIndex = static_cast<std::uint32_t>(index);
            admitted = true;
        }
    }
    if (!admitted)
        return false;
    IssueItem item = TakeSpareItem(batch.spares);
    {
        CellRow row(item, context.start.sorted);
        RowTexts(dialog, context, issue, row);
    }
    item.iIndex = index;
    // The caller read the change state once for this rebuild.
    item.iHasChanges = hasChanges ? 1 : 0;
    batch.items.push_back(std::move(item));
    return true;
}

// Rows a share of parallel work takes at least: fewer are not worth a hand-over.
const std::size_t rowsPerShare = 256;

// Into how many shares work on count rows goes: one when too few for the pool to pay.
unsigned ShareCount(std::size_t count)
{
    const std::size_t most = static_cast<std::size_t>(KV_WorkPool::Shared().Size()) * 4;
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min(count / rowsPerShare, most)));
}

// The first row of each share of [0, count), and count after the last share.
std::vector<std::size_t> ShareStarts(std::size_t count, unsigned shares)
{
    std::vector<std::size_t> starts(shares + 1);
    for (unsigned share = 0; share <= shares; ++share)
        starts[share] = count * share / shares;
    return starts;
}

// Runs body(share, begin, end) over the shares, through the work pool when
// there is more than one; body reads the model only.
void RunShares(const std::vector<std::size_t>& starts,
               const std::function<void(unsigned, std::size_t, std::size_t)>& body)
{
    const unsigned shares = static_cast<unsigned>(starts.size() - 1);
    if (shares == 1)
    {
        body(0, starts[0], starts[1]);
        return;
    }
    KV_WorkPool::Group group;
    for (unsigned share = 0; share < shares; ++share)
        group.Run([&body, &starts, share] { body(share, starts[share], starts[share + 1]); });
    group.Wait();
}

// The cells into the row, each copied into the room the list keeps: inner
// empty cells are set, an empty last one leaves its cell as it was.
void SetRowCells(short dialogId, short list, short row, const std::vector<GS::UniString>& cells)
{
    const std::size_t count = cells.size();
    for (std::size_t cell = 0; cell < count; ++cell)
    {
        if (cell + 1 == count && cells[cell].IsEmpty())
            break;
        DGListSetTabItemText(dialogId, list, row, static_cast<short>(cell + 1), cells[cell]);
    }
}

// What a row shows besides its texts, read from the model. Reading stops at
// an exception, so only what was read before it is shown.
struct RowLooks
{
    short favoritesIcon = 0; // 0: the cell stays as it is
    short changeIcon = 0;
    bool colored = false;
    DG_Color color;
};

// Admits the issues [begin, end) of the rebuild's project into the share's rows.
void CollectRows(DlgMain& dialog, RowContext& context, unsigned begin, unsigned end)
{
    KV_Project* project = context.start.project;
    for (unsigned i = begin; i < end; ++i)
    {
        // One issue the library cannot describe leaves out that issue only.
        try
        {
            KV_Issue* issue = project->GetIssueByIndex(i);
            if (issue != nullptr)
                AdmitRow(dialog, context, issue, static_cast<int>(i), issue->HasChanges());
        }
        catch (...)
        {
            LogDroppedException("DlgMain::LoadIssueList (one issue's row)");
        }
    }
}

// The favourites icon a row shows in the shown column (-1: not shown); 0 for none.
short FavoritesIcon(KV_Issue* issue, short column)
{
    if (!Main::bOnlineMode)
        return 0;
    const short icon = Main::GetFavoritesIcon(issue);
    return icon > 0 && column >= 0 ? icon : 0;
}

// Icons and text colour of the row of the project's issue at index; columns as shown positions, -1 when hidden.
RowLooks ReadRowLooks(KV_Project* project, int index, bool changed, short favoritesColumn, short actionColumn)
{
    RowLooks looks;
    try
    {
        KV_Issue* issue = project->GetIssueByIndex(static_cast<unsigned>(index));
        looks.favoritesIcon = FavoritesIcon(issue, favoritesColumn);
        if (changed)
        {
            short icon = !issue->IsIncludedInPublish() ? iconChangedNotMarked
                         : Main::bOnlineMode           ? iconChangedMarkedServer
                                                       : iconChangedMarkedFile;
            try
            {
                if (issue->HasActiveError() && Main::GetPublishIssueProblems().count(issue->GetGuid()) != 0
                    && publishProblemCodes.count(static_cast<int>(issue->GetActiveError()->GetCode())) != 0)
                    icon = iconPublishProblem;
            }
            catch (...)
            {
                // The change icon chosen above stays.
                LogDroppedException("DlgMain: publish problem of a row");
            }
            if (actionColumn >= 0)
                looks.changeIcon = icon;
        }
        DG_Color color = Color(0x4C00, 0x4B00, 0x4B00);
        const unsigned status = issue->GetStatus();
        if (issue->IsDeleted())
            color = Color(0xFF00, 0x0000, 0x0000);
        else if (status == 2)
            color = Color(0x6C00, 0x6C00, 0x6C00);
        else if (status == 1)
            color = issue->IsApprovalComplete() ? Color(0x0000, 0xC500, 0xE500) : Color(0x7100, 0x3F00, 0xEA00);
        else if (Main::bOnlineMode && issue->GetDeadlineStatus() == 3)
            color = Color(0xF400, 0x6F00, 0x5D00);
        looks.color = color;
        looks.colored = true;
    }
    catch (...)
    {
        // A row the library cannot describe keeps the looks read so far.
        LogDroppedException("DlgMain: looks of a row");
    }
    return looks;
}

void ShowRowLooks(short dialogId, short row, const RowLooks& looks, short favoritesColumn, short actionColumn)
{
    const short list = Items::IssueList;
    if (looks.favoritesIcon > 0)
        DGListSetTabItemIcon(dialogId, list, row, static_cast<short>(favoritesColumn + 1), looks.favoritesIcon);
    if (looks.changeIcon > 0)
        DGListSetTabItemIcon(dialogId, list, row, static_cast<short>(actionColumn + 1), looks.changeIcon);
    if (looks.colored)
        DGListSetItemColor(dialogId, list, row, looks.color);
}

} // namespace

// Rows of equal keys stay in issue order both ways: the order is the same
// whether the rows were sorted at once or in shares and merged.
bool sortUp(const IssueItem& a, const IssueItem& b)
{
    if (a.iHasChanges != b.iHasChanges)
        return a.iHasChanges > b.iHasChanges;
    if (a.usSortKey != b.usSortKey)
        return a.usSortKey < b.usSortKey;
    return a.iIndex < b.iIndex;
}

bool sortDown(const IssueItem& a, const IssueItem& b)
{
    if (a.iHasChanges != b.iHasChanges)
        return a.iHasChanges > b.iHasChanges;
    if (a.usSortKey != b.usSortKey)
        return b.usSortKey < a.usSortKey;
    return a.iIndex < b.iIndex;
}

namespace {

using ItemIterator = std::vector<IssueItem>::iterator;

// Each row's key: the sorted column's part of its sort texts.
void KeyRows(ItemIterator begin, ItemIterator end, short sorted)
{
    for (ItemIterator item = begin; item != end; ++item)
        SortPartInto(item->usSortTexts, sorted, item->usSortKey);
}

// Sorts by sortUp (up) or sortDown. Lambdas rather than function pointers: the comparison inlines.
void SortRows(ItemIterator begin, ItemIterator end, bool up)
{
    if (up)
        std::sort(begin, end, [](const IssueItem& a, const IssueItem& b) { return sortUp(a, b); });
    else
        std::sort(begin, end, [](const IssueItem& a, const IssueItem& b) { return sortDown(a, b); });
}

using Run = std::pair<ItemIterator, ItemIterator>;

// The sorted runs' rows moved into out, in the order SortRows gives.
void MergeInto(std::vector<Run> runs, ItemIterator out, bool up)
{
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const Run& run) { return run.first == run.second; }),
               runs.end());
    // A heap whose top is the run that comes first.
    const auto later = [up](const Run& a, const Run& b) {
        return up ? sortUp(*b.first, *a.first) : sortDown(*b.first, *a.first);
    };
    std::make_heap(runs.begin(), runs.end(), later);
    while (!runs.empty())
    {
        std::pop_heap(runs.begin(), runs.end(), later);
        Run& run = runs.back();
        *out++ = std::move(*run.first++);
        if (run.first == run.second)
            runs.pop_back();
        else
            std::push_heap(runs.begin(), runs.end(), later);
    }
}

// The sorted runs' rows moved into rows (empty before), in the order SortRows
// gives. The merged order is cut at rows sampled evenly from the runs; each
// cut's part of every run is merged in a share of its own.
void MergeRows(const std::vector<Run>& runs, std::vector<IssueItem>& rows, bool up)
{
    const auto before = [up](const IssueItem& a, const IssueItem& b) { return up ? sortUp(a, b) : sortDown(a, b); };
    std::size_t total = 0;
    for (const Run& run : runs)
        total += static_cast<std::size_t>(run.second - run.first);
    const unsigned cuts = ShareCount(total);
    std::vector<const IssueItem*> samples;
    const std::size_t samplesPerRun = 8;
    for (const Run& run : runs)
    {
        const std::size_t size = static_cast<std::size_t>(run.second - run.first);
        for (std::size_t sample = 1; size > 0 && sample <= samplesPerRun; ++sample)
            samples.push_back(&*(run.first + static_cast<std::ptrdiff_t>(size * sample / (samplesPerRun + 1))));
    }
    std::sort(samples.begin(), samples.end(),
              [&before](const IssueItem* a, const IssueItem* b) { return before(*a, *b); });
    // bounds[cut][run]: the run's first row of the cut; the last cut ends at the runs' ends.
    std::vector<std::vector<ItemIterator>> bounds(cuts + 1);
    std::vector<std::size_t> outStarts(cuts + 1, 0);
    for (unsigned cut = 0; cut <= cuts; ++cut)
        for (const Run& run : runs)
        {
            ItemIterator bound = cut == 0 ? run.first : run.second;
            if (cut > 0 && cut < cuts && !samples.empty())
                bound = std::lower_bound(run.first, run.second, *samples[samples.size() * cut / cuts], before);
            bounds[cut].push_back(bound);
            outStarts[cut] += static_cast<std::size_t>(bound - run.first);
        }
    rows.resize(total);
    RunShares(ShareStarts(cuts, cuts), [&](unsigned cut, std::size_t, std::size_t) {
        std::vector<Run> parts;
        for (std::size_t run = 0; run < runs.size(); ++run)
            parts.emplace_back(bounds[cut][run], bounds[cut + 1][run]);
        MergeInto(std::move(parts), rows.begin() + static_cast<std::ptrdiff_t>(outStarts[cut]), up);
    });
}

} // namespace

std::map<unsigned, std::wstring> GetCustomSelectFieldLabels(KV_Project* project, KV_FieldId fieldId)
{
    std::map<unsigned, std::wstring> labels;
    if (project == nullptr || !project->HasField(fieldId))
        return labels;
    const KV_Field* field = project->GetFieldById(fieldId);
    if (field == nullptr)
        return labels;
    const unsigned count = field->GetNumberOfOptions();
    for (unsigned i = 0; i < count; ++i)
        if (const KV_Enumeration* option = field->GetOptionByIndex(i))
            labels[i] = option->GetLabel();
    return labels;
}

std::wstring GetCustomSelectFieldLabel(KV_Project* project, KV_FieldId fieldId, unsigned value)
{
    const std::map<unsigned, std::wstring> labels = GetCustomSelectFieldLabels(project, fieldId);
    const auto found = labels.find(value);
    return found != labels.end() ? found->second : std::wstring();
}

void DlgMain::LoadIssueList(bool keepRows)
{
    ClearLists();
    KV_Project* project = ListProject();
    if (project == nullptr)
        return;
    const unsigned custom1Options = OptionCount(project, KV_FieldId::CustomSelect1);
    const unsigned custom2Options = OptionCount(project, KV_FieldId::CustomSelect2);

    const short list = Items::IssueList;
    DGListDisableDraw(m_shDlgId, list);
    m_bListLoading = true;
    m_bTooManyIssues = false;
    InitializeIssueSummary(project);
    try
    {
        bool keyedAndSorted = false;
        if (!keepRows)
        {
            bJumpToIssue = false;
            keyedAndSorted = CollectIssueRows(project, custom1Options, custom2Options);
        }
        if (m_vIssueItems.empty())
            ClearMiddleSectionFields();
        if (!keyedAndSorted)
        {
            // Keyed and sorted in shares, then merged.
            const short sorted = m_headers.GetSortedHeaderIndex();
            const bool up = m_headers.GetSortedUp();
            const std::vector<std::size_t> starts = ShareStarts(m_vIssueItems.size(), ShareCount(m_vIssueItems.size()));
            std::vector<Run> runs;
            for (std::size_t share = 0; share + 1 < starts.size(); ++share)
                runs.emplace_back(m_vIssueItems.begin() + static_cast<std::ptrdiff_t>(starts[share]),
                                  m_vIssueItems.begin() + static_cast<std::ptrdiff_t>(starts[share + 1]));
            RunShares(starts, [&runs, sorted, up](unsigned share, std::size_t, std::size_t) {
                KeyRows(runs[share].first, runs[share].second, sorted);
                SortRows(runs[share].first, runs[share].second, up);
            });
            if (runs.size() > 1)
            {
                std::vector<IssueItem> merged;
                MergeRows(runs, merged, up);
                m_vIssueItems.swap(merged);
            }
        }

        // The looks of the rows that go in are read from the model first, in shares.
        const std::size_t shown = std::min<std::size_t>(m_vIssueItems.size(), MaxIssueRows);
        std::vector<RowLooks> looks(shown);
        const short favoritesColumn = m_headers.GetVisibleHeaderPosition(IssueColumnHeaders::ColumnFavorites);
        const short actionColumn = m_headers.GetVisibleHeaderPosition(IssueColumnHeaders::ColumnAction);
        RunShares(ShareStarts(shown, ShareCount(shown)), [&](unsigned, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                looks[i] = ReadRowLooks(project, m_vIssueItems[i].iIndex, m_vIssueItems[i].iHasChanges != 0,
                                        favoritesColumn, actionColumn);
        });
        short rows = 0;
        for (const IssueItem& item : m_vIssueItems)
        {
            if (rows >= MaxIssueRows)
            {
                m_bTooManyIssues = true;
                break;
            }
            DGListInsertItem(m_shDlgId, list, DG_LIST_BOTTOM);
            ++rows;
            SetRowCells(m_shDlgId, list, DG_LIST_BOTTOM, item.cells);
            DGListSetItemUserData(m_shDlgId, list, DG_LIST_BOTTOM, item.iIndex);
            ShowRowLooks(m_shDlgId, rows, looks[static_cast<std::size_t>(rows - 1)], favoritesColumn, actionColumn);
        }

        if (rows > 0)
        {
            short selected = bJumpToIssue ? 0 : 1;
            for (short row = 1; bJumpToIssue && row <= rows; ++row)
                if (DGListGetItemUserData(m_shDlgId, list, row) == static_cast<DGUserData>(uiIssueIdxToJumpTo))
                {
                    selected = row;
                    break;
                }
            if (selected > 0)
                DGListSelectItem(m_shDlgId, list, selected);
            if (GetCurrentIssue())
            {
                iIssueIdxOnClick = iIssueIndex;
                iIssueIdxOnChange = iIssueIndex;
                UpdateSelectedIssue();
            }
        }
        EnableDisableControls();
    }
    catch (...)
    {
        // The list keeps the rows inserted so far.
        LogDroppedException("DlgMain::LoadIssueList");
    }
    SetListBackgroundColors(list);
    SetFilterInfo();
    m_bListLoading = false;
    DGListEnableDraw(m_shDlgId, list);
    if (!bFilterOnText)
        DGSetItemText(m_shDlgId, Items::TextFilterEdit, GS::UniString());
}

bool DlgMain::CollectIssueRows(KV_Project* project, unsigned custom1Options, unsigned custom2Options)
{
    // The last rebuild's rows keep the room of their texts for this one.
    std::vector<IssueItem> spares;
    spares.swap(m_vIssueItems);
    // The shares read the model and what the rebuild starts with only: the
    // filter text is read from its item here, on this thread, before they start.
    const IssueListRules rules(PaletteFilter(m_shDlgId, custom1Options, custom2Options));
    RebuildStart start(project, &rules);
    start.sorted = m_headers.GetSortedHeaderIndex();
    const unsigned count = project->GetNumberOfIssues();
    const unsigned shares = ShareCount(count);
    const std::vector<std::size_t> starts = ShareStarts(count, shares);
    std::vector<RowBatch> batches(shares);
    // Each share takes its part of the spare rows: a filter admits about as
    // many rows in every share, so none makes new rows while others have spares.
    const std::size_t spareCount = spares.size();
    for (unsigned share = 0; share < shares; ++share)
    {
        RowBatch& batch = batches[share];
        const std::size_t size = starts[share + 1] - starts[share];
        batch.items.reserve(size);
        const std::size_t part =
            count > 0 ? spareCount * starts[share + 1] / count - spareCount * starts[share] / count : 0;
        const std::size_t taken = std::min(part, spares.size());
        batch.spares.assign(std::make_move_iterator(spares.end() - static_cast<std::ptrdiff_t>(taken)),
                            std::make_move_iterator(spares.end()));
        spares.resize(spares.size() - taken);
    }
    // Each share of several also sorts its rows (keyed as they were made); they are merged below.
    const bool up = m_headers.GetSortedUp();
    RunShares(starts, [&](unsigned share, std::size_t begin, std::size_t end) {
        RowBatch& batch = batches[share];
        RowContext context(start, batch);
        CollectRows(*this, context, static_cast<unsigned>(begin), static_cast<unsigned>(end));
        if (shares == 1)
            return;
        SortRows(batch.items.begin(), batch.items.end(), up);
    });
    // Taken in index order, the jump target is that of one pass over all issues.
    for (const RowBatch& batch : batches)
        if (batch.jump)
        {
            bJumpToIssue = true;
            uiIssueIdxToJumpTo = batch.jumpIndex;
        }
    if (shares == 1)
    {
        m_vIssueItems = std::move(batches.front().items);
        return false;
    }
    std::vector<Run> runs;
    for (RowBatch& batch : batches)
        runs.emplace_back(batch.items.begin(), batch.items.end());
    MergeRows(runs, m_vIssueItems, up);
    return true;
}

bool DlgMain::AddItemToIssueList(KV_Issue* issue, int index, short, unsigned custom1Options, unsigned custom2Options,
                                 bool hasChanges, bool)
{
    KV_Project* project = ListProject();
    if (project == nullptr)
        return false;
    const IssueListRules rules(PaletteFilter(m_shDlgId, custom1Options, custom2Options));
    const RebuildStart start(project, &rules);
    RowBatch batch;
    RowContext context(start, batch);
    if (!AdmitRow(*this, context, issue, index, hasChanges))
        return false;
    m_vIssueItems.push_back(std::move(batch.items.back()));
    if (batch.jump)
    {
        bJumpToIssue = true;
        uiIssueIdxToJumpTo = batch.jumpIndex;
    }
    return true;
}

void DlgMain::GetIssueDisplayStrings(KV_Issue* issue, GS::UniString& rowText, GS::UniString& sortTexts)
{
    const RebuildStart start(ListProject(), nullptr);
    RowBatch none;
    RowContext context(start, none);
    JoinedRow row(*this, rowText, sortTexts);
    RowTexts(*this, context, issue, row);
}

GS::UniString DlgMain::GetSortString(const GS::UniString& sortTexts)
{
    GS::UniString key;
    SortPartInto(sortTexts, m_headers.GetSortedHeaderIndex(), key);
    return key;
}

void DlgMain::SetListItemText(short list, short row, const GS::UniString& text)
{
    std::vector<GS::UniString> cells;
    IssueItem::SplitRow(text, cells);
    SetRowCells(m_shDlgId, list, row, cells);
}

void DlgMain::SetIssueIconAndColor(int index, short row)
{
    try
    {
        DrawIssueRow(index, ListProject()->GetIssueByIndex(static_cast<unsigned>(index))->HasChanges(), row);
    }
    catch (...)
    {
        // A row the library cannot describe keeps its looks.
        LogDroppedException("DlgMain::SetIssueIconAndColor");
    }
}

void DlgMain::DrawIssueRow(int index, bool changed, short row)
{
    const short favoritesColumn = m_headers.GetVisibleHeaderPosition(IssueColumnHeaders::ColumnFavorites);
    const short actionColumn = m_headers.GetVisibleHeaderPosition(IssueColumnHeaders::ColumnAction);
    ShowRowLooks(m_shDlgId, row, ReadRowLooks(ListProject(), index, changed, favoritesColumn, actionColumn),
                 favoritesColumn, actionColumn);
}

void DlgMain::UpdateFavoritesIcon(KV_Issue* issue, short row)
{
    const short column = m_headers.GetVisibleHeaderPosition(IssueColumnHeaders::ColumnFavorites);
    const short icon = FavoritesIcon(issue, column);
    if (icon > 0)
        DGListSetTabItemIcon(m_shDlgId, Items::IssueList, row, static_cast<short>(column + 1), icon);
}

void DlgMain::SetListBackgroundColors(short list)
{
    const DG_Color odd = Color(0xFFFF, 0xFFFF, 0xFFFF);
    const DG_Color even = Color(0xF500, 0xF500, 0xF500);
    const short count = DGListGetItemCount(m_shDlgId, list);
    for (short row = 1; row > 0 && row <= count; ++row)
        DGListSetItemBackgroundColor(m_shDlgId, list, row, row % 2 == 1 ? odd : even);
}

void DlgMain::InitializeIssueSummary(KV_Project* project)
{
    struct SummaryRow
    {
        const char* key;
        bool onlineOnly;
    };
    static const SummaryRow rows[] = {
        {"GUI_COLUMN_NR", false},           {"GUI_COLUMN_MODIFIED", false},
        {"GUI_COLUMN_TITLE", false},        {"GUI_LBL_ISSUE_DESCRIPTION", false},
        {"GUI_COLUMN_ASSIGNED", false},     {"GUI_LBL_ISSUE_AREA", true},
        {"GUI_COLUMN_STATUS", false},       {"GUI_LBL_ISSUE_CREATOR", false},
        {"GUI_COLUMN_FAVORITES", true},     {"GUI_LBL_ISSUE_TYPE", false},
        {"ISSUE_LBL_LABELS_TITLE", true},   {"GUI_LBL_ISSUE_MILESTONE", false},
        {"GUI_LBL_ISSUE_DEADLINE", false},  {"GUI_LBL_ISSUE_PRIORITY", false},
        {"GUI_LBL_ISSUE_VISIBILITY", true}, {"GUI_LBL_ISSUE_APPROVAL", true},
    };
    static const std::pair<const char*, KV_FieldId> customRows[] = {
        {"GUI_LBL_CUSTOM_ONE", KV_FieldId::CustomSelect1},
        {"GUI_LBL_CUSTOM_TWO", KV_FieldId::CustomSelect2},
        {"GUI_LBL_CUSTOM_THREE", KV_FieldId::CustomText1},
        {"GUI_LBL_CUSTOM_FOUR", KV_FieldId::CustomText2},
    };
    DGListDeleteItem(m_shDlgId, Items::SummaryList, 0);
    std::fill(std::begin(m_shSummaryRows), std::end(m_shSummaryRows), static_cast<short>(-1));
    short count = 0;
    short slot = 0;
    for (const SummaryRow& row : rows)
    {
        if (!row.onlineOnly || Main::bOnlineMode)
            AddPropertyRowToSummaryList(count, row.key, m_shSummaryRows[slot], true);
        ++slot;
    }
    if (!Main::bOnlineMode)
        return;
    for (const auto& row : customRows)
        AddCustomPropertyRowToSummaryList(count, row.first, project, row.second, m_shSummaryRows[slot++]);
}

void DlgMain::AppendTexts(const GS::UniString& display, const GS::UniString& sort, GS::UniString& rowText,
                          GS::UniString& sortTexts, bool notFirst)
{
    if (notFirst)
        AppendTabulator(rowText, sortTexts);
    AppendCell(display, rowText);
    AppendCell(sort, sortTexts);
}

void DlgMain::AppendCell(const GS::UniString& cell, GS::UniString& texts)
{
    if (cell.FindFirst(u'\t') == GS::UniString::MaxUIndex)
    {
        texts += cell;
        return;
    }
    GS::UniString spaced = cell;
    SpaceOutTabs(spaced);
    texts += spaced;
}

void DlgMain::AppendText(const GS::UniString& text, GS::UniString& rowText, GS::UniString& sortTexts, bool notFirst)
{
    AppendTexts(text, text, rowText, sortTexts, notFirst);
}

void DlgMain::AppendTabulator(GS::UniString& rowText, GS::UniString& sortTexts)
{
    rowText += u'\t';
    sortTexts += u'\t';
}

GS::UniString DlgMain::GetAssignedTo(KV_Issue* issue) { return AssignedToText(Main::GetText("GUI_UNASSIGNED"), issue); }

std::wstring DlgMain::GetAuthor(KV_Issue* issue)
{
    return LibraryText([issue] {
        KV_User* creator = issue->GetCreator();
        return creator != nullptr ? creator->GetName() : std::wstring();
    });
}

std::wstring DlgMain::GetArea(KV_Issue* issue)
{
    return ValueLabel(ListProject(), issue, &KV_Project::GetAreaLabelByIndex, &KV_Issue::GetArea);
}

std::wstring DlgMain::GetType(KV_Issue* issue)
{
    return ValueLabel(ListProject(), issue, &KV_Project::GetIssueTypeLabelByIndex, &KV_Issue::GetType);
}

std::wstring DlgMain::GetMilestone(KV_Issue* issue)
{
    return ValueLabel(ListProject(), issue, &KV_Project::GetMilestoneLabelByIndex, &KV_Issue::GetMilestone);
}

std::wstring DlgMain::GetPriority(KV_Issue* issue)
{
    return ValueLabel(ListProject(), issue, &KV_Project::GetIssuePriorityLabelByIndex, &KV_Issue::GetPriority);
}

std::wstring DlgMain::GetVisiblefor(KV_Issue* issue)
{
    return ValueLabel(ListProject(), issue, &KV_Project::GetIssueVisibilityLabelByIndex, &KV_Issue::GetVisibility);
}

std::wstring DlgMain::GetDeadline(KV_Issue* issue)
{
    return LibraryText([issue] { return issue->GetDeadline(); });
}

std::wstring DlgMain::GetLabel(KV_Issue* issue) { return LabelsText(ListProject(), issue); }

std::wstring DlgMain::GetApproveal(KV_Issue* issue)
{
    std::wstring text;
    try
    {
        const unsigned count = issue->GetNumberOfApprovers();
        for (unsigned i = 0; i < count; ++i)
        {
            const KV_Approver approver = issue->GetApproverByIndex(i);
            if (approver.user == nullptr)
                continue;
            text += (text.empty() ? L"" : L", ") + approver.user->GetName();
        }
    }
    catch (...)
    {
        // The approvers read so far stand.
        LogDroppedException("DlgMain::GetApproveal");
    }
    return text;
}

std::wstring DlgMain::GetCustomselect(KV_Issue* issue, KV_FieldId fieldId)
{
    return CustomSelectText(ListProject(), issue, fieldId);
}

GS::UniString DlgMain::GetIssueNumberAsText(KV_Issue* issue)
{
    return issue->HasIndex() ? Ascii(std::to_string(issue->GetIndex())) : GS::UniString();
}

GS::UniString DlgMain::GetModifiedAsText(KV_Issue* issue)
{
    const std::wstring date = issue->GetEpochModifiedOn() == 0 ? issue->GetCreatedOn() : issue->GetModifiedOn();
    return Uni(date).GetPrefix(10);
}

GS::UniString DlgMain::GetLabels(KV_Project* project, KV_Issue* issue)
{
    std::wstring text;
    const unsigned count = issue->GetNumberOfLabels();
    for (unsigned i = 0; i < count; ++i)
        text += (i == 0 ? L"" : L", ") + project->GetIssueLabelLabelByIndex(issue->GetLabelByIndex(i));
    return Uni(text);
}

GS::UniString DlgMain::GetApprovers(KV_Issue* issue)
{
    GS::UniString text;
    const unsigned count = issue->GetNumberOfApprovers();
    for (unsigned i = 0; i < count; ++i)
    {
        const KV_Approver approver = issue->GetApproverByIndex(i);
        if (i > 0)
            text += GS::UniString(", ");
        text += Main::GetUsernameFromUserGUID(Main::ApproverGuid(approver));
        if (approver.approved)
            text += u'\u2714';
    }
    return text;
}

bool DlgMain::ComponentExistsInIssue(KV_Issue* issue, std::wstring ifcGlobalId)
{
    const unsigned count = issue->GetNumberOfViewPoints();
    for (unsigned i = 0; i < count; ++i)
    {
        KV_ViewPoint* viewpoint = issue->GetViewPointByIndex(i);
        if (viewpoint != nullptr && viewpoint->ContainsComponent(ifcGlobalId))
            return true;
    }
    return false;
}

void DlgMain::SetHeaderText(short list, short& headerItem, GS::UniString key)
{
    DGListSetHeaderItemText(m_shDlgId, list, headerItem, Main::GetText(key));
    ++headerItem;
}
