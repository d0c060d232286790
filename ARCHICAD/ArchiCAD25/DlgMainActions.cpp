#include "DlgMain.h"

#include "Clippingplanes.h"
#include "DialogUtils.h"
#include "DlgTopic.h"
#include "KV_Comment.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_FieldId.h"
#include "KV_Issue.h"
#include "KV_Operation.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "Main.h"
#include "TypeConv.h"
#include "View.h"

#include <algorithm>
#include <string>

using namespace Korvalith_internal;

namespace {

using ActItems = DlgMainItems::Item;

bool ActionAllowed(const KV_Issue* issue, int operation)
{
    return issue->IsOperationAllowed(static_cast<KV_Operation>(operation), nullptr);
}

short ActionInform(const GS::UniString& text)
{
    return Main::ShowMessage(GS::UniString(), text, GS::UniString(), Main::TEXT_OK, GS::UniString(), GS::UniString(),
                             DG_INFORMATION);
}

bool ActionAsk(const char* key)
{
    return Main::ShowMessage(GS::UniString(), Main::GetText(key), GS::UniString(), Main::TEXT_YES, Main::TEXT_NO,
                             GS::UniString(), DG_INFORMATION)
           == 1;
}

void ActionInternalError(const char* code) { ActionInform(Main::GetText1("TEXT_ERROR_INTERNAL", code)); }

std::wstring ActionWide(const GS::UniString& text) { return TypeConv::UniString2Wstring(text); }

// Runs one step of an apply; a refusal of the model ends only that step.
template <typename Step>
void ActionStep(Step step)
{
    try
    {
        step();
    }
    catch (...)
    {
    }
}

// The window a viewpoint can be taken from: whether it is a 3D one; false when it cannot be used.
bool ActionWindowUsable(bool& is3D)
{
    GS::UniString message;
    bool is2D = false;
    if (!View::OkToSetView(message, is2D, false))
        return false;
    is3D = !is2D;
    return true;
}

} // namespace

// --- editor actions

void DlgMain::Do_AddIssue()
{
    KV_Project* project = Main::GetActiveProject();
    // A viewer-only project: the button does nothing at all.
    if (project->IsOperationAllowed(static_cast<KV_Operation>(71), nullptr))
        return;

    GS::UniString refusal;
    bool is2D = false;
    if (!View::OkToSetView(refusal, is2D, false))
    {
        ActionInform(refusal);
    }
    else if (is2D || !Clippingplanes::PolygonMarqueeExists() || ActionAsk("TEXT_POLYGON_MARQUEE_NOT_SUPPORTED"))
    {
        bool usersOk = true;
        if (Main::bOnlineMode)
        {
            Main::GetProjectUsers();
            const auto owners = std::count_if(refCurrentUsers.begin(), refCurrentUsers.end(),
                                              [](const KV_User& user) { return user.CanBecomeOwner(); });
            usersOk = !refCurrentUsers.empty() && owners > 0;
            if (!usersOk)
                ActionInform(Main::GetText("TEXT_ERROR_NO_ASSIGNABLE_USERS"));
        }
        if (usersOk)
        {
            const unsigned type = project->GetDefaultIssueTypeIndex();
            const unsigned priority = project->GetDefaultIssuePriorityIndex();
            const unsigned status = project->GetDefaultIssueStatusIndex();
            const unsigned author = project->GetAuthorIndex();
            DlgTopic editor;
            Main::CreateUnzipFolder();
            View::SaveViewAsPNG(Main::GetCurrentPicturePath());
            if (editor.Show(type, priority, 0, 0, static_cast<std::int32_t>(author), status,
                            Main::GetCurrentPicturePath(), NewIssue, nullptr, -1, 0))
            {
                KV_Issue* issue = nullptr;
                try
                {
                    iIssueIndex = static_cast<int>(project->GetNumberOfIssues());
                    issue = project->CreateIssue();
                    issue->IncludeInPublish(true);
                }
                catch (...)
                {
                    ActionInternalError("(CNCNI)");
                    return;
                }
                SetIssueProperties(editor, issue, true);

                IssueItem item;
                GetIssueDisplayStrings(issue, item.usRowText, item.usSortTexts);
                item.iIndex = static_cast<std::int32_t>(project->GetNumberOfIssues()) - 1;
                item.iHasChanges = 1;
                m_vIssueItems.push_back(item);
                LoadIssueList(true);
                SelectIssue(iIssueIndex);
            }
        }
    }
    DGSetFocus(m_shDlgId, ActItems::IssueList);
}

