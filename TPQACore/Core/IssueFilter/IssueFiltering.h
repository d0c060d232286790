#pragma once

#include <memory>
#include <vector>

namespace Korvalith_internal {
class KV_Project;
} // namespace Korvalith_internal

namespace Korvalith::IssueFilter {

class IssueFilterValues;

// Applies one filter setting to a project's issues.
class IssueFiltering
{
public:
    IssueFiltering() = delete;

    // Appends, in ascending order, the list positions of the issues that pass.
    // Model exceptions pass on (result then holds the positions found so far).
    static void FilterIssues(const Korvalith_internal::KV_Project* project,
                             const std::shared_ptr<IssueFilterValues>& values, std::vector<unsigned>& result);
};

} // namespace Korvalith::IssueFilter
