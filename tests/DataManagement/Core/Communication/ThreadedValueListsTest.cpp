#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ConnectedBcfApi.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "StringConversions.h"
#include "TestManager.h"

namespace test_ThreadedValueLists {

using namespace Korvalith_internal;
using test_support::ConnectedBcfApi;
using test_support::LoopbackBcfServer;

// Five projects on two threads: at most two value-list requests at once; a
// project whose value lists fail keeps a message, the others load.
TEST(ThreadedValueListsTest, AtMostTheInjectedThreadCountAtOnce)
{
    test_support::TestManager manager;
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(server.connected);
    std::string list = "[";
    for (int i = 0; i < 5; ++i)
    {
        const std::string id = "p-" + std::to_string(i);
        list += std::string(i ? "," : "") + R"({"project_id":")" + id + R"(","name":"P)" + std::to_string(i) + "\"}";
        // Slow enough that the two requests overlap.
        server.data.Answer("/projects/" + id + "/extensions",
                           test_support::CannedAnswer{
                               200, R"({"topic_actions":[],"comment_actions":[],"topic_type":["A","B","C"]})",
                               "application/json", 100});
    }
    server.data.Answer("/projects", list + "]");
    server.data.Answer("/projects/p-3/extensions", test_support::AnswerOf(test_support::Fault::ServerError));

    server.api.SetValueListThreads(2);
    server.api.GetProjectsInfo(&manager);

    EXPECT_LE(server.data.MaxInFlight(), 2);
    ASSERT_EQ(manager.GetNumberOfProjects(), 5u);
    for (unsigned i = 0; i < 5; ++i)
    {
        KV_Project* project = manager.GetProjectByIndex(i);
        if (i == 3)
        {
            ASSERT_EQ(project->GetNumberOfMessages(), 1u);
            EXPECT_EQ(project->GetMessageByIndex(0)->GetText().rfind(L"Enumerations could not be retrieved: ", 0), 0u);
        }
        else
        {
            EXPECT_EQ(project->GetNumberOfIssueTypes(), 3u) << i;
            EXPECT_EQ(project->GetNumberOfMessages(), 0u) << i;
        }
    }
    EXPECT_EQ(server.data.DataRequests().size(), 6u);
}

// A server listing 3,000 projects: each one's value lists are asked for once,
// and a slow answer holds up no other project: the first project's answer
// comes only once every other project's value lists were asked for.
TEST(ThreadedValueListsTest, ASlowAnswerHoldsUpNoOtherProject)
{
    const unsigned count = 3000;
    test_support::TestManager manager;
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(server.connected);
    server.data.InstallProjects({count});
    // The project list and the other projects' value lists.
    server.data.HoldAnswer("/projects/p-1/extensions", count);

    // The held answer may keep its request silent for as long as it is held.
    server.api.GetRequestHandler().SetLowSpeedLimit(1, 240);
    server.api.SetValueListThreads(4);
    server.api.GetProjectsInfo(&manager);

    EXPECT_FALSE(server.data.HeldAnswerTimedOut());
    EXPECT_LE(server.data.MaxInFlight(), 4);
    std::map<std::string, unsigned> asked;
    for (const auto& request : server.data.DataRequests())
        ++asked[request.path];
    ASSERT_EQ(manager.GetNumberOfProjects(), count);
    for (unsigned i = 0; i < count; ++i)
    {
        KV_Project* project = manager.GetProjectByIndex(i);
        const std::string path =
            server.data.VersionRoot() + "/projects/" + VARZO::StringConversions::WstringToString(project->GetId());
        EXPECT_EQ(asked[path + "/extensions"], 1u) << path;
        EXPECT_EQ(project->GetNumberOfIssueTypes(), 3u) << path;
        EXPECT_EQ(project->GetNumberOfMessages(), 0u) << path;
    }
    EXPECT_EQ(asked.size(), count + 1); // and the project list
}

} // namespace test_ThreadedValueLists
