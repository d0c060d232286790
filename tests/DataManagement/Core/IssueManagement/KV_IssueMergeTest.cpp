/*
 * Tests of building issues from server topic JSON and of merging later topic and comment JSON into
 * them. MergeWorld connects a FakeBcfService through a ServiceManager to an online TestProject
 * with an active user and one member; Build turns a topic into an issue registered with the
 * project, and Merge feeds a later topic through MergeIssueBasicData. MergeIssue exposes the merge
 * state: whether comments must be loaded, the retrieval time, the server status and the title's
 * changed and updated marks. The tests cover values forced at build, default viewpoints built on
 * first access and their thumbnail tasks, GUID checks, local edits against server values, comment
 * merging, and refresh failures turned into messages.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ExpectCode.h"
#include "support/FakeBcfService.h"
#include "support/TestIssue.h"
#include "support/TestProject.h"
#include "JsonHelper.h"
#include "KV_Comment.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_HelperFunctions.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_SnapShot.h"
#include "KV_TaskCacheSnapShotThumbnail.h"
#include "KV_TaskManager.h"
#include "KV_User.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace test_KV_IssueMerge {

using namespace Korvalith_internal;
using test_support::FakeBcfService;
using test_support::ServiceManager;
using test_support::TestIssue;
using test_support::TestProject;

namespace {

// Lower-case GUIDs that differ only in their first character; tests pass ToUpper copies to check
// lower-casing.
const std::wstring GUID_A = L"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring GUID_B = L"1a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring GUID_C = L"2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring MEMBER_GUID = L"3a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::wstring VIEWPOINT_GUID = L"4a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Parses an ISO time text through KV_TimeStamp and returns epoch microseconds, the unit of the
// issue's time getters.
std::uint64_t Micro(const wchar_t* text)
{
    KV_TimeStamp stamp;
    stamp.Merge(text, true);
    return stamp.GetEpochMicroSec();
}

std::string Narrow(const std::wstring& text) { return VARZO::StringConversions::WstringToString(text); }

// An issue whose merge state the test reads.
class MergeIssue : public TestIssue
{
public:
    using TestIssue::TestIssue;
    bool CommentsToLoad() const { return m_commentsToLoad; }
    std::uint64_t RetrievedOn() const { return m_retrievedOn; }
    unsigned ServerStatus() const { return m_serverStatus; }
    // The title keeps separate marks: changed for a local edit, updated for a server value.
    bool TitleChanged() const { return m_title.HasChanged(); }
    bool TitleUpdated() const { return m_title.HasUpdated(); }
};

// An online project with a member, reached through a scripted connection.
struct MergeWorld
{
    // extended is set on the fake service before it is handed to the manager; the area test varies
    // it.
    explicit MergeWorld(bool extended = true)
    {
        service->extended = extended;
        manager->SetService(service);
        project->SetActiveUser(L"author@example.com");
        member = project->AddMember(MEMBER_GUID, L"member@example.com");
    }
    ~MergeWorld() { project.reset(); }

    // A topic built as the project's merge workers build one; owned by the project.
    MergeIssue* Build(const std::wstring& guid, const std::string& topic)
    {
        // The topic is converted to wide text and parsed, because the issue's constructor reads a
        // wide JSON document.
        WDocument document;
        document.Parse(VARZO::StringConversions::StringToWstring(topic).c_str());
        auto* issue = new MergeIssue(project.get(), guid, document);
        project->AddIssue(issue);
        return issue;
    }

    void Merge(KV_Issue* issue, const std::string& topic)
    {
        std::string text = topic;
        // MergeIssueBasicData takes a non-const char pointer, so the topic is copied into a local
        // string and that buffer is passed.
        issue->MergeIssueBasicData(&text[0], false);
    }

    KV_MessageCode LastMessage(const KV_Issue* issue) const
    {
        const unsigned count = issue->GetNumberOfMessages();
        // MessageInfo is returned when the issue has no messages at all.
        return count == 0 ? KV_MessageCode::MessageInfo : issue->GetMessageByIndex(count - 1)->GetCode();
    }

    FakeBcfService* service = new FakeBcfService(); // owned by the manager
    std::unique_ptr<ServiceManager> manager = std::make_unique<ServiceManager>(KV_OperatingMode::Online);
    std::unique_ptr<TestProject> project = std::make_unique<TestProject>(manager.get(), KV_OperatingMode::Online);
    KV_User* member = nullptr;
};

// Minimal topic with a GUID and a fixed title. members is spliced in before the closing brace, so
// it must start with a comma: Topic(g, R"(,"index":1)") gives {"guid":"…","title":"Server
// title","index":1}.
std::string Topic(const std::wstring& guid, const std::string& members = "")
{
    return R"({"guid":")" + Narrow(guid) + R"(","title":"Server title")" + members + "}";
}

} // namespace

// ---------------------------------------------------------------- a topic becomes an issue

TEST(IssueMerge, TopicBuildsAPublishedIssueWithForcedValues)
{
    MergeWorld world;
    // The e-mails and the default viewpoint GUID are in mixed or upper case to check that they are
    // matched and stored in lower case.
    MergeIssue* issue = world.Build(GUID_A, R"({"guid":")" + Narrow(GUID_A) + R"(",
        "title":"Roof leaks","description":"Water","index":12,
        "creation_author":"MEMBER@example.com","creation_date":"2024-01-02T03:04:05Z",
        "modified_date":"2024-02-01T00:00:00Z","comments_modified_date":"2024-03-01T00:00:00Z",
        "assigned_to":"Member@Example.com","priority":"Urgent","topic_status":"Active",
        "labels":["Roof","Water"],"due_date":"2024-06-01T10:00:00Z",
        "retrieved_on":"2024-05-06T07:08:09.000000Z",
        "default_viewpoint_guid":")" + Narrow(ToUpper(VIEWPOINT_GUID)) + R"("})");

    EXPECT_TRUE(issue->IsPublished());
    EXPECT_FALSE(issue->TitleUpdated()); // forced: stored without a mark
    EXPECT_EQ(L"Roof leaks", issue->GetTitle());
    EXPECT_EQ(12, issue->GetIndex());
    // A number from the server is taken like one set here.
    EXPECT_TRUE(world.project->IsIssueIndexUsed(12));
    EXPECT_EQ(world.member, issue->GetOwner());
    EXPECT_EQ(world.member, issue->GetCreator());
    EXPECT_EQ(L"Urgent", world.project->GetIssuePriorityLabelByIndex(issue->GetPriority()));
    // The server status is recorded next to the status the issue takes.
    EXPECT_EQ(issue->GetStatus(), issue->ServerStatus());
    EXPECT_EQ(2u, issue->GetNumberOfLabels());
    // The later of the topic's and its comments' times.
    EXPECT_EQ(Micro(L"2024-03-01T00:00:00Z"), issue->GetEpochMicroSecModifiedOn());
    EXPECT_EQ(Micro(L"2024-05-06T07:08:09Z"), issue->RetrievedOn());
    EXPECT_TRUE(issue->CommentsToLoad());
    // One stub viewpoint with its snapshot, under the lower-cased GUID.
    ASSERT_EQ(1u, issue->GetNumberOfViewPoints());
    EXPECT_EQ(VIEWPOINT_GUID, issue->GetViewPointByIndex(0)->GetGuid());
    EXPECT_EQ(KV_InstantiationType::Server, issue->GetViewPointByIndex(0)->GetInstantiationType());
    EXPECT_EQ(1u, issue->GetNumberOfSnapshots());
    EXPECT_EQ(VIEWPOINT_GUID, issue->GetDefaultViewPointGuid());

    // The same default, now in lower case, adds no second viewpoint.
    world.Merge(issue, Topic(GUID_A, R"(,"default_viewpoint_guid":")" + Narrow(VIEWPOINT_GUID) + R"(")"));
    EXPECT_EQ(1u, issue->GetNumberOfViewPoints());
}

TEST(IssueMerge, DefaultViewpointIsBuiltOnceByWhicheverThreadLooksFirst)
{
    MergeWorld world;
    const std::wstring second = L"5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    MergeIssue* issue =
        world.Build(GUID_A, Topic(GUID_A, R"(,"default_viewpoint_guid":")" + Narrow(VIEWPOINT_GUID) + R"(")"));
    MergeIssue* other =
        world.Build(GUID_B, Topic(GUID_B, R"(,"authorization":{"topic_actions":["update","createViewpoint"]})"));
    // Not built yet, its GUID is taken all the same.
    EXPECT_EQ(KV_ErrorCode::GuidAlreadyPresent, test_support::CodeOf([&] { other->CreateViewPoint(VIEWPOINT_GUID); }));

    // Four threads look the stub up at once; each must get the one viewpoint, and only one
    // snapshot may exist.
    std::vector<std::thread> lookers;
    std::vector<KV_ViewPoint*> seen(4, nullptr);
    for (std::size_t i = 0; i < seen.size(); ++i)
        lookers.emplace_back([&, i] { seen[i] = issue->GetViewPointByGuid(VIEWPOINT_GUID); });
    for (std::thread& looker : lookers)
        looker.join();
    ASSERT_EQ(1u, issue->GetNumberOfViewPoints());
    for (KV_ViewPoint* viewPoint : seen)
        EXPECT_EQ(issue->GetViewPointByIndex(0), viewPoint);
    EXPECT_EQ(1u, issue->GetNumberOfSnapshots());
    // Building the stub is not a local change.
    EXPECT_FALSE(issue->HasChanges());

    // Another default later: both stay, in the order the server named them.
    world.Merge(issue, Topic(GUID_A, R"(,"default_viewpoint_guid":")" + Narrow(second) + R"(")"));
    EXPECT_EQ(second, issue->GetDefaultViewPointGuid());
    ASSERT_EQ(2u, issue->GetNumberOfViewPoints());
    EXPECT_EQ(VIEWPOINT_GUID, issue->GetViewPointByIndex(0)->GetGuid());
    EXPECT_EQ(second, issue->GetViewPointByIndex(1)->GetGuid());
    EXPECT_EQ(KV_InstantiationType::Server, issue->GetViewPointByIndex(1)->GetInstantiationType());
}

// The default viewpoint kept as a GUID has its thumbnail queued at once, with
// priority 3 and by GUID; the stub built later takes the task over.
TEST(IssueMerge, DefaultViewpointThumbnailIsQueuedByGuidWithoutBuildingTheViewpoint)
{
    MergeWorld world;
    KV_TaskManager* tasks = world.project->GetTaskManager();
    // Fetches a task by id and casts it; the result is null when that task is not a thumbnail
    // task.
    const auto thumbnailTask = [&](std::uint64_t id) {
        return dynamic_cast<KV_TaskCacheSnapShotThumbnail*>(tasks->GetTask(id));
    };
    const std::string topic = Topic(GUID_A, R"(,"default_viewpoint_guid":")" + Narrow(VIEWPOINT_GUID) + R"(")");
    MergeIssue* issue = world.Build(GUID_A, topic);
    // Merging the same topic again adds no second waiting task.
    world.Merge(issue, topic);
    EXPECT_EQ(1u, tasks->GetNumberOfWaitingTasks()) << "the same default again queues nothing";
    const KV_TaskCacheSnapShotThumbnail* queued = thumbnailTask(0);
    ASSERT_NE(nullptr, queued);
    EXPECT_EQ(3, queued->GetPriority());
    EXPECT_EQ(nullptr, queued->GetSnapShot());
    EXPECT_EQ(issue, queued->GetIssue());
    EXPECT_EQ(VIEWPOINT_GUID, queued->GetViewPointGuid());

    // Built, the stub's snapshot takes the task over in its place.
    ASSERT_EQ(1u, issue->GetNumberOfSnapshots());
    // Counting snapshots builds the stub, and the queued task now points at its snapshot instead
    // of a new task being made.
    EXPECT_EQ(queued, thumbnailTask(0));
    EXPECT_EQ(issue->GetSnapShotByIndex(0), queued->GetSnapShot());
    // Asking the snapshot for its thumbnail again queues no further task.
    issue->GetSnapShotByIndex(0)->CacheThumbnail(3);
    EXPECT_EQ(1u, tasks->GetNumberOfWaitingTasks());

    // A new default builds the one before (both stay); the new one is queued by GUID.
    const std::wstring first = L"5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    const std::wstring second = L"6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    MergeIssue* other = world.Build(GUID_B, Topic(GUID_B, R"(,"default_viewpoint_guid":")" + Narrow(first) + R"(")"));
    // The replaced default is built, so task 1 has a snapshot; the new default is queued by GUID
    // as task 2, giving three waiting tasks in all.
    world.Merge(other, Topic(GUID_B, R"(,"default_viewpoint_guid":")" + Narrow(second) + R"(")"));
    ASSERT_NE(nullptr, thumbnailTask(1));
    EXPECT_NE(nullptr, thumbnailTask(1)->GetSnapShot());
    EXPECT_EQ(first, thumbnailTask(1)->GetViewPointGuid());
    ASSERT_NE(nullptr, thumbnailTask(2));
    EXPECT_EQ(nullptr, thumbnailTask(2)->GetSnapShot());
    EXPECT_EQ(second, thumbnailTask(2)->GetViewPointGuid());
    EXPECT_EQ(3u, tasks->GetNumberOfWaitingTasks());
}

TEST(IssueMerge, TopicWithAnInvalidGuidBuildsNothing)
{
    MergeWorld world;
    WDocument topic;
    topic.Parse(L"{}");
    // An empty string, a relative path and a shortened GUID each make the constructor throw
    // InvalidGuid.
    for (const wchar_t* guid : {L"", L"../outside", L"0a1b2c3d-4e5f"})
    {
        SCOPED_TRACE(Narrow(guid));
        EXPECT_EQ(KV_ErrorCode::InvalidGuid,
                  test_support::CodeOf([&] { KV_Issue issue(world.project.get(), guid, topic); }));
    }
}

// ---------------------------------------------------------------- later merges

TEST(IssueMerge, LocalChangesAndServerValues)
{
    MergeWorld world;
    // Grants the update action, so the issue accepts the local SetTitle and SetDeadline below.
    const std::string editable = R"(,"authorization":{"topic_actions":["update"]})";
    MergeIssue* issue = world.Build(GUID_A, Topic(GUID_A, editable + R"(,"assigned_to":"member@example.com",
        "due_date":"2024-06-01T10:00:00Z")"));
    issue->SetTitle(L"Mine");
    issue->SetDeadline(L"2024-07-01T10:00:00Z");

    // Without "assigned_to" the assignee goes; a changed title stays; a due date is the server's.
    world.Merge(issue, Topic(GUID_A, editable + R"(,"due_date":"2024-08-01T10:00:00Z")"));
    EXPECT_EQ(L"Mine", issue->GetTitle());
    EXPECT_TRUE(issue->TitleChanged());
    EXPECT_FALSE(issue->HasOwner());
    EXPECT_EQ(Micro(L"2024-08-01T10:00:00Z"), issue->GetEpochMicroSecDeadline());

    // An e-mail no member has leaves no assignee.
    world.Merge(issue, Topic(GUID_A, R"(,"assigned_to":"nobody@example.com")"));
    EXPECT_FALSE(issue->HasOwner());
}

TEST(IssueMerge, AreaWithoutTheMemberDependsOnTheServer)
{
    struct Case
    {
        bool extended;
        bool areaWithValueZero;
        std::wstring label; // of the area the issue gets; empty: index 0 of an empty list
    };
    // Without extended data the area labelled "-" is taken; with extended data the area of value 0
    // is chosen even though it was added second; with no areas the index is 0.
    const Case cases[] = {
        {false, false, L"-"},
        {true, true, L"Zero"},
        {true, false, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extended);
        MergeWorld world(c.extended);
        if (c.areaWithValueZero)
        {
            world.project->AddArea(7, L"Seven", true);
            world.project->AddArea(0, L"Zero", true);
        }
        KV_Issue* issue = world.Build(GUID_A, Topic(GUID_A));
        // In none of the cases does the missing area leave a message.
        EXPECT_EQ(0u, issue->GetNumberOfMessages());
        if (c.label.empty())
            EXPECT_EQ(0u, issue->GetArea());
        else
            EXPECT_EQ(c.label, world.project->GetAreaLabelByIndex(issue->GetArea()));
    }
}

TEST(IssueMerge, UnknownFavouritesSetEndsTheMergeWithMessageThree)
{
    MergeWorld world;
    MergeIssue* issue = world.Build(GUID_A, Topic(GUID_A));
    // The favourites name a set the project does not have; extended data and client id come later
    // in the merge.
    std::string text = R"({"guid":")" + Narrow(GUID_A) + R"(","title":"New","favorites":["Nope"],
        "extended_data":"x","client_issue_id":"c-1"})";
    issue->MergeIssueBasicData(&text[0], false);
    EXPECT_EQ(KV_MessageCode::MessageIssueDataError, world.LastMessage(issue));
    EXPECT_EQ(std::wstring(ERROR_MSG_ProcessingIssueData),
              issue->GetMessageByIndex(issue->GetNumberOfMessages() - 1)->GetText());
    // Values merged before the failing step stay, and those after it are not applied.
    EXPECT_EQ(L"New", issue->GetTitle()); // before the failing step
    EXPECT_EQ(L"", issue->GetExtendedData());
    EXPECT_EQ(L"", issue->GetClientIssueId());
}

TEST(IssueMerge, ServerGuidIsTakenOnlyWhenValidAndMovesTheIssueInTheIndex)
{
    MergeWorld world;
    MergeIssue* issue = world.Build(GUID_A, Topic(GUID_A));
    MergeIssue* other = world.Build(GUID_C, Topic(GUID_C));

    struct Case
    {
        std::wstring guid;
        std::wstring expected;
        bool message;
    };
    // The cases run in order on the same issue: a path and a GUID held by another issue are
    // refused with one message each, and the free upper-case GUID is taken in lower case.
    const Case cases[] = {
        {L"../../etc/passwd", GUID_A, true},
        {GUID_C, GUID_A, true}, // another issue has it
        {ToUpper(GUID_B), GUID_B, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.guid));
        const unsigned messages = issue->GetNumberOfMessages();
        world.Merge(issue, Topic(c.guid));
        EXPECT_EQ(c.expected, issue->GetGuid());
        EXPECT_EQ(c.message ? messages + 1 : messages, issue->GetNumberOfMessages());
    }
    // The project's lookup by GUID follows the rename, and the other issue keeps its own.
    EXPECT_EQ(issue, world.project->GetIssueByGuid(GUID_B));
    EXPECT_FALSE(world.project->HasIssue(GUID_A));
    EXPECT_EQ(other, world.project->GetIssueByGuid(GUID_C));
}

// ---------------------------------------------------------------- comments

TEST(IssueMerge, CommentsMergeKnownAppendNewAndRefuseInvalidGuids)
{
    MergeWorld world;
    MergeIssue* issue = world.Build(GUID_A, Topic(GUID_A));
    // MergeComments also takes a mutable buffer, so each array is copied first.
    auto comments = [&](const std::string& array) {
        std::string text = array;
        issue->MergeComments(&text[0], false);
    };
    const std::string first = R"({"guid":")" + Narrow(GUID_B) + R"(","comment":"first","date":"2024-01-01T00:00:00Z"})";
    comments("[" + first + "]");
    ASSERT_EQ(1u, issue->GetNumberOfComments());
    // A completed comment load clears the comments-to-load flag.
    EXPECT_FALSE(issue->CommentsToLoad());

    // The known GUID is edited in place and the new one is appended after it.
    comments(R"([{"guid":")" + Narrow(GUID_B) + R"(","comment":"edited"},{"guid":")" + Narrow(GUID_C) +
             R"(","comment":"second"}])");
    ASSERT_EQ(2u, issue->GetNumberOfComments());
    EXPECT_EQ(L"edited", issue->GetCommentByIndex(0)->GetText());
    EXPECT_EQ(L"second", issue->GetCommentByIndex(1)->GetText());

    world.Merge(issue, Topic(GUID_A)); // marks the comments to be loaded again
    const unsigned messages = issue->GetNumberOfMessages();
    // A comment with an invalid GUID is not added and leaves one message, while the flag stays
    // set.
    comments(R"([{"guid":"../x","comment":"bad"}])");
    EXPECT_EQ(2u, issue->GetNumberOfComments());
    EXPECT_EQ(messages + 1, issue->GetNumberOfMessages());
    EXPECT_TRUE(issue->CommentsToLoad()); // the next accessor asks again

    // An empty array still counts as a full load and clears the flag.
    comments("[]");
    EXPECT_FALSE(issue->CommentsToLoad());
}

// ---------------------------------------------------------------- refresh failures

TEST(IssueMerge, RefreshFailuresBecomeMessagesByCode)
{
    struct Case
    {
        KV_ErrorCode code;
        KV_MessageCode message;
        std::wstring text;
    };
    // A connection problem keeps its own text, a general server error becomes a retrieve failure,
    // and TooManyLines becomes a merge failure.
    const Case cases[] = {
        {KV_ErrorCode::ConnectionProblem, KV_MessageCode::MessageIssueRetrieveFailed, ERROR_MSG_ConnectionProblem},
        {KV_ErrorCode::GeneralServerError, KV_MessageCode::MessageIssueRetrieveFailed, ERROR_MSG_IssueRetrieve},
        {KV_ErrorCode::TooManyLines, KV_MessageCode::MessageIssueMergeFailed, ERROR_MSG_IssueMerge},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        MergeWorld world;
        KV_Issue* issue = world.Build(GUID_A, Topic(GUID_A));
        // The fake checks that both the basic data and the comments are requested, then throws the
        // case's code.
        world.service->onReloadIssue = [&](KV_Issue*, bool basic, bool comments) {
            EXPECT_TRUE(basic && comments);
            throw KV_Exception(c.code, L"failed", 0);
        };
        // The test goes on after Refresh, so the exception does not leave the call; it ends as the
        // issue's last message.
        issue->Refresh();
        EXPECT_EQ(c.message, world.LastMessage(issue));
        EXPECT_EQ(c.text, issue->GetMessageByIndex(issue->GetNumberOfMessages() - 1)->GetText());
    }
}

} // namespace test_KV_IssueMerge
