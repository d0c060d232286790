/*
 * Runs the issue dialog, which creates, edits or views an issue, or adds or edits one of its
 * comments, depending on the mode. Show stores the starting values and the mode, then runs the
 * dialog. OnMessage routes host messages, and OnInit runs a fixed sequence that lays out the form
 * by mode and rights, fills texts and lists, and sets the deadline. Single-choice pop-ups are
 * described by a ValueList and filled and selected by FillValueList. Multi-choice lists (labels,
 * notifiers, approvers) keep flag vectors shown as text summaries. Most steps share m_mode,
 * m_issue, m_currentComment, m_topicData and m_pendingMessage.
 */
#include "DlgTopic.h"

#include "ACUIControls.h"
#include "ACUIImageControls.h"
#include "CData.h"
#include "DialogUtils.h"
#include "DroppedException.h"
#include "KV_Comment.h"
#include "KV_Enumeration.h"
#include "KV_Field.h"
#include "KV_FieldId.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_TimeStamp.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "Main.h"
#include "SortedPopup.h"
#include "TypeConv.h"
#include "View.h"

#include <functional>
#include <unordered_map>
#include <unordered_set>

// Qualified names: other dialogs name their items alike (a unity build sees them together).
namespace TopicItem = DlgTopicItems;
using namespace Korvalith_internal;
using VarzoLib::ACUI::Controls;

namespace {

// Two blanks in the milestone-deadline text: neither an own nor a milestone deadline.
const GS::UniString noDeadlineText("  ");
// The last whole day before 2^31 seconds.
const std::int32_t lastDay = 2147385600;

// A null issue counts as having no right, so callers need no separate null check.
bool Allowed(const KV_Issue* issue, KV_Operation operation)
{
    return issue != nullptr && issue->IsOperationAllowed(operation, nullptr);
}

// An issue's status numbers as the model keeps them.
enum IssueStatus : unsigned
{
    StatusActive = 0,
    StatusResolved = 1,
    StatusClosed = 2,
};

bool StatusAllowed(const KV_Issue* issue, unsigned target)
{
    // The target status number is passed as the operation's argument, so the model answers for
    // that particular change.
    return issue != nullptr && issue->IsOperationAllowed(KV_Operation::IssueSetStatus, target);
}

GS::UniString Uni(const std::wstring& text) { return TypeConv::Wstring2UniString(text); }

// The issue's active error code, -1 without one.
std::int32_t ActiveErrorCode(KV_Issue* issue)
{
    if (issue == nullptr || !issue->HasActiveError())
        return -1;
    return static_cast<std::int32_t>(issue->GetActiveError()->GetCode());
}

} // namespace

// One single-choice value list: where it lives and how its entries and choice behave.
struct DlgTopic::ValueList
{
    // Decides how FillValueList picks the selection once the entries are in.
    enum class Choice
    {
        TypeLike,     // types and priorities
        AreaLike,     // areas and milestones
        Visibility,   // always the initial visibility
        CustomSelect, // the custom select fields
    };
    // The server lists (areas, milestones, custom selects) are sorted, filled online only
    // and leave option 0 out while mandatory.
    ValueList(short listItem, Choice how, bool required, std::int32_t currentValue, unsigned entries,
              std::function<GS::UniString(unsigned)> labelOf, std::function<bool(unsigned)> activeOf)
        : list(listItem),
          onlineOnly(how == Choice::AreaLike || how == Choice::CustomSelect || how == Choice::Visibility),
          sorted(how == Choice::AreaLike || how == Choice::CustomSelect), mandatory(required), choice(how),
          current(currentValue), count(entries), label(std::move(labelOf)), active(std::move(activeOf)),
          mandatoryLeavesOutZero(sorted)
    {
    }
    short list = 0;
    bool onlineOnly = false;
    // Declared before mandatoryLeavesOutZero, so the constructor's copy of sorted into that member
    // reads an initialized value.
    bool sorted = false;
    bool mandatory = false;
    Choice choice = Choice::TypeLike;
    // The option index the issue holds now, -1 in a new issue. It is listed even when its option
    // is inactive.
    std::int32_t current = -1;
    // Active-error codes that mean the current value is no longer valid for this list.
    std::vector<std::int32_t> errorCodes;
    GS::UniString listName;
    // Whether an invalid current value stays in the list. Types and custom selects keep it; areas,
    // milestones, visibilities and priorities drop it.
    bool erroredListed = false;
    // Options are probed by index from 0 to count - 1 through label and active.
    unsigned count = 0;
    std::function<GS::UniString(unsigned)> label;
    std::function<bool(unsigned)> active;
    // Option 0 left out of a mandatory list.
    bool mandatoryLeavesOutZero = false;
    // Type lists in a new issue fall back to this option; -1 none.
    std::int32_t newIssueDefault = -1;
};

bool DlgTopic::Show(std::uint32_t type, std::uint32_t priority, std::uint32_t area, std::uint32_t milestone,
                    std::int32_t assignee, std::uint32_t status, const GS::UniString& snapshotPath,
                    IssueCreationStatus mode, KV_Issue* issue, std::int32_t commentIndex, std::uint32_t visibility)
{
    // The name given is only a label for the shared callback; messages arrive at OnMessage.
    m_dialog.Initialize(DialogId, *this, "DlgTopic::OnMessage");
    // Per-show flags are reset so that an object shown again starts from a clean state.
    m_topicData.SetSnapshotReplaced(false);
    m_topicData.SetViewpointDeleted(false);
    m_topicData.SetSnapshotPresent(false);
    m_viewpointButtonsAllowed = false;
    m_commentWritable = true;
    Main::CreateUnzipFolder();
    m_snapshotPath = snapshotPath;
    m_initialStatus = status;
    m_initialAssignee = assignee;
    m_initialType = type;
    m_initialPriority = priority;
    m_initialArea = area;
    m_initialMilestone = milestone;
    m_nrOfLabels = 0;
    m_issue = issue;
    m_commentIndex = commentIndex;
    m_initialVisibility = visibility;
    m_mode = mode;
    // Show returns true only if a handler cleared m_cancelled while the dialog ran.
    m_cancelled = true;
    m_dialog.Show();
    return !m_cancelled;
}

short DlgTopic::OnMessage(VarzoLib::ACUI::DialogMessage message)
{
    const short item = message.item;
    switch (message.message)
    {
    case DG_MSG_NULL:
        // Idle messages arrive only after init turned them on.
        OnIdle();
        return 0;
    case DG_MSG_INIT:
        m_dialogId = message.dialId;
        try
        {
            // An exception from any init step is logged and swallowed, so the dialog still opens
            // with the steps that completed.
            OnInit();
        }
        catch (...)
        {
            // The dialog opens with what was done.
            LogDroppedException("DlgTopic::OnInit");
        }
        // Idle messages are enabled only after OnInit, so OnIdle never runs on a half-filled form.
        DGEnableMessage(message.dialId, 0, DG_MSG_NULL, 0);
        return 0;
    case DG_MSG_CLICK:
        if (item == TopicItem::CancelButton)
        {
            OnCancel();
            // Returning the button's ID closes the dialog.
            return TopicItem::CancelButton;
        }
        if (item == TopicItem::OkButton)
            return OnOk() ? TopicItem::OkButton : 0;
        // Relies on the status buttons being numbered consecutively from CloseButton to
        // RejectButton. A click applies the status change, then saves like OK and closes with the
        // button's ID.
        if (item >= TopicItem::CloseButton && item <= TopicItem::RejectButton)
        {
            OnClick(item, message.data);
            return OnOk() ? item : 0;
        }
        // Any other click is handled and keeps the dialog open.
        OnClick(item, message.data);
        return 0;
    case DG_MSG_CHANGE:
        OnChange(item);
        return 0;
    case DG_MSG_FOCUS:
        OnFocus(item, message.data);
        return 0;
    case DG_MSG_FILTERCHAR:
        // A non-zero result refuses the typed character.
        return FilterCharacter(item);
    case DG_MSG_ITEMHELP:
        // Returns 1 only when a tooltip was set for the item.
        return Main::SetTooltip(message.dialId, item, message.data) ? 1 : 0;
    default:
        return 0;
    }
}

short DlgTopic::FilterCharacter(short item) const
{
    std::size_t limit = 0;
    // Limits: description 3000, both custom text fields 1024, comment 4000. Every other item
    // accepts any character.
    if (item == TopicItem::DescriptionEdit)
        limit = 3000;
    else if (item == TopicItem::Custom3Edit || item == TopicItem::Custom4Edit)
        limit = 1024;
    else if (item == TopicItem::CommentEdit)
        limit = 4000;
    else
        return 0;
    // A character is refused once the text already holds the limit. Example: with 3000 characters
    // in the description, the 3001st key press is refused.
    return DGGetMultiLineText(m_dialogId, item).GetLength() >= limit ? 1 : 0;
}

KV_Project* DlgTopic::Project() const
{
    // Null when the active project is not a KV_Project.
    return dynamic_cast<KV_Project*>(KV_ProjectManager::GetInstance()->GetActiveProject());
}

