#pragma once

namespace Korvalith_internal {
class KV_Project;
class KV_ProjectManager;
} // namespace Korvalith_internal

namespace Korvalith::IssueFilter {

// Which project the filter core works on. The current project is a plain
// pointer the controller sets each time a filter dialog opens.
class Globals
{
public:
    Globals() = delete;

    static Korvalith_internal::KV_ProjectManager* GetProjectManager();
    // A plain std::exception when no project is listed; the manager's own
    // error when none is active.
    static Korvalith_internal::KV_Project* GetActiveProject();
    // The current project when set, else the active one.
    static Korvalith_internal::KV_Project* GetCurrentProject();
    static void SetCurrentProject(Korvalith_internal::KV_Project* project);
    // A plain std::exception for an index not below the number of listed projects.
    static Korvalith_internal::KV_Project* GetProjectByIndex(unsigned index);

private:
    static Korvalith_internal::KV_Project* _currentProject;
};

} // namespace Korvalith::IssueFilter
