/*
 * Sets the enabled state, visibility and images of the palette's controls from the active project,
 * the current issue, the online flag and whether the issue list is empty. EnableDisableControls is
 * the guarded entry point: it counts the list rows and calls TryEnableDisableControls, which
 * applies every rule and hands the issue to the middle-section helpers. SetStatusLabel and
 * GetUserRoleText turn an issue status or a user's role into localized text through Main::GetText.
 */
#include "DlgMain.h"

#include "DroppedException.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_User.h"
#include "Main.h"

using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Operation;
using Korvalith_internal::KV_Project;
using Korvalith_internal::KV_TeamMemberRole;

namespace {

// Image ids for the publish button. The pending one is shown only in online mode when the project
// reports changes.
const short controlsPublishIcon = 32333;
const short controlsPublishPendingIcon = 32361;

// The status buttons the middle section can show. They are all hidden first, so each status shows
// only its own.
const short controlsStatusButtons[] = {DlgMainItems::ReopenButton, DlgMainItems::ResolveButton,
                                       DlgMainItems::ResolveCloseButton, DlgMainItems::CloseIssueButton,
                                       DlgMainItems::ReactivateButton};

// Text keys indexed by issue status. Named is their count, so SetStatusLabel also uses it as the
// "no status" value.
const char* const controlsStatusKeys[DlgMainStatus::Named] = {"STATUS_ACTIVE", "STATUS_RESOLVED", "STATUS_CLOSED"};

} // namespace

void DlgMain::EnableDisableControls()
{
    try
    {
        // The empty-list flag is passed on so that items needing a listed issue can be disabled.
        TryEnableDisableControls(DGListGetItemCount(m_shDlgId, DlgMainItems::IssueList) == 0);
    }
    catch (...)
    {
        // Without an active project nothing changes.
        LogDroppedException("EnableDisableControls");
    }
}

void DlgMain::EnableDisableControl(short item, bool on) { DGSetItemEnable(m_shDlgId, item, on); }

void DlgMain::TryEnableDisableControls(bool listEmpty)
{
    // Without a project (a failed open) every rule that needs one disables its item.
    KV_Project* project = Project::GetActiveOrNull();
    // m_pCurrentIssue is read only when there is a project and GetCurrentIssue reports an issue;
    // otherwise the rules below see no issue.
    KV_Issue* issue = project != nullptr && GetCurrentIssue() ? m_pCurrentIssue : nullptr;
    // Having no issue counts as usable; only a deleted issue blocks the list-dependent items.
    const bool usable = issue == nullptr || !issue->IsDeleted();
    const bool commenting =
        issue != nullptr && !issue->IsDeleted() && issue->IsOperationAllowed(KV_Operation::IssueCreateComment, nullptr);

    // The edit button follows only the comment list's selection, not the issue or the project.
    EnableDisableControl(DlgMainItems::EditCommentButton,
                         DGListGetSelected(m_shDlgId, DlgMainItems::CommentList, 0) > 0);
    EnableDisableControl(DlgMainItems::AddCommentButton, commenting);
    EnableDisableControl(DlgMainItems::AddIssueButton,
                         project != nullptr && project->IsOperationAllowed(KV_Operation::ProjectCreateIssue, nullptr));
    EnableDisableControl(DlgMainItems::FilterDialogButton, Main::bOnlineMode);
    EnableDisableControl(DlgMainItems::FavoritesFilterPopup, Main::bOnlineMode);
    EnableDisableControl(DlgMainItems::SaveBcfButton,
                         project != nullptr && project->IsOperationAllowed(KV_Operation::ProjectSave, nullptr));
    EnableDisableMiddleSection(issue);
    // A non-empty list leaves the delete button as it was; only an empty list disables it here.
    if (listEmpty)
        EnableDisableControl(DlgMainItems::DeleteIssueButton, false);
    EnableDisableControl(DlgMainItems::PublishButton, iProjectIndex >= 0 && Main::bOnlineMode);
    const bool issueShown = project != nullptr && iIssueIndex >= 0 && !listEmpty && usable;
    EnableDisableControl(DlgMainItems::ZoomToButton, issueShown);
    EnableDisableControl(DlgMainItems::ViewpointInfoButton, issueShown);
    EnableDisableControl(DlgMainItems::EditIssueButton, issueShown);
    EnableDisableControl(DlgMainItems::CommentList, project != nullptr && !listEmpty && usable);

    // Offline, the status buttons are hidden whatever the issue. Online without an issue, they
    // keep their last visibility, because ShowMiddleSectionButtonsForIssue returns early.
    if (Main::bOnlineMode)
        ShowMiddleSectionButtonsForIssue(issue);
    else
        HideMiddleSectionButtons();

    DGSetItemImage(m_shDlgId, DlgMainItems::PublishButton,
                   Main::bOnlineMode && project != nullptr && project->HasChanges() ? controlsPublishPendingIcon
                                                                                    : controlsPublishIcon);
}

