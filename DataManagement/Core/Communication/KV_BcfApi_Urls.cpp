// Addresses of the server's resources. Ids from the server or the user
// enter as one percent-encoded path segment each, so none can change the path.
#include "KV_BcfApi.h"

#include "KV_Avatar.h"
#include "KV_Comment.h"
#include "KV_HttpRequestHandler.h"
#include "KV_Issue.h"
#include "KV_Project.h"
#include "KV_RestConstants.h"
#include "KV_SnapShot.h"
#include "KV_ViewPoint.h"
#include "StringConversions.h"

namespace Korvalith_internal {

namespace {

std::string Segment(const std::wstring& id)
{
    // The wide id is converted to a narrow string and then percent-encoded as exactly one segment.
    return KV_HttpRequestHandler::EncodePathSegment(VARZO::StringConversions::WstringToString(id));
}

} // namespace

// Every other address here nests under this one: issue under project, then comment or viewpoint
// under issue.
std::string KV_BcfApi::ConstructProjectUrl(const KV_Project* project) const
{
    return ConstructBaseUrl() + PATH_GET_PROJECTS + PATH_SEPARATOR + Segment(project->GetId());
}

std::string KV_BcfApi::ConstructAvatarUrl(const std::wstring& userId) const
{
    // Unlike the project addresses, the avatar address is built through ConstructUrl, with the
    // user id as its single encoded segment.
    return ConstructUrl("/user/" + Segment(userId) + KV_Avatar::GetUrl());
}

std::string KV_BcfApi::ConstructIssueUrl(const KV_Issue* issue) const
{
    return ConstructProjectUrl(issue->GetProject()) + PATH_GET_ISSUES + PATH_SEPARATOR + Segment(issue->GetGuid());
}

std::string KV_BcfApi::ConstructCommentUrl(const KV_Comment* comment) const
{
    return ConstructIssueUrl(comment->GetIssue()) + PATH_GET_COMMENTS + PATH_SEPARATOR + Segment(comment->GetGuid());
}

std::string KV_BcfApi::ConstructViewpointUrl(const KV_ViewPoint* viewpoint) const
{
    return ConstructIssueUrl(viewpoint->GetIssue()) + PATH_GET_VIEWPOINTS + PATH_SEPARATOR
           + Segment(viewpoint->GetGuid());
}

// A snapshot's address is the address of its viewpoint, built from the viewpoint guid the snapshot
// holds, not from a guid of its own.
std::string KV_BcfApi::ConstructSnapShotViewpointUrl(const KV_SnapShot* snapshot) const
{
    return ConstructIssueUrl(snapshot->GetIssue()) + PATH_GET_VIEWPOINTS + PATH_SEPARATOR
           + Segment(snapshot->GetViewPointGuid());
}

} // namespace Korvalith_internal
