#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "support/BoundedWait.h"
#include "support/ExpectCode.h"
#include "support/FakeBcfService.h"
#include "support/LoopbackBcfServer.h"
#include "support/ProjectProbe.h"
#include "KV_Area.h"
#include "KV_Exception.h"
#include "KV_HelperFunctions.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_Milestone.h"
#include "KV_Project.h"
#include "KV_TaskManager.h"
#include "KV_User.h"

namespace test_KV_ProjectRefresh {

using namespace Korvalith_internal;
using test_support::FakeBcfService;
using test_support::ServiceManager;

namespace {

const char* const PROJECT = R"({"project_id":"p-1","name":"Project"})";

std::string Guid(unsigned n)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%08x-0000-4000-8000-%012x", n, n);
    return text;
}

std::string Topic(const std::string& guid, const std::string& title, const std::string& extra = "")
{
    return R"({"guid":")" + guid + R"(","title":")" + title + R"(","topic_status":"Active")" + extra + "}";
}

void Merge(KV_Project* project, const std::string& array)
{
    std::string text = array;
    project->MergeIssues(&text[0], false);
}

// An online manager with one listed project, selected; the fake answers the refresh.
struct OnlineWorld
{
    explicit OnlineWorld(bool extended = true)
    {
        service->extended = extended;
        manager->SetService(service);
        // As the value lists would: the listed project knows its author.
        manager->AddListedProject(PROJECT)->SetActiveUser(L"author@example.com");
        manager->SetActiveUser(L"author@example.com", L"");
    }

    KV_Project* Select()
    {
        manager->SelectProjectByIndex(0);
        return static_cast<KV_Project*>(manager->GetActiveProject());
    }

    FakeBcfService* service = new FakeBcfService(); // owned by the manager
    std::unique_ptr<ServiceManager> manager = std::make_unique<ServiceManager>(KV_OperatingMode::Online);
};

struct Categories
{
    bool activeMine, activeOthers, resolvedMine, resolvedOthers, closedMine, closedOthers;
};

Categories Of(const AddOnIssueSelectionFilter& f)
{
    return {f.activeAssigned, f.activeNotAssigned, f.resolvedAssigned, f.resolvedNotAssigned, f.closedAssigned,
            f.closedNotAssigned};
}

bool operator==(const Categories& a, const Categories& b)
{
    return a.activeMine == b.activeMine && a.activeOthers == b.activeOthers && a.resolvedMine == b.resolvedMine &&
           a.resolvedOthers == b.resolvedOthers && a.closedMine == b.closedMine && a.closedOthers == b.closedOthers;
}

struct Progress
{
    unsigned phase, step, total, errors;
};

Progress ProgressOf(const KV_Project* project)
{
    Progress p{};
    project->GetProgress(p.phase, p.step, p.total, p.errors);
    return p;
}

} // namespace

// ---------------------------------------------------------------- which topics a refresh asks for

TEST(ProjectRefresh, FirstRefreshAsksForTheWantedCategoriesInFull)
{
    OnlineWorld world;
    KV_Project* project = world.Select();

    ASSERT_EQ(1u, world.service->refreshes.size());
    const AddOnIssueSelectionFilter& first = world.service->refreshes[0];
    EXPECT_TRUE((Categories{true, true, true, true, true, true}) == Of(first));
    EXPECT_EQ(0, first.modifiedSince);
    const Progress progress = ProgressOf(project);
    EXPECT_EQ(4u, progress.phase);
    EXPECT_EQ(2u, progress.step);
    EXPECT_EQ(2u, progress.total);
    EXPECT_TRUE((Categories{true, true, true, true, true, true}) == Of(project->GetRetrievedCategories()));
}

