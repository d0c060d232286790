// The project manager against the loopback BCF server: connect, project list
// with value lists, selection and refresh, then comments, viewpoint and
// picture on demand, in both API shapes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/ExpectCode.h"
#include "support/FakeBcfService.h"
#include "support/LoopbackBcfServer.h"
#include "support/RealClientWorld.h"
#include "support/TestCa.h"
#include "KV_BcfApi.h"
#include "KV_Comment.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_ProjectManager.h"
#include "KV_SnapShot.h"
#include "KV_TaskManager.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace test_ProjectManagerServer {

using namespace Korvalith_internal;
using test_support::CodeOf;
using test_support::LoopbackBcfServer;
using test_support::ServiceManager;

namespace {

// Widens server-side ids, such as topic GUIDs, for comparison with the wide strings the project
// model returns.
std::wstring Wide(const std::string& text) { return VARZO::StringConversions::StringToWstring(text); }

using ServerWorld = test_support::RealClientWorld;

// Drops the version root from each recorded data request, so paths can be compared as
// "/projects/...", whatever root the shape uses.
std::vector<std::string> PathsBelow(const LoopbackBcfServer& server)
{
    std::vector<std::string> paths;
    for (const auto& request : server.DataRequests())
        paths.push_back(request.path.substr(server.VersionRoot().size()));
    return paths;
}

// Parameterised by server shape, so every test runs against both the extended and the standard
// API.
class ProjectManagerServer : public ::testing::TestWithParam<LoopbackBcfServer::Shape>
{
};

} // namespace

TEST_P(ProjectManagerServer, ConnectSelectAndLoadOnDemand)
{
    // The extended shape should connect in Extended mode and the standard one in Bcf21 mode.
    const bool extended = GetParam() == LoopbackBcfServer::Shape::Extended;
    LoopbackBcfServer server(GetParam());
    server.InstallSampleData();
    ServerWorld world;

    world.Connect(server);
    EXPECT_EQ(KV_ConnectPhase::Connected, world.manager->GetConnectPhase());
    EXPECT_EQ(extended ? KV_ConnectMode::Extended : KV_ConnectMode::Bcf21, world.manager->GetConnectedMode());
    ASSERT_EQ(1u, world.manager->GetNumberOfProjects());
    const KV_Project* listed = world.manager->GetProjectByIndex(0);
    EXPECT_EQ(L"Tower", listed->GetTitle());
    // The status list is available before any project is selected, because the project list brings
    // its value lists along.
    EXPECT_EQ(L"Active", listed->GetIssueStatusLabelByIndex(0)); // value lists arrived with the list

    // The synchronous selection returns only after loading, so the issues and progress phase can
    // be read right away.
    world.manager->SelectProjectByIndex(0);
    KV_Project* project = world.Active();
    ASSERT_EQ(2u, project->GetNumberOfIssues());
    KV_Issue* issue = project->GetIssueByGuid(Wide(LoopbackBcfServer::topic1));
    EXPECT_EQ(L"Wall clash", issue->GetTitle());
    unsigned phase = 0, step = 0, total = 0, errors = 0;
    project->GetProgress(phase, step, total, errors);
    EXPECT_EQ(4u, phase);

    // Comments load on first use, and bring the viewpoint they name.
    server.Server().ClearRequests();
    ASSERT_EQ(2u, issue->GetNumberOfComments());
    EXPECT_EQ(L"First", issue->GetCommentByIndex(0)->GetText());
    const std::vector<std::string> asked = PathsBelow(server);
    // Asking again must not fetch again: the recorded paths stay as they were after the first
    // load.
    EXPECT_EQ(issue->GetNumberOfComments(), 2u);
    EXPECT_EQ(asked, PathsBelow(server)); // asked once
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ("/projects/p-1/topics/" + std::string(LoopbackBcfServer::topic1) + "/comments", asked.front());

    KV_ViewPoint* viewPoint = issue->GetViewPointByGuid(Wide(LoopbackBcfServer::viewpoint1));
    EXPECT_EQ(2u, viewPoint->GetProjectionType());
    // Only the requested number of components is built, so all that the source has are asked for
    // before instantiating.
    viewPoint->SetNumberOfComponentsToRetrieve(viewPoint->GetNumberOfComponentsInSource());
    viewPoint->InstantiateComponents();
    EXPECT_EQ(3u, viewPoint->GetNumberOfComponents());
    // Building the components from the source does not count as an edit.
    EXPECT_FALSE(viewPoint->HasChanges());

    KV_SnapShot* snapShot = viewPoint->GetSnapShot();
    snapShot->DownloadImage();
    EXPECT_TRUE(snapShot->HasImage());
}

