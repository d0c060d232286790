#include <gtest/gtest.h>

#include <string>

#include "ConnectedBcfApi.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "TestManager.h"

using namespace Korvalith_internal;
using test_support::ConnectedBcfApi;
using test_support::LoopbackBcfServer;

// Five projects on two threads load in batches of 2, 2 and 1; a project whose
// value lists fail keeps a message, the others load.
TEST(ThreadedValueListsTest, BatchesOfTheInjectedThreadCount)
{
    test_support::TestManager manager;
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(server.connected);
    std::string list = "[";
    for (int i = 0; i < 5; ++i)
    {
        const std::string id = "p-" + std::to_string(i);
        list += std::string(i ? "," : "") + R"({"project_id":")" + id + R"(","name":"P)" + std::to_string(i) + "\"}";
        // Slow enough that the two of a batch overlap.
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