void DlgTopic::OnInit()
{
    // The order matters. FillLists clears and then sets m_pendingMessage before ShowPendingMessage
    // shows it. SetDeadline reads the milestone pop-up that FillLists filled. RecordInitialValues
    // runs after every control is filled. SetCaption reads m_commentWritable as EnableByRights
    // leaves it.
    PrepareForm();
    StartInMode();
    ShowStartingViewpoint();
    FillComponentOptions();
    LayoutForRightsAndMode();
    SetIssueTexts();
    FillLists();
    SelectLastComponentOption();
    ApplyAdditionalFieldRights();
    RearrangeIssueButtons();
    SetDeadline();
    DGSetItemValLong(m_dialogId, TopicItem::SaveSelectedCheck, Main::bSaveSelectedObjects ? 1 : 0);
    ShowPendingMessage();
    RecordInitialValues();
    CheckOkButton();
    EnableByRights();
    GreyOutLabelsForDisabledControls();
    SetCaption();
}

void DlgTopic::PrepareForm()
{
    m_dialogId = DialogId;
    Main::SetDialogsizeFromGRC(DialogId);
    TranslateCaptions();
    HideControl(TopicItem::CommentText);
    // Snapshot thumbnails are 240 by 144 both as images and as list items.
    DGListViewSetImageSize(m_dialogId, TopicItem::SnapshotView, 240, 144);
    DGListViewSetItemSize(m_dialogId, TopicItem::SnapshotView, 240, 144);
    // All status buttons start hidden; EnableDisableStatusButtons shows the ones that apply.
    for (short item :
         {TopicItem::ResolveButton, TopicItem::ResolveCloseButton, TopicItem::ReactivateButton, TopicItem::CloseButton,
          TopicItem::ReopenButton, TopicItem::ApproveButton, TopicItem::RejectButton})
        HideControl(item);
    m_externalEditPending = false;
    m_topicData.SetSnapshotPresent(false);
    m_topicData.SetViewpointDeleted(false);
    m_topicData.SetSnapshotChanged(false);
    m_nrOfLabels = 0;
    m_issueFieldsShown = true;
    m_currentComment = nullptr;
}

void DlgTopic::StartInMode()
{
    // What the mode edits, and where the focus starts.
    if (m_mode == AddComment)
    {
        // Adding a comment hides the issue fields; ApplyAdditionalFieldRights then switches to
        // CommentLayout.
        m_issueFieldsShown = false;
        m_viewpointButtonsAllowed = true;
        // Takes the newest comment with a viewpoint as the current comment, so
        // ShowStartingViewpoint shows its snapshot.
        SetViewpointGuidOfOlderComment();
        DGSetFocus(m_dialogId, TopicItem::CommentEdit);
    }
    else if (m_commentIndex >= 0)
    {
        // A non-negative index in the other modes means one existing comment is being edited.
        m_topicData.SetEditedCommentIndex(m_commentIndex);
        m_issueFieldsShown = false;
        m_viewpointButtonsAllowed = true;
        m_currentComment = m_issue->GetCommentByIndex(static_cast<unsigned>(m_commentIndex));
        const GS::UniString text = Uni(m_currentComment->GetText());
        // A comment the user may change goes into the edit field. Otherwise it goes into the
        // read-only text that EnableByRights shows.
        const short item = m_currentComment->IsOperationAllowed(KV_Operation::CommentSetText, nullptr)
                               ? TopicItem::CommentEdit
                               : TopicItem::CommentText;
        Controls::SetText(m_dialogId, item, text);
        DGSetFocus(m_dialogId, item);
    }
    else
    {
        m_viewpointButtonsAllowed = true;
        if (m_mode == EditIssue)
        {
            // Editing the issue itself: no comment is edited, and a new comment may still be
            // typed.
            m_topicData.SetEditedCommentIndex(-1);
            m_currentComment = nullptr;
            SetViewpointGuidOfOlderComment();
            DGSetFocus(m_dialogId, TopicItem::CommentEdit);
        }
        else
        {
            // A new issue starts at the title.
            DGSetFocus(m_dialogId, TopicItem::TitleEdit);
        }
    }
}

void DlgTopic::ShowStartingViewpoint()
{
    // The starting comment's viewpoint; one without a snapshot counts as none.
    if (m_currentComment != nullptr && m_currentComment->HasViewPoint())
    {
        try
        {
            KV_ViewPoint* viewpoint = m_currentComment->GetViewPoint();
            KV_SnapShot* snapshot = viewpoint->GetSnapShot();
            // The viewpoint's GUID is recorded even when it has no snapshot.
            m_topicData.SetViewpointGuidOfOlderComment(viewpoint->GetGuid());
            if (snapshot != nullptr)
            {
                VarzoLib::ACUI::ImageControls::AddSnapshotToListView(m_dialogId, TopicItem::SnapshotView, snapshot,
                                                                     GS::UniString());
                // A snapshot is both shown in the list view and written to a file.
                WriteSnapshotToFile(snapshot);
                m_topicData.SetSnapshotPresent(true);
            }
            m_topicData.SetViewpointPresent(true);
        }
        catch (...)
        {
            // The dialog opens without the rest of the viewpoint.
            LogDroppedException("DlgTopic::ShowStartingViewpoint");
        }
    }
    // Runs whether or not a viewpoint was found, so the viewpoint buttons always match the flags.
    SetViewpointButtons();
}

void DlgTopic::FillComponentOptions()
{
    GS::UniString viewMessage;
    bool is2D = false;
    // Only the 2D flag is used; the message is discarded.
    View::OkToSetView(viewMessage, is2D, true);
    m_viewIsNot2D = !is2D;
    Controls::ClearCombobox(m_dialogId, TopicItem::ComponentList);
    // The user data 1, 2 and 3 are what SelectLastComponentOption matches against the stored link
    // setting.
    AddToLinkPopup(Main::GetText("TEXT_COMPONENT_OPTION_VISIBLE"), "1");
    AddToLinkPopup(Main::GetText("TEXT_COMPONENT_OPTION_SELECTED"), "2");
    AddToLinkPopup(Main::GetText("TEXT_COMPONENT_OPTION_NONE"), "3");
}

void DlgTopic::LayoutForRightsAndMode()
{
    // Without the right to comment the dialog only shows the issue.
    if (m_issue != nullptr && !Allowed(m_issue, KV_Operation::IssueCreateComment))
    {
        HideControl(TopicItem::OkButton);
        DGSetItemText(m_dialogId, TopicItem::CancelButton, Main::GetText("GUI_CLOSE"));
    }
    // The favorites icon stays hidden unless online with an icon index of 0 or more.
    HideControl(TopicItem::FavoritesIcon);
    if (Main::bOnlineMode)
    {
        HideControl(TopicItem::AssigneeEdit);
        const short icon = m_issue != nullptr ? Main::GetFavoritesIcon(m_issue) : -1;
        if (icon >= 0)
        {
            DGSetItemImage(m_dialogId, TopicItem::FavoritesIcon, icon);
            DGShowItem(m_dialogId, TopicItem::FavoritesIcon);
        }
        // Moves the assignee pop-up left by 144 and widens it by 144, so its right edge stays
        // while it takes the hidden edit field's place.
        DGMoveGrowItem(m_dialogId, TopicItem::AssigneeList, -144, 0, 144, 0);
    }
    else
    {
        // Offline, the server-backed lists cannot be changed.
        for (short item :
             {TopicItem::AreaList, TopicItem::VisibilityList, TopicItem::MilestoneLabel, TopicItem::MilestoneList})
            DGDisableItem(m_dialogId, item);
    }
}

void DlgTopic::SetIssueTexts()
{
    if (m_mode != NewIssue)
    {
        // Existing issues take title and description from the issue.
        m_topicData.SetIssueTitle(Uni(m_issue->GetTitle()));
        Controls::SetText(m_dialogId, TopicItem::TitleEdit, m_topicData.GetIssueTitle());
        m_topicData.SetDescription(Uni(m_issue->GetDescription()));
        Controls::SetText(m_dialogId, TopicItem::DescriptionEdit, m_topicData.GetDescription());
        const unsigned comments = m_issue->GetNumberOfComments();
        // The comment with the highest index is kept in the topic data but not put into a control.
        if (comments > 0)
            m_topicData.SetComment(Uni(m_issue->GetCommentByIndex(comments - 1)->GetText()));
    }
    else
    {
        // A new issue shows the snapshot from the path given to Show and counts both a viewpoint
        // and a snapshot as present.
        SetPicture(m_snapshotPath);
        m_topicData.SetViewpointPresent(true);
        m_topicData.SetSnapshotPresent(true);
        SetViewpointButtons();
    }
}

