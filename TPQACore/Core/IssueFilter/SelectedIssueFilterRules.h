#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Common/IssueFilterRule.h"
#include "Core/Common/IssueFilterValues.h"

namespace Korvalith_internal {
class KV_Project;
} // namespace Korvalith_internal

namespace Korvalith::IssueFilter {

// One complete filter setting: one rule per type, each with its chosen value
// text. Getters and setters of a type the set lacks give the default or do
// nothing.
class SelectedIssueFilterRules
{
public:
    using Rules = std::vector<std::shared_ptr<IssueFilterRule>>;
    using SpecialTexts = std::map<unsigned, std::wstring>;

    SelectedIssueFilterRules() = default;
    virtual ~SelectedIssueFilterRules() = default;
    SelectedIssueFilterRules(const SelectedIssueFilterRules&) = default;
    SelectedIssueFilterRules& operator=(const SelectedIssueFilterRules&) = default;

    const Rules& GetFilterRules() const;
    // IssueFilterException 1006 when the set has no rule of the type.
    const std::shared_ptr<IssueFilterRule>& GetFilterRule(RuleType type) const;
    Rules::const_iterator FindRule(RuleType type) const;
    // An existing rule is replaced in place (its value text stays); a new one
    // is appended with its value type's initial text.
    const std::shared_ptr<IssueFilterRule>& CreateFilterRule(RuleType type, ValueType valueType, OperatorType op);

    // True exactly for the text "true".
    bool GetFilterValue(RuleType type, bool defaultValue) const;
    void SetFilterValue(RuleType type, bool value);
    // Decimal text read without the process locale; leading blanks allowed,
    // trailing characters ignored; default (logged) when no number.
    double GetFilterValue(RuleType type, double defaultValue) const;
    // Six decimals, trailing zeros and a bare point removed: 19700.0 -> "19700".
    void SetFilterValue(RuleType type, double value);
    std::wstring GetFilterValue(RuleType type, const std::wstring& defaultValue) const;
    void SetFilterValue(RuleType type, const std::wstring& value);

    unsigned GetFilterValueId(RuleType type, const std::wstring& text, unsigned defaultId) const;
    // Empty without the rule; the rule's 1005 (logged again) for an unknown id.
    std::wstring GetRuleValueById(RuleType type, unsigned id) const;
    int ResolveIdByValue(RuleType type, int defaultId) const;
    std::wstring ResolveValueById(RuleType type, int id, const SpecialTexts& specialTexts) const;
    std::wstring ResolveEmailByValue(Korvalith_internal::KV_Project* project, RuleType type) const;
    std::wstring ResolveValueByEmail(Korvalith_internal::KV_Project* project, RuleType type,
                                     const std::wstring& email) const;

    void ConvertToFilterValues(Korvalith_internal::KV_Project* project,
                               const std::shared_ptr<IssueFilterValues>& values) const;
    void ConvertFromFilterValues(Korvalith_internal::KV_Project* project,
                                 const std::shared_ptr<IssueFilterValues>& values, const SpecialTexts& specialTexts);

    // A day count from a stored number: anything outside 0..4294967295 (negative,
    // NaN, too large) is 0.
    static unsigned DaysFromNumber(double days);

private:
    // Position of the rule, or npos.
    std::size_t IndexOf(RuleType type) const;

    Rules rules;
    std::vector<std::wstring> values;
};

} // namespace Korvalith::IssueFilter
