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
#include "View.h"

using namespace DlgTopicItems;
using namespace Korvalith_internal;
using VarzoLib::ACUI::Controls;

namespace {

// The text cut to at most limit UTF-16 units, never between the halves of a surrogate pair.
GS::UniString CutText(const GS::UniString& text, std::size_t limit)
{
    if (text.GetLength() <= limit)
        return text;
    std::size_t length = limit;
    const char16_t last = text[length - 1];
    if (length > 0 && last >= 0xD800 && last <= 0xDBFF)
        --length;
    return text.GetPrefix(length);
}

} // namespace

// --- mandatory marks

void DlgTopic::SetupMandatoryFields()
{
    for (short item : {RequiredMark, TitleMark, TypeMark, AreaMark, MilestoneMark, LabelsMark, PriorityMark,
                       AssigneeMark, DeadlineMark, Custom1Mark, Custom2Mark, Custom3Mark, Custom4Mark})
        ColorStar(item);
}

void DlgTopic::ColorStar(short item) { DGSetItemTextColor(m_dialogId, item, DG_Color{0, 0, 0xffff}); }

void DlgTopic::ToggleMandatoryStarLabels()
{
    if (Main::bOnlineMode)
    {
        KV_Project* project = Project();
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
    const struct
    {
        short item;
        bool shown;
    } marks[] = {
        {TitleMark, m_mandatoryTitle},         {TypeMark, m_mandatoryType},         {AreaMark, m_mandatoryArea},
        {MilestoneMark, m_mandatoryMilestone}, {LabelsMark, m_mandatoryLabels},     {PriorityMark, m_mandatoryPriority},
        {AssigneeMark, m_mandatoryAssignee},   {DeadlineMark, m_mandatoryDeadline}, {Custom1Mark, m_mandatoryCustom1},
        {Custom2Mark, m_mandatoryCustom2},     {Custom3Mark, m_mandatoryCustom3},   {Custom4Mark, m_mandatoryCustom4}};
    for (const auto& mark : marks)
        DGSetItemVisible(m_dialogId, mark.item, mark.shown);
}

void DlgTopic::AddMandatoryFieldToPulldown(short item)
{
    DGPopUpInsertItem(m_dialogId, item, 1);
    DGPopUpSetItemText(m_dialogId, item, 1, GS::UniString());
    DGPopUpSetItemUserData(m_dialogId, item, 1, -1);
}

void DlgTopic::GreyOutLabelsForDisabledControls()
{
    const struct
    {
        short label;
        short control;
    } pairs[] = {{TitleLabel, TitleEdit},           {TypeLabel, TypeList},
                 {LabelsLabel, LabelsList},         {LabelsSummary, LabelsList},
                 {MilestoneLabel, MilestoneList},   {AreaLabel, AreaList},
                 {PriorityLabel, PriorityList},     {DescriptionLabel, DescriptionEdit},
                 {VisibilityLabel, VisibilityList}, {DeadlineLabel, DeadlineDate},
                 {ApproversLabel, ApproversList},   {NotifyLabel, NotifyList},
                 {ComponentLabel, ComponentList},   {Custom1Label, Custom1List},
                 {Custom2Label, Custom2List},       {Custom3Label, Custom3Edit},
                 {Custom4Label, Custom4Edit}};
    for (const auto& pair : pairs)
        DGSetItemEnable(m_dialogId, pair.label, DGIsItemEnabled(m_dialogId, pair.control));
    DGSetItemEnable(m_dialogId, AssigneeLabel,
                    DGIsItemEnabled(m_dialogId, AssigneeList) || DGIsItemEnabled(m_dialogId, AssigneeEdit));
    DGSetItemEnable(m_dialogId, CommentLabel, m_commentWritable);
}

bool DlgTopic::IsPullDownChoiceMade(short item) const
{
    if (!DGIsItemEnabled(m_dialogId, item) || !DGIsItemVisible(m_dialogId, item))
        return true;
    return !Controls::GetComboboxSelectedText(m_dialogId, item).IsEmpty();
}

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
        complete =
            (m_topicData.GetSnapshotPresent() && m_topicData.GetSnapshotChanged()) || !CurrentComment().IsEmpty();
    }
    else
    {
        const bool title = !DGGetItemText(m_dialogId, TitleEdit).IsEmpty();
        // The assignee is hidden while a comment is edited: the test counts as passed
        // there, online and offline alike, so an edited comment can be saved offline.
        const bool assignee = m_mode == EditComment ? true
                                                    : (Main::bOnlineMode ? IsPullDownChoiceMade(AssigneeList)
                                                                         : IsTextFilled(AssigneeEdit));
        complete = title && assignee;
        if (m_mode == NewIssue || m_mode == EditIssue)
        {
            complete = complete && IsPullDownChoiceMade(TypeList) && IsPullDownChoiceMade(AreaList)
                       && (!Main::bOnlineMode || IsPullDownChoiceMade(MilestoneList))
                       && IsPullDownChoiceMade(PriorityList);
            if (m_mandatoryDeadline)
                complete = complete && (!DeadlineTextIsBlank() || CurrentDeadline() != 0);
            if (m_mandatoryLabels)
                complete = complete && !DGGetItemText(m_dialogId, LabelsSummary).IsEmpty();
            complete = complete && IsPullDownChoiceMade(Custom1List) && IsPullDownChoiceMade(Custom2List);
            if (m_mandatoryCustom3)
                complete = complete && IsTextFilled(Custom3Edit);
            if (m_mandatoryCustom4)
                complete = complete && IsTextFilled(Custom4Edit);
        }
    }
    DGSetItemEnable(m_dialogId, OkButton, complete && PropertiesChanged());
    for (short item : {ResolveButton, ResolveCloseButton, ReactivateButton, CloseButton, ReopenButton})
        DGSetItemEnable(m_dialogId, item, complete);
    if (Main::bOnlineMode && m_mode == EditIssue && m_issue != nullptr)
    {
        DGSetItemEnable(m_dialogId, ApproveButton,
                        complete && m_issue->IsOperationAllowed(static_cast<KV_Operation>(76), nullptr));
        DGSetItemEnable(m_dialogId, RejectButton,
                        complete && m_issue->IsOperationAllowed(static_cast<KV_Operation>(77), nullptr));
    }
}