void DlgTopic::FillLists()
{
    // Cleared first, because the list fills below may each set it.
    m_pendingMessage = GS::UniString();
    FillCustomFields();
    // Runs before the fills that read m_mandatoryType, m_mandatoryPriority, m_mandatoryArea and
    // m_mandatoryMilestone.
    SetupMandatoryFields();
    ToggleMandatoryStarLabels();
    // Also fills refCurrentUsers, which the notifier and approver fills below index by user.
    DialogUtils::FillAssignedToPopUp(m_issue, m_dialogId, TopicItem::AssigneeList, -1, m_mode, refCurrentUsers);
    SetAssignedTextbox();
    DGSetItemText(m_dialogId, TopicItem::StatusText,
                  Main::GetText("TEXT_STATUS") + " "
                      + (m_mode != NewIssue ? Main::GetStatusString(m_issue) : Main::GetText("STATUS_ACTIVE")));
    FillVisibilities();
    // -1 means no selection override; each list chooses from the issue or the defaults.
    FillTypes(-1);
    FillPriorities(-1);
    FillAreas(-1);
    FillMilestones(-1);
    FillLabels();
    // Notifiers and approvers are filled only online; offline the notify controls are disabled.
    if (Main::bOnlineMode)
    {
        FillNotifiers();
        FillApprovers();
    }
    else
    {
        DGDisableItem(m_dialogId, TopicItem::NotifyList);
        DGDisableItem(m_dialogId, TopicItem::NotifySummary);
    }
}

void DlgTopic::SelectLastComponentOption()
{
    CData::GetSettings();
    // An empty setting gives 0, and atoi on non-numeric text also gives 0. Neither matches user
    // data 1 to 3, so the pop-up keeps its current choice.
    const short linkObjects = static_cast<short>(
        CData::GetLinkObjects().ToUtf8().empty() ? 0 : std::atoi(CData::GetLinkObjects().ToUtf8().c_str()));
    for (short position = 1; position <= DGPopUpGetItemCount(m_dialogId, TopicItem::ComponentList); ++position)
        if (DGPopUpGetItemUserData(m_dialogId, TopicItem::ComponentList, position) == linkObjects)
        {
            DGPopUpSelectItem(m_dialogId, TopicItem::ComponentList, position);
            break;
        }
}

void DlgTopic::ApplyAdditionalFieldRights()
{
    bool approversUsable = false;
    bool visibilityUsable = false;
    bool notifyAllowed = false;
    KV_Project* project = Project();
    try
    {
        // All three start false. The first exception leaves the rest false: a project without an
        // author throws here.
        approversUsable =
            project->HasField(KV_FieldId::Approvers) && project->GetFieldById(KV_FieldId::Approvers)->IsEnabled();
        visibilityUsable =
            project->HasField(KV_FieldId::Visibility) && project->GetFieldById(KV_FieldId::Visibility)->IsEnabled();
        const KV_User* author = project->GetAuthor();
        notifyAllowed = author->IsOperationAllowed(KV_Operation::IssueAddNotifiedUser)
                        && author->IsOperationAllowed(KV_Operation::IssueRemoveNotifiedUser);
    }
    catch (...)
    {
        // A probe: a project without an author (an archive) has none of these rights.
        approversUsable = visibilityUsable = notifyAllowed = false;
    }
    // The comment modes switch to the comment layout and skip the field checks below.
    if (!m_issueFieldsShown)
    {
        CommentLayout();
        return;
    }
    const struct
    {
        bool usable;
        short label;
        short list;
    } fields[] = {{approversUsable, TopicItem::ApproversSummary, TopicItem::ApproversList},
                  {visibilityUsable, TopicItem::VisibilityLabel, TopicItem::VisibilityList},
                  {notifyAllowed, TopicItem::NotifySummary, TopicItem::NotifyList}};
    // A field that is not usable has both its label and its list disabled.
    for (const auto& field : fields)
        if (!field.usable)
        {
            DGDisableItem(m_dialogId, field.label);
            DGDisableItem(m_dialogId, field.list);
        }
    // Runs only when the issue fields are shown.
    EnableDisableStatusButtons();
    bool anyAdditional = false;
    // If none of these six fields is enabled in the project, CompactLayout hides the whole
    // additional block.
    for (KV_FieldId id : {KV_FieldId::Visibility, KV_FieldId::CustomSelect1, KV_FieldId::CustomSelect2,
                          KV_FieldId::CustomText1, KV_FieldId::CustomText2, KV_FieldId::Approvers})
        anyAdditional = anyAdditional || (project->HasField(id) && project->GetFieldById(id)->IsEnabled());
    if (!anyAdditional)
        CompactLayout();
}

void DlgTopic::SetDeadline()
{
    // The deadline as day values.
    m_deadline = 0;
    // The calendar accepts days from 0 to lastDay.
    DGSetItemMinLong(m_dialogId, TopicItem::DeadlineDate, 0);
    DGSetItemMaxLong(m_dialogId, TopicItem::DeadlineDate, lastDay);
    // The milestone-deadline text is shown in grey, apart from an own deadline.
    DGSetItemTextColor(m_dialogId, TopicItem::MilestoneDeadlineText, DG_Color{0xc400, 0xc400, 0xc400});
    // Only the edit modes read the issue's deadline; a new issue or a comment being added starts
    // with none (0).
    if (m_mode == EditIssue || m_mode == EditComment)
        m_deadline = static_cast<std::uint32_t>(GetEpochIssueDeadline());
    SetDateControl();
}

void DlgTopic::ShowPendingMessage()
{
    // Each invalid-value message overwrote the previous one, so only the last is shown.
    if (!m_pendingMessage.IsEmpty())
        Main::ShowMessage(GS::UniString(), m_pendingMessage, GS::UniString(), Main::TEXT_OK, GS::UniString(),
                          GS::UniString(), DG_INFORMATION);
}

void DlgTopic::EnableByRights()
{
    // A new issue has no rights to query and keeps every control as laid out.
    if (m_issue == nullptr)
        return;
    // Editing a comment uses that comment's own text right; every other mode uses the right to
    // create a comment.
    if (m_mode == EditComment)
        m_commentWritable =
            m_currentComment != nullptr && m_currentComment->IsOperationAllowed(KV_Operation::CommentSetText, nullptr);
    else
        m_commentWritable = Allowed(m_issue, KV_Operation::IssueCreateComment);
    // Without that right, the edit field is swapped for the read-only text and notification is
    // disabled.
    if (!m_commentWritable)
    {
        HideControl(TopicItem::CommentEdit);
        DGShowItem(m_dialogId, TopicItem::CommentText);
        DGDisableItem(m_dialogId, TopicItem::NotifyList);
    }
    const auto enable = [this](short item, bool on) { DGSetItemEnable(m_dialogId, item, on); };
    enable(TopicItem::TitleEdit, Allowed(m_issue, KV_Operation::IssueSetTitle));
    enable(TopicItem::VisibilityList, Allowed(m_issue, KV_Operation::IssueSetVisibility));
    enable(TopicItem::ApproversList, Allowed(m_issue, KV_Operation::IssueAddApprover));
    enable(TopicItem::TypeList, Allowed(m_issue, KV_Operation::IssueSetType));
    enable(TopicItem::AreaList, Allowed(m_issue, KV_Operation::IssueSetArea));
    // Milestones also need online mode, because their list is only filled online.
    enable(TopicItem::MilestoneList, Main::bOnlineMode && Allowed(m_issue, KV_Operation::IssueSetMilestone));
    enable(TopicItem::PriorityList, Allowed(m_issue, KV_Operation::IssueSetPriority));
    enable(TopicItem::AssigneeList, Allowed(m_issue, KV_Operation::IssueSetAssignee));
    enable(TopicItem::AssigneeEdit, Allowed(m_issue, KV_Operation::IssueSetAssignee));
    // The milestone-deadline text, the calendar and the clear button share the due-date right.
    for (short item : {TopicItem::MilestoneDeadlineText, TopicItem::DeadlineDate, TopicItem::ClearDeadlineButton})
        enable(item, Allowed(m_issue, KV_Operation::IssueSetDueDate));
    enable(TopicItem::DescriptionEdit, Allowed(m_issue, KV_Operation::IssueSetDescription));
    // Labels are editable only with both the add and the remove right.
    enable(TopicItem::LabelsList,
           Allowed(m_issue, KV_Operation::IssueAddLabel) && Allowed(m_issue, KV_Operation::IssueRemoveLabel));
    // Snapshot buttons also need a writable comment, because the viewpoint goes with the comment.
    for (short item : {TopicItem::CameraButton, TopicItem::ImageFileButton, TopicItem::EditSnapshotButton,
                       TopicItem::ScreenGrabButton})
        enable(item, m_commentWritable && Allowed(m_issue, KV_Operation::IssueCreateSnapShot));
    enable(TopicItem::RemoveViewpointButton, m_commentWritable && Allowed(m_issue, KV_Operation::IssueClearViewPoint));
}

void DlgTopic::SetCaption()
{
    GS::UniString key;
    switch (m_mode)
    {
    case NewIssue:
        key = "GUI_ADD_ISSUE";
        break;
    case EditIssue:
        // An issue counts as editable with either right; otherwise the caption says it is only
        // viewed.
        key = Allowed(m_issue, KV_Operation::IssueEdit) || Allowed(m_issue, KV_Operation::IssueCreateComment)
                  ? "GUI_EDIT_ISSUE"
                  : "GUI_VIEW_ISSUE";
        break;
    case AddComment:
        key = "GUI_ADD_COMMENT";
        break;
    case EditComment:
        // Uses m_commentWritable as EnableByRights left it; it stays true from Show when there is
        // no issue.
        key = m_commentWritable ? "GUI_EDIT_COMMENT" : "GUI_VIEW_COMMENT";
        break;
    }
    DGSetDialogTitle(m_dialogId, Main::GetText(key));
}

