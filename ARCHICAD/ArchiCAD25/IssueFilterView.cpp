/*
 * Runs the issue filter dialog for one project. Show copies the caller's filter values into
 * members, builds the core filter presenter and controller, runs the dialog, and on acceptance
 * writes changed values back. The DG callback routes messages to the handlers below, which feed
 * user choices into the presenter or actions into the controller; the presenter calls
 * RefreshIssueFilterPanelHandler through ACIssueFilterCallback with flags naming which controls to
 * redraw from its state. m_refreshing marks those redraws so the change messages they cause are
 * not fed back. s_project aliases an add-on state field and holds the project the dialog reads.
 */
#include "IssueFilterView.h"

#include "DroppedException.h"
#include "ACIssueFilterCallback.h"
#include "Core/IssueFilter/IssueFilterController.h"
#include "Core/IssueFilter/IssueFilterPresenter.h"
#include "KV_Field.h"
#include "KV_FieldId.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_TimeStamp.h"
#include "KV_User.h"
#include "Main.h"
#include "SaveIssueFilterDialog.h"
#include "TypeConv.h"

#include <algorithm>
#include <cstdint>

using Korvalith::IssueFilter::IssueFilterController;
using Korvalith::IssueFilter::IssueFilterPresenter;
using Korvalith::IssueFilter::RefreshIssueFilterPanelEventArgs;
using Korvalith::IssueFilter::RuleValue;
using Korvalith_internal::KV_Field;
using Korvalith_internal::KV_FieldId;
using Korvalith_internal::KV_Project;
using Korvalith_internal::KV_ProjectManager;
using Korvalith_internal::KV_TimeStamp;
using Korvalith_internal::KV_User;
namespace RefreshFlag = Korvalith::IssueFilter::RefreshFlag;