void DlgMain::ChangeIssue()
{
    if (!GetCurrentIssue() || m_pCurrentIssue == nullptr)
        return;
    KV_Issue* issue = m_pCurrentIssue;
    const std::int32_t owner = issue->HasOwner() ? static_cast<std::int32_t>(issue->GetOwnerIndex()) : -2;
    DlgTopic editor;
    Main::CreateUnzipFolder();
    if (!editor.Show(issue->GetType(), issue->GetPriority(), issue->GetArea(), issue->GetMilestone(), owner,
                     issue->GetStatus(), Main::GetCurrentPicturePath(), EditIssue, issue, -1, issue->GetVisibility()))
        return;

    // The user has dealt with the last publish problem, whatever happens next.
    Main::GetPublishIssueProblems().erase(issue->GetGuid());

    const TopicData& data = editor.GetTopicData();
    if (data.GetNewStatus() >= 0)
    {
        try
        {
            issue->SetStatus(static_cast<unsigned>(data.GetNewStatus()));
        }
        catch (...)
        {
            ActionInform(Main::GetText("TEXT_STATUS_CHANGED_NOT_PUBLISHED"));
            return;
        }
    }
    SetIssueProperties(editor, issue, false);
    ActionStep([&] {
        if (data.GetNewApprovedStatus() == 1 && ActionAllowed(issue, 76))
            issue->Approve(true);
        else if (data.GetNewApprovedStatus() == 2 && ActionAllowed(issue, 77))
            issue->Approve(false);
    });
    if (issue->HasChanges())
    {
        issue->IncludeInPublish(true);
        UpdateSelectedIssue();
        EnableDisableControls();
    }
}

void DlgMain::DeleteCurrentIssue()
{
    GetIssueIndex();
    if (!ActionAsk("TEXT_DELETE_ISSUE_QUESTION"))
        return;
    try
    {
        if (iIssueIndex < 0)
            throw KV_Exception();
        Main::GetActiveProject()->RemoveIssueByIndex(static_cast<unsigned>(iIssueIndex));
    }
    catch (...)
    {
        ActionInform(Main::GetText("ERROR_TEXT_COULD_NOT_DELETE_ISSUE"));
        return;
    }
    const auto gone = std::find_if(m_vIssueItems.begin(), m_vIssueItems.end(),
                                   [](const IssueItem& row) { return row.iIndex == iIssueIndex; });
    if (gone != m_vIssueItems.end())
        m_vIssueItems.erase(gone);
    for (IssueItem& row : m_vIssueItems)
        if (row.iIndex > iIssueIndex)
            --row.iIndex;
    LoadIssueList(true);
}

void DlgMain::Do_AddComment()
{
    if (!GetCurrentIssue() || m_pCurrentIssue == nullptr)
        return;
    KV_Issue* issue = m_pCurrentIssue;
    KV_Project* project = Main::GetActiveProject();
    DlgTopic editor;
    if (!editor.Show(project->GetDefaultIssueTypeIndex(), project->GetDefaultIssuePriorityIndex(), 0, 0,
                     static_cast<std::int32_t>(project->GetAuthorIndex()), project->GetDefaultIssueStatusIndex(),
                     Main::GetCurrentPicturePath(), AddComment, issue, -1, 0))
        return;
    AddCommentAndViewpointToIssue(editor.GetTopicData(), issue);
    UpdateNotifiedUsers(editor, issue);
    if (issue->HasChanges())
    {
        issue->IncludeInPublish(true);
        UpdateSelectedIssue();
        EnableDisableControls();
    }
}

