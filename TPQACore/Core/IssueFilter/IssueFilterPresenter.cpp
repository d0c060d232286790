/*
 * Holds the state behind the filter dialog: dropdowns keyed by rule type + 1, checkboxes keyed by
 * rule type - 13, the deadline in days and the GUID of the selected saved filter.
 * SelectFilterValues rebuilds the controls from a rule set, and UpdateProjectFilter copies the
 * selections back into one. A change made through the setters clears the saved-filter selection.
 * Redraw requests go to the callback held by eventCaller; between Suspend and Resume they are
 * OR-ed into pendingFlags and sent once at the outermost Resume. The All and Unassigned items show
 * the GUI texts, while the stored values use ALL_VALUE and UNASSIGNED_VALUE.
 */
#include "IssueFilterPresenter.h"

#include <algorithm>

#include "Core/Common/IssueFilterConstants.h"
#include "Core/Common/IssueFilterException.h"

namespace Korvalith::IssueFilter {

namespace {

// Dropdown ids are rule type + 1 and checkbox ids are rule type - 13, matching the keys of the two
// maps.
constexpr unsigned PRIORITY_OPERATOR_DROPDOWN = 5;
constexpr unsigned PRIORITY_DROPDOWN = 6;
constexpr unsigned ASSIGNED_TO_DROPDOWN = 7;
constexpr unsigned DEADLINE_OPERATOR_DROPDOWN = 12;
constexpr unsigned TO_APPROVE_CHECKBOX = 4;

bool IsSortedDropdown(RuleType type)
{
    // The priority and the two operator dropdowns keep their rules' order; every other dropdown is
    // sorted by text.
    return type != PriorityOperator && type != Priority && type != DeadlineOperator;
}

bool MovesZeroIdToFront(RuleType type)
{
    return type == Area || type == Milestone || type == CustomLabel1 || type == CustomLabel2;
}

} // namespace

IssueFilterPresenter::IssueFilterPresenter(std::wstring all, std::wstring unassigned)
    : allText(std::move(all)), unassignedText(std::move(unassigned)), eventCaller(std::make_shared<IssueFilterCaller>()),
      textOrder(string_underscore_aware_less_case_insensitive::EnvironmentLocale())
{
}

void IssueFilterPresenter::SetEventCallback(IssueFilterCallback* callback) const
{
    eventCaller->SetCallback(callback);
}

std::shared_ptr<IssueFilterCaller> IssueFilterPresenter::GetEventCaller()
{
    return eventCaller;
}

void IssueFilterPresenter::TrackAnalyticsEvent(IssueFilterAnalyticsEvent event) const
{
    // Dropped when no callback is set.
    if (IssueFilterCallback* callback = eventCaller->GetCallback())
        callback->TrackAnalyticsEvent(TrackIssueFilterAnalyticsEventArgs{event});
}

unsigned IssueFilterPresenter::SuspendRefreshIssueFilterPanelEvent()
{
    // Only the outermost suspend clears leftovers, so nested suspends add to the same
    // pendingFlags.
    if (suspensionDepth == 0)
        pendingFlags = 0;
    return ++suspensionDepth;
}

void IssueFilterPresenter::ResumeRefreshIssueFilterPanelEvent(bool emit)
{
    // Inner resumes only unwind. The outermost one, at depth 1 or an unbalanced call at 0, sends
    // everything gathered in one Run. With emit false the gathered flags are discarded.
    if (suspensionDepth > 1)
    {
        --suspensionDepth;
        return;
    }
    suspensionDepth = 0;
    const RefreshIssueFilterPanelEventArgs flags = pendingFlags;
    pendingFlags = 0;
    IssueFilterCallback* callback = eventCaller->GetCallback();
    if (emit && flags != 0 && callback != nullptr)
        callback->Run(flags);
}

void IssueFilterPresenter::EmitRefreshIssueFilterPanelEvent(RefreshIssueFilterPanelEventArgs flags)
{
    // Example: when a saved filter is selected and the priority dropdown changes, Dropdown(5) adds
    // 0x20 and the unselect adds 0x880000, so the resume sends a single Run(0x880020).
    if (suspensionDepth != 0)
    {
        pendingFlags |= flags;
        return;
    }
    if (IssueFilterCallback* callback = eventCaller->GetCallback())
        callback->Run(flags);
}

void IssueFilterPresenter::UpdateView()
{
    EmitRefreshIssueFilterPanelEvent(RefreshFlag::AllControls);
}

void IssueFilterPresenter::BuildDropdown(const std::shared_ptr<SelectedIssueFilterRules>& rules, RuleType type)
{
    const std::shared_ptr<IssueFilterRule>& rule = rules->GetFilterRule(type);
    auto dropdown = std::make_shared<CommonDropdown>(type);
    std::vector<RuleValue> values = rule->GetValues();
    if (IsSortedDropdown(type))
    {
        // Sorts a copy, so the rule's own order is left unchanged.
        std::sort(values.begin(), values.end(),
                  [this](const RuleValue& a, const RuleValue& b) { return textOrder.compare(a.text, b.text) < 0; });
    }
    for (const RuleValue& value : values)
        dropdown->CreateDropdownValue(rule, value.id, false, false);
    // Runs after the sort, so an item with id 0 leads the list whatever its text.
    if (MovesZeroIdToFront(type))
        dropdown->MoveZeroIdItemToFront();
    if (type == AssignedTo)
        dropdown->CreateDropdownValue(rule, ID_UNASSIGNED, false, true);
    // Unassigned is added only to the assignee dropdown, and All goes last. The operator dropdowns
    // get neither, because they hold comparisons, not values.
    if (type != PriorityOperator && type != DeadlineOperator)
        dropdown->CreateDropdownValue(rule, ID_ALL, false, true);
    // Replaces any earlier dropdown of this type.
    dropdowns[type + 1] = std::move(dropdown);
}

void IssueFilterPresenter::SelectInitialValue(const std::shared_ptr<SelectedIssueFilterRules>& rules, RuleType type,
                                              unsigned fallback)
{
    const std::wstring text = rules->GetFilterValue(type, std::wstring());
    unsigned id = fallback;
    // Rule values are tried first, so a value whose text equals the All or Unassigned text
    // resolves to that value.
    if (rules->GetFilterRule(type)->GetIdByValue(text, id))
    {
        // A value of the rule.
    }
    else if (type == PriorityOperator || type == DeadlineOperator)
    {
        // Unknown operator text keeps the fallback: Equal for priority and LessThanOrEqual for
        // deadline.
        if (text == OPERATOR_TEXT_EQUAL)
            id = Equal;
        else if (text == OPERATOR_TEXT_GREATER_THAN_OR_EQUAL)
            id = GreaterThanOrEqual;
        else if (text == OPERATOR_TEXT_LESS_THAN_OR_EQUAL)
            id = LessThanOrEqual;
    }
    else if (text.empty() || text == allText || text == ALL_VALUE)
    {
        // Both the GUI text and ALL_VALUE are accepted, because stored values use ALL_VALUE.
        id = ID_ALL;
    }
    else if (text == unassignedText || text == UNASSIGNED_VALUE)
    {
        id = ID_UNASSIGNED;
    }
    // Any other unmatched text keeps the fallback.
    SetDropdownSelectedId(type + 1, id);
}

void IssueFilterPresenter::SelectFilterValues(const std::shared_ptr<SelectedIssueFilterRules>& rules)
{
    // Everything is rebuilt, so earlier selections and checkbox states are gone. selectedGuid
    // becomes NULL_GUID, so the setters below have no saved filter to unselect.
    dropdowns.clear();
    checkboxes.clear();
    selectedGuid = NULL_GUID;
    for (RuleType type : {IssueType, Area, Milestone, Label, PriorityOperator, Priority, AssignedTo, CreatedBy,
                          DeadlineOperator, ApprovedBy, CustomLabel1, CustomLabel2})
        BuildDropdown(rules, type);
    for (RuleType type : {ActiveIssues, ResolvedIssues, ClosedIssues, HideIssuesNotVisibleForAll, IssuesIHaveToApprove})
        checkboxes[type - 13] = std::make_shared<CommonCheckBox>(rules->GetFilterRule(type), type - 13, false);

    // Redraws from the setters are gathered and then dropped by the resume with false; callers
    // that want a redraw emit it themselves, as SelectProjectFilter does.
    SuspendRefreshIssueFilterPanelEvent();
    for (RuleType type : {IssueType, Area, Milestone, Label})
        SelectInitialValue(rules, type, ID_ALL);
    SelectInitialValue(rules, PriorityOperator, Equal);
    for (RuleType type : {Priority, AssignedTo, CreatedBy, ApprovedBy, CustomLabel1, CustomLabel2})
        SelectInitialValue(rules, type, ID_ALL);
    // The assignee is selected before the checkboxes, because the to-approve checkbox ignores
    // changes while the assignee is All. Active and resolved default to checked, the rest to
    // unchecked.
    SetCheckBoxChecked(ActiveIssues - 13, rules->GetFilterValue(ActiveIssues, true));
    SetCheckBoxChecked(ResolvedIssues - 13, rules->GetFilterValue(ResolvedIssues, true));
    for (RuleType type : {ClosedIssues, HideIssuesNotVisibleForAll, IssuesIHaveToApprove})
        SetCheckBoxChecked(type - 13, rules->GetFilterValue(type, false));
    SelectInitialValue(rules, DeadlineOperator, LessThanOrEqual);
    // The rules store the deadline as a number, which is converted here to days. A value of 0
    // means no deadline and disables the deadline operator.
    SetDeadlineInDaysSinceEpoch(SelectedIssueFilterRules::DaysFromNumber(rules->GetFilterValue(Deadline, 0.0)));
    ResumeRefreshIssueFilterPanelEvent(false);
}

void IssueFilterPresenter::SelectProjectFilter(const std::shared_ptr<ProjectIssueFilter>& filter)
{
    SelectFilterValues(filter);
    // Set after SelectFilterValues, which resets it to NULL_GUID.
    selectedGuid = filter->GetGuid();
    EmitRefreshIssueFilterPanelEvent(RefreshFlag::AllControls);
}

void IssueFilterPresenter::UpdateProjectFilter(const std::shared_ptr<SelectedIssueFilterRules>& rules) const
{
    // Relies on the dropdown rule types running consecutively from IssueType to DeadlineOperator,
    // and the checkbox types from ActiveIssues to IssuesIHaveToApprove. Rules missing from the set
    // are skipped, not added.
    for (std::uint32_t type = IssueType; type <= DeadlineOperator; ++type)
    {
        const auto rule = static_cast<RuleType>(type);
        if (rules->FindRule(rule) != rules->GetFilterRules().end())
            rules->SetFilterValue(rule, GetDropdownSelectedValue(type + 1));
    }
    for (std::uint32_t type = ActiveIssues; type <= IssuesIHaveToApprove; ++type)
    {
        const auto rule = static_cast<RuleType>(type);
        if (rules->FindRule(rule) != rules->GetFilterRules().end())
            rules->SetFilterValue(rule, IsCheckBoxChecked(type - 13));
    }
    // The deadline is written whether or not the set had a Deadline rule.
    rules->SetFilterValue(Deadline, static_cast<double>(deadline));
}

void IssueFilterPresenter::SetCustomSelectLabels(const std::wstring& label1, const std::wstring& label2)
{
    customLabel1 = label1;
    customLabel2 = label2;
}

void IssueFilterPresenter::SetAvailableProjectFilters(const std::vector<SavedFilterEntry>& filters)
{
    savedFilters = filters;
    // Compares exact wide strings, so case matters, and the stable sort keeps filters with equal
    // names in the order they came in.
    std::stable_sort(savedFilters.begin(), savedFilters.end(),
                     [](const SavedFilterEntry& a, const SavedFilterEntry& b) { return a.name < b.name; });
    EmitRefreshIssueFilterPanelEvent(RefreshFlag::SavedFilterList);
}

unsigned IssueFilterPresenter::GetAvailableSavedFilterCount() const
{
    return static_cast<unsigned>(savedFilters.size());
}

std::wstring IssueFilterPresenter::GetAvailableSavedFilterGuidAt(unsigned index) const
{
    // at throws std::out_of_range for an index past the end.
    return savedFilters.at(index).guid;
}

std::wstring IssueFilterPresenter::GetAvailableSavedFilterNameAt(unsigned index) const
{
    return savedFilters.at(index).name;
}

std::wstring IssueFilterPresenter::GetSelectedSavedFilterGuid() const
{
    return selectedGuid;
}

void IssueFilterPresenter::UnselectSelectedFilter()
{
    // Redraws only on a real change: the list's selection and the Delete button, whose state
    // depends on selectedGuid.
    if (selectedGuid == NULL_GUID)
        return;
    selectedGuid = NULL_GUID;
    EmitRefreshIssueFilterPanelEvent(RefreshFlag::SavedFilterSelection | RefreshFlag::DeleteButton);
}

const std::shared_ptr<CommonDropdown>& IssueFilterPresenter::Dropdown(unsigned dropdownId, const char* operation) const
{
    const auto found = dropdowns.find(dropdownId);
    // An unknown id throws, with the calling operation's name in the message.
    if (found == dropdowns.end())
        throw IssueFilterException(FilterError::NoSuchDropdown,
                                   std::string("IssueFilterPresenter::") + operation + ": No such dropdown");
    return found->second;
}

const std::shared_ptr<CommonCheckBox>& IssueFilterPresenter::CheckBox(unsigned checkboxId, const char* operation) const
{
    const auto found = checkboxes.find(checkboxId);
    if (found == checkboxes.end())
        throw IssueFilterException(FilterError::NoSuchCheckbox,
                                   std::string("IssueFilterPresenter::") + operation + ": No such checkbox");
    return found->second;
}

std::wstring IssueFilterPresenter::ValueText(const CommonDropdownValue& value) const
{
    if (value.GetId() == ID_UNASSIGNED)
        return unassignedText;
    if (value.GetId() == ID_ALL)
        return allText;
    return value.GetFilterRule()->GetValueById(value.GetId()).text;
}

unsigned IssueFilterPresenter::GetDropdownItemsCount(unsigned dropdownId) const
{
    return static_cast<unsigned>(Dropdown(dropdownId, "GetDropdownItemsCount")->GetDropdownValues().size());
}

RuleValue IssueFilterPresenter::GetDropdownItemAt(unsigned dropdownId, unsigned position) const
{
    const auto& value = Dropdown(dropdownId, "GetDropdownItemAt")->GetDropdownValues().at(position);
    return RuleValue{value->GetId(), ValueText(*value)};
}

RuleValue IssueFilterPresenter::GetDropdownItemByValue(unsigned dropdownId, const std::wstring& text) const
{
    const auto& values = Dropdown(dropdownId, "GetDropdownItemByValue")->GetDropdownValues();
    unsigned id = 0;
    // The first item's rule stands for the whole dropdown, so an empty dropdown never matches a
    // rule value. Any other unmatched text, including the All text, gives the All entry.
    if (!values.empty() && values.front()->GetFilterRule()->GetIdByValue(text, id))
        return RuleValue{id, text};
    if (text == unassignedText)
        return RuleValue{ID_UNASSIGNED, unassignedText};
    return RuleValue{ID_ALL, allText};
}

unsigned IssueFilterPresenter::GetDropdownSelectedId(unsigned dropdownId) const
{
    for (const auto& value : Dropdown(dropdownId, "GetDropdownSelectedId")->GetDropdownValues())
    {
        if (value->IsSelected())
            return value->GetId();
    }
    // A dropdown with no selected item reads as All.
    return ID_ALL;
}

std::wstring IssueFilterPresenter::GetDropdownSelectedValue(unsigned dropdownId) const
{
    for (const auto& value : Dropdown(dropdownId, "GetDropdownSelectedValue")->GetDropdownValues())
    {
        if (!value->IsSelected())
            continue;
        // ID_NO_SELECTION is stored as All too, and the GUI strings are never stored.
        if (value->GetId() == ID_ALL || value->GetId() == ID_NO_SELECTION)
            return ALL_VALUE;
        if (value->GetId() == ID_UNASSIGNED)
            return UNASSIGNED_VALUE;
        return value->GetFilterRule()->GetValueById(value->GetId()).text;
    }
    // Empty text when no item is selected.
    return L"";
}

void IssueFilterPresenter::SetDropdownSelectedId(unsigned dropdownId, unsigned id)
{
    // No change means no redraw and no unselect. Because a dropdown with nothing selected reads as
    // All, asking a fresh dropdown for All leaves it with no item selected.
    if (GetDropdownSelectedId(dropdownId) == id)
        return;
    for (const auto& value : dropdowns.at(dropdownId)->GetDropdownValues())
        value->SetSelected(value->GetId() == id);
    // Suspended so that the dependent redraws and the unselect reach the callback as one Run.
    SuspendRefreshIssueFilterPanelEvent();
    if (dropdownId == PRIORITY_DROPDOWN)
        EmitRefreshIssueFilterPanelEvent(RefreshFlag::Dropdown(PRIORITY_OPERATOR_DROPDOWN));
    if (dropdownId == ASSIGNED_TO_DROPDOWN)
    {
        if (id == ID_ALL)
        {
            // Going back to All clears to-approve directly, because SetCheckBoxChecked would now
            // refuse the change.
            const auto box = checkboxes.find(TO_APPROVE_CHECKBOX);
            if (box != checkboxes.end())
                box->second->SetChecked(false);
        }
        EmitRefreshIssueFilterPanelEvent(RefreshFlag::CheckBox(TO_APPROVE_CHECKBOX));
    }
    UnselectSelectedFilter();
    ResumeRefreshIssueFilterPanelEvent(true);
}

bool IssueFilterPresenter::IsDropdownEnabled(unsigned dropdownId) const
{
    if (dropdownId == PRIORITY_OPERATOR_DROPDOWN)
        return GetDropdownSelectedId(PRIORITY_DROPDOWN) != ID_ALL;
    if (dropdownId == DEADLINE_OPERATOR_DROPDOWN)
        return deadline != 0;
    return true;
}

std::wstring IssueFilterPresenter::GetDropdownLabel(unsigned dropdownId) const
{
    if (dropdownId == CustomLabel1 + 1)
        return customLabel1;
    if (dropdownId == CustomLabel2 + 1)
        return customLabel2;
    return L"";
}

unsigned IssueFilterPresenter::GetIdDropdownItemAll()
{
    return ID_ALL;
}

unsigned IssueFilterPresenter::GetIdDropdownItemUnassigned()
{
    return ID_UNASSIGNED;
}

unsigned IssueFilterPresenter::GetIdDropdownItemNoSelection()
{
    return ID_NO_SELECTION;
}

std::wstring IssueFilterPresenter::GetGuiStringAll() const
{
    return allText;
}

std::wstring IssueFilterPresenter::GetGuiStringUnassigned() const
{
    return unassignedText;
}

unsigned IssueFilterPresenter::RuleTypeToDropdownId(RuleType type)
{
    if (type > DeadlineOperator)
        throw IssueFilterException(FilterError::NoSuchDropdown,
                                   "IssueFilterPresenter::RuleTypeToDropdownId: Not a valid dropdown");
    // Example: DeadlineOperator gives dropdown 12; any type past it throws.
    return type + 1;
}

bool IssueFilterPresenter::IsCheckBoxChecked(unsigned checkboxId) const
{
    const bool stored = CheckBox(checkboxId, "IsCheckBoxChecked")->IsChecked();
    // Reads as unchecked while the assignee is All, whatever state is stored.
    if (checkboxId == TO_APPROVE_CHECKBOX && GetDropdownSelectedId(ASSIGNED_TO_DROPDOWN) == ID_ALL)
        return false;
    return stored;
}

void IssueFilterPresenter::SetCheckBoxChecked(unsigned checkboxId, bool checked)
{
    if (checkboxId == TO_APPROVE_CHECKBOX && GetDropdownSelectedId(ASSIGNED_TO_DROPDOWN) == ID_ALL)
        return;
    // Compares with the masked state, and only a real change unselects the saved filter; no
    // checkbox redraw is sent from here.
    if (IsCheckBoxChecked(checkboxId) == checked)
        return;
    checkboxes.at(checkboxId)->SetChecked(checked);
    UnselectSelectedFilter();
}

bool IssueFilterPresenter::IsCheckBoxEnabled(unsigned checkboxId) const
{
    if (checkboxId == TO_APPROVE_CHECKBOX)
        return GetDropdownSelectedId(ASSIGNED_TO_DROPDOWN) != ID_ALL;
    return true;
}

std::wstring IssueFilterPresenter::GetCheckBoxLabel(unsigned /*checkboxId*/) const
{
    return L"";
}

unsigned IssueFilterPresenter::RuleTypeToCheckboxId(RuleType type)
{
    if (type < ActiveIssues || type > IssuesIHaveToApprove)
        throw IssueFilterException(FilterError::NoSuchCheckbox,
                                   "IssueFilterPresenter::RuleTypeToCheckboxId: Not a valid checkbox");
    // Example: ActiveIssues gives checkbox 0 and IssuesIHaveToApprove gives checkbox 4.
    return type - 13;
}

void IssueFilterPresenter::SetDeadlineInDaysSinceEpoch(unsigned days)
{
    if (days == deadline)
        return;
    deadline = days;
    // A change to the deadline also redraws the deadline operator, whose enabled state depends on
    // it.
    EmitRefreshIssueFilterPanelEvent(RefreshFlag::DeadlineValue | RefreshFlag::Dropdown(DEADLINE_OPERATOR_DROPDOWN));
}

unsigned IssueFilterPresenter::GetDeadlineInDaysSinceEpoch() const
{
    return deadline;
}

void IssueFilterPresenter::ClearDeadline()
{
    SetDeadlineInDaysSinceEpoch(0);
}

bool IssueFilterPresenter::IsDeleteButtonEnabled() const
{
    return selectedGuid != NULL_GUID;
}

bool IssueFilterPresenter::IsResetButtonEnabled() const
{
    return true;
}

bool IssueFilterPresenter::IsSaveButtonEnabled() const
{
    return true;
}

bool IssueFilterPresenter::IsOKButtonEnabled() const
{
    return true;
}

bool IssueFilterPresenter::IsDeadlineEnabled() const
{
    return true;
}

std::wstring IssueFilterPresenter::GetDeleteButtonLabel() const
{
    return L"Delete";
}

std::wstring IssueFilterPresenter::GetResetButtonLabel() const
{
    return L"Reset";
}

std::wstring IssueFilterPresenter::GetSaveButtonLabel() const
{
    return L"Save";
}

std::wstring IssueFilterPresenter::GetOKButtonLabel() const
{
    return L"OK";
}

std::wstring IssueFilterPresenter::GetDeadlineLabel() const
{
    return L"";
}

} // namespace Korvalith::IssueFilter
