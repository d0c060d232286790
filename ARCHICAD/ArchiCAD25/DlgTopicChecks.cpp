/*
 * Enforces the issue editor's OK rule and reads the form back into its TopicData.
 * ToggleMandatoryStarLabels decides which fields are mandatory and shows their stars.
 * RecordInitialValues takes a baseline from the same Current readers that PropertiesChanged later
 * compares against, so it gives a true baseline only once the controls are filled. OnClick and
 * OnChange handle each item event and both end in CheckOkButton, so the OK and status buttons
 * follow every edit. OnOk copies the readers' values and the label, notifier and approver choices
 * into m_topicData and stores the component option; OnCancel only marks the editor cancelled.
 */
#include "DlgTopic.h"

#include "ACUIControls.h"
#include "ACUIImageControls.h"
#include "CData.h"
#include "DialogUtils.h"
#include "KV_Field.h"
#include "KV_FieldId.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "Main.h"
#include "TypeConv.h"
#include "View.h"

// Qualified names: other dialogs name their items alike (a unity build sees them together).
namespace TopicItem = DlgTopicItems;
using namespace Korvalith_internal;
using VarzoLib::ACUI::Controls;

// --- mandatory marks

void DlgTopic::SetupMandatoryFields()
{
    // Gives the required mark and all twelve field marks the same text colour; whether each mark
    // is shown is decided separately in ToggleMandatoryStarLabels.
    for (short item : {TopicItem::RequiredMark, TopicItem::TitleMark, TopicItem::TypeMark, TopicItem::AreaMark,
                       TopicItem::MilestoneMark, TopicItem::LabelsMark, TopicItem::PriorityMark,
                       TopicItem::AssigneeMark, TopicItem::DeadlineMark, TopicItem::Custom1Mark, TopicItem::Custom2Mark,
                       TopicItem::Custom3Mark, TopicItem::Custom4Mark})
        ColorStar(item);
}

void DlgTopic::ColorStar(short item) { DGSetItemTextColor(m_dialogId, item, DG_Color{0, 0, 0xffff}); }

void DlgTopic::ToggleMandatoryStarLabels()
{
    // Online, each flag comes from the project's field definition. Offline only the title flag is
    // set, and the other flags keep whatever they held before.
    if (Main::bOnlineMode)
    {
        KV_Project* project = Project();
        // Expects the project to have a field for every id asked for, since the result of
        // GetFieldById is used without a check.
        const auto mandatory = [project](KV_FieldId id) { return project->GetFieldById(id)->IsMandatory(); };
        m_mandatoryTitle = mandatory(KV_FieldId::Title);
        m_mandatoryType = mandatory(KV_FieldId::TopicType);
        m_mandatoryArea = mandatory(KV_FieldId::Area);
        m_mandatoryMilestone = mandatory(KV_FieldId::Stage);
        m_mandatoryLabels = mandatory(KV_FieldId::Labels);
        m_mandatoryPriority = mandatory(KV_FieldId::Priority);
        m_mandatoryAssignee = mandatory(KV_FieldId::AssignedTo);
        m_mandatoryDeadline = mandatory(KV_FieldId::DueDate);
        m_mandatoryCustom1 = mandatory(KV_FieldId::CustomSelect1);
        m_mandatoryCustom2 = mandatory(KV_FieldId::CustomSelect2);
        m_mandatoryCustom3 = mandatory(KV_FieldId::CustomText1);
        m_mandatoryCustom4 = mandatory(KV_FieldId::CustomText2);
    }
    else
    {
        m_mandatoryTitle = true;
    }
    // Pairs each field's star with its flag. RequiredMark is not in the table, so its visibility
    // is left untouched here.
    const struct
    {
        short item;
        bool shown;
    } marks[] = {{TopicItem::TitleMark, m_mandatoryTitle},       {TopicItem::TypeMark, m_mandatoryType},
                 {TopicItem::AreaMark, m_mandatoryArea},         {TopicItem::MilestoneMark, m_mandatoryMilestone},
                 {TopicItem::LabelsMark, m_mandatoryLabels},     {TopicItem::PriorityMark, m_mandatoryPriority},
                 {TopicItem::AssigneeMark, m_mandatoryAssignee}, {TopicItem::DeadlineMark, m_mandatoryDeadline},
                 {TopicItem::Custom1Mark, m_mandatoryCustom1},   {TopicItem::Custom2Mark, m_mandatoryCustom2},
                 {TopicItem::Custom3Mark, m_mandatoryCustom3},   {TopicItem::Custom4Mark, m_mandatoryCustom4}};
    for (const auto& mark : marks)
        DGSetItemVisible(m_dialogId, mark.item, mark.shown);
}

