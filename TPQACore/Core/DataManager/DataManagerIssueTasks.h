#pragma once

#include <cstdint>

namespace Korvalith_internal {
class KV_Issue;
class KV_Project;
} // namespace Korvalith_internal

namespace Korvalith::IssueFilter {

// Issue facts that need more than one model call.
class DataManagerIssueTasks
{
public:
    DataManagerIssueTasks() = delete;

    static bool IssueIsInFavoritesSet(const Korvalith_internal::KV_Issue* issue, unsigned set);
    static bool IssueHasLabel(const Korvalith_internal::KV_Issue* issue, unsigned label);
    // 0 for an issue the server reported deleted or whose comments cannot be had;
    // may load the comments of a published online issue.
    static unsigned GetNumberOfCommentsSafe(const Korvalith_internal::KV_Issue* issue);
    // The issue's own due date, else its milestone's (milestone 0 counts as none);
    // whole seconds, cut to 32 bits.
    static std::uint32_t GetEpochDeadline(const Korvalith_internal::KV_Issue* issue,
                                          const Korvalith_internal::KV_Project* project);
};

} // namespace Korvalith::IssueFilter
