/*
 * Translates rule and value-type enumerators to and from their file texts through two parallel
 * name tables indexed by the enumerator value. The table order must match the enumeration values
 * exactly, because both directions rely on position.
 */
#include "IssueFilterTypes.h"

namespace Korvalith::IssueFilter {

namespace {

// Sized by RULE_TYPE_COUNT, so adding a rule type means adding its name here at the same position.
const wchar_t* const RULE_TYPE_NAMES[RULE_TYPE_COUNT] = {
    L"IssueType",     L"Area",         L"Milestone",     L"Label",        L"PriorityOperator",
    L"Priority",      L"AssignedTo",   L"ApprovedBy",    L"CreatedBy",    L"CustomLabel1",
    L"CustomLabel2",  L"DeadlineOperator", L"Deadline",  L"ActiveIssues", L"ResolvedIssues",
    L"ClosedIssues",  L"HideIssuesNotVisibleForAll",    L"IssuesIHaveToApprove"};

const wchar_t* const VALUE_TYPE_NAMES[] = {L"Boolean", L"String", L"DateTime"};

} // namespace

std::wstring RuleTypeName(RuleType type)
{
    // Example: Deadline (12) gives "Deadline". Any value of 18 or more gives an empty text instead
    // of reading past the table.
    return type < RULE_TYPE_COUNT ? RULE_TYPE_NAMES[type] : L"";
}

std::wstring ValueTypeName(ValueType type)
{
    // The bound is the last enumerator, DateTime (2), so the table must keep exactly its three
    // entries in enumeration order.
    return type <= DateTime ? VALUE_TYPE_NAMES[type] : L"";
}

// A case-sensitive linear search; "deadline" does not match. The output is written only on a
// match.
bool RuleTypeFromName(const std::wstring& name, RuleType& type)
{
    for (std::uint32_t i = 0; i < RULE_TYPE_COUNT; ++i)
    {
        if (name == RULE_TYPE_NAMES[i])
        {
            type = static_cast<RuleType>(i);
            return true;
        }
    }
    return false;
}

bool ValueTypeFromName(const std::wstring& name, ValueType& type)
{
    // Iterates 0 through DateTime inclusive, which is the same three entries as the table.
    for (std::uint32_t i = 0; i <= DateTime; ++i)
    {
        if (name == VALUE_TYPE_NAMES[i])
        {
            type = static_cast<ValueType>(i);
            return true;
        }
    }
    return false;
}

} // namespace Korvalith::IssueFilter
