/*
 * Declares the presenter behind the issue-filter dialog. It keeps control state in two maps keyed
 * by control id and converts between that state and a rule set. Values come in through
 * SelectFilterValues or SelectProjectFilter and go back out through UpdateProjectFilter, and the
 * getters and setters in between serve the view. Events leave through the IssueFilterCaller held
 * in eventCaller. The refresh-panel event has Suspend, Resume and Emit methods, backed by a depth
 * counter and a field of pending flags.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Common/Frontend/CommonCheckBox.h"
#include "Core/Common/Frontend/CommonDropdown.h"
#include "Core/Common/Frontend/string_underscore_aware_less_case_insensitive.h"
#include "IssueFilterCaller.h"
#include "ProjectIssueFilter.h"
#include "SavedFilterEntry.h"

namespace Korvalith::IssueFilter {

// The view state of the issue-filter dialog: twelve dropdowns (id = rule type
// + 1), five checkboxes (id = rule type - 13), the deadline and the saved
// filters. Each user action reaches the callback as at most one Run.
class IssueFilterPresenter
{
public:
    // Written in hex so the unsigned constant carries the 32-bit two's-complement bits of -1;
    // converting -1 to unsigned gives the same value, and the same holds for the two lines below.
    static constexpr unsigned ID_NO_SELECTION = 0xFFFFFFFFu; // -1
    // Per the comment on GetDropdownSelectedId, this is also what a dropdown with nothing selected
    // reports, so ID_ALL and an empty selection read the same to a caller.
    static constexpr unsigned ID_ALL = 0xFFFFFFFEu;          // -2
    static constexpr unsigned ID_UNASSIGNED = 0xFFFFFFFDu;   // -3

    IssueFilterPresenter(std::wstring allText, std::wstring unassignedText);

    // Being const, it cannot replace eventCaller; it can only act on the object that pointer
    // shares.
    void SetEventCallback(IssueFilterCallback* callback) const;
    std::shared_ptr<IssueFilterCaller> GetEventCaller();
    void TrackAnalyticsEvent(IssueFilterAnalyticsEvent event) const;

    // Returns the new depth.
    unsigned SuspendRefreshIssueFilterPanelEvent();
    // The emit flag is passed separately from any depth check, so a caller chooses at resume time
    // whether the held-back refresh is raised.
    void ResumeRefreshIssueFilterPanelEvent(bool emit);
    void EmitRefreshIssueFilterPanelEvent(RefreshIssueFilterPanelEventArgs flags);
    void UpdateView();

    // Rebuilds every control from the rule set; raises nothing.
    void SelectFilterValues(const std::shared_ptr<SelectedIssueFilterRules>& rules);
    void SelectProjectFilter(const std::shared_ptr<ProjectIssueFilter>& filter);
    // Writes the current state into the rule set (constant texts, never the
    // translated ones; an untouched All dropdown as "").
    void UpdateProjectFilter(const std::shared_ptr<SelectedIssueFilterRules>& rules) const;
    void SetCustomSelectLabels(const std::wstring& label1, const std::wstring& label2);

    // Sorted by character codes.
    void SetAvailableProjectFilters(const std::vector<SavedFilterEntry>& filters);
    unsigned GetAvailableSavedFilterCount() const;
    std::wstring GetAvailableSavedFilterGuidAt(unsigned index) const;
    std::wstring GetAvailableSavedFilterNameAt(unsigned index) const;
    std::wstring GetSelectedSavedFilterGuid() const;
    void UnselectSelectedFilter();

    // Unknown dropdowns raise IssueFilterException 1003.
    unsigned GetDropdownItemsCount(unsigned dropdownId) const;
    RuleValue GetDropdownItemAt(unsigned dropdownId, unsigned position) const;
    RuleValue GetDropdownItemByValue(unsigned dropdownId, const std::wstring& text) const;
    // -2 when nothing is selected.
    unsigned GetDropdownSelectedId(unsigned dropdownId) const;
    std::wstring GetDropdownSelectedValue(unsigned dropdownId) const;
    void SetDropdownSelectedId(unsigned dropdownId, unsigned id);
    bool IsDropdownEnabled(unsigned dropdownId) const;
    std::wstring GetDropdownLabel(unsigned dropdownId) const;
    static unsigned GetIdDropdownItemAll();
    static unsigned GetIdDropdownItemUnassigned();
    static unsigned GetIdDropdownItemNoSelection();
    std::wstring GetGuiStringAll() const;
    std::wstring GetGuiStringUnassigned() const;
    // 1003 for rule types above 11.
    static unsigned RuleTypeToDropdownId(RuleType type);

    // Unknown checkboxes raise IssueFilterException 1004.
    bool IsCheckBoxChecked(unsigned checkboxId) const;
    void SetCheckBoxChecked(unsigned checkboxId, bool checked);
    bool IsCheckBoxEnabled(unsigned checkboxId) const;
    std::wstring GetCheckBoxLabel(unsigned checkboxId) const;
    // 1004 for rule types outside 13..17.
    static unsigned RuleTypeToCheckboxId(RuleType type);

    void SetDeadlineInDaysSinceEpoch(unsigned days);
    unsigned GetDeadlineInDaysSinceEpoch() const;
    void ClearDeadline();

    bool IsDeleteButtonEnabled() const;
    bool IsResetButtonEnabled() const;
    bool IsSaveButtonEnabled() const;
    bool IsOKButtonEnabled() const;
    bool IsDeadlineEnabled() const;
    std::wstring GetDeleteButtonLabel() const;
    std::wstring GetResetButtonLabel() const;
    std::wstring GetSaveButtonLabel() const;
    std::wstring GetOKButtonLabel() const;
    std::wstring GetDeadlineLabel() const;

private:
    // Both lookups return a reference to the shared_ptr stored in the map rather than a copy, and
    // take an operation text alongside the id.
    const std::shared_ptr<CommonDropdown>& Dropdown(unsigned dropdownId, const char* operation) const;
    const std::shared_ptr<CommonCheckBox>& CheckBox(unsigned checkboxId, const char* operation) const;
    void BuildDropdown(const std::shared_ptr<SelectedIssueFilterRules>& rules, RuleType type);
    void SelectInitialValue(const std::shared_ptr<SelectedIssueFilterRules>& rules, RuleType type, unsigned fallback);
    std::wstring ValueText(const CommonDropdownValue& value) const;

    std::vector<SavedFilterEntry> savedFilters;
    std::wstring selectedGuid;
    // Keyed by dropdown id, that is rule type plus one, not by the rule type itself.
    std::unordered_map<unsigned, std::shared_ptr<CommonDropdown>> dropdowns;
    // Keyed by checkbox id, that is rule type minus 13.
    std::unordered_map<unsigned, std::shared_ptr<CommonCheckBox>> checkboxes;
    unsigned deadline = 0;
    std::wstring allText;
    std::wstring unassignedText;
    std::wstring customLabel1;
    std::wstring customLabel2;
    // Count of nested suspensions of the refresh event; SuspendRefreshIssueFilterPanelEvent
    // reports its new value.
    unsigned suspensionDepth = 0;
    RefreshIssueFilterPanelEventArgs pendingFlags = 0;
    std::shared_ptr<IssueFilterCaller> eventCaller;
    string_underscore_aware_less_case_insensitive textOrder;
};

} // namespace Korvalith::IssueFilter