// Puts a blank entry at position 1 with user data -1. IsPullDownChoiceMade reads a selected blank
// entry as no choice, so a mandatory list that starts on it keeps OK off until the user picks a
// real entry, and CurrentMilestoneText returns empty for the -1.
void DlgTopic::AddMandatoryFieldToPulldown(short item)
{
    DGPopUpInsertItem(m_dialogId, item, 1);
    DGPopUpSetItemText(m_dialogId, item, 1, GS::UniString());
    DGPopUpSetItemUserData(m_dialogId, item, 1, -1);
}

// Each label takes its control's enable state, so this must run after the controls have been
// enabled or disabled. The labels summary follows the labels list as well.
void DlgTopic::GreyOutLabelsForDisabledControls()
{
    const struct
    {
        short label;
        short control;
    } pairs[] = {{TopicItem::TitleLabel, TopicItem::TitleEdit},
                 {TopicItem::TypeLabel, TopicItem::TypeList},
                 {TopicItem::LabelsLabel, TopicItem::LabelsList},
                 {TopicItem::LabelsSummary, TopicItem::LabelsList},
                 {TopicItem::MilestoneLabel, TopicItem::MilestoneList},
                 {TopicItem::AreaLabel, TopicItem::AreaList},
                 {TopicItem::PriorityLabel, TopicItem::PriorityList},
                 {TopicItem::DescriptionLabel, TopicItem::DescriptionEdit},
                 {TopicItem::VisibilityLabel, TopicItem::VisibilityList},
                 {TopicItem::DeadlineLabel, TopicItem::DeadlineDate},
                 {TopicItem::ApproversLabel, TopicItem::ApproversList},
                 {TopicItem::NotifyLabel, TopicItem::NotifyList},
                 {TopicItem::ComponentLabel, TopicItem::ComponentList},
                 {TopicItem::Custom1Label, TopicItem::Custom1List},
                 {TopicItem::Custom2Label, TopicItem::Custom2List},
                 {TopicItem::Custom3Label, TopicItem::Custom3Edit},
                 {TopicItem::Custom4Label, TopicItem::Custom4Edit}};
    for (const auto& pair : pairs)
        DGSetItemEnable(m_dialogId, pair.label, DGIsItemEnabled(m_dialogId, pair.control));
    // The assignee label stays enabled if either the online list or the offline edit is enabled.
    DGSetItemEnable(m_dialogId, TopicItem::AssigneeLabel,
                    DGIsItemEnabled(m_dialogId, TopicItem::AssigneeList)
                        || DGIsItemEnabled(m_dialogId, TopicItem::AssigneeEdit));
    // The comment label follows m_commentWritable rather than an item, since the comment may be
    // shown in either the edit or the read-only text.
    DGSetItemEnable(m_dialogId, TopicItem::CommentLabel, m_commentWritable);
}

// A disabled or hidden list never blocks OK.
bool DlgTopic::IsPullDownChoiceMade(short item) const
{
    if (!DGIsItemEnabled(m_dialogId, item) || !DGIsItemVisible(m_dialogId, item))
        return true;
    // A list that offers nothing to choose (no entries, or only the blank one) cannot wait for a
    // choice: a server project without areas, say, would keep OK off for good.
    bool offersChoice = false;
    for (short position = 1; position <= DGPopUpGetItemCount(m_dialogId, item) && !offersChoice; ++position)
        offersChoice = !DGPopUpGetItemText(m_dialogId, item, position).IsEmpty();
    // Example: entries "", "A", "B" with "" selected gives false, because a choice is offered but
    // none is made. A list holding only "" gives true.
    return !offersChoice || !Controls::GetComboboxSelectedText(m_dialogId, item).IsEmpty();
}

