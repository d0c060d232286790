#pragma once

#include <string>
#include <vector>

#include "IssueFilterTypes.h"
#include "RuleValue.h"

namespace Korvalith::IssueFilter {

// What dropdown entries and checkboxes know of the rule they belong to.
class ICommonRule
{
public:
    virtual ~ICommonRule() = default;
    virtual RuleType GetRuleType() const = 0;
    virtual ValueType GetValueType() const = 0;
    virtual const std::vector<RuleValue>& GetValues() const = 0;
    // The first value with the id; IssueFilterException 1005 when none.
    virtual const RuleValue& GetValueById(unsigned id) const = 0;
    // The first value with exactly this text; false leaves id unchanged.
    virtual bool GetIdByValue(const std::wstring& text, unsigned& id) const = 0;
    virtual OperatorType GetOperator() const = 0;
};

} // namespace Korvalith::IssueFilter
