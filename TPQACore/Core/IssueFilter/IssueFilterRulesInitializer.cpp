/*
 * Builds the default rule set of a project's issue filter. Each list rule is filled from one
 * project enumeration, the two operator rules get the three comparison choices, and the flag and
 * deadline rules are created without values. InitializeFilterDefaults then sets a starting value
 * on every rule except the two operator rules.
 */
#include "IssueFilterRulesInitializer.h"

#include <vector>

#include "Core/Common/IssueFilterConstants.h"
#include "Core/DataManager/DataManagerProjectTasks.h"
#include "SelectedIssueFilterRules.h"

namespace Korvalith::IssueFilter {

namespace {

using Enumerate = void (*)(const Korvalith_internal::KV_Project*, const DataManagerProjectTasks::Callback&);

// Collects every item the enumeration reports, in report order, as the values of a new String rule
// compared with Equal.
void LoadList(IssueFilterRulesInitializer::Project project, const IssueFilterRulesInitializer::Rules& rules,
              RuleType type, Enumerate enumerate)
{
    std::vector<RuleValue> values;
    // The vector is captured by reference, so enumerate must deliver all its items before it
    // returns.
    enumerate(project, [&values](unsigned id, const std::wstring& text) { values.push_back(RuleValue{id, text}); });
    rules->CreateFilterRule(type, String, Equal)->SetValues(values);
}

void LoadOperators(const IssueFilterRulesInitializer::Rules& rules, RuleType type, OperatorType op)
{
    // Each choice's id is the OperatorType value itself, so the rule's value ids and the
    // comparison enum line up.
    const std::vector<RuleValue> operators = {{Equal, OPERATOR_TEXT_EQUAL},
                                              {GreaterThanOrEqual, OPERATOR_TEXT_GREATER_THAN_OR_EQUAL},
                                              {LessThanOrEqual, OPERATOR_TEXT_LESS_THAN_OR_EQUAL}};
    // Only the rule's own operator differs between calls: PriorityOperator is made with Equal,
    // DeadlineOperator with LessThanOrEqual.
    rules->CreateFilterRule(type, String, op)->SetValues(operators);
}

} // namespace

void IssueFilterRulesInitializer::LoadIssueTypes(Project project, const Rules& rules)
{
    LoadList(project, rules, IssueType, &DataManagerProjectTasks::EnumerateIssueTypes);
}

void IssueFilterRulesInitializer::LoadAreas(Project project, const Rules& rules)
{
    LoadList(project, rules, Area, &DataManagerProjectTasks::EnumerateAreas);
}

void IssueFilterRulesInitializer::LoadMilestones(Project project, const Rules& rules)
{
    LoadList(project, rules, Milestone, &DataManagerProjectTasks::EnumerateMilestones);
}

void IssueFilterRulesInitializer::LoadLabels(Project project, const Rules& rules)
{
    LoadList(project, rules, Label, &DataManagerProjectTasks::EnumerateLabels);
}

void IssueFilterRulesInitializer::LoadPriorities(Project project, const Rules& rules)
{
    LoadList(project, rules, Priority, &DataManagerProjectTasks::EnumeratePriorities);
}

void IssueFilterRulesInitializer::LoadAssignedTo(Project project, const Rules& rules)
{
    // AssignedTo, CreatedBy and ApprovedBy all read the same user enumeration; each rule gets its
    // own separately built list of those users.
    LoadList(project, rules, AssignedTo, &DataManagerProjectTasks::EnumerateUsers);
}

void IssueFilterRulesInitializer::LoadCreatedBy(Project project, const Rules& rules)
{
    LoadList(project, rules, CreatedBy, &DataManagerProjectTasks::EnumerateUsers);
}

void IssueFilterRulesInitializer::LoadApproval(Project project, const Rules& rules)
{
    LoadList(project, rules, ApprovedBy, &DataManagerProjectTasks::EnumerateUsers);
}

void IssueFilterRulesInitializer::LoadCustomSelect1(Project project, const Rules& rules)
{
    LoadList(project, rules, CustomLabel1, &DataManagerProjectTasks::EnumerateCustomSelect1);
}

void IssueFilterRulesInitializer::LoadCustomSelect2(Project project, const Rules& rules)
{
    LoadList(project, rules, CustomLabel2, &DataManagerProjectTasks::EnumerateCustomSelect2);
}

void IssueFilterRulesInitializer::InitializeFilterDefaults(Project project, const Rules& rules,
                                                           const std::wstring& allText)
{
    LoadIssueTypes(project, rules);
    LoadAreas(project, rules);
    LoadMilestones(project, rules);
    LoadLabels(project, rules);
    LoadPriorities(project, rules);
    LoadAssignedTo(project, rules);
    LoadCreatedBy(project, rules);
    LoadApproval(project, rules);
    LoadCustomSelect1(project, rules);
    LoadCustomSelect2(project, rules);
    LoadOperators(rules, PriorityOperator, Equal);
    // The five show/hide flags are Boolean rules; their values are set further down.
    for (RuleType flag : {ActiveIssues, ResolvedIssues, ClosedIssues, HideIssuesNotVisibleForAll, IssuesIHaveToApprove})
        rules->CreateFilterRule(flag, Boolean, Equal);
    // The deadline is a DateTime rule compared with LessThanOrEqual, the same default operator
    // given to DeadlineOperator next.
    rules->CreateFilterRule(Deadline, DateTime, LessThanOrEqual);
    LoadOperators(rules, DeadlineOperator, LessThanOrEqual);

    // List rules start at the caller's All text, a value text rather than an id.
    for (RuleType list : {IssueType, Area, Milestone, Label, Priority, AssignedTo, CreatedBy, ApprovedBy, CustomLabel1,
                          CustomLabel2})
        rules->SetFilterValue(list, allText);
    // By default active and resolved issues are shown and closed ones are not; the two other flags
    // start off.
    rules->SetFilterValue(ActiveIssues, true);
    rules->SetFilterValue(ResolvedIssues, true);
    rules->SetFilterValue(ClosedIssues, false);
    rules->SetFilterValue(HideIssuesNotVisibleForAll, false);
    rules->SetFilterValue(IssuesIHaveToApprove, false);
    // The zero is passed as a double because the rule is DateTime.
    rules->SetFilterValue(Deadline, 0.0);
}

} // namespace Korvalith::IssueFilter