// Unlike IsPullDownChoiceMade, a disabled or hidden edit counts as not filled. Text made only of
// blanks also counts as empty because it is trimmed first.
bool DlgTopic::IsTextFilled(short item) const
{
    return DGIsItemEnabled(m_dialogId, item) && DGIsItemVisible(m_dialogId, item)
           && !DGGetItemText(m_dialogId, item).Trimmed().IsEmpty();
}

// --- OK rule and change test

void DlgTopic::CheckOkButton()
{
    bool complete = false;
    if (m_mode == AddComment)
    {
        // Adding a comment needs only a new or changed picture, or some comment text.
        complete =
            (m_topicData.GetSnapshotPresent() && m_topicData.GetSnapshotChanged()) || !CurrentComment().IsEmpty();
    }
    else
    {
        // The title is tested untrimmed, so a title made only of blanks passes here. OnOk does not
        // trim it either.
        const bool title = !DGGetItemText(m_dialogId, TopicItem::TitleEdit).IsEmpty();
        // The assignee is hidden while a comment is edited: the test counts as passed
        // there, online and offline alike, so an edited comment can be saved offline.
        const bool assignee = m_mode == EditComment ? true
                                                    : (Main::bOnlineMode ? IsPullDownChoiceMade(TopicItem::AssigneeList)
                                                                         : IsTextFilled(TopicItem::AssigneeEdit));
        complete = title && assignee;
        if (m_mode == NewIssue || m_mode == EditIssue)
        {
            // The milestone list counts only online.
            complete = complete && IsPullDownChoiceMade(TopicItem::TypeList)
                       && IsPullDownChoiceMade(TopicItem::AreaList)
                       && (!Main::bOnlineMode || IsPullDownChoiceMade(TopicItem::MilestoneList))
                       && IsPullDownChoiceMade(TopicItem::PriorityList);
            if (m_mandatoryDeadline)
                complete = complete && (!DeadlineTextIsBlank() || CurrentDeadline() != 0);
            if (m_mandatoryLabels)
                complete = complete && !DGGetItemText(m_dialogId, TopicItem::LabelsSummary).IsEmpty();
            // The custom lists are tested whatever their flags say. They block OK only while they
            // are enabled, visible, offer a choice and sit on a blank entry.
            complete = complete && IsPullDownChoiceMade(TopicItem::Custom1List)
                       && IsPullDownChoiceMade(TopicItem::Custom2List);
            if (m_mandatoryCustom3)
                complete = complete && IsTextFilled(TopicItem::Custom3Edit);
            if (m_mandatoryCustom4)
                complete = complete && IsTextFilled(TopicItem::Custom4Edit);
        }
    }
    // OK also needs a change from the baseline. The status buttons below need only completeness,
    // so a status can be changed without any other edit.
    DGSetItemEnable(m_dialogId, TopicItem::OkButton, complete && PropertiesChanged());
    for (short item : {TopicItem::ResolveButton, TopicItem::ResolveCloseButton, TopicItem::ReactivateButton,
                       TopicItem::CloseButton, TopicItem::ReopenButton})
        DGSetItemEnable(m_dialogId, item, complete);
    // Approve and Reject are set only when an issue is being edited online. In other cases their
    // enable state is left as it was.
    if (Main::bOnlineMode && m_mode == EditIssue && m_issue != nullptr)
    {
        DGSetItemEnable(m_dialogId, TopicItem::ApproveButton,
                        complete && m_issue->IsOperationAllowed(KV_Operation::IssueApprove, nullptr));
        DGSetItemEnable(m_dialogId, TopicItem::RejectButton,
                        complete && m_issue->IsOperationAllowed(KV_Operation::IssueReject, nullptr));
    }
}

void DlgTopic::RecordInitialValues()
{
    m_initial.title = CurrentTitle();
    m_initial.description = CurrentDescription();
    // The baseline assignee is the name of m_initialAssignee, not the text the edit showed, so an
    // edit that starts on another text already counts as changed.
    m_initial.assigneeName = Main::GetUserName(static_cast<short>(m_initialAssignee));
    m_initial.deadline = CurrentDeadline();
    m_initial.comment = CurrentComment();
    m_initial.labels = CurrentLabels();
    m_initial.notifiers = CurrentNotifiedUsers();
    m_initial.approvers = CurrentApprovers();
    // Type, area, milestone, priority and visibility are not recorded here. PropertiesChanged
    // compares them with the m_initial fields that Show received.
    m_initial.olderViewpointGuid = m_topicData.GetViewpointGuidOfOlderComment();
    m_initial.custom1 = CurrentCustomField1();
    m_initial.custom2 = CurrentCustomField2();
    m_initial.custom3 = CurrentCustomField(TopicItem::Custom3Edit);
    m_initial.custom4 = CurrentCustomField(TopicItem::Custom4Edit);
}