void DlgTopic::RecordInitialValues()
{
    m_initial.title = CurrentTitle();
    m_initial.description = CurrentDescription();
    m_initial.assigneeName = Main::GetUserName(static_cast<short>(m_initialAssignee));
    m_initial.deadline = CurrentDeadline();
    m_initial.comment = CurrentComment();
    m_initial.labels = CurrentLabels();
    m_initial.notifiers = CurrentNotifiedUsers();
    m_initial.approvers = CurrentApprovers();
    m_initial.olderViewpointGuid = m_topicData.GetViewpointGuidOfOlderComment();
    m_initial.custom1 = CurrentCustomField1();
    m_initial.custom2 = CurrentCustomField2();
    m_initial.custom3 = CurrentCustomField(Custom3Edit);
    m_initial.custom4 = CurrentCustomField(Custom4Edit);
}

bool DlgTopic::PropertiesChanged() const
{
    const bool viewpointChanged = CurrentComment() != m_initial.comment
                                  || m_topicData.GetViewpointGuidOfOlderComment() != m_initial.olderViewpointGuid
                                  || m_topicData.GetViewpointChanged() || m_topicData.GetSnapshotChanged();
    if (m_mode == AddComment || m_mode == EditComment)
        return CurrentNotifiedUsers() != m_initial.notifiers || viewpointChanged;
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
           || CurrentCustomField2() != m_initial.custom2 || CurrentCustomField(Custom3Edit) != m_initial.custom3
           || CurrentCustomField(Custom4Edit) != m_initial.custom4;
}

