/*
 * Derives issue facts that need several model calls: membership in a favorites set, presence of a
 * label, a comment count that cannot throw, and an effective deadline. The deadline falls back to
 * the milestone's date when the issue has none. Each helper takes the issue, and the deadline
 * helper also the project, as non-owning pointers that must not be null.
 */
#include "DataManagerIssueTasks.h"

#include <exception>

#include "DataManagerProjectTasks.h"
#include "KV_Issue.h"
#include "KV_Project.h"

namespace Korvalith::IssueFilter {

using Korvalith_internal::KV_Issue;
using Korvalith_internal::KV_Project;

// A linear scan over the issue's favorites-set ids; true on the first equal id.
bool DataManagerIssueTasks::IssueIsInFavoritesSet(const KV_Issue* issue, unsigned set)
{
    const unsigned count = issue->GetNumberOfFavoritesSets();
    for (unsigned i = 0; i < count; ++i)
    {
        if (issue->GetFavoritesSetByIndex(i) == set)
            return true;
    }
    return false;
}

// The same linear scan over the issue's label ids.
bool DataManagerIssueTasks::IssueHasLabel(const KV_Issue* issue, unsigned label)
{
    const unsigned count = issue->GetNumberOfLabels();
    for (unsigned i = 0; i < count; ++i)
    {
        if (issue->GetLabelByIndex(i) == label)
            return true;
    }
    return false;
}

// A deleted issue is answered without touching the comments at all.
unsigned DataManagerIssueTasks::GetNumberOfCommentsSafe(const KV_Issue* issue)
{
    if (issue->IsDeleted())
        return 0;
    try
    {
        // Asking may load the comments, which the model does not count as a change.
        return const_cast<KV_Issue*>(issue)->GetNumberOfComments();
    }
    catch (const std::exception&)
    {
        // Only std::exception-derived errors are turned into 0; any other thrown type still
        // propagates.
        return 0;
    }
}

std::uint32_t DataManagerIssueTasks::GetEpochDeadline(const KV_Issue* issue, const KV_Project* project)
{
    // The cast keeps only the low 32 bits of the issue's deadline. A nonzero value wins outright,
    // even when the milestone has a different date.
    const auto own = static_cast<std::uint32_t>(issue->GetEpochDeadline());
    if (own != 0)
        return own;
    const unsigned milestone = issue->GetMilestone();
    // Milestone index 0 is treated as "no milestone", so its deadline is never consulted.
    if (milestone == 0)
        return 0;
    // Returns 0 for a null project or an index beyond the milestone list, so the result is 0 when
    // neither date is available.
    return DataManagerProjectTasks::GetEpochMilestoneDeadlineByIndex(project, milestone);
}

} // namespace Korvalith::IssueFilter