void DlgTopic::TranslateCaptions()
{
    // A generic title; SetCaption replaces it at the end of init.
    DGSetDialogTitle(m_dialogId, Main::GetText("ISSUE_DIALOGNAME"));
    const struct
    {
        short item;
        const char* key;
    } captions[] = {
        {TopicItem::OkButton, "GUI_SAVE"},
        {TopicItem::CancelButton, "GUI_CANCEL"},
        {TopicItem::TitleLabel, "GUI_LBL_ISSUE_TITLE"},
        {TopicItem::DescriptionLabel, "GUI_LBL_ISSUE_DESCRIPTION"},
        {TopicItem::LabelsLabel, "ISSUE_LBL_LABELS_TITLE"},
        {TopicItem::AssigneeLabel, "GUI_LBL_ISSUE_ASSIGNED"},
        {TopicItem::MilestoneLabel, "GUI_LBL_ISSUE_MILESTONE"},
        {TopicItem::TypeLabel, "GUI_LBL_ISSUE_TYPE"},
        {TopicItem::AreaLabel, "GUI_LBL_ISSUE_AREA"},
        {TopicItem::DeadlineLabel, "GUI_LBL_ISSUE_DEADLINE"},
        {TopicItem::PriorityLabel, "GUI_LBL_ISSUE_PRIORITY"},
        {TopicItem::Custom1Label, "GUI_LBL_CUSTOM_ONE"},
        {TopicItem::Custom3Label, "GUI_LBL_CUSTOM_THREE"},
        {TopicItem::Custom2Label, "GUI_LBL_CUSTOM_TWO"},
        {TopicItem::Custom4Label, "GUI_LBL_CUSTOM_FOUR"},
        {TopicItem::VisibilityLabel, "GUI_LBL_ISSUE_VISIBILITY"},
        {TopicItem::ApproversLabel, "GUI_LBL_ISSUE_APPROVAL"},
        {TopicItem::CommentLabel, "GUI_LBL_COMMENT"},
        {TopicItem::NotifyLabel, "GUI_LBL_NOTIFIERS"},
        {TopicItem::ComponentLabel, "GUI_LBL_COMPONENT_CHOOSE"},
        {TopicItem::SaveSelectedCheck, "GUI_LBL_SAVE_SELECTED"},
        {TopicItem::HelpButton, "GUI_HELP"},
        {TopicItem::RequiredText, "GUI_LBL_INDICATE_REQUIRED"},
        {TopicItem::StatusText, "ISSUE_TXT_STATUS_INDICATION"},
        {TopicItem::CloseButton, "GUI_CLOSE"},
        {TopicItem::ResolveCloseButton, "GUI_RESOLVE_CLOSE"},
        {TopicItem::ResolveButton, "GUI_RESOLVE"},
        {TopicItem::ReactivateButton, "GUI_REACTIVATE"},
        {TopicItem::ReopenButton, "GUI_REOPEN"},
        {TopicItem::ApproveButton, "GUI_APPROVE"},
        {TopicItem::RejectButton, "GUI_REJECT"},
    };
    for (const auto& caption : captions)
        Main::TranslateCaption(m_dialogId, caption.key, caption.item);
}

// --- value lists

void DlgTopic::FillValueList(const ValueList& list, short selection)
{
    // Cleared even when the list is then left empty, so online-only lists show nothing offline.
    Controls::ClearCombobox(m_dialogId, list.list);
    if (list.onlineOnly && !Main::bOnlineMode)
        return;
    // Invalid values are checked only when an existing issue is open.
    const bool checkError = m_mode == EditIssue || m_mode == EditComment;
    const std::int32_t errorCode = checkError ? ActiveErrorCode(m_issue) : -1;
    const bool currentInvalid =
        std::find(list.errorCodes.begin(), list.errorCodes.end(), errorCode) != list.errorCodes.end();
    // Only mandatory sorted lists leave option 0 out.
    const bool leaveOutZero = list.mandatory && list.mandatoryLeavesOutZero;
    SortedPopup sorted(m_dialogId, list.list, leaveOutZero ? 0 : 1);
    for (unsigned i = 0; i < list.count; ++i)
    {
        // The current option is listed even when inactive, so the issue's value can still be
        // shown.
        const bool isCurrent = list.current >= 0 && static_cast<std::int32_t>(i) == list.current;
        if (!list.active(i) && !isCurrent)
            continue;
        const GS::UniString label = list.label(i);
        // Custom select options with an empty label are never listed.
        if (list.choice == ValueList::Choice::CustomSelect && label.IsEmpty())
            continue;
        // An invalid current value always sets the pending message, and is dropped unless the list
        // keeps errored values.
        if (isCurrent && currentInvalid)
        {
            m_pendingMessage = Main::GetText2("TEXT_PUBLISH_ERROR_NOT_VALID_ANYMORE", list.listName, label);
            if (!list.erroredListed)
                continue;
        }
        if (leaveOutZero && i == 0)
            continue;
        if (list.sorted)
        {
            const std::int32_t chooseOnInsert = list.choice == ValueList::Choice::AreaLike ? list.current : -1;
            sorted.Add(TypeConv::DisplayText(label), i, chooseOnInsert);
        }
        else
        {
            // Unsorted lists are appended in index order. The user data holds the option index, so
            // skipped options make positions differ from indices: with option 0 inactive, index 1
            // sits at position 1.
            const short position = static_cast<short>(DGPopUpGetItemCount(m_dialogId, list.list) + 1);
            DGPopUpInsertItem(m_dialogId, list.list, position);
            DGPopUpSetItemText(m_dialogId, list.list, position, TypeConv::DisplayText(label));
            DGPopUpSetItemUserData(m_dialogId, list.list, position, static_cast<std::int16_t>(i));
        }
    }
    // The sorted entries go in together; for unsorted lists nothing was added to it.
    sorted.Insert();

    const std::int32_t current = list.current;
    const auto choose = [this, &list](std::int32_t value) {
        Main::SelectPulldownItem(m_dialogId, list.list, static_cast<short>(value));
    };
    const auto chooseEmpty = [this, &list]() {
        AddMandatoryFieldToPulldown(list.list);
        DGPopUpSelectItem(m_dialogId, list.list, 1);
    };
    switch (list.choice)
    {
    // Mandatory types: an explicit selection, else the issue's value, else in a new issue the
    // empty placeholder. Optional ones in a new issue take newIssueDefault; priorities have none
    // (-1) and fall to the first entry.
    case ValueList::Choice::TypeLike:
        if (list.mandatory)
        {
            if (selection != -1)
                choose(selection);
            else if (m_mode != NewIssue)
                choose(current);
            else
                chooseEmpty();
        }
        else if (selection >= 0)
        {
            choose(selection);
        }
        else if (m_mode != NewIssue)
        {
            choose(current);
        }
        else if (list.newIssueDefault >= 0)
        {
            choose(list.newIssueDefault);
        }
        break;
    // For mandatory area-like lists, a selection of 0 counts as no value. Example: a new issue
    // (current -1) with selection -1 gets the placeholder; an issue holding area 3 gets 3.
    case ValueList::Choice::AreaLike:
        if (list.mandatory)
        {
            if (selection != 0 && selection != -1)
                choose(selection);
            else if (selection == -1 && current > 0)
                choose(current);
            else
                chooseEmpty();
        }
        else
        {
            choose(selection >= 0 ? selection : current);
        }
        break;
    // Visibility always shows the initial visibility; the selection is ignored.
    case ValueList::Choice::Visibility:
        choose(static_cast<std::int32_t>(m_initialVisibility));
        break;
    // For mandatory custom selects, selection 0 forces the placeholder. Selection -1 takes the
    // current value only when it is above 0.
    case ValueList::Choice::CustomSelect:
        if (list.mandatory)
        {
            if (selection == 0)
                chooseEmpty();
            else if (selection == -1)
                current > 0 ? choose(current) : chooseEmpty();
            else
                choose(selection);
        }
        else
        {
            choose(selection >= 0 ? selection : current);
        }
        break;
    }
    // Where no entry matched, the list keeps the host's choice: its first entry.
    if (DGPopUpGetSelected(m_dialogId, list.list) == 0 && DGPopUpGetItemCount(m_dialogId, list.list) > 0)
        DGPopUpSelectItem(m_dialogId, list.list, 1);
}

void DlgTopic::FillTypes(short selection)
{
    KV_Project* project = Project();
    // A new issue has no current type (-1).
    ValueList list(
        TopicItem::TypeList, ValueList::Choice::TypeLike, m_mandatoryType,
        m_mode == NewIssue ? -1 : static_cast<std::int32_t>(m_initialType), project->GetNumberOfIssueTypes(),
        [project](unsigned i) { return Uni(project->GetIssueTypeLabelByIndex(i)); },
        [project](unsigned i) { return project->GetIssueTypeActiveByIndex(i); });
    list.errorCodes = {MessageIssueTypeUnavailable};
    list.listName = Main::GetText("TEXT_TYPE");
    // An invalid type stays in the list after its message, so the user sees what it was.
    list.erroredListed = true;
    // Only an optional type in a new issue starts from the field's default option.
    if (m_mode == NewIssue && !list.mandatory)
        list.newIssueDefault =
            static_cast<std::int32_t>(project->GetFieldById(KV_FieldId::TopicType)->GetDefaultOptionIndex());
    FillValueList(list, selection);
}

