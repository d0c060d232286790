/*
 * Keeps one user's saved filters for one project in a hash map keyed by GUID. Lookups by name scan
 * the whole map and take the first match in its unspecified iteration order. The Get calls throw
 * when nothing matches, while the Has and Delete calls report the outcome as a bool.
 */
#include "IssueFilterModel.h"

#include "Core/Common/IssueFilterException.h"

namespace Korvalith::IssueFilter {

const IssueFilterModel::Filters& IssueFilterModel::GetProjectIssueFilters() const
{
    return filters;
}

const std::shared_ptr<ProjectIssueFilter>& IssueFilterModel::GetProjectIssueFilterByGuid(const std::wstring& guid) const
{
    // The returned reference is to the map's own element and stays valid until that filter is
    // erased.
    const auto found = filters.find(guid);
    if (found == filters.end())
        throw IssueFilterException(FilterError::NoSuchFilter,
                                   "IssueFilterModel::GetProjectIssueFilterByGuid: There is no such filter group");
    return found->second;
}

bool IssueFilterModel::HasProjectIssueFilterByGuid(const std::wstring& guid) const
{
    return filters.count(guid) != 0;
}

IssueFilterModel::Filters::const_iterator IssueFilterModel::FindByName(const std::wstring& name) const
{
    for (auto it = filters.begin(); it != filters.end(); ++it)
    {
        if (it->second->GetName() == name)
            return it;
    }
    return filters.end();
}

const std::shared_ptr<ProjectIssueFilter>& IssueFilterModel::GetProjectIssueFilterByName(const std::wstring& name) const
{
    const auto found = FindByName(name);
    if (found == filters.end())
        throw IssueFilterException(FilterError::NoSuchFilter,
                                   "IssueFilterModel::GetProjectIssueFilterByName: No filter exist");
    return found->second;
}

bool IssueFilterModel::HasProjectIssueFilterByName(const std::wstring& name) const
{
    return FindByName(name) != filters.end();
}

bool IssueFilterModel::DeleteProjectIssueFilterByGuid(const std::wstring& guid)
{
    // Erasing by key removes 0 or 1 elements, so the result tells whether the GUID was present.
    return filters.erase(guid) != 0;
}

bool IssueFilterModel::DeleteProjectIssueFilterByName(const std::wstring& name)
{
    const auto found = FindByName(name);
    if (found == filters.end())
        return false;
    // Only the first filter with this name is removed; others with the same name stay.
    filters.erase(found);
    return true;
}

const std::shared_ptr<ProjectIssueFilter>& IssueFilterModel::CreateProjectIssueFilter(const std::wstring& name)
{
    auto filter = std::make_shared<ProjectIssueFilter>(name);
    // The filter makes its own GUID, which is read back to use as the key.
    const std::wstring guid = filter->GetGuid();
    return filters[guid] = std::move(filter);
}

const std::shared_ptr<ProjectIssueFilter>& IssueFilterModel::CreateProjectIssueFilter(const std::wstring& name,
                                                                                      const std::wstring& guid)
{
    // operator[] creates the slot or reuses an existing one, so a filter already stored under this
    // GUID is replaced and the map drops its pointer to it.
    return filters[guid] = std::make_shared<ProjectIssueFilter>(name, guid);
}

} // namespace Korvalith::IssueFilter