void DlgMain::ChangeComment()
{
    if (DGListGetItemCount(m_shDlgId, ActItems::IssueList) < 1 || !GetCurrentComment())
        return;
    KV_Issue* issue = m_pCurrentIssue;
    std::int32_t owner = -1;
    ActionStep([&] { owner = static_cast<std::int32_t>(issue->GetOwnerIndex()); });
    DlgTopic editor;
    Main::CreateUnzipFolder();
    if (!editor.Show(issue->GetType(), issue->GetPriority(), issue->GetArea(), issue->GetMilestone(), owner,
                     issue->GetStatus(), Main::GetCurrentPicturePath(), EditComment, issue, iCommentIndex,
                     issue->GetVisibility()))
        return;
    const TopicData& data = editor.GetTopicData();
    if (data.GetNewStatus() >= 0)
        ActionStep([&] { issue->SetStatus(static_cast<unsigned>(data.GetNewStatus())); });
    SetCommentProperties(editor, issue);
    if (issue->HasChanges())
    {
        issue->IncludeInPublish(true);
        UpdateSelectedIssue();
        EnableDisableControls();
    }
}

void DlgMain::DeleteCurrentComment()
{
    GetCurrentComment();
    if (!ActionAsk("TEXT_DELETE_COMMENT_QUESTION"))
        return;
    try
    {
        if (m_pCurrentIssue == nullptr || iCommentIndex < 0)
            throw KV_Exception();
        m_pCurrentIssue->RemoveCommentByIndex(static_cast<unsigned>(iCommentIndex));
    }
    catch (...)
    {
        ActionInform(Main::GetText("ERROR_TEXT_COULD_NOT_DELETE_COMMENT"));
        return;
    }
    UpdateSelectedIssue();
    EnableDisableControls();
}

// A refused status throws out to the dialog callback, which drops it: nothing is shown or marked.
void DlgMain::SetIssueStatus(unsigned status)
{
    if (!GetCurrentIssue() || m_pCurrentIssue == nullptr)
        return;
    m_pCurrentIssue->SetStatus(status);
    m_pCurrentIssue->IncludeInPublish(true);
    UpdateSelectedIssue();
}

// --- quick comment and quick assignee

GS::UniString DlgMain::GetQuickCommentText()
{
    return DialogUtils::CutText(DGGetItemText(m_shDlgId, ActItems::QuickCommentEdit), 4000);
}

void DlgMain::SetQuickCommentViewpoint(bool withViewpoint) { m_topicData.SetViewpointPresent(withViewpoint); }

void DlgMain::SendQuickCommendText()
{
    if (!GetCurrentIssue() || m_pCurrentIssue == nullptr)
        return;
    KV_Issue* issue = m_pCurrentIssue;
    m_topicData.SetComment(GetQuickCommentText());
    AddCommentAndViewpointToIssue(m_topicData, issue);
    DGSetItemText(m_shDlgId, ActItems::QuickCommentEdit, GS::UniString());
    if (issue->HasChanges())
    {
        issue->IncludeInPublish(true);
        UpdateSelectedIssue();
        EnableDisableControls();
    }
}

void DlgMain::ChangeQuickAssignee()
{
    if (!GetCurrentIssue() || m_pCurrentIssue == nullptr)
        return;
    KV_Issue* issue = m_pCurrentIssue;
    KV_Project* project = Main::GetActiveProject();
    const bool mandatory = Main::bOnlineMode && project->GetFieldById(KV_FieldId::AssignedTo)->IsMandatory();
    const short chosen = Main::GetSelectedUserdata(m_shDlgId, ActItems::QuickAssigneePopup);
    if (mandatory && chosen == -1)
    {
        // The empty entry of a mandatory assignee assigns nobody: the pop-up shows the issue's again.
        DialogUtils::FillAssignedToPopUp(issue, m_shDlgId, ActItems::QuickAssigneePopup, chosen, EditIssue,
                                         refCurrentUsers);
    }
    else
    {
        const short entry = DGPopUpGetSelected(m_shDlgId, ActItems::QuickAssigneePopup);
        m_usQuickAssignee = DGPopUpGetItemText(m_shDlgId, ActItems::QuickAssigneePopup, entry);
        SetOwnerProperty(RefreshAssignedToPopUp(), project, issue, m_usQuickAssignee);
    }
    if (issue->HasChanges())
        issue->IncludeInPublish(true);
    UpdateSelectedIssue();
}

