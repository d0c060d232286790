#include "IssueFiltering.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <locale>
#include <string>
#include <unordered_map>
#include <utility>

#include "Core/Common/IssueFilterConstants.h"
#include "Core/Common/IssueFilterValues.h"
#include "Core/DataManager/DataManagerIssueTasks.h"
#include "Core/DataManager/DataManagerProjectTasks.h"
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

// Keeps the values read ahead alive.
std::atomic<unsigned> touchedSum{0};

constexpr std::uint32_t SECONDS_PER_DAY = 86400;

// Issues filtered together: their values are read ahead block by block.
constexpr unsigned BLOCK = 16;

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
// The two users seen last answer without a lookup: an issue list mostly
// repeats a few users.
class EmailMatch
{
public:
    explicit EmailMatch(std::wstring wanted) : email(std::move(wanted)) {}

    bool operator()(const KV_User* user)
    {
        if (user == recent[0].user)
            return recent[0].match;
        if (user == recent[1].user)
        {
            std::swap(recent[0], recent[1]);
            return recent[0].match;
        }
        bool match;
        const auto known = answers.find(user);
        if (known != answers.end())
        {
            match = known->second;
        }
        else
        {
            match = user->GetEmail() == email;
            answers.emplace(user, match);
        }
        recent[1] = recent[0];
        recent[0] = {user, match};
        return match;
    }

private:
    struct Answer
    {
        const KV_User* user = nullptr;
        bool match = false;
    };

    std::wstring email;
    Answer recent[2];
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

bool Compare(OperatorType op, std::uint32_t value, std::uint32_t limit)
{
    switch (op)
    {
    case Equal:
        return value == limit;
    case LessThanOrEqual:
        return value <= limit;
    case GreaterThanOrEqual:
        return value >= limit;
    default:
        return true;
    }
}

// Every criterion of one filter setting, checked issue by issue in a fixed
// order: the issue's own values first, then lists, fields and users, dates
// last. The wanted values are worked out once per run, so an issue costs no
// allocation here.
class Criteria
{
public:
    Criteria(const KV_Project* project, const IssueFilterValues& values)
        : favorite(values.GetFavoriteSet()),
          hideInvisible(values.IsHideInvisibleForAll()),
          milestone(values.GetMilestoneIndex()),
          label(values.GetLabelIndex()),
          area(values.GetAreaIndex()),
          type(values.GetTypeIndex()),
          custom1(values.GetCustom1Index()),
          custom2(values.GetCustom2Index()),
          assignedTo(values.GetAssignedToEmail()),
          createdBy(values.GetCreatedByEmail()),
          approver(values.GetApprovalEmail()),
          priority(values.GetPriorityIndex()),
          priorityOperator(values.GetPriorityOperator()),
          deadlineOperator(values.GetDeadlineOperator())
    {
        if (!values.IsShowActive())
            hiddenStatuses |= 1u << 0;
        if (!values.IsShowResolved())
            hiddenStatuses |= 1u << 1;
        if (!values.IsShowClosed())
            hiddenStatuses |= 1u << 2;
        hasAssignedTo = !values.GetAssignedToEmail().empty();
        unassigned = values.GetAssignedToEmail() == UNASSIGNED_VALUE;
        hasCreatedBy = !values.GetCreatedByEmail().empty();
        hasApprover = !values.GetApprovalEmail().empty();
        if (values.GetDeadline() != 0
            && (deadlineOperator == Equal || deadlineOperator == LessThanOrEqual
                || deadlineOperator == GreaterThanOrEqual))
        {
            hasDeadline = true;
            deadlineLimit = values.GetDeadline() * SECONDS_PER_DAY;
            // A milestone's date stands in for an issue's missing deadline;
            // each milestone is asked once, not once per issue.
            const unsigned count = project->GetNumberOfMilestones();
            milestoneDeadlines.reserve(count);
            for (unsigned i = 0; i < count; ++i)
                milestoneDeadlines.push_back(DataManagerProjectTasks::GetEpochMilestoneDeadlineByIndex(project, i));
        }
        const bool hasPriority = priority >= 0
                                 && (priorityOperator == Equal || priorityOperator == LessThanOrEqual
                                     || priorityOperator == GreaterThanOrEqual);
        if (!hasPriority)
            priority = -1;
        any = favorite <= 2 || hideInvisible || hiddenStatuses != 0 || milestone >= 0 || label >= 0 || area >= 0
              || type >= 0 || custom1 >= 0 || custom2 >= 0 || hasAssignedTo || hasCreatedBy || hasApprover
              || hasPriority || hasDeadline;
    }

