/*
 * Checks how the BCF connection turns server answers into results. One table maps refusal messages
 * to server statuses, and another check covers parsing of error bodies. A parameterised test
 * fetches each scripted loopback fault twice: once through the GET that records into a
 * KV_OperationStatus, and once through the generic GET that throws and hands the body to a merge
 * callback. Flow tests then cover size caps, a single hand-off of a good body, a missing
 * connection, no resend after a 401, a transfer timeout, and which 404 marks a topic deleted.
 * Tests that need a server build their own ConnectedBcfApi in Extended shape.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConnectedBcfApi.h"
#include "ExpectCode.h"
#include "KV_BcfApi.h"
#include "KV_Issue.h"
#include "KV_OperationStatus.h"
#include "KV_Project.h"
#include "KV_TimeStamp.h"
#include "TestManager.h"

namespace test_KV_BcfApiResults {

using namespace Korvalith_internal;
using test_support::ConnectedBcfApi;
using test_support::Fault;
using test_support::LoopbackBcfServer;

namespace {

// Any model object: records what the executor hands it.
struct Recorder
{
    // Each Merge call appends one entry, so the size counts how often the executor handed a body
    // on; tests compare it with 0 or 1.
    std::vector<std::string> merged;
    // The signature fits the member-function pointer the generic ExecuteGetData takes; the bool
    // argument is not used here.
    void Merge(char* text, bool) { merged.emplace_back(text); }
};

// Shape given to every server built in this file.
const auto Extended = LoopbackBcfServer::Shape::Extended;

} // namespace

TEST(BcfApiMessageRowsTest, RefusalTextsMapToServerStatuses)
{
    // Matching is case-sensitive and exact for most texts: a capital letter, a trailing full stop
    // or a cut-off mandatory-field text gives 1. The "deleted after retrieval" texts match by
    // their start, whatever object name leads them. Unknown and empty texts also give 1.
    const struct
    {
        std::string message;
        int status;
    } rows[] = {
        {"issue was changed after retrieval", 19},
        {"issue was changed after retrieval.", 1}, // equals: a trailing full stop is another text
        {"Issue was changed after retrieval", 1},
        {"Invalid Input Data: Issue stage cannot be mapped in the database.", 28},
        {"Invalid Input Data: Custom field customselect2 cannot be mapped in the database.", 41},
        {"synchronization object was deleted after retrieval", 37},
        {"IfcPropertyList was deleted after retrieval: 12 rows", 37}, // begins with
        {"IfcPropertyListSet was changed after retrieval", 36},
        {"Conflict was deleted after retrieval x", 37},
        {"Invalid Input Data: field 'Title' is mandatory and therefore null is not a valid value.", 44},
        {"Invalid Input Data: field 'Title' is mandatory and therefore", 1},
        {"Invalid Input Data: field 'CustomText2' is mandatory and therefore '' is not a valid value.", 56},
        {"Invalid Input Data: field 'Labels' is mandatory and therefore '0' is not a valid value.", 57},
        {"Invalid Input Data: Issue comment is empty", 1},
        {"", 1},
    };
    // The message is streamed as the failure note, so a failing row names itself.
    for (const auto& row : rows)
        EXPECT_EQ(KV_BcfApi::MapServerMessage(row.message), row.status) << row.message;
}

TEST(BcfApiMessageRowsTest, ErrorBodiesWithoutAMessageLeaveTheStatus)
{
    // Covered bodies are not JSON, have no "message", have a non-string "message", are an array
    // holding the word, or are empty; all must leave both the status and the modified-on time at
    // their defaults.
    const char* bodies[] = {"plain text", R"({"error":"x"})", R"({"message":7})", R"(["message"])", ""};
    for (const char* body : bodies)
    {
        // A fresh request and status for each body, so one body's result cannot carry into the
        // next check.
        KV_RequestData request(std::string("https://x"), REQUEST_GET);
        // The length is passed explicitly; for the empty body it is 0.
        request.Add(body, static_cast<unsigned>(std::string(body).size()));
        KV_OperationStatus status;
        KV_BcfApi::ParseErrorResponse(request, status);
        EXPECT_EQ(status.GetServerStatus(), ServerStatusUndefined) << body;
        EXPECT_EQ(status.GetEpochMicroSecModifiedOn(), 0u) << body;
    }
    KV_RequestData request(std::string("https://x"), REQUEST_GET);
    const std::string conflict = R"({"message":"issue was changed after retrieval"})";
    request.Add(conflict.data(), static_cast<unsigned>(conflict.size()));
    KV_OperationStatus status;
    // Taken before parsing, so the time the parser stamps on a recognised conflict can be checked
    // to be no earlier than this.
    const uint64_t before = KV_TimeStamp().GetEpochMicroSec();
    KV_BcfApi::ParseErrorResponse(request, status);
    EXPECT_EQ(status.GetServerStatus(), ServerIssueModified);
    EXPECT_GE(status.GetEpochMicroSecModifiedOn(), before);
}

// One row of the fault table: what the recording GET stores and what the throwing GET raises for
// the same scripted answer.
struct EvaluationCase
{
    Fault fault;
    // Expected GetCommStatus value, for example 404 for NotFound and 0 for EmptyOk or
    // MalformedJson.
    long commStatus;
    int serverStatus; // as the interface GET leaves it
    KV_ErrorCode code; // of the generic GET's exception, None for none
    // HTTP status carried by the thrown exception; 0 where the row expects none, as for the 400
    // and 409 refusals.
    int httpStatus;
    // Whether the merge callback must have received the body exactly once.
    bool merged;
};

// Lets gtest print a case by its fault name instead of its raw bytes.
void PrintTo(const EvaluationCase& c, std::ostream* os)
{
    *os << test_support::NameOf(c.fault);
}

class BcfApiEvaluationTest : public ::testing::TestWithParam<EvaluationCase>
{
protected:
    // Built afresh for each parameter, so answers scripted by one case cannot carry over to the
    // next.
    ConnectedBcfApi server{Extended};
};

TEST_P(BcfApiEvaluationTest, AnswerIsJudged)
{
    const EvaluationCase c = GetParam();
    ASSERT_TRUE(server.connected);
    // Both calls below ask the same path, so they see the same scripted answer.
    server.data.Answer("/probe", test_support::AnswerOf(c.fault));

    KV_RequestData request(server.Url("/probe"), REQUEST_GET);
    KV_OperationStatus status;
    // Expected to return true for every fault in the table; the outcome is read from status
    // instead.
    EXPECT_TRUE(server.api.ExecuteGetData(request, status, "probe"));
    EXPECT_EQ(status.GetCommStatus(), c.commStatus);
    EXPECT_EQ(status.GetServerStatus(), c.serverStatus);

    Recorder target;
    // ThrownBy runs the throwing GET and captures the code and HTTP status it raised, or None and
    // 0 when it returns normally, as in the MalformedJson row.
    const test_support::Thrown thrown = test_support::ThrownBy(
        [&] { server.api.ExecuteGetData(server.Url("/probe"), "", &target, &Recorder::Merge, L"GetProbe"); });
    EXPECT_EQ(thrown.code, c.code);
    EXPECT_EQ(thrown.httpStatus, c.httpStatus);
    EXPECT_EQ(target.merged.size(), c.merged ? 1u : 0u);
}

// Rows contrast the two paths. Forbidden records server status 42 yet still throws InvalidServer
// with 403. NoContent and EmptyOk record no body and throw Unrecognized and GeneralServerError,
// with no HTTP status on the exception.
INSTANTIATE_TEST_SUITE_P(
    Faults, BcfApiEvaluationTest,
    ::testing::Values(EvaluationCase{Fault::NotFound, 404, 1, KV_ErrorCode::InvalidServer, 404, false},
                      EvaluationCase{Fault::Unauthorised, 401, 2, KV_ErrorCode::Authentication, 401, false},
                      // A 400's refusal is read, but the status decides the code.
                      EvaluationCase{Fault::Refusal400, 400, 37, KV_ErrorCode::Unrecognized, 0, false},
                      EvaluationCase{Fault::Conflict409, 409, 19, KV_ErrorCode::IssueModified, 0, false},
                      EvaluationCase{Fault::Forbidden, 403, 42, KV_ErrorCode::InvalidServer, 403, false},
                      EvaluationCase{Fault::ServerError, 500, 0, KV_ErrorCode::ServerError, 500, false},
                      EvaluationCase{Fault::NoContent, 204, 0, KV_ErrorCode::Unrecognized, 0, false},
                      EvaluationCase{Fault::EmptyOk, 0, 1, KV_ErrorCode::GeneralServerError, 0, false},
                      // The merge judges the text; the executor only hands it on.
                      EvaluationCase{Fault::MalformedJson, 0, 0, KV_ErrorCode::None, 0, true},
                      // Too deep for any merge: refused before one is called.
                      EvaluationCase{Fault::DeeplyNested, 0, 0, KV_ErrorCode::JsonParse, 0, false}),
    [](const ::testing::TestParamInfo<EvaluationCase>& param) {
        // Each instance is named after its fault, so a failing case can be picked out or filtered
        // by name.
        return std::string(test_support::NameOf(param.param.fault));
    });

// Caps depend on the kind: 33 MiB, beyond a picture's cap, is a JSON answer's to take.
TEST(BcfApiEvaluationFlowTest, JsonAnswerBeyondThePictureCapIsTaken)
{
    ConnectedBcfApi server(Extended);
    ASSERT_TRUE(server.connected);
    server.data.Answer("/probe", test_support::AnswerOf(Fault::Streamed33MiB));
    Recorder target;
    server.api.ExecuteGetData(server.Url("/probe"), "", &target, &Recorder::Merge, L"GetProbe");
    ASSERT_EQ(target.merged.size(), 1u);
    // size_t(33) << 20 is 33 × 1,048,576 = 34,603,008 bytes, and all of it must arrive in the
    // single hand-off.
    EXPECT_EQ(target.merged[0].size(), size_t(33) << 20);
}

TEST(BcfApiEvaluationFlowTest, SuccessHandsTheBodyOnce)
{
    ConnectedBcfApi server(Extended);
    ASSERT_TRUE(server.connected);
    server.data.Answer("/probe", R"({"a":1})");
    Recorder target;
    server.api.ExecuteGetData(server.Url("/probe"), "", &target, &Recorder::Merge, L"GetProbe");
    // Comparing the whole vector checks both that the text is unchanged and that Merge ran exactly
    // once.
    EXPECT_EQ(target.merged, std::vector<std::string>{R"({"a":1})"});
}

TEST(BcfApiEvaluationFlowTest, WithoutAConnectionNothingIsSent)
{
    // A null manager and no SetupConnection give a connection that is not valid, so both GET forms
    // must refuse.
    KV_BcfApi api(nullptr, L"token");
    Recorder target;
    std::wstring message;
    EXPECT_EQ(
        test_support::CodeOf(
            [&] { api.ExecuteGetData("https://127.0.0.1:1/x", "", &target, &Recorder::Merge, L"GetProbe"); }, &message),
        KV_ErrorCode::ConnectionProblem);
    // The message is checked as well as the code, so a ConnectionProblem raised for another cause
    // would not pass.
    EXPECT_NE(message.find(L"Invalid connection"), std::wstring::npos);
    KV_RequestData request(std::string("https://127.0.0.1:1/x"), REQUEST_GET);
    KV_OperationStatus status;
    // Unlike the faults above, the recording form also throws here instead of reporting through
    // status.
    EXPECT_EQ(test_support::CodeOf([&] { api.ExecuteGetData(request, status, "x"); }), KV_ErrorCode::ConnectionProblem);
}

// After a 401 the request is not repeated; the renewal goes through the
// session service, which no connection of the add-on has, so it fails.
TEST(BcfApiEvaluationFlowTest, UnauthorisedIsNotRepeated)
{
    ConnectedBcfApi server(Extended);
    ASSERT_TRUE(server.connected);
    server.data.Answer("/probe", test_support::AnswerOf(Fault::Unauthorised));
    Recorder target;
    EXPECT_EQ(test_support::CodeOf(
                  [&] { server.api.ExecuteGetData(server.Url("/probe"), "", &target, &Recorder::Merge, L"Get"); }),
              KV_ErrorCode::Authentication);
    // Exactly one GET on the version-rooted path shows that the request was not resent after the
    // failed renewal.
    EXPECT_EQ(server.data.Server().Requests("GET", server.data.VersionRoot() + "/probe").size(), 1u);
}

// A slow answer past the transfer limit is a transfer error (libcurl 28), code Unrecognized.
TEST(BcfApiEvaluationFlowTest, SlowAnswerPastTheLimitIsATransferError)
{
    ConnectedBcfApi server(Extended);
    ASSERT_TRUE(server.connected);
    // A limit of 1 lets the Slow answer overrun it on both calls below.
    server.api.GetRequestHandler().SetTransferTimeout(1);
    server.data.Answer("/probe", test_support::AnswerOf(Fault::Slow));
    KV_RequestData request(server.Url("/probe"), REQUEST_GET);
    KV_OperationStatus status;
    server.api.ExecuteGetData(request, status, "probe");
    EXPECT_EQ(status.GetCommStatus(), 28);
    Recorder target;
    EXPECT_EQ(test_support::CodeOf(
                  [&] { server.api.ExecuteGetData(server.Url("/probe"), "", &target, &Recorder::Merge, L"Get"); }),
              KV_ErrorCode::Unrecognized);
    // No partial body reaches the merge when the transfer is cut off.
    EXPECT_TRUE(target.merged.empty());
}

// Only a 404 on a topic's comments marks the topic deleted; the failure is raised all the same.
TEST(BcfApiEvaluationFlowTest, MissingCommentsMarkTheTopicDeleted)
{
    ConnectedBcfApi server(Extended);
    ASSERT_TRUE(server.connected);
    // The manager builds a one-project model from this list, so the issue's project has the id
    // "p-1" that the scripted paths use.
    test_support::TestManager manager;
    std::string list = R"([{"project_id":"p-1","name":"Tower"}])";
    manager.MergeProjects(list.data(), false);
    KV_Project* project = manager.GetProjectByIndex(0);
    project->SetActiveUser(L"author@example.com");
    // The issue's guid is the loopback server's topic1, so its requests address the paths scripted
    // below.
    auto* issue = new KV_Issue(project, VARZO::StringConversions::StringToWstring(LoopbackBcfServer::topic1), false);
    project->AddIssue(issue);
    const std::string topic = std::string("/projects/p-1/topics/") + LoopbackBcfServer::topic1;
    // Topic and comments both answer 404, so only the kind of call differs between the three
    // checks.
    server.data.Answer(topic, test_support::AnswerOf(Fault::NotFound));
    server.data.Answer(topic + "/comments", test_support::AnswerOf(Fault::NotFound));

    // A 404 on the topic itself raises InvalidServer but does not mark the issue deleted.
    EXPECT_EQ(test_support::CodeOf([&] { server.api.GetIssueBasicData(issue); }), KV_ErrorCode::InvalidServer);
    EXPECT_FALSE(issue->IsDeleted());
    // ReloadIssue fails on the topic before it asks for comments, as the empty request list below
    // shows.
    EXPECT_EQ(test_support::CodeOf([&] { server.api.ReloadIssue(issue, true, true); }), KV_ErrorCode::InvalidServer);
    EXPECT_FALSE(issue->IsDeleted());
    EXPECT_TRUE(server.data.Server().Requests("GET", server.data.VersionRoot() + topic + "/comments").empty());
    // Only this call reaches the comments path, and it both marks the issue deleted and still
    // throws.
    EXPECT_EQ(test_support::CodeOf([&] { server.api.GetComments(issue); }), KV_ErrorCode::InvalidServer);
    EXPECT_TRUE(issue->IsDeleted());
}

} // namespace test_KV_BcfApiResults
