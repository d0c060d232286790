#pragma once

#include <string>
#include <vector>

#include "ICommonRule.h"

namespace Korvalith::IssueFilter {

// One filter rule with the values the project offers for it.
class IssueFilterRule : public ICommonRule
{
public:
    IssueFilterRule(RuleType ruleType, ValueType valueType, OperatorType op);

    RuleType GetRuleType() const override;
    ValueType GetValueType() const override;
    const std::vector<RuleValue>& GetValues() const override;
    const RuleValue& GetValueById(unsigned id) const override;
    bool GetIdByValue(const std::wstring& text, unsigned& id) const override;
    OperatorType GetOperator() const override;

    // Replaces the list by a copy.
    void SetValues(const std::vector<RuleValue>& values);

private:
    RuleType ruleType;
    ValueType valueType;
    std::vector<RuleValue> values;
    OperatorType op;
};

} // namespace Korvalith::IssueFilter
