#pragma once

#include "ACUIDialog.h"
#include "Array.h"
#include "DG.h"
#include "KV_FieldId.h"
#include "KV_MessageCode.h"
#include "TopicData.h"
#include "UniString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SortedPopup;

namespace Korvalith_internal {
class KV_Comment;
class KV_Field;
class KV_Issue;
class KV_Project;
class KV_SnapShot;
} // namespace Korvalith_internal

// The issue editor's items, numbered as in the resource file.
namespace DlgTopicItems {
enum Item : short
{
    OkButton = 1,
    CancelButton,
    IssueBlock,
    TitleLabel,
    TitleMark,
    TitleEdit,
    DescriptionLabel,
    DescriptionEdit,
    LabelsLabel,
    LabelsMark,
    LabelsSummary,
    LabelsList,
    AssigneeLabel,
    AssigneeMark,
    AssigneeEdit,
    AssigneeList,
    MilestoneLabel,
    MilestoneMark,
    MilestoneList,
    TypeLabel,
    TypeMark,
    TypeList,
    AreaLabel,
    AreaMark,
    AreaList,
    DeadlineLabel,
    DeadlineMark,
    DeadlineDate,
    MilestoneDeadlineText,
    ClearDeadlineButton,
    PriorityLabel,
    PriorityMark,
    PriorityList,
    AdditionalBlock,
    Custom1Label,
    Custom1Mark,
    Custom1List,
    Custom3Label,
    Custom3Mark,
    Custom3Edit,
    Custom2Label,
    Custom2Mark,
    Custom2List,
    Custom4Label,
    Custom4Mark,
    Custom4Edit,
    VisibilityLabel,
    VisibilityList,
    ApproversLabel,
    ApproversSummary,
    ApproversList,
    LowerBlock,
    CommentLabel,
    CommentEdit,
    CommentText,
    NotifyLabel,
    NotifySummary,
    NotifyList,
    SnapshotView,
    CameraButton,
    ImageFileButton,
    ScreenGrabButton,
    EditSnapshotButton,
    RemoveViewpointButton,
    ComponentLabel,
    ComponentList,
    SaveSelectedCheck,
    HelpButton,
    RequiredMark,
    RequiredText,
    FavoritesIcon,
    StatusText,
    CloseButton,
    ResolveCloseButton,
    ResolveButton,
    ReactivateButton,
    ReopenButton,
    ApproveButton,
    RejectButton
};
} // namespace DlgTopicItems

// What the editor is opened for.
enum IssueCreationStatus : std::int32_t
{
    NewIssue = 0,
    EditIssue = 1,
    AddComment = 2,
    EditComment = 3
};

// The modal issue editor: shows an issue or a comment, lets the user change
// it and, on OK, writes the choices into its TopicData; it never changes the
// model itself.
class DlgTopic
{
public:
    static const short DialogId = 32510;

    DlgTopic() = default;
    DlgTopic(const DlgTopic&) = delete;
    DlgTopic& operator=(const DlgTopic&) = delete;

    // Runs the editor to its end; true when it closed through OK (or a status button).
    bool Show(std::uint32_t type, std::uint32_t priority, std::uint32_t area, std::uint32_t milestone,
              std::int32_t assignee, std::uint32_t status, const GS::UniString& snapshotPath, IssueCreationStatus mode,
              Korvalith_internal::KV_Issue* issue, std::int32_t commentIndex, std::uint32_t visibility);

    TopicData& GetTopicData() { return m_topicData; }
    const TopicData& GetTopicData() const { return m_topicData; }
    // The assignee text confirmed by OK.
    GS::UniString GetSelectedUser() const { return m_selectedUser; }
    std::uint32_t GetNrOfLabels() const { return m_nrOfLabels; }

    // Today as a day value: the current time rounded down to a whole day.
    static std::int32_t GetEpochNow();

private:
    friend class VarzoLib::ACUI::Dialog;
    // The host's messages, through the dialog holder's shared callback.
    short OnMessage(VarzoLib::ACUI::DialogMessage message);
    short FilterCharacter(short item) const;