TEST(ProjectRefresh, LaterRefreshesAskForChangesAndForCategoriesNeverRetrieved)
{
    OnlineWorld world;
    // The first answer carries the server's time, which later refreshes send back.
    world.service->onRefresh = [](const AddOnIssueSelectionFilter&, KV_Project* project) {
        Merge(project, "[" + Topic(Guid(1), "One", R"(,"retrieved_on":"2024-05-06T07:08:09.000000Z")") + "]");
    };
    world.manager->SetIssueSelectionFilter(false, true, true, false);
    KV_Project* project = world.Select();
    ASSERT_EQ(1u, world.service->refreshes.size());
    EXPECT_TRUE((Categories{true, true, true, true, false, false}) == Of(world.service->refreshes[0]));
    const std::int64_t since = static_cast<std::int64_t>(project->GetSyncTimestamp());
    ASSERT_NE(0, since);

    struct Case
    {
        const char* name;
        bool assignedOnly, active, resolved, closed;
        std::vector<Categories> fetches; // the first-time fetch (if any), then the one with the time
    };
    const Case cases[] = {
        {"unchanged selection", false, true, true, false, {{true, true, true, true, false, false}}},
        {"assigned only", true, true, true, false, {{true, false, true, false, false, false}}},
        {"closed for the first time",
         false,
         true,
         true,
         true,
         {{false, false, false, false, true, true}, {true, true, true, true, true, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        world.service->refreshes.clear();
        world.manager->SetIssueSelectionFilter(c.assignedOnly, c.active, c.resolved, c.closed);
        project->Refresh();
        ASSERT_EQ(c.fetches.size(), world.service->refreshes.size());
        for (size_t i = 0; i < c.fetches.size(); ++i)
            EXPECT_TRUE(c.fetches[i] == Of(world.service->refreshes[i])) << "fetch " << i;
        if (c.fetches.size() == 2)
        {
            EXPECT_EQ(0, world.service->refreshes.front().modifiedSince);
        }
        EXPECT_EQ(since, world.service->refreshes.back().modifiedSince);
        const Progress progress = ProgressOf(project);
        EXPECT_EQ(4u, progress.phase);
        EXPECT_EQ(3u, progress.step);
        EXPECT_EQ(3u, progress.total);
    }
}

TEST(ProjectRefresh, WithoutASynchronisationTimeTheWantedTopicsComeInFullAgain)
{
    OnlineWorld world; // topic answers without "retrieved_on", as a standard server sends them
    KV_Project* project = world.Select();
    ASSERT_EQ(0u, project->GetSyncTimestamp());
    world.service->refreshes.clear();
    project->Refresh();
    ASSERT_EQ(1u, world.service->refreshes.size());
    EXPECT_TRUE((Categories{true, true, true, true, true, true}) == Of(world.service->refreshes[0]));
    EXPECT_EQ(0, world.service->refreshes[0].modifiedSince);
}

TEST(ProjectRefresh, FailedFetchLeavesPhaseThreeAndNothingRecorded)
{
    OnlineWorld world;
    world.service->onRefresh = [](const AddOnIssueSelectionFilter&, KV_Project*) {
        throw KV_Exception(KV_ErrorCode::GeneralServerError, L"boom", 500);
    };
    EXPECT_EQ(KV_ErrorCode::GeneralServerError, test_support::CodeOf([&] { world.Select(); }));
    const KV_Project* project = static_cast<KV_Project*>(world.manager->GetActiveProject());
    EXPECT_EQ(3u, ProgressOf(project).phase);
    EXPECT_TRUE((Categories{false, false, false, false, false, false}) == Of(project->GetRetrievedCategories()));
}

TEST(ProjectRefresh, RefusedOutsideTheActiveOnlineProject)
{
    OnlineWorld world;
    KV_Project* project = world.Select();
    KV_Project* listed = world.manager->GetProjectByIndex(0);
    EXPECT_EQ(KV_ErrorCode::NotActiveProject, test_support::CodeOf([&] { listed->Refresh(); }));
    EXPECT_EQ(KV_ErrorCode::NotActiveProject, test_support::CodeOf([&] { listed->ReloadAsync(); }));

    Merge(project, "[" + Topic(Guid(1), "One") + "]");
    ASSERT_EQ(1u, project->GetNumberOfIssues());
    world.manager->SetMode(KV_OperatingMode::OfflineFile);
    EXPECT_EQ(KV_ErrorCode::OperationDenied, test_support::CodeOf([&] { project->RefreshAsync(); }));
    // A reload empties the project before it finds out.
    EXPECT_EQ(KV_ErrorCode::OperationDenied, test_support::CodeOf([&] { project->Reload(); }));
    EXPECT_EQ(0u, project->GetNumberOfIssues());
}

// ---------------------------------------------------------------- asynchronous refresh and its busy flag

namespace {
// Holds the refresh on the task thread until the test lets it go.
struct Gate
{
    void Hold()
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
    }
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
};
} // namespace

TEST(ProjectRefresh, AsyncRefreshWhilePendingIsIgnoredAndTheWaitReturns)
{
    OnlineWorld world;
    KV_Project* project = world.Select();
    project->SetSyncTimestamp(1000); // every category retrieved: only a time makes a refresh ask
    world.service->refreshes.clear();
    EXPECT_FALSE(project->IsRefreshActive());
    project->WaitForRefreshToFinish(); // nothing pending: returns at once

    Gate gate;
    world.service->onRefresh = [&](const AddOnIssueSelectionFilter&, KV_Project*) { gate.Hold(); };
    project->RefreshAsync();
    ASSERT_TRUE(gate.WaitEntered());
    EXPECT_TRUE(project->IsRefreshActive());
    project->RefreshAsync();
    EXPECT_EQ(3u, ProgressOf(project).phase);
    EXPECT_EQ(0u, ProgressOf(project).step);

    gate.Open();
    project->WaitForRefreshToFinish();
    EXPECT_FALSE(project->IsRefreshActive());
    EXPECT_EQ(1u, world.service->refreshes.size());
}

TEST(ProjectRefresh, ReloadAsyncDuringAPendingRefreshWaitsForItThenQueuesItsOwn)
{
    OnlineWorld world;
    KV_Project* project = world.Select();
    project->SetSyncTimestamp(1000);
    world.service->refreshes.clear();

    Gate gate;
    int calls = 0;
    std::atomic<bool> firstDone{false};
    world.service->onRefresh = [&](const AddOnIssueSelectionFilter&, KV_Project* target) {
        if (++calls == 1)
        {
            gate.Hold();
            Merge(target, "[" + Topic(Guid(1), "Stale") + "]");
            firstDone = true;
        }
    };
    project->RefreshAsync();
    ASSERT_TRUE(gate.WaitEntered());
    // The refresh is let go only once the reload has been asked for.
    test_support::Gate reloadCalled;
    test_support::BoundedThread reloader([&] {
        reloadCalled.Open();
        project->ReloadAsync();
        EXPECT_TRUE(firstDone) << "the reload returned before the pending refresh had finished";
    });
    ASSERT_TRUE(reloadCalled.Wait());
    gate.Open();
    reloader.Join();
    project->WaitForReloadToFinish();

    EXPECT_FALSE(project->IsReloadActive());
    EXPECT_EQ(2, calls);
    // The reload emptied what the first refresh had merged.
    EXPECT_EQ(0u, project->GetNumberOfIssues());
}

TEST(ProjectRefresh, DiscardedQueuedRefreshClearsTheBusyFlag)
{
    OnlineWorld world;
    KV_Project* project = world.Select();
    world.service->refreshes.clear();

    // A task at the front keeps the worker busy, so that the refresh stays queued.
    Gate gate;
    struct Blocker : KV_Task
    {
        explicit Blocker(Gate& g) : KV_Task(-1), gate(g) {}
        void Execute() override { gate.Hold(); }
        Gate& gate;
    };
    project->GetTaskManager()->AddTaskAtFront(new Blocker(gate));
    ASSERT_TRUE(gate.WaitEntered());
    project->RefreshAsync();
    ASSERT_TRUE(project->IsRefreshActive());

    // ClearData stops the worker after the blocker and drops the queued refresh; the blocker is
    // let go once the worker has been told to stop, so the refresh can no longer start.
    test_support::BoundedThread clearing([&] { project->ClearData(); });
    ASSERT_TRUE(test_support::Eventually([&] { return project->GetTaskManager()->IsStopping(); }));
    gate.Open();
    clearing.Join();
    EXPECT_FALSE(project->IsRefreshActive());
    project->WaitForRefreshToFinish();

    // Later asynchronous refreshes run again.
    project->RefreshAsync();
    project->WaitForRefreshToFinish();
    EXPECT_EQ(1u, world.service->refreshes.size());
}

// ---------------------------------------------------------------- topic merge

TEST(ProjectTopicMerge, NewKnownChangedAndDuplicateTopics)
{
    OnlineWorld world;
    KV_Project* project = world.Select();
    const std::string editable = R"(,"authorization":{"topic_actions":["update"]})";
    Merge(project, "[" + Topic(Guid(1), "One") + "," + Topic(Guid(2), "Two", editable) + "," +
                       Topic(Guid(2), "Twice") + "]");
    ASSERT_EQ(2u, project->GetNumberOfIssues());
    KV_Issue* one = project->GetIssueByGuid(VARZO::StringConversions::StringToWstring(Guid(1)));
    KV_Issue* two = project->GetIssueByGuid(VARZO::StringConversions::StringToWstring(Guid(2)));
    EXPECT_TRUE(one->IsPublished());
    EXPECT_EQ(L"Two", two->GetTitle());

    two->SetTitle(L"Mine");
    ASSERT_TRUE(two->HasChanges());
    Merge(project, "[" + Topic(Guid(1), "One again") + "," + Topic(Guid(2), "Server") + "]");
    EXPECT_EQ(2u, project->GetNumberOfIssues());
    EXPECT_EQ(L"One again", one->GetTitle());
    EXPECT_EQ(L"Mine", two->GetTitle());

    const std::uint64_t sync = project->GetSyncTimestamp();
    Merge(project, "[]");
    EXPECT_EQ(2u, project->GetNumberOfIssues());
    EXPECT_EQ(sync, project->GetSyncTimestamp());
}

std::string Narrow(const std::wstring& text) { return VARZO::StringConversions::WstringToString(text); }

// The messages' codes and texts, one line each.
template <typename Holder>
std::string MessagesOf(const Holder& holder)
{
    std::string lines;
    for (unsigned i = 0; i < holder.GetNumberOfMessages(); ++i)
    {
        const KV_Message* message = holder.GetMessageByIndex(i);
        lines += "\n  " + std::to_string(static_cast<int>(message->GetCode())) + " " + Narrow(message->GetText());
    }
    return lines;
}

// A value not set (which the getters throw for) reads as "-".
std::string TextOr(const std::function<std::wstring()>& get)
{
    try
    {
        return Narrow(get());
    }
    catch (const KV_Exception&)
    {
        return std::string("-");
    }
}

std::string IndexOr(const std::function<unsigned()>& get)
{
    return TextOr([&] { return std::to_wstring(get()); });
}

// One line per entry of each value list a topic merge enters texts into, in
// list order: label, value, string value and flags; then the default indices.
std::vector<std::string> ValueLists(const KV_Project& project)
{
    std::vector<std::string> lines;
    const auto entry = [&lines](const char* list, unsigned i, const KV_Enumeration* value) {
        lines.push_back(std::string(list) + "[" + std::to_string(i) + "] " + Narrow(value->GetLabel()) + " value="
                        + std::to_string(value->GetValue()) + " string=" + Narrow(value->GetStringValue()) + " active="
                        + std::to_string(value->IsActive()) + " default=" + std::to_string(value->IsDefault()));
    };
    for (unsigned i = 0; i < project.GetNumberOfIssueStatuses(); ++i)
        lines.push_back("status[" + std::to_string(i) + "] " + Narrow(project.GetIssueStatusLabelByIndex(i))
                        + " value=" + std::to_string(project.GetIssueStatusValueByIndex(i))
                        + " active=" + std::to_string(project.GetIssueStatusActiveByIndex(i)));
    for (unsigned i = 0; i < project.GetNumberOfIssuePriorities(); ++i)
        entry("priority", i, project.GetIssuePriorityByIndex(i));
    for (unsigned i = 0; i < project.GetNumberOfIssueTypes(); ++i)
        entry("type", i, project.GetIssueTypeByIndex(i));
    for (unsigned i = 0; i < project.GetNumberOfIssueVisibilities(); ++i)
        entry("visibility", i, project.GetIssueVisibilityByIndex(i));
    for (unsigned i = 0; i < project.GetNumberOfIssueLabels(); ++i)
        entry("label", i, project.GetIssueLabelByIndex(i));
    for (unsigned i = 0; i < project.GetNumberOfAreas(); ++i)
        entry("area", i, project.GetAreaByIndex(i));
    for (unsigned i = 0; i < project.GetNumberOfMilestones(); ++i)
        entry("stage", i, project.GetMilestoneByIndex(i));
    lines.push_back("defaults status=" + IndexOr([&] { return project.GetDefaultIssueStatusIndex(); })
                    + " type=" + IndexOr([&] { return project.GetDefaultIssueTypeIndex(); })
                    + " priority=" + IndexOr([&] { return project.GetDefaultIssuePriorityIndex(); })
                    + " visibility=" + IndexOr([&] { return project.GetDefaultIssueVisibilityIndex(); }));
    return lines;
}

// CREATED below.
const std::uint64_t CREATED_MICROSECONDS = 1704164645000000u;

// Every field a topic merge sets and every message, of each issue in index
// order and of the project, and the project's value lists: list values by
// index and by label.
std::vector<std::string> MergedState(const KV_Project& project)
{
    std::vector<std::string> state{"project" + MessagesOf(project)};
    const std::vector<std::string> lists = ValueLists(project);
    state.insert(state.end(), lists.begin(), lists.end());
    for (unsigned i = 0; i < project.GetNumberOfIssues(); ++i)
    {
        const KV_Issue& issue = *project.GetIssueByIndex(i);
        std::string labels;
        for (const std::wstring& label : issue.GetAllLabelTexts())
            labels += Narrow(label) + ";";
        const auto text = TextOr;
        std::string labelIndices;
        for (unsigned label = 0; label < issue.GetNumberOfLabels(); ++label)
            labelIndices += std::to_string(issue.GetLabelByIndex(label)) + ";";
        state.push_back(
            Narrow(issue.GetGuid()) + " title=" + Narrow(issue.GetTitle())
            + " description=" + Narrow(issue.GetDescription()) + " index=" + std::to_string(issue.GetIndex())
            + " status=" + text([&] { return project.GetIssueStatusLabelByIndex(issue.GetStatus()); })
            + " type=" + text([&] { return project.GetIssueTypeLabelByIndex(issue.GetType()); })
            + " priority=" + text([&] { return project.GetIssuePriorityLabelByIndex(issue.GetPriority()); })
            + " visibility=" + text([&] { return project.GetIssueVisibilityLabelByIndex(issue.GetVisibility()); })
            + " indices=" + IndexOr([&] { return issue.GetStatus(); }) + "," + IndexOr([&] { return issue.GetType(); })
            + "," + IndexOr([&] { return issue.GetPriority(); }) + "," + IndexOr([&] { return issue.GetVisibility(); })
            + "," + IndexOr([&] { return issue.GetArea(); }) + "," + IndexOr([&] { return issue.GetMilestone(); }) + ","
            + labelIndices + " area=" + text([&] { return project.GetAreaLabelByIndex(issue.GetArea()); })
            + " stage=" + text([&] { return project.GetMilestoneLabelByIndex(issue.GetMilestone()); })
            + " labels=" + labels + " owner=" + text([&] { return issue.GetOwner()->GetEmail(); })
            + " creator=" + text([&] { return issue.GetCreator()->GetEmail(); }) + " modifier="
            + text([&] { return issue.GetModifier()->GetEmail(); })
            // A new issue without a creation date it takes is created at its merge.
            + " created="
            + (issue.GetEpochMicroSecCreatedOn() == CREATED_MICROSECONDS ? std::string("given")
                                                                         : std::string("(at merge)"))
            // A local change stamps the time it was made.
            + " modified="
            + (issue.HasChanges() ? std::string("(local)") : std::to_string(issue.GetEpochMicroSecModifiedOn()))
            + " due=" + std::to_string(issue.GetEpochMicroSecDeadline()) + " retrieved="
            + std::to_string(issue.GetEpochMicroSecRetrievedOn()) + " extended=" + Narrow(issue.GetExtendedData())
            + " client=" + Narrow(issue.GetClientIssueId()) + " viewpoint=" + Narrow(issue.GetDefaultViewPointGuid())
            + " viewpoints=" + std::to_string(issue.GetNumberOfViewPoints())
            + " published=" + std::to_string(issue.IsPublished()) + " changed=" + std::to_string(issue.HasChanges())
            + MessagesOf(issue));
    }
    return state;
}

// The project's state after merging each list in turn with that many workers;
// with editing, between two merges the issues with GUIDs 1 and 2 are given a
// local change where they allow one, which the next merges leave alone.
std::vector<std::string> MergedWith(unsigned workers, const std::vector<std::string>& lists, bool editing = false)
{
    OnlineWorld world;
    KV_Project* project = world.Select();
    project->SetMergeWorkerCount(workers);
    for (const std::string& list : lists)
    {
        Merge(project, list);
        for (unsigned n = 1; editing && n <= 2; ++n)
        {
            const std::wstring guid = VARZO::StringConversions::StringToWstring(Guid(n));
            try
            {
                if (project->HasIssue(guid))
                    project->GetIssueByGuid(guid)->SetTitle(L"Mine");
            }
            catch (const KV_Exception&)
            {
                // Not allowed to this issue: it stays as merged.
            }
        }
    }
    return MergedState(*project);
}

// The first line where two states differ, or "" when they are equal: whole
// states are too long to read in a failure.
std::string FirstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i)
    {
        const std::string want = i < expected.size() ? expected[i] : "(none)";
        const std::string got = i < actual.size() ? actual[i] : "(none)";
        if (want != got)
            return "line " + std::to_string(i) + "\n  expected: " + want + "\n  actual:   " + got;
    }
    return "";
}