// --- OK

std::uint32_t* DlgTopic::ChosenUsers(const std::vector<bool>& flags, short list, std::uint32_t count) const
{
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
    if (m_topicData.GetIssueTitle().IsEmpty())
        return false;

    m_topicData.SetNrOfSelectedLabels(0);
    m_topicData.SetSelectedLabelsChanged(false);
    for (std::size_t label = 0; label < m_labelFlags.size(); ++label)
    {
        if (m_labelFlags[label])
            m_topicData.IncrementNrOfSelectedLabels();
        if (label < m_initialLabelFlags.size() && m_labelFlags[label] != m_initialLabelFlags[label])
            m_topicData.SetSelectedLabelsChanged(true);
    }
    m_topicData.SetSelectedLabels(new std::uint32_t[m_topicData.GetNrOfSelectedLabels()]);
    std::int32_t slot = 0;
    for (std::size_t label = 0; label < m_labelFlags.size(); ++label)
        if (m_labelFlags[label])
            m_topicData.SetSelectedLabelByIndex(static_cast<std::int32_t>(label), slot++);

    m_topicData.SetNrOfSelectedNotifiers(0);
    for (std::size_t flag = 0; flag < m_notifierFlags.size(); ++flag)
        if (m_notifierFlags[flag])
            m_topicData.IncrementNrOfSelectedNotifiers();
    m_topicData.SetSelectedNotifiers(ChosenUsers(m_notifierFlags, NotifyList, m_topicData.GetNrOfSelectedNotifiers()));

    m_topicData.SetNrOfSelectedApprovers(0);
    for (std::size_t flag = 0; flag < m_approverFlags.size(); ++flag)
        if (m_approverFlags[flag])
            m_topicData.IncrementNrOfSelectedApprovers();
    m_topicData.SetSelectedApprovers(
        ChosenUsers(m_approverFlags, ApproversList, m_topicData.GetNrOfSelectedApprovers()));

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
    Main::bSaveSelectedObjects = DGGetItemValLong(m_dialogId, SaveSelectedCheck) == 1;
    CData::GetSettings();
    CData::SetLinkObjects(GS::UniString(std::to_string(Main::GetSelectedUserdata(m_dialogId, ComponentList))));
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
    case MilestoneDeadlineText:
        if (DGIsItemEnabled(m_dialogId, DeadlineDate))
        {
            if (DeadlineTextIsBlank())
                DGSetItemValLong(m_dialogId, DeadlineDate, GetEpochNow());
            ShowDeadlineLabel(false);
            DGSetFocus(m_dialogId, DeadlineDate);
        }
        break;
    case ClearDeadlineButton:
        if (DGIsItemEnabled(m_dialogId, DeadlineDate))
        {
            m_deadline = 0;
            DGSetItemValLong(m_dialogId, DeadlineDate, 0);
            SetDateControl();
            DGSetFocus(m_dialogId, MilestoneList);
        }
        break;
    case CameraButton:
        DialogUtils::CameraPressed(m_dialogId, m_snapshotPath, m_topicData);
        SetViewpointButtons();
        break;
    case ImageFileButton:
        if (ChangeSnapshot())
        {
            m_topicData.SetSnapshotReplaced(true);
            m_topicData.SetSnapshotPresent(true);
            m_topicData.SetSnapshotChanged(true);
        }
        SetViewpointButtons();
        break;
    case ScreenGrabButton:
    {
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
    case EditSnapshotButton:
        EditSnapshot();
        break;
    case RemoveViewpointButton:
        VarzoLib::ACUI::ImageControls::RemoveAllItemsListView(m_dialogId, SnapshotView);
        m_topicData.SetSnapshotReplaced(false);
        m_topicData.SetViewpointDeleted(true);
        m_topicData.SetSnapshotPresent(false);
        m_topicData.SetViewpointPresent(false);
        m_topicData.SetViewpointChanged(true);
        m_topicData.SetSnapshotChanged(true);
        m_topicData.SetViewpointGuidOfOlderComment(std::wstring());
        SetViewpointButtons();
        break;
    case HelpButton:
        Main::ShowHelpOnlineOffline();
        break;
    case CloseButton:
    case ResolveCloseButton:
        m_topicData.SetNewStatus(2);
        break;
    case ResolveButton:
        m_topicData.SetNewStatus(1);
        break;
    case ReactivateButton:
    case ReopenButton:
        m_topicData.SetNewStatus(0);
        break;
    case ApproveButton:
        m_topicData.SetNewApprovedStatus(1);
        break;
    case RejectButton:
        m_topicData.SetNewApprovedStatus(2);
        break;
    default:
        break;
    }
    CheckOkButton();
}