TEST_P(ProjectManagerServer, SecondRefreshOfAnUnchangedProjectStaysWithinItsBudget)
{
    LoopbackBcfServer server(GetParam());
    server.InstallSampleData();
    // Replaces the sample topics with a single topic that carries a retrieval time and a default
    // viewpoint, so the refresh finds the project unchanged.
    const std::string topic = std::string(R"({"guid":")") + LoopbackBcfServer::topic1 +
                              R"(","title":"Wall clash","topic_status":"Active","retrieved_on":"2024-05-08T00:00:00Z",)"
                              R"("default_viewpoint_guid":")" + LoopbackBcfServer::viewpoint1 + R"("})";
    server.Answer("/projects/p-1/topics", "[" + topic + "]");
    ServerWorld world;
    world.Connect(server);
    world.manager->SelectProjectByIndex(0);
    KV_Project* project = world.Active();
    // The selection queued thumbnail tasks; Refresh restarts the worker, so
    // they are dropped rather than only paused.
    project->GetTaskManager()->Stop();
    project->GetTaskManager()->ClearTasks();
    server.Server().ClearRequests();

    // After the refresh, every data request must be the topics list, the project or its
    // extensions. Anything else is reported by path.
    project->Refresh();
    int topicRequests = 0;
    for (const std::string& path : PathsBelow(server))
    {
        if (path == "/projects/p-1/topics")
            ++topicRequests;
        else
            EXPECT_TRUE(path == "/projects/p-1" || path == "/projects/p-1/extensions") << path;
    }
    EXPECT_GE(topicRequests, 1);
    // Topics are fetched at least once and at most three times, one per wanted status.
    EXPECT_LE(topicRequests, 3); // at most one per wanted status
}

TEST_P(ProjectManagerServer, ReloadAsyncDuringAPendingRefreshThenTheWaitReturns)
{
    LoopbackBcfServer server(GetParam());
    server.InstallSampleData();
    ServerWorld world;
    world.Connect(server);
    // The selection's refresh is still on its way (several requests) when the reload comes.
    world.manager->SelectProjectByIndexAsync(0);
    KV_Project* project = world.Active();
    EXPECT_TRUE(project->IsRefreshActive());
    // The reload is issued while that refresh is active. The wait must return, leaving no refresh
    // active and both sample issues loaded.
    project->ReloadAsync();
    project->WaitForReloadToFinish();
    EXPECT_FALSE(project->IsRefreshActive());
    EXPECT_EQ(2u, project->GetNumberOfIssues());
}

// Both shapes run each parameterised test, and the shape's printed value names each instance.
INSTANTIATE_TEST_SUITE_P(BothShapes, ProjectManagerServer,
                         ::testing::Values(LoopbackBcfServer::Shape::Extended, LoopbackBcfServer::Shape::Standard),
                         ::testing::PrintToStringParamName());

TEST(ProjectManagerServerLogin, FailuresByLoginFlowAndPhase)
{
    struct Case
    {
        const char* name;
        const char* authAnswer;
        KV_ErrorCode code;
    };
    // Each case gives the server's authentication answer and the error code connecting must throw:
    // unreadable data, no login flow, or only a flow the client does not use.
    const Case cases[] = {
        {"no server data", "not json", KV_ErrorCode::ConnectionProblem},
        {"no supported login", "{}", KV_ErrorCode::LoginFlowNotSupported},
        {"another login flow", R"({"supported_oauth2_flows":["resource_owner_password_credentials_grant"]})",
         KV_ErrorCode::Authentication},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopbackBcfServer server(LoopbackBcfServer::Shape::Extended);
        server.Identity().SetAuthAnswer(c.authAnswer);
        ServerWorld world;
        EXPECT_EQ(c.code, CodeOf([&] { world.Connect(server); }));
        // A failed connect leaves no projects, whichever phase failed.
        EXPECT_EQ(0u, world.manager->GetNumberOfProjects());
        // Only an authentication failure is checked for the refused second attempt here.
        if (c.code == KV_ErrorCode::Authentication)
        {
            // The set-up stands: without Discard the next connection is refused.
            EXPECT_EQ(KV_ErrorCode::WrongConnectPhase, CodeOf([&] { world.Connect(server); }));
        }
    }
}

TEST(ProjectManagerServerLogin, EachServerGetsOnlyItsOwnToken)
{
    LoopbackBcfServer a(LoopbackBcfServer::Shape::Extended);
    LoopbackBcfServer b(LoopbackBcfServer::Shape::Standard);
    a.InstallSampleData();
    b.InstallSampleData();
    ServerWorld world;

    world.Connect(a);
    // The service pointer identifies the client, so comparing pointers shows whether a reconnect
    // reused it.
    const KV_IBcfDataService* first = world.manager->GetService();
    world.manager->Discard();
    world.Connect(a); // the same server and user: the client stays
    EXPECT_EQ(first, world.manager->GetService());
    world.manager->Discard();
    world.Connect(b);
    // Server b gets a new client. It refused no token and received exactly one token post, so
    // nothing obtained for a was sent to it.
    EXPECT_NE(first, world.manager->GetService());
    EXPECT_TRUE(b.Identity().Refusals().empty());
    EXPECT_EQ(1, b.Identity().TokenPosts());
}

} // namespace test_ProjectManagerServer