const char* const BAD_VIEWPOINT = R"(,"default_viewpoint_guid":"no-guid")";
// Without a creation date a new issue takes the time of its merge.
const char* const CREATED = R"(,"creation_date":"2024-01-02T03:04:05Z")";

// However many workers share the list, the issues come in list order, of two
// new topics with one GUID the first stays, and a held issue named several
// times ends with the last topic's data, as on one thread: every field and
// every message as there, each topic merged once (a topic with a default
// viewpoint it refuses gives one message). The duplicates lie in different
// workers' runs of the list for every count.
TEST(ProjectTopicMerge, AnyNumberOfWorkersGivesTheSerialIssuesIndicesAndWinners)
{
    // 12 topics, 9 GUIDs: 2, 5 and 3 repeat far apart.
    const struct
    {
        unsigned guid;
        std::string title;
        std::string extra;
    } list[] = {{1, "One", ""},
                {2, "Two", BAD_VIEWPOINT},
                {3, "Three", ""},
                {4, "Four", ""},
                {5, "Five", R"(,"priority":"High")"},
                {6, "Six", ""},
                {7, "Seven", ""},
                {8, "Eight", ""},
                {2, "Two again", BAD_VIEWPOINT},
                {9, "Nine", ""},
                {5, "Five again", R"(,"description":"later")"},
                {3, "Three again", BAD_VIEWPOINT}};
    std::string array = "[";
    for (const auto& topic : list)
        array += (array.size() > 1 ? "," : "") + Topic(Guid(topic.guid), topic.title, topic.extra + CREATED);
    array += "]";

    const auto issues = [](KV_Project* project) {
        std::vector<std::string> byIndex;
        for (unsigned i = 0; i < project->GetNumberOfIssues(); ++i)
        {
            const KV_Issue* issue = project->GetIssueByIndex(i);
            byIndex.push_back(Narrow(issue->GetGuid() + L"=" + issue->GetTitle()));
        }
        return byIndex;
    };
    const auto expected = [](std::vector<std::string> titles) {
        for (size_t i = 0; i < titles.size(); ++i)
            titles[i] = Guid(static_cast<unsigned>(i + 1)) + "=" + titles[i];
        return titles;
    };
    const std::vector<std::string> added =
        expected({"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"});
    const std::vector<std::string> mergedAgain =
        expected({"One", "Two again", "Three again", "Four", "Five again", "Six", "Seven", "Eight", "Nine"});
    const std::vector<std::string> serial = MergedWith(1, {array, array});
    for (unsigned workers = 1; workers <= 16; ++workers)
    {
        SCOPED_TRACE(workers);
        OnlineWorld world;
        KV_Project* project = world.Select();
        project->SetMergeWorkerCount(workers);
        const unsigned messages = project->GetNumberOfMessages();
        Merge(project, array);
        EXPECT_EQ(added, issues(project));
        Merge(project, array); // into the issues it now holds
        EXPECT_EQ(mergedAgain, issues(project));
        EXPECT_EQ(messages, project->GetNumberOfMessages());
        // Issue 2 refused a viewpoint once as a new issue, then once for each
        // of the two topics naming it.
        EXPECT_EQ(3u, project->GetIssueByIndex(1)->GetNumberOfMessages());
        EXPECT_EQ(L"later", project->GetIssueByIndex(4)->GetDescription());
        EXPECT_EQ(L"High", project->GetIssuePriorityLabelByIndex(project->GetIssueByIndex(4)->GetPriority()));
        EXPECT_EQ("", FirstDifference(serial, MergedState(*project)));
    }
}