void DlgMain::EnableDisableMiddleSection(KV_Issue* issue)
{
    const bool hasIssue = issue != nullptr;
    // The send buttons need both an issue and typed text, so they stay disabled while the quick
    // comment box is empty.
    const bool hasText = !DGGetItemText(m_shDlgId, DlgMainItems::QuickCommentEdit).IsEmpty();
    EnableDisableControl(DlgMainItems::SendWithViewpointButton, hasIssue && hasText);
    EnableDisableControl(DlgMainItems::SendWithoutViewpointButton, hasIssue && hasText);
    EnableDisableControl(DlgMainItems::QuickCommentEdit, hasIssue);
    EnableDisableControl(DlgMainItems::QuickAssigneePopup, hasIssue);
}

void DlgMain::HideMiddleSectionButtons()
{
    for (short item : controlsStatusButtons)
        DGHideItem(m_shDlgId, item);
}

void DlgMain::ShowMiddleSectionButtonsForIssue(KV_Issue* issue)
{
    if (issue == nullptr)
        return;
    // An unknown status falls to default and leaves no status button shown.
    HideMiddleSectionButtons();
    switch (issue->GetStatus())
    {
    case DlgMainStatus::Active:
        DGShowItem(m_shDlgId, DlgMainItems::ResolveButton);
        DGShowItem(m_shDlgId, DlgMainItems::ResolveCloseButton);
        break;
    case DlgMainStatus::Resolved:
        DGShowItem(m_shDlgId, DlgMainItems::CloseIssueButton);
        DGShowItem(m_shDlgId, DlgMainItems::ReactivateButton);
        break;
    case DlgMainStatus::Closed:
        DGShowItem(m_shDlgId, DlgMainItems::ReopenButton);
        break;
    default:
        break;
    }
}

void DlgMain::SetStatusLabel()
{
    KV_Issue* issue = GetCurrentIssue() ? m_pCurrentIssue : nullptr;
    GS::UniString text = Main::GetText("TEXT_STATUS") + "  ";
    // Without an issue, status becomes Named, which fails the bound check, so the label is only
    // the prefix. A status at or above Named is treated the same way and never indexes the key
    // table.
    const unsigned status = issue != nullptr ? issue->GetStatus() : unsigned{DlgMainStatus::Named};
    if (status < DlgMainStatus::Named)
        text += Main::GetText(controlsStatusKeys[status]);
    DGSetItemText(m_shDlgId, DlgMainItems::StatusText, text);
}

GS::UniString DlgMain::GetUserRoleText(unsigned userIndex)
{
    try
    {
        KV_Project* project = Main::GetActiveProject();
        const Korvalith_internal::KV_User* user = project != nullptr ? project->GetUserByIndex(userIndex) : nullptr;
        // A missing project or user gives an empty string, the same as a role outside the four
        // handled below.
        if (user == nullptr)
            return GS::UniString();
        switch (user->GetRole())
        {
        case KV_TeamMemberRole::ProjectLeader:
            return Main::GetText("UI_TMR_PROJECT_LEADER");
        case KV_TeamMemberRole::Editor:
            return Main::GetText("UI_TMR_EDITOR");
        case KV_TeamMemberRole::Reviewer:
            return Main::GetText("UI_TMR_REVIEWER");
        case KV_TeamMemberRole::Viewer:
            return Main::GetText("UI_TMR_VIEWER");
        }
    }
    catch (...)
    {
        // No such user is the normal "no role" answer.
    }
    return GS::UniString();
}