int DlgMain::RefreshAssignedToPopUp()
{
    const short popup = ActItems::QuickAssigneePopup;
    if (Main::bOnlineMode)
        return static_cast<int>(
            static_cast<std::int32_t>(DGPopUpGetItemUserData(m_shDlgId, popup, DGPopUpGetSelected(m_shDlgId, popup))));
    // Members whose names show alike are told apart by the entry chosen.
    const short chosen = DGPopUpGetSelected(m_shDlgId, popup);
    if (chosen > 0 && DGPopUpGetItemText(m_shDlgId, popup, chosen) == m_usQuickAssignee)
        return static_cast<int>(static_cast<std::int32_t>(DGPopUpGetItemUserData(m_shDlgId, popup, chosen)));
    const short count = DGPopUpGetItemCount(m_shDlgId, popup);
    for (short entry = 1; entry <= count; ++entry)
        if (DGPopUpGetItemText(m_shDlgId, popup, entry) == m_usQuickAssignee)
            return static_cast<int>(static_cast<std::int32_t>(DGPopUpGetItemUserData(m_shDlgId, popup, entry)));
    return -1;
}

// --- applying an edit state

void DlgMain::SetIssueProperties(DlgTopic& editor, KV_Issue* issue, bool newIssue)
{
    TopicData& data = editor.GetTopicData();
    KV_Project* project = Main::GetActiveProject();
    const bool online = Main::bOnlineMode;

    ActionStep([&] {
        const std::wstring title = ActionWide(data.GetIssueTitle());
        if (title != issue->GetTitle() && ActionAllowed(issue, 1))
            issue->SetTitle(title);
    });
    ActionStep([&] {
        const std::wstring description = ActionWide(data.GetDescription());
        if (description != issue->GetDescription() && ActionAllowed(issue, 2))
            issue->SetDescription(description);
    });
    ActionStep([&] {
        if (data.GetIssueType() != issue->GetType() && ActionAllowed(issue, 11))
            issue->SetType(data.GetIssueType());
    });
    ActionStep([&] {
        if (data.GetIssuePriority() != issue->GetPriority() && ActionAllowed(issue, 10))
            issue->SetPriority(data.GetIssuePriority());
    });
    ActionStep([&] {
        if (online)
        {
            if (data.GetIssueMilestone() != issue->GetMilestone() && ActionAllowed(issue, 14))
                issue->SetMilestone(data.GetIssueMilestone());
        }
        else if (!data.GetIssueMilestoneText().IsEmpty())
        {
            issue->SetMilestone(
                project->AddMilestone(project->GetNumberOfMilestones(), ActionWide(data.GetIssueMilestoneText())));
        }
    });
    if (online)
    {
        ActionStep([&] {
            if (data.GetIssueArea() != issue->GetArea() && ActionAllowed(issue, 13))
                issue->SetArea(data.GetIssueArea());
        });
        ActionStep([&] {
            if (data.GetIssueVisibility() != issue->GetVisibility() && ActionAllowed(issue, 12))
                issue->SetVisibility(data.GetIssueVisibility());
        });
    }
    ActionStep([&] {
        if (!data.GetSelectedLabelsChanged() || !ActionAllowed(issue, 51) || !ActionAllowed(issue, 50))
            return;
        issue->RemoveAllLabels();
        const std::uint32_t* labels = data.GetSelectedLabels();
        for (std::uint32_t i = 0; labels != nullptr && i < data.GetNrOfSelectedLabels(); ++i)
            ActionStep([&] { issue->AddLabel(labels[i]); });
    });
    ActionStep([&] { SetOwnerProperty(data.GetSelectedUserIndex(), project, issue, editor.GetSelectedUser()); });
    ActionStep([&] {
        const std::uint32_t deadline = static_cast<std::uint32_t>(data.GetNewDeadline());
        if (deadline != issue->GetEpochDeadline() && ActionAllowed(issue, 15))
            issue->SetEpochDeadline(deadline);
    });
    ActionStep([&] {
        if (newIssue)
        {
            data.SetViewpointGuidOfOlderComment(std::wstring());
            AddCommentAndViewpointToIssue(data, issue);
        }
        else if (data.GetEditedCommentIndex() < 0)
        {
            // Without a text only a recaptured viewpoint or a changed snapshot makes a comment.
            if (!data.GetComment().IsEmpty()
                || (data.GetViewpointPresent() && data.GetViewpointChanged() && ActionAllowed(issue, 57))
                || (data.GetSnapshotChanged() && ActionAllowed(issue, 57)))
                AddCommentAndViewpointToIssue(data, issue);
        }
        else
        {
            SetCommentProperties(editor, issue);
        }
    });
    if (online)
    {
        const struct
        {
            KV_FieldId field;
            int operation;
            std::uint32_t value;
        } selects[] = {{KV_FieldId::CustomSelect1, 20, data.GetCustomField1()},
                       {KV_FieldId::CustomSelect2, 21, data.GetCustomField2()}};
        for (const auto& select : selects)
            ActionStep([&] {
                if (!ActionAllowed(issue, select.operation))
                    return;
                if (!issue->HasCustomSelectField(select.field)
                    || issue->GetCustomSelectFieldValueById(select.field) != select.value)
                    issue->SetCustomSelectFieldValueById(select.field, select.value);
            });
        const struct
        {
            KV_FieldId field;
            int operation;
            std::wstring value;
        } texts[] = {{KV_FieldId::CustomText1, 22, data.GetCustomField3()},
                     {KV_FieldId::CustomText2, 23, data.GetCustomField4()}};
        for (const auto& text : texts)
            ActionStep([&] {
                if (!ActionAllowed(issue, text.operation))
                    return;
                if (!issue->HasCustomTextField(text.field)
                    || issue->GetCustomTextFieldValueById(text.field) != text.value)
                    issue->SetCustomTextFieldValueById(text.field, text.value);
            });
    }
    ActionStep([&] {
        UpdateNotifiedUsers(editor, issue);
        UpdateApprovers(editor, issue);
    });
}

