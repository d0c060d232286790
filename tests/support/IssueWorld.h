#pragma once

// One manager and one active-user project in the same operating mode, with issues made on demand.
#include <memory>
#include <string>

#include "support/TestIssue.h"
#include "support/TestManager.h"
#include "support/TestProject.h"

namespace test_support {

inline const wchar_t* const AUTHOR_EMAIL = L"author@example.com";

struct IssueWorld
{
    explicit IssueWorld(Korvalith_internal::KV_OperatingMode mode)
        : manager(new TestManager(mode)), project(new TestProject(manager.get(), mode))
    {
        project->SetActiveUser(AUTHOR_EMAIL);
    }
    ~IssueWorld() { project.reset(); }

    // Owned by the project, deleted with it.
    template <class Issue = TestIssue>
    Issue* NewIssue(const std::wstring& guid = L"")
    {
        auto* issue = new Issue(project.get(), guid, false);
        project->AddIssue(issue);
        return issue;
    }

    Korvalith_internal::KV_User* Author() const { return project->GetAuthor(); }

    std::unique_ptr<TestManager> manager;
    std::unique_ptr<TestProject> project;
};

} // namespace test_support
