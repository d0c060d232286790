/*
 * Picks the project the filter core works on. An explicitly set current project takes priority;
 * otherwise the project manager's active project is used. Lookup failures are reported by throwing
 * a plain std::exception. The current project is a static, non-owning pointer, so whoever sets it
 * must clear or replace it before that project goes away.
 */
#include "Globals.h"

#include <exception>

#include "KV_Project.h"
#include "KV_ProjectManager.h"

namespace Korvalith::IssueFilter {

using Korvalith_internal::KV_Project;
using Korvalith_internal::KV_ProjectManager;

// Starts null, so until SetCurrentProject is called every GetCurrentProject call goes to the
// manager.
KV_Project* Globals::_currentProject = nullptr;

KV_ProjectManager* Globals::GetProjectManager()
{
    return KV_ProjectManager::GetInstance();
}

KV_Project* Globals::GetActiveProject()
{
    KV_ProjectManager* manager = GetProjectManager();
    if (manager->GetNumberOfProjects() == 0)
        throw std::exception();
    // A null active project and one that is not a KV_Project both end in a plain std::exception on
    // the next line.
    KV_Project* project = dynamic_cast<KV_Project*>(manager->GetActiveProject());
    if (project == nullptr)
        throw std::exception();
    return project;
}

KV_Project* Globals::GetCurrentProject()
{
    // This may throw through GetActiveProject whenever no current project is set.
    return _currentProject != nullptr ? _currentProject : GetActiveProject();
}

void Globals::SetCurrentProject(KV_Project* project)
{
    // Passing nullptr restores the fall-back to the active project.
    _currentProject = project;
}

KV_Project* Globals::GetProjectByIndex(unsigned index)
{
    KV_ProjectManager* manager = GetProjectManager();
    // The index is checked against the manager's count before asking the manager.
    if (index >= manager->GetNumberOfProjects())
        throw std::exception();
    return manager->GetProjectByIndex(index);
}

} // namespace Korvalith::IssueFilter