bool DlgTopic::PropertiesChanged() const
{
    // The comment text counts as part of the viewpoint change, so in the comment modes typing
    // alone can enable OK.
    const bool viewpointChanged = CurrentComment() != m_initial.comment
                                  || m_topicData.GetViewpointGuidOfOlderComment() != m_initial.olderViewpointGuid
                                  || m_topicData.GetViewpointChanged() || m_topicData.GetSnapshotChanged();
    if (m_mode == AddComment || m_mode == EditComment)
        return CurrentNotifiedUsers() != m_initial.notifiers || viewpointChanged;
    // Only the four IssueCreationStatus values exist, so this branch is reached only by a mode
    // value outside the enum.
    if (m_mode != NewIssue && m_mode != EditIssue)
        return false;
    return CurrentTitle() != m_initial.title || CurrentDescription() != m_initial.description
           || CurrentVisibility() != static_cast<std::int32_t>(m_initialVisibility)
           || CurrentType() != static_cast<std::int32_t>(m_initialType)
           || CurrentArea() != static_cast<std::int32_t>(m_initialArea)
           || CurrentMilestone() != static_cast<std::int32_t>(m_initialMilestone)
           || CurrentPriority() != static_cast<std::int32_t>(m_initialPriority)
           || CurrentUser() != m_initial.assigneeName || CurrentUserIndex() != m_initialAssignee
           || CurrentDeadline() != m_initial.deadline || CurrentLabels() != m_initial.labels
           || CurrentNotifiedUsers() != m_initial.notifiers || CurrentApprovers() != m_initial.approvers
           || viewpointChanged || CurrentCustomField1() != m_initial.custom1
           || CurrentCustomField2() != m_initial.custom2
           || CurrentCustomField(TopicItem::Custom3Edit) != m_initial.custom3
           || CurrentCustomField(TopicItem::Custom4Edit) != m_initial.custom4;
}

// --- OK

std::uint32_t* DlgTopic::ChosenUsers(const std::vector<bool>& flags, short list, std::uint32_t count) const
{
    // Returns an array with count slots, filled in flag order. Flag k maps to list position k + 2,
    // because position 1 is the header.
    std::uint32_t* users = new std::uint32_t[count];
    std::uint32_t slot = 0;
    for (std::size_t flag = 0; flag < flags.size() && slot < count; ++flag)
        if (flags[flag])
            users[slot++] = static_cast<std::uint32_t>(
                static_cast<std::int16_t>(DGPopUpGetItemUserData(m_dialogId, list, static_cast<short>(flag + 2))));
    return users;
}

