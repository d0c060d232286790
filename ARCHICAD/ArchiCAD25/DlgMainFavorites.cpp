/*
 * Keeps the palette's issue filter and favourite sets in step with the global filter state in Main
 * and with the saved recent-project records. RunIssueFilterDialog passes copies of the globals to
 * the filter dialog. On confirm, ApplyIssueFilter writes them back, refreshes the project, saves
 * them to the matching project record when online, and reloads the list. The favourite buttons
 * read and toggle the current issue's membership in three sets. FiltersValid checks the global
 * filter indexes against a project and clears those that no longer resolve.
 */
#include "DlgMain.h"

#include "CData.h"
#include "IssueFilterView.h"
#include "KV_Enumeration.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"
#include "Main.h"
#include "TypeConv.h"

#include <functional>

// Favourites of the selected issue and the palette's filter state.

using namespace Korvalith_internal;

namespace {

using FavItems = DlgMainItems::Item;

// Each array is indexed by favourites set 0 to 2, in the order of the three buttons that start at
// FavoritesRedButton.
const short favPlainIcons[3] = {32350, 32351, 32352};
const short favSetIcons[3] = {32357, 32358, 32359};
const char* const favSetKeys[3] = {"GUI_MENU_SET_RED_FAVORITE", "GUI_MENU_SET_YELLOW_FAVORITE",
                                   "GUI_MENU_SET_GREEN_FAVORITE"};
const char* const favResetKeys[3] = {"GUI_MENU_RESET_RED_FAVORITE", "GUI_MENU_RESET_YELLOW_FAVORITE",
                                     "GUI_MENU_RESET_GREEN_FAVORITE"};

// Changes the recent-project record of the open server project and saves the settings; nothing without one.
void FavUpdateProjectRecord(const std::function<void(CData::ProjectInfo&)>& change)
{
    // The records are copied, changed and written back whole. Only the first record matching both
    // the project guid and the service is changed, and settings are saved only when a record
    // matches.
    GS::Array<CData::ProjectInfo> records = CData::GetMRUs_Project();
    for (std::size_t i = 0; i < records.GetSize(); ++i)
        if (records[i].sProjectGuid == Main::m_sCurrentProjectGuid && records[i].sService == Main::m_sCurrentSpace)
        {
            change(records[i]);
            CData::SetMRUs_Project(records);
            CData::SaveSettings();
            return;
        }
}

void FavShowMessage(const char* key)
{
    Main::ShowMessage(GS::UniString(), Main::GetText(key), GS::UniString(), Main::TEXT_OK, GS::UniString(),
                      GS::UniString(), DG_INFORMATION);
}

} // namespace

void DlgMain::ApplyIssueFilter(bool hideInvisibleForAll, bool showActive, bool showResolved, bool showClosed,
                               bool showToApprove, int milestone, int label, int area, int type, int custom1,
                               int custom2, GS::UniString assignedToEmail, GS::UniString createdByEmail, int priority,
                               int deadline)
{
    // With no project selected nothing is stored or refreshed, but the list is still reloaded
    // below.
    if (iProjectIndex != -1)
    {
        try
        {
            Main::bHideInvisibleForAll = hideInvisibleForAll;
            Main::bShowActive = showActive;
            Main::bShowResolved = showResolved;
            Main::bShowClosed = showClosed;
            Main::bShowToApprove = showToApprove;
            Main::iFilterMilestoneIndex = milestone;
            Main::iFilterLabelIndex = label;
            Main::iFilterAreaIndex = area;
            Main::iFilterTypeIndex = type;
            Main::iFilterCustom1Index = custom1;
            Main::iFilterCustom2Index = custom2;
            Main::usFilterAssignedToEmail = assignedToEmail;
            Main::usFilterCreatedByEmail = createdByEmail;
            Main::iFilterPriorityIndex = priority;
            Main::iFilterDeadline = deadline;
            // Applying a filter drops any favourites filter, both in Main and in the popup.
            Main::iFilterFavoriteIndex = -1;
            DGSetItemValLong(m_shDlgId, FavItems::FavoritesFilterPopup, DlgMainFavoritesFilter::NoFilter);
            Main::UpdateCurrentProjectInfo();
            CData::GetSettings();
            // The filter counts as "assigned to me" only when the email is set and equals the
            // project manager's active user after conversion to UniString.
            const bool assignedToMe =
                !assignedToEmail.IsEmpty()
                && assignedToEmail == TypeConv::Wstring2UniString(Main::GetProjectManager()->GetActiveUser());
            Main::SetIssueSelectionFilter(assignedToMe, showActive, showResolved, showClosed, showToApprove);
            // The globals above are already set if the refresh throws. A KV_Exception then only
            // shows a message, chosen by whether its code is ConnectionProblem.
            Main::GetActiveProject()->Refresh();
            // Only online sessions write the filter into the recent-project record.
            if (Main::bOnlineMode)
                FavUpdateProjectRecord([&](CData::ProjectInfo& record) {
                    record.bHideInvisibleForAll = hideInvisibleForAll;
                    record.bShowActive = showActive;
                    record.bShowResolved = showResolved;
                    record.bShowClosed = showClosed;
                    record.bShowToApprove = showToApprove;
                    record.iMilestoneIndex = milestone;
                    record.iLabelIndex = label;
                    record.iAreaIndex = area;
                    record.iTypeIndex = type;
                    record.iCustom1Index = custom1;
                    record.iCustom2Index = custom2;
                    record.sAssignedTo = assignedToEmail;
                    record.sCreatedBy = createdByEmail;
                    record.iPriorityIndex = priority;
                    record.iDeadline = deadline;
                });
        }
        catch (const KV_Exception& e)
        {
            FavShowMessage(e.GetErrorCode() == KV_ErrorCode::ConnectionProblem ? "TEXT_REFRESH_ERROR_CONN"
                                                                               : "TEXT_REFRESH_ERROR");
        }
    }
    // The reload runs whether or not the refresh succeeded. The too-many-issues message follows it
    // when LoadIssueList has set the flag.
    Load_MRUsProject();
    LoadIssueList(false);
    if (m_bTooManyIssues)
        FavShowMessage("TEXT_TOO_MANY_ISSUES_FOR_LIST");
}

