/*
 * Handles a click on the issue list's action column for the current issue. If the issue's last
 * publish failed, it shows why; if server data is newer, it opens the conflict dialog; otherwise
 * it toggles whether the issue goes into the next publish. Handle_Changed_Click reads the issue's
 * active error code and picks a message for it. The helpers in the anonymous namespace build the
 * texts for custom select fields, custom text fields and the assignee. The field helpers throw
 * std::runtime_error when the project lacks the field or the stored value has no option, and the
 * click's catch-all then logs the error and shows nothing.
 */
#include "DlgMain.h"
#include "DlgResolveConflict.h"
#include "DroppedException.h"
#include "KV_Enumeration.h"
#include "KV_Field.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_MessageCode.h"
#include "KV_Project.h"
#include "Main.h"
#include "TypeConv.h"

#include <stdexcept>

// The issue list's action column: why the last publish of an issue failed,
// the conflict dialog for newer server data, or the issue's publish mark.

namespace {

using Korvalith_internal::KV_FieldId;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_MessageCode;
using Korvalith_internal::KV_Project;

// An outside text (a label of the server's) as the alert shows it.
GS::UniString ShownLabel(const std::wstring& text) { return TypeConv::DisplayText(TypeConv::Wstring2UniString(text)); }

// The project's field; a project without it cannot name the failure.
const Korvalith_internal::KV_Field& ProblemField(KV_Project& project, KV_FieldId id)
{
    // HasField is checked before GetFieldById. Both a missing field and a null result end in the
    // runtime_error below, so callers never get a null reference.
    const Korvalith_internal::KV_Field* field = project.HasField(id) ? project.GetFieldById(id) : nullptr;
    if (field == nullptr)
        throw std::runtime_error("field missing");
    return *field;
}

GS::UniString CustomSelectProblem(KV_Project& project, KV_Issue& issue, KV_FieldId id)
{
    const Korvalith_internal::KV_Field& field = ProblemField(project, id);
    // The issue's stored value for this field is used as an index into the field's options. An
    // index with no matching option throws, so the alert never names an empty option.
    const Korvalith_internal::KV_Enumeration* option = field.GetOptionByIndex(issue.GetCustomSelectFieldValueById(id));
    if (option == nullptr)
        throw std::runtime_error("option missing");
    // The first placeholder gets the field's label and the second gets the label of the option the
    // issue holds.
    return Main::GetText2("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", ShownLabel(field.GetLabel()),
                          ShownLabel(option->GetLabel()));
}

GS::UniString CustomTextProblem(KV_Project& project, KV_FieldId id)
{
    // A text field has no option list, so the value placeholder is filled with the GUI_EMPTY_TEXT
    // string.
    return Main::GetText2("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", ShownLabel(ProblemField(project, id).GetLabel()),
                          Main::GetText("GUI_EMPTY_TEXT"));
}

GS::UniString AssigneeProblem(KV_Issue& issue)
{
    GS::UniString name;
    try
    {
        // The project users are fetched before the owner index is looked up. An exception from
        // either call leaves name empty.
        Main::GetProjectUsers();
        name = Main::GetUserName(static_cast<short>(issue.GetOwnerIndex()));
    }
    catch (...)
    {
        // No assignee or no such user: the unknown text.
    }
    // An empty name, whether from an exception or from GetUserName itself, gives the
    // unknown-assignee text instead of a blank name.
    return name.IsEmpty() ? Main::GetText("TEXT_PUBLISH_ERROR_ASSIGN_UNKNOWN")
                          : Main::GetText1("TEXT_PUBLISH_ERROR_ASSIGN", TypeConv::DisplayText(name));
}

} // namespace