void DlgTopic::FillPriorities(short selection)
{
    KV_Project* project = Project();
    // Priorities set no error codes, so a priority is never reported as invalid.
    FillValueList(ValueList(
                      TopicItem::PriorityList, ValueList::Choice::TypeLike, m_mandatoryPriority,
                      m_mode == NewIssue ? -1 : static_cast<std::int32_t>(m_initialPriority),
                      project->GetNumberOfIssuePriorities(),
                      [project](unsigned i) { return Uni(project->GetIssuePriorityLabelByIndex(i)); },
                      [project](unsigned i) { return project->GetIssuePriorityActiveByIndex(i); }),
                  selection);
}

void DlgTopic::FillServerList(short listItem, bool mandatory, std::uint32_t initial, KV_MessageCode errorCode,
                              const GS::UniString& listName, unsigned count,
                              std::function<GS::UniString(unsigned)> label, std::function<bool(unsigned)> active,
                              short selection)
{
    // Shared by areas and milestones. Both are area-like, sorted and online-only, and drop an
    // invalid current value.
    ValueList list(listItem, ValueList::Choice::AreaLike, mandatory,
                   m_mode == NewIssue ? -1 : static_cast<std::int32_t>(initial), count, std::move(label),
                   std::move(active));
    list.errorCodes = {errorCode};
    list.listName = listName;
    FillValueList(list, selection);
}

void DlgTopic::FillAreas(short selection)
{
    KV_Project* project = Project();
    FillServerList(
        TopicItem::AreaList, m_mandatoryArea, m_initialArea, MessageIssueAreaUnavailable,
        Main::GetText("GUI_LBL_ISSUE_AREA"), project->GetNumberOfAreas(),
        [project](unsigned i) { return Uni(project->GetAreaLabelByIndex(i)); },
        [project](unsigned i) { return project->GetAreaActiveByIndex(i); }, selection);
}

void DlgTopic::FillMilestones(short selection)
{
    KV_Project* project = Project();
    FillServerList(
        TopicItem::MilestoneList, m_mandatoryMilestone, m_initialMilestone, MessageIssueMilestoneUnavailable,
        Main::GetText("TEXT_MILESTONE"), project->GetNumberOfMilestones(),
        [project](unsigned i) { return Uni(project->GetMilestoneLabelByIndex(i)); },
        [project](unsigned i) { return project->GetMilestoneActiveByIndex(i); }, selection);
}

void DlgTopic::FillVisibilities()
{
    // Offline the visibility list is left as it is; FillValueList would also leave it empty.
    if (!Main::bOnlineMode)
        return;
    KV_Project* project = Project();
    ValueList list(
        TopicItem::VisibilityList, ValueList::Choice::Visibility, false, static_cast<std::int32_t>(m_initialVisibility),
        project->GetNumberOfIssueVisibilities(),
        [project](unsigned i) { return Uni(project->GetIssueVisibilityLabelByIndex(i)); },
        [project](unsigned i) { return project->GetIssueVisibilityActiveByIndex(i); });
    list.errorCodes = {MessageIssueVisibilityUnavailable};
    list.listName = Main::GetText("TEXT_VISIBILITY");
    FillValueList(list, -1);
}

void DlgTopic::FillCustomSelectField(KV_FieldId id, const KV_Field* field, short listItem, short selection)
{
    std::int32_t current = -1;
    // Only EditIssue reads the issue's value. Otherwise an optional field starts at its default
    // option and a mandatory one at none (-1).
    if (m_mode == EditIssue && m_issue != nullptr && m_issue->HasCustomSelectField(id))
        current = static_cast<std::int32_t>(m_issue->GetCustomSelectFieldValueById(id));
    else
        current = field->IsMandatory() ? -1 : static_cast<std::int32_t>(field->GetDefaultOptionIndex());
    // A given selection overrides the value from the issue or the default.
    if (selection >= 0)
        current = selection;
    ValueList list(
        listItem, ValueList::Choice::CustomSelect, field->IsMandatory(), current, field->GetNumberOfOptions(),
        [field](unsigned i) { return Uni(field->GetOptionByIndex(i)->GetLabel()); },
        [field](unsigned i) { return field->GetOptionByIndex(i)->IsActive(); });
    // Either an unavailable option or an unset mandatory value marks the current choice invalid.
    list.errorCodes =
        id == KV_FieldId::CustomSelect1
            ? std::vector<std::int32_t>{MessageCustomSelect1Unavailable, MessageMandatoryCustomSelect1NotSet}
            : std::vector<std::int32_t>{MessageCustomSelect2Unavailable, MessageMandatoryCustomSelect2NotSet};
    list.listName = Uni(field->GetLabel());
    list.erroredListed = true;
    FillValueList(list, selection);
}

void DlgTopic::FillCustomFields()
{
    KV_Project* project = Project();
    const KV_Field* fields[] = {
        project->GetFieldById(KV_FieldId::CustomSelect1), project->GetFieldById(KV_FieldId::CustomSelect2),
        project->GetFieldById(KV_FieldId::CustomText1), project->GetFieldById(KV_FieldId::CustomText2)};
    const struct
    {
        short item;
        const char* key;
    } captions[] = {{TopicItem::Custom1Label, "GUI_LBL_CUSTOM_ONE"},
                    {TopicItem::Custom2Label, "GUI_LBL_CUSTOM_TWO"},
                    {TopicItem::Custom3Label, "GUI_LBL_CUSTOM_THREE"},
                    {TopicItem::Custom4Label, "GUI_LBL_CUSTOM_FOUR"}};
    // Indices 0 to 3 of fields and captions must stay in the same order: two selects, then two
    // texts.
    for (int i = 0; i < 4; ++i)
    {
        const std::wstring label = fields[i]->GetLabel();
        // A field without a label of its own shows the generic caption.
        DGSetItemText(m_dialogId, captions[i].item,
                      label.empty() ? Main::GetText(captions[i].key) : TypeConv::DisplayText(Uni(label)));
    }
    FillCustomSelectField(KV_FieldId::CustomSelect1, fields[0], TopicItem::Custom1List, -1);
    FillCustomSelectField(KV_FieldId::CustomSelect2, fields[1], TopicItem::Custom2List, -1);
    // The text fields are filled only for an existing issue that holds a value.
    if (m_issue != nullptr)
    {
        if (m_issue->HasCustomTextField(KV_FieldId::CustomText1))
            Controls::SetText(m_dialogId, TopicItem::Custom3Edit,
                              Uni(m_issue->GetCustomTextFieldValueById(KV_FieldId::CustomText1)));
        if (m_issue->HasCustomTextField(KV_FieldId::CustomText2))
            Controls::SetText(m_dialogId, TopicItem::Custom4Edit,
                              Uni(m_issue->GetCustomTextFieldValueById(KV_FieldId::CustomText2)));
    }
    DisableUnusedCustomFields(project, m_issue);
}

void DlgTopic::DisableUnusedCustomFields(KV_Project* project, KV_Issue* issue)
{
    const struct
    {
        KV_FieldId id;
        KV_Operation operation;
        short label;
        short control;
    } fields[] = {
        {KV_FieldId::CustomSelect1, KV_Operation::IssueSetCustomSelect1, TopicItem::Custom1Label,
         TopicItem::Custom1List},
        {KV_FieldId::CustomSelect2, KV_Operation::IssueSetCustomSelect2, TopicItem::Custom2Label,
         TopicItem::Custom2List},
        {KV_FieldId::CustomText1, KV_Operation::IssueSetCustomText1, TopicItem::Custom3Label, TopicItem::Custom3Edit},
        {KV_FieldId::CustomText2, KV_Operation::IssueSetCustomText2, TopicItem::Custom4Label, TopicItem::Custom4Edit}};
    for (const auto& field : fields)
    {
        // A field is disabled when the project has it off, or when an existing issue denies its
        // operation. A new issue (null) is checked against the project only.
        const bool unusable =
            !project->GetFieldById(field.id)->IsEnabled() || (issue != nullptr && !Allowed(issue, field.operation));
        if (unusable)
        {
            DGDisableItem(m_dialogId, field.label);
            DGDisableItem(m_dialogId, field.control);
        }
    }
}

// --- multi-choice lists