// Random lists (from a fixed seed) of topics over a few GUIDs, with repeats,
// refused viewpoints, invalid GUIDs, refused topics, elements that are no
// topics, and value texts new to the project in varying order (or none, which
// takes a default), merged into an empty project and then into the issues it
// holds, some with local changes: any number of workers gives the state one
// worker gives, value lists entry by entry, field by field and message by
// message.
TEST(ProjectTopicMerge, RandomListsMergeAsOnOneWorker)
{
    std::mt19937 random(20261215);
    const auto pick = [&random](unsigned count) { return static_cast<unsigned>(random() % count); };
    unsigned unique = 0;
    const auto randomList = [&] {
        std::string array = "[";
        const unsigned length = 10 + pick(30);
        for (unsigned i = 0; i < length; ++i)
        {
            array += i != 0 ? "," : "";
            const unsigned kind = pick(20);
            if (kind == 0)
            {
                array += "5";
                continue;
            }
            // A GUID in blanks makes an issue whose merge refuses the
            // topic's GUID; an unreadable creation date is refused too: the
            // values after it are not entered.
            const std::string guid = kind == 1   ? std::string("../bad")
                                     : kind == 2 ? " " + Guid(1 + pick(8)) + " "
                                                 : Guid(1 + pick(8));
            std::string topic = R"({"guid":")" + guid + "\""
                                + (kind == 3 ? std::string(R"(,"creation_date":"never")") : std::string(CREATED));
            if (pick(4) != 0)
                topic += R"(,"title":"T)" + std::to_string(pick(100)) + "\"";
            if (pick(3) == 0)
                topic += R"(,"description":"D)" + std::to_string(pick(100)) + "\"";
            // A new issue without a priority takes the project's default.
            const auto value = [&](const char* member, const char* prefix, unsigned count) {
                if (pick(3) != 0)
                    topic += ",\"" + std::string(member) + "\":\"" + prefix + std::to_string(pick(count)) + "\"";
            };
            value("priority", "P", 4);
            value("topic_status", "S", 4);
            value("topic_type", "Y", 4);
            value("visibility", "V", 3);
            // Now and then an area no other topic names: entered only where
            // this topic is merged.
            if (pick(4) == 0)
                topic += R"(,"area":"U)" + std::to_string(unique++) + "\"";
            else
                value("area", "A", 4);
            value("stage", "M", 4);
            if (pick(2) == 0)
            {
                topic += R"(,"labels":[)";
                for (unsigned label = 1 + pick(3); label != 0; --label)
                    topic += "\"L" + std::to_string(pick(6)) + (label > 1 ? "\"," : "\"");
                topic += "]";
            }
            // Allowed statuses, entered before the topic's own.
            if (pick(4) == 0)
                topic += R"(,"authorization":{"topic_actions":["update"],"topic_status":["S)" + std::to_string(pick(6))
                         + R"(","S)" + std::to_string(pick(6)) + "\"]}";
            if (pick(3) == 0)
                topic += R"(,"index":)" + std::to_string(1 + pick(50));
            if (pick(3) == 0)
                topic += R"(,"assigned_to":"author@example.com")";
            if (pick(3) == 0)
                topic += BAD_VIEWPOINT;
            array += topic + "}";
        }
        return array + "]";
    };
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        const std::vector<std::string> lists = {randomList(), randomList(), randomList()};
        const std::vector<std::string> serial = MergedWith(1, lists, true);
        for (unsigned workers = 2; workers <= 16; ++workers)
            EXPECT_EQ("", FirstDifference(serial, MergedWith(workers, lists, true))) << workers << " workers, lists:\n"
                                                                                     << lists[0] << "\n"
                                                                                     << lists[1] << "\n"
                                                                                     << lists[2];
    }
}