void DlgTopic::OnChange(short item)
{
    const short chosen = DGPopUpGetItemCount(m_dialogId, item) > 0 ? Main::GetSelectedUserdata(m_dialogId, item) : 0;
    switch (item)
    {
    case DescriptionEdit:
        Controls::SetText(m_dialogId, item, CurrentDescription());
        break;
    case LabelsList:
    {
        // The header (position 1) toggles nothing.
        const short position = DGPopUpGetSelected(m_dialogId, item);
        const std::size_t label = static_cast<std::uint16_t>(chosen);
        if (position >= 2 && label < m_labelFlags.size())
            m_labelFlags[label] = !m_labelFlags[label];
        DisplaySelectedLabels();
        DGPopUpSelectItem(m_dialogId, item, 1);
        break;
    }
    case AssigneeList:
        if (Main::bOnlineMode && m_mandatoryAssignee)
            DialogUtils::FillAssignedToPopUp(m_issue, m_dialogId, AssigneeList, chosen, m_mode, refCurrentUsers);
        SetAssignedTextbox();
        break;
    case MilestoneList:
        FillMilestones(chosen);
        SetDateControl();
        DGSetFocus(m_dialogId, MilestoneList);
        break;
    case TypeList:
        FillTypes(chosen);
        break;
    case AreaList:
        FillAreas(chosen);
        AreaChanged(chosen);
        break;
    case DeadlineDate:
        DGSetItemEnable(m_dialogId, ClearDeadlineButton,
                        Main::EpochRoundToDays(DGGetItemValLong(m_dialogId, DeadlineDate))
                            != GetEpochCurrentMilestoneDeadline());
        break;
    case PriorityList:
        FillPriorities(chosen);
        break;
    case Custom1List:
    case Custom2List:
    {
        const KV_FieldId id = item == Custom1List ? KV_FieldId::CustomSelect1 : KV_FieldId::CustomSelect2;
        const KV_Field* field = Project()->GetFieldById(id);
        if (field->IsMandatory())
            FillCustomSelectField(static_cast<std::int32_t>(id), field, item, chosen);
        break;
    }
    case Custom3Edit:
    case Custom4Edit:
        Controls::SetText(m_dialogId, item, CurrentCustomField(item));
        break;
    case ApproversList:
    case NotifyList:
    {
        std::vector<bool>& flags = item == ApproversList ? m_approverFlags : m_notifierFlags;
        const short position = DGPopUpGetSelected(m_dialogId, item);
        if (position >= 2 && static_cast<std::size_t>(position - 2) < flags.size())
            flags[position - 2] = !flags[position - 2];
        if (item == ApproversList)
            DisplaySelectedApprovers();
        else
            DisplaySelectedNotifiers();
        DGPopUpSelectItem(m_dialogId, item, 1);
        break;
    }
    case CommentEdit:
        DGSetItemText(m_dialogId, item, CurrentComment());
        break;
    default:
        break;
    }
    CheckOkButton();
}