namespace {

// The header of a multi-choice list at position 1.
void InsertHeader(short dialog, short list, const char* what)
{
    // The header takes position 1, so list entries start at position 2. That is why flag indexes
    // are offset by 2.
    Main::AddItemToSortedPopup(dialog, list, Main::GetText1("TEXT_SELECT_DESELECT", Main::GetText(what)), 0, -1, 1);
}

// Marks the entries at positions 2 on by their flags (style 16 chosen) and joins the chosen texts.
GS::UniString MarkChosen(short dialog, short list, const std::vector<bool>& flags, const std::vector<bool>* approved)
{
    GS::UniString summary;
    for (std::size_t flag = 0; flag < flags.size(); ++flag)
    {
        // Flag n belongs to position n + 2; these flags are ordered by position, not by user.
        const short position = static_cast<short>(flag + 2);
        // More flags than entries can occur, since a flag is kept for users whose name was not
        // listed; the surplus is ignored.
        if (position > DGPopUpGetItemCount(dialog, list))
            break;
        DGPopUpSetItemStyle(dialog, list, position, flags[flag] ? 16 : 0);
        if (!flags[flag])
            continue;
        if (!summary.IsEmpty())
            summary += GS::UniString(", ");
        summary += DGPopUpGetItemText(dialog, list, position);
        // An approver who has approved gets a check mark after the name.
        if (approved != nullptr && flag < approved->size() && (*approved)[flag])
            summary += GS::UniString(u"\u2714");
    }
    return summary;
}

// The first position (from 2 on) of each user in a list whose entries carry user positions, by GUID.
template <typename GuidOf>
std::unordered_map<std::wstring, short> PositionsByGuid(short dialog, short list, std::size_t users, GuidOf guidOf)
{
    std::unordered_map<std::wstring, short> positions;
    const int count = DGPopUpGetItemCount(dialog, list);
    // Entries from position 2 carry user indices in their user data; the header is skipped.
    for (int position = 2; position <= count; ++position)
    {
        const std::size_t user =
            static_cast<std::uint16_t>(DGPopUpGetItemUserData(dialog, list, static_cast<short>(position)));
        // Out-of-range indices are skipped, and emplace keeps the first position when GUIDs
        // repeat.
        if (user < users)
            positions.emplace(guidOf(user), static_cast<short>(position));
    }
    return positions;
}

} // namespace

void DlgTopic::FillLabels()
{
    KV_Project* project = Project();
    m_nrOfLabels = project->GetNumberOfIssueLabels();
    Controls::ClearCombobox(m_dialogId, TopicItem::LabelsList);
    InsertHeader(m_dialogId, TopicItem::LabelsList, "TEXT_LABELS");
    m_labelFlags.clear();
    m_initialLabelFlags.clear();
    const bool issueModes = m_mode == EditIssue || m_mode == EditComment;
    // The labels the issue carries, by label index.
    std::vector<bool> carried(m_nrOfLabels, false);
    if (issueModes && m_issue != nullptr)
        for (unsigned i = 0; i < m_issue->GetNumberOfLabels(); ++i)
        {
            const unsigned label = m_issue->GetLabelByIndex(i);
            // Label indices outside the project's list are ignored.
            if (label < m_nrOfLabels)
                carried[label] = true;
        }
    SortedPopup sorted(m_dialogId, TopicItem::LabelsList, 1);
    for (unsigned i = 0; i < m_nrOfLabels; ++i)
    {
        // Inactive labels are listed only when the issue carries them.
        if (project->GetIssueLabelActiveByIndex(i) || carried[i])
            sorted.Add(TypeConv::DisplayText(Uni(project->GetIssueLabelLabelByIndex(i))), i);
        // A flag is pushed for every label, listed or not, so these flags are indexed by label
        // index and not by position.
        m_labelFlags.push_back(false);
        m_initialLabelFlags.push_back(false);
    }
    sorted.Insert();
    Main::AddTransparantIconsToPullDown(m_dialogId, TopicItem::LabelsList);
    DGPopUpSelectItem(m_dialogId, TopicItem::LabelsList, 1);
    if (issueModes)
    {
        // In the edit modes, the carried labels are both the current and the initial state. A new
        // issue keeps all flags false and never sets the summary here.
        m_labelFlags = m_initialLabelFlags = carried;
        DisplaySelectedLabels();
    }
}

void DlgTopic::DisplaySelectedLabels()
{
    GS::UniString summary;
    for (short position = 2; position <= DGPopUpGetItemCount(m_dialogId, TopicItem::LabelsList); ++position)
    {
        // The user data is the label index, which maps straight into m_labelFlags.
        const std::size_t label =
            static_cast<std::uint16_t>(DGPopUpGetItemUserData(m_dialogId, TopicItem::LabelsList, position));
        if (label >= m_labelFlags.size())
            continue;
        DGPopUpSetItemStyle(m_dialogId, TopicItem::LabelsList, position, m_labelFlags[label] ? 16 : 0);
        if (!m_labelFlags[label])
            continue;
        if (!summary.IsEmpty())
            summary += GS::UniString(", ");
        summary += DGPopUpGetItemText(m_dialogId, TopicItem::LabelsList, position);
    }
    DGSetItemText(m_dialogId, TopicItem::LabelsSummary, summary);
}

void DlgTopic::FillNotifiers()
{
    m_notifierFlags.clear();
    Controls::ClearCombobox(m_dialogId, TopicItem::NotifyList);
    InsertHeader(m_dialogId, TopicItem::NotifyList, "TEXT_RECIPIENTS");
    SortedPopup sorted(m_dialogId, TopicItem::NotifyList, 1);
    // TryAddItem pushes one flag per notifiable user, whether or not a name was added.
    for (std::size_t k = 0; k < refCurrentUsers.size(); ++k)
        if (refCurrentUsers[k].CanBeNotified())
            TryAddItem(sorted, std::wstring(), static_cast<short>(k));
    sorted.Insert();
    Main::AddTransparantIconsToPullDown(m_dialogId, TopicItem::NotifyList);
    DGPopUpSelectItem(m_dialogId, TopicItem::NotifyList, 1);
    if (m_mode != NewIssue && m_issue != nullptr)
    {
        const auto positions = PositionsByGuid(m_dialogId, TopicItem::NotifyList, refCurrentUsers.size(),
                                               [](std::size_t user) { return refCurrentUsers[user].GetGuid(); });
        try
        {
            for (unsigned i = 0; i < m_issue->GetNumberOfNotifiedUsers(); ++i)
            {
                const auto found = positions.find(m_issue->GetNotifiedUserByIndex(i)->GetGuid());
                // The position found minus 2 indexes the flag; positions beyond the flags are
                // ignored.
                if (found != positions.end() && static_cast<std::size_t>(found->second - 2) < m_notifierFlags.size())
                    m_notifierFlags[found->second - 2] = true;
            }
        }
        catch (...)
        {
            // The matching ends here.
            LogDroppedException("DlgTopic::FillNotifiers");
        }
    }
    // Runs in every mode, so the summary is always refreshed.
    DisplaySelectedNotifiers();
}

void DlgTopic::TryAddItem(SortedPopup& notifyList, const std::wstring& text, short userIndex)
{
    const GS::UniString name = Main::GetUserName(userIndex);
    // A user with an empty name, or one equal to text, is not listed; the flag is still pushed.
    if (!name.IsEmpty() && name != Uni(text))
        notifyList.Add(TypeConv::DisplayText(name), static_cast<std::uint32_t>(userIndex));
    m_notifierFlags.push_back(false);
}

void DlgTopic::DisplaySelectedNotifiers()
{
    DGSetItemText(m_dialogId, TopicItem::NotifySummary,
                  MarkChosen(m_dialogId, TopicItem::NotifyList, m_notifierFlags, nullptr));
}

void DlgTopic::FillApprovers()
{
    m_approverFlags.clear();
    m_approvedFlags.clear();
    Controls::ClearCombobox(m_dialogId, TopicItem::ApproversList);
    InsertHeader(m_dialogId, TopicItem::ApproversList, "TEXT_APPROVERS");
    // Every user's GUID is pushed by user index before filtering, so PositionsByGuid can map any
    // listed entry's user data back to a GUID.
    m_userGuids.Clear();
    std::vector<KV_Approver> approvers;
    if (m_issue != nullptr)
        for (unsigned i = 0; i < m_issue->GetNumberOfApprovers(); ++i)
            approvers.push_back(m_issue->GetApproverByIndex(i));
    std::unordered_set<std::wstring> approverGuids;
    for (const KV_Approver& approver : approvers)
        approverGuids.insert(Main::ApproverGuid(approver));
    SortedPopup sorted(m_dialogId, TopicItem::ApproversList, 1);
    for (std::size_t k = 0; k < refCurrentUsers.size(); ++k)
    {
        const std::wstring guid = refCurrentUsers[k].GetGuid();
        m_userGuids.Push(guid);
        // Current approvers stay listed even if they can no longer become approvers.
        if (!refCurrentUsers[k].CanBecomeApprover() && approverGuids.count(guid) == 0)
            continue;
        sorted.Add(TypeConv::DisplayText(Main::GetUserName(static_cast<short>(k))), static_cast<std::uint32_t>(k));
        m_approverFlags.push_back(false);
        m_approvedFlags.push_back(false);
    }
    sorted.Insert();
    Main::AddTransparantIconsToPullDown(m_dialogId, TopicItem::ApproversList);
    DGPopUpSelectItem(m_dialogId, TopicItem::ApproversList, 1);
    if (m_issue != nullptr)
    {
        const auto positions = PositionsByGuid(m_dialogId, TopicItem::ApproversList, m_userGuids.GetSize(),
                                               [this](std::size_t user) { return m_userGuids[user]; });
        for (const KV_Approver& approver : approvers)
        {
            const auto found = positions.find(Main::ApproverGuid(approver));
            if (found != positions.end() && static_cast<std::size_t>(found->second - 2) < m_approverFlags.size())
            {
                m_approverFlags[found->second - 2] = true;
                // Approved copies the approver's own state, shown as the check mark in the
                // summary.
                m_approvedFlags[found->second - 2] = approver.approved;
            }
        }
        // With no issue, the summary is left as it was.
        DisplaySelectedApprovers();
    }
}

