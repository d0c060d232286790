/*
 * Turns the main dialog's buttons into changes to the active project's issues: adding, editing and
 * deleting issues and comments, quick comments and quick assignees, and applying an edit state
 * from the topic editor. A typical edit opens a DlgTopic, then pushes its TopicData onto the issue
 * through SetIssueProperties, SetCommentProperties or AddCommentAndViewpointToIssue. Most property
 * writes run as separate ActionStep calls, so one exception is logged and the rest still run. The
 * actions share the current issue, issue and comment indices, the row cache m_vIssueItems and the
 * online flag. After most edits, the issue is marked for publishing and the list and controls are
 * refreshed only when it reports changes.
 */
#include "DlgMain.h"

#include "Clippingplanes.h"
#include "DialogUtils.h"
#include "DlgTopic.h"
#include "DroppedException.h"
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

// Every permission check in this file goes through the issue's own IsOperationAllowed, always with
// a null second argument.
bool ActionAllowed(const KV_Issue* issue, KV_Operation operation)
{
    return issue->IsOperationAllowed(operation, nullptr);
}

// Every operation of the set is allowed; checked in order, the first refusal ends the check.
template <std::size_t N>
bool ActionAllowedAll(const KV_Issue* issue, const KV_Operation (&operations)[N])
{
    return std::all_of(std::begin(operations), std::end(operations),
                       [issue](KV_Operation operation) { return ActionAllowed(issue, operation); });
}

// Rebuilding a list of the issue takes removing all and adding each.
const KV_Operation relabelOperations[] = {KV_Operation::IssueRemoveLabel, KV_Operation::IssueAddLabel};
const KV_Operation renotifyOperations[] = {KV_Operation::IssueRemoveNotifiedUser, KV_Operation::IssueAddNotifiedUser};
const KV_Operation reapproveOperations[] = {KV_Operation::IssueRemoveApprover, KV_Operation::IssueAddApprover};

// Shows a one-button information box with only the given text; callers ignore the returned value.
short ActionInform(const GS::UniString& text)
{
    return Main::ShowMessage(GS::UniString(), text, GS::UniString(), Main::TEXT_OK, GS::UniString(), GS::UniString(),
                             DG_INFORMATION);
}

// Asks a yes/no question by text key; only a result of 1 counts as consent, and any other result
// counts as a refusal.
bool ActionAsk(const char* key)
{
    return Main::ShowMessage(GS::UniString(), Main::GetText(key), GS::UniString(), Main::TEXT_YES, Main::TEXT_NO,
                             GS::UniString(), DG_INFORMATION)
           == 1;
}

// The code in brackets is inserted into the internal-error text, so each failing place can be told
// apart in the message the user sees.
void ActionInternalError(const char* code) { ActionInform(Main::GetText1("TEXT_ERROR_INTERNAL", code)); }

// The KV model takes std::wstring, while the dialog works with GS::UniString; every text crossing
// over goes through this.
std::wstring ActionWide(const GS::UniString& text) { return TypeConv::UniString2Wstring(text); }

// Runs one step of an apply; a refusal of the model ends only that step and is logged under the step's name.
template <typename Step>
void ActionStep(const char* where, Step step)
{
    try
    {
        step();
    }
    catch (...)
    {
        // catch (...) takes every exception type, so the caller always goes on with its next
        // statement once the step is logged.
        LogDroppedException(where);
    }
}