    // --- form (DlgTopic.cpp)
    // The opening, as the steps below in this order.
    void OnInit();
    // Captions, hidden items and the flags every opening starts from.
    void PrepareForm();
    // What the mode edits (issue or comment) and where the focus starts.
    void StartInMode();
    void ShowStartingViewpoint();
    // The component options, and whether the view is other than 2D.
    void FillComponentOptions();
    // Read-only closing, favourites icon and the online / offline items.
    void LayoutForRightsAndMode();
    // Title, description and last comment of an issue; the new issue's picture.
    void SetIssueTexts();
    void FillLists();
    void SelectLastComponentOption();
    // Approvers, visibility and notification by the project's fields and the author's rights; the layout.
    void ApplyAdditionalFieldRights();
    void SetDeadline();
    // A message the filling collected, shown once the form is complete.
    void ShowPendingMessage();
    void TranslateCaptions();
    void FillTypes(short selection);
    void FillPriorities(short selection);
    void FillAreas(short selection);
    void FillMilestones(short selection);
    void FillVisibilities();
    void FillLabels();
    void FillCustomFields();
    void FillCustomSelectField(Korvalith_internal::KV_FieldId fieldId, const Korvalith_internal::KV_Field* field,
                               short list, short selection);
    void DisableUnusedCustomFields(Korvalith_internal::KV_Project* project, Korvalith_internal::KV_Issue* issue);
    void FillNotifiers();
    void FillApprovers();
    void TryAddItem(SortedPopup& notifyList, const std::wstring& text, short userIndex);
    void AddToLinkPopup(const GS::UniString& text, const GS::UniString& value);
    void DisplaySelectedLabels();
    void DisplaySelectedNotifiers();
    void DisplaySelectedApprovers();
    void SetDateControl();
    std::int32_t GetEpochCurrentMilestoneDeadline() const;
    GS::UniString GetCurrentMilestoneDeadline() const;
    std::int32_t GetEpochIssueDeadline() const;
    bool IssueHasNoDeadline() const;
    // The milestone-deadline text holds two blanks: neither an own nor a milestone deadline is shown.
    bool DeadlineTextIsBlank() const;
    void ShowDeadlineLabel(bool show);
    void EnableDisableStatusButtons();
    void RearrangeIssueButtons();
    short MoveVisibleButtonPosition(short item, short right);
    void GetControlPosition(short item, short& right, short& width) const;
    void MoveControl(short item, short dx, short dy);
    void HideControl(short item);
    bool GetResponsibleUserIndexByAreaIndex(std::uint32_t area, std::uint32_t& userIndex) const;
    void SetAssignedUserByIndex(std::uint32_t userIndex);
    void AreaChanged(short area);
    void SetAssignedTextbox();
    // The name an assignee entry stands for: the member's own name, not the text the pop-up shows.
    GS::UniString AssigneeName(short position) const;
    void SetViewpointGuidOfOlderComment();
    void OnFocus(short item, DGMessageData data);
    void CommentLayout();
    void CompactLayout();
    void EnableByRights();
    void SetCaption();
    // Whether the value list is mandatory and what its current value is; shared by the four project lists.
    struct ValueList;
    void FillValueList(const ValueList& list, short selection);
    // Areas and milestones: server lists, sorted, option 0 left out while mandatory.
    void FillServerList(short list, bool mandatory, std::uint32_t initial, Korvalith_internal::KV_MessageCode errorCode,
                        const GS::UniString& listName, unsigned count, std::function<GS::UniString(unsigned)> label,
                        std::function<bool(unsigned)> active, short selection);