void DlgTopic::DisplaySelectedApprovers()
{
    DGSetItemText(m_dialogId, TopicItem::ApproversSummary,
                  MarkChosen(m_dialogId, TopicItem::ApproversList, m_approverFlags, &m_approvedFlags));
}

void DlgTopic::AddToLinkPopup(const GS::UniString& text, const GS::UniString& value)
{
    Controls::AddComboboxText(m_dialogId, TopicItem::ComponentList, text);
    // The value text is parsed with atoi into the user data of the entry just added.
    DGPopUpSetItemUserData(m_dialogId, TopicItem::ComponentList,
                           DGPopUpGetItemCount(m_dialogId, TopicItem::ComponentList),
                           std::atoi(value.ToUtf8().c_str()));
}

// --- assignee

bool DlgTopic::GetResponsibleUserIndexByAreaIndex(std::uint32_t area, std::uint32_t& userIndex) const
{
    KV_Project* project = Project();
    // Only a responsible user who may own issues is returned; otherwise userIndex is left
    // untouched.
    if (!project->HasAreaResponsibleUserByIndex(area)
        || !project->GetAreaResponsibleUserByIndex(area)->CanBecomeOwner())
        return false;
    userIndex = project->GetAreaResponsibleUserIndexByIndex(area);
    return true;
}

void DlgTopic::SetAssignedUserByIndex(std::uint32_t userIndex)
{
    // Matches by user data; when no entry matches, the selection stays as it was.
    for (short position = 1; position <= DGPopUpGetItemCount(m_dialogId, TopicItem::AssigneeList); ++position)
        if (DGPopUpGetItemUserData(m_dialogId, TopicItem::AssigneeList, position) == static_cast<DGUserData>(userIndex))
        {
            DGPopUpSelectItem(m_dialogId, TopicItem::AssigneeList, position);
            return;
        }
}

void DlgTopic::AreaChanged(short area)
{
    // Only a new issue takes the area's responsible user; a negative area is ignored.
    if (m_mode != NewIssue || area < 0)
        return;
    std::uint32_t user = 0;
    if (GetResponsibleUserIndexByAreaIndex(static_cast<std::uint32_t>(area), user))
        SetAssignedUserByIndex(user);
}

void DlgTopic::SetAssignedTextbox()
{
    // Copies the selected assignee's name into the edit field; an empty pop-up leaves the field as
    // it is.
    if (DGPopUpGetItemCount(m_dialogId, TopicItem::AssigneeList) > 0)
        DGSetItemText(m_dialogId, TopicItem::AssigneeEdit,
                      AssigneeName(static_cast<short>(DGGetItemValLong(m_dialogId, TopicItem::AssigneeList))));
}

GS::UniString DlgTopic::AssigneeName(short position) const
{
    // The pop-up shows a member's name as an item shows it; the edit field and the choice take the name itself.
    const auto user = static_cast<std::int16_t>(DGPopUpGetItemUserData(m_dialogId, TopicItem::AssigneeList, position));
    // A non-negative user index in the user data gives the member's own name; any other entry
    // gives the text the pop-up shows.
    if (position >= 1 && user >= 0)
        return Main::GetUserName(user);
    return Controls::GetComboboxText(m_dialogId, TopicItem::AssigneeList, position);
}

void DlgTopic::SetViewpointGuidOfOlderComment()
{
    unsigned index = 0;
    // Without an oldest comment the issue has no comments, and the current comment stays
    // unchanged.
    if (m_issue == nullptr || !m_issue->FindOldestComment(index))
        return;
    // The newest comment with a viewpoint, of equally old ones the later: the last one
    // met going from the oldest on, found in one pass instead of stepping with
    // NextOldestComment, which searches all comments at every step.
    KV_Comment* newest = nullptr;
    std::uint64_t newestTime = 0;
    const unsigned count = m_issue->GetNumberOfComments();
    for (unsigned i = 0; i < count; ++i)
    {
        KV_Comment* comment = m_issue->GetCommentByIndex(i);
        // Comments without a viewpoint are skipped. If none has one, nothing changes.
        if (!comment->HasViewPoint())
            continue;
        const std::uint64_t time = comment->GetEpochMicroSecCreatedOn();
        if (newest == nullptr || time >= newestTime)
        {
            newest = comment;
            newestTime = time;
        }
    }
    if (newest == nullptr)
        return;
    m_currentComment = newest;
    m_topicData.SetViewpointGuidOfOlderComment(newest->GetViewPointGuid());
}

// --- deadline

std::int32_t DlgTopic::GetEpochNow()
{
    // Today's time, rounded to whole days like every deadline value it is compared with.
    return Main::EpochRoundToDays(static_cast<std::int32_t>(KV_TimeStamp::GetEpochNow()));
}

std::int32_t DlgTopic::GetEpochCurrentMilestoneDeadline() const
{
    // Offline, or with an empty milestone list, there is no milestone deadline (0).
    if (!Main::bOnlineMode || DGPopUpGetItemCount(m_dialogId, TopicItem::MilestoneList) == 0)
        return 0;
    const short entry = Main::GetSelectedUserdata(m_dialogId, TopicItem::MilestoneList);
    // A negative user data, such as the placeholder's, means no milestone.
    if (entry < 0)
        return 0;
    return Main::EpochRoundToDays(
        static_cast<std::int32_t>(Project()->GetEpochMilestoneDeadlineByIndex(static_cast<unsigned>(entry))));
}

GS::UniString DlgTopic::GetCurrentMilestoneDeadline() const
{
    if (Main::bOnlineMode && DGPopUpGetItemCount(m_dialogId, TopicItem::MilestoneList) > 0)
    {
        const short entry = Main::GetSelectedUserdata(m_dialogId, TopicItem::MilestoneList);
        if (entry >= 0)
            return Uni(Project()->GetMilestoneDeadlineByIndex(static_cast<unsigned>(entry))).GetPrefix(10);
    }
    return GS::UniString("01-01-1970");
}

std::int32_t DlgTopic::GetEpochIssueDeadline() const
{
    return Main::EpochRoundToDays(static_cast<std::int32_t>(m_issue->GetEpochDeadline()));
}

bool DlgTopic::DeadlineTextIsBlank() const
{
    return DGGetItemText(m_dialogId, TopicItem::MilestoneDeadlineText) == noDeadlineText;
}

// Anything up to 86400, one day after the epoch, counts as no deadline, and that includes 0.
bool DlgTopic::IssueHasNoDeadline() const { return m_deadline <= 86400; }

void DlgTopic::ShowDeadlineLabel(bool show)
{
    // With the issue fields hidden, neither the text nor the calendar is shown.
    DGSetItemVisible(m_dialogId, TopicItem::MilestoneDeadlineText, show && m_issueFieldsShown);
    DGSetItemVisible(m_dialogId, TopicItem::DeadlineDate, !show && m_issueFieldsShown);
}

void DlgTopic::SetDateControl()
{
    const std::int32_t milestoneDeadline = GetEpochCurrentMilestoneDeadline();
    std::int32_t value = 0;
    // An own deadline equal to the milestone's counts as following the milestone and is reset to
    // 0. Example: with no milestone (0) and no deadline (0), this branch shows the label.
    if (static_cast<std::int32_t>(m_deadline) == milestoneDeadline)
    {
        m_deadline = 0;
        ShowDeadlineLabel(true);
        DGDisableItem(m_dialogId, TopicItem::ClearDeadlineButton);
        value = milestoneDeadline;
    }
    else if (!IssueHasNoDeadline())
    {
        ShowDeadlineLabel(false);
        DGEnableItem(m_dialogId, TopicItem::ClearDeadlineButton);
        value = static_cast<std::int32_t>(m_deadline);
    }
    else
    {
        ShowDeadlineLabel(true);
        DGDisableItem(m_dialogId, TopicItem::ClearDeadlineButton);
        value = milestoneDeadline;
    }
    // Blanked first; the date text is set only for a real deadline. A blank text is therefore what
    // DeadlineTextIsBlank reads as no deadline at all.
    DGSetItemText(m_dialogId, TopicItem::MilestoneDeadlineText, noDeadlineText);
    DGSetItemValLong(m_dialogId, TopicItem::DeadlineDate, value);
    if (value > 86400)
        DGSetItemText(m_dialogId, TopicItem::MilestoneDeadlineText, GetCurrentMilestoneDeadline());
}