// The window a viewpoint can be taken from: whether it is a 3D one; false when it cannot be used.
bool ActionWindowUsable(bool& is3D)
{
    // The refusal text is dropped here; callers that need it, such as Do_AddIssue, call
    // View::OkToSetView themselves. On false, is3D is left untouched.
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
    // The active project is used for defaults, the issue count and creation; it is read once, and
    // every later step uses this pointer.
    KV_Project* project = Main::GetActiveProject();
    // A viewer-only project: the button does nothing at all.
    if (project->IsOperationAllowed(KV_Operation::IssueEdit, nullptr))
        return;

    // A window that cannot give a viewpoint ends the action after the refusal text is shown. In 3D
    // with a polygon marquee, the user must confirm before going on; a 2D window skips that
    // question.
    GS::UniString refusal;
    bool is2D = false;
    if (!View::OkToSetView(refusal, is2D, false))
    {
        ActionInform(refusal);
    }
    else if (is2D || !Clippingplanes::PolygonMarqueeExists() || ActionAsk("TEXT_POLYGON_MARQUEE_NOT_SUPPORTED"))
    {
        bool usersOk = true;
        // Online, the user list is refreshed first, and an issue can be made only if at least one
        // user can become owner; for example, three users of whom none can own gives owners == 0
        // and stops with a message.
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
            // The current view is written as a PNG to the picture path before the editor opens, so
            // the editor can show it as the new issue's snapshot.
            Main::CreateUnzipFolder();
            View::SaveViewAsPNG(Main::GetCurrentPicturePath());
            if (editor.Show(type, priority, 0, 0, static_cast<std::int32_t>(author), status,
                            Main::GetCurrentPicturePath(), NewIssue, nullptr, -1, 0))
            {
                KV_Issue* issue = nullptr;
                try
                {
                    // The count before creation becomes the new issue's index, so with 7 issues
                    // the new one is selected as index 7; the row's iIndex below, count - 1 after
                    // creation, gives the same 7.
                    iIssueIndex = static_cast<int>(project->GetNumberOfIssues());
                    issue = project->CreateIssue();
                    issue->IncludeInPublish(true);
                }
                catch (...)
                {
                    // A failed creation ends the action before any property is set, and the focus
                    // is not moved back to the list.
                    LogDroppedException("Do_AddIssue/create");
                    ActionInternalError("(CNCNI)");
                    return;
                }
                // True marks a new issue, so the editor's comment and viewpoint become its first
                // comment (see ApplyEditedComment).
                SetIssueProperties(editor, issue, true);

                IssueItem item;
                GS::UniString rowText;
                GetIssueDisplayStrings(issue, rowText, item.usSortTexts);
                item.SetRowText(rowText);
                item.iIndex = static_cast<std::int32_t>(project->GetNumberOfIssues()) - 1;
                // The new row is flagged as changed at once, before LoadIssueList rebuilds the
                // display from m_vIssueItems.
                item.iHasChanges = 1;
                m_vIssueItems.push_back(item);
                LoadIssueList(true);
                SelectIssue(iIssueIndex);
            }
        }
    }
    // Focus returns to the issue list on the refusal, cancel and success paths alike.
    DGSetFocus(m_shDlgId, ActItems::IssueList);
}

void DlgMain::ChangeIssue()
{
    // GetCurrentIssue must succeed and leave m_pCurrentIssue set; either failing ends the action
    // silently.
    if (!GetCurrentIssue() || m_pCurrentIssue == nullptr)
        return;
    KV_Issue* issue = m_pCurrentIssue;
    // -2 marks an issue with no owner; SetOwnerProperty reads the same -2 as a request to remove
    // the owner.
    const std::int32_t owner = issue->HasOwner() ? static_cast<std::int32_t>(issue->GetOwnerIndex()) : -2;
    DlgTopic editor;
    Main::CreateUnzipFolder();
    if (!editor.Show(issue->GetType(), issue->GetPriority(), issue->GetArea(), issue->GetMilestone(), owner,
                     issue->GetStatus(), Main::GetCurrentPicturePath(), EditIssue, issue, -1, issue->GetVisibility()))
        return;

    // The user has dealt with the last publish problem, whatever happens next.
    Main::GetPublishIssueProblems().erase(issue->GetGuid());

    const TopicData& data = editor.GetTopicData();
    // A negative new status means the status was left as it was. A refused status stops the whole
    // edit before any other property is written, and the user is told the change was not kept.
    if (data.GetNewStatus() >= 0)
    {
        try
        {
            issue->SetStatus(static_cast<unsigned>(data.GetNewStatus()));
        }
        catch (...)
        {
            LogDroppedException("ChangeIssue/status");
            ActionInform(Main::GetText("TEXT_STATUS_CHANGED_NOT_PUBLISHED"));
            return;
        }
    }
    SetIssueProperties(editor, issue, false);
    // An approval state of 1 approves and 2 rejects, each only when allowed; any other value
    // leaves approval alone.
    ActionStep("ChangeIssue/approval", [&] {
        if (data.GetNewApprovedStatus() == 1 && ActionAllowed(issue, KV_Operation::IssueApprove))
            issue->Approve(true);
        else if (data.GetNewApprovedStatus() == 2 && ActionAllowed(issue, KV_Operation::IssueReject))
            issue->Approve(false);
    });
    // Only a real change marks the issue for publishing and refreshes the selected issue and the
    // controls; a cancel-free edit that changed nothing leaves them as they were.
    if (issue->HasChanges())
    {
        issue->IncludeInPublish(true);
        UpdateSelectedIssue();
        EnableDisableControls();
    }
}