void DlgMain::RunIssueFilterDialog()
{
    // The dialog gets copies, and Main's globals change only through ApplyIssueFilter when Show
    // returns true.
    bool hideInvisibleForAll = Main::bHideInvisibleForAll;
    bool showToApprove = Main::bShowToApprove;
    bool showActive = Main::bShowActive;
    bool showResolved = Main::bShowResolved;
    bool showClosed = Main::bShowClosed;
    int milestone = Main::iFilterMilestoneIndex;
    int label = Main::iFilterLabelIndex;
    int area = Main::iFilterAreaIndex;
    int type = Main::iFilterTypeIndex;
    int custom1 = Main::iFilterCustom1Index;
    int custom2 = Main::iFilterCustom2Index;
    GS::UniString assignedTo = Main::usFilterAssignedToEmail;
    GS::UniString createdBy = Main::usFilterCreatedByEmail;
    int priority = Main::iFilterPriorityIndex;
    int deadline = Main::iFilterDeadline;
    IssueFilterView view;
    // The dialog takes the to-approve flag second; ApplyIssueFilter takes it fifth.
    if (view.Show(iProjectIndex, Main::bOnlineMode, hideInvisibleForAll, showToApprove, showActive, showResolved,
                  showClosed, milestone, label, area, type, custom1, custom2, assignedTo, createdBy, priority,
                  deadline))
        ApplyIssueFilter(hideInvisibleForAll, showActive, showResolved, showClosed, showToApprove, milestone, label,
                         area, type, custom1, custom2, assignedTo, createdBy, priority, deadline);
}

void DlgMain::SetCurrentFavoritesFilter(int entry)
{
    // Popup entries RedSet through GreenSet become set indexes counted from 0: RedSet gives 0 and
    // the next entry gives 1. Any other entry, such as no filter, gives -1.
    Main::iFilterFavoriteIndex = entry >= DlgMainFavoritesFilter::RedSet && entry <= DlgMainFavoritesFilter::GreenSet
                                     ? entry - DlgMainFavoritesFilter::RedSet
                                     : -1;
    // The choice is saved to the project record only in online mode with a project guid set.
    if (Main::bOnlineMode && !Main::m_sCurrentProjectGuid.IsEmpty())
    {
        const int favorites = Main::iFilterFavoriteIndex;
        FavUpdateProjectRecord([favorites](CData::ProjectInfo& record) { record.iFavoritesIndex = favorites; });
    }
    LoadIssueList(false);
}

void DlgMain::ToggleFavoritesSet(int set)
{
    // Without a current issue nothing changes, not even the buttons or the focus.
    if (!GetCurrentIssue())
        return;
    KV_Issue* issue = m_pCurrentIssue;
    try
    {
        // Only the toggled set changes: a refused change leaves the issue's other sets alone.
        if (Main::IssueIsInFavoritesSet(issue, static_cast<unsigned>(set)))
            issue->RemoveFavoritesSet(static_cast<unsigned>(set));
        else
            issue->AddFavoritesSet(static_cast<unsigned>(set));
        // A changed issue is marked for the next publish and its row is updated; a KV_Exception
        // skips both.
        issue->IncludeInPublish(true);
        UpdateSelectedIssue();
    }
    catch (const KV_Exception&)
    {
        // Refused: the buttons show the membership as it is.
    }
    // The buttons are refreshed and focus returns to the list whether or not the toggle was
    // accepted.
    UpdateFavoritesButtons();
    DGSetFocus(m_shDlgId, FavItems::IssueList);
}

