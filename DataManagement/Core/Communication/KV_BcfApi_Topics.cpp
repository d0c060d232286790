// Topic lists with their filter queries, single topics, and a topic's basic
// data and comments.
#include "KV_BcfApi.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "AddOnIssueSelectionFilter.h"
#include "KV_Comment.h"
#include "KV_HttpRequestHandler.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_RestConstants.h"
#include "KV_RestKeys.h"
#include "KV_TimeStamp.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

using VARZO::StringConversions;

// An OData string literal: single quotes inside are doubled.
std::string Quoted(const std::wstring& text)
{
    std::string quoted = "'";
    for (char c : StringConversions::WstringToString(text))
    {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

const std::wstring standardStatuses[] = {L"Active", L"Resolved", L"Closed"};

} // namespace

// --- topic lists
void KV_BcfApi::GetProjectEnumerationsAndIssues(const AddOnIssueSelectionFilter& filter, KV_Project* project)
{
    // Issues come last because GetProjectIssues reads the project's status labels and its type
    // count to decide whether it may filter.
    GetProjectBasicData(project);
    GetProjectEnumerations(project);
    GetProjectIssues(filter, project);
}

void KV_BcfApi::GetProjectIssues(const AddOnIssueSelectionFilter& filter, KV_Project* project)
{
    const std::string base = ConstructProjectUrl(project) + PATH_GET_ISSUES + QUERY_QUESTIONMARK
                             + QUERY_INCLUDE_AUTHORIZATIONS;
    // The request body goes only to a server with the extensions; otherwise an empty body is sent.
    // The body holds no client issue ids, so it selects no subset.
    const std::string body = HasKorvalithExtensions() ? GetIssueRequestBody(project, nullptr) : std::string();

    // A filter names three statuses: a project with fewer cannot be filtered.
    bool filtered = SupportsIssueFiltering() && project->GetNumberOfIssueStatuses() >= 3;
    // When the project also has at least three issue types, its first three status labels must
    // read Active, Resolved and Closed, in that order. The first mismatch ends the loop and falls
    // back to one request without a filter.
    if (filtered && project->GetNumberOfIssueTypes() >= 3)
        for (unsigned i = 0; i < 3 && filtered; ++i)
            filtered = project->GetIssueStatusLabelByIndex(i) == standardStatuses[i];

    if (!filtered)
    {
        // Without filtering, the whole issue list comes in one request and is merged into the
        // project.
        ExecuteGetData(base, body, project, &KV_Project::MergeIssues, L"GetProjectIssues");
        return;
    }
    // Row i belongs to status index i. Column 0 is the flag for issues assigned to the current
    // user, and column 1 is the flag for the others.
    const bool pairs[3][2] = {{filter.activeAssigned, filter.activeNotAssigned},
                              {filter.resolvedAssigned, filter.resolvedNotAssigned},
                              {filter.closedAssigned, filter.closedNotAssigned}};
    // This makes up to three requests, each merging its answer into the project. A status whose
    // two flags are both false yields an empty query and is skipped. For example, with only
    // activeAssigned set, a single request with topic_status eq 'Active' and assigned_to eq
    // '<user>' is sent.
    for (unsigned i = 0; i < 3; ++i)
    {
        const std::string query = ConstructQueryFromIssueSelectionFilter(project->GetIssueStatusLabelByIndex(i),
                                                                         pairs[i][0], pairs[i][1], filter.modifiedSince);
        if (!query.empty())
            ExecuteGetData(base + "&$filter=" + query, body, project, &KV_Project::MergeIssues, L"GetProjectIssues");
    }
}

std::string KV_BcfApi::ConstructQueryFromIssueSelectionFilter(const std::wstring& statusLabel, bool mine, bool others,
                                                              int64_t modifiedSince) const
{
    // With both flags false the status is not wanted at all. The caller treats the empty result as
    // "send nothing".
    if (!mine && !others)
        return std::string();
    // With both flags true only the status condition remains, because every assignee matches.
    // Quoted doubles inner quotes, so a label O'Neil becomes 'O''Neil'.
    std::string query = "topic_status eq " + Quoted(statusLabel);
    if (mine && !others)
        query += " and assigned_to eq " + Quoted(m_userIdentifier);
    else if (others && !mine)
        query += " and assigned_to ne " + Quoted(m_userIdentifier);
    // A zero or negative modifiedSince adds no date condition. Otherwise an issue matches when
    // either it or its comments changed after the time.
    if (modifiedSince > 0)
    {
        const std::string time = StringConversions::WstringToString(
            KV_TimeStamp(nullptr, static_cast<uint64_t>(modifiedSince)).GetValue(9));
        query += " and (" + N_BCFAPI_ISSUE_MODIFIED_DATE + " gt " + time + " or "
                 + N_BCFAPI_ISSUE_COMMENTS_MODIFIED_DATE + " gt " + time + ")";
    }
    // The whole condition is URI-encoded at once, after the quoting, so the caller can append it
    // to "&$filter=" as it stands.
    return KV_HttpRequestHandler::EncodeURI(query);
}

// Builds the JSON object that names the client token and the project's client id. When
// clientIssueIds is not null, an array of those ids is added and restricts the answer to those
// issues. An empty vector still writes an empty array.
std::string KV_BcfApi::GetIssueRequestBody(const KV_Project* project,
                                           const std::vector<std::wstring>* clientIssueIds) const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    const auto text = [&writer](const std::wstring& value) {
        const std::string utf8 = StringConversions::WstringToString(value);
        // Strings are written with their explicit UTF-8 length rather than relying on a
        // terminator.
        writer.String(utf8.c_str(), static_cast<rapidjson::SizeType>(utf8.size()));
    };
    writer.StartObject();
    writer.Key(N_CLIENT_TOKEN.c_str());
    text(m_fullClientToken);
    writer.Key(N_BCFAPI_ISSUE_CLIENT_ID.c_str());
    text(project->GetClientId());
    if (clientIssueIds != nullptr)
    {
        writer.Key(N_BCFAPI_ISSUE_CLIENT_ISSUE_IDS.c_str());
        writer.StartArray();
        for (const std::wstring& id : *clientIssueIds)
            text(id);
        writer.EndArray();
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void KV_BcfApi::FetchIssue(KV_Project* project, const std::wstring& guid)
{
    // Looks one topic up by a guid filter on the issue list, so its answer is merged by the same
    // MergeIssues as a full list.
    const std::string query = KV_HttpRequestHandler::EncodeURI("guid eq " + StringConversions::WstringToString(guid));
    ExecuteGetData(ConstructProjectUrl(project) + PATH_GET_ISSUES + QUERY_QUESTIONMARK + QUERY_INCLUDE_AUTHORIZATIONS
                       + "&$filter=" + query,
                   std::string(), project, &KV_Project::MergeIssues, L"GetProjectIssues");
}

void KV_BcfApi::FetchIssuesForClientIssueIds(const std::vector<std::wstring>& ids, KV_Project* project)
{
    // Without extensions the server cannot take the id list in a body, so nothing is requested. An
    // empty list would ask for nothing.
    if (!HasKorvalithExtensions() || ids.empty())
        return;
    ExecuteGetData(ConstructProjectUrl(project) + PATH_GET_ISSUES + QUERY_QUESTIONMARK + QUERY_INCLUDE_AUTHORIZATIONS,
                   GetIssueRequestBody(project, &ids), project, &KV_Project::MergeIssues, L"GetProjectIssues");
}

// --- one topic
void KV_BcfApi::ReloadIssue(KV_Issue* issue, bool basicData, bool comments)
{
    // The two parts are independent. Basic data is fetched before comments when both are wanted.
    if (basicData)
        GetIssueBasicData(issue);
    if (comments)
        GetComments(issue);
}

void KV_BcfApi::GetIssueBasicData(KV_Issue* issue)
{
    ExecuteGetData(ConstructIssueUrl(issue) + QUERY_QUESTIONMARK + QUERY_INCLUDE_AUTHORIZATIONS, std::string(), issue,
                   &KV_Issue::MergeIssueBasicData, L"GetIssueBasicData");
}

void KV_BcfApi::GetComments(KV_Issue* issue)
{
    ExecuteGetData(ConstructIssueUrl(issue) + PATH_GET_COMMENTS + QUERY_QUESTIONMARK + QUERY_INCLUDE_AUTHORIZATIONS,
                   std::string(), issue, &KV_Issue::MergeComments, L"GetComments");
}

} // namespace Korvalith_internal