bool DlgTopic::OnOk()
{
    m_topicData.SetIssueTitle(CurrentTitle());
    // An empty title refuses OK. The title is cut to 250 characters first.
    if (m_topicData.GetIssueTitle().IsEmpty())
        return false;

    m_topicData.SetNrOfSelectedLabels(0);
    m_topicData.SetSelectedLabelsChanged(false);
    // The first pass counts the chosen labels and notes any flag that differs from the opening
    // state. Flags beyond the initial vector's length are never counted as changes.
    for (std::size_t label = 0; label < m_labelFlags.size(); ++label)
    {
        if (m_labelFlags[label])
            m_topicData.IncrementNrOfSelectedLabels();
        if (label < m_initialLabelFlags.size() && m_labelFlags[label] != m_initialLabelFlags[label])
            m_topicData.SetSelectedLabelsChanged(true);
    }
    // The array is sized by the count from the first pass, so the second pass fills every slot.
    // With no labels chosen the array has zero length.
    m_topicData.SetSelectedLabels(new std::uint32_t[m_topicData.GetNrOfSelectedLabels()]);
    std::int32_t slot = 0;
    for (std::size_t label = 0; label < m_labelFlags.size(); ++label)
        if (m_labelFlags[label])
            m_topicData.SetSelectedLabelByIndex(static_cast<std::int32_t>(label), slot++);

    // Notifiers and approvers follow the same count-then-fill pattern. ChosenUsers receives the
    // count of set flags, so it fills all slots.
    m_topicData.SetNrOfSelectedNotifiers(0);
    for (std::size_t flag = 0; flag < m_notifierFlags.size(); ++flag)
        if (m_notifierFlags[flag])
            m_topicData.IncrementNrOfSelectedNotifiers();
    m_topicData.SetSelectedNotifiers(
        ChosenUsers(m_notifierFlags, TopicItem::NotifyList, m_topicData.GetNrOfSelectedNotifiers()));

    m_topicData.SetNrOfSelectedApprovers(0);
    for (std::size_t flag = 0; flag < m_approverFlags.size(); ++flag)
        if (m_approverFlags[flag])
            m_topicData.IncrementNrOfSelectedApprovers();
    m_topicData.SetSelectedApprovers(
        ChosenUsers(m_approverFlags, TopicItem::ApproversList, m_topicData.GetNrOfSelectedApprovers()));

    m_topicData.SetDescription(CurrentDescription());
    m_topicData.SetIssueVisibility(static_cast<std::uint32_t>(CurrentVisibility()));
    m_topicData.SetIssueType(static_cast<std::uint32_t>(CurrentType()));
    m_topicData.SetIssueArea(static_cast<std::uint32_t>(CurrentArea()));
    m_topicData.SetIssueMilestone(static_cast<std::uint32_t>(CurrentMilestone()));
    m_topicData.SetIssuePriority(static_cast<std::uint32_t>(CurrentPriority()));
    m_topicData.SetCustomField1(static_cast<std::uint32_t>(CurrentCustomField1()));
    m_topicData.SetCustomField2(static_cast<std::uint32_t>(CurrentCustomField2()));
    m_topicData.SetCustomField3(CurrentCustomField3());
    m_topicData.SetCustomField4(CurrentCustomField4());
    m_selectedUser = CurrentUser();
    m_topicData.SetSelectedUserIndex(CurrentUserIndex());
    m_topicData.SetNewDeadline(CurrentDeadline());
    m_topicData.SetComment(CurrentComment());
    // The checkbox value 1 turns on saving of the selected objects, and any other value turns it
    // off.
    Main::bSaveSelectedObjects = DGGetItemValLong(m_dialogId, TopicItem::SaveSelectedCheck) == 1;
    // Reads the settings, replaces the link-objects entry with the component list's user data
    // written as decimal text, then writes the settings back.
    CData::GetSettings();
    CData::SetLinkObjects(
        GS::UniString(std::to_string(Main::GetSelectedUserdata(m_dialogId, TopicItem::ComponentList))));
    CData::SaveSettings();
    m_cancelled = false;
    return true;
}

void DlgTopic::OnCancel() { m_cancelled = true; }

// --- clicks and changes

