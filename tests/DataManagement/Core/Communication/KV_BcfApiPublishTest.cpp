/*
 * Tests publishing local issues to a BCF server through the loopback server. PublishServer ties
 * together a loopback data server, a PublishWorld holding manager and project, and a MovableApi
 * handed to that manager, and its constructor scripts the answers for creating comments and
 * viewpoints. Tests build issues with NewIssue or NewIssueWithEveryPart, call Publish, and compare
 * the ordered "METHOD path" list and the bodies the server recorded with the issue's error,
 * conflict and change state. Failure tests rescript one answer and publish again to check that
 * only the parts the server did not confirm are resent. The threaded test checks that a second
 * publish is refused while one runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/BoundedWait.h"
#include "support/ExpectCode.h"
#include "support/LoopbackBcfServer.h"
#include "support/PublishWorld.h"
#include "support/TestIssue.h"
#include "support/TestPictures.h"
#include "Conversions.h"
#include "KV_BcfApi.h"
#include "KV_Comment.h"
#include "KV_ErrorMessages.h"
#include "KV_Issue.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace test_KV_BcfApiPublish {

namespace {
using namespace Korvalith_internal;
using test_support::CannedAnswer;
using test_support::LoopbackBcfServer;
using test_support::RecordedRequest;
using test_support::TestIssue;

const char* const GUID = "0a1b2c3d-0000-4000-8000-000000000001";
const char* const VIEWPOINT = "5c3b0e1a-1111-4000-8000-000000000009";
const char* const COMMENT = "7d000000-0000-4000-8000-000000000003";
// The retrieval time the loopback server puts in its answers; later publish requests must echo it
// back.
const std::string RETRIEVED = LoopbackBcfServer::retrievedOn;

std::wstring W(const std::string& text) { return VARZO::StringConversions::StringToWstring(text); }

// A topic whose status the server set: no transition rule applies.
class PublishedIssue : public TestIssue
{
public:
    using TestIssue::TestIssue;
    // Merges the index with true as second argument; NewIssueWithEveryPart uses index 1, which the
    // expected extended topic body shows as "Resolved".
    void ForceStatus(unsigned index) { m_status.Merge(index, true); }
};

// A connection whose server can be taken away after login.
class MovableApi : public KV_BcfApi
{
public:
    using KV_BcfApi::KV_BcfApi;
    // Changes only the configured API root, so later requests go to the new root while the login
    // stays. The last test uses this to point at a closed port.
    void MoveTo(const std::string& apiRoot) { m_configuration.SetApiRoot(apiRoot); }
};

// The loopback data server, connected, and the publish world; the test's
// topic has its comment and viewpoint named by the server.
struct PublishServer
{
    explicit PublishServer(LoopbackBcfServer::Shape shape)
        : data(shape), world(shape == LoopbackBcfServer::Shape::Extended)
    {
        // The API gets the manager before Connect logs in, and is then handed to the manager with
        // SetService, so publishing an issue of the world's project goes through it.
        api = new MovableApi(world.manager.get(), L"token");
        connected = data.Connect(*api);
        world.manager->SetService(api);
        const std::string topic = std::string("/projects/p-1/topics/") + GUID;
        const std::string comment = std::string(R"({"guid":")") + COMMENT + "\"}";
        // Creating and updating the comment both answer with COMMENT's guid, so an update after
        // creation addresses the same comment path.
        Answer("POST", topic + "/comments", CannedAnswer{201, comment, "application/json", 0});
        Answer("PUT", topic + "/comments/" + COMMENT, CannedAnswer{200, comment, "application/json", 0});
        Answer("POST", topic + "/viewpoints",
               CannedAnswer{201, std::string(R"({"guid":")") + VIEWPOINT + "\"}", "application/json", 0});
    }

    // Publish answers are keyed by method and path, unlike data.Answer, which the tests use for
    // the reads (project list, extensions, topics).
    void Answer(const std::string& method, const std::string& path, CannedAnswer answer)
    {
        data.AnswerPublish(method, path, std::move(answer));
    }
    // Each entry is "METHOD path" with the version root left out, in the order the requests
    // arrived.
    std::vector<std::string> Sent() const { return data.PublishRequests(); }
    std::string Body(const std::string& method, const std::string& path) const
    {
        return data.PublishBody(method, path);
    }

    // A new issue of the project, every right granted.
    PublishedIssue* NewIssue(const char* guid = GUID)
    {
        auto* issue = new PublishedIssue(world.project.get(), W(guid), false);
        world.project->AddIssue(issue);
        // Grants every operation value from 0 through 82, so no publish step is skipped for want
        // of a right.
        for (int operation = 0; operation <= 82; ++operation)
            issue->Allow(static_cast<KV_Operation>(operation));
        issue->SetTitle(L"Crack");
        return issue;
    }

    // Changes every part: cells, favourites, approval (resolved), a viewpoint a
    // comment uses, the comment, the default viewpoint and a user to notify.
    PublishedIssue* NewIssueWithEveryPart()
    {
        PublishedIssue* issue = NewIssue();
        issue->ForceStatus(1);
        // A standard server has no favourites sets to choose from.
        if (data.GetShape() == LoopbackBcfServer::Shape::Extended)
            issue->AddFavoritesSet(0);
        issue->SetApprovalStatus(2);
        // The local viewpoint guid; the server may name the viewpoint otherwise in its POST
        // answer, and the comment and default viewpoint must then follow that name.
        KV_ViewPoint* viewPoint = issue->CreateViewPoint(W(VIEWPOINT));
        viewPoint->SetProjectionType(2);
        KV_Comment* comment = issue->CreateComment(W(COMMENT));
        comment->SetText(L"See here");
        // The comment refers to the viewpoint, so on publish the viewpoint is posted before the
        // comment.
        comment->SetViewPoint(viewPoint);
        issue->SetDefaultViewPointGuid(W(VIEWPOINT));
        issue->AddNotifiedUser(world.User(L"lead@example.com"));
        return issue;
    }

    LoopbackBcfServer data;
    test_support::PublishWorld world;
    MovableApi* api = nullptr; // owned by the manager
    bool connected = false;
};

// Expected body of the topic POST for NewIssueWithEveryPart on the extended shape. It is compared
// as a whole string, so member order and the null priority matter as much as the values.
const std::string TOPIC_BODY_EXTENDED =
    std::string(R"({"guid":")") + GUID +
    R"(","topic_type":"Issue","topic_status":"Resolved","title":"Crack","priority":null,)"
    R"("index":9223372036854775807,"stage":"m1","description":"","area":"north","visibility":"all",)"
    R"("approvals":[],"extended_data":"","retrieved_on":"1970-01-01T00:00:00.000000+00:00"})";

TEST(KV_BcfApiPublishTest, ExtensionServerGetsEveryPartInOrder)
{
    PublishServer server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    PublishedIssue* issue = server.NewIssueWithEveryPart();
    // The server names the viewpoint itself; the comment and the default follow.
    const std::string topic = std::string("/projects/p-1/topics/") + GUID;
    const std::string named = "5c3b0e1a-2222-4000-8000-00000000000a";
    // Replaces the constructor's viewpoint answer with a different guid, to trace how the server's
    // name spreads.
    server.Answer("POST", topic + "/viewpoints", CannedAnswer{201, R"({"guid":")" + named + "\"}", "application/json", 0});

    issue->Publish();

    EXPECT_FALSE(issue->HasActiveError());
    // Order matters: the topic first, so later paths exist, then favourites and approval, then the
    // viewpoint before the comment that uses it, then the default viewpoint, and notify last.
    EXPECT_EQ((std::vector<std::string>{"POST /projects/p-1/topics", "PUT " + topic + "/favorites",
                                        "PUT " + topic + "/approval", "POST " + topic + "/viewpoints",
                                        "POST " + topic + "/comments", "PUT " + topic + "/default-viewpoint",
                                        "POST " + topic + "/notify"}),
              server.Sent());
    EXPECT_EQ(TOPIC_BODY_EXTENDED, server.Body("POST", "/projects/p-1/topics"));
    EXPECT_EQ(R"(["Watch list"])", server.Body("PUT", topic + "/favorites"));
    // The topic answer's retrieval time is what later requests send back.
    EXPECT_EQ(R"({"approved":false,"retrieved_on":")" + RETRIEVED + "\"}", server.Body("PUT", topic + "/approval"));
    // The comment body carries the server's viewpoint name, not the local one, and the retrieval
    // time the topic answer gave.
    EXPECT_EQ(R"({"comment":"See here","viewpoint_guid":")" + named + R"(","extended_data":"","retrieved_on":")" +
                  RETRIEVED + "\"}",
              server.Body("POST", topic + "/comments"));
    EXPECT_EQ("\"" + named + "\"", server.Body("PUT", topic + "/default-viewpoint"));
    EXPECT_EQ(R"(["lead@example.com"])", server.Body("POST", topic + "/notify"));
    // Checks only that the viewpoint body opens with the camera member, not the camera's values.
    EXPECT_EQ(0u, server.Body("POST", topic + "/viewpoints").find(R"({"perspective_camera":)"));

    EXPECT_TRUE(issue->IsPublished());
    EXPECT_FALSE(issue->HasChanges());
    // The topic was sent with the index shown in TOPIC_BODY_EXTENDED, so 5 can only have come from
    // the server's answer.
    EXPECT_EQ(5, issue->GetIndex());
    // A viewpoint the server holds is never sent again.
    KV_ViewPoint* viewPoint = issue->GetViewPointByIndex(0);
    EXPECT_TRUE(viewPoint->IsPublished());
    const std::size_t sent = server.Sent().size();
    // Returns true for a viewpoint already published, yet adds no request.
    EXPECT_TRUE(server.api->PublishViewPointData(viewPoint));
    EXPECT_EQ(sent, server.Sent().size());
    // Notified users are cleared once the notify request is confirmed.
    EXPECT_EQ(0u, issue->GetNumberOfNotifiedUsers());
}

TEST(KV_BcfApiPublishTest, TopicAnswerBringsTheServersStatus)
{
    PublishServer server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    PublishedIssue* issue = server.NewIssueWithEveryPart();
    server.Answer("POST", "/projects/p-1/topics",
                  CannedAnswer{201, R"({"topic_status":"Closed","retrieved_on":")" + RETRIEVED + "\"}",
                               "application/json", 0});

    issue->Publish();

    EXPECT_FALSE(issue->HasActiveError());
    // The topic answer says Closed, and that overrides the status forced on the issue before
    // publishing.
    EXPECT_EQ(issue->GetProject()->GetIssueStatusIndex(std::wstring(L"Closed")), issue->GetStatus());
}

TEST(KV_BcfApiPublishTest, WebAddressOfAPublishedTopicFollowsTheServersTemplate)
{
    PublishServer server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    PublishedIssue* issue = server.NewIssueWithEveryPart();
    EXPECT_EQ(KV_ErrorCode::NotSet, test_support::CodeOf([&] { issue->GetKorvalithUrl(); }));

    issue->Publish();
    ASSERT_TRUE(issue->IsPublished());
    // Publishing alone does not make the web address available: NotSet until the manager has a URL
    // template.
    EXPECT_EQ(KV_ErrorCode::NotSet, test_support::CodeOf([&] { issue->GetKorvalithUrl(); })); // no template yet

    rapidjson::Document space;
    // Each %ISSUE_GUID% occurrence is replaced, the fragment included, and %PROJECT_GUID% becomes
    // p-1.
    space.Parse(R"({"urls":["https://app.example.com/%PROJECT_GUID%/topics/%ISSUE_GUID%#%ISSUE_GUID%"]})");
    server.world.manager->MergeUrls(space);
    const std::wstring guid = W(GUID);
    EXPECT_EQ(L"https://app.example.com/p-1/topics/" + guid + L"#" + guid, issue->GetKorvalithUrl());
}

TEST(KV_BcfApiPublishTest, StandardServerGetsTopicViewpointsCommentsAndDefaultViewpoint)
{
    PublishServer server(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(server.connected);
    PublishedIssue* issue = server.NewIssueWithEveryPart();

    issue->Publish();

    EXPECT_FALSE(issue->HasActiveError());
    const std::string topic = std::string("/projects/p-1/topics/") + GUID;
    // The standard shape gets no favourites, approval or notify requests, and its comment body
    // below has no extended_data or retrieved_on.
    EXPECT_EQ((std::vector<std::string>{"POST /projects/p-1/topics", "POST " + topic + "/viewpoints",
                                        "POST " + topic + "/comments", "PUT " + topic + "/default-viewpoint"}),
              server.Sent());
    EXPECT_EQ(std::string(R"({"comment":"See here","viewpoint_guid":")") + VIEWPOINT + "\"}",
              server.Body("POST", topic + "/comments"));

    // Published now: the next change updates the topic and the comment.
    server.data.Server().ClearRequests();
    issue->SetTitle(L"Crack in wall");
    issue->GetCommentByIndexInternal(0)->SetText(L"Fixed");
    issue->Publish();
    // Once published, the topic is updated with PUT at its own path and the comment by its guid.
    // The unchanged viewpoint and default viewpoint are not sent again.
    EXPECT_EQ((std::vector<std::string>{"PUT " + topic, "PUT " + topic + "/comments/" + COMMENT}), server.Sent());
}

// One failing answer, what the issue then says and what the next publish sends.
struct FailureCase
{
    // Label printed with each failed expectation.
    const char* name;
    std::string method;
    std::string path;
    CannedAnswer answer;
    // Message code the issue's active error must carry after the failing publish.
    KV_MessageCode message;
    // Whether the failure must leave a conflict on the issue.
    bool conflict;
    // Whether the failure must mark the issue deleted.
    bool deleted;
    // Empty means the case stops after the first publish.
    std::vector<std::string> retried; // the requests of the next publish
};

TEST(KV_BcfApiPublishTest, FailuresKeepWhatTheServerDidNotConfirm)
{
    const std::string topic = std::string("/projects/p-1/topics/") + GUID;
    // With comments failing with 500, the retry starts at the comment. With favourites failing
    // with 403, it starts at favourites. A topic 409 is a conflict and resends everything after
    // the overwrite. A topic 404 marks the issue deleted and 401 denies access; neither retries.
    const std::vector<FailureCase> cases = {
        {"comment 500", "POST", topic + "/comments", {500, "", "application/json", 0}, MessageGeneralError, false,
         false, {"POST " + topic + "/comments", "PUT " + topic + "/default-viewpoint", "POST " + topic + "/notify"}},
        {"favourites 403", "PUT", topic + "/favorites", {403, "", "application/json", 0}, MessageServerProblem,
         false, false,
         {"PUT " + topic + "/favorites", "PUT " + topic + "/approval", "POST " + topic + "/viewpoints",
          "POST " + topic + "/comments", "PUT " + topic + "/default-viewpoint", "POST " + topic + "/notify"}},
        {"topic 409 newer data", "POST", "/projects/p-1/topics",
         {409, R"({"message":"issue was changed after retrieval"})", "application/json", 0}, MessageIssueModified,
         true, false,
         {"POST /projects/p-1/topics", "PUT " + topic + "/favorites", "PUT " + topic + "/approval",
          "POST " + topic + "/viewpoints", "POST " + topic + "/comments", "PUT " + topic + "/default-viewpoint",
          "POST " + topic + "/notify"}},
        {"topic 404", "POST", "/projects/p-1/topics", {404, "", "application/json", 0}, MessageServerProblem, false,
         true, {}},
        {"topic 401", "POST", "/projects/p-1/topics", {401, "", "application/json", 0}, MessageAccessDenied, false,
         false, {}},
    };
    for (const FailureCase& c : cases)
    {
        // A fresh server and issue per case, so no confirmation carries over between cases.
        PublishServer server(LoopbackBcfServer::Shape::Extended);
        ASSERT_TRUE(server.connected) << c.name;
        PublishedIssue* issue = server.NewIssueWithEveryPart();
        server.Answer(c.method, c.path, c.answer);

        issue->Publish();

        ASSERT_TRUE(issue->HasActiveError()) << c.name;
        EXPECT_EQ(c.message, issue->GetActiveError()->GetCode()) << c.name;
        EXPECT_EQ(c.conflict, issue->HasConflict()) << c.name;
        EXPECT_EQ(c.deleted, issue->IsDeleted()) << c.name;
        // A failed publish keeps the issue's changes, whichever step failed.
        EXPECT_TRUE(issue->HasChanges()) << c.name;
        if (c.retried.empty())
            continue;

        // The server answers well again: only what it did not confirm goes out,
        // and the topic is never created twice.
        server.Answer(c.method, c.path, CannedAnswer{201, std::string(R"({"guid":")") + GUID + "\"}", "application/json", 0});
        if (c.conflict)
            issue->OverwriteServerChanges();
        server.data.Server().ClearRequests();
        issue->Publish();
        EXPECT_FALSE(issue->HasActiveError()) << c.name;
        // For "comment 500", topic, favourites, approval and viewpoint were confirmed the first
        // time, so the retry sends three requests starting at the comment.
        EXPECT_EQ(c.retried, server.Sent()) << c.name;
        EXPECT_FALSE(issue->HasChanges()) << c.name;
    }
}

// The server refuses one topic, then the whole project: the first leaves the
// other topic published, the second stops the run at its first request.
TEST(KV_BcfApiPublishTest, RefusalsOfOneTopicOrOfTheProject)
{
    PublishServer server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    // Project publish needs these value lists from the extensions read.
    server.data.Answer("/projects/p-1/extensions", test_support::PUBLISH_EXTENSIONS);
    const char* const other = "0a1b2c3d-0000-4000-8000-000000000002";
    std::vector<PublishedIssue*> issues = {server.NewIssue(), server.NewIssue(other)};
    for (PublishedIssue* issue : issues)
        issue->IncludeInPublish(true);
    // Only requests for GUID's topic get the 409; the other topic still passes.
    server.data.RefuseTopic(GUID, test_support::AnswerOf(test_support::Fault::Conflict409));

    // One refused topic makes the project publish return false, though the other issue gets
    // through.
    EXPECT_FALSE(server.world.project->Publish());
    ASSERT_TRUE(issues[0]->HasActiveError());
    EXPECT_EQ(MessageIssueModified, issues[0]->GetActiveError()->GetCode());
    EXPECT_FALSE(issues[1]->HasActiveError());
    EXPECT_TRUE(issues[1]->IsPublished());
    // The body kept for a path is the last one sent, so the missing GUID shows the other topic was
    // posted after the refused one.
    EXPECT_EQ(std::string::npos, server.Body("POST", "/projects/p-1/topics").find(GUID)) << "the last one is the other";

    server.data.RefuseProject(test_support::AnswerOf(test_support::Fault::Unauthorised));
    server.data.Server().ClearRequests();
    for (PublishedIssue* issue : issues)
    {
        issue->SetTitle(L"Changed");
        issue->IncludeInPublish(true);
    }
    EXPECT_FALSE(server.world.project->Publish());
    // Refusing the whole project stops the run at its first request, yet each included issue and
    // the project record AccessDenied.
    EXPECT_EQ(1u, server.Sent().size());
    for (PublishedIssue* issue : issues)
    {
        ASSERT_TRUE(issue->HasActiveError());
        EXPECT_EQ(MessageAccessDenied, issue->GetActiveError()->GetCode());
    }
    ASSERT_TRUE(server.world.project->HasActiveError());
    EXPECT_EQ(MessageAccessDenied, server.world.project->GetActiveError()->GetCode());

    // Lifted: the other topic goes through again, the refused one still not.
    server.data.RefuseProject(std::nullopt);
    server.data.Server().ClearRequests();
    issues[1]->SetTitle(L"Changed again");
    issues[1]->Publish();
    EXPECT_FALSE(issues[1]->HasActiveError());
    issues[0]->Publish();
    EXPECT_EQ(MessageIssueModified, issues[0]->GetActiveError()->GetCode());
}

TEST(KV_BcfApiPublishTest, TransferFailuresCarryTheMappedCode)
{
    // The server gone: a connection problem, which stops the project's run.
    PublishServer server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    PublishedIssue* issue = server.NewIssue();
    // The answer's last field holds it back (2500) while the transfer timeout is set to 1, so the
    // transfer fails before any HTTP status arrives.
    server.Answer("POST", "/projects/p-1/topics", CannedAnswer{201, "{}", "application/json", 2500});
    server.api->GetRequestHandler().SetTransferTimeout(1);
    issue->Publish();
    ASSERT_TRUE(issue->HasActiveError());
    // The transfer failure number must not be mistaken for an HTTP status and turned into a
    // conflict message; it maps to the Unrecognized code's text instead.
    EXPECT_NE(MessageIssueModified, issue->GetActiveError()->GetCode()) << "a libcurl number is no server status";
    EXPECT_EQ(Conversions::ErrorCodeToErrorText(KV_ErrorCode::Unrecognized), issue->GetActiveError()->GetText());
    EXPECT_TRUE(issue->HasChanges());
    EXPECT_FALSE(issue->IsPublished());

    // A port nothing listens on, so the call below fails to connect.
    test_support::ClosedPort closed;
    KV_RequestData request("https://127.0.0.1:" + std::to_string(closed.Port()) + "/topics", REQUEST_POST);
    KV_OperationStatus status;
    // Writes its outcome into status, which the next lines inspect directly and then map in two
    // ways.
    server.api->ExecutePublishCall(status, request, "{}");
    EXPECT_EQ(7, status.GetCommStatus());
    // Turning the status into an exception gives ConnectionProblem.
    EXPECT_EQ(KV_ErrorCode::ConnectionProblem, test_support::ThrownBy([&] { throw KV_Exception(status); }).code);
    // Giving the same status to the issue gives MessageConnectionProblem as its active error.
    issue->SetPublishStatus(status, 0);
    EXPECT_EQ(MessageConnectionProblem, issue->GetActiveError()->GetCode());
}

TEST(KV_BcfApiPublishTest, HttpFailureOfATopicRequestCarriesStatusAndBody)
{
    PublishServer server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    PublishedIssue* issue = server.NewIssue();
    server.Answer("POST", "/projects/p-1/topics",
                  CannedAnswer{409, R"({"message":"issue was changed after retrieval"})", "application/json", 0});
    const test_support::Thrown thrown =
        test_support::ThrownBy([&] { server.api->PublishIssueData(issue, KV_IssuePublishType::IssueData); });
    // For an HTTP failure the error code is the HTTP status itself, and the thrown error keeps the
    // server's message text.
    EXPECT_EQ(409, ErrorNumber(thrown.code)) << "the HTTP status is the code";
    EXPECT_EQ(409, thrown.httpStatus);
    EXPECT_NE(std::string::npos, thrown.what.find("issue was changed after retrieval"));
    EXPECT_TRUE(issue->HasConflict()) << "the status is recorded before the exception";
}

TEST(KV_BcfApiPublishTest, OverwriteSendsTheServersTime)
{
    PublishServer server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    PublishedIssue* issue = server.NewIssue();
    // Marked published, so the publish sends a PUT to the topic's path rather than a POST.
    issue->SetPublished(true);
    server.Answer("PUT", std::string("/projects/p-1/topics/") + GUID,
                  CannedAnswer{409, R"({"message":"issue was changed after retrieval"})", "application/json", 0});
    issue->Publish();
    ASSERT_TRUE(issue->HasConflict());
    // The 409 records the server's time on the issue; the overwrite sends it back.
    const std::uint64_t serverTime = issue->GetConflictServerTime();
    EXPECT_NE(0u, serverTime);

    server.Answer("PUT", std::string("/projects/p-1/topics/") + GUID, CannedAnswer{200, "{}", "application/json", 0});
    issue->OverwriteServerChanges();
    EXPECT_FALSE(issue->HasActiveError());
    issue->Publish();
    const std::string body = server.Body("PUT", std::string("/projects/p-1/topics/") + GUID);
    EXPECT_NE(std::string::npos,
              body.find("\"retrieved_on\":\"" +
                        VARZO::StringConversions::WstringToString(KV_TimeStamp(nullptr, serverTime).GetValue(8)) +
                        "\""))
        << body;
    EXPECT_FALSE(issue->HasConflict());
    // With the conflict gone, a second overwrite is denied.
    test_support::ExpectCode(KV_ErrorCode::OperationDenied, [&] { issue->OverwriteServerChanges(); });
}

TEST(KV_BcfApiPublishTest, ConflictCountIsRead)
{
    PublishServer server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    PublishedIssue* issue = server.NewIssue();
    issue->SetPublished(true);
    server.data.Answer(std::string("/projects/p-1/topics/") + GUID + "/conflict_count",
                       R"({"reported":3,"resolved":1})");
    // Reported and resolved counts are read straight from the answer's members.
    EXPECT_EQ((std::pair<std::int32_t, std::int32_t>(3, 1)), issue->GetConflictStatus());
    server.data.Answer(std::string("/projects/p-1/topics/") + GUID + "/conflict_count",
                       CannedAnswer{500, "", "application/json", 0});
    // A failed read gives -1 reported and 0 resolved rather than throwing.
    EXPECT_EQ((std::pair<std::int32_t, std::int32_t>(-1, 0)), issue->GetConflictStatus());
}

TEST(KV_BcfApiPublishTest, LargeViewpointsDropTheirComponentsAfterASynchronousPublish)
{
    PublishServer server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    PublishedIssue* issue = server.NewIssue();
    issue->SetPublished(true);
    std::vector<KV_ViewPoint*> viewPoints;
    // Two viewpoints, one component apart, on either side of the size at which a published
    // viewpoint drops its components.
    for (unsigned count : {10000u, 10001u})
    {
        KV_ViewPoint* viewPoint = issue->CreateViewPoint();
        // Raised so both component sets fit in their viewpoint.
        viewPoint->SetMaxNumberOfComponents(25000);
        for (unsigned i = 0; i < count; ++i)
        {
            // Ids are 22 digits, i written in decimal and left-padded with zeros. For example, i =
            // 123 gives nineteen zeros then "123", and i = 0 gives all zeros.
            std::wstring id(22, L'0');
            for (int k = 21, n = static_cast<int>(i); k >= 0 && n > 0; --k, n /= 10)
                id[static_cast<size_t>(k)] = static_cast<wchar_t>(L'0' + n % 10);
            viewPoint->CreateComponent(id, L"", false, true);
        }
        viewPoint->FinalizeComponentAddition();
        viewPoints.push_back(viewPoint);
    }
    issue->Publish();
    ASSERT_FALSE(issue->HasActiveError());
    EXPECT_EQ(10000u, viewPoints[0]->GetNumberOfComponents());
    // Only the larger viewpoint dropped its components, and it is now marked as instantiated from
    // the server.
    EXPECT_EQ(0u, viewPoints[1]->GetNumberOfComponents());
    EXPECT_EQ(KV_InstantiationType::Server, viewPoints[1]->GetInstantiationType());
}

TEST(KV_BcfApiPublishTestThreaded, SecondPublishWhileOneRunsAndTwoWaiters)
{
    PublishServer server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    PublishedIssue* issue = server.NewIssue();
    server.Answer("POST", "/projects/p-1/topics",
                  CannedAnswer{201, std::string(R"({"guid":")") + GUID + "\"}", "application/json", 500});

    issue->PublishAsync(false);
    // A second PublishAsync while one runs is refused with OperationDenied and the publish-active
    // message.
    test_support::ExpectCode(
        KV_ErrorCode::OperationDenied, [&] { issue->PublishAsync(false); }, ERROR_MSG_PublishActive);
    // Two waiters, this thread and another, must both return once the single publish ends.
    std::thread waiter([&] { issue->WaitForPublishToFinish(); });
    issue->WaitForPublishToFinish();
    waiter.join();
    EXPECT_FALSE(issue->IsPublishActive());
    // The refused second publish sent nothing.
    EXPECT_EQ(1u, server.Sent().size());

    issue->SetTitle(L"Again");
    server.Answer("PUT", std::string("/projects/p-1/topics/") + GUID, CannedAnswer{200, "{}", "application/json", 300});
    std::thread publisher([&] { issue->Publish(); });
    std::thread second([&] {
        // Waits up to five seconds for the publisher thread to start before waiting on it, so the
        // wait overlaps a running publish.
        test_support::Eventually([&] { return issue->IsPublishActive(); }, std::chrono::seconds(5));
        issue->WaitForPublishToFinish();
    });
    publisher.join();
    second.join();
    EXPECT_FALSE(issue->IsPublishActive());
    EXPECT_FALSE(issue->HasChanges());
    // One more request, the PUT, on top of the first publish's POST.
    EXPECT_EQ(2u, server.Sent().size());
}

// A standard server's stage list is plain names. Refreshing topics that name
// a stage adds no entry of that name again; a title change sends back the
// stage a topic had (none as null), and a stage the user picks is sent.
TEST(KV_BcfApiPublishTest, StandardServerGetsBackTheStageATopicHadOrTheUserPicked)
{
    PublishServer server(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(server.connected);
    KV_Project* project = server.world.project.get();
    std::string extensions = test_support::PUBLISH_STANDARD_EXTENSIONS;
    // Swaps the 15-character stage member of the standard extensions for a two-name list. replace
    // throws if that text is not found.
    extensions.replace(extensions.find(R"("stage": ["m1"])"), 15, R"("stage": ["Design", "Build"])");
    server.data.Answer("/projects/p-1/extensions", extensions);
    const std::string named = "0a1b2c3d-0000-4000-8000-00000000000b";
    const std::string none = "0a1b2c3d-0000-4000-8000-00000000000c";
    // Builds one topic's JSON with extra members spliced in after its status. The authorization
    // member grants the update a later publish needs.
    const auto topic = [](const std::string& guid, const std::string& members) {
        return R"({"guid":")" + guid + R"(","title":"Crack","topic_type":"Issue","topic_status":"Active")" + members
               + R"(,"authorization":{"topic_actions":["update"]}})";
    };
    server.data.Answer("/projects/p-1/topics",
                       "[" + topic(named, R"(,"stage":"Design")") + "," + topic(none, "") + "]");

    // A publish reads the topic's comments back.
    for (const std::string& guid : {named, none})
        server.data.Answer("/projects/p-1/topics/" + guid + "/comments", "[]");

    // Reads the value lists first, so the stage names exist before any topic names one.
    server.api->GetProjectEnumerations(project);
    std::vector<std::wstring> stages;
    // The same topic is fetched twice. The second pass must leave the stage labels unchanged, so
    // "Design" appears once.
    for (int refresh = 0; refresh < 2; ++refresh)
    {
        server.api->FetchIssue(project, W(named));
        std::vector<std::wstring> labels;
        for (unsigned i = 0; i < project->GetNumberOfMilestones(); ++i)
            labels.push_back(project->GetMilestoneLabelByIndex(i));
        if (refresh > 0)
        {
            EXPECT_EQ(stages, labels) << "a refresh adds no stage the list names";
        }
        stages = labels;
    }
    EXPECT_EQ(1, std::count(stages.begin(), stages.end(), L"Design"));

    KV_Issue* namedIssue = project->GetIssueByGuid(W(named));
    KV_Issue* noneIssue = project->GetIssueByGuid(W(none));
    ASSERT_NE(nullptr, namedIssue);
    ASSERT_NE(nullptr, noneIssue);
    // Reads back the stage sent in the last topic PUT: "<absent>" when the body is not an object
    // or lacks the member, "null" for a JSON null.
    const auto stageSent = [&](const std::string& guid) {
        rapidjson::Document body;
        body.Parse(server.Body("PUT", "/projects/p-1/topics/" + guid).c_str());
        if (!body.IsObject() || !body.HasMember("stage"))
            return std::string("<absent>");
        return body["stage"].IsNull() ? std::string("null") : std::string(body["stage"].GetString());
    };
    for (KV_Issue* issue : {namedIssue, noneIssue})
    {
        issue->SetTitle(L"Crack in wall");
        issue->Publish();
        EXPECT_FALSE(issue->HasActiveError());
    }
    // The topic that named Design sends it back unchanged; the one without a stage sends null.
    EXPECT_EQ("Design", stageSent(named));
    EXPECT_EQ("null", stageSent(none));

    // The user picks a stage from the list; it is sent, and so it stays.
    const auto build = std::find(stages.begin(), stages.end(), L"Build");
    ASSERT_NE(stages.end(), build);
    // The milestone index is the label's position in the list gathered above, as reported by
    // GetMilestoneLabelByIndex.
    noneIssue->SetMilestone(static_cast<unsigned>(build - stages.begin()));
    noneIssue->Publish();
    EXPECT_EQ("Build", stageSent(none));
    noneIssue->SetTitle(L"Crack in the wall");
    noneIssue->Publish();
    // After a picked stage is sent, a later unrelated change keeps sending it.
    EXPECT_EQ("Build", stageSent(none));
}

TEST(KV_BcfApiPublishTest, ProjectFetchesValueListsAroundPublishingAndStopsWhenTheServerIsGone)
{
    PublishServer server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    const std::string extensions = "/projects/p-1/extensions";
    server.data.Answer(extensions, test_support::PUBLISH_EXTENSIONS);
    std::vector<PublishedIssue*> issues = {server.NewIssue(), server.NewIssue("0a1b2c3d-0000-4000-8000-000000000002")};
    for (PublishedIssue* issue : issues)
        issue->IncludeInPublish(true);
    // Issue 1 counts as published, so the run sends one POST and one PUT.
    issues[1]->SetPublished(true);

    EXPECT_TRUE(server.world.project->Publish());
    // Counts only data reads whose full path is the versioned extensions path.
    auto fetched = [&] {
        std::size_t count = 0;
        for (const RecordedRequest& r : server.data.DataRequests())
            count += r.path == server.data.VersionRoot() + extensions ? 1 : 0;
        return count;
    };
    // The project reads the value lists once before publishing and once after.
    EXPECT_EQ(2u, fetched()) << "before and after";
    EXPECT_EQ(2u, server.Sent().size());

    for (PublishedIssue* issue : issues)
        issue->SetTitle(L"Changed again");
    test_support::ClosedPort closed;
    // From here every request, the value list reads included, goes to a closed port.
    server.api->MoveTo("https://127.0.0.1:" + std::to_string(closed.Port()) + "/bcf");
    server.data.Server().ClearRequests();
    EXPECT_FALSE(server.world.project->Publish());
    // The run's stop message, once; the failed fetches of the value lists add their own.
    unsigned stops = 0;
    for (unsigned i = 0; i < server.world.project->GetNumberOfMessages(); ++i)
    {
        const KV_Message* message = server.world.project->GetMessageByIndex(i);
        // Only active ConnectionProblem messages are counted, so the run's own stop message counts
        // once.
        stops += message->IsActive() && message->GetCode() == MessageConnectionProblem ? 1 : 0;
    }
    EXPECT_EQ(1u, stops);
    for (PublishedIssue* issue : issues)
    {
        ASSERT_TRUE(issue->HasActiveError());
        EXPECT_EQ(MessageConnectionProblem, issue->GetActiveError()->GetCode());
        EXPECT_TRUE(issue->HasChanges());
    }
    // No publish request reached the loopback server once it was moved away.
    EXPECT_TRUE(server.Sent().empty());
}

} // namespace

} // namespace test_KV_BcfApiPublish