    // --- checks and OK (DlgTopicChecks.cpp)
    void SetupMandatoryFields();
    void ColorStar(short item);
    void ToggleMandatoryStarLabels();
    void AddMandatoryFieldToPulldown(short item);
    void GreyOutLabelsForDisabledControls();
    // Whether a list of the OK rule needs no more choice: disabled, hidden, offering nothing to choose
    // (no entries, or only the blank one), or on a non-blank entry.
    bool IsPullDownChoiceMade(short item) const;
    bool IsTextFilled(short item) const;
    void CheckOkButton();
    bool PropertiesChanged() const;
    void RecordInitialValues();
    bool OnOk();
    void OnCancel();
    void OnClick(short item, DGMessageData data);
    void OnChange(short item);
    GS::UniString CurrentTitle() const;
    GS::UniString CurrentDescription() const;
    GS::UniString CurrentComment() const;
    GS::UniString CurrentCustomField(short item) const;
    GS::UniString CurrentCustomField3() const;
    GS::UniString CurrentCustomField4() const;
    std::int32_t CurrentCustomField1() const;
    std::int32_t CurrentCustomField2() const;
    std::int32_t CurrentVisibility() const;
    std::int32_t CurrentType() const;
    std::int32_t CurrentArea() const;
    std::int32_t CurrentMilestone() const;
    std::int32_t CurrentPriority() const;
    GS::UniString CurrentMilestoneText() const;
    GS::UniString CurrentLabels() const;
    GS::UniString CurrentNotifiedUsers() const;
    GS::UniString CurrentApprovers() const;
    std::int32_t CurrentDeadline() const;
    GS::UniString CurrentUser() const;
    std::int32_t CurrentUserIndex() const;
    // The chosen user data of a list; an empty list reads as the fallback.
    std::int32_t ChosenUserData(short list, std::int32_t fallback) const;
    // An array of the user data of the chosen entries of a multi-choice list.
    std::uint32_t* ChosenUsers(const std::vector<bool>& flags, short list, std::uint32_t count) const;

    // --- snapshot and viewpoint (DlgTopicPicture.cpp)
    void SetPicture(const GS::UniString& path);
    bool WriteSnapshotToFile(Korvalith_internal::KV_SnapShot* snapshot);
    void SetViewpointButtons();
    bool ChangeSnapshot();
    void EditSnapshot();
    void OnIdle();

    Korvalith_internal::KV_Project* Project() const;

    VarzoLib::ACUI::Dialog m_dialog;
    TopicData m_topicData;
    short m_dialogId = 0;
    bool m_mandatoryTitle = false;
    bool m_mandatoryType = false;
    bool m_mandatoryArea = false;
    bool m_mandatoryMilestone = false;
    bool m_mandatoryLabels = false;
    bool m_mandatoryPriority = false;
    bool m_mandatoryAssignee = false;
    bool m_mandatoryDeadline = false;
    bool m_mandatoryCustom1 = false;
    bool m_mandatoryCustom2 = false;
    bool m_mandatoryCustom3 = false;
    bool m_mandatoryCustom4 = false;
    bool m_cancelled = false;
    std::uint32_t m_initialType = 0;
    std::uint32_t m_initialPriority = 0;
    std::uint32_t m_initialArea = 0;
    std::uint32_t m_initialMilestone = 0;
    std::int32_t m_initialAssignee = 0;
    std::uint32_t m_initialStatus = 0;
    std::uint32_t m_initialVisibility = 0;
    IssueCreationStatus m_mode = NewIssue;
    std::uint32_t m_nrOfLabels = 0;
    GS::UniString m_snapshotPath;
    GS::UniString m_selectedUser;
    GS::UniString m_pendingMessage;
    Korvalith_internal::KV_Comment* m_currentComment = nullptr;
    std::vector<bool> m_initialLabelFlags;
    std::vector<bool> m_labelFlags;
    std::vector<bool> m_notifierFlags;
    GS::Array<std::wstring> m_userGuids;
    std::vector<bool> m_approverFlags;
    std::vector<bool> m_approvedFlags;
    Korvalith_internal::KV_Issue* m_issue = nullptr;
    std::int32_t m_commentIndex = -1;
    bool m_issueFieldsShown = true;
    bool m_viewpointButtonsAllowed = false;
    bool m_externalEditPending = false;
    bool m_commentWritable = true;
    std::uint32_t m_deadline = 0;
    bool m_viewIsNot2D = false;
    bool m_focusOnCalendar = false;

    // The form as initialisation left it, for the change test.
    struct InitialValues
    {
        GS::UniString title;
        GS::UniString description;
        GS::UniString assigneeName;
        std::int32_t deadline = 0;
        GS::UniString comment;
        GS::UniString labels;
        GS::UniString notifiers;
        GS::UniString approvers;
        std::wstring olderViewpointGuid;
        std::int32_t custom1 = 0;
        std::int32_t custom2 = 0;
        GS::UniString custom3;
        GS::UniString custom4;
    };
    InitialValues m_initial;
};