void DlgTopic::OnClick(short item, DGMessageData)
{
    switch (item)
    {
    case TopicItem::MilestoneDeadlineText:
        // Clicking the milestone deadline text switches to the date control. If no deadline was
        // shown, the control is first set to today so it does not open on day 0.
        if (DGIsItemEnabled(m_dialogId, TopicItem::DeadlineDate))
        {
            if (DeadlineTextIsBlank())
                DGSetItemValLong(m_dialogId, TopicItem::DeadlineDate, GetEpochNow());
            ShowDeadlineLabel(false);
            DGSetFocus(m_dialogId, TopicItem::DeadlineDate);
        }
        break;
    case TopicItem::ClearDeadlineButton:
        if (DGIsItemEnabled(m_dialogId, TopicItem::DeadlineDate))
        {
            // Clearing resets both the stored deadline and the control to 0. The focus then moves
            // to the milestone list.
            m_deadline = 0;
            DGSetItemValLong(m_dialogId, TopicItem::DeadlineDate, 0);
            SetDateControl();
            DGSetFocus(m_dialogId, TopicItem::MilestoneList);
        }
        break;
    case TopicItem::CameraButton:
        DialogUtils::CameraPressed(m_dialogId, m_snapshotPath, m_topicData);
        SetViewpointButtons();
        break;
    case TopicItem::ImageFileButton:
        // The snapshot flags are set only when a new image file was actually taken. The viewpoint
        // buttons are refreshed either way.
        if (ChangeSnapshot())
        {
            m_topicData.SetSnapshotReplaced(true);
            m_topicData.SetSnapshotPresent(true);
            m_topicData.SetSnapshotChanged(true);
        }
        SetViewpointButtons();
        break;
    case TopicItem::ScreenGrabButton:
    {
        // The grab is written into the unzip folder as snapshot.png. The picture and flags change
        // only if the grab succeeds.
        const GS::UniString path = Main::strUNZIP_FOLDER + "/" + "snapshot.png";
        if (View::GrabPasteToSnapshot(path))
        {
            SetPicture(path);
            m_topicData.SetSnapshotReplaced(true);
            m_topicData.SetSnapshotPresent(true);
            m_topicData.SetSnapshotChanged(true);
            SetViewpointButtons();
        }
        break;
    }
    case TopicItem::EditSnapshotButton:
        EditSnapshot();
        break;
    case TopicItem::RemoveViewpointButton:
        // Clears the picture and marks both the viewpoint and the snapshot as deleted and changed.
        VarzoLib::ACUI::ImageControls::RemoveAllItemsListView(m_dialogId, TopicItem::SnapshotView);
        m_topicData.SetSnapshotReplaced(false);
        m_topicData.SetViewpointDeleted(true);
        m_topicData.SetSnapshotPresent(false);
        m_topicData.SetViewpointPresent(false);
        m_topicData.SetViewpointChanged(true);
        m_topicData.SetSnapshotChanged(true);
        // Clears the older comment's viewpoint GUID, so PropertiesChanged sees a change even if
        // nothing else was edited.
        m_topicData.SetViewpointGuidOfOlderComment(std::wstring());
        SetViewpointButtons();
        break;
    case TopicItem::HelpButton:
        Main::ShowHelpOnlineOffline();
        break;
    // Close and ResolveClose set the same status value, and Reactivate and Reopen share another.
    // These buttons only record the choice in m_topicData.
    case TopicItem::CloseButton:
    case TopicItem::ResolveCloseButton:
        m_topicData.SetNewStatus(2);
        break;
    case TopicItem::ResolveButton:
        m_topicData.SetNewStatus(1);
        break;
    case TopicItem::ReactivateButton:
    case TopicItem::ReopenButton:
        m_topicData.SetNewStatus(0);
        break;
    case TopicItem::ApproveButton:
        m_topicData.SetNewApprovedStatus(1);
        break;
    case TopicItem::RejectButton:
        m_topicData.SetNewApprovedStatus(2);
        break;
    default:
        break;
    }
    // Runs after every click, including ones the switch ignores, so the buttons always match the
    // form.
    CheckOkButton();
}