TEST(ProjectTopicMerge, TopicWithAnInvalidGuidIsSkippedWithAMessage)
{
    for (unsigned workers : {1u, 3u})
    {
        SCOPED_TRACE(workers);
        OnlineWorld world;
        KV_Project* project = world.Select();
        project->SetMergeWorkerCount(workers);
        const unsigned messages = project->GetNumberOfMessages();
        Merge(project, "[" + Topic(Guid(1), "One") + "," + Topic("../../etc", "Bad") + "," + Topic(Guid(3), "Three") +
                           R"(,{"title":"no guid"}])");
        EXPECT_EQ(2u, project->GetNumberOfIssues());
        ASSERT_EQ(messages + 2, project->GetNumberOfMessages());
        EXPECT_EQ(KV_MessageCode::MessageIssueDataError, project->GetMessageByIndex(messages)->GetCode());
    }
}

// A topic list nested too deep is refused whole, without recursing into it.
TEST(ProjectTopicMerge, TopicListNestedTooDeepMergesNothing)
{
    OnlineWorld world;
    KV_Project* project = world.Select();
    Merge(project, "[" + Topic(Guid(1), "One") + "," + test_support::NestedArrays(150000) + "]");
    EXPECT_EQ(0u, project->GetNumberOfIssues());
}

