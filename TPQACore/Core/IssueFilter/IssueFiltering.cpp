#include "IssueFiltering.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <locale>
#include <string>
#include <unordered_map>

#include "Core/Common/IssueFilterConstants.h"
#include "Core/Common/IssueFilterValues.h"
#include "Core/DataManager/DataManagerIssueTasks.h"
#include "KV_Comment.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_User.h"

namespace Korvalith::IssueFilter {

using Korvalith_internal::KV_FieldId;
using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Project;
using Korvalith_internal::KV_User;

namespace {

using Predicate = std::function<bool(KV_Issue*)>;

constexpr std::uint32_t SECONDS_PER_DAY = 86400;

// Lower-cases with the process's global locale. Characters below 256 come
// from a table filled from the same facet, which spares a call per character.
class GlobalLower
{
public:
    GlobalLower() : ctype(&std::use_facet<std::ctype<wchar_t>>(global))
    {
        for (wchar_t c = 0; c < 256; ++c)
            table[c] = ctype->tolower(c);
    }

    std::wstring operator()(std::wstring text) const
    {
        for (wchar_t& c : text)
            c = (c >= 0 && c < 256) ? table[c] : ctype->tolower(c);
        return text;
    }

private:
    std::locale global;
    const std::ctype<wchar_t>* ctype;
    wchar_t table[256];
};

// Whether a user's e-mail equals the text, asked of each user once per run.
class EmailMatch
{
public:
    explicit EmailMatch(std::wstring wanted) : email(std::move(wanted)) {}