void DlgTopic::OnChange(short item)
{
    // The user data of the selected entry, or 0 for items with no pop-up entries, such as the
    // edits.
    const short chosen = DGPopUpGetItemCount(m_dialogId, item) > 0 ? Main::GetSelectedUserdata(m_dialogId, item) : 0;
    switch (item)
    {
    case TopicItem::DescriptionEdit:
        // Writes back the description cut to 3000 characters, so text typed past the limit is
        // trimmed away at once.
        Controls::SetText(m_dialogId, item, CurrentDescription());
        break;
    case TopicItem::LabelsList:
    {
        // The header (position 1) toggles nothing.
        const short position = DGPopUpGetSelected(m_dialogId, item);
        // Labels are indexed by the entry's user data, read as unsigned 16-bit. Approvers and
        // notifiers below are indexed by position - 2 instead.
        const std::size_t label = static_cast<std::uint16_t>(chosen);
        if (position >= 2 && label < m_labelFlags.size())
            m_labelFlags[label] = !m_labelFlags[label];
        DisplaySelectedLabels();
        // Reselecting the header makes the list work as a toggle menu. Each pick flips one flag
        // and the summary shows the result.
        DGPopUpSelectItem(m_dialogId, item, 1);
        break;
    }
    case TopicItem::AssigneeList:
        // The assignee list is rebuilt around the chosen entry only online and only when the
        // assignee is mandatory.
        if (Main::bOnlineMode && m_mandatoryAssignee)
            DialogUtils::FillAssignedToPopUp(m_issue, m_dialogId, TopicItem::AssigneeList, chosen, m_mode,
                                             refCurrentUsers);
        SetAssignedTextbox();
        break;
    case TopicItem::MilestoneList:
        // Rebuilding the milestone list can change which milestone deadline applies, so the date
        // control is refreshed next.
        FillMilestones(chosen);
        SetDateControl();
        DGSetFocus(m_dialogId, TopicItem::MilestoneList);
        break;
    case TopicItem::TypeList:
        FillTypes(chosen);
        break;
    case TopicItem::AreaList:
        FillAreas(chosen);
        AreaChanged(chosen);
        break;
    case TopicItem::DeadlineDate:
        // The clear button is enabled only while the chosen day differs from the milestone's
        // deadline, because that deadline is what a cleared date falls back to.
        DGSetItemEnable(m_dialogId, TopicItem::ClearDeadlineButton,
                        Main::EpochRoundToDays(DGGetItemValLong(m_dialogId, TopicItem::DeadlineDate))
                            != GetEpochCurrentMilestoneDeadline());
        break;
    case TopicItem::PriorityList:
        FillPriorities(chosen);
        break;
    case TopicItem::Custom1List:
    case TopicItem::Custom2List:
    {
        const KV_FieldId id = item == TopicItem::Custom1List ? KV_FieldId::CustomSelect1 : KV_FieldId::CustomSelect2;
        const KV_Field* field = Project()->GetFieldById(id);
        // Custom select lists are rebuilt only when mandatory, matching the blank entry that
        // mandatory lists carry.
        if (field->IsMandatory())
            FillCustomSelectField(id, field, item, chosen);
        break;
    }
    case TopicItem::Custom3Edit:
    case TopicItem::Custom4Edit:
        // Re-sets the text cut to 1024 characters. The comment below is cut to 4000 in the same
        // way.
        Controls::SetText(m_dialogId, item, CurrentCustomField(item));
        break;
    case TopicItem::ApproversList:
    case TopicItem::NotifyList:
    {
        std::vector<bool>& flags = item == TopicItem::ApproversList ? m_approverFlags : m_notifierFlags;
        const short position = DGPopUpGetSelected(m_dialogId, item);
        if (position >= 2 && static_cast<std::size_t>(position - 2) < flags.size())
            flags[position - 2] = !flags[position - 2];
        if (item == TopicItem::ApproversList)
            DisplaySelectedApprovers();
        else
            DisplaySelectedNotifiers();
        DGPopUpSelectItem(m_dialogId, item, 1);
        break;
    }
    case TopicItem::CommentEdit:
        DGSetItemText(m_dialogId, item, CurrentComment());
        break;
    default:
        break;
    }
    CheckOkButton();
}

// --- readers

GS::UniString DlgTopic::CurrentTitle() const
{
    // Cut to 250 characters but not trimmed.
    return DialogUtils::CutText(Controls::GetText(m_dialogId, TopicItem::TitleEdit), 250);
}

GS::UniString DlgTopic::CurrentDescription() const
{
    return DialogUtils::CutText(Controls::GetText(m_dialogId, TopicItem::DescriptionEdit), 3000);
}

GS::UniString DlgTopic::CurrentComment() const
{
    // A writable comment is read from the edit and a read-only one from the text item.
    return DialogUtils::CutText(
        DGGetMultiLineText(m_dialogId, m_commentWritable ? TopicItem::CommentEdit : TopicItem::CommentText), 4000);
}

GS::UniString DlgTopic::CurrentCustomField(short item) const
{
    return DialogUtils::CutText(Controls::GetText(m_dialogId, item), 1024);
}

GS::UniString DlgTopic::CurrentCustomField3() const { return CurrentCustomField(TopicItem::Custom3Edit); }

GS::UniString DlgTopic::CurrentCustomField4() const { return CurrentCustomField(TopicItem::Custom4Edit); }

