// The thumbnails of a server topic list's default viewpoints, fetched by the
// project's task manager right after the list is read, against the loopback
// BCF server in both API shapes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "support/BoundedWait.h"
#include "support/FakeBcfService.h"
#include "support/LoopbackBcfServer.h"
#include "support/RealClientWorld.h"
#include "support/TestCa.h"
#include "support/TestPictures.h"
#include "KV_BcfApi.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_TaskCacheSnapShotThumbnail.h"
#include "KV_ProjectManager.h"
#include "KV_TaskManager.h"
#include "StringConversions.h"

namespace test_KV_TaskCacheSnapShotThumbnail {

using namespace Korvalith_internal;
using test_support::CannedAnswer;
using test_support::LoopbackBcfServer;

namespace {

std::wstring Wide(const std::string& text) { return VARZO::StringConversions::StringToWstring(text); }

using ServerWorld = test_support::RealClientWorld;

// Topic i and its default viewpoint, with GUIDs that sort against the list's order.
std::string TopicGuid(int i) { return "5e0c1a2b-3c4d-4e5f-8a9b-00000000000" + std::to_string(9 - i); }
std::string ViewPointGuid(int i) { return "6f1d2b3c-4d5e-4f60-9b0c-10000000000" + std::to_string(9 - i); }

class ThumbnailsOfTheTopicList : public ::testing::TestWithParam<LoopbackBcfServer::Shape>
{
};

} // namespace

// Each topic of the list has its default viewpoint's thumbnail fetched (the
// whole picture from a standard server), one request each, in the order the
// task manager runs them: all of one priority, so in the order they were queued.
TEST_P(ThumbnailsOfTheTopicList, AreFetchedInTheTaskManagersOrderAndCached)
{
    const int count = 4;
    const bool extended = GetParam() == LoopbackBcfServer::Shape::Extended;
    LoopbackBcfServer server(GetParam());
    server.InstallSampleData();
    const std::vector<unsigned char> png = test_pictures::SmallPng();
    const std::string resource = extended ? "/thumbnail" : "/snapshot";
    std::string list = "[";
    for (int i = 0; i < count; ++i)
    {
        list += std::string(i == 0 ? "" : ",") + R"({"guid":")" + TopicGuid(i) + R"(","title":"Topic )"
                + std::to_string(i) + R"(","topic_status":"Active","index":)" + std::to_string(i + 1)
                + R"(,"default_viewpoint_guid":")" + ViewPointGuid(i) + R"("})";
        server.Answer("/projects/p-1/topics/" + TopicGuid(i) + "/viewpoints/" + ViewPointGuid(i) + resource,
                      CannedAnswer{200, std::string(png.begin(), png.end()), "image/png", 0});
    }
    server.Answer("/projects/p-1/topics", list + "]");

    ServerWorld world;
    world.Connect(server);
    ASSERT_EQ(1u, world.manager->GetNumberOfProjects());
    world.manager->SelectProjectByIndex(0);
    auto* project = static_cast<KV_Project*>(world.manager->GetActiveProject());
    ASSERT_EQ(static_cast<unsigned>(count), project->GetNumberOfIssues());
    KV_TaskManager* tasks = project->GetTaskManager();
    ASSERT_TRUE(test_support::Eventually([&] { return tasks->GetNumberOfUnfinishedTasks() == 0; }));

    // The merge workers queue the tasks in any order; the manager numbers them as queued.
    std::vector<std::string> expected;
    for (std::uint64_t id = 0; id < static_cast<std::uint64_t>(count); ++id)
    {
        const auto* task = dynamic_cast<const KV_TaskCacheSnapShotThumbnail*>(tasks->GetTask(id));
        ASSERT_NE(nullptr, task) << id;
        EXPECT_EQ(3, task->GetPriority());
        const std::string topic = VARZO::StringConversions::WstringToString(task->GetIssue()->GetGuid());
        for (int i = 0; i < count; ++i)
            if (TopicGuid(i) == topic)
                expected.push_back("/projects/p-1/topics/" + topic + "/viewpoints/" + ViewPointGuid(i) + resource);
    }
    std::vector<std::string> asked;
    for (const auto& request : server.DataRequests())
    {
        const std::string path = request.path.substr(server.VersionRoot().size());
        if (path.find("/viewpoints/") != std::string::npos)
            asked.push_back(path);
    }
    EXPECT_EQ(expected, asked);
    // Kept for offline use (the whole picture from a standard server), though no viewpoint was looked at.
    for (int i = 0; i < count; ++i)
    {
        KV_Issue* issue = project->GetIssueByGuid(Wide(TopicGuid(i)));
        ASSERT_NE(nullptr, issue);
        const boost::filesystem::path folder(VARZO::StringConversions::WstringToString(issue->GetLocalStoragePath()));
        EXPECT_TRUE(boost::filesystem::exists(folder / (ViewPointGuid(i) + (extended ? "t.png" : "i.png")))) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(BothShapes, ThumbnailsOfTheTopicList,
                         ::testing::Values(LoopbackBcfServer::Shape::Extended, LoopbackBcfServer::Shape::Standard),
                         ::testing::PrintToStringParamName());

} // namespace test_KV_TaskCacheSnapShotThumbnail