namespace {

// Presenter ids of the any entry and the unassigned entry of a drop-down.
const unsigned filterViewAll = IssueFilterPresenter::ID_ALL;
const unsigned filterViewUnassigned = IssueFilterPresenter::ID_UNASSIGNED;
// User data of the saved-filter list's empty first entry.
const DGUserData filterViewNoSavedFilter = 0x7FFFFFFFFFFFFFFF;
const std::int32_t filterViewSecondsPerDay = 86400;
// The date item's range: 1970 up to the last whole day a 32-bit value holds.
const std::int32_t filterViewLatestDate = 2147385600;
// Presenter check-box indices 0 to 4 are Active, Resolved, Closed, hide-not-visible-for-all and
// to-approve, the order of their dialog items from ActiveCheck on.
const unsigned filterViewCheckBoxCount = 5;

// The popups and the drop-downs they show, in the order the refresh handles them.
struct FilterViewPopup
{
    short item;
    IssueFilterView::UIDropDownId dropDown;
};
// OnChange and the refresh both go through this table, so a popup missing here is neither read nor
// redrawn.
const FilterViewPopup filterViewPopups[] = {
    {IssueFilterViewItems::TypePopup, IssueFilterView::TypeDropDown},
    {IssueFilterViewItems::AreaPopup, IssueFilterView::AreaDropDown},
    {IssueFilterViewItems::MilestonePopup, IssueFilterView::MilestoneDropDown},
    {IssueFilterViewItems::LabelPopup, IssueFilterView::LabelDropDown},
    {IssueFilterViewItems::PriorityPopup, IssueFilterView::PriorityDropDown},
    {IssueFilterViewItems::AssignedToPopup, IssueFilterView::AssignedToDropDown},
    {IssueFilterViewItems::CreatedByPopup, IssueFilterView::CreatedByDropDown},
    {IssueFilterViewItems::Custom1Popup, IssueFilterView::Custom1DropDown},
    {IssueFilterViewItems::Custom2Popup, IssueFilterView::Custom2DropDown},
};

// The palette keeps "any" as -1, the filter core as all (-2).
unsigned ToDropDownId(int value) { return value == -1 ? filterViewAll : static_cast<unsigned>(value); }

// Inverse of ToDropDownId; the unassigned id passes through unchanged.
int FromDropDownId(unsigned id) { return id == filterViewAll ? -1 : static_cast<int>(id); }

// The index of the project user with the e-mail; -1 for none or an empty e-mail.
int UserIndexOf(KV_Project* project, const GS::UniString& email)
{
    unsigned index = 0;
    // A failed lookup gives -1 as well, never the zero the index starts with.
    if (project == nullptr || email.IsEmpty() || !Main::GetUserIndexByEmail(project, email, index))
        return -1;
    return static_cast<int>(index);
}

// Writes the value into the argument when they differ; true when it did.
template <typename T>
bool WriteBack(const T& value, T& argument)
{
    // The caller's value is assigned only when it differs, and only then does the call count as a
    // change.
    if (value == argument)
        return false;
    argument = value;
    return true;
}

// Sets a flag for a scope and puts the old value back, also when the scope ends by an exception.
class FilterViewFlagScope
{
public:
    // Keeps the old value so a nested scope restores the outer scope's setting rather than false.
    explicit FilterViewFlagScope(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~FilterViewFlagScope() { m_flag = m_old; }
    FilterViewFlagScope(const FilterViewFlagScope&) = delete;
    FilterViewFlagScope& operator=(const FilterViewFlagScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

// A reference to the add-on state's field, so what Show stores there is seen by GetProject and
// every other reader of that field.
KV_Project*& IssueFilterView::s_project = theAddOnState.palette.filterViewProject;

IssueFilterView::IssueFilterView() = default;

IssueFilterView::~IssueFilterView() = default;

KV_Project* IssueFilterView::GetProject() { return s_project; }

bool IssueFilterView::Show(int projectIndex, bool online, bool& hideInvisibleForAll, bool& showToApprove,
                           bool& showActive, bool& showResolved, bool& showClosed, int& milestone, int& label,
                           int& area, int& type, int& custom1, int& custom2, GS::UniString& assignedToEmail,
                           GS::UniString& createdByEmail, int& priority, int& deadline)
{
    // The view itself is the callback's user data, which IssueFilterView_CB casts back, so the
    // view must outlive the dialog.
    m_dialog.Initialize(DialogId, IssueFilterView_CB, reinterpret_cast<DGUserData>(this));
    // A negative index means no listed project, which later keeps the custom fields disabled.
    m_hasProject = projectIndex >= 0;
    m_projectIndex = projectIndex;
    m_online = online;

    // The listed project, or the active copy of it, which holds the current values.
    s_project = nullptr;
    KV_ProjectManager* manager = Main::GetProjectManager();
    try
    {
        s_project = manager->GetProjectByIndex(static_cast<unsigned>(projectIndex));
    }
    catch (...)
    {
        // Without a listed project (index -1) there is none to read; a listed one that fails is a fault.
        if (m_hasProject)
            LogDroppedException("IssueFilterView::Show");
        s_project = nullptr;
    }
    if (s_project != nullptr)
    {
        try
        {
            // Same id, but the active copy holds the current values, so it replaces the listed
            // project.
            KV_Project* active = dynamic_cast<KV_Project*>(manager->GetActiveProject());
            if (active != nullptr && active->GetId() == s_project->GetId())
                s_project = active;
        }
        catch (...)
        {
            // No active project: the listed one is used.
        }
    }

    m_refreshing = false;
    // The presenter gets the localized texts it shows for the any and unassigned entries.
    m_presenter = std::make_shared<IssueFilterPresenter>(Main::GetTextw("GUI_ALL"), Main::GetTextw("GUI_UNASSIGNED"));
    m_controller = std::make_shared<IssueFilterController>(
        m_presenter, TypeConv::Wstring2AnsiString(Main::PRODUCT_TOKEN),
        TypeConv::Wstring2AnsiString(Main::CLIENT_VERSION), TypeConv::Wstring2AnsiString(Main::CLIENT_TAG));
    // Kept in m_callback because the presenter gets only the raw pointer; the lambda captures
    // this, so refreshes call back into this view.
    m_callback = std::make_shared<ACIssueFilterCallback>(
        [this](RefreshIssueFilterPanelEventArgs flags) { RefreshIssueFilterPanelHandler(flags); });
    m_presenter->SetEventCallback(m_callback.get());

    m_hideInvisibleForAll = hideInvisibleForAll;
    m_showToApprove = showToApprove;
    m_showActive = showActive;
    m_showResolved = showResolved;
    m_showClosed = showClosed;
    m_milestone = milestone;
    m_label = label;
    m_area = area;
    m_type = type;
    m_custom1 = custom1;
    m_custom2 = custom2;
    m_assignedToEmail = assignedToEmail;
    m_createdByEmail = createdByEmail;
    m_priority = priority;
    // An assigned e-mail equal to the localized unassigned text, which SelectedEmail returns for
    // that entry, maps to -2 and OnInit turns it into the unassigned id; other e-mails map to a
    // user index or -1.
    const GS::UniString unassigned = Main::GetText("GUI_UNASSIGNED");
    m_assignedToIndex =
        !assignedToEmail.IsEmpty() && assignedToEmail == unassigned ? -2 : UserIndexOf(s_project, assignedToEmail);
    m_createdByIndex = UserIndexOf(s_project, createdByEmail);
    // Offline, or with no positive deadline, the deadline starts empty at 0 days.
    m_deadline = online && deadline > 0 ? static_cast<unsigned>(deadline) : 0;

    // The OK and Cancel handlers set m_accepted and m_cancelled while the dialog runs; they are
    // read right after this call.
    m_dialog.Show();

    if (m_cancelled || !m_accepted)
        return false;
    // Taken from the presenter, which SetDateControl keeps in days since the epoch.
    m_deadline = m_presenter->GetDeadlineInDaysSinceEpoch();
    bool changed = false;
    // |= evaluates every WriteBack, so all values are written back even after a first change is
    // found.
    changed |= WriteBack(m_hideInvisibleForAll, hideInvisibleForAll);
    changed |= WriteBack(m_showToApprove, showToApprove);
    changed |= WriteBack(m_showActive, showActive);
    changed |= WriteBack(m_showResolved, showResolved);
    changed |= WriteBack(m_showClosed, showClosed);
    changed |= WriteBack(m_milestone, milestone);
    changed |= WriteBack(m_label, label);
    changed |= WriteBack(m_area, area);
    changed |= WriteBack(m_type, type);
    changed |= WriteBack(m_custom1, custom1);
    changed |= WriteBack(m_custom2, custom2);
    changed |= WriteBack(m_assignedToEmail, assignedToEmail);
    changed |= WriteBack(m_createdByEmail, createdByEmail);
    changed |= WriteBack(m_priority, priority);
    changed |= WriteBack(static_cast<int>(m_deadline), deadline);
    // Applying the filter also clears the favourites filter, so a set one counts as a change.
    return changed || Main::iFilterFavoriteIndex != -1;
}

short IssueFilterView::IssueFilterView_CB(short message, short, short item, DGUserData userData,
                                          DGMessageData messageData)
{
    IssueFilterView* view = reinterpret_cast<IssueFilterView*>(userData);
    try
    {
        switch (message)
        {
        case DG_MSG_INIT:
            view->OnInit();
            break;
        case DG_MSG_CLICK:
            // OK stores the presenter's choices before its item is returned; both buttons return
            // their item, every other message 0.
            if (item == IssueFilterViewItems::CancelButton)
            {
                view->OnCancel();
                return IssueFilterViewItems::CancelButton;
            }
            if (item == IssueFilterViewItems::OkButton)
            {
                view->OnSaveSettings();
                return IssueFilterViewItems::OkButton;
            }
            view->OnClick(item, messageData);
            break;
        case DG_MSG_CHANGE:
            // Changes caused by the view's own refresh are dropped, so the presenter is not fed
            // back the values it has just pushed.
            if (!view->m_refreshing)
                view->OnChange(item);
            break;
        case DG_MSG_FOCUS:
            view->OnFocus(item, messageData);
            break;
        case DG_MSG_ITEMHELP:
            return view->OnTooltip(item, messageData);
        default:
            break;
        }
    }
    catch (...)
    {
        // The dialog stays open in the state reached.
        LogDroppedException("IssueFilterView::IssueFilterView_CB");
    }
    return 0;
}

void IssueFilterView::OnInit()
{
    m_dialogId = DialogId;
    Main::SetDialogsizeFromGRC(m_dialogId);
    TranslateCaptions();

    // InitializeView comes first; the caller's selections are then set on top of it.
    m_controller->InitializeView(m_projectIndex);

    m_presenter->SetDropdownSelectedId(TypeDropDown, ToDropDownId(m_type));
    m_presenter->SetDropdownSelectedId(AreaDropDown, ToDropDownId(m_area));
    m_presenter->SetDropdownSelectedId(MilestoneDropDown, ToDropDownId(m_milestone));
    m_presenter->SetDropdownSelectedId(LabelDropDown, ToDropDownId(m_label));
    m_presenter->SetDropdownSelectedId(PriorityDropDown, ToDropDownId(m_priority));
    // -2 is the unassigned marker set in Show.
    m_presenter->SetDropdownSelectedId(AssignedToDropDown, m_assignedToIndex == -2 ? filterViewUnassigned
                                                                                   : ToDropDownId(m_assignedToIndex));
    m_presenter->SetDropdownSelectedId(CreatedByDropDown, ToDropDownId(m_createdByIndex));
    m_presenter->SetDropdownSelectedId(Custom1DropDown, ToDropDownId(m_custom1));
    m_presenter->SetDropdownSelectedId(Custom2DropDown, ToDropDownId(m_custom2));

    const KV_Field* field1 = s_project != nullptr ? s_project->GetFieldById(KV_FieldId::CustomSelect1) : nullptr;
    SetupCustomField(IssueFilterViewItems::Custom1Label, IssueFilterViewItems::Custom1Popup, field1,
                     Main::GetText("GUI_LBL_CUSTOM_ONE"));
    const KV_Field* field2 = s_project != nullptr ? s_project->GetFieldById(KV_FieldId::CustomSelect2) : nullptr;
    SetupCustomField(IssueFilterViewItems::Custom2Label, IssueFilterViewItems::Custom2Popup, field2,
                     Main::GetText("GUI_LBL_CUSTOM_TWO"));

    // The date item takes 0 to filterViewLatestDate seconds. The dialog starts in the no-deadline
    // state, with the date hidden behind a blank label and Clear disabled, until SetDateControl
    // shows a date.
    DGSetItemMinLong(m_dialogId, IssueFilterViewItems::DeadlineDate, 0);
    DGSetItemMaxLong(m_dialogId, IssueFilterViewItems::DeadlineDate, filterViewLatestDate);
    DGSetItemText(m_dialogId, IssueFilterViewItems::NoDeadlineText, "  ");
    DGShowItem(m_dialogId, IssueFilterViewItems::NoDeadlineText);
    DGHideItem(m_dialogId, IssueFilterViewItems::DeadlineDate);
    DGDisableItem(m_dialogId, IssueFilterViewItems::ClearDeadlineButton);

    m_presenter->SetDeadlineInDaysSinceEpoch(m_deadline);
    // Array order matches the presenter's box indices.
    const bool boxes[filterViewCheckBoxCount] = {m_showActive, m_showResolved, m_showClosed, m_hideInvisibleForAll,
                                                 m_showToApprove};
    for (unsigned box = 0; box < filterViewCheckBoxCount; ++box)
        m_presenter->SetCheckBoxChecked(box, boxes[box]);

    // Runs after every presenter value above is set.
    m_controller->UpdateView();
}

void IssueFilterView::TranslateCaptions() const
{
    DGSetDialogTitle(m_dialogId, Main::GetText("GUI_ISSUE_FILTER"));
    const struct
    {
        short item;
        const char* key;
    } captions[] = {
        {IssueFilterViewItems::OkButton, "GUI_OK"},
        {IssueFilterViewItems::CancelButton, "GUI_CANCEL"},
        {IssueFilterViewItems::ShowInListText, "GUI_FILTER_SHOW_IN_LIST"},
        {IssueFilterViewItems::TypeLabel, "GUI_LBL_ISSUE_TYPE"},
        {IssueFilterViewItems::AssignedToLabel, "GUI_LBL_ISSUE_ASSIGNED"},
        {IssueFilterViewItems::AreaLabel, "GUI_LBL_ISSUE_AREA"},
        {IssueFilterViewItems::DeadlineLabel, "GUI_LBL_ISSUE_DEADLINE"},
        {IssueFilterViewItems::MilestoneLabel, "GUI_LBL_ISSUE_MILESTONE"},
        {IssueFilterViewItems::CreatedByLabel, "GUI_LBL_ISSUE_CREATOR"},
        {IssueFilterViewItems::LabelLabel, "GUI_LBL_ISSUE_LABEL"},
        {IssueFilterViewItems::PriorityLabel, "GUI_LBL_ISSUE_PRIORITY"},
        {IssueFilterViewItems::ActiveCheck, "GUI_FILTER_ACTIVE"},
        {IssueFilterViewItems::ResolvedCheck, "GUI_FILTER_RESOLVED"},
        {IssueFilterViewItems::ClosedCheck, "GUI_FILTER_CLOSED"},
        {IssueFilterViewItems::HideNotVisibleForAllCheck, "GUI_FILTER_NOT_VISIBLE_FOR_ALL"},
        {IssueFilterViewItems::ToApproveCheck, "GUI_FILTER_TO_APPROVE"},
        {IssueFilterViewItems::ResetButton, "GUI_RESET"},
    };
    for (const auto& caption : captions)
        Main::TranslateCaption(m_dialogId, caption.key, caption.item);
}

void IssueFilterView::SetupCustomField(short labelItem, short popupItem, const KV_Field* field,
                                       const GS::UniString& defaultCaption)
{
    // The allowed flag for this popup, which UpdateDropDown reads later.
    bool& allowed = popupItem == IssueFilterViewItems::Custom1Popup ? m_custom1Allowed : m_custom2Allowed;
    // Starts disabled with the default caption, so a null field or a failing lookup leaves it that
    // way.
    allowed = false;
    DGSetItemText(m_dialogId, labelItem, defaultCaption);
    EnableDialogItem(labelItem, false);
    EnableDialogItem(popupItem, false);
    try
    {
        if (field == nullptr)
            return;
        const std::wstring fieldLabel = field->GetLabel();
        // A non-empty project label replaces the default caption.
        if (!fieldLabel.empty())
            DGSetItemText(m_dialogId, labelItem, TypeConv::DisplayText(TypeConv::Wstring2UniString(fieldLabel)));
        // Enabled only for an enabled field of a listed project while online.
        const bool enable = field->IsEnabled() && m_hasProject && m_online;
        allowed = enable;
        EnableDialogItem(labelItem, enable);
        EnableDialogItem(popupItem, enable);
    }
    catch (...)
    {
        // The items stay disabled.
        LogDroppedException("IssueFilterView::SetupCustomField");
    }
}

void IssueFilterView::OnClick(short item, DGMessageData)
{
    switch (item)
    {
    case IssueFilterViewItems::ClearDeadlineButton:
        // Acts only while the date item is enabled. Value 0 makes SetDateControl store no deadline
        // and show the label; focus then moves off the hidden date item.
        if (DGIsItemEnabled(m_dialogId, IssueFilterViewItems::DeadlineDate))
        {
            DGSetItemValLong(m_dialogId, IssueFilterViewItems::DeadlineDate, 0);
            SetDateControl();
            DGSetFocus(m_dialogId, IssueFilterViewItems::FocusParking);
        }
        break;
    case IssueFilterViewItems::ResetButton:
        m_controller->ResetProjectFilterToDefaults();
        break;
    case IssueFilterViewItems::DeleteButton:
        m_controller->DeleteProjectFilter(m_presenter->GetSelectedSavedFilterGuid());
        break;
    case IssueFilterViewItems::SaveButton:
    {
        SaveIssueFilterDialog nameDialog;
        // A cancelled name dialog or an empty name saves nothing.
        if (!nameDialog.Invoke())
            break;
        const GS::UniString name = nameDialog.GetSaveFilterName();
        if (!name.IsEmpty())
            m_controller->SaveFilterProject(TypeConv::UniString2Wstring(name), true);
        break;
    }
    default:
        break;
    }
}

void IssueFilterView::OnChange(short item)
{
    for (const FilterViewPopup& popup : filterViewPopups)
    {
        if (popup.item != item)
            continue;
        const short chosen = DGPopUpGetSelected(m_dialogId, item);
        // Popup entries are 1-based, so 0 means nothing chosen and is ignored; each entry's user
        // data is the presenter id UpdateDropDown stored.
        if (chosen > 0)
            m_presenter->SetDropdownSelectedId(popup.dropDown,
                                               static_cast<unsigned>(DGPopUpGetItemUserData(m_dialogId, item, chosen)));
        return;
    }
    // Relies on the five check items being consecutive from ActiveCheck, so the offset equals the
    // presenter's box index.
    if (item >= IssueFilterViewItems::ActiveCheck && item <= IssueFilterViewItems::ToApproveCheck)
    {
        m_presenter->SetCheckBoxChecked(static_cast<unsigned>(item - IssueFilterViewItems::ActiveCheck),
                                        DGGetItemValLong(m_dialogId, item) != 0);
        return;
    }
    if (item == IssueFilterViewItems::DeadlineDate)
    {
        SetDateControl();
        return;
    }
    if (item == IssueFilterViewItems::SavedFiltersPopup)
    {
        const short chosen = DGPopUpGetSelected(m_dialogId, item);
        if (chosen <= 0)
            return;
        const DGUserData entry = DGPopUpGetItemUserData(m_dialogId, item, chosen);
        // The first entry carries the no-saved-filter sentinel, the others their index among the
        // presenter's saved filters.
        if (entry == filterViewNoSavedFilter)
            m_presenter->UnselectSelectedFilter();
        else
            m_controller->SelectFilterForProject(
                m_presenter->GetAvailableSavedFilterGuidAt(static_cast<unsigned>(entry)));
    }
}

void IssueFilterView::OnFocus(short item, DGMessageData messageData)
{
    // Acts only when the no-deadline label gains focus (message data 1) while the date item is
    // enabled: the date becomes now, rounded to a day, and SetDateControl shows it.
    if (item != IssueFilterViewItems::NoDeadlineText || messageData != 1
        || !DGIsItemEnabled(m_dialogId, IssueFilterViewItems::DeadlineDate))
        return;
    // Now is clamped to the item's maximum so the int32 cast cannot wrap.
    const std::uint64_t now = std::min<std::uint64_t>(KV_TimeStamp::GetEpochNow(), filterViewLatestDate);
    DGSetItemValLong(m_dialogId, IssueFilterViewItems::DeadlineDate,
                     Main::EpochRoundToDays(static_cast<std::int32_t>(now)));
    SetDateControl();
}

short IssueFilterView::OnTooltip(short item, DGMessageData& help) const
{
    return Main::SetTooltip(m_dialogId, item, help) ? 1 : 0;
}

void IssueFilterView::OnSaveSettings()
{
    // Box indices 3, 4, 0, 1, 2 are hide-not-visible, to-approve, active, resolved and closed; the
    // deadline is read in Show.
    m_hideInvisibleForAll = m_presenter->IsCheckBoxChecked(3);
    m_showToApprove = m_presenter->IsCheckBoxChecked(4);
    m_showActive = m_presenter->IsCheckBoxChecked(0);
    m_showResolved = m_presenter->IsCheckBoxChecked(1);
    m_showClosed = m_presenter->IsCheckBoxChecked(2);
    m_type = FromDropDownId(m_presenter->GetDropdownSelectedId(TypeDropDown));
    m_area = FromDropDownId(m_presenter->GetDropdownSelectedId(AreaDropDown));
    m_milestone = FromDropDownId(m_presenter->GetDropdownSelectedId(MilestoneDropDown));
    m_label = FromDropDownId(m_presenter->GetDropdownSelectedId(LabelDropDown));
    m_priority = FromDropDownId(m_presenter->GetDropdownSelectedId(PriorityDropDown));
    m_custom1 = FromDropDownId(m_presenter->GetDropdownSelectedId(Custom1DropDown));
    m_custom2 = FromDropDownId(m_presenter->GetDropdownSelectedId(Custom2DropDown));
    m_assignedToEmail = SelectedEmail(AssignedToDropDown);
    m_createdByEmail = SelectedEmail(CreatedByDropDown);
    m_accepted = true;
}

void IssueFilterView::OnCancel() { m_cancelled = true; }

GS::UniString IssueFilterView::SelectedEmail(UIDropDownId id) const
{
    const unsigned selected = m_presenter->GetDropdownSelectedId(id);
    // Unassigned comes back as the localized text, which Show recognizes the next time the dialog
    // opens.
    if (selected == filterViewUnassigned)
        return Main::GetText("GUI_UNASSIGNED");
    // Any, or no project to look the user up in, gives an empty e-mail.
    if (selected == filterViewAll || s_project == nullptr)
        return GS::UniString();
    const KV_User* user = s_project->GetUserByIndex(selected);
    return user != nullptr ? TypeConv::Wstring2UniString(user->GetEmail()) : GS::UniString();
}

void IssueFilterView::RefreshIssueFilterPanelHandler(RefreshIssueFilterPanelEventArgs flags)
{
    // Held for the whole handler, so every change message caused by the updates below is ignored
    // by the callback.
    const FilterViewFlagScope refreshing(m_refreshing);
    if ((flags & (RefreshFlag::SavedFilterList | RefreshFlag::SavedFilterSelection)) != 0)
        RefreshSavedFilters(flags);
    if ((flags & RefreshFlag::DeadlineValue) != 0)
    {
        // Multiplied in 64 bits, then clamped: 19000 days give 1,641,600,000 seconds, under the
        // limit, while any count past 24854 days exceeds it and is capped.
        const std::int64_t seconds =
            static_cast<std::int64_t>(m_presenter->GetDeadlineInDaysSinceEpoch()) * filterViewSecondsPerDay;
        DGSetItemValLong(m_dialogId, IssueFilterViewItems::DeadlineDate,
                         static_cast<std::int32_t>(std::min<std::int64_t>(seconds, filterViewLatestDate)));
        SetDateControl();
        // Focus leaves the date item, which SetDateControl may have just hidden.
        DGSetFocus(m_dialogId, IssueFilterViewItems::FocusParking);
    }
    // Each popup is rebuilt only when its own drop-down flag is set.
    for (const FilterViewPopup& popup : filterViewPopups)
        if ((flags & RefreshFlag::Dropdown(popup.dropDown)) != 0)
            UpdateDropDown(popup.item, popup.dropDown);
    for (unsigned box = 0; box < filterViewCheckBoxCount; ++box)
    {
        if ((flags & RefreshFlag::CheckBox(box)) == 0)
            continue;
        const short item = static_cast<short>(IssueFilterViewItems::ActiveCheck + box);
        DGSetItemValLong(m_dialogId, item, m_presenter->IsCheckBoxChecked(box) ? 1 : 0);
        // Each box takes both its checked state and its enablement from the presenter.
        EnableDialogItem(item, m_presenter->IsCheckBoxEnabled(box));
    }
    if ((flags & RefreshFlag::DeleteButton) != 0)
        EnableDialogItem(IssueFilterViewItems::DeleteButton, m_presenter->IsDeleteButtonEnabled());
    if ((flags & RefreshFlag::ResetButton) != 0)
        EnableDialogItem(IssueFilterViewItems::ResetButton, m_presenter->IsResetButtonEnabled());
    if ((flags & RefreshFlag::SaveButton) != 0)
        EnableDialogItem(IssueFilterViewItems::SaveButton, m_presenter->IsSaveButtonEnabled());
}

void IssueFilterView::RefreshSavedFilters(RefreshIssueFilterPanelEventArgs flags) const
{
    const unsigned count = m_presenter->GetAvailableSavedFilterCount();
    if ((flags & RefreshFlag::SavedFilterList) != 0)
    {
        // Rebuilt only when the list flag is set: an empty first entry carrying the sentinel, then
        // one entry per saved filter carrying its presenter index.
        DGPopUpDeleteItem(m_dialogId, IssueFilterViewItems::SavedFiltersPopup, 0);
        DGPopUpInsertItem(m_dialogId, IssueFilterViewItems::SavedFiltersPopup, DG_POPUP_BOTTOM);
        DGPopUpSetItemText(m_dialogId, IssueFilterViewItems::SavedFiltersPopup, 1, GS::UniString());
        DGPopUpSetItemUserData(m_dialogId, IssueFilterViewItems::SavedFiltersPopup, 1, filterViewNoSavedFilter);
        for (unsigned i = 0; i < count; ++i)
        {
            DGPopUpInsertItem(m_dialogId, IssueFilterViewItems::SavedFiltersPopup, DG_POPUP_BOTTOM);
            const short position = DGPopUpGetItemCount(m_dialogId, IssueFilterViewItems::SavedFiltersPopup);
            DGPopUpSetItemText(
                m_dialogId, IssueFilterViewItems::SavedFiltersPopup, position,
                TypeConv::DisplayText(TypeConv::Wstring2UniString(m_presenter->GetAvailableSavedFilterNameAt(i))));
            DGPopUpSetItemUserData(m_dialogId, IssueFilterViewItems::SavedFiltersPopup, position,
                                   static_cast<DGUserData>(i));
        }
    }
    // The selection is always updated: to the entry holding the selected filter's index, or to the
    // empty entry when no saved filter has that GUID.
    const std::wstring selected = m_presenter->GetSelectedSavedFilterGuid();
    DGUserData wanted = filterViewNoSavedFilter;
    for (unsigned i = 0; i < count; ++i)
    {
        if (m_presenter->GetAvailableSavedFilterGuidAt(i) == selected)
        {
            wanted = static_cast<DGUserData>(i);
            break;
        }
    }
    const short entries = DGPopUpGetItemCount(m_dialogId, IssueFilterViewItems::SavedFiltersPopup);
    for (short position = 1; position <= entries; ++position)
    {
        if (DGPopUpGetItemUserData(m_dialogId, IssueFilterViewItems::SavedFiltersPopup, position) == wanted)
        {
            DGPopUpSelectItem(m_dialogId, IssueFilterViewItems::SavedFiltersPopup, position);
            break;
        }
    }
}

void IssueFilterView::UpdateDropDown(short item, UIDropDownId id) const
{
    // Rebuilds the popup from the presenter's items; each entry's user data is the item id, which
    // OnChange hands back.
    DGPopUpDeleteItem(m_dialogId, item, 0);
    const unsigned selected = m_presenter->GetDropdownSelectedId(id);
    const unsigned count = m_presenter->GetDropdownItemsCount(id);
    short chosen = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        const RuleValue value = m_presenter->GetDropdownItemAt(id, i);
        DGPopUpInsertItem(m_dialogId, item, DG_POPUP_BOTTOM);
        const short position = DGPopUpGetItemCount(m_dialogId, item);
        DGPopUpSetItemText(m_dialogId, item, position, TypeConv::DisplayText(TypeConv::Wstring2UniString(value.text)));
        DGPopUpSetItemUserData(m_dialogId, item, position, static_cast<DGUserData>(value.id));
        // The first entry with the selected id is chosen; with none, 0 goes to DGPopUpSelectItem.
        if (chosen == 0 && value.id == selected)
            chosen = position;
    }
    DGPopUpSelectItem(m_dialogId, item, chosen);
    // For the two custom popups, SetupCustomField's flag further limits the presenter's
    // enablement.
    bool enable = m_presenter->IsDropdownEnabled(id);
    if (id == Custom1DropDown)
        enable = enable && m_custom1Allowed;
    else if (id == Custom2DropDown)
        enable = enable && m_custom2Allowed;
    EnableDialogItem(item, enable);
}

void IssueFilterView::SetDateControl()
{
    // The value is clamped to the item's range; anything under one day, including a cleared 0,
    // counts as no deadline, and otherwise Main::EpochRoundToDays rounds it before division gives
    // days.
    const std::int32_t seconds = std::clamp<std::int32_t>(
        DGGetItemValLong(m_dialogId, IssueFilterViewItems::DeadlineDate), 0, filterViewLatestDate);
    const unsigned days = seconds < filterViewSecondsPerDay
                              ? 0
                              : static_cast<unsigned>(Main::EpochRoundToDays(seconds) / filterViewSecondsPerDay);
    m_presenter->SetDeadlineInDaysSinceEpoch(days);
    // The label shows when there is no deadline, and Clear is enabled only when there is one.
    ShowDeadlineLabel(days == 0);
    EnableDialogItem(IssueFilterViewItems::ClearDeadlineButton, days != 0);
}

void IssueFilterView::ShowDeadlineLabel(bool noDeadline) const
{
    DGSetItemVisible(m_dialogId, IssueFilterViewItems::NoDeadlineText, noDeadline);
    DGSetItemVisible(m_dialogId, IssueFilterViewItems::DeadlineDate, !noDeadline);
}

void IssueFilterView::EnableDialogItem(short item, bool enable) const { DGSetItemEnable(m_dialogId, item, enable); }