void DlgMain::SetOwnerProperty(int userIndex, KV_Project* project, KV_Issue* issue, const GS::UniString& assigneeText)
{
    if (Main::bOnlineMode)
    {
        if (!ActionAllowed(issue, 9))
            return;
        try
        {
            if (userIndex == -2)
                issue->RemoveOwner();
            else if (!issue->HasOwner() || static_cast<int>(issue->GetOwnerIndex()) != userIndex)
                issue->SetOwner(project->GetUserByIndex(static_cast<unsigned>(userIndex)));
        }
        catch (...)
        {
            ActionInternalError("(CNSOBI)");
        }
        return;
    }
    if (userIndex >= 0)
    {
        try
        {
            issue->SetOwner(project->GetUserByIndex(static_cast<unsigned>(userIndex)));
        }
        catch (...)
        {
            ActionInternalError("(CNSOBI)");
        }
        return;
    }
    try
    {
        if (assigneeText == Main::GetText("GUI_UNASSIGNED"))
        {
            if (issue->HasOwner())
                issue->RemoveOwner();
            return;
        }
        std::string guid;
        Main::CreateGUID(guid);
        const std::wstring wideGuid = TypeConv::AnsiString2Wstring(guid);
        const std::wstring name = ActionWide(assigneeText);
        project->AddUser(wideGuid, std::wstring(), name, name, name);
        const unsigned index = project->GetUserIndexByGuid(wideGuid);
        try
        {
            issue->SetOwner(project->GetUserByIndex(index));
        }
        catch (...)
        {
            ActionInternalError("(CNSOBI)");
        }
        Main::GetProjectUsers();
    }
    catch (...)
    {
    }
}

void DlgMain::AddCommentAndViewpointToIssue(TopicData& data, KV_Issue* issue)
{
    try
    {
        if (!ActionAllowed(issue, 56))
            return;
        KV_Comment* comment = issue->CreateComment();
        ActionStep([&] { comment->SetText(ActionWide(data.GetComment())); });
        const GS::UniString picture = Main::GetCurrentPicturePath();
        if (!data.GetViewpointPresent())
        {
            if (data.GetSnapshotPresent())
                View::SaveSnapshot(picture, comment->CreateViewPointWithSortedComponents()->GetSnapShot());
        }
        else if (!data.GetViewpointGuidOfOlderComment().empty())
        {
            comment->SetViewPointGuid(data.GetViewpointGuidOfOlderComment());
            if (data.GetSnapshotReplaced())
                View::SaveSnapshot(picture, comment->CreateDuplicateViewPoint()->GetSnapShot());
        }
        else
        {
            KV_ViewPoint* viewpoint = comment->CreateViewPointWithSortedComponents();
            bool is3D = false;
            if (ActionWindowUsable(is3D))
                SetView(viewpoint, is3D, !data.GetSnapshotReplaced());
            if (data.GetSnapshotPresent())
                View::SaveSnapshot(picture, viewpoint->GetSnapShot());
        }
    }
    catch (...)
    {
    }
}