// The list is checked whole before any topic is merged: a fault anywhere in
// it merges nothing, not even the topics before it.
TEST(ProjectTopicMerge, MalformedListMergesNothing)
{
    OnlineWorld world;
    KV_Project* project = world.Select();
    Merge(project, "[" + Topic(Guid(1), "One") + "]");
    const std::string topics = Topic(Guid(1), "Changed") + "," + Topic(Guid(2), "Two");
    for (const std::string& text : {"[" + topics + ",{", "[" + topics + ",{\"title\":\"\xff\"}]", "[" + topics + "] []",
                                    "{\"topics\":[" + topics + "]}"})
    {
        SCOPED_TRACE(text.substr(text.size() - 12));
        Merge(project, text);
        ASSERT_EQ(1u, project->GetNumberOfIssues());
        EXPECT_EQ(L"One", project->GetIssueByIndex(0)->GetTitle());
    }
}

// Elements that are no objects have no GUID: each is skipped with a message.
TEST(ProjectTopicMerge, ElementsThatAreNoTopicsAreSkippedWithAMessage)
{
    OnlineWorld world;
    KV_Project* project = world.Select();
    const unsigned messages = project->GetNumberOfMessages();
    Merge(project, "[5,\"text\"," + Topic(Guid(1), "One") + ",null,[{}]]");
    ASSERT_EQ(1u, project->GetNumberOfIssues());
    EXPECT_EQ(L"One", project->GetIssueByIndex(0)->GetTitle());
    EXPECT_EQ(messages + 4, project->GetNumberOfMessages());
}