void DlgTopic::OnFocus(short item, DGMessageData data)
{
    // With data 1 on the milestone text and an enabled calendar, the calendar takes over. A blank
    // text starts the calendar at today.
    if (item == TopicItem::MilestoneDeadlineText && data == 1 && DGIsItemEnabled(m_dialogId, TopicItem::DeadlineDate))
    {
        m_focusOnCalendar = false;
        if (DeadlineTextIsBlank())
            DGSetItemValLong(m_dialogId, TopicItem::DeadlineDate, GetEpochNow());
        ShowDeadlineLabel(false);
        DGSetFocus(m_dialogId, TopicItem::DeadlineDate);
    }
    else if (item == TopicItem::DeadlineDate && data != 0)
    {
        m_focusOnCalendar = true;
        if (DeadlineTextIsBlank())
        {
            DGSetItemValLong(m_dialogId, TopicItem::DeadlineDate, GetEpochNow());
            // The clear button is enabled only when today differs from the milestone deadline.
            DGSetItemEnable(m_dialogId, TopicItem::ClearDeadlineButton,
                            Main::EpochRoundToDays(DGGetItemValLong(m_dialogId, TopicItem::DeadlineDate))
                                != GetEpochCurrentMilestoneDeadline());
            CheckOkButton();
        }
        ShowDeadlineLabel(false);
    }
    else if (item != TopicItem::DeadlineDate && data == 1 && m_focusOnCalendar)
    {
        m_focusOnCalendar = false;
        const std::int32_t day = Main::EpochRoundToDays(DGGetItemValLong(m_dialogId, TopicItem::DeadlineDate));
        m_deadline = day == GetEpochCurrentMilestoneDeadline() ? 0 : static_cast<std::uint32_t>(day);
        SetDateControl();
    }
}

// --- status buttons and layout

void DlgTopic::EnableDisableStatusButtons()
{
    // Status buttons exist only for an existing issue.
    if (m_mode != EditIssue && m_mode != EditComment)
        return;
    const unsigned status = m_issue->GetStatus();
    // Approve and Reject are offered online when either right holds; each button is then enabled
    // by its own right.
    const bool approvalOffered =
        Main::bOnlineMode
        && (Allowed(m_issue, KV_Operation::IssueApprove) || Allowed(m_issue, KV_Operation::IssueReject));
    if (approvalOffered)
    {
        DGShowItem(m_dialogId, TopicItem::ApproveButton);
        DGShowItem(m_dialogId, TopicItem::RejectButton);
        DGSetItemEnable(m_dialogId, TopicItem::ApproveButton, Allowed(m_issue, KV_Operation::IssueApprove));
        DGSetItemEnable(m_dialogId, TopicItem::RejectButton, Allowed(m_issue, KV_Operation::IssueReject));
    }
    // Active shows Resolve and Resolve-and-close, Resolved shows Reactivate (unless approval is
    // offered) and Close, Closed shows Reopen. Each needs the matching status change to be
    // allowed.
    DGSetItemVisible(m_dialogId, TopicItem::ReactivateButton,
                     status == StatusResolved && !approvalOffered && StatusAllowed(m_issue, StatusActive));
    DGSetItemVisible(m_dialogId, TopicItem::ReopenButton,
                     status == StatusClosed && StatusAllowed(m_issue, StatusActive));
    DGSetItemVisible(m_dialogId, TopicItem::ResolveButton,
                     status == StatusActive && StatusAllowed(m_issue, StatusResolved));
    DGSetItemVisible(m_dialogId, TopicItem::CloseButton,
                     status == StatusResolved && StatusAllowed(m_issue, StatusClosed));
    DGSetItemVisible(m_dialogId, TopicItem::ResolveCloseButton,
                     status == StatusActive && StatusAllowed(m_issue, StatusClosed));
}

void DlgTopic::GetControlPosition(short item, short& right, short& width) const
{
    const DG_Rect rect = DGGetItemRect(m_dialogId, item);
    right = rect.right;
    width = static_cast<short>(rect.right - rect.left);
}

short DlgTopic::MoveVisibleButtonPosition(short item, short right)
{
    // A hidden button takes no room; the right edge passes on unchanged.
    if (!DGIsItemVisible(m_dialogId, item))
        return right;
    short itemRight = 0;
    short width = 0;
    GetControlPosition(item, itemRight, width);
    DGMoveItem(m_dialogId, item, static_cast<short>(right - itemRight), 0);
    // The next button ends 10 left of this one. Example: right edge 500 and width 80 give 410 for
    // the next.
    return static_cast<short>(right - width - 10);
}

void DlgTopic::RearrangeIssueButtons()
{
    short right = 0;
    short width = 0;
    GetControlPosition(TopicItem::LowerBlock, right, width);
    // Buttons are laid out from the lower block's right edge plus 1, right to left. OK ends
    // rightmost and Cancel leftmost.
    right = static_cast<short>(right + 1);
    DGBeginMoveGrowItems(m_dialogId);
    for (short item : {TopicItem::OkButton, TopicItem::RejectButton, TopicItem::ApproveButton, TopicItem::ReopenButton,
                       TopicItem::CloseButton, TopicItem::ReactivateButton, TopicItem::ResolveCloseButton,
                       TopicItem::ResolveButton, TopicItem::CancelButton})
        right = MoveVisibleButtonPosition(item, right);
    DGEndMoveGrowItems(m_dialogId);
}

void DlgTopic::MoveControl(short item, short dx, short dy) { DGMoveItem(m_dialogId, item, dx, dy); }

void DlgTopic::HideControl(short item) { DGHideItem(m_dialogId, item); }

namespace {

void GrowDialog(short dialog, short dw, short dh)
{
    short width = 0;
    short height = 0;
    DGGetDialogClientSize(dialog, VarzoLib::ACUI::ClientAreaSize, &width, &height);
    width = static_cast<short>(width + dw);
    height = static_cast<short>(height + dh);
    // The resource's size is the minimum until here; the compacted form is the new one.
    DGSetDialogClientMinSize(dialog, width, height);
    DGSetDialogClientSize(dialog, width, height, 0, false);
}

} // namespace

void DlgTopic::CommentLayout()
{
    // Relies on the issue field items being numbered consecutively from IssueBlock to
    // ApproversList.
    for (short item = TopicItem::IssueBlock; item <= TopicItem::ApproversList; ++item)
        HideControl(item);
    // The distance between the two blocks' tops. Example: IssueBlock top 60 and LowerBlock top 400
    // give -340, moving the lower part up by 340 and shortening the dialog by as much.
    const short d = static_cast<short>(DGGetItemRect(m_dialogId, TopicItem::IssueBlock).top
                                       - DGGetItemRect(m_dialogId, TopicItem::LowerBlock).top);
    DGBeginMoveGrowItems(m_dialogId);
    for (short item : {TopicItem::OkButton, TopicItem::CancelButton, TopicItem::MilestoneDeadlineText})
        MoveControl(item, 0, d);
    for (short item = TopicItem::LowerBlock; item <= TopicItem::RejectButton; ++item)
        MoveControl(item, 0, d);
    GrowDialog(m_dialogId, 0, d);
    // These items lose 150 in width, and the items to their right move 150 left to match.
    for (short item : {TopicItem::TitleEdit, TopicItem::DescriptionEdit, TopicItem::IssueBlock, TopicItem::CommentEdit,
                       TopicItem::CommentText, TopicItem::ComponentLabel, TopicItem::LowerBlock})
        DGMoveGrowItem(m_dialogId, item, 0, 0, -150, 0);
    for (short item : {TopicItem::LabelsLabel, TopicItem::LabelsList, TopicItem::SnapshotView, TopicItem::CameraButton,
                       TopicItem::ImageFileButton, TopicItem::EditSnapshotButton, TopicItem::ScreenGrabButton,
                       TopicItem::RemoveViewpointButton, TopicItem::ComponentList, TopicItem::SaveSelectedCheck})
        MoveControl(item, -150, 0);
    // The labels summary moves 150 left and grows 10 taller.
    DGMoveGrowItem(m_dialogId, TopicItem::LabelsSummary, -150, 0, 0, 10);
    // The assignee controls move 50 right and 30 up.
    for (short item : {TopicItem::AssigneeLabel, TopicItem::AssigneeEdit, TopicItem::AssigneeList})
        MoveControl(item, 50, -30);
    // The dialog loses the same 150 in width.
    GrowDialog(m_dialogId, -150, 0);
    DGEndMoveGrowItems(m_dialogId);
}

void DlgTopic::CompactLayout()
{
    // Hides the additional-field items numbered from AdditionalBlock to ApproversList.
    for (short item = TopicItem::AdditionalBlock; item <= TopicItem::ApproversList; ++item)
        HideControl(item);
    DGBeginMoveGrowItems(m_dialogId);
    // Everything below the hidden block moves up by 126, and the dialog shrinks by the same 126.
    for (short item : {TopicItem::OkButton, TopicItem::CancelButton})
        MoveControl(item, 0, -126);
    for (short item = TopicItem::LowerBlock; item <= TopicItem::RejectButton; ++item)
        MoveControl(item, 0, -126);
    GrowDialog(m_dialogId, 0, -126);
    DGEndMoveGrowItems(m_dialogId);
}