// --- readers

GS::UniString DlgTopic::CurrentTitle() const { return CutText(Controls::GetText(m_dialogId, TitleEdit), 250); }

GS::UniString DlgTopic::CurrentDescription() const
{
    return CutText(Controls::GetText(m_dialogId, DescriptionEdit), 3000);
}

GS::UniString DlgTopic::CurrentComment() const
{
    return CutText(DGGetMultiLineText(m_dialogId, m_commentWritable ? CommentEdit : CommentText), 4000);
}

GS::UniString DlgTopic::CurrentCustomField(short item) const
{
    return CutText(Controls::GetText(m_dialogId, item), 1024);
}

GS::UniString DlgTopic::CurrentCustomField3() const { return CurrentCustomField(Custom3Edit); }

GS::UniString DlgTopic::CurrentCustomField4() const { return CurrentCustomField(Custom4Edit); }

std::int32_t DlgTopic::ChosenUserData(short list, std::int32_t fallback) const
{
    if (DGPopUpGetItemCount(m_dialogId, list) == 0)
        return fallback;
    return Main::GetSelectedUserdata(m_dialogId, list);
}

std::int32_t DlgTopic::CurrentCustomField1() const { return ChosenUserData(Custom1List, 0); }

std::int32_t DlgTopic::CurrentCustomField2() const { return ChosenUserData(Custom2List, 0); }

std::int32_t DlgTopic::CurrentVisibility() const
{
    return ChosenUserData(VisibilityList, static_cast<std::int32_t>(m_initialVisibility));
}

std::int32_t DlgTopic::CurrentType() const
{
    return ChosenUserData(TypeList, static_cast<std::int32_t>(m_initialType));
}

std::int32_t DlgTopic::CurrentArea() const
{
    return ChosenUserData(AreaList, static_cast<std::int32_t>(m_initialArea));
}

std::int32_t DlgTopic::CurrentMilestone() const
{
    return ChosenUserData(MilestoneList, static_cast<std::int32_t>(m_initialMilestone));
}

std::int32_t DlgTopic::CurrentPriority() const
{
    return ChosenUserData(PriorityList, static_cast<std::int32_t>(m_initialPriority));
}

GS::UniString DlgTopic::CurrentMilestoneText() const
{
    return Main::bOnlineMode ? Controls::GetComboboxSelectedText(m_dialogId, MilestoneList) : GS::UniString();
}

GS::UniString DlgTopic::CurrentLabels() const { return DGGetMultiLineText(m_dialogId, LabelsSummary); }

GS::UniString DlgTopic::CurrentNotifiedUsers() const { return DGGetMultiLineText(m_dialogId, NotifySummary); }

GS::UniString DlgTopic::CurrentApprovers() const { return DGGetMultiLineText(m_dialogId, ApproversSummary); }

std::int32_t DlgTopic::CurrentDeadline() const
{
    if (!DGIsItemEnabled(m_dialogId, DeadlineDate))
        return 0;
    const std::int32_t day = Main::EpochRoundToDays(DGGetItemValLong(m_dialogId, DeadlineDate));
    return day == GetEpochCurrentMilestoneDeadline() ? 0 : day;
}

GS::UniString DlgTopic::CurrentUser() const { return CutText(DGGetItemText(m_dialogId, AssigneeEdit).Trimmed(), 200); }

std::int32_t DlgTopic::CurrentUserIndex() const
{
    if (Main::bOnlineMode)
        return ChosenUserData(AssigneeList, -1);
    const GS::UniString typed = CurrentUser();
    for (short position = 1; position <= DGPopUpGetItemCount(m_dialogId, AssigneeList); ++position)
        if (DGPopUpGetItemText(m_dialogId, AssigneeList, position) == typed)
            return static_cast<std::int16_t>(DGPopUpGetItemUserData(m_dialogId, AssigneeList, position));
    return -1;
}
