#pragma once

#include <string>

#include "SelectedIssueFilterRules.h"

namespace Korvalith::IssueFilter {

// A saved filter: a rule set with a name and a GUID.
class ProjectIssueFilter : public SelectedIssueFilterRules
{
public:
    // A new random (version 4) GUID in lower-case 8-4-4-4-12 form.
    explicit ProjectIssueFilter(const std::wstring& name);
    ProjectIssueFilter(const std::wstring& name, const std::wstring& guid);

    std::wstring GetName() const;
    void SetName(const std::wstring& name);
    std::wstring GetGuid() const;

    static std::wstring NewGuid();

private:
    std::wstring name;
    std::wstring guid;
};

} // namespace Korvalith::IssueFilter