void DlgMain::SetCommentProperties(DlgTopic& editor, KV_Issue* issue)
{
    const TopicData& data = editor.GetTopicData();
    ActionStep([&] {
        KV_Comment* comment = issue->GetCommentByIndex(static_cast<unsigned>(data.GetEditedCommentIndex()));
        if (comment->IsOperationAllowed(KV_Operation::CommentEdit, nullptr))
            ReplaceCommentAndViewpointOfIssue(editor, comment, data.GetComment());
    });
    UpdateNotifiedUsers(editor, issue);
}

void DlgMain::ReplaceCommentAndViewpointOfIssue(DlgTopic& editor, KV_Comment* comment, const GS::UniString& text)
{
    const TopicData& data = editor.GetTopicData();
    ActionStep([&] {
        const std::wstring wide = ActionWide(text);
        if (wide != comment->GetText() && comment->IsOperationAllowed(KV_Operation::CommentEdit, nullptr))
            comment->SetText(wide);
    });
    ActionStep([&] {
        if (!data.GetViewpointChanged())
            return;
        if (data.GetViewpointPresent())
        {
            KV_ViewPoint* viewpoint = comment->HasViewPoint() ? comment->CreateDuplicateViewPoint()
                                                              : comment->CreateViewPointWithSortedComponents();
            bool is3D = false;
            if (ActionWindowUsable(is3D))
                SetView(viewpoint, is3D, !data.GetSnapshotReplaced());
        }
        else if (comment->HasViewPoint() && data.GetViewpointDeleted())
        {
            comment->RemoveViewPoint();
        }
    });
    ActionStep([&] {
        if (!data.GetSnapshotChanged() || !data.GetSnapshotPresent())
            return;
        if (!comment->HasViewPoint())
            comment->CreateViewPointWithSortedComponents();
        View::SaveSnapshot(Main::GetCurrentPicturePath(), comment->CreateDuplicateViewPoint()->GetSnapShot());
    });
}

void DlgMain::UpdateNotifiedUsers(DlgTopic& editor, KV_Issue* issue)
{
    if (!Main::bOnlineMode || !ActionAllowed(issue, 53) || !ActionAllowed(issue, 52))
        return;
    const TopicData& data = editor.GetTopicData();
    ActionStep([&] { issue->RemoveAllNotifiedUsers(); });
    const std::uint32_t* users = data.GetSelectedNotifiers();
    for (std::uint32_t i = 0; users != nullptr && i < data.GetNrOfSelectedNotifiers(); ++i)
        ActionStep([&] { issue->AddNotifiedUserByIndex(users[i]); });
}

void DlgMain::UpdateApprovers(DlgTopic& editor, KV_Issue* issue)
{
    if (!Main::bOnlineMode || !ActionAllowed(issue, 55) || !ActionAllowed(issue, 54))
        return;
    const TopicData& data = editor.GetTopicData();
    const std::uint32_t* chosen = data.GetSelectedApprovers();
    const std::uint32_t count = chosen != nullptr ? data.GetNrOfSelectedApprovers() : 0;
    KV_Project* project = Main::GetActiveProject();
    bool same = false;
    ActionStep([&] {
        same = count == issue->GetNumberOfApprovers();
        for (unsigned i = 0; same && i < count; ++i)
        {
            const KV_Approver approver = issue->GetApproverByIndex(i);
            const std::wstring guid = approver.user != nullptr ? approver.user->GetGuid() : approver.guid;
            const std::uint32_t index = project->GetUserIndexByGuid(guid);
            same = std::find(chosen, chosen + count, index) != chosen + count;
        }
    });
    if (same)
        return;
    ActionStep([&] { issue->RemoveAllApprovers(); });
    for (std::uint32_t i = 0; i < count; ++i)
        ActionStep([&] { issue->AddApproverByIndex(chosen[i]); });
}