void DlgMain::DeleteCurrentIssue()
{
    // Called to set iIssueIndex; a negative index left there is turned into the same failure path
    // as a refused removal below.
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
        LogDroppedException("DeleteCurrentIssue");
        ActionInform(Main::GetText("ERROR_TEXT_COULD_NOT_DELETE_ISSUE"));
        return;
    }
    // The cached rows mirror model indices, so after removal the row is dropped and every later
    // row shifts down one: deleting index 2 from rows 0–4 leaves 0, 1, 2, 3 where 3 and 4 were.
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
    // The editor is opened with project defaults rather than the issue's own values, in AddComment
    // mode on the current issue.
    DlgTopic editor;
    if (!editor.Show(project->GetDefaultIssueTypeIndex(), project->GetDefaultIssuePriorityIndex(), 0, 0,
                     static_cast<std::int32_t>(project->GetAuthorIndex()), project->GetDefaultIssueStatusIndex(),
                     Main::GetCurrentPicturePath(), AddComment, issue, -1, 0))
        return;
    // The comment is added first, then the notified users are rebuilt from the same editor state.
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
    // An empty issue list or no current comment ends the action without opening the editor.
    if (DGListGetItemCount(m_shDlgId, ActItems::IssueList) < 1 || !GetCurrentComment())
        return;
    KV_Issue* issue = m_pCurrentIssue;
    // -1 stays as the owner when the issue has none or reading its owner fails.
    std::int32_t owner = -1;
    if (issue->HasOwner())
        ActionStep("ChangeComment/assignee", [&] { owner = static_cast<std::int32_t>(issue->GetOwnerIndex()); });
    DlgTopic editor;
    Main::CreateUnzipFolder();
    if (!editor.Show(issue->GetType(), issue->GetPriority(), issue->GetArea(), issue->GetMilestone(), owner,
                     issue->GetStatus(), Main::GetCurrentPicturePath(), EditComment, issue, iCommentIndex,
                     issue->GetVisibility()))
        return;
    const TopicData& data = editor.GetTopicData();
    // Unlike ChangeIssue, a refused status here is only logged, and the comment changes are still
    // applied.
    if (data.GetNewStatus() >= 0)
        ActionStep("ChangeComment/status", [&] { issue->SetStatus(static_cast<unsigned>(data.GetNewStatus())); });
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
    // Its result is not checked; the null issue and negative index checks below send a failed
    // lookup to the same error message.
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
        LogDroppedException("DeleteCurrentComment");
        ActionInform(Main::GetText("ERROR_TEXT_COULD_NOT_DELETE_COMMENT"));
        return;
    }
    // The comment list of the issue is refreshed, but the issue is not marked for publishing here.
    UpdateSelectedIssue();
    EnableDisableControls();
}

// A refused status throws out to the dialog callback, which logs and drops it: nothing is shown or marked.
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
    // The edit field's text is limited by DialogUtils::CutText with 4000 before it becomes a
    // comment.
    return DialogUtils::CutText(DGGetItemText(m_shDlgId, ActItems::QuickCommentEdit), 4000);
}

// The choice is kept in m_topicData, the edit state that SendQuickCommendText reuses for every
// quick comment.
void DlgMain::SetQuickCommentViewpoint(bool withViewpoint) { m_topicData.SetViewpointPresent(withViewpoint); }

