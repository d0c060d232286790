/*
 * Stores a filter setting as two parallel vectors, the rules and their value texts, which stay the
 * same length because CreateFilterRule is the only place that appends to either. Each typed getter
 * and setter finds its slot by a linear search over rule types, and gives the default or does
 * nothing when the type is absent. Id lookups go through the rule's own value list, and e-mail
 * lookups go through the project's user index. ConvertToFilterValues and ConvertFromFilterValues
 * translate the whole setting, field by field, to and from an IssueFilterValues object.
 */
#include "SelectedIssueFilterRules.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "Core/Common/IssueFilterConstants.h"
#include "Core/Common/IssueFilterException.h"
#include "Core/DataManager/DataManagerUserTasks.h"
#include "Core/Logging/KV_Log.h"
#include "StringConversions.h"

namespace Korvalith::IssueFilter {

using Korvalith_internal::KV_Project;
using Logging::KV_Log;
using VARZO::StringConversions;

namespace {

// The largest size_t, which can never be a valid index, marks "not found".
constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Text given to a newly appended rule: FALSE_VALUE for booleans, "0" for date/time, and empty for
// every other value type.
std::wstring InitialText(ValueType type)
{
    switch (type)
    {
    case Boolean:
        return FALSE_VALUE;
    case DateTime:
        return L"0";
    default:
        return L"";
    }
}

} // namespace

// The first match is returned; CreateFilterRule replaces rather than duplicates a type, so there
// is only one match.
std::size_t SelectedIssueFilterRules::IndexOf(RuleType type) const
{
    for (std::size_t i = 0; i < rules.size(); ++i)
    {
        if (rules[i]->GetRuleType() == type)
            return i;
    }
    return npos;
}

const SelectedIssueFilterRules::Rules& SelectedIssueFilterRules::GetFilterRules() const
{
    return rules;
}

const std::shared_ptr<IssueFilterRule>& SelectedIssueFilterRules::GetFilterRule(RuleType type) const
{
    const std::size_t index = IndexOf(type);
    if (index == npos)
        throw IssueFilterException(FilterError::NoSuchRule, "SelectedIssueFilterRules::GetFilterRule: No such filter rule");
    // The reference points into rules, so a later CreateFilterRule that appends may invalidate it;
    // the same holds for CreateFilterRule's own result.
    return rules[index];
}

SelectedIssueFilterRules::Rules::const_iterator SelectedIssueFilterRules::FindRule(RuleType type) const
{
    const std::size_t index = IndexOf(type);
    return index == npos ? rules.end() : rules.begin() + static_cast<std::ptrdiff_t>(index);
}

const std::shared_ptr<IssueFilterRule>& SelectedIssueFilterRules::CreateFilterRule(RuleType type, ValueType valueType,
                                                                                   OperatorType op)
{
    auto rule = std::make_shared<IssueFilterRule>(type, valueType, op);
    const std::size_t index = IndexOf(type);
    if (index != npos)
    {
        // values[index] is not touched, so the old rule's text now belongs to the new rule, even
        // if the value type changed.
        rules[index] = std::move(rule);
        return rules[index];
    }
    // Both vectors grow together here, which keeps values[i] paired with rules[i].
    rules.push_back(std::move(rule));
    values.push_back(InitialText(valueType));
    return rules.back();
}

bool SelectedIssueFilterRules::GetFilterValue(RuleType type, bool defaultValue) const
{
    const std::size_t index = IndexOf(type);
    // Any text other than TRUE_VALUE, including empty text, reads as false.
    return index == npos ? defaultValue : values[index] == TRUE_VALUE;
}

void SelectedIssueFilterRules::SetFilterValue(RuleType type, bool value)
{
    SetFilterValue(type, value ? TRUE_VALUE : FALSE_VALUE);
}

double SelectedIssueFilterRules::GetFilterValue(RuleType type, double defaultValue) const
{
    const std::size_t index = IndexOf(type);
    if (index == npos)
        return defaultValue;
    // Read as in the C locale whatever the process locale is.
    std::wistringstream in(values[index]);
    in.imbue(std::locale::classic());
    double number = 0.0;
    in >> number;
    // A failed read leaves number at 0 when no digits parse (for example, empty text). For an
    // out-of-range text the stream stores a nonzero extreme value, so a nonzero number is reported
    // as out of range.
    if (in.fail())
    {
        const bool range = number != 0.0;
        KV_Log::Write("SelectedIssueFilterRules::GetFilterValue(double): %s (%s)",
                      range ? "stod: out of range" : "stod: no conversion",
                      StringConversions::WstringToString(values[index]).c_str());
        return defaultValue;
    }
    return number;
}

void SelectedIssueFilterRules::SetFilterValue(RuleType type, double value)
{
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(6) << value;
    std::wstring text = out.str();
    // Trailing zeros are stripped up to and including the point, then the loop stops: 2.5 gives
    // "2.500000" then "2.5"; 100.0 gives "100." then "100", and the break keeps the zeros of the
    // integer part; 0.0 ends as "0" because of the size guard.
    while (text.size() > 1 && (text.back() == L'0' || text.back() == L'.'))
    {
        const bool point = text.back() == L'.';
        text.pop_back();
        if (point)
            break;
    }
    SetFilterValue(type, text);
}

std::wstring SelectedIssueFilterRules::GetFilterValue(RuleType type, const std::wstring& defaultValue) const
{
    const std::size_t index = IndexOf(type);
    return index == npos ? defaultValue : values[index];
}

void SelectedIssueFilterRules::SetFilterValue(RuleType type, const std::wstring& value)
{
    const std::size_t index = IndexOf(type);
    // When the set has no rule of this type, the value is dropped.
    if (index != npos)
        values[index] = value;
}

unsigned SelectedIssueFilterRules::GetFilterValueId(RuleType type, const std::wstring& text, unsigned defaultId) const
{
    const std::size_t index = IndexOf(type);
    // id starts as defaultId and is handed to the rule to fill; when the set has no rule of this
    // type, defaultId is returned.
    unsigned id = defaultId;
    if (index != npos)
        rules[index]->GetIdByValue(text, id);
    return id;
}

std::wstring SelectedIssueFilterRules::GetRuleValueById(RuleType type, unsigned id) const
{
    const std::size_t index = IndexOf(type);
    if (index == npos)
        return L"";
    try
    {
        return rules[index]->GetValueById(id).text;
    }
    catch (const IssueFilterException&)
    {
        KV_Log::Write("SelectedIssueFilterRules::GetRuleValueById: No RuleType(%d) found", static_cast<int>(type));
        // The exception is rethrown after logging, so callers still receive the rule's error.
        throw;
    }
}

int SelectedIssueFilterRules::ResolveIdByValue(RuleType type, int defaultId) const
{
    // Maps the stored text (empty when absent) to its id; defaultId is carried through unsigned
    // and back, so -1 is used as the fallback.
    return static_cast<int>(GetFilterValueId(type, GetFilterValue(type, std::wstring()), static_cast<unsigned>(defaultId)));
}

std::wstring SelectedIssueFilterRules::ResolveValueById(RuleType type, int id, const SpecialTexts& specialTexts) const
{
    // Special texts are checked first, so -1 (looked up as 4294967295) can still be given a text;
    // -1 means empty only when no special text is mapped to it.
    const auto special = specialTexts.find(static_cast<unsigned>(id));
    if (special != specialTexts.end())
        return special->second;
    if (id == -1)
        return L"";
    return GetRuleValueById(type, static_cast<unsigned>(id));
}

std::wstring SelectedIssueFilterRules::ResolveEmailByValue(KV_Project* project, RuleType type) const
{
    const std::wstring text = GetFilterValue(type, std::wstring());
    if (text == UNASSIGNED_VALUE)
        return UNASSIGNED_VALUE;
    // -2, as unsigned, is the index passed when the text matches no value; whenever
    // GetUserEmailByIndex reports failure, the result is empty.
    const unsigned id = GetFilterValueId(type, text, static_cast<unsigned>(-2));
    std::wstring email;
    if (!DataManagerUserTasks::GetUserEmailByIndex(project, id, email))
        return L"";
    return email;
}

std::wstring SelectedIssueFilterRules::ResolveValueByEmail(KV_Project* project, RuleType type,
                                                           const std::wstring& email) const
{
    if (email == UNASSIGNED_VALUE)
        return UNASSIGNED_VALUE;
    unsigned index = 0;
    if (!DataManagerUserTasks::GetUserIndexByEmail(project, email, index))
        return L"";
    const std::size_t position = IndexOf(type);
    if (position == npos)
        return L"";
    // The user's project index must equal one of the rule's value ids; the first value with that
    // id supplies the text.
    for (const RuleValue& value : rules[position]->GetValues())
    {
        if (value.id == index)
            return value.text;
    }
    return L"";
}

unsigned SelectedIssueFilterRules::DaysFromNumber(double days)
{
    // The comparison is negated so that NaN, for which every comparison is false, also gives 0;
    // valid values truncate, so 2.9 gives 2.
    if (!(days >= 0.0) || days >= 4294967296.0)
        return 0;
    return static_cast<unsigned>(days);
}

void SelectedIssueFilterRules::ConvertToFilterValues(KV_Project* project,
                                                     const std::shared_ptr<IssueFilterValues>& target) const
{
    // If the set lacks a rule, booleans default to true, indexes to -1, and the two operators to
    // Equal and LessThanOrEqual.
    target->SetShowActive(GetFilterValue(ActiveIssues, true));
    target->SetShowResolved(GetFilterValue(ResolvedIssues, true));
    target->SetShowClosed(GetFilterValue(ClosedIssues, true));
    target->SetShowToApprove(GetFilterValue(IssuesIHaveToApprove, true));
    target->SetHideInvisibleForAll(GetFilterValue(HideIssuesNotVisibleForAll, true));
    target->SetAreaIndex(ResolveIdByValue(Area, -1));
    target->SetMilestoneIndex(ResolveIdByValue(Milestone, -1));
    target->SetLabelIndex(ResolveIdByValue(Label, -1));
    target->SetTypeIndex(ResolveIdByValue(IssueType, -1));
    target->SetCustom1Index(ResolveIdByValue(CustomLabel1, -1));
    target->SetCustom2Index(ResolveIdByValue(CustomLabel2, -1));
    target->SetPriorityIndex(ResolveIdByValue(Priority, -1));
    // The operator is stored as a rule value text; its id is read back and cast to OperatorType.
    target->SetPriorityOperator(static_cast<OperatorType>(ResolveIdByValue(PriorityOperator, Equal)));
    // Deadline is stored as a number, not an id: the text "30" reads as 30.0 and becomes 30 days.
    target->SetDeadline(DaysFromNumber(GetFilterValue(Deadline, 0.0)));
    target->SetDeadlineOperator(static_cast<OperatorType>(ResolveIdByValue(DeadlineOperator, LessThanOrEqual)));
    target->SetApprovalEmail(ResolveEmailByValue(project, ApprovedBy));
    target->SetAssignedToEmail(ResolveEmailByValue(project, AssignedTo));
    target->SetCreatedByEmail(ResolveEmailByValue(project, CreatedBy));
}

void SelectedIssueFilterRules::ConvertFromFilterValues(KV_Project* project,
                                                       const std::shared_ptr<IssueFilterValues>& source,
                                                       const SpecialTexts& specialTexts)
{
    // Each setter skips any rule type missing from this set, so the texts of those types are never
    // created here.
    SetFilterValue(ActiveIssues, source->IsShowActive());
    SetFilterValue(ResolvedIssues, source->IsShowResolved());
    SetFilterValue(ClosedIssues, source->IsShowClosed());
    SetFilterValue(IssuesIHaveToApprove, source->IsShowToApprove());
    SetFilterValue(HideIssuesNotVisibleForAll, source->IsHideInvisibleForAll());
    // ResolveValueById may throw for an id the rule lacks; the fields already written stay
    // written.
    SetFilterValue(Area, ResolveValueById(Area, source->GetAreaIndex(), specialTexts));
    SetFilterValue(Milestone, ResolveValueById(Milestone, source->GetMilestoneIndex(), specialTexts));
    SetFilterValue(Label, ResolveValueById(Label, source->GetLabelIndex(), specialTexts));
    SetFilterValue(IssueType, ResolveValueById(IssueType, source->GetTypeIndex(), specialTexts));
    SetFilterValue(CustomLabel1, ResolveValueById(CustomLabel1, source->GetCustom1Index(), specialTexts));
    SetFilterValue(CustomLabel2, ResolveValueById(CustomLabel2, source->GetCustom2Index(), specialTexts));
    SetFilterValue(Priority, ResolveValueById(Priority, source->GetPriorityIndex(), specialTexts));
    SetFilterValue(PriorityOperator,
                   ResolveValueById(PriorityOperator, static_cast<int>(source->GetPriorityOperator()), specialTexts));
    // The day count goes through the double setter, so 30 is stored as "30".
    SetFilterValue(Deadline, static_cast<double>(source->GetDeadline()));
    SetFilterValue(DeadlineOperator,
                   ResolveValueById(DeadlineOperator, static_cast<int>(source->GetDeadlineOperator()), specialTexts));
    // Users are stored as rule value texts found from the e-mail through the project's user index;
    // an unknown e-mail stores empty text.
    SetFilterValue(AssignedTo, ResolveValueByEmail(project, AssignedTo, source->GetAssignedToEmail()));
    SetFilterValue(CreatedBy, ResolveValueByEmail(project, CreatedBy, source->GetCreatedByEmail()));
    SetFilterValue(ApprovedBy, ResolveValueByEmail(project, ApprovedBy, source->GetApprovalEmail()));
}

} // namespace Korvalith::IssueFilter
