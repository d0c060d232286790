#pragma once

#include <string>

namespace Korvalith::IssueFilter {

// One line of the saved-filter list.
struct SavedFilterEntry
{
    SavedFilterEntry(const std::wstring& filterGuid, const std::wstring& filterName) : guid(filterGuid), name(filterName)
    {
    }

    std::wstring guid;
    std::wstring name;
};

} // namespace Korvalith::IssueFilter