void DlgMain::SendQuickCommendText()
{
    if (!GetCurrentIssue() || m_pCurrentIssue == nullptr)
        return;
    KV_Issue* issue = m_pCurrentIssue;
    // Only the comment text of m_topicData is replaced per send; the viewpoint choice carries over
    // to the next quick comment.
    m_topicData.SetComment(GetQuickCommentText());
    AddCommentAndViewpointToIssue(m_topicData, issue);
    // The edit field is emptied even when the comment could not be added, since that failure is
    // only logged.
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
    // The assignee is mandatory only online and only when the project's AssignedTo field says so.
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
        // The entry's text is kept in m_usQuickAssignee, which RefreshAssignedToPopUp then matches
        // to find the user index passed to SetOwnerProperty.
        const short entry = DGPopUpGetSelected(m_shDlgId, ActItems::QuickAssigneePopup);
        m_usQuickAssignee = DGPopUpGetItemText(m_shDlgId, ActItems::QuickAssigneePopup, entry);
        SetOwnerProperty(RefreshAssignedToPopUp(), project, issue, m_usQuickAssignee);
    }
    // The selected issue is refreshed whether or not anything changed, so the pop-up and the
    // details agree.
    if (issue->HasChanges())
        issue->IncludeInPublish(true);
    UpdateSelectedIssue();
}

int DlgMain::RefreshAssignedToPopUp()
{
    const short popup = ActItems::QuickAssigneePopup;
    // Online, the selected entry's user data is already the user index.
    if (Main::bOnlineMode)
        return static_cast<int>(
            static_cast<std::int32_t>(DGPopUpGetItemUserData(m_shDlgId, popup, DGPopUpGetSelected(m_shDlgId, popup))));
    // Members whose names show alike are told apart by the entry chosen.
    const short chosen = DGPopUpGetSelected(m_shDlgId, popup);
    if (chosen > 0 && DGPopUpGetItemText(m_shDlgId, popup, chosen) == m_usQuickAssignee)
        return static_cast<int>(static_cast<std::int32_t>(DGPopUpGetItemUserData(m_shDlgId, popup, chosen)));
    // Offline, when the selected entry does not carry the kept text, the first entry with that
    // text wins; pop-up entries are counted from 1. No match gives -1, which SetOwnerProperty
    // treats as a typed name.
    const short count = DGPopUpGetItemCount(m_shDlgId, popup);
    for (short entry = 1; entry <= count; ++entry)
        if (DGPopUpGetItemText(m_shDlgId, popup, entry) == m_usQuickAssignee)
            return static_cast<int>(static_cast<std::int32_t>(DGPopUpGetItemUserData(m_shDlgId, popup, entry)));
    return -1;
}

// --- applying an edit state

