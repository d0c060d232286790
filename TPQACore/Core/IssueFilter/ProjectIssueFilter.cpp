/*
 * Holds a saved filter's name and GUID on top of its inherited rule set. The one-argument
 * constructor makes a fresh GUID, and the two-argument one keeps a stored GUID exactly as given.
 */
#include "ProjectIssueFilter.h"

#include <uuid/uuid.h>

namespace Korvalith::IssueFilter {

ProjectIssueFilter::ProjectIssueFilter(const std::wstring& filterName) : name(filterName), guid(NewGuid())
{
}

ProjectIssueFilter::ProjectIssueFilter(const std::wstring& filterName, const std::wstring& filterGuid)
    : name(filterName), guid(filterGuid)
{
}

std::wstring ProjectIssueFilter::GetName() const
{
    return name;
}

void ProjectIssueFilter::SetName(const std::wstring& filterName)
{
    name = filterName;
}

std::wstring ProjectIssueFilter::GetGuid() const
{
    return guid;
}

std::wstring ProjectIssueFilter::NewGuid()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37] = {};
    uuid_unparse_lower(uuid, text);
    // uuid_unparse_lower writes 36 ASCII characters plus a terminator; each one widens unchanged
    // into the wstring, and the terminator is left out.
    return std::wstring(text, text + 36);
}

} // namespace Korvalith::IssueFilter
