/*
 * Loads the loopback server's sample data through the real KV_BcfApi calls, once per server shape,
 * and checks what reaches a TestManager model. It checks the project and its three issue statuses,
 * two topics, the first topic's title and two comments, and a viewpoint with three components, one
 * of them selected. The steps must run in this order, because each one looks up what the previous
 * one merged.
 */
#include <gtest/gtest.h>

#include <string>

#include "AddOnIssueSelectionFilter.h"
#include "KV_BcfApi.h"
#include "LoopbackBcfServer.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"
#include "TestManager.h"

namespace test_KV_BcfApiSampleData {

using namespace Korvalith_internal;
using test_support::LoopbackBcfServer;

class BcfApiSampleDataTest : public ::testing::TestWithParam<LoopbackBcfServer::Shape>
{
};

// The loopback server's sample project reaches the model through the real
// merges in both shapes: the project, its topics, comments and viewpoint.
TEST_P(BcfApiSampleDataTest, LoadsIntoTheModel)
{
    LoopbackBcfServer data(GetParam());
    test_support::TestManager manager;
    // The model asks the manager's connection which shape its answers have.
    auto* api = new KV_BcfApi(&manager, L"token");
    // Registered before connecting, so the model's merges can reach this connection.
    manager.SetService(api);
    ASSERT_TRUE(data.Connect(*api));
    // Installed after Connect, ahead of the first data request.
    data.InstallSampleData();

    api->GetProjectsInfo(&manager);
    ASSERT_EQ(manager.GetNumberOfProjects(), 1u);
    KV_Project* project = manager.GetProjectByIndex(0);
    EXPECT_EQ(project->GetTitle(), L"Tower");
    EXPECT_EQ(project->GetNumberOfIssueStatuses(), 3u);

    AddOnIssueSelectionFilter all;
    // Both flags are set, so the query is not narrowed by assignment and both sample topics come
    // back.
    all.activeAssigned = all.activeNotAssigned = true;
    api->GetProjectIssues(all, project);
    ASSERT_EQ(project->GetNumberOfIssues(), 2u);

    KV_Issue* issue = project->GetIssueByGuid(VARZO::StringConversions::StringToWstring(LoopbackBcfServer::topic1));
    // Both flags true, so the reload also brings the comments and the viewpoint looked up below.
    api->ReloadIssue(issue, true, true);
    EXPECT_EQ(issue->GetTitle(), L"Wall clash");
    EXPECT_EQ(issue->GetNumberOfComments(), 2u);

    KV_ViewPoint* viewpoint =
        issue->GetViewPointByGuid(VARZO::StringConversions::StringToWstring(LoopbackBcfServer::viewpoint1));
    ASSERT_NE(viewpoint, nullptr);
    // BasicData together with AllComponents requests the component lists that the two counts below
    // need.
    std::vector<KV_ViewpointLoadingOption> options = {KV_ViewpointLoadingOption::BasicData,
                                                      KV_ViewpointLoadingOption::AllComponents};
    api->GetViewPoint(viewpoint, options);
    EXPECT_EQ(viewpoint->GetNumberOfComponents(), 3u);
    EXPECT_EQ(viewpoint->GetNumberOfSelectedComponents(), 1);
}

// Runs the test for the Standard as well as the Extended shape, naming each instance by its
// printed value.
INSTANTIATE_TEST_SUITE_P(Shapes, BcfApiSampleDataTest,
                         ::testing::Values(LoopbackBcfServer::Shape::Extended, LoopbackBcfServer::Shape::Standard),
                         ::testing::PrintToStringParamName());

} // namespace test_KV_BcfApiSampleData