namespace {

// One issue property the editor sets: its own step, taken only when the edit state's value differs from the
// issue's and the operation is allowed.
struct ActionFieldRow
{
    // The step's name in the log.
    const char* where;
    // The permission the issue must grant before set is called.
    KV_Operation operation;
    // Rows marked true are skipped while offline.
    bool onlineOnly;
    // Compares the edit state with the issue; only a true result lets set run.
    bool (*differs)(const TopicData& data, const KV_Issue& issue);
    void (*set)(const TopicData& data, KV_Issue& issue);
};

// A custom field the issue does not have yet always counts as different, so it is written whenever
// the operation is allowed.
template <KV_FieldId Field>
bool ActionSelectDiffers(std::uint32_t value, const KV_Issue& issue)
{
    return !issue.HasCustomSelectField(Field) || issue.GetCustomSelectFieldValueById(Field) != value;
}

template <KV_FieldId Field>
bool ActionTextDiffers(const std::wstring& value, const KV_Issue& issue)
{
    return !issue.HasCustomTextField(Field) || issue.GetCustomTextFieldValueById(Field) != value;
}

// Rows are applied in this order, each as its own ActionStep, so a refused title does not stop the
// description or the custom fields.
const ActionFieldRow actionFieldRows[] = {
    {"SetIssueProperties/title", KV_Operation::IssueSetTitle, false,
     [](const TopicData& d, const KV_Issue& i) { return ActionWide(d.GetIssueTitle()) != i.GetTitle(); },
     [](const TopicData& d, KV_Issue& i) { i.SetTitle(ActionWide(d.GetIssueTitle())); }},
    {"SetIssueProperties/description", KV_Operation::IssueSetDescription, false,
     [](const TopicData& d, const KV_Issue& i) { return ActionWide(d.GetDescription()) != i.GetDescription(); },
     [](const TopicData& d, KV_Issue& i) { i.SetDescription(ActionWide(d.GetDescription())); }},
    {"SetIssueProperties/type", KV_Operation::IssueSetType, false,
     [](const TopicData& d, const KV_Issue& i) { return d.GetIssueType() != i.GetType(); },
     [](const TopicData& d, KV_Issue& i) { i.SetType(d.GetIssueType()); }},
    {"SetIssueProperties/priority", KV_Operation::IssueSetPriority, false,
     [](const TopicData& d, const KV_Issue& i) { return d.GetIssuePriority() != i.GetPriority(); },
     [](const TopicData& d, KV_Issue& i) { i.SetPriority(d.GetIssuePriority()); }},
    // Offline a typed milestone is added instead (ActionAddTypedMilestone).
    {"SetIssueProperties/milestone", KV_Operation::IssueSetMilestone, true,
     [](const TopicData& d, const KV_Issue& i) { return d.GetIssueMilestone() != i.GetMilestone(); },
     [](const TopicData& d, KV_Issue& i) { i.SetMilestone(d.GetIssueMilestone()); }},
    {"SetIssueProperties/area", KV_Operation::IssueSetArea, true,
     [](const TopicData& d, const KV_Issue& i) { return d.GetIssueArea() != i.GetArea(); },
     [](const TopicData& d, KV_Issue& i) { i.SetArea(d.GetIssueArea()); }},
    {"SetIssueProperties/visibility", KV_Operation::IssueSetVisibility, true,
     [](const TopicData& d, const KV_Issue& i) { return d.GetIssueVisibility() != i.GetVisibility(); },
     [](const TopicData& d, KV_Issue& i) { i.SetVisibility(d.GetIssueVisibility()); }},
    {"SetIssueProperties/deadline", KV_Operation::IssueSetDueDate, false,
     [](const TopicData& d, const KV_Issue& i) {
         // The editor's deadline is cast to 32 bits for both the comparison and the write, so the
         // two always use the same value.
         return static_cast<std::uint32_t>(d.GetNewDeadline()) != i.GetEpochDeadline();
     },
     [](const TopicData& d, KV_Issue& i) { i.SetEpochDeadline(static_cast<std::uint32_t>(d.GetNewDeadline())); }},
    {"SetIssueProperties/custom select 1", KV_Operation::IssueSetCustomSelect1, true,
     [](const TopicData& d, const KV_Issue& i) {
         return ActionSelectDiffers<KV_FieldId::CustomSelect1>(d.GetCustomField1(), i);
     },
     [](const TopicData& d, KV_Issue& i) {
         i.SetCustomSelectFieldValueById(KV_FieldId::CustomSelect1, d.GetCustomField1());
     }},
    {"SetIssueProperties/custom select 2", KV_Operation::IssueSetCustomSelect2, true,
     [](const TopicData& d, const KV_Issue& i) {
         return ActionSelectDiffers<KV_FieldId::CustomSelect2>(d.GetCustomField2(), i);
     },
     [](const TopicData& d, KV_Issue& i) {
         i.SetCustomSelectFieldValueById(KV_FieldId::CustomSelect2, d.GetCustomField2());
     }},
    {"SetIssueProperties/custom text 1", KV_Operation::IssueSetCustomText1, true,
     [](const TopicData& d, const KV_Issue& i) {
         return ActionTextDiffers<KV_FieldId::CustomText1>(d.GetCustomField3(), i);
     },
     [](const TopicData& d, KV_Issue& i) {
         i.SetCustomTextFieldValueById(KV_FieldId::CustomText1, d.GetCustomField3());
     }},
    {"SetIssueProperties/custom text 2", KV_Operation::IssueSetCustomText2, true,
     [](const TopicData& d, const KV_Issue& i) {
         return ActionTextDiffers<KV_FieldId::CustomText2>(d.GetCustomField4(), i);
     },
     [](const TopicData& d, KV_Issue& i) {
         i.SetCustomTextFieldValueById(KV_FieldId::CustomText2, d.GetCustomField4());
     }},
};

// Offline the editor's typed milestone becomes a new milestone of the project, set on the issue.
void ActionAddTypedMilestone(const TopicData& data, KV_Project& project, KV_Issue& issue)
{
    // An empty typed text leaves the milestone alone; otherwise the new milestone is appended at
    // the current count, its end, and the returned value is set on the issue.
    if (!data.GetIssueMilestoneText().IsEmpty())
        issue.SetMilestone(
            project.AddMilestone(project.GetNumberOfMilestones(), ActionWide(data.GetIssueMilestoneText())));
}

// A changed label choice replaces all labels; each label is a step of its own.
void ActionReplaceLabels(const TopicData& data, KV_Issue& issue)
{
    // Both removing and adding labels must be allowed, otherwise the labels are left exactly as
    // they were.
    if (!data.GetSelectedLabelsChanged() || !ActionAllowedAll(&issue, relabelOperations))
        return;
    issue.RemoveAllLabels();
    // A null label array leaves the issue with no labels after the removal above; each AddLabel
    // failing is logged and the next label is still tried.
    const std::uint32_t* labels = data.GetSelectedLabels();
    for (std::uint32_t i = 0; labels != nullptr && i < data.GetNrOfSelectedLabels(); ++i)
        ActionStep("SetIssueProperties/label", [&] { issue.AddLabel(labels[i]); });
}

} // namespace

