#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "ProjectIssueFilter.h"

namespace Korvalith::IssueFilter {

// The saved filters of one project for one user, by GUID. Names compare
// exactly and need not be unique.
class IssueFilterModel
{
public:
    using Filters = std::unordered_map<std::wstring, std::shared_ptr<ProjectIssueFilter>>;

    const Filters& GetProjectIssueFilters() const;
    // IssueFilterException 1002 when missing.
    const std::shared_ptr<ProjectIssueFilter>& GetProjectIssueFilterByGuid(const std::wstring& guid) const;
    bool HasProjectIssueFilterByGuid(const std::wstring& guid) const;
    // The first in iteration order; 1002 when none.
    const std::shared_ptr<ProjectIssueFilter>& GetProjectIssueFilterByName(const std::wstring& name) const;
    bool HasProjectIssueFilterByName(const std::wstring& name) const;
    bool DeleteProjectIssueFilterByGuid(const std::wstring& guid);
    bool DeleteProjectIssueFilterByName(const std::wstring& name);
    // With a new random GUID.
    const std::shared_ptr<ProjectIssueFilter>& CreateProjectIssueFilter(const std::wstring& name);
    // Replaces a filter stored under the same GUID.
    const std::shared_ptr<ProjectIssueFilter>& CreateProjectIssueFilter(const std::wstring& name,
                                                                        const std::wstring& guid);

private:
    Filters::const_iterator FindByName(const std::wstring& name) const;

    Filters filters;
};

} // namespace Korvalith::IssueFilter
