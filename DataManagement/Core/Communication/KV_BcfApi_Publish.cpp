/*
 * Sends a local issue, its viewpoints and its comments to the server as JSON, using POST for new
 * items and PUT for ones the server already holds. PublishIssue fixes the order: issue data,
 * favorites and approval first, then each changed viewpoint and comment, and only after all of
 * those are accepted the default viewpoint, the notified users and MarkPublished. Every send goes
 * through ExecutePublishCall, which renews the token when due, dispatches on the request's verb
 * and lets EvaluateResult fill the status that callers then read. Server answers are merged back
 * into the model objects.
 */
#include "KV_BcfApi.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Conversions.h"
#include "JsonHelper.h"
#include "KV_Comment.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_OperationStatus.h"
#include "KV_Project.h"
#include "KV_RequestData.h"
#include "KV_RestConstants.h"
#include "StringConversions.h"
#include "KV_ViewPoint.h"

namespace Korvalith_internal {

namespace {
// Issue status for which an approval is sent as well.
const unsigned STATUS_RESOLVED = 1;

[[noreturn]] void ThrowInvalidConnection()
{
    throw KV_Exception(KV_ErrorCode::ConnectionProblem, L"Invalid connection", 0);
}

std::string AnswerText(const KV_RequestData& request)
{
    if (!request.HasData())
        return std::string();
    // Built from the content size, so the text needs no terminating zero byte; a request without
    // data gives an empty string.
    return std::string(reinterpret_cast<const char*>(request.GetBuffer()), request.GetContentSize());
}

// A refusal without a code of its own counts as a general server error.
KV_ErrorCode ErrorCodeOf(const KV_OperationStatus& status)
{
    KV_ErrorCode errorCode = KV_ErrorCode::None;
    int httpCode = 0;
    Conversions::OperationStatusToErrorCode(status, errorCode, httpCode);
    return errorCode != KV_ErrorCode::None ? errorCode : KV_ErrorCode::GeneralServerError;
}
} // namespace

bool KV_BcfApi::PublishIssue(KV_Issue* topic)
{
    // These calls throw on a refused or failed request, so an issue whose own data fails never
    // reaches its viewpoints or comments.
    PublishIssueData(topic, KV_IssuePublishType::IssueData);
    PublishIssueData(topic, KV_IssuePublishType::Favorites);
    if (topic->GetStatus() == STATUS_RESOLVED)
        PublishIssueData(topic, KV_IssuePublishType::Approval);

    bool success = true;
    KV_OperationStatus firstFailure;
    bool viewPointSent = false;
    // Only viewpoints that are in use and have changes are sent; a failure does not stop the loop,
    // so every other viewpoint still gets its try.
    for (unsigned i = 0; i < topic->GetNumberOfViewPoints(); ++i)
    {
        KV_ViewPoint* viewPoint = topic->GetViewPointByIndex(i);
        if (!topic->IsViewPointInUse(viewPoint->GetGuid()) || !viewPoint->HasChanges())
            continue;
        KV_OperationStatus status;
        bool sent = false;
        // Taken before sending, so ResetPublishedViewPoint receives the guid as it was before the
        // server's answer was merged in.
        const std::wstring localGuid = viewPoint->GetGuid();
        const bool accepted = SendViewPoint(viewPoint, status, sent);
        viewPointSent = viewPointSent || sent;
        viewPoint->SetPublished(accepted);
        // sent is false for a viewpoint that was already published, so only a fresh POST resets
        // the local copy.
        if (accepted && sent)
            topic->ResetPublishedViewPoint(viewPoint, localGuid);
        // Only the first failure is kept: once success is false, neither this branch nor the one
        // for comments is taken again.
        if (!accepted && success)
            firstFailure = status;
        success = success && accepted;
    }
    // The default viewpoint is determined again only when at least one viewpoint actually went
    // out.
    if (viewPointSent)
        topic->DetermineDefaultViewPoint();

    for (unsigned i = 0; i < topic->GetNumberOfComments(); ++i)
    {
        KV_Comment* comment = topic->GetCommentByIndex(i);
        if (!comment->HasChanges())
            continue;
        KV_OperationStatus status;
        const bool accepted = SendComment(comment, status);
        if (accepted)
            topic->ResetPublishedComment(comment);
        else if (success)
            firstFailure = status;
        success = success && accepted;
    }

    if (!success)
    {
        // The run stays unfinished: the issue must keep an active error so that
        // nobody counts it as published.
        topic->AddPublishError(ErrorCodeOf(firstFailure));
        return false;
    }
    // Reached only after every viewpoint and comment was accepted.
    if (topic->HasDefaultViewPointGuidChanged())
        PublishIssueData(topic, KV_IssuePublishType::DefaultViewPoint);
    PublishIssueData(topic, KV_IssuePublishType::NotifiedUsers);
    topic->MarkPublished();
    return true;
}

bool KV_BcfApi::PublishIssueData(KV_Issue* topic, KV_IssuePublishType type)
{
    KV_OperationStatus status;
    // Each type returns true without a request when it has nothing to send, and the extended types
    // do the same when the server lacks the extensions.
    if (!IsConnectionValid())
        ThrowInvalidConnection();

    const bool extended = HasKorvalithExtensions();
    std::string address;
    KV_BcfApiRequestType verb = REQUEST_PUT;
    switch (type)
    {
    case KV_IssuePublishType::IssueData:
        if (!topic->HasChangedHotProperties())
            return true;
        // A published issue is updated with PUT at its own address; a new one is POSTed to its
        // project's issue list.
        if (topic->IsPublished())
            address = ConstructIssueUrl(topic);
        else
        {
            address = ConstructProjectUrl(topic->GetProject()) + PATH_GET_ISSUES;
            verb = REQUEST_POST;
        }
        break;
    case KV_IssuePublishType::DefaultViewPoint:
        address = ConstructIssueUrl(topic) + PATH_PUT_DEFAULT_VIEWPOINT_GUID;
        break;
    case KV_IssuePublishType::Favorites:
        if (!extended || !topic->AreFavoritesSetsChanged())
            return true;
        address = ConstructIssueUrl(topic) + PATH_PUT_FAVORITES;
        break;
    case KV_IssuePublishType::Approval:
        if (!extended || topic->GetApprovalStatusToPublish() == 0)
            return true;
        address = ConstructIssueUrl(topic) + PATH_PUT_APPROVAL;
        break;
    case KV_IssuePublishType::NotifiedUsers:
        if (!extended || !topic->AreNotifiedUsersChanged() || topic->GetNumberOfNotifiedUsers() == 0)
            return true;
        address = ConstructIssueUrl(topic) + PATH_PUT_NOTIFIED_USERS;
        verb = REQUEST_POST;
        break;
    default:
        return true;
    }

    rapidjson::Document document = topic->GetBcfApiJsonDocumentToPublish(type, extended);
    const std::string body = GetJsonRequestBody(&document);
    KV_RequestData request(address, verb);
    ExecutePublishCall(status, request, body);
    // The publish status is recorded on the issue before the outcome is judged, so it is set even
    // when the code below throws.
    topic->SetPublishStatus(status, static_cast<std::int64_t>(status.GetEpochMicroSecModifiedOn()));

    if (status.GetServerStatus() == ServerOk && status.GetCommStatus() == 0)
    {
        const std::string answer = AnswerText(request);
        WDocument merged;
        // A parse failure skips the merge, but the publish still counts as done and its changes
        // are reset.
        if (JsonHelper::Parse(merged, VARZO::StringConversions::StringToWstring(answer).c_str()))
            topic->MergePublishedIssueBasicData(merged, false);
        topic->ResetPublishedChanges(type);
        return true;
    }
    const long transfer = status.GetCommStatus();
    // Example: a transfer result of 7 throws the code that the status maps to, while 409 throws
    // error code 409 with the server's answer text.
    if (transfer > 0 && transfer < 100)
        // A transfer failure: the code the status mapping gives, never the libcurl number.
        throw KV_Exception(status);
    // A refused request has always carried its HTTP status as its code too.
    throw KV_Exception(static_cast<KV_ErrorCode>(transfer),
                       VARZO::StringConversions::StringToWstring(AnswerText(request)), static_cast<int>(transfer));
}

bool KV_BcfApi::PublishViewPointData(KV_ViewPoint* viewPoint)
{
    // Drops the sent flag and the status; only acceptance is reported.
    KV_OperationStatus status;
    bool sent = false;
    return SendViewPoint(viewPoint, status, sent);
}

bool KV_BcfApi::SendViewPoint(KV_ViewPoint* viewPoint, KV_OperationStatus& status, bool& sent)
{
    sent = false;
    if (!IsConnectionValid())
        ThrowInvalidConnection();
    // The server never updates a viewpoint: one it holds is done.
    if (viewPoint->IsPublished())
        return true;
    rapidjson::Document document = viewPoint->GetBcfApiJsonDocumentToPublish(HasKorvalithExtensions());
    const std::string body = GetJsonRequestBody(&document);
    KV_RequestData request(ConstructIssueUrl(viewPoint->GetIssue()) + PATH_GET_VIEWPOINTS, REQUEST_POST);
    ExecutePublishCall(status, request, body);
    // Set once the POST has gone out, whatever the answer.
    sent = true;
    if (status.GetServerStatus() != ServerOk || status.GetCommStatus() != 0)
        return false;
    std::string answer = AnswerText(request);
    // The answer is passed as a writable char buffer; an empty answer passes the string's
    // terminating zero.
    viewPoint->MergeBasicBcfData(&answer[0], false);
    return true;
}

bool KV_BcfApi::PublishCommentData(KV_Comment* comment)
{
    KV_OperationStatus status;
    return SendComment(comment, status);
}

bool KV_BcfApi::SendComment(KV_Comment* comment, KV_OperationStatus& status)
{
    if (!IsConnectionValid())
        ThrowInvalidConnection();
    rapidjson::Document document = comment->GetBcfApiJsonDocumentToPublish(HasKorvalithExtensions());
    const std::string body = GetJsonRequestBody(&document);
    // The published flag picks both address and verb: PUT to the comment itself, or POST to the
    // issue's comment list.
    KV_RequestData request(comment->IsPublished() ? ConstructCommentUrl(comment)
                                                  : ConstructIssueUrl(comment->GetIssue()) + PATH_GET_COMMENTS,
                           comment->IsPublished() ? REQUEST_PUT : REQUEST_POST);
    ExecutePublishCall(status, request, body);
    if (status.GetServerStatus() != ServerOk || status.GetCommStatus() != 0)
        return false;
    comment->Merge(AnswerText(request).c_str());
    return true;
}

void KV_BcfApi::GetIssueConflictStatus(const KV_Issue* topic,
                                       bool (KV_Issue::*handler)(const KV_OperationStatus&, const std::string&,
                                                                 std::string&) const,
                                       std::string& out)
{
    if (!IsConnectionValid())
        ThrowInvalidConnection();
    KV_RequestData request(ConstructIssueUrl(topic) + PATH_GET_CONFLICT_COUNT, REQUEST_GET);
    KV_OperationStatus status;
    // ExecuteGetData always returns true, so the handler judges the status and answer text in
    // every case, errors included.
    ExecuteGetData(request, status, "GetConflictData");
    (topic->*handler)(status, AnswerText(request), out);
}

std::string KV_BcfApi::GetJsonRequestBody(rapidjson::Document* document)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document->Accept(writer);
    // A compact writer adds no whitespace, and GetSize gives the body's exact length.
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool KV_BcfApi::ExecutePublishCall(KV_OperationStatus& status, KV_RequestData& request, const std::string& body)
{
    // Renewal, when due, comes before the connection check and the send.
    RefreshTokenIfNeeded();
    if (!IsConnectionValid())
        ThrowInvalidConnection();
    long result = 0;
    switch (request.GetRequestType())
    {
    case REQUEST_POST: result = m_requestHandler.Post(request, body, m_session); break;
    case REQUEST_DELETE: result = m_requestHandler.Delete(request, body, m_session); break;
    // Every verb other than POST and DELETE, GET included, goes out as PUT.
    default: result = m_requestHandler.Put(request, body, m_session); break;
    }
    status.SetCommStatus(result);
    bool retried = false;
    bool hasData = false;
    // After a 401, EvaluateResult may renew the token, but this call does not send again; the
    // caller sees the status of the single send.
    EvaluateResult(status, request, retried, hasData);
    if (hasData)
        status.SetServerStatus(ServerOk);
    // Always true; the outcome is only in status.
    return true;
}

} // namespace Korvalith_internal
