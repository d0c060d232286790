#pragma once

#include <memory>
#include <string>

namespace Korvalith_internal {
class KV_Project;
} // namespace Korvalith_internal

namespace Korvalith::IssueFilter {

class SelectedIssueFilterRules;

// The default filter of a project: all eighteen rules, value lists as the
// project offers them now, and the default value texts.
class IssueFilterRulesInitializer
{
public:
    using Project = const Korvalith_internal::KV_Project*;
    using Rules = std::shared_ptr<SelectedIssueFilterRules>;

    IssueFilterRulesInitializer() = delete;

    // Rules in the file order; list rules read allText, operators keep their text.
    static void InitializeFilterDefaults(Project project, const Rules& rules, const std::wstring& allText);

    static void LoadIssueTypes(Project project, const Rules& rules);
    static void LoadAreas(Project project, const Rules& rules);
    static void LoadMilestones(Project project, const Rules& rules);
    static void LoadLabels(Project project, const Rules& rules);
    static void LoadPriorities(Project project, const Rules& rules);
    static void LoadAssignedTo(Project project, const Rules& rules);
    static void LoadCreatedBy(Project project, const Rules& rules);
    static void LoadApproval(Project project, const Rules& rules);
    static void LoadCustomSelect1(Project project, const Rules& rules);
    static void LoadCustomSelect2(Project project, const Rules& rules);
};

} // namespace Korvalith::IssueFilter