TEST(ProjectTopicMerge, MissingIssueIsFetchedByGuid)
{
    OnlineWorld world;
    KV_Project* project = world.Select();
    world.service->onFetch = [](KV_Project* target, const std::wstring& guid) {
        if (guid == VARZO::StringConversions::StringToWstring(Guid(7)))
            Merge(target, "[" + Topic(Guid(7), "Fetched") + "]");
    };
    const std::wstring upper = VARZO::StringConversions::StringToWstring("00000007-0000-4000-8000-00000000000A");
    EXPECT_EQ(L"Fetched", project->FetchIssueByGuid(ToUpper(VARZO::StringConversions::StringToWstring(Guid(7))))
                              ->GetTitle());
    ASSERT_EQ(1u, world.service->fetchedGuids.size());
    EXPECT_EQ(VARZO::StringConversions::StringToWstring(Guid(7)), world.service->fetchedGuids[0]);

    // Known issues need no request; one the server does not have either is code NotFound.
    project->FetchIssueByGuid(VARZO::StringConversions::StringToWstring(Guid(7)));
    EXPECT_EQ(1u, world.service->fetchedGuids.size());
    EXPECT_EQ(KV_ErrorCode::NotFound, test_support::CodeOf([&] { project->FetchIssueByGuid(upper); }));
}