std::int32_t DlgTopic::ChosenUserData(short list, std::int32_t fallback) const
{
    // An empty list returns the fallback. The custom fields fall back to 0, while type, area,
    // milestone, priority and visibility fall back to their initial values, so an empty list never
    // counts as a change.
    if (DGPopUpGetItemCount(m_dialogId, list) == 0)
        return fallback;
    return Main::GetSelectedUserdata(m_dialogId, list);
}

std::int32_t DlgTopic::CurrentCustomField1() const { return ChosenUserData(TopicItem::Custom1List, 0); }

std::int32_t DlgTopic::CurrentCustomField2() const { return ChosenUserData(TopicItem::Custom2List, 0); }

std::int32_t DlgTopic::CurrentVisibility() const
{
    return ChosenUserData(TopicItem::VisibilityList, static_cast<std::int32_t>(m_initialVisibility));
}

std::int32_t DlgTopic::CurrentType() const
{
    return ChosenUserData(TopicItem::TypeList, static_cast<std::int32_t>(m_initialType));
}

std::int32_t DlgTopic::CurrentArea() const
{
    return ChosenUserData(TopicItem::AreaList, static_cast<std::int32_t>(m_initialArea));
}

std::int32_t DlgTopic::CurrentMilestone() const
{
    return ChosenUserData(TopicItem::MilestoneList, static_cast<std::int32_t>(m_initialMilestone));
}

std::int32_t DlgTopic::CurrentPriority() const
{
    return ChosenUserData(TopicItem::PriorityList, static_cast<std::int32_t>(m_initialPriority));
}

GS::UniString DlgTopic::CurrentMilestoneText() const
{
    // The milestone's own label: the pop-up shows it as an item shows a text.
    if (!Main::bOnlineMode || DGPopUpGetItemCount(m_dialogId, TopicItem::MilestoneList) == 0)
        return GS::UniString();
    const short entry = Main::GetSelectedUserdata(m_dialogId, TopicItem::MilestoneList);
    // A negative entry, such as the -1 of a mandatory list's blank entry, is no milestone.
    if (entry < 0)
        return GS::UniString();
    return TypeConv::Wstring2UniString(Project()->GetMilestoneLabelByIndex(static_cast<unsigned>(entry)));
}

GS::UniString DlgTopic::CurrentLabels() const { return DGGetMultiLineText(m_dialogId, TopicItem::LabelsSummary); }

GS::UniString DlgTopic::CurrentNotifiedUsers() const
{
    return DGGetMultiLineText(m_dialogId, TopicItem::NotifySummary);
}

GS::UniString DlgTopic::CurrentApprovers() const { return DGGetMultiLineText(m_dialogId, TopicItem::ApproversSummary); }

std::int32_t DlgTopic::CurrentDeadline() const
{
    // A disabled date control means no own deadline.
    if (!DGIsItemEnabled(m_dialogId, TopicItem::DeadlineDate))
        return 0;
    const std::int32_t day = Main::EpochRoundToDays(DGGetItemValLong(m_dialogId, TopicItem::DeadlineDate));
    // A day equal to the milestone's deadline is stored as 0, meaning no own deadline. Example:
    // with a milestone deadline of day D, choosing D gives 0 and choosing D + 1 gives D + 1.
    return day == GetEpochCurrentMilestoneDeadline() ? 0 : day;
}

GS::UniString DlgTopic::CurrentUser() const
{
    // The typed assignee, trimmed and cut to 200 characters.
    return DialogUtils::CutText(DGGetItemText(m_dialogId, TopicItem::AssigneeEdit).Trimmed(), 200);
}

std::int32_t DlgTopic::CurrentUserIndex() const
{
    // Online, the index is the list's user data, or -1 when the list is empty.
    if (Main::bOnlineMode)
        return ChosenUserData(TopicItem::AssigneeList, -1);
    const GS::UniString typed = CurrentUser();
    // Offline, the typed name is matched against each entry's member name. The first match wins,
    // its user data widened as a signed 16-bit value, and -1 is returned when nothing matches.
    for (short position = 1; position <= DGPopUpGetItemCount(m_dialogId, TopicItem::AssigneeList); ++position)
        if (AssigneeName(position) == typed)
            return static_cast<std::int16_t>(DGPopUpGetItemUserData(m_dialogId, TopicItem::AssigneeList, position));
    return -1;
}