    bool Any() const { return any; }

    bool Passes(KV_Issue* issue)
    {
        // Favourites replace every other criterion.
        if (favorite <= 2)
            return DataManagerIssueTasks::IssueIsInFavoritesSet(issue, favorite);
        if (hideInvisible && issue->GetVisibility() != 0)
            return false;
        if (hiddenStatuses != 0)
        {
            const unsigned status = issue->GetStatus();
            if (status < 3 && (hiddenStatuses >> status & 1u) != 0)
                return false;
        }
        if (milestone >= 0 && issue->GetMilestone() != static_cast<unsigned>(milestone))
            return false;
        if (label >= 0 && !DataManagerIssueTasks::IssueHasLabel(issue, static_cast<unsigned>(label)))
            return false;
        if (area >= 0 && issue->GetArea() != static_cast<unsigned>(area))
            return false;
        if (type >= 0 && issue->GetType() != static_cast<unsigned>(type))
            return false;
        if (custom1 >= 0 && issue->GetCustomSelectFieldValueById(KV_FieldId::CustomSelect1) != static_cast<unsigned>(custom1))
            return false;
        if (custom2 >= 0 && issue->GetCustomSelectFieldValueById(KV_FieldId::CustomSelect2) != static_cast<unsigned>(custom2))
            return false;
        if (hasAssignedTo && !(issue->HasOwner() ? assignedTo(issue->GetOwner()) : unassigned))
            return false;
        if (hasCreatedBy && !createdBy(issue->GetCreator()))
            return false;
        if (hasApprover && !HasApprover(issue))
            return false;
        if (priority >= 0 && !PriorityPasses(issue->GetPriority()))
            return false;
        if (hasDeadline)
        {
            const std::uint32_t due = DeadlineDay(issue);
            if (due == 0 || !Compare(deadlineOperator, due, deadlineLimit))
                return false;
        }
        return true;
    }

    // Reads, for a block of issues, the values Passes reads first, one value
    // at a time over the block: issues lie scattered over memory, and these
    // short loops let the block's cache misses overlap instead of following
    // one another. The reads have no side effects; the sum keeps them.
    unsigned Touch(KV_Issue* const* issues, unsigned count) const
    {
        unsigned sum = 0;
        const auto each = [&](auto read) {
            for (unsigned j = 0; j < count; ++j)
                sum += static_cast<unsigned>(read(issues[j]));
        };
        if (favorite <= 2)
        {
            each([](const KV_Issue* issue) { return issue->GetNumberOfFavoritesSets(); });
            return sum;
        }
        if (hideInvisible)
            each([](const KV_Issue* issue) { return issue->GetVisibility(); });
        if (hiddenStatuses != 0)
            each([](const KV_Issue* issue) { return issue->GetStatus(); });
        if (milestone >= 0 || hasDeadline)
            each([](const KV_Issue* issue) { return issue->GetMilestone(); });
        if (label >= 0)
        {
            each([](const KV_Issue* issue) { return issue->GetNumberOfLabels(); });
            each([](const KV_Issue* issue) { return issue->GetNumberOfLabels() != 0 ? issue->GetLabelByIndex(0) : 0; });
        }
        if (area >= 0)
            each([](const KV_Issue* issue) { return issue->GetArea(); });
        if (type >= 0)
            each([](const KV_Issue* issue) { return issue->GetType(); });
        const auto custom = [](KV_FieldId field) {
            return [field](const KV_Issue* issue) {
                return issue->HasCustomSelectField(field) ? issue->GetCustomSelectFieldValueById(field) : 0;
            };
        };
        if (custom1 >= 0)
            each(custom(KV_FieldId::CustomSelect1));
        if (custom2 >= 0)
            each(custom(KV_FieldId::CustomSelect2));
        if (hasAssignedTo)
            each([](const KV_Issue* issue) { return issue->HasOwner(); });
        if (hasApprover)
            each([](const KV_Issue* issue) { return issue->GetNumberOfApprovers(); });
        if (priority >= 0)
            each([](const KV_Issue* issue) { return issue->GetPriority(); });
        if (hasDeadline)
            each([](const KV_Issue* issue) { return issue->GetEpochDeadline(); });
        return sum;
    }

private:
    bool HasApprover(const KV_Issue* issue)
    {
        const unsigned count = issue->GetNumberOfApprovers();
        for (unsigned i = 0; i < count; ++i)
        {
            const KV_User* user = issue->GetApproverByIndex(i).user;
            if (user != nullptr && approver(user))
                return true;
        }
        return false;
    }