void DlgMain::Handle_Changed_Click()
{
    try
    {
        KV_Issue* issue = m_pCurrentIssue;
        // The click does nothing when no issue is current, the issue has no unpublished changes,
        // or the plugin is offline.
        if (issue == nullptr || !issue->HasChanges() || !Main::bOnlineMode)
            return;
        KV_Project* project = issue->GetProject();
        // An issue without an active error gets code 0.
        const std::int32_t code = issue->HasActiveError() ? issue->GetActiveError()->GetCode() : 0;
        GS::UniString text;
        switch (code)
        {
        case KV_MessageCode::MessageIssueModified:
            // The list is reloaded only when the conflict dialog's Show returns true.
            if (DlgResolveConflict().Show(issue, static_cast<unsigned>(code)))
                LoadIssueList(false);
            return;
        // This error shows no alert and does not toggle the publish mark.
        case KV_MessageCode::MessageChangeVisibilityNotAllowed:
            return;
        case KV_MessageCode::MessageEditRightRevoked:
            text = Main::GetText("TEXT_PROJECT_PUBLISH_ERROR_EDIT_RIGHTS_REVOKED");
            break;
        case KV_MessageCode::MessageAssignRightRevoked:
        case KV_MessageCode::MessageMandatoryOwnerNotSet:
            // Both codes get the same text, naming the current assignee or the unknown-assignee
            // text.
            text = AssigneeProblem(*issue);
            break;
        case KV_MessageCode::MessageIssueTypeUnavailable:
        case KV_MessageCode::MessageMandatoryTypeNotSet:
            text = Main::GetText1("TEXT_PUBLISH_ERROR_ISSUE_TYPE",
                                  ShownLabel(project->GetIssueTypeLabelByIndex(issue->GetType())));
            break;
        case KV_MessageCode::MessageIssueLabelUnavailable:
        case KV_MessageCode::MessageMandatoryLabelsNotSet:
            text = Main::GetText("TEXT_PUBLISH_ERROR_ISSUE_LABELS");
            break;
        case KV_MessageCode::MessageIssueVisibilityUnavailable:
            text = Main::GetText1("TEXT_PUBLISH_ERROR_ISSUE_VISIBILITY",
                                  ShownLabel(project->GetIssueVisibilityLabelByIndex(issue->GetVisibility())));
            break;
        case KV_MessageCode::MessageIssueAreaUnavailable:
        case KV_MessageCode::MessageMandatoryAreaNotSet:
            text = Main::GetText1("TEXT_PUBLISH_ERROR_ISSUE_AREA",
                                  ShownLabel(project->GetAreaLabelByIndex(issue->GetArea())));
            break;
        case KV_MessageCode::MessageIssueMilestoneUnavailable:
        case KV_MessageCode::MessageMandatoryMilestoneNotSet:
            text = Main::GetText1("TEXT_PUBLISH_ERROR_ISSUE_MILESTONE",
                                  ShownLabel(project->GetMilestoneLabelByIndex(issue->GetMilestone())));
            break;
        case KV_MessageCode::MessageProjectNotActive:
            text = Main::GetText("TEXT_PROJECT_PUBLISH_ERROR_INACTIVE");
            break;
        case KV_MessageCode::MessageClosingRightRevoked:
            text = Main::GetText("TEXT_PUBLISH_ERROR_ISSUE_CLOSE_RIGHTS");
            break;
        case KV_MessageCode::MessageCustomSelect1Unavailable:
        case KV_MessageCode::MessageMandatoryCustomSelect1NotSet:
            text = CustomSelectProblem(*project, *issue, KV_FieldId::CustomSelect1);
            break;
        case KV_MessageCode::MessageCustomSelect2Unavailable:
        case KV_MessageCode::MessageMandatoryCustomSelect2NotSet:
            text = CustomSelectProblem(*project, *issue, KV_FieldId::CustomSelect2);
            break;
        // The deadline has no project field to take a label from, so the plugin's own label is
        // used with an empty value.
        case KV_MessageCode::MessageMandatoryDeadlineNotSet:
            text = Main::GetText2("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", Main::GetText("GUI_LBL_ISSUE_DEADLINE"),
                                  GS::UniString());
            break;
        case KV_MessageCode::MessageMandatoryCustomText1NotSet:
            text = CustomTextProblem(*project, KV_FieldId::CustomText1);
            break;
        case KV_MessageCode::MessageMandatoryCustomText2NotSet:
            text = CustomTextProblem(*project, KV_FieldId::CustomText2);
            break;
        default:
            // No error, or one the user cannot fix here: the issue goes into or out of the next publish.
            issue->IncludeInPublish(!issue->IsIncludedInPublish());
            // Refreshes the selected row, its icon and its cached item so the changed publish mark
            // shows.
            UpdateSelectedIssue();
            return;
        }
        // Every case that breaks out of the switch lands here: one information alert with an OK
        // button.
        Main::ShowMessage(GS::UniString(), text, GS::UniString(), Main::TEXT_OK, GS::UniString(), GS::UniString(),
                          DG_INFORMATION);
    }
    catch (...)
    {
        // A label the issue holds no valid value for ends the click without a message.
        LogDroppedException("Handle_Changed_Click");
    }
}