void DlgMain::SetIssueProperties(DlgTopic& editor, KV_Issue* issue, bool newIssue)
{
    TopicData& data = editor.GetTopicData();
    KV_Project* project = Main::GetActiveProject();
    // The online flag is read once, so every row and step of this apply sees the same mode.
    const bool online = Main::bOnlineMode;

    for (const ActionFieldRow& row : actionFieldRows)
        if (online || !row.onlineOnly)
            ActionStep(row.where, [&] {
                if (row.differs(data, *issue) && ActionAllowed(issue, row.operation))
                    row.set(data, *issue);
            });
    // Offline, the typed milestone stands in for the milestone row skipped above.
    if (!online)
        ActionStep("SetIssueProperties/new milestone", [&] { ActionAddTypedMilestone(data, *project, *issue); });
    ActionStep("SetIssueProperties/labels", [&] { ActionReplaceLabels(data, *issue); });
    // Assignee, comment and user lists run after the table rows, each in its own step, so one
    // failure does not undo or stop the others.
    ActionStep("SetIssueProperties/assignee",
               [&] { SetOwnerProperty(data.GetSelectedUserIndex(), project, issue, editor.GetSelectedUser()); });
    ActionStep("SetIssueProperties/comment", [&] { ApplyEditedComment(editor, issue, newIssue); });
    ActionStep("SetIssueProperties/users", [&] {
        UpdateNotifiedUsers(editor, issue);
        UpdateApprovers(editor, issue);
    });
}

void DlgMain::ApplyEditedComment(DlgTopic& editor, KV_Issue* issue, bool newIssue)
{
    TopicData& data = editor.GetTopicData();
    if (newIssue)
    {
        // A new issue has no older comment to borrow from; clearing the GUID makes
        // AddCommentAndViewpointToIssue create a fresh viewpoint when one is present.
        data.SetViewpointGuidOfOlderComment(std::wstring());
        AddCommentAndViewpointToIssue(data, issue);
    }
    else if (data.GetEditedCommentIndex() < 0)
    {
        // Without a text only a recaptured viewpoint or a changed snapshot makes a comment.
        if (!data.GetComment().IsEmpty()
            || (data.GetViewpointPresent() && data.GetViewpointChanged()
                && ActionAllowed(issue, KV_Operation::IssueCreateViewPoint))
            || (data.GetSnapshotChanged() && ActionAllowed(issue, KV_Operation::IssueCreateViewPoint)))
            AddCommentAndViewpointToIssue(data, issue);
    }
    else
    {
        // A non-negative edited index means an existing comment was changed in the editor rather
        // than a new one written.
        SetCommentProperties(editor, issue);
    }
}

