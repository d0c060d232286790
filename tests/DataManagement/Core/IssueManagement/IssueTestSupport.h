#pragma once

// The issue tests' viewpoint worlds over the shared model helpers.
#include <memory>
#include <string>

#include "support/ExpectCode.h"
#include "support/IssueWorld.h"
#include "KV_Enumeration.h"
#include "KV_Exception.h"
#include "KV_Field.h"
#include "KV_HelperFunctions.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace issue_test {

using namespace Korvalith_internal;
using test_support::AUTHOR_EMAIL;
using test_support::ExpectCode;
using test_support::IssueWorld;
using test_support::TestIssue;
using test_support::TestManager;
using test_support::TestProject;

// An issue whose right to edit viewpoints the test sets.
class ViewPointEditIssue : public TestIssue
{
public:
    using TestIssue::TestIssue;
    void AllowViewPointEdit(bool allow)
    {
        if (allow)
            Allow(KV_Operation::IssueCreateViewPoint);
        else
            Deny(KV_Operation::IssueCreateViewPoint);
    }
};

// A local viewpoint of an issue; editable unless asked otherwise.
template <class ViewPoint = KV_ViewPoint>
struct ViewPointWorld
{
    explicit ViewPointWorld(bool editable = true) : world(KV_OperatingMode::OfflineFile)
    {
        issue = new ViewPointEditIssue(world.project.get(), L"", false);
        world.project->AddIssue(issue);
        issue->AllowViewPointEdit(editable);
        viewPoint.reset(new ViewPoint(issue, L"", KV_InstantiationType::Local));
    }
    ~ViewPointWorld() { viewPoint.reset(); }

    IssueWorld world;
    ViewPointEditIssue* issue = nullptr;
    std::unique_ptr<ViewPoint> viewPoint;
};

} // namespace issue_test