TEST(ProjectTopicMerge, SetSyncTimestampOnlyWithoutOne)
{
    OnlineWorld world;
    KV_Project* project = world.Select();
    project->SetSyncTimestamp(1000);
    project->SetSyncTimestamp(2000);
    EXPECT_EQ(1000u, project->GetSyncTimestamp());
}

TEST(Threaded_ProjectTopicMerge, SeveralWorkersGiveTheSerialResult)
{
    std::string array = "[";
    for (unsigned i = 0; i < 200; ++i)
    {
        array += (i ? "," : "") + Topic(Guid(i + 1), "Topic " + std::to_string(i),
                                        R"(,"priority":"P)" + std::to_string(i % 7) + R"(","labels":["L)" +
                                            std::to_string(i % 5) + R"("],"area":"A)" + std::to_string(i % 3) +
                                            R"(")");
    }
    array += "]";

    auto titles = [&](unsigned workers) {
        OnlineWorld world;
        KV_Project* project = world.Select();
        project->SetMergeWorkerCount(workers);
        Merge(project, array);
        Merge(project, array); // again, into the issues it now holds
        std::vector<std::wstring> byGuid;
        for (unsigned i = 0; i < 200; ++i)
        {
            const KV_Issue* issue = project->GetIssueByGuid(VARZO::StringConversions::StringToWstring(Guid(i + 1)));
            byGuid.push_back(issue->GetTitle() + L"|" + project->GetIssuePriorityLabelByIndex(issue->GetPriority()) +
                             L"|" + project->GetIssueLabelLabelByIndex(issue->GetLabelByIndex(0)) + L"|" +
                             project->GetAreaLabelByIndex(issue->GetArea()));
        }
        return byGuid;
    };
    EXPECT_EQ(titles(1), titles(4));
}

} // namespace test_KV_ProjectRefresh