void DlgMain::SetOwnerProperty(int userIndex, KV_Project* project, KV_Issue* issue, const GS::UniString& assigneeText)
{
    if (Main::bOnlineMode)
    {
        // Online, a refused assignee permission ends the call with nothing changed.
        if (!ActionAllowed(issue, KV_Operation::IssueSetAssignee))
            return;
        try
        {
            // -2 removes the owner; any other index is set only when it differs from the current
            // owner, so choosing the same user writes nothing.
            if (userIndex == -2)
                issue->RemoveOwner();
            else if (!issue->HasOwner() || static_cast<int>(issue->GetOwnerIndex()) != userIndex)
                issue->SetOwner(project->GetUserByIndex(static_cast<unsigned>(userIndex)));
        }
        catch (...)
        {
            LogDroppedException("SetOwnerProperty");
            ActionInternalError("(CNSOBI)");
        }
        return;
    }
    // Offline, a non-negative index is a known project user and is set without comparing.
    if (userIndex >= 0)
    {
        try
        {
            issue->SetOwner(project->GetUserByIndex(static_cast<unsigned>(userIndex)));
        }
        catch (...)
        {
            LogDroppedException("SetOwnerProperty");
            ActionInternalError("(CNSOBI)");
        }
        return;
    }
    try
    {
        // A negative offline index with the unassigned text removes any owner; any other text is a
        // name typed by the user.
        if (assigneeText == Main::GetText("GUI_UNASSIGNED"))
        {
            if (issue->HasOwner())
                issue->RemoveOwner();
            return;
        }
        // The typed name becomes a new project user with a fresh GUID, the name filling three
        // fields, and is then looked up again by that GUID to get its index.
        std::string guid;
        Main::CreateGUID(guid);
        const std::wstring wideGuid = TypeConv::AnsiString2Wstring(guid);
        const std::wstring name = ActionWide(assigneeText);
        project->AddUser(wideGuid, std::wstring(), name, name, name);
        const unsigned index = project->GetUserIndexByGuid(wideGuid);
        // The inner try keeps a refused SetOwner from skipping the user list refresh below, since
        // the new user already exists in the project.
        try
        {
            issue->SetOwner(project->GetUserByIndex(index));
        }
        catch (...)
        {
            LogDroppedException("SetOwnerProperty");
            ActionInternalError("(CNSOBI)");
        }
        Main::GetProjectUsers();
    }
    catch (...)
    {
        LogDroppedException("SetOwnerProperty/new member");
    }
}

void DlgMain::AddCommentAndViewpointToIssue(TopicData& data, KV_Issue* issue)
{
    try
    {
        // A refused comment permission ends the call with no comment created.
        if (!ActionAllowed(issue, KV_Operation::IssueCreateComment))
            return;
        KV_Comment* comment = issue->CreateComment();
        ActionStep("AddCommentAndViewpointToIssue/text", [&] { comment->SetText(ActionWide(data.GetComment())); });
        const GS::UniString picture = Main::GetCurrentPicturePath();
        // Without a viewpoint, a snapshot alone still needs a viewpoint to hold it.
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
            // Otherwise a new viewpoint is filled from the current window when it can be used; the
            // last SetView argument is true unless the snapshot was replaced.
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
        // A half-made comment stays as far as it got.
        LogDroppedException("AddCommentAndViewpointToIssue");
    }
}

void DlgMain::SetCommentProperties(DlgTopic& editor, KV_Issue* issue)
{
    const TopicData& data = editor.GetTopicData();
    ActionStep("SetCommentProperties", [&] {
        // The edited index from the editor selects the comment; a refused CommentEdit leaves it
        // unchanged, but notified users are still rebuilt below.
        KV_Comment* comment = issue->GetCommentByIndex(static_cast<unsigned>(data.GetEditedCommentIndex()));
        if (comment->IsOperationAllowed(KV_Operation::CommentEdit, nullptr))
            ReplaceCommentAndViewpointOfIssue(editor, comment, data.GetComment());
    });
    UpdateNotifiedUsers(editor, issue);
}

