/*
 * Tests how the BCF API client builds topic list requests: the $filter text made from a status
 * label, two assignment flags and a modified-since time, and how many requests a wanted selection
 * turns into. Filtered requests go one per wanted status, and only when the server configuration
 * allows filtering and the project's status and type lists fit. Otherwise one unfiltered request
 * loads everything. Further tests check that project ids are escaped into a single path segment,
 * that the first failing request ends the refresh, fetches by topic guid and by client issue ids,
 * and the request order of a full project refresh. The helpers decode percent escapes, read the
 * $filter out of a request target and build a project the way the server's JSON answers would.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "AddOnIssueSelectionFilter.h"
#include "ConnectedBcfApi.h"
#include "ExpectCode.h"
#include "KV_Message.h"
#include "KV_Project.h"
#include "StringConversions.h"
#include "TestBcfApi.h"
#include "TestManager.h"

namespace test_KV_BcfApiTopics {

using namespace Korvalith_internal;
using test_support::ConnectedBcfApi;
using test_support::LoopbackBcfServer;

namespace {

// Percent-decodes byte by byte: "%" plus the next two characters, read as hex, becomes one byte,
// so "Won%27%27t" gives "Won''t". A "%" with fewer than two characters after it is kept as it is,
// and "+" is not turned into a space.
std::string Decode(const std::string& text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size())
        {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two hex digits; the loop's own increment then moves past the second one.
            i += 2;
        }
        else
        {
            decoded += text[i];
        }
    }
    return decoded;
}

// The decoded $filter of a request target; "-" when it has none.
std::string FilterOf(const std::string& target)
{
    const size_t at = target.find("&$filter=");
    // "&$filter=" is 9 characters long, so at + 9 is where the value starts. The value is taken to
    // the end of the target, which assumes $filter is the last query parameter.
    return at == std::string::npos ? "-" : Decode(target.substr(at + 9));
}

// A listed project with the given id, statuses and types, as the server's answers build it.
KV_Project* ServerProject(test_support::TestManager& manager, const std::string& id,
                          const std::vector<std::string>& statuses, const std::vector<std::string>& types)
{
    // A one-project list merged into the manager; the new project is then expected at the last
    // index.
    std::string list = R"([{"project_id":")" + id + R"(","name":"Tower"}])";
    manager.MergeProjects(list.data(), false);
    KV_Project* project = manager.GetProjectByIndex(manager.GetNumberOfProjects() - 1);
    // Builds the extensions answer, e.g. statuses {"Active", "Resolved", "Closed"} give
    // "topic_status":["Active","Resolved","Closed"]. Labels are pasted in unescaped, so they must
    // not contain double quotes or backslashes.
    std::string extensions = R"({"topic_actions":[],"comment_actions":[],"topic_status":[)";
    for (size_t i = 0; i < statuses.size(); ++i)
        extensions += (i ? ",\"" : "\"") + statuses[i] + "\"";
    extensions += R"(],"topic_type":[)";
    for (size_t i = 0; i < types.size(); ++i)
        extensions += (i ? ",\"" : "\"") + types[i] + "\"";
    extensions += "]}";
    project->MergeExtensions(extensions.data(), false);
    return project;
}

// The status labels the filtering cases treat as standard; with three types, a project with other
// labels loads unfiltered.
const std::vector<std::string> standard = {"Active", "Resolved", "Closed"};
const std::vector<std::string> threeTypes = {"Issue", "Clash", "Remark"};
// Seconds scaled by a million; may6Text is the same instant as the filter must print it, with six
// fractional digits.
const int64_t may6 = 1714979289LL * 1000000;
const std::string may6Text = "2024-05-06T07:08:09.000000Z";

} // namespace

TEST(BcfApiTopicQueryTest, FilterTexts)
{
    // The last argument is the user that the assigned_to clauses compare against; it contains an
    // apostrophe, so the case checks that quotes are doubled.
    test_support::TestBcfApi api(nullptr, true, L"", L"o'brien");
    // Read row by row: neither flag gives an empty query even with a time; one flag adds
    // assigned_to eq or ne; both flags drop the assignee clause; zero or a negative time adds no
    // date clause; a positive time adds the parenthesised modified_date or comments_modified_date
    // clause. The non-ASCII label comes back as the same bytes once decoded.
    const struct
    {
        std::wstring label;
        bool mine;
        bool others;
        int64_t since;
        std::string expected;
    } cases[] = {
        {L"Active", false, false, may6, ""},
        {L"Active", true, false, 0, "topic_status eq 'Active' and assigned_to eq 'o''brien'"},
        {L"Active", false, true, 0, "topic_status eq 'Active' and assigned_to ne 'o''brien'"},
        {L"Closed", true, true, 0, "topic_status eq 'Closed'"},
        {L"Won't fix", true, true, -5, "topic_status eq 'Won''t fix'"},
        {L"Active", true, false, may6,
         "topic_status eq 'Active' and assigned_to eq 'o''brien' and (modified_date gt " + may6Text
             + " or comments_modified_date gt " + may6Text + ")"},
        {L"Geprüft", true, true, 0, "topic_status eq 'Geprüft'"},
    };
    for (const auto& c : cases)
    {
        // The query comes back percent-escaped; it is decoded before it is compared with the plain
        // expected text.
        const std::string query = api.ConstructQueryFromIssueSelectionFilter(c.label, c.mine, c.others, c.since);
        EXPECT_EQ(Decode(query), c.expected) << c.expected;
        // Escaped whole: nothing but unreserved characters and escapes.
        EXPECT_EQ(query.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
                  std::string::npos)
            << query;
    }
}

// One parameter set: the project's status and type lists, the value given to
// SetSupportsIssueFiltering, the wanted selection and the filters expected in request order.
struct TopicListCase
{
    const char* name;
    std::vector<std::string> statuses;
    std::vector<std::string> types;
    bool serverFilters;
    AddOnIssueSelectionFilter filter;
    std::vector<std::string> filters; // decoded $filter of each request, "-" for an unfiltered one
};

// gtest calls this to print a parameter in failure messages; only the case name is printed.
void PrintTo(const TopicListCase& c, std::ostream* os)
{
    *os << c.name;
}

// Flags go in the order active, resolved, closed, each as assigned to the user and then not
// assigned. since = 0 means no modified-date clause.
AddOnIssueSelectionFilter Wanted(bool activeMine, bool activeOthers, bool resolvedMine, bool resolvedOthers,
                                 bool closedMine, bool closedOthers, int64_t since = 0)
{
    AddOnIssueSelectionFilter filter;
    filter.activeAssigned = activeMine;
    filter.activeNotAssigned = activeOthers;
    filter.resolvedAssigned = resolvedMine;
    filter.resolvedNotAssigned = resolvedOthers;
    filter.closedAssigned = closedMine;
    filter.closedNotAssigned = closedOthers;
    filter.modifiedSince = since;
    return filter;
}

class BcfApiTopicListTest : public ::testing::TestWithParam<TopicListCase>
{
};

TEST_P(BcfApiTopicListTest, RequestsPerWantedStatus)
{
    const TopicListCase c = GetParam();
    // The extended shape is the one whose topic requests carry a JSON body, which the
    // Content-Length check below relies on.
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    server.api.Configuration().SetSupportsIssueFiltering(c.serverFilters);
    test_support::TestManager manager;
    KV_Project* project = ServerProject(manager, "p-1", c.statuses, c.types);
    // Every topic request gets an empty list, so nothing is merged and only the requests
    // themselves are checked.
    server.data.Answer("/projects/p-1/topics", "[]");

    // CodeOf runs the call and returns the error code it ends with; None means the whole refresh
    // went through.
    EXPECT_EQ(test_support::CodeOf([&] { server.api.GetProjectIssues(c.filter, project); }), KV_ErrorCode::None);
    std::vector<std::string> filters;
    for (const auto& request : server.data.DataRequests())
    {
        EXPECT_EQ(request.path, server.data.VersionRoot() + "/projects/p-1/topics");
        // rfind with position 0 is a prefix test: every target must start with
        // includeAuthorization=true, and any $filter comes after it.
        EXPECT_EQ(request.target.rfind(server.data.VersionRoot() + "/projects/p-1/topics?includeAuthorization=true", 0),
                  0u);
        // The body travels with the GET (the test server does not read it).
        EXPECT_EQ(request.HeaderValues("Content-Length"),
                  std::vector<std::string>{std::to_string(std::string(R"({"client_token":"token","client_id":"AC"})").size())});
        // An unfiltered request adds "-", so the count of requests is checked together with their
        // filters.
        filters.push_back(FilterOf(request.target));
    }
    EXPECT_EQ(filters, c.filters);
}

// Case by case: with the standard statuses, each wanted status gets its own request, and nothing
// wanted sends no request at all. With three types, other labels load unfiltered. With a single
// type, the three listed labels are used in order as active, resolved and closed. Two statuses, or
// a server without filtering, load unfiltered. A date adds its clause to each request.
INSTANTIATE_TEST_SUITE_P(
    Cases, BcfApiTopicListTest,
    ::testing::Values(
        TopicListCase{"ActiveMineOnly", standard, threeTypes, true, Wanted(true, false, false, false, false, false),
                      {"topic_status eq 'Active' and assigned_to eq 'user-1'"}},
        TopicListCase{"NothingWanted", standard, threeTypes, true, Wanted(false, false, false, false, false, false),
                      {}},
        TopicListCase{"OtherStatusesLoadUnfiltered", {"Active", "Open", "Closed"}, threeTypes, true,
                      Wanted(true, false, false, false, false, false), {"-"}},
        TopicListCase{"FewTypesFilterByAnyLabels", {"New", "Doing", "Done"}, {"Issue"}, true,
                      Wanted(true, true, false, true, true, true),
                      {"topic_status eq 'New'", "topic_status eq 'Doing' and assigned_to ne 'user-1'",
                       "topic_status eq 'Done'"}},
        // Three statuses are needed to filter: two load unfiltered and nothing fails.
        TopicListCase{"TwoStatusesLoadUnfiltered", {"Open", "Done"}, {"Issue"}, true,
                      Wanted(true, true, true, true, true, true), {"-"}},
        TopicListCase{"QuotesAreDoubled", {"Won't fix", "b", "c"}, {"Issue"}, true,
                      Wanted(false, true, false, false, false, false),
                      {"topic_status eq 'Won''t fix' and assigned_to ne 'user-1'"}},
        TopicListCase{"ServerWithoutFiltering", standard, threeTypes, false,
                      Wanted(true, false, false, false, false, false), {"-"}},
        TopicListCase{"ModifiedSince", standard, threeTypes, true, Wanted(false, false, true, true, false, false, may6),
                      {"topic_status eq 'Resolved' and (modified_date gt " + may6Text
                       + " or comments_modified_date gt " + may6Text + ")"}}),
    [](const ::testing::TestParamInfo<TopicListCase>& param) { return std::string(param.param.name); });

TEST(BcfApiTopicListFlowTest, StandardServerSendsNoBodyAndIdsAreOneSegment)
{
    // The standard shape carries no body on topic requests, as the empty Content-Length check
    // shows.
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(server.connected);
    test_support::TestManager manager;
    // The id contains a space, slashes, dots and a question mark; each of these would change the
    // path if it were sent raw.
    KV_Project* project = ServerProject(manager, "p 1/../x?", standard, threeTypes);
    server.data.Answer("/projects/p 1/../x?/topics", "[]");
    // Active is wanted both as assigned and as not assigned, which still makes a single request.
    server.api.GetProjectIssues(Wanted(true, true, false, false, false, false), project);
    const auto requests = server.data.DataRequests();
    ASSERT_EQ(requests.size(), 1u);
    // Space, "/" and "?" are escaped, while ".." inside a longer segment stays as it is, so the id
    // stays one segment before "/topics".
    EXPECT_EQ(requests[0].target.rfind(server.data.VersionRoot() + "/projects/p%201%2F..%2Fx%3F/topics?", 0), 0u);
    EXPECT_TRUE(requests[0].HeaderValues("Content-Length").empty());
}

// Ids "." and ".." reach the server as their own segment, never as a step in the path.
TEST(BcfApiTopicListFlowTest, DotIdsStayTheirOwnSegment)
{
    // Only segments made of exactly "." or ".." are dot-segments under URI rules, so only those
    // two are escaped; "..." is sent unchanged.
    const std::pair<const char*, const char*> cases[] = {{".", "%2E"}, {"..", "%2E%2E"}, {"...", "..."}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        // A fresh server for each id, so DataRequests holds only that id's request.
        ConnectedBcfApi server(LoopbackBcfServer::Shape::Standard);
        ASSERT_TRUE(server.connected);
        test_support::TestManager manager;
        KV_Project* project = ServerProject(manager, c.first, standard, threeTypes);
        server.data.Answer(std::string("/projects/") + c.first + "/topics", "[]");
        server.api.GetProjectIssues(Wanted(true, true, false, false, false, false), project);
        const auto requests = server.data.DataRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target.rfind(server.data.VersionRoot() + "/projects/" + c.second + "/topics?", 0), 0u)
            << requests[0].target;
    }
}

// The first failing status ends the refresh with nothing merged; a list
// nested too deep fails as a parse error.
TEST(BcfApiTopicListFlowTest, FirstFailingStatusEndsTheRefresh)
{
    // Each fault is paired with the error code the refresh must end with; the deeply nested list
    // must fail as a JSON parse error.
    const std::pair<test_support::Fault, KV_ErrorCode> cases[] = {{test_support::Fault::ServerError, KV_ErrorCode::ServerError},
                                                         {test_support::Fault::DeeplyNested, KV_ErrorCode::JsonParse}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(test_support::NameOf(c.first));
        ConnectedBcfApi server(LoopbackBcfServer::Shape::Extended);
        ASSERT_TRUE(server.connected);
        test_support::TestManager manager;
        KV_Project* project = ServerProject(manager, "p-1", standard, threeTypes);
        server.data.Answer("/projects/p-1/topics", test_support::AnswerOf(c.first));
        // All six flags are set, which with the standard statuses would mean three requests.
        EXPECT_EQ(test_support::CodeOf(
                      [&] { server.api.GetProjectIssues(Wanted(true, true, true, true, true, true), project); }),
                  c.second);
        // Only the first request was sent: the failure stops the other statuses from being asked
        // for.
        EXPECT_EQ(server.data.DataRequests().size(), 1u);
        // Nothing is merged, not even from the requests that came before the failure.
        EXPECT_EQ(project->GetNumberOfIssues(), 0u);
    }
}

TEST(BcfApiTopicListFlowTest, SingleTopicsAndClientIssueIds)
{
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Extended);
    ASSERT_TRUE(server.connected);
    test_support::TestManager manager;
    KV_Project* project = ServerProject(manager, "p-1", standard, threeTypes);
    server.data.Answer("/projects/p-1/topics", "[]");

    // Fetching by guid puts the guid unquoted into the filter and sends no body.
    server.api.FetchIssue(project, L"0b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a5b");
    // An empty id list sends no request, which is why only two requests follow.
    server.api.FetchIssuesForClientIssueIds({}, project);
    const std::vector<std::wstring> ids = {L"A-1", L"B\"2"};
    // The second id contains a double quote, so the check can see that the body escapes it as
    // JSON.
    server.api.FetchIssuesForClientIssueIds(ids, project);
    const auto requests = server.data.DataRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(FilterOf(requests[0].target), "guid eq 0b6c7e0a-1c2d-4e5f-8a9b-0c1d2e3f4a5b");
    EXPECT_TRUE(requests[0].HeaderValues("Content-Length").empty());
    // The client-id fetch is unfiltered; the ids travel in the body instead.
    EXPECT_EQ(FilterOf(requests[1].target), "-");
    EXPECT_EQ(server.api.GetIssueRequestBody(project, &ids),
              R"({"client_token":"token","client_id":"AC","client_issue_ids":["A-1","B\"2"]})");
    EXPECT_EQ(server.api.GetIssueRequestBody(project, nullptr), R"({"client_token":"token","client_id":"AC"})");
    // The Content-Length of the client-id request equals the length of the body that carries the
    // ids.
    EXPECT_EQ(requests[1].HeaderValues("Content-Length"),
              std::vector<std::string>{std::to_string(server.api.GetIssueRequestBody(project, &ids).size())});

    // On a standard server the same fetch sends no request at all.
    ConnectedBcfApi standardServer(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(standardServer.connected);
    standardServer.api.FetchIssuesForClientIssueIds({L"A-1"}, project);
    EXPECT_TRUE(standardServer.data.DataRequests().empty());
}

// The refresh reads the project, its value lists and its topics; failing value lists only leave a message.
TEST(BcfApiTopicListFlowTest, RefreshReadsProjectValueListsAndTopics)
{
    ConnectedBcfApi server(LoopbackBcfServer::Shape::Standard);
    ASSERT_TRUE(server.connected);
    // Sample data answers the project and topic paths; the extensions path is then set to fail.
    server.data.InstallSampleData();
    server.data.Answer("/projects/p-1/extensions", test_support::AnswerOf(test_support::Fault::ServerError));
    test_support::TestManager manager;
    KV_Project* project = ServerProject(manager, "p-1", standard, threeTypes);
    server.api.GetProjectEnumerationsAndIssues(Wanted(true, false, false, false, false, false), project);
    std::vector<std::string> paths;
    for (const auto& request : server.data.DataRequests())
        paths.push_back(request.path.substr(server.data.VersionRoot().size()));
    // The topics are still fetched after the value lists failed, and in this order.
    EXPECT_EQ(paths, (std::vector<std::string>{"/projects/p-1", "/projects/p-1/extensions", "/projects/p-1/topics"}));
    bool reported = false;
    // The failure is found by a message text prefix anywhere among the project's messages.
    for (unsigned i = 0; i < project->GetNumberOfMessages(); ++i)
        reported = reported
                   || project->GetMessageByIndex(i)->GetText().rfind(L"Enumerations could not be retrieved: ", 0) == 0;
    EXPECT_TRUE(reported);
}

} // namespace test_KV_BcfApiTopics