    bool operator()(const KV_User* user)
    {
        const auto known = answers.find(user);
        if (known != answers.end())
            return known->second;
        const bool match = user->GetEmail() == email;
        answers.emplace(user, match);
        return match;
    }

private:
    std::wstring email;
    std::unordered_map<const KV_User*, bool> answers;
};

// The whole text as a base-10 long (leading blanks and a sign allowed).
bool ReadNumber(const std::wstring& text, long& number)
{
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    const long value = std::wcstol(begin, &end, 10);
    if (end == begin || errno == ERANGE || *end != L'\0')
        return false;
    number = value;
    return true;
}

void AddPriorityPredicate(std::vector<Predicate>& predicates, int index, OperatorType op)
{
    const auto limit = static_cast<unsigned>(index);
    switch (op)
    {
    case Equal:
        predicates.emplace_back([limit](KV_Issue* issue) { return issue->GetPriority() == limit; });
        break;
    case LessThanOrEqual:
        // Kept as the dialog has always shown it: "<=" keeps the higher indices.
        predicates.emplace_back([limit](KV_Issue* issue) { return issue->GetPriority() >= limit; });
        break;
    case GreaterThanOrEqual:
        predicates.emplace_back([limit](KV_Issue* issue) { return issue->GetPriority() <= limit; });
        break;
    default:
        break;
    }
}

void AddDeadlinePredicate(std::vector<Predicate>& predicates, const KV_Project* project, unsigned days,
                          OperatorType op)
{
    const std::uint32_t limit = days * SECONDS_PER_DAY;
    const auto day = [project](KV_Issue* issue) {
        return DataManagerIssueTasks::GetEpochDeadline(issue, project) / SECONDS_PER_DAY * SECONDS_PER_DAY;
    };
    switch (op)
    {
    case Equal:
        predicates.emplace_back([day, limit](KV_Issue* issue) {
            const std::uint32_t due = day(issue);
            return due != 0 && due == limit;
        });
        break;
    case LessThanOrEqual:
        predicates.emplace_back([day, limit](KV_Issue* issue) {
            const std::uint32_t due = day(issue);
            return due != 0 && due <= limit;
        });
        break;
    case GreaterThanOrEqual:
        predicates.emplace_back([day, limit](KV_Issue* issue) {
            const std::uint32_t due = day(issue);
            return due != 0 && due >= limit;
        });
        break;
    default:
        break;
    }
}

std::vector<Predicate> BuildPredicates(const KV_Project* project, const IssueFilterValues& values)
{
    std::vector<Predicate> predicates;
    const unsigned favorite = values.GetFavoriteSet();
    if (favorite <= 2)
    {
        // Favourites replace every other criterion.
        predicates.emplace_back(
            [favorite](KV_Issue* issue) { return DataManagerIssueTasks::IssueIsInFavoritesSet(issue, favorite); });
        return predicates;
    }
    if (values.IsHideInvisibleForAll())
        predicates.emplace_back([](KV_Issue* issue) { return issue->GetVisibility() == 0; });
    if (!values.IsShowActive())
        predicates.emplace_back([](KV_Issue* issue) { return issue->GetStatus() != 0; });
    if (!values.IsShowResolved())
        predicates.emplace_back([](KV_Issue* issue) { return issue->GetStatus() != 1; });
    if (!values.IsShowClosed())
        predicates.emplace_back([](KV_Issue* issue) { return issue->GetStatus() != 2; });

    const auto addIndex = [&predicates](int index, unsigned (KV_Issue::*get)() const) {
        if (index < 0)
            return;
        const auto wanted = static_cast<unsigned>(index);
        predicates.emplace_back([wanted, get](KV_Issue* issue) { return (issue->*get)() == wanted; });
    };
    addIndex(values.GetMilestoneIndex(), &KV_Issue::GetMilestone);
    if (values.GetLabelIndex() >= 0)
    {
        const auto label = static_cast<unsigned>(values.GetLabelIndex());
        predicates.emplace_back([label](KV_Issue* issue) { return DataManagerIssueTasks::IssueHasLabel(issue, label); });
    }
    addIndex(values.GetAreaIndex(), &KV_Issue::GetArea);
    addIndex(values.GetTypeIndex(), &KV_Issue::GetType);
    const auto addCustom = [&predicates](int index, KV_FieldId field) {
        if (index < 0)
            return;
        const auto wanted = static_cast<unsigned>(index);
        predicates.emplace_back(
            [wanted, field](KV_Issue* issue) { return issue->GetCustomSelectFieldValueById(field) == wanted; });
    };
    addCustom(values.GetCustom1Index(), KV_FieldId::CustomSelect1);
    addCustom(values.GetCustom2Index(), KV_FieldId::CustomSelect2);

    const std::wstring assignedTo = values.GetAssignedToEmail();
    if (!assignedTo.empty())
    {
        const bool unassigned = assignedTo == UNASSIGNED_VALUE;
        predicates.emplace_back([match = EmailMatch(assignedTo), unassigned](KV_Issue* issue) mutable {
            if (issue->HasOwner())
                return match(issue->GetOwner());
            return unassigned;
        });
    }
    const std::wstring createdBy = values.GetCreatedByEmail();
    if (!createdBy.empty())
    {
        predicates.emplace_back(
            [match = EmailMatch(createdBy)](KV_Issue* issue) mutable { return match(issue->GetCreator()); });
    }
    const std::wstring approver = values.GetApprovalEmail();
    if (!approver.empty())
    {
        predicates.emplace_back([match = EmailMatch(approver)](KV_Issue* issue) mutable {
            const unsigned count = issue->GetNumberOfApprovers();
            for (unsigned i = 0; i < count; ++i)
            {
                const KV_User* user = issue->GetApproverByIndex(i).user;
                if (user != nullptr && match(user))
                    return true;
            }
            return false;
        });
    }
    if (values.GetPriorityIndex() >= 0)
        AddPriorityPredicate(predicates, values.GetPriorityIndex(), values.GetPriorityOperator());
    if (values.GetDeadline() != 0)
        AddDeadlinePredicate(predicates, project, values.GetDeadline(), values.GetDeadlineOperator());
    return predicates;
}

bool CommentsContain(KV_Issue* issue, const std::wstring& wanted, const GlobalLower& lower)
{
    const unsigned count = DataManagerIssueTasks::GetNumberOfCommentsSafe(issue);
    for (unsigned i = 0; i < count; ++i)
    {
        if (lower(issue->GetCommentByIndex(i)->GetText()).find(wanted) != std::wstring::npos)
            return true;
    }
    return false;
}

} // namespace

void IssueFiltering::FilterIssues(const KV_Project* project, const std::shared_ptr<IssueFilterValues>& values,
                                  std::vector<unsigned>& result)
{
    const std::vector<Predicate> predicates = BuildPredicates(project, *values);
    const GlobalLower lower;
    const std::wstring search = lower(values->GetSearchText());
    const bool searchComments = values->IsSearchComments();
    const bool showToApprove = values->IsShowToApprove();
    long number = 0;
    const bool numeric = !search.empty() && ReadNumber(search, number);

    const unsigned count = project->GetNumberOfIssues();
    if (search.empty() && predicates.empty())
    {
        for (unsigned i = 0; i < count; ++i)
            result.push_back(i);
        return;
    }
    for (unsigned i = 0; i < count; ++i)
    {
        KV_Issue* issue = project->GetIssueByIndex(i);
        bool passes = true;
        for (const Predicate& predicate : predicates)
        {
            if (!predicate(issue))
            {
                passes = false;
                break;
            }
        }
        if (!passes && showToApprove && issue->GetStatus() == 1 && issue->HaveToApprove())
            passes = true;
        if (passes && !search.empty() && lower(issue->GetTitle()).find(search) == std::wstring::npos)
            passes = searchComments && CommentsContain(issue, search, lower);
        // A number names one issue, whatever the other criteria said.
        if (numeric)
            passes = issue->GetIndex() == static_cast<std::int64_t>(number);
        if (passes)
            result.push_back(i);
    }
}

} // namespace Korvalith::IssueFilter
