/*
 * Holds one rule's type, value kind and operator, plus the list of selectable values. The values
 * can be looked up in either direction by linear scans.
 */
#include "IssueFilterRule.h"

#include "IssueFilterException.h"

namespace Korvalith::IssueFilter {

IssueFilterRule::IssueFilterRule(RuleType rule, ValueType value, OperatorType oper)
    : ruleType(rule), valueType(value), op(oper)
{
}

RuleType IssueFilterRule::GetRuleType() const
{
    return ruleType;
}

ValueType IssueFilterRule::GetValueType() const
{
    return valueType;
}

const std::vector<RuleValue>& IssueFilterRule::GetValues() const
{
    return values;
}

// Scans in list order and returns a reference into the vector. A later SetValues invalidates the
// reference. With duplicate ids, only the first is ever found.
const RuleValue& IssueFilterRule::GetValueById(unsigned id) const
{
    for (const RuleValue& value : values)
    {
        if (value.id == id)
            return value;
    }
    // Code 1005; the exception's constructor also logs the message.
    throw IssueFilterException(FilterError::NoSuchValue, "IssueFilterRule::GetValueById: No such value");
}

// Matches the text exactly, so letter case and spacing count. With duplicate texts, only the first
// id is reported.
bool IssueFilterRule::GetIdByValue(const std::wstring& text, unsigned& id) const
{
    for (const RuleValue& value : values)
    {
        if (value.text == text)
        {
            id = value.id;
            return true;
        }
    }
    return false;
}

OperatorType IssueFilterRule::GetOperator() const
{
    return op;
}

// Passing this rule's own list, for example the result of GetValues(), copies nothing; any other
// list replaces the contents by a full copy.
void IssueFilterRule::SetValues(const std::vector<RuleValue>& newValues)
{
    if (&newValues != &values)
        values = newValues;
}

} // namespace Korvalith::IssueFilter