void DlgMain::ReplaceCommentAndViewpointOfIssue(DlgTopic& editor, KV_Comment* comment, const GS::UniString& text)
{
    const TopicData& data = editor.GetTopicData();
    // Text, viewpoint and snapshot are three separate steps, so a refused text change still lets
    // the viewpoint and snapshot be applied.
    ActionStep("ReplaceCommentAndViewpointOfIssue/text", [&] {
        const std::wstring wide = ActionWide(text);
        if (wide != comment->GetText() && comment->IsOperationAllowed(KV_Operation::CommentEdit, nullptr))
            comment->SetText(wide);
    });
    ActionStep("ReplaceCommentAndViewpointOfIssue/viewpoint", [&] {
        if (!data.GetViewpointChanged())
            return;
        // A present viewpoint is duplicated when the comment has one, or created when it has none,
        // and is then filled from the current window if it can be used.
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
    ActionStep("ReplaceCommentAndViewpointOfIssue/snapshot", [&] {
        if (!data.GetSnapshotChanged() || !data.GetSnapshotPresent())
            return;
        // The snapshot needs a viewpoint; one is created first if missing, then a duplicate is
        // made to receive the saved picture.
        if (!comment->HasViewPoint())
            comment->CreateViewPointWithSortedComponents();
        View::SaveSnapshot(Main::GetCurrentPicturePath(), comment->CreateDuplicateViewPoint()->GetSnapShot());
    });
}

void DlgMain::UpdateNotifiedUsers(DlgTopic& editor, KV_Issue* issue)
{
    // Only online, and only when both removing and adding notified users are allowed; otherwise
    // the list is untouched.
    if (!Main::bOnlineMode || !ActionAllowedAll(issue, renotifyOperations))
        return;
    const TopicData& data = editor.GetTopicData();
    ActionStep("UpdateNotifiedUsers/remove", [&] { issue->RemoveAllNotifiedUsers(); });
    // After the removal, a null array leaves the issue with no notified users; each add is its own
    // step.
    const std::uint32_t* users = data.GetSelectedNotifiers();
    for (std::uint32_t i = 0; users != nullptr && i < data.GetNrOfSelectedNotifiers(); ++i)
        ActionStep("UpdateNotifiedUsers/add", [&] { issue->AddNotifiedUserByIndex(users[i]); });
}

void DlgMain::UpdateApprovers(DlgTopic& editor, KV_Issue* issue)
{
    if (!Main::bOnlineMode || !ActionAllowedAll(issue, reapproveOperations))
        return;
    const TopicData& data = editor.GetTopicData();
    const std::uint32_t* chosen = data.GetSelectedApprovers();
    // A null approver array counts as zero chosen approvers.
    const std::uint32_t count = chosen != nullptr ? data.GetNrOfSelectedApprovers() : 0;
    KV_Project* project = Main::GetActiveProject();
    bool same = false;
    // The list counts as unchanged only if its size matches and each current approver's user index
    // is among those chosen: chosen {3, 5} against approvers of users 5 and 3 gives same == true,
    // and nothing is rewritten.
    ActionStep("UpdateApprovers/compare", [&] {
        same = count == issue->GetNumberOfApprovers();
        for (unsigned i = 0; same && i < count; ++i)
        {
            const KV_Approver approver = issue->GetApproverByIndex(i);
            const std::uint32_t index = project->GetUserIndexByGuid(Main::ApproverGuid(approver));
            same = std::find(chosen, chosen + count, index) != chosen + count;
        }
    });
    if (same)
        return;
    // Otherwise the list is rebuilt in full; with count 0 this leaves the issue with no approvers.
    ActionStep("UpdateApprovers/remove", [&] { issue->RemoveAllApprovers(); });
    for (std::uint32_t i = 0; i < count; ++i)
        ActionStep("UpdateApprovers/add", [&] { issue->AddApproverByIndex(chosen[i]); });
}