void DlgMain::UpdateFavoritesButtons()
{
    bool allowed = false;
    try
    {
        // Favourites need online mode, a current issue, and an author allowed IssueAddFavorite;
        // any exception leaves them disallowed.
        if (Main::bOnlineMode && GetCurrentIssue())
        {
            const KV_User* author = Main::GetActiveProject()->GetAuthor();
            allowed = author != nullptr && author->IsOperationAllowed(KV_Operation::IssueAddFavorite);
        }
    }
    catch (...)
    {
        // No project or author is the normal "not allowed".
        allowed = false;
    }
    // Button items are consecutive from FavoritesRedButton. A disallowed set shows its plain icon
    // and is disabled, and the text filled by GetSetResetFavoritesText is discarded, since only
    // the icon is used.
    for (int set = 0; set < 3; ++set)
    {
        const short item = static_cast<short>(FavItems::FavoritesRedButton + set);
        GS::UniString text;
        short icon = favPlainIcons[set];
        if (allowed)
            GetSetResetFavoritesText(set, text, icon);
        DGSetItemImage(m_shDlgId, item, icon);
        EnableDisableControl(item, allowed);
    }
}

bool DlgMain::GetSetResetFavoritesText(int set, GS::UniString& text, short& icon)
{
    // Without a current issue the outputs stay as the caller set them.
    if (!GetCurrentIssue())
        return false;
    if (set < 0 || set > 2)
    {
        text = GS::UniString();
        icon = favPlainIcons[0];
        return false;
    }
    const bool member = Main::IssueIsInFavoritesSet(m_pCurrentIssue, static_cast<unsigned>(set));
    text = Main::GetText(member ? favResetKeys[set] : favSetKeys[set]);
    // Example: for set 1 with the issue a member, the result is favResetKeys[1] text and
    // favSetIcons[1]. Without membership it is favSetKeys[1] text and favPlainIcons[1].
    icon = member ? favSetIcons[set] : favPlainIcons[set];
    return true;
}

void DlgMain::SetFilterInfo()
{
    try
    {
        m_usFilterInfo = Main::GetGlobalFilterInfo();
    }
    catch (...)
    {
        // Without a project there is no filter to describe.
        m_usFilterInfo = GS::UniString();
    }
    DGSetItemText(m_shDlgId, FavItems::FilterInfoText, m_usFilterInfo);
}

bool DlgMain::FiltersValid(int projectIndex)
{
    // A project index that the manager cannot resolve to a KV_Project returns false and leaves
    // every filter as it is.
    KV_Project* project =
        dynamic_cast<KV_Project*>(Main::GetProjectManager()->GetProjectByIndex(static_cast<unsigned>(projectIndex)));
    if (project == nullptr)
        return false;
    bool valid = true;
    // check clears an index whose lookup rejects it or throws, so each call both tests and repairs
    // the global filter. Negative indexes mean no filter and pass.
    const auto check = [&valid](std::int32_t& index, const std::function<bool(unsigned)>& active) {
        if (index < 0)
            return;
        bool ok = false;
        try
        {
            ok = active(static_cast<unsigned>(index));
        }
        catch (...)
        {
            // A refused lookup is the normal "not valid".
            ok = false;
        }
        if (!ok)
        {
            index = -1;
            valid = false;
        }
    };
    check(Main::iFilterMilestoneIndex, [project](unsigned i) { return project->GetMilestoneActiveByIndex(i); });
    check(Main::iFilterLabelIndex, [project](unsigned i) { return project->GetIssueLabelActiveByIndex(i); });
    check(Main::iFilterAreaIndex, [project](unsigned i) { return project->GetAreaActiveByIndex(i); });
    check(Main::iFilterTypeIndex, [project](unsigned i) { return project->GetIssueTypeActiveByIndex(i); });
    // Both custom filters use the same rule against their own select field: the index must be
    // below the field's option count.
    for (const auto& custom : {std::make_pair(&Main::iFilterCustom1Index, KV_FieldId::CustomSelect1),
                               std::make_pair(&Main::iFilterCustom2Index, KV_FieldId::CustomSelect2)})
        check(*custom.first, [project, custom](unsigned i) {
            const KV_Field* field = project->GetFieldById(custom.second);
            if (field == nullptr || i >= field->GetNumberOfOptions())
                return false;
            // Option 0 stands even when inactive.
            const KV_Enumeration* option = field->GetOptionByIndex(i);
            return i == 0 || (option != nullptr && option->IsActive());
        });
    // An empty email means no filter, and the unassigned text passes only for assigned-to. Any
    // other email must resolve to a project user, or it is cleared.
    const auto checkUser = [&valid, project](GS::UniString& email, bool keepUnassigned) {
        if (email.IsEmpty() || (keepUnassigned && email == Main::GetText("GUI_UNASSIGNED")))
            return;
        unsigned index = 0;
        bool known = false;
        try
        {
            known = Main::GetUserIndexByEmail(project, email, index);
        }
        catch (...)
        {
            // A refused lookup is the normal "unknown".
            known = false;
        }
        if (!known)
        {
            email = GS::UniString();
            valid = false;
        }
    };
    checkUser(Main::usFilterAssignedToEmail, true);
    checkUser(Main::usFilterCreatedByEmail, false);
    check(Main::iFilterPriorityIndex, [project](unsigned i) { return project->GetIssuePriorityActiveByIndex(i); });
    // The favourites index is only checked here, not reset. A value outside -1 to 2 makes the
    // result false, even though other filters may already have been cleared.
    return valid && Main::iFilterFavoriteIndex >= -1 && Main::iFilterFavoriteIndex <= 2;
}
