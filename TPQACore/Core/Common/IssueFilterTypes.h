#pragma once

#include <cstdint>
#include <string>

namespace Korvalith::IssueFilter {

// One rule per type; the enumerator names are the texts of the saved-filter file.
enum RuleType : std::uint32_t
{
    IssueType = 0,
    Area = 1,
    Milestone = 2,
    Label = 3,
    PriorityOperator = 4,
    Priority = 5,
    AssignedTo = 6,
    ApprovedBy = 7,
    CreatedBy = 8,
    CustomLabel1 = 9,
    CustomLabel2 = 10,
    DeadlineOperator = 11,
    Deadline = 12,
    ActiveIssues = 13,
    ResolvedIssues = 14,
    ClosedIssues = 15,
    HideIssuesNotVisibleForAll = 16,
    IssuesIHaveToApprove = 17,
};

constexpr std::uint32_t RULE_TYPE_COUNT = 18;

// Kind of a rule's chosen value text.
enum ValueType : std::uint32_t
{
    Boolean = 0,
    String = 1,
    DateTime = 2,
};

// Comparison of the priority and deadline rules; 0 is not used.
enum OperatorType : std::uint32_t
{
    Equal = 1,
    LessThanOrEqual = 2,
    GreaterThanOrEqual = 3,
};

// The file text of a type; empty for a value outside the enumeration.
std::wstring RuleTypeName(RuleType type);
std::wstring ValueTypeName(ValueType type);
// Exact names only; false leaves the result unchanged.
bool RuleTypeFromName(const std::wstring& name, RuleType& type);
bool ValueTypeFromName(const std::wstring& name, ValueType& type);

} // namespace Korvalith::IssueFilter