    bool PriorityPasses(unsigned value) const
    {
        const auto limit = static_cast<unsigned>(priority);
        // Kept as the dialog has always shown it: "<=" keeps the higher indices.
        switch (priorityOperator)
        {
        case Equal:
            return value == limit;
        case LessThanOrEqual:
            return value >= limit;
        default:
            return value <= limit;
        }
    }

    // The UTC day (as seconds) of the issue's deadline, else of its milestone's; 0 for none.
    std::uint32_t DeadlineDay(const KV_Issue* issue) const
    {
        std::uint32_t due = static_cast<std::uint32_t>(issue->GetEpochDeadline());
        if (due == 0)
        {
            const unsigned index = issue->GetMilestone();
            due = index != 0 && index < milestoneDeadlines.size() ? milestoneDeadlines[index] : 0;
        }
        return due / SECONDS_PER_DAY * SECONDS_PER_DAY;
    }

    unsigned favorite;
    bool hideInvisible;
    unsigned hiddenStatuses = 0;
    int milestone;
    int label;
    int area;
    int type;
    int custom1;
    int custom2;
    bool hasAssignedTo = false;
    bool unassigned = false;
    bool hasCreatedBy = false;
    bool hasApprover = false;
    bool hasDeadline = false;
    bool any = false;
    EmailMatch assignedTo;
    EmailMatch createdBy;
    EmailMatch approver;
    int priority;
    OperatorType priorityOperator;
    OperatorType deadlineOperator;
    std::uint32_t deadlineLimit = 0;
    std::vector<std::uint32_t> milestoneDeadlines;
};

bool CommentsContain(KV_Issue* issue, const std::wstring& wanted, const GlobalLower& lower)
{
    // Counting loads the comments when they are due, so the reads below need not.
    const unsigned count = DataManagerIssueTasks::GetNumberOfCommentsSafe(issue);
    for (unsigned i = 0; i < count; ++i)
    {
        if (lower(issue->GetCommentByIndexInternal(i)->GetText()).find(wanted) != std::wstring::npos)
            return true;
    }
    return false;
}

} // namespace

void IssueFiltering::FilterIssues(const KV_Project* project, const std::shared_ptr<IssueFilterValues>& values,
                                  std::vector<unsigned>& result)
{
    Criteria criteria(project, *values);
    const GlobalLower lower;
    const std::wstring search = lower(values->GetSearchText());
    const bool searchComments = values->IsSearchComments();
    const bool showToApprove = values->IsShowToApprove();
    long number = 0;
    const bool numeric = !search.empty() && ReadNumber(search, number);

    const unsigned count = project->GetNumberOfIssues();
    if (search.empty() && !criteria.Any())
    {
        for (unsigned i = 0; i < count; ++i)
            result.push_back(i);
        return;
    }
    unsigned touched = 0;
    KV_Issue* block[BLOCK];
    std::wstring titles[BLOCK];
    for (unsigned first = 0; first < count; first += BLOCK)
    {
        const unsigned size = std::min(BLOCK, count - first);
        for (unsigned j = 0; j < size; ++j)
            block[j] = project->GetIssueByIndex(first + j);
        touched += criteria.Touch(block, size);
        // The titles too: copying them one after the other overlaps their misses.
        if (!search.empty())
            for (unsigned j = 0; j < size; ++j)
                titles[j] = block[j]->GetTitle();
        for (unsigned j = 0; j < size; ++j)
        {
            KV_Issue* issue = block[j];
            bool passes = criteria.Passes(issue);
            if (!passes && showToApprove && issue->GetStatus() == 1 && issue->HaveToApprove())
                passes = true;
            if (passes && !search.empty() && lower(std::move(titles[j])).find(search) == std::wstring::npos)
                passes = searchComments && CommentsContain(issue, search, lower);
            // A number names one issue, whatever the other criteria said.
            if (numeric)
                passes = issue->GetIndex() == static_cast<std::int64_t>(number);
            if (passes)
                result.push_back(first + j);
        }
    }
    touchedSum.store(touched, std::memory_order_relaxed);
}

} // namespace Korvalith::IssueFilter
