// Judging server answers: the two GET executors, the evaluation with its
// one-time token renewal after HTTP 401, and the server's refusal texts.
#include "KV_BcfApi.h"

#include <cstring>

#include <rapidjson/document.h>

#include "JsonHelper.h"
#include "KV_ErrorMessages.h"
#include "KV_Exception.h"
#include "KV_Issue.h"
#include "KV_RestConstants.h"
#include "KV_SnapShot.h"
#include "KV_TimeStamp.h"

namespace Korvalith_internal {

namespace {

// One row of the server-message table.
struct MessageRow
{
    const char* text;
    bool prefix; // begins-with rather than equals
    KV_ServerOperationStatus status;
};

// Checked in order; the first row that matches decides.
const MessageRow messageRows[] = {
    {"issue was changed after retrieval", false, ServerIssueModified},
    {"Invalid Input Data: Issue label cannot be mapped in the database.", false, ServerIssueLabelUnavailable},
    {"Invalid Input Data: Issue type cannot be mapped in the database.", false, ServerIssueTypeUnavailable},
    {"Invalid Input Data: Issue visibility cannot be mapped in the database.", false,
     ServerIssueVisibilityUnavailable},
    {"Invalid Input Data: Issue area cannot be mapped in the database.", false, ServerIssueAreaUnavailable},
    {"Invalid Input Data: Issue stage cannot be mapped in the database.", false, ServerIssueMilestoneUnavailable},
    {"Invalid Input Data: Custom field customselect1 cannot be mapped in the database.", false,
     ServerCustomSelect1Unavailable},
    {"Invalid Input Data: Custom field customselect2 cannot be mapped in the database.", false,
     ServerCustomSelect2Unavailable},
    {"synchronization object was changed after retrieval", true, ServerSynchronizationObjectModified},
    {"synchronization object was deleted after retrieval", true, ServerSynchronizationObjectRemoved},
    {"IfcPropertyListSet was changed after retrieval", true, ServerSynchronizationObjectModified},
    {"IfcPropertyListSet was deleted after retrieval", true, ServerSynchronizationObjectRemoved},
    {"IfcPropertyList was changed after retrieval", true, ServerSynchronizationObjectModified},
    {"IfcPropertyList was deleted after retrieval", true, ServerSynchronizationObjectRemoved},
    {"IfcPropertyListData was changed after retrieval", true, ServerSynchronizationObjectModified},
    {"IfcPropertyListData was deleted after retrieval", true, ServerSynchronizationObjectRemoved},
    {"Conflict was changed after retrieval", true, ServerSynchronizationObjectModified},
    {"Conflict was deleted after retrieval", true, ServerSynchronizationObjectRemoved},
    {"Invalid Input Data: field 'AssignedTo' is mandatory and therefore null is not a valid value.", false,
     ServerMandatoryOwnerNotSet},
    {"Invalid Input Data: field 'Title' is mandatory and therefore null is not a valid value.", false,
     ServerMandatoryTitleNotSet},
    {"Invalid Input Data: field 'Status' is mandatory and therefore null is not a valid value.", false,
     ServerMandatoryStatusNotSet},
    {"Invalid Input Data: field 'Type' is mandatory and therefore null is not a valid value.", false,
     ServerMandatoryTypeNotSet},
    {"Invalid Input Data: field 'Milestone' is mandatory and therefore null is not a valid value.", false,
     ServerMandatoryMilestoneNotSet},
    {"Invalid Input Data: field 'Area' is mandatory and therefore null is not a valid value.", false,
     ServerMandatoryAreaNotSet},
    {"Invalid Input Data: field 'Priority' is mandatory and therefore null is not a valid value.", false,
     ServerMandatoryPriorityNotSet},
    {"Invalid Input Data: field 'Visibility' is mandatory and therefore null is not a valid value.", false,
     ServerMandatoryVisibilityNotSet},
    {"Invalid Input Data: field 'Deadline' is mandatory and therefore null is not a valid value.", false,
     ServerMandatoryDeadlineNotSet},
    {"Invalid Input Data: field 'Description' is mandatory and therefore null is not a valid value.", false,
     ServerMandatoryDescriptionNotSet},
    {"Invalid Input Data: field 'CustomSelect1' is mandatory and therefore null is not a valid value.", false,
     ServerMandatoryCustomSelect1NotSet},
    {"Invalid Input Data: field 'CustomSelect2' is mandatory and therefore null is not a valid value.", false,
     ServerMandatoryCustomSelect2NotSet},
    {"Invalid Input Data: field 'CustomText1' is mandatory and therefore", true, ServerMandatoryCustomText1NotSet},
    {"Invalid Input Data: field 'CustomText2' is mandatory and therefore", true, ServerMandatoryCustomText2NotSet},
    {"Invalid Input Data: field 'Labels' is mandatory and therefore '0' is not a valid value.", false,
     ServerMandatoryLabelsNotSet},
};

// Label by which FetchJson recognises comment fetches, whose 404 triggers the markDeleted
// callback.
const std::wstring commentsLabel = L"GetComments";

// Throws the invalid-connection error when valid is false; the GET paths below call it before
// building a request.
void ThrowIfInvalid(bool valid)
{
    if (!valid)
        throw KV_Exception(KV_ErrorCode::ConnectionProblem, TEXT_INVALID_CONNECTION, 0);
}

} // namespace

// Prefix rows match when the message begins with the row text; other rows need the whole text to
// be equal. Example: "Conflict was deleted after retrieval: 12" matches a prefix row and gives
// ServerSynchronizationObjectRemoved, while "issue was changed after retrieval." with a trailing
// dot matches nothing and gives ServerGeneralError.
KV_ServerOperationStatus KV_BcfApi::MapServerMessage(const std::string& message)
{
    for (const MessageRow& row : messageRows)
    {
        // When the message is shorter than the row text, compare clips the count and reports a
        // mismatch, so a short message never matches a longer prefix.
        const bool match = row.prefix ? message.compare(0, std::strlen(row.text), row.text) == 0
                                      : message == row.text;
        if (match)
            return row.status;
    }
    return ServerGeneralError;
}

// Leaves status untouched unless the answer is a JSON object with a string message; in that case
// the mapped server status is stored, with the current time as the modification time.
void KV_BcfApi::ParseErrorResponse(const KV_RequestData& request, KV_OperationStatus& status)
{
    if (!request.HasData())
        return;
    rapidjson::Document answer;
    if (!JsonHelper::Parse(answer, reinterpret_cast<const char*>(request.GetBuffer())) || !answer.IsObject())
        return;
    const auto message = answer.FindMember("message");
    if (message == answer.MemberEnd() || !message->value.IsString())
        return;
    status.SetServerStatus(
        MapServerMessage(std::string(message->value.GetString(), message->value.GetStringLength())));
    status.SetEpochMicroSecModifiedOn(KV_TimeStamp().GetEpochMicroSec());
}

// Maps the transfer result held as comm status to a server status. Results not listed here, such
// as 500, leave the server status as the caller set it. Always returns true.
bool KV_BcfApi::EvaluateResult(KV_OperationStatus& status, KV_RequestData& request, bool& retried, bool& hasData)
{
    hasData = false;
    switch (status.GetCommStatus())
    {
    case 0:
        // 0 means the request completed; without a body it still counts as a general error, and
        // hasData tells the caller to merge.
        if (request.HasData())
            hasData = true;
        else
            status.SetServerStatus(ServerGeneralError);
        break;
    case 404:
        status.SetServerStatus(ServerGeneralError);
        break;
    case 400:
    case 409:
        ParseErrorResponse(request, status);
        break;
    case 401:
        // retried limits renewal to once per request: a second 401 with retried set reports an
        // authentication error.
        if (retried)
        {
            status.SetServerStatus(ServerUserAuthenticationError);
            break;
        }
        retried = true;
        {
            // Workers of a batch may meet the 401 together; renewals take turns.
            std::lock_guard<std::mutex> lock(m_tokenRenewalMutex);
            // The request is not resent here; a failed renewal marks the status, and a successful
            // one leaves it as it was.
            if (!RefreshToken())
                status.SetServerStatus(ServerUserAuthenticationError);
        }
        break;
    case 403:
        status.SetServerStatus(ServerForbidden);
        break;
    default:
        break;
    }
    return true;
}

void KV_BcfApi::MarkIssueDeleted(KV_Issue* issue)
{
    try
    {
        issue->SetDeleted();
    }
    catch (...)
    {
        // The failure of the request is what the caller hears about.
    }
}

// A GET with a body runs in this order: validity check, token renewal, send, evaluation, then
// merging the whole answer when it has data. A status that is still not good afterwards is thrown
// as KV_Exception, after markDeleted is called for a comments fetch that got 404.
void KV_BcfApi::FetchJson(const std::string& url, const std::string& body, const std::function<void(char*)>& merge,
                          const std::function<void()>& markDeleted, const std::wstring& label)
{
    KV_OperationStatus status;
    ThrowIfInvalid(IsConnectionValid());
    KV_RequestData request(url, REQUEST_GET);
    RefreshTokenIfNeeded();
    // The handler's result becomes the comm status that EvaluateResult switches on.
    status.SetCommStatus(m_requestHandler.Get(request, body, m_session));
    bool retried = false;
    bool hasData = false;
    EvaluateResult(status, request, retried, hasData);
    if (hasData)
    {
        // Refused whole before any merge: the model's merges walk what they
        // are given recursively.
        if (!JsonHelper::IsNestingWithinLimit(reinterpret_cast<const char*>(request.GetBuffer()),
                                              request.GetContentSize()))
            throw KV_Exception(KV_ErrorCode::JsonParse, ERROR_MSG_ParsingJson, 0);
        // Marked good only after the nesting check passes, so the merge below sees checked JSON.
        status.SetServerStatus(ServerOk);
        merge(reinterpret_cast<char*>(request.GetBuffer()));
    }
    if (status)
        return;
    // markDeleted may be empty; it runs only for the comments label with a 404, and the exception
    // is thrown after it regardless.
    if (label == commentsLabel && status.GetCommStatus() == 404 && markDeleted)
        markDeleted();
    throw KV_Exception(status);
}

bool KV_BcfApi::ExecuteGetData(KV_RequestData& request, KV_OperationStatus& status, const std::string&)
{
    ThrowIfInvalid(IsConnectionValid());
    // Because it starts from ServerOk, only the results EvaluateResult maps can mark a failure in
    // the server status; callers also read the comm status.
    status.SetServerStatus(ServerOk);
    RefreshTokenIfNeeded();
    status.SetCommStatus(m_requestHandler.Get(request, m_session));
    bool retried = false;
    bool hasData = false;
    EvaluateResult(status, request, retried, hasData);
    // Always true; status and request carry the outcome.
    return true;
}

// --- snapshots
void KV_BcfApi::GetSnapShotImage(KV_SnapShot* snapshot)
{
    ExecuteSnapShotGetData(ConstructSnapShotViewpointUrl(snapshot) + PATH_GET_SNAPSHOT, snapshot,
                           &KV_SnapShot::MergeImage, L"GetSnapShotImage");
}

void KV_BcfApi::GetSnapShotThumbnail(KV_SnapShot* snapshot)
{
    // Only the extended API has thumbnails; a standard server's picture is
    // fetched whole, and the snapshot scales its thumbnail from it.
    if (!HasKorvalithExtensions())
    {
        GetSnapShotImage(snapshot);
        return;
    }
    ExecuteSnapShotGetData(ConstructSnapShotViewpointUrl(snapshot) + PATH_GET_THUMBNAIL, snapshot,
                           &KV_SnapShot::MergeThumbnail, L"GetSnapShotThumbnail");
}

// A picture GET: on data the handler gets the bytes; on a 404 response code it gets a null pointer
// and zero length, so the snapshot learns there is no picture. Any other outcome only throws.
void KV_BcfApi::ExecuteSnapShotGetData(const std::string& url, KV_SnapShot* target,
                                       void (KV_SnapShot::*handler)(const unsigned char*, unsigned long),
                                       const std::wstring&)
{
    KV_OperationStatus status;
    ThrowIfInvalid(IsConnectionValid());
    KV_RequestData request(url, REQUEST_GET);
    // Raises the size limit to the picture maximum before sending.
    request.SetMaxContentSize(KV_RequestData::MAX_PICTURE_RESPONSE);
    RefreshTokenIfNeeded();
    status.SetCommStatus(m_requestHandler.Get(request, m_session));
    bool retried = false;
    bool hasData = false;
    EvaluateResult(status, request, retried, hasData);
    if (hasData)
    {
        status.SetServerStatus(ServerOk);
        (target->*handler)(request.GetBuffer(), request.GetContentSize());
    }
    else if (request.GetResponseCode() == 404)
    {
        (target->*handler)(nullptr, 0);
    }
    // Throws for any status that is not good, including after the 404 notice above.
    if (!status)
        throw KV_Exception(status);
}

} // namespace Korvalith_internal
